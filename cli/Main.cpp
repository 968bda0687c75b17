// stampel-cli's entry: the arguments, Ctrl+C, and the texts converted for
// the terminal (UTF-8 on Linux; Unicode on a Windows console). An output
// that cannot be written (a closed pipe) never stops the batch: the records
// and the report are done all the same, and the exit status says it.
#include "cli/Cli.h"

#include "core/Cp1251.h"

#include <algorithm>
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
// Per stream: a write failed, and nothing more goes there.
bool g_outFailed = false;
bool g_errFailed = false;

bool& FailedFlag(FILE* stream)
{
    return stream == stdout ? g_outFailed : g_errFailed;
}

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
    bool& failed = FailedFlag(stream);
    if (failed || text.empty())
        return;
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide;
        for (const char c : text)
            wide += static_cast<wchar_t>(Utf16FromCp1251(static_cast<unsigned char>(c)));
        DWORD written = 0;
        failed =
            !WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    failed =
        std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0;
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
    bool& failed = FailedFlag(stream);
    if (failed || text.empty())
        return;
    const std::string utf8 = Utf8FromCp1251(text);
    failed =
        std::fwrite(utf8.data(), 1, utf8.size(), stream) != utf8.size() || std::fflush(stream) != 0;
}

bool IsTerminal(FILE* stream)
{
    return isatty(fileno(stream));
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    std::signal(SIGINT, OnInterrupt);
    // A closed pipe is a failed write, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    CliOutput output;
    output.out = [](const std::string& text) { Write(stdout, text); };
    output.err = [](const std::string& text) { Write(stderr, text); };
    output.errIsTerminal = IsTerminal(stderr);
    const int status = RunCli(std::vector<std::string>(argv + 1, argv + argc), output, g_stop);
    return std::max(status, g_outFailed || g_errFailed ? kCliSomeFailed : kCliAllDone);
}
