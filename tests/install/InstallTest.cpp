// The installer as a user meets it: a silent per-user install of the programs
// for this kind of Windows (64-bit or 32-bit), the installed program started
// and closed, and an uninstall that leaves nothing behind. The test is a
// 32-bit program, as the installer is; run on 64-bit Windows it runs as a
// 32-bit program there.
#include "InstalledProgram.h"

#include "res/version.h"

#include <cstdio>
#include <string>

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Stampel";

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
    return TestFolder() + "Stampel-" STAMPEL_VERSION_TEXT "-setup.exe";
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
    StartAndClose(folder + "\\Stampel.exe");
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
