/*
 * Checks the rows a batch leaves behind: what their cells say after a stamp or a restore, how the
 * report is built from them, when a row can be undone and which files a report may not replace.
 * Records are stamped as files in a temporary folder, and each one's dates and undo facts go into
 * one results object that the test then questions. Start opens a batch with its full list of paths
 * and drops the rows of the one before; rows are added after it. Cells are compared as UTF-8, the
 * report as Windows-1251 bytes.
 */
#include "core/BatchResults.h"
#include "core/Cp1251.h"
#include "core/DateRules.h"

#include "Dates.h"
#include "Records.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Only $100 in this one: its $101 cell says nothing changed.
const std::string kOnly100 = "$100\r\n01.02.2003\r\n";

// Settings are read while Stamp runs, so a test changes them before that call.
class Results : public ::testing::Test
{
  protected:
    // Stamps the records, as a batch of the window program does.
    void Stamp(const std::vector<std::string>& paths)
    {
        // The paths are given before any update, so a record that fails later is still known to
        // the batch.
        results.Start(paths);
        for (const std::string& path : paths) {
            // Fresh for each record: UpdateRecord fills it, and the row keeps what its own undo
            // needs.
            UndoFacts undo;
            const FileDates dates = UpdateRecord(path, settings, kComputed, {}, nullptr, &undo);
            results.AddUpdated(path, path, dates, undo);
        }
    }

    std::string Report()
    {
        const std::string path = folder.Path("report.txt");
        ReportWriter report(path);
        results.WriteReport(report);
        report.Commit();
        return ReadBytes(path);
    }

    TempFolder folder;
    Settings settings;
    BatchResults results;
};

// The expected line comes from ReportLine itself, so these tests check which lines appear and the
// breaks between them, not the layout inside a line.
std::string Line(const std::vector<std::string>& cells)
{
    return Cp1251FromUtf8(ReportLine(cells));
}

} // namespace

TEST_F(Results, RowsReportAndUndo)
{
    const std::string a = folder.Write("a.rla", kRecord), b = folder.Write("b.rla", kOnly100);
    Stamp({a, b});
    ASSERT_EQ(results.Size(), 2u);
    // A line break goes before each row, not after it: with the header's own break this leaves an
    // empty line above row 1, and none follows the last row.
    const std::string header = "\r\n" + Line(ColumnTitles()) + "\r\n";
    const std::vector<std::string> stampedA = {"1", a, "01.02.2003 -> 15.06.2003",
                                               "01.02.2003 -> 15.06.2003"};
    const std::vector<std::string> stampedB = {"2", b, "01.02.2003 -> 15.06.2003",
                                               "Дата не изменена"};
    EXPECT_EQ(results.Cells(0), stampedA);
    EXPECT_EQ(results.Cells(1), stampedB);
    EXPECT_EQ(Report(), header + "\r\n" + Line(stampedA) + "\r\n" + Line(stampedB));

    ASSERT_TRUE(results.CanUndo());
    // Undo counts from 0 while the first cell counts from 1, so this restores the row shown as 2.
    // Row 1 stays undoable, which keeps CanUndo true below.
    EXPECT_TRUE(results.Undo(1));
    EXPECT_EQ(ReadBytes(b), kOnly100);
    // A cell that said nothing changed keeps saying so.
    const std::vector<std::string> restoredB = {"2", b, "Восстановлено 01.02.2003",
                                                "Дата не изменена"};
    EXPECT_EQ(results.Cells(1), restoredB);
    // Once: a second undo of the row does nothing.
    EXPECT_FALSE(results.Undo(1));
    EXPECT_TRUE(results.CanUndo());
    EXPECT_TRUE(results.Undo(0));
    EXPECT_FALSE(results.CanUndo());
    EXPECT_EQ(ReadBytes(a), kRecord);
    EXPECT_EQ(Report(), header + "\r\n" +
                            Line({"1", a, "Восстановлено 01.02.2003", "Восстановлено 01.02.2003"}) +
                            "\r\n" + Line(restoredB));
}

