// Names as Windows holds them, UTF-16, whatever the system's language: a
// name outside every code page is found, opened, compared and stamped as
// itself, never as a look-alike of another file's name.
#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "core/Settings.h"
#include "win/Text.h"

#include "../core/Records.h"
#include "../core/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace {

std::vector<std::string> Listed(const std::string& folder)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : ListFolder(folder))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(UnicodeNames, ANameOutsideTheCodePageIsItself)
{
    TempFolder folder;
    std::vector<std::string> names = {"Résumé.rla", "Resume.rla", "Ελλάδα №2.rla", "日本.rla",
                                      "😀.rla"};
    for (const std::string& name : names)
        WriteBytes(folder.Path(name), kRecord + name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listed(folder.Path()), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadWholeFile(folder.Path(name)), kRecord + name) << name;

    // Compared as the file system compares names: case ignored, nothing else.
    EXPECT_TRUE(SamePlace(folder.Path("RÉSUMÉ.RLA"), folder.Path("résumé.rla")));
    EXPECT_FALSE(SamePlace(folder.Path("Résumé.rla"), folder.Path("Resume.rla")));
    EXPECT_EQ(NameKey("ΕΛΛΆΔΑ.rla"), NameKey("ελλάδα.RLA"));
    EXPECT_NE(NameKey("Résumé.rla"), NameKey("Resume.rla"));

    // Stamping the one touches it and its backup alone.
    Settings settings;
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = ParseDate("15.06.2003");
    UpdateRecord(folder.Path("Résumé.rla"), settings, ChooseDateRule(settings));
    EXPECT_EQ(ReadBytes(folder.Path("Résumé.rla")),
              "$100\r\n15.06.2003\r\n$101\r\n15.06.2003\r\nRésumé.rla\r\n");
    EXPECT_EQ(ReadBytes(folder.Path("Résumé.bak")), kRecord + "Résumé.rla");
    EXPECT_EQ(ReadBytes(folder.Path("Resume.rla")), kRecord + "Resume.rla");
    EXPECT_FALSE(PathExists(folder.Path("Resume.bak")));
}

// A Windows name may hold half of a surrogate pair, which is no character:
// it travels as its own three bytes and names the same file on the way back.
TEST(UnicodeNames, ALoneSurrogateNamesTheSameFile)
{
    TempFolder folder;
    const std::wstring wide = Wide(folder.Path()) + L"\\x\xD800y.rla";
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this file system takes no such name (error " << GetLastError() << ")";
    DWORD written = 0;
    WriteFile(file, kRecord.data(), static_cast<DWORD>(kRecord.size()), &written, nullptr);
    CloseHandle(file);
    const std::string name = "x\xED\xA0\x80y.rla";
    EXPECT_EQ(Listed(folder.Path()), std::vector<std::string>{name});
    EXPECT_EQ(ReadWholeFile(folder.Path(name)), kRecord);
}

// Bytes that are no text name no file Windows can hold: refused as such,
// never mapped to another name.
TEST(UnicodeNames, BytesThatAreNoTextAreRefused)
{
    TempFolder folder;
    WriteBytes(folder.Path("D.rla"), kRecord);
    try {
        File broken(folder.Path() + "\\\xC4.rla", File::Mode::ReadRecord);
        FAIL() << "opened";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Code(), kErrorNotWindowsName);
        EXPECT_EQ(GetSystemErrorText(error.Code()), "Имя файла недопустимо в Windows.\n");
    }
    EXPECT_THROW(ListFolder(folder.Path() + "\\\xC4"), FileError);
}
