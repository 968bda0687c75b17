#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include "Dates.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

const DateRule kComputed = [](const std::string& text, DateValue* oldDate, DateValue* newDate) {
    return ComputeNewDate(text, oldDate, newDate, kNow);
};

struct TransformCase
{
    const char* name;
    std::string input;
    std::string output;
    bool replace100 = true;
    bool replace101 = true;
};

const TransformCase kTransforms[] = {
    {"both attributes", "$100  Дата ввода/изменения\r\n01.02.2003\r\n$101\r\n31.12.2002\r\nend\r\n",
     "$100  Дата ввода/изменения\r\n15.06.2003\r\n$101\r\n15.06.2003\r\nend\r\n"},
    {"lone LF ends lines, final line end added", "x\n$100\n16.06.2003\ny",
     "x\r\n$100\r\n17.06.2003\r\ny\r\n"},
    {"lone CR stays in its line", "a\rb\r\n$100\r\n01.02.2003\r\nc\rd\r\n",
     "a\rb\r\n$100\r\n15.06.2003\r\nc\rd\r\n"},
    {"CR CR LF keeps one CR", "a\r\r\nb\r", "a\r\r\nb\r\r\n"},
    {"Ctrl+Z ends the input", "a\r\n$100\r\n01.02.2003\x1A$101\r\nrest\r\n",
     "a\r\n$100\r\n15.06.2003\r\n"},
    {"Ctrl+Z first", "\x1A$100\r\n", "\r\n"},
    {"empty file", "", "\r\n"},
    {"one empty line", "\n", "\r\n"},
    {"empty lines kept", "a\n\n\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
    {"only $101 on", "$100\r\n01.02.2003\r\n$101\r\n01.02.2003\r\n",
     "$100\r\n01.02.2003\r\n$101\r\n15.06.2003\r\n", false, true},
    {"$101 before $100 ends the scan", "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n",
     "$101\r\n15.06.2003\r\n$100\r\n01.02.2003\r\n"},
    {"$101 off still ends the scan", "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n",
     "$101\r\n01.02.2003\r\n$100\r\n01.02.2003\r\n", true, false},
    {"two $100 markers", "$100\r\n01.02.2003\r\n$100\r\n20.06.2003\r\n$101\r\n01.01.2003",
     "$100\r\n15.06.2003\r\n$100\r\n21.06.2003\r\n$101\r\n15.06.2003\r\n"},
    {"both off, no change but line ends", "$100\n01.02.2003\n$101\n1.2.3", "$100\r\n01.02.2003\r\n$101\r\n1.2.3\r\n",
     false, false},
    {"no markers", "one\ntwo\r\nthree", "one\r\ntwo\r\nthree\r\n"},
    {"$1000 is a marker, a blank before it is not", " $100\r\n1.2.3\r\n$1000 x\r\n01.02.2003\r\n",
     " $100\r\n1.2.3\r\n$1000 x\r\n15.06.2003\r\n"},
    {"short lines are no markers", "$10\r\n$\r\n\r\n$1\r\n", "$10\r\n$\r\n\r\n$1\r\n"},
    {"$100 off falls through", "$100\r\n$101\r\n01.02.2003\r\n", "$100\r\n$101\r\n15.06.2003\r\n",
     false, true},
    {"marker on the last line is skipped", "a\r\n$100\r\n", "a\r\n$100\r\n"},
    {"marker as the unfinished last line", "a\r\n$101", "a\r\n$101\r\n"},
    {"last date line without line end", "$100\r\n01.02.2003", "$100\r\n15.06.2003\r\n"},
    {"UTF-8 byte order mark is kept and hides the marker", "\xEF\xBB\xBF$100\r\n1.2\r\n",
     "\xEF\xBB\xBF$100\r\n1.2\r\n"},
    {"Cyrillic and high bytes pass unchanged", "Ёё\xFF\x80\r\n\x98\n", "Ёё\xFF\x80\r\n\x98\r\n"},
};

std::string Transform(const TransformCase& c, std::size_t pieceSize, FileDates& dates)
{
    std::string output;
    RecordScanner scanner(c.replace100, c.replace101, kComputed, dates, output);
    for (std::size_t i = 0; i < c.input.size() && !scanner.Ended(); i += pieceSize)
        scanner.Feed(std::string_view(c.input).substr(i, pieceSize));
    scanner.Finish();
    return output;
}

}  // namespace

