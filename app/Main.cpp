// The program's entry: the one application object, its start-up and its
// message loop.
#include "app/StampelApp.h"
#include "win/Text.h"

#include <cstdlib>
#include <windows.h>

CStampelApp theApp;

// The arguments as Windows holds them, UTF-16, so that any name arrives as it is.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i)
        arguments.push_back(Narrow(__wargv[i]));
    theApp.SetArguments(arguments);
    if (!theApp.InitInstance())
        return 0;
    const int exitCode = theApp.Run();
    theApp.ExitInstance();
    return exitCode;
}
