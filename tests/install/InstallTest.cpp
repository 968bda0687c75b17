// The installer as a user meets it: a silent per-user install of the programs
// for this kind of Windows (64-bit or 32-bit), the installed program started
// and closed, and an uninstall that leaves nothing behind. The test is a
// 32-bit program, as the installer is; run on 64-bit Windows it runs as a
// 32-bit program there.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include "res/version.h"
#include "win/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Stampel";

std::string KnownFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return Narrow(path);
}

std::string InstallFolder()
{
    return KnownFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Stampel";
}
std::string Shortcut()
{
    return KnownFolder(CSIDL_PROGRAMS) + "\\Штампель.lnk";
}

std::string SetupProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string setup = Narrow(path);
    setup.resize(setup.rfind('\\') + 1);
    return setup + "Stampel-" STAMPEL_VERSION_TEXT "-setup.exe";
}

bool Exists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The machine a program is built for, from its PE header; 0 when unreadable.
WORD MachineOf(const std::string& path)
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

// The programs this Windows should get: 64-bit ones where it runs them.
WORD ExpectedMachine()
{
#ifdef _WIN64
    return IMAGE_FILE_MACHINE_AMD64;
#else
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return wow64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
#endif
}

std::string UninstallValue(const char* name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, Wide(name).c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return {};
    return Narrow(value);
}

// Runs a command line and waits; the exit code, or -1 when it did not start
// or did not end within a minute.
long RunAndWait(std::string commandLine)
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
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<long>(code);
}

std::string ShortcutTarget(const std::string& link)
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
BOOL CALLBACK NoteMainWindow(HWND hwnd, LPARAM param)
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
HWND MainWindowOf(DWORD processId)
{
    WindowOf search = {processId, nullptr};
    for (int wait = 0; wait < 200 && !search.found; ++wait) {
        EnumWindows(NoteMainWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(100);
    }
    return search.found;
}

class Installer : public testing::Test
{
  protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        // A run that failed half-way may have left an installation behind.
        const std::string folder = InstallFolder();
        for (const char* name :
             {"Stampel.exe", "stampel-cli.exe", "Stampel.chm", "Stampel.ini", "Uninstall.exe"})
            DeleteFileW(Wide(folder + "\\" + name).c_str());
        RemoveDirectoryW(Wide(folder).c_str());
        DeleteFileW(Wide(Shortcut()).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
        ASSERT_TRUE(Exists(SetupProgram())) << SetupProgram() << " is not beside the test";
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Installer, InstallsForTheUserRunsAndUninstallsWithoutATrace)
{
    const std::string folder = InstallFolder();
    ASSERT_FALSE(Exists(folder));

    ASSERT_EQ(RunAndWait("\"" + SetupProgram() + "\" /S"), 0);
    for (const char* name : {"Stampel.exe", "stampel-cli.exe", "Stampel.chm", "Uninstall.exe"})
        EXPECT_TRUE(Exists(folder + "\\" + name)) << name;
    std::printf("this Windows runs %s programs\n",
                ExpectedMachine() == IMAGE_FILE_MACHINE_AMD64 ? "64-bit" : "32-bit");
    for (const char* name : {"Stampel.exe", "stampel-cli.exe"})
        EXPECT_EQ(MachineOf(folder + "\\" + name), ExpectedMachine()) << name;
    EXPECT_TRUE(Exists(Shortcut()));
    std::wstring target = Wide(ShortcutTarget(Shortcut()));
    std::wstring program = Wide(folder + "\\Stampel.exe");
    EXPECT_EQ(std::wstring(CharLowerW(target.data())), std::wstring(CharLowerW(program.data())));
    EXPECT_EQ(UninstallValue("DisplayName"), "Штампель");
    EXPECT_EQ(UninstallValue("DisplayVersion"), STAMPEL_VERSION_TEXT);
    EXPECT_EQ(UninstallValue("InstallLocation"), folder);

    // The installed tool answers, and the installed program starts, shows
    // its window, closes cleanly and writes its settings beside itself.
    EXPECT_EQ(RunAndWait("\"" + folder + "\\stampel-cli.exe\" --version"), 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring commandLine = Wide("\"" + folder + "\\Stampel.exe\"");
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               Wide(folder).c_str(), &startup, &process));
    HWND window = MainWindowOf(process.dwProcessId);
    EXPECT_TRUE(window);
    EXPECT_EQ(GetText(window), "Штампель");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_TRUE(Exists(folder + "\\Stampel.ini"));

    // The uninstaller hands over to a copy of itself and returns at once;
    // the copy removes the files, the shortcut, the entry and the folder.
    const std::string quiet = UninstallValue("QuietUninstallString");
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(RunAndWait(quiet), 0);
    const auto entryLeft = [] {
        HKEY key = nullptr;
        const bool left =
            RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (left)
            RegCloseKey(key);
        return left;
    };
    for (int wait = 0; wait < 300 && (Exists(folder) || Exists(Shortcut()) || entryLeft()); ++wait)
        Sleep(100);
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(Shortcut()));
    EXPECT_FALSE(entryLeft());
}

} // namespace
