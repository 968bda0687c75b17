// The settings of a program installed where its users may not write (Program
// Files of a per-machine installation): wine-run --read-only-folder puts the
// test, Stampel.exe and an administrator's Stampel.ini in a folder the
// unprivileged account may not write in. Each user then gets settings of
// their own in %APPDATA%\Stampel, first filled from the administrator's.
#include "InstalledProgram.h"

#include "core/Platform.h"
#include "core/Settings.h"

#include <cstdlib>

namespace {

std::string ReadFileBytes(const std::string& path)
{
    try {
        return ReadWholeFile(path);
    } catch (const FileError&) {
        return {};
    }
}

class ReadOnlyProgramFolder : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ReadFileBytes(beside).empty())
            << "no administrator's settings beside the test";
        // The folder must really be closed to this account, or the test
        // would prove nothing.
        const HANDLE probe =
            CreateFileW(Wide(GetExeFolder() + "probe.tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        const DWORD error = GetLastError();
        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle(probe);
        ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the program's folder is writable";
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // What an earlier run of the test left.
        DeleteFileW(Wide(own).c_str());
    }

    const std::string beside = GetExeFolder() + "Stampel.ini";
    // %APPDATA% as Windows gives it to the process.
    const std::string own = std::string(std::getenv("APPDATA") ? std::getenv("APPDATA") : "") +
                            "\\Stampel\\Stampel.ini";
};

TEST_F(ReadOnlyProgramFolder, EachUserGetsTheirOwnFirstFilledFromTheAdministrators)
{
    EXPECT_EQ(SettingsPath(), own);
    EXPECT_EQ(ReadFileBytes(own), ReadFileBytes(beside));

    // From then on the user's own changes stay theirs.
    Settings settings;
    settings.Load(own);
    settings.m_bMakeBackup = 0;
    settings.Save(own);
    EXPECT_EQ(SettingsPath(), own);
    Settings again;
    again.Load(own);
    EXPECT_EQ(again.m_bMakeBackup, 0);
    EXPECT_NE(ReadFileBytes(own), ReadFileBytes(beside));
}

// The window program itself: started and closed, it reads and writes the
// user's own settings; the administrator's stay as they were.
TEST_F(ReadOnlyProgramFolder, TheProgramKeepsTheUsersOwn)
{
    const std::string administrators = ReadFileBytes(beside);
    StartAndClose(GetExeFolder() + "Stampel.exe");
    ASSERT_FALSE(ReadFileBytes(own).empty()) << own;
    Settings settings;
    settings.Load(own);
    EXPECT_EQ(settings.m_bReplace100, 0) << "not the administrator's settings";
    EXPECT_EQ(ReadFileBytes(beside), administrators);
}

} // namespace
