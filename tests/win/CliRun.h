#pragma once
// stampel-cli.exe, which travels beside the Windows tests, started as a
// script starts it.

#include "core/Platform.h"
#include "win/Text.h"

#include <string>
#include <windows.h>

// The tool started with its output into `output`; Finish waits for it.
class StartedCli
{
  public:
    StartedCli(const std::string& arguments, const std::string& output)
    {
        const std::string tool = GetExeFolder() + "stampel-cli.exe";
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        m_file = CreateFileW(Wide(output).c_str(), GENERIC_WRITE, 0, &inherited, CREATE_ALWAYS, 0,
                             nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = m_file;
        startup.hStdError = m_file;
        std::wstring commandLine = Wide("\"" + tool + "\" " + arguments);
        // (Wine gives a child started with CREATE_NO_WINDOW a console of its
        // own in place of the handles it is given, so none is asked for.)
        m_started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &m_process);
    }
    ~StartedCli() { Finish(); }
    StartedCli(const StartedCli&) = delete;
    StartedCli& operator=(const StartedCli&) = delete;

    // Its exit code, or 1000 and more when it could not run or end.
    DWORD Finish()
    {
        if (m_file == INVALID_HANDLE_VALUE)
            return 1000;
        if (m_started) {
            if (WaitForSingleObject(m_process.hProcess, 60000) == WAIT_OBJECT_0)
                GetExitCodeProcess(m_process.hProcess, &m_code);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
            m_started = false;
        }
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        return m_code;
    }

  private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION m_process = {};
    BOOL m_started = FALSE;
    DWORD m_code = 1001;
};

// Runs the tool with its output into `output`; its exit code, or 1000 and
// more when it could not run.
inline DWORD RunCli(const std::string& arguments, const std::string& output)
{
    return StartedCli(arguments, output).Finish();
}

// Whether the tool is there to be run.
inline bool CliIsBeside()
{
    return PathExists(GetExeFolder() + "stampel-cli.exe");
}