TEST(RecordScanner, TransformsTextAsTheTableSays)
{
    for (const TransformCase& c : kTransforms) {
        SCOPED_TRACE(c.name);
        // Any split of the input into pieces gives the same bytes.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  c.input.size() + 1}) {
            FileDates dates;
            EXPECT_EQ(Transform(c, piece, dates), c.output) << "pieces of " << piece;
        }
    }
}

TEST(RecordScanner, FillsThePairsOfTheReplacedAttributes)
{
    FileDates dates;
    Transform(kTransforms[0], 5, dates);
    EXPECT_EQ(dates.dtOld100.m_dt, Make(2003, 2, 1, 14, 30, 5).m_dt);
    EXPECT_EQ(dates.dtNew100.m_dt, kNow.m_dt);
    EXPECT_EQ(dates.dtOld101.m_dt, Make(2002, 12, 31, 14, 30, 5).m_dt);
    EXPECT_EQ(dates.dtNew101.m_dt, kNow.m_dt);

    // Two $100 markers: the pair holds the second; $101 only: $100 stays zero.
    FileDates twice;
    Transform(kTransforms[12], 64, twice);
    EXPECT_EQ(twice.dtOld100.Format(kDateFormat), "20.06.2003");
    EXPECT_EQ(twice.dtNew100.Format(kDateFormat), "21.06.2003");
    FileDates only101;
    Transform(kTransforms[9], 64, only101);
    EXPECT_EQ(only101.dtOld100.m_dt, 0.0);
    EXPECT_EQ(only101.dtNew100.m_dt, 0.0);
    EXPECT_EQ(only101.dtNew101.m_dt, kNow.m_dt);
}

