#pragma once
// What the tests of the installers and of the settings' place do with an
// installed program: look at its files and shortcut, run a command line,
// start the window program and close it as a user would.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include "win/Text.h"

#include <gtest/gtest.h>

#include <string>

inline bool Exists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The machine a program is built for, from its PE header; 0 when unreadable.
inline WORD MachineOf(const std::string& path)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char header[4096] = {};
    DWORD got = 0;
    ReadFile(file, header, sizeof header, &got, nullptr);
    CloseHandle(file);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(header);
    if (got < sizeof *dos || dos->e_lfanew < 0 || static_cast<DWORD>(dos->e_lfanew) + 6 > got)
        return 0;
    return *reinterpret_cast<const WORD*>(header + dos->e_lfanew + 4);
}

// The folder of the running test, with its separator.
inline std::string TestFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string folder = Narrow(path);
    folder.resize(folder.rfind('\\') + 1);
    return folder;
}

inline std::string KnownFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return Narrow(path);
}

// Runs a command line and waits; the exit code, or -1 when it did not start
// or did not end within two minutes.
inline long RunAndWait(std::string commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring wide = Wide(commandLine);
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << commandLine << " did not start: " << GetLastError();
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<long>(code);
}

inline std::string ShortcutTarget(const std::string& link)
{
    std::string target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(Wide(link).c_str(), STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
            target = Narrow(path);
        file->Release();
    }
    shellLink->Release();
    return target;
}

struct WindowOf
{
    DWORD process;
    HWND found;
};

// Notes a visible top-level window of the process searched for (a window
// callback: 32-bit Windows calls it as stdcall, which no lambda converts to).
inline BOOL CALLBACK NoteMainWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<WindowOf*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->process || !IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER))
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The main window of a process, waited for up to twenty seconds.
inline HWND MainWindowOf(DWORD processId)
{
    WindowOf search = {processId, nullptr};
    for (int wait = 0; wait < 200 && !search.found; ++wait) {
        EnumWindows(NoteMainWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(100);
    }
    return search.found;
}

// A started program, ended at the latest when it goes out of scope.
class StartedProgram
{
  public:
    // Starts the program in its own folder; ADD_FAILURE when it cannot.
    explicit StartedProgram(const std::string& program)
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring commandLine = Wide("\"" + program + "\"");
        const std::string folder = program.substr(0, program.rfind('\\') + 1);
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            Wide(folder).c_str(), &startup, &m_process))
            ADD_FAILURE() << program << " did not start: " << GetLastError();
    }
    ~StartedProgram()
    {
        if (!m_process.hProcess)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Its main window, waited for.
    HWND Window() const
    {
        return m_process.hProcess ? MainWindowOf(m_process.dwProcessId) : nullptr;
    }
    // Whether it ended within the time given, with its exit code.
    bool Ended(DWORD milliseconds, DWORD& code) const
    {
        return m_process.hProcess &&
               WaitForSingleObject(m_process.hProcess, milliseconds) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(m_process.hProcess, &code);
    }

  private:
    PROCESS_INFORMATION m_process = {};
};

// Starts the window program as a user would, sees its main window "Штампель",
// closes it and waits for it to end cleanly.
inline void StartAndClose(const std::string& program)
{
    StartedProgram started(program);
    const HWND window = started.Window();
    ASSERT_TRUE(window) << program << " showed no window";
    EXPECT_EQ(GetText(window), "Штампель");
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 1;
    EXPECT_TRUE(started.Ended(30000, code)) << program << " did not end";
    EXPECT_EQ(code, 0u);
}
