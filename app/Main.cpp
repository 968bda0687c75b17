// The program's entry: the one application object, its start-up and its
// message loop.
#include "app/StampelApp.h"

#include <cstdlib>
#include <windows.h>

CStampelApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    theApp.SetArguments(std::vector<std::string>(__argv + 1, __argv + __argc));
    if (!theApp.InitInstance())
        return 0;
    const int exitCode = theApp.Run();
    theApp.ExitInstance();
    return exitCode;
}