TEST(RecordScanner, ADateLineThatIsNoDateNamesItsLine)
{
    struct Case { std::string input; std::size_t line; std::string text; };
    const Case cases[] = {
        {"a\r\n$100\r\n1.02.2003\r\n", 3, "1.02.2003"},
        {"$100\r\n\r\n", 2, ""},
        {"$100\r\n$101\r\n01.02.2003\r\n", 2, "$101"},  // a date line is never a marker
        {"$101\r\n45.13.2003", 2, "45.13.2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        FileDates dates;
        std::string output;
        RecordScanner scanner(true, true, kComputed, dates, output);
        try {
            scanner.Feed(c.input);
            scanner.Finish();
            ADD_FAILURE() << "no exception";
        } catch (const RecordDateError& error) {
            EXPECT_EQ(error.LineNumber(), c.line);
            EXPECT_EQ(error.Text(), c.text);
        }
    }
}

TEST(BackupPath, ReplacesExactlyTheLastThreeCharacters)
{
    EXPECT_EQ(BackupPath("C:\\d\\x.rla"), "C:\\d\\x.bak");
    EXPECT_EQ(BackupPath("C:\\d\\x.ab"), "C:\\d\\xbak");
    EXPECT_EQ(BackupPath("/d/Запись.RLA"), "/d/Запись.bak");
    EXPECT_EQ(BackupPath("ab"), "bak");
}

class RecordUpdate : public testing::Test
{
protected:
    TempFolder folder;
    std::string path = folder.Path("x.rla");
    std::string backup = folder.Path("x.bak");
    Settings settings;
    std::vector<std::string> backupFailures;
    int written = 0;
    RecordUpdateEvents events{
        [this](const std::string& backupPath, unsigned code) {
            backupFailures.push_back(backupPath + " " + std::to_string(code));
        },
        [this] { ++written; }};

    FileDates Update() { return UpdateRecordFile(path, settings, kComputed, events); }

    // Every name in the folder, sorted, so stray files show.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool IsReadOnly(const std::string& file)
    {
        const auto perms = std::filesystem::status(file).permissions();
        return (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    }
    static void SetReadOnly(const std::string& file)
    {
        std::filesystem::permissions(file, std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_write |
                                               std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    // Whether read-only files are really read-only for us (not as root).
    static bool ReadOnlyHolds()
    {
#ifdef _WIN32
        return true;
#else
        return geteuid() != 0;
#endif
    }
};

const std::string kRecord = "$100\r\n01.02.2003\r\n$101\r\n01.02.2003\r\n";
const std::string kStamped = "$100\r\n15.06.2003\r\n$101\r\n15.06.2003\r\n";

TEST_F(RecordUpdate, RewritesTheRecordAndKeepsTheOldOneAsBackup)
{
    WriteBytes(path, kRecord);
    const FileDates dates = Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(backup), kRecord);
    EXPECT_EQ(dates.dtNew100.m_dt, kNow.m_dt);
    EXPECT_EQ(dates.dtOld101.Format(kDateFormat), "01.02.2003");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(backupFailures.empty());
}

TEST_F(RecordUpdate, WithoutBackupReplacesTheRecordAlone)
{
    WriteBytes(path, "no markers\n");
    settings.m_bMakeBackup = 0;
    Update();
    EXPECT_EQ(ReadBytes(path), "no markers\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
}

TEST_F(RecordUpdate, GivenDateRuleFromTheSettings)
{
    WriteBytes(path, kRecord);
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = Make(2004, 1, 1, 10, 0, 0);
    const FileDates dates = UpdateRecordFile(path, settings, ChooseDateRule(settings), events);
    EXPECT_EQ(ReadBytes(path), "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n");
    EXPECT_EQ(dates.dtOld100.m_dt, Make(2003, 2, 1).m_dt);
    EXPECT_EQ(dates.dtNew101.m_dt, settings.m_dtGiven.m_dt);
}

TEST_F(RecordUpdate, AnOldBackupIsReplacedEvenWhenReadOnly)
{
    WriteBytes(path, kRecord);
    WriteBytes(backup, "older backup");
    SetReadOnly(backup);
    Update();
    EXPECT_EQ(ReadBytes(backup), kRecord);
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_TRUE(backupFailures.empty());
}

TEST_F(RecordUpdate, AReadOnlyRecordBecomesAReadOnlyBackupAndAWritableNewFile)
{
    WriteBytes(path, kRecord);
    SetReadOnly(path);
    Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_TRUE(IsReadOnly(backup));
}

TEST_F(RecordUpdate, AReadOnlyRecordWithoutBackupFailsUntouched)
{
    if (!ReadOnlyHolds())
        GTEST_SKIP() << "as root, read-only files are writable; the Windows build covers this";
    WriteBytes(path, kRecord);
    SetReadOnly(path);
    settings.m_bMakeBackup = 0;
    EXPECT_THROW(Update(), FileError);
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
    EXPECT_EQ(written, 0);
}

TEST_F(RecordUpdate, AFailedBackupIsReportedAndTheUpdateGoesOn)
{
    WriteBytes(path, kRecord);
    std::filesystem::create_directory(backup);
    WriteBytes(folder.Path("x.bak/inside"), "keeps the folder from being deleted");
    Update();
    ASSERT_EQ(backupFailures.size(), 1u);
    EXPECT_EQ(backupFailures[0].substr(0, backup.size() + 1), backup + " ");
    EXPECT_NE(backupFailures[0], backup + " 0");
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
}

TEST_F(RecordUpdate, ATwoLetterExtensionLosesItsDotInTheBackup)
{
    path = folder.Path("x.ab");
    WriteBytes(path, kRecord);
    Update();
    EXPECT_EQ(ReadBytes(folder.Path("xbak")), kRecord);
}

TEST_F(RecordUpdate, ALineThatIsNoDateLeavesEverythingAsItWas)
{
    const std::string bad = "$100\r\n1.02.2003\r\n";
    WriteBytes(path, bad);
    WriteBytes(backup, "older backup");
    try {
        Update();
        ADD_FAILURE() << "no exception";
    } catch (const RecordDateError& error) {
        EXPECT_EQ(error.LineNumber(), 2u);
        EXPECT_EQ(error.Text(), "1.02.2003");
    }
    EXPECT_EQ(ReadBytes(path), bad);
    EXPECT_EQ(ReadBytes(backup), "older backup");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
    EXPECT_EQ(written, 0);
}

TEST_F(RecordUpdate, MissingFilesAndFoldersFailWithTheirSystemCause)
{
    try {
        Update();
        ADD_FAILURE() << "no exception";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Code(), 2u);  // "not found" on both systems
        EXPECT_EQ(error.Path(), path);
        EXPECT_FALSE(GetSystemErrorText(error.Code()).empty());
    }
    std::filesystem::create_directory(path);
    EXPECT_THROW(Update(), FileError);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
}

TEST_F(RecordUpdate, LongLinesPassWhole)
{
    const std::string longLine(10 * 1024 * 1024, 'L');
    WriteBytes(path, longLine + "\n$100\n01.02.2003\n" + longLine);
    Update();
    EXPECT_EQ(ReadBytes(path), longLine + "\r\n$100\r\n15.06.2003\r\n" + longLine + "\r\n");
}

TEST_F(RecordUpdate, TheTemporaryFileIsNeverARecordFile)
{
    WriteBytes(path, kRecord);
    settings.m_bMakeBackup = 0;
    std::string seen;
    events.fileWritten = [&] {
        for (const std::string& name : Names())
            seen += name + " ";
    };
    Update();
    EXPECT_EQ(seen, "x.rla ");
}

// A full disk: a tiny tmpfs that holds the record but not a second copy.
// Natively the test mounts it (as root); under Wine, whose programs cannot
// mount, wine-run mounts it and names it in STAMPEL_SMALL_DISK.
class SmallDisk
{
public:
    explicit SmallDisk(const std::string& folder)
    {
#ifdef _WIN32
        (void)folder;
        if (const char* unixPath = std::getenv("STAMPEL_SMALL_DISK")) {
            m_path = std::string("Z:") + unixPath;
            std::replace(m_path.begin(), m_path.end(), '/', '\\');
        }
#else
        std::filesystem::create_directory(folder);
        if (geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0)
            m_path = folder;
#endif
    }
    ~SmallDisk()
    {
#ifndef _WIN32
        if (!m_path.empty())
            ::umount2(m_path.c_str(), MNT_DETACH);
#endif
    }
    // Empty when there is none.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST_F(RecordUpdate, AFullDiskLeavesTheRecordIntact)
{
    SmallDisk disk(folder.Path("small"));
    if (disk.Path().empty())
        GTEST_SKIP() << "no small disk here (mounting one needs root)";
    path = disk.Path() + "/x.rla";
    const std::string record = kRecord + std::string(40 * 1024, 'z') + "\r\n";
    WriteBytes(path, record);
    ASSERT_EQ(ReadBytes(path), record);
    try {
        Update();
        ADD_FAILURE() << "no exception";
    } catch (const FileError& error) {
#ifdef _WIN32
        EXPECT_EQ(error.Code(), 112u);  // ERROR_DISK_FULL
#else
        EXPECT_EQ(error.Code(), static_cast<unsigned>(ENOSPC));
#endif
    }
    EXPECT_EQ(ReadBytes(path), record);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"x.rla"});
    std::filesystem::remove(path);
}
