// The Windows Installer package as an administrator deploys it: silent,
// per machine, an older version replaced in place, the choice of the PATH
// entry kept by the upgrade, the installed programs started, and an
// uninstall that leaves nothing it made. The packages travel beside the
// test: the one of this version and one of an older version, for one
// processor (which one, the test reads from their names). The test is a
// 64-bit program wherever the Windows is 64-bit, since Windows Installer
// itself needs no 32-bit code to install the 32-bit package there.
#include "InstalledProgram.h"

#include "res/version.h"

#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const wchar_t kEnvironmentKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t kStampelKey[] = L"Software\\Stampel";

// The registry's own view for the package's processor: a 32-bit package's
// keys of HKLM\Software lie in the 32-bit view of a 64-bit Windows.
REGSAM ViewOf(bool x86)
{
    return x86 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

std::string RegistryText(HKEY root, const wchar_t* key, const wchar_t* name, REGSAM view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return {};
    wchar_t value[32768] = {};
    DWORD size = sizeof value - sizeof value[0];
    const bool read = RegQueryValueExW(opened, name, nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return read ? Narrow(value) : std::string();
}

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::string MachinePath()
{
    return RegistryText(HKEY_LOCAL_MACHINE, kEnvironmentKey, L"PATH", 0);
}

// Whether a PATH holds the folder as one of its entries (with or without
// its closing separator), case ignored as Windows does.
bool PathHolds(const std::string& path, std::string folder)
{
    const auto lower = [](std::string text) {
        std::wstring wide = Wide(text);
        CharLowerW(wide.data());
        return Narrow(wide.c_str());
    };
    if (folder.back() == '\\')
        folder.pop_back();
    const std::string all = ";" + lower(path) + ";";
    folder = lower(folder);
    return all.find(";" + folder + ";") != std::string::npos ||
           all.find(";" + folder + "\\;") != std::string::npos;
}

// A property of a package, read from its file.
std::string PackageProperty(const std::string& package, const char* name)
{
    MSIHANDLE database = 0;
    if (MsiOpenDatabaseW(Wide(package).c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS)
        return {};
    std::string value;
    MSIHANDLE view = 0;
    const std::wstring query =
        Wide(std::string("SELECT `Value` FROM `Property` WHERE `Property` = '") + name + "'");
    if (MsiDatabaseOpenViewW(database, query.c_str(), &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS) {
        MSIHANDLE record = 0;
        if (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
            wchar_t text[256] = {};
            DWORD size = 256;
            if (MsiRecordGetStringW(record, 1, text, &size) == ERROR_SUCCESS)
                value = Narrow(text);
            MsiCloseHandle(record);
        }
    }
    if (view)
        MsiCloseHandle(view);
    MsiCloseHandle(database);
    return value;
}

bool Installed(const std::string& productCode)
{
    return MsiQueryProductStateW(Wide(productCode).c_str()) == INSTALLSTATE_DEFAULT;
}

std::string ProductInfo(const std::string& productCode, const wchar_t* property)
{
    wchar_t value[1024] = {};
    DWORD size = 1024;
    if (MsiGetProductInfoW(Wide(productCode).c_str(), property, value, &size) != ERROR_SUCCESS)
        return {};
    return Narrow(value);
}

// How many versions of the package this machine has installed.
int InstalledVersions(const std::string& upgradeCode)
{
    DWORD count = 0;
    wchar_t product[39] = {};
    while (MsiEnumRelatedProductsW(Wide(upgradeCode).c_str(), 0, count, product) == ERROR_SUCCESS)
        ++count;
    return static_cast<int>(count);
}

// Under Wine a 64-bit test may meet a kernel that runs no 32-bit program;
// wine-run says so (from scripts/runs-32bit) in this variable.
const char* Why32BitProgramsCannotRun()
{
    const char* why = std::getenv("STAMPEL_NO_32BIT");
    return why && *why ? why : nullptr;
}

// Wine's msi gives ProgramMenuFolder the user's Start menu even for a
// per-machine package; Windows gives the Start menu of all users, as
// Windows Installer documents for ALLUSERS=1.
bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
std::string Shortcut()
{
    return KnownFolder(UnderWine() ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS) + "\\Штампель.lnk";
}

class MsiPackage : public testing::Test
{
  protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        const std::string prefix = TestFolder() + "Stampel-";
        for (const char* processor : {"x64", "x86"})
            if (Exists(prefix + STAMPEL_VERSION_TEXT "-" + processor + ".msi")) {
                x86 = std::string(processor) == "x86";
                package = prefix + STAMPEL_VERSION_TEXT "-" + processor + ".msi";
                older = prefix + STAMPEL_MSI_OLDER_VERSION "-" + processor + ".msi";
            }
        ASSERT_FALSE(package.empty()) << "no package beside the test";
        ASSERT_TRUE(Exists(older)) << older << " is not beside the test";
        std::printf("package: %s\n", package.c_str());
        productCode = PackageProperty(package, "ProductCode");
        olderCode = PackageProperty(older, "ProductCode");
        upgradeCode = PackageProperty(package, "UpgradeCode");
        ASSERT_FALSE(productCode.empty());
        ASSERT_NE(productCode, olderCode);
        ASSERT_EQ(PackageProperty(older, "UpgradeCode"), upgradeCode);
        // A 32-bit package goes to the 32-bit Program Files; a 32-bit
        // Windows has only the one.
        std::string programFiles = x86 ? KnownFolder(CSIDL_PROGRAM_FILESX86) : "";
        if (programFiles.empty())
            programFiles = KnownFolder(CSIDL_PROGRAM_FILES);
        folder = programFiles + "\\Stampel";
        // A run that failed half-way may have left an installation behind.
        for (const std::string& code : {productCode, olderCode}) {
            if (Installed(code))
                RunAndWait("msiexec /x " + code + " /qn");
        }
        ASSERT_FALSE(Exists(folder)) << folder << " is there before the test";
    }
    void TearDown() override { CoUninitialize(); }

    long Msiexec(const std::string& arguments)
    {
        return RunAndWait("msiexec " + arguments + " /qn");
    }

    bool x86 = false;
    std::string package, older, productCode, olderCode, upgradeCode, folder;
};

TEST_F(MsiPackage, InstallsUpgradesAndUninstallsSilently)
{
    // The older version, with the folder added to PATH.
    ASSERT_EQ(Msiexec("/i \"" + older + "\" ADDTOPATH=1"), 0);
    EXPECT_TRUE(Installed(olderCode));
    EXPECT_TRUE(PathHolds(MachinePath(), folder)) << MachinePath();
    const bool run = !(x86 && Why32BitProgramsCannotRun());
    if (!run)
        std::printf("The installed programs are not started: %s\n", Why32BitProgramsCannotRun());

    {
        // The upgrade replaces the older version while its program runs.
        // (Windows Installer closes it through the Restart Manager, which
        // ends its session as a log-off does; Wine's msi has no Restart
        // Manager and replaces the files under it.)
        std::optional<StartedProgram> running;
        if (run) {
            running.emplace(folder + "\\Stampel.exe");
            EXPECT_TRUE(running->Window());
        }
        ASSERT_EQ(Msiexec("/i \"" + package + "\""), 0);
        DWORD code = 0;
        if (running && !UnderWine()) {
            EXPECT_TRUE(running->Ended(0, code)) << "the upgrade left the older program running";
        }
    }
    EXPECT_TRUE(Installed(productCode));
    EXPECT_FALSE(Installed(olderCode));
    EXPECT_EQ(InstalledVersions(upgradeCode), 1);
    EXPECT_EQ(ProductInfo(productCode, INSTALLPROPERTY_VERSIONSTRING), STAMPEL_VERSION_TEXT);
    EXPECT_EQ(ProductInfo(productCode, INSTALLPROPERTY_INSTALLEDPRODUCTNAME), "Штампель");
    EXPECT_EQ(ProductInfo(productCode, INSTALLPROPERTY_PUBLISHER), "The Stampel authors");
    // The choice made at the first installation stays.
    EXPECT_TRUE(PathHolds(MachinePath(), folder)) << MachinePath();
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kStampelKey, L"AddToPath", ViewOf(x86)), "1");

    const WORD machine = x86 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    for (const char* name : {"Stampel.exe", "stampel-cli.exe"})
        EXPECT_EQ(MachineOf(folder + "\\" + name), machine) << name;
    EXPECT_TRUE(Exists(folder + "\\Stampel.chm"));
    EXPECT_TRUE(Exists(Shortcut())) << Shortcut();
    std::wstring target = Wide(ShortcutTarget(Shortcut()));
    std::wstring program = Wide(folder + "\\Stampel.exe");
    EXPECT_EQ(std::wstring(CharLowerW(target.data())), std::wstring(CharLowerW(program.data())));

    if (run) {
        EXPECT_EQ(RunAndWait("\"" + folder + "\\stampel-cli.exe\" --version"), 0);
        StartAndClose(folder + "\\Stampel.exe");
    }

    ASSERT_EQ(Msiexec("/x \"" + package + "\""), 0);
    EXPECT_FALSE(Installed(productCode));
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(Shortcut()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kStampelKey, ViewOf(x86)));
    EXPECT_FALSE(PathHolds(MachinePath(), folder)) << MachinePath();
}

// Without ADDTOPATH the machine's PATH stays as it was, and an upgrade given
// ADDTOPATH=1 adds the folder then.
TEST_F(MsiPackage, PathIsLeftAloneUnlessAsked)
{
    const std::string before = MachinePath();
    ASSERT_EQ(Msiexec("/i \"" + older + "\""), 0);
    EXPECT_EQ(MachinePath(), before);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kStampelKey, L"AddToPath", ViewOf(x86)), "");
    ASSERT_EQ(Msiexec("/i \"" + package + "\" ADDTOPATH=1"), 0);
    EXPECT_TRUE(PathHolds(MachinePath(), folder)) << MachinePath();
    ASSERT_EQ(Msiexec("/x \"" + package + "\""), 0);
    EXPECT_FALSE(PathHolds(MachinePath(), folder)) << MachinePath();
    EXPECT_FALSE(Exists(folder));
}

} // namespace
