#pragma once
// stampel-cli.exe, which travels beside the Windows tests, started as a
// script starts it.

#include "core/Platform.h"
#include "win/Text.h"

#include <string>
#include <windows.h>

// Runs the tool with its output into `output`; its exit code, or 1000 and
// more when it could not run.
inline DWORD RunCli(const std::string& arguments, const std::string& output)
{
    const std::string tool = GetExeFolder() + "stampel-cli.exe";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE file =
        CreateFileW(Wide(output).c_str(), GENERIC_WRITE, 0, &inherited, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1000;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process = {};
    std::wstring commandLine = Wide("\"" + tool + "\" " + arguments);
    DWORD code = 1001;
    // (Wine gives a child started with CREATE_NO_WINDOW a console of its own
    // in place of the handles it is given, so none is asked for.)
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(file);
    return code;
}

// Whether the tool is there to be run.
inline bool CliIsBeside()
{
    return PathExists(GetExeFolder() + "stampel-cli.exe");
}
