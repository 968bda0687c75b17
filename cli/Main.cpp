// stampel-cli's entry: the arguments, Ctrl+C, and the texts converted for
// the terminal (UTF-8 on Linux; Unicode on a Windows console).
#include "cli/Cli.h"

#include "core/Cp1251.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::atomic<bool> g_stop{false};

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    g_stop = true;
    return TRUE;
}

void Write(FILE* stream, const std::string& text)
{
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide;
        for (unsigned char byte : text)
            wide += static_cast<wchar_t>(Utf16FromCp1251(byte));
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool IsTerminal(FILE* stream)
{
    return _isatty(_fileno(stream));
}
#else
void OnInterrupt(int)
{
    g_stop = true;
}

void Write(FILE* stream, const std::string& text)
{
    const std::string utf8 = Utf8FromCp1251(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

bool IsTerminal(FILE* stream)
{
    return isatty(fileno(stream));
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    std::signal(SIGINT, OnInterrupt);
#endif
    CliOutput output;
    output.out = [](const std::string& text) { Write(stdout, text); };
    output.err = [](const std::string& text) { Write(stderr, text); };
    output.errIsTerminal = IsTerminal(stderr);
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), output, g_stop);
}
