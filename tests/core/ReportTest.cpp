/*
 * Checks the text report from its smallest part upwards: the wording of one date change, a line of
 * padded cells, then the file that ReportWriter makes of them. Strings are UTF-8 in memory and
 * code page 1251 in the file, so widths are counted in characters and not in bytes. A writer is
 * used in a fixed order, WriteHeader, WriteRow for each row, then Commit, and the file takes its
 * name only with Commit.
 */
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/Report.h"

#include "Dates.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::vector<std::string> kTitles = {"#", "Файл", "$100", "$101"};

// The text and spaces up to the width, counted in characters.
std::string Padded(const std::string& text, std::size_t width)
{
    // The code page has one byte for each character, so the converted size is the number of
    // characters. "Файл" is 8 bytes of UTF-8 but 4 characters, and gets 41 spaces to fill 45.
    const std::size_t characters = Cp1251FromUtf8(text).size();
    // The comparison comes first because the sizes are unsigned: a text longer than the width
    // would otherwise ask for a huge number of spaces.
    return text + std::string(width > characters ? width - characters : 0, ' ');
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FormatDateChange, SaysUnchangedOrOldArrowNew)
{
    // The first date's hour, 10, does not show: only days are written.
    EXPECT_EQ(FormatDateChange(Make(2003, 3, 7, 10), Make(2003, 3, 8)), "07.03.2003 -> 08.03.2003");
    EXPECT_EQ(FormatDateChange(DateValue(), DateValue()), "Дата не изменена");
    EXPECT_EQ(FormatDateChange(Make(2003, 3, 7), Make(2003, 3, 7)), "Дата не изменена");
    // Equal numbers with other statuses are still unchanged.
    EXPECT_EQ(FormatDateChange(DateValue(5, DateValue::valid), DateValue(5, DateValue::null)),
              "Дата не изменена");
    // Here the numbers differ, so this is a change, and the invalid status replaces the date's
    // text.
    EXPECT_EQ(FormatDateChange(DateValue(5, DateValue::invalid), Make(2003, 3, 7)),
              "Invalid DateTime -> 07.03.2003");
}

TEST(ReportLine, PadsEachCellToItsWidth)
{
    const std::string header = ReportLine(kTitles);
    // The widths of the four columns: 5 + 45 + 27 + 27.
    EXPECT_EQ(Cp1251FromUtf8(header).size(), 104u);
    EXPECT_EQ(header,
              Padded("#", 5) + Padded("Файл", 45) + Padded("$100", 27) + Padded("$101", 27));
    // A longer text is written whole and the next cell follows it directly.
    const std::string longPath = "C:\\" + std::string(60, 'p') + ".rla";
    // The path has 3 + 60 + 4 = 67 characters, over the 45 of its column, so no space parts it
    // from the next cell.
    EXPECT_EQ(ReportLine({"1", longPath, "Дата не изменена", "x"}),
              Padded("1", 5) + longPath + Padded("Дата не изменена", 27) + Padded("x", 27));
    EXPECT_EQ(ReportLine({"", "", "", ""}), std::string(104, ' '));
    // A character is one column however many bytes it takes.
    EXPECT_EQ(
        Cp1251FromUtf8(ReportLine({"1", "C:\\Ελλάδα 日本😀.rla", "Дата не изменена", "x"})).size(),
        104u);
}

TEST(ReportWriter, WritesTheReportByteForByte)
{
    TempFolder folder;
    const std::string path = folder.Path("отчёт.txt");
    ReportWriter report(path);
    report.WriteHeader(kTitles);
    const std::vector<std::string> first = {"1", "C:\\a.rla", "01.02.2003 -> 15.06.2003",
                                            "Дата не изменена"};
    const std::vector<std::string> second = {"2", "C:\\Ελλάδα.rla", "Дата не изменена",
                                             "28.01.2003 -> 15.06.2003"};
    // In the expected bytes a line end stands before each row and none follows the last. Together
    // with the line end that closes the header, this gives the empty line above the first row.
    report.WriteRow(first);
    report.WriteRow(second);
    report.Commit();
    // Code page 1251, one byte a character, '?' for what it lacks.
    const std::string expected =
        "\r\n#    \xD4\xE0\xE9\xEB" + std::string(41, ' ') + Padded("$100", 27) +
        Padded("$101", 27) + "\r\n\r\n" + Padded("1", 5) + Padded("C:\\a.rla", 45) +
        "01.02.2003 -> 15.06.2003   \xC4\xE0\xF2\xE0 \xED\xE5 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE0" +
        std::string(11, ' ') + "\r\n" + Padded("2", 5) + Padded("C:\\??????.rla", 45) +
        "\xC4\xE0\xF2\xE0 \xED\xE5 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE0" + std::string(11, ' ') +
        Padded("28.01.2003 -> 15.06.2003", 27);
    EXPECT_EQ(ReadBytes(path), expected);
    // Nothing else is left beside it (the listing's names are not in the
    // program's code page on Windows, so only their number is compared).
    EXPECT_EQ(Names(folder.Path()).size(), 1u);
    EXPECT_TRUE(PathExists(path));
}

TEST(ReportWriter, AnEmptyTitleIsPaddedLikeAnyOther)
{
    TempFolder folder;
    ReportWriter report(folder.Path("r.txt"));
    report.WriteHeader({"#", "", "$100", "$101"});
    report.Commit();
    EXPECT_EQ(ReadBytes(folder.Path("r.txt")), "\r\n" + Padded("#", 5) + std::string(45, ' ') +
                                                   Padded("$100", 27) + Padded("$101", 27) +
                                                   "\r\n");
}

TEST(ReportWriter, ReplacesAnEarlierFileOnlyWhenComplete)
{
    TempFolder folder;
    const std::string path = folder.Path("r.txt");
    WriteBytes(path, "earlier report");
    {
        // The block ends the writer's life without a Commit, before the file is looked at.
        ReportWriter report(path);
        report.WriteHeader(kTitles);
        // Dropped before Commit: as if the writing had failed half way.
    }
    EXPECT_EQ(ReadBytes(path), "earlier report");
    // The dropped writer must also have removed whatever it wrote to in the meantime.
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"r.txt"});
    ReportWriter report(path);
    report.WriteHeader(kTitles);
    report.Commit();
    EXPECT_EQ(ReadBytes(path), "\r\n" + Cp1251FromUtf8(ReportLine(kTitles)) + "\r\n");
}

TEST(ReportWriter, AFolderThatCannotTakeTheFileFails)
{
    TempFolder folder;
    // The constructor itself throws, so a caller learns of a bad place before any row is made, and
    // the missing folder is not created.
    EXPECT_THROW(ReportWriter(folder.Path("missing/r.txt")), FileError);
    EXPECT_TRUE(Names(folder.Path()).empty());
}
