// Records deep in a file server's folders: paths of any length, and names
// read exactly as they are, a trailing space or dot included.
#include "core/Cp1251.h"
#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "core/Settings.h"
#include "win/Text.h"

#include "CliRun.h"
#include "LongPaths.h"

#include "../core/Records.h"
#include "../core/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

Settings GivenDate()
{
    Settings settings;
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = ParseDate("15.06.2003");
    return settings;
}
} // namespace

TEST(LongPaths, ARecordAtAnyDepthIsStampedAndListed)
{
    TempFolder folder;
    for (const std::size_t length : {300u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string deep = DeepFolder(folder.Path(), length);
        const std::string record = deep + "\\Запись.rla";
        ASSERT_GE(Wide(record).size(), length);
        Put(record, kRecord);
        ASSERT_EQ(ListFolder(deep).size(), 1u);
        EXPECT_EQ(ListFolder(deep)[0].name, "Запись.rla");
        const Settings settings = GivenDate();
        UpdateRecord(record, settings, ChooseDateRule(settings));
        EXPECT_EQ(ReadWholeFile(record), kStamped);
        EXPECT_EQ(ReadWholeFile(deep + "\\Запись.bak"), kRecord);
        RestoreRecordFile(record);
        EXPECT_EQ(ReadWholeFile(record), kRecord);
        EXPECT_FALSE(PathExists(deep + "\\Запись.bak"));
    }
}

// Without the long form, Windows cuts a trailing space or dot off a name, and
// "x.rla " would be read as "x.rla". Such names come from other systems.
TEST(LongPaths, ATrailingSpaceOrDotIsPartOfTheName)
{
    TempFolder folder;
    Put(folder.Path("x.rla"), kRecord + "plain");
    Put(folder.Path("x.rla "), kRecord + "with a space");
    CreateFolder(folder.Path("Архив"));
    CreateFolder(folder.Path("Архив."));
    Put(folder.Path("Архив\\a.rla"), kRecord + "plain");
    Put(folder.Path("Архив.\\a.rla"), kRecord + "dotted");
    const auto names = ListFolder(folder.Path());
    ASSERT_EQ(names.size(), 4u);

    const Settings settings = GivenDate();
    UpdateRecord(folder.Path("x.rla "), settings, ChooseDateRule(settings));
    EXPECT_EQ(ReadWholeFile(folder.Path("x.rla ")), kStamped + "with a space\r\n");
    EXPECT_EQ(ReadWholeFile(folder.Path("x.rla")), kRecord + "plain");

    const std::string dotted = folder.Path("Архив.");
    ASSERT_EQ(ListFolder(dotted).size(), 1u);
    UpdateRecord(dotted + "\\" + ListFolder(dotted)[0].name, settings, ChooseDateRule(settings));
    EXPECT_EQ(ReadWholeFile(dotted + "\\a.rla"), kStamped + "dotted\r\n");
    EXPECT_EQ(ReadWholeFile(folder.Path("Архив\\a.rla")), kRecord + "plain");
    // Typed with "." and "..", a path is still made absolute as Windows does.
    EXPECT_EQ(ReadWholeFile(folder.Path("Архив\\..\\Архив\\.\\a.rla")), kRecord + "plain");

    // The test's own clean-up reads names the short way, which would find
    // "x.rla" and "Архив" here: these go first, as they are.
    for (const char* name : {"x.rla ", "x.rbak", "Архив.\\a.rla", "Архив.\\a.bak"})
        RemoveFile(folder.Path(name));
    RemoveDirectoryW((L"\\\\?\\" + Wide(dotted)).c_str());
}

TEST(LongPaths, TheToolTakesAnyLengthAndEveryFolderBelow)
{
    if (!CliIsBeside())
        GTEST_SKIP() << "stampel-cli.exe is not beside the test";
    TempFolder folder;
    const std::string deep = DeepFolder(folder.Path("top"), 1000);
    const std::string record = deep + "\\a.rla";
    Put(record, kRecord);
    const std::string output = folder.Path("out.txt");
    EXPECT_EQ(RunCli("--date 15.06.2003 \"" + record + "\"", output), 0u) << ReadBytes(output);
    EXPECT_EQ(ReadWholeFile(record), kStamped);
    EXPECT_EQ(RunCli("--restore --recursive \"" + folder.Path("top") + "\"", output), 0u)
        << ReadBytes(output);
    EXPECT_EQ(ReadWholeFile(record), kRecord);
    // The table shows the path as it was given, without the long form's prefix.
    EXPECT_NE(ReadBytes(output).find(Cp1251FromUtf8(record)), std::string::npos);
    EXPECT_EQ(ReadBytes(output).find("\\\\?\\"), std::string::npos);
}