// What an undo refuses leaves the row as it was, ready to be tried again.
TEST_F(Results, ARefusedUndoLeavesTheRow)
{
    const std::string a = folder.Write("a.rla", kRecord);
    // With no backup made there is nothing to restore from: Undo throws, unlike a repeated undo,
    // which returns false.
    settings.m_bMakeBackup = 0;
    Stamp({a});
    EXPECT_FALSE(results.CanUndo());
    EXPECT_THROW(results.Undo(0), UndoRefused);
    EXPECT_FALSE(results.Row(0).restored);
    EXPECT_EQ(results.Cells(0)[2], "01.02.2003 -> 15.06.2003");

    settings.m_bMakeBackup = 1;
    Stamp({a});
    // The record no longer holds what the stamp wrote, so restoring the backup would lose the
    // later edit.
    WriteBytes(a, kStamped + "edited\r\n");
    EXPECT_THROW(results.Undo(0), UndoRefused);
    EXPECT_TRUE(results.CanUndo());
    EXPECT_EQ(ReadBytes(a), kStamped + "edited\r\n");
}

TEST_F(Results, ANewBatchStartsWithNoRows)
{
    const std::string a = folder.Write("a.rla", kRecord);
    Stamp({a});
    results.Start(std::vector<std::string>{});
    EXPECT_EQ(results.Size(), 0u);
    EXPECT_FALSE(results.CanUndo());
    EXPECT_EQ(Report(), "\r\n" + Line(ColumnTitles()) + "\r\n");
}

// The command-line tool's restore has no update behind its rows.
TEST_F(Results, ARestoredRowSaysWhatTheRecordHoldsAgain)
{
    results.Start({"a.rla"});
    // No such file is needed: the cells come from the shown name and the dates passed in, and an
    // empty date reads as unchanged.
    results.AddRestored("a.rla", "a?.rla", {Make(2003, 2, 1), std::nullopt});
    EXPECT_EQ(results.Cells(0), (std::vector<std::string>{"1", "a?.rla", "Восстановлено 01.02.2003",
                                                          "Дата не изменена"}));
    EXPECT_FALSE(results.CanUndo());
}

// A report never replaces a record of the batch or a backup of one, however
// its name is spelled; any other file it may.
TEST_F(Results, TheReportMayNotReplaceARecordOrABackup)
{
    std::filesystem::create_directories(FsPath(folder.Path("d")));
    const std::string d = folder.Path("d");
    const std::string a = folder.Write("d/a.rla", kRecord);
    const std::string failing = folder.Write("d/failing.rla", "$100\r\nno date\r\n");
    Stamp({a});
    // Starting again leaves no rows, so the refusals below rest on the listed paths alone.
    results.Start({a, failing});
    const std::string up = d + kPathSeparator + ".." + kPathSeparator + "d" + kPathSeparator;
    const std::string second = folder.Path("second.txt");
    // Possible only after the stamp, which made a.bak. Where the link fails, second.txt is just a
    // free name and the case expects no refusal.
    const bool secondNames = LinkFile(d + kPathSeparator + "a.bak", second) == 0;
    struct Case
    {
        const char* what;
        std::string report;
        bool refused;
    };
    const Case cases[] = {
        {"the record", a, true},
        {"its backup", folder.Path("d/a.bak"), true},
        {"the backup, spelled through ..", up + "a.bak", true},
        {"a record that failed", failing, true},
        {"the backup a failed record would have", up + "failing.bak", true},
        {"a second name of the backup", second, secondNames},
        {"another file", folder.Path("report.txt"), false},
        {"a new file beside the records", up + "report.txt", false},
#ifdef _WIN32
        {"the backup in capitals", folder.Path("d/A.BAK"), true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(results.ReportWouldReplaceBatchFile(c.report), c.refused);
    }
}
