// stampel-cli's batch, in this process: options, a folder batch byte for
// byte, a dry run, exit statuses.
#include "cli/Cli.h"
#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "core/Report.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Unlike the shared record, its two dates differ, so that the report's
// columns and --skip-100/--skip-101 show which attribute went where.
const std::string kRecord = "$100\r\n01.02.2003\r\n$101\r\n28.01.2003\r\n";

struct CliRun
{
    int status;
    std::string out;
    std::string err;
};

CliRun Cli(const std::vector<std::string>& arguments, bool stopped = false)
{
    CliRun run{0, {}, {}};
    CliOutput output;
    output.out = [&](const std::string& text) { run.out += text; };
    output.err = [&](const std::string& text) { run.err += text; };
    std::atomic<bool> stop{stopped};
    run.status = RunCli(arguments, output, stop);
    return run;
}

class CliBatch : public testing::Test
{
  protected:
    std::string Write(const std::string& name, const std::string& bytes = kRecord)
    {
        return folder.Write(name, bytes);
    }
    TempFolder folder;
};

} // namespace

TEST_F(CliBatch, UsageErrorsTouchNothing)
{
    const std::string record = Write("a.rla");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", record},
        {"--date"},
        {"--date", "45.13.2003", record},
        {"--date", "1.2.2003", record},
        {"--date", "01.02.2003 ", record},
        {"--report"},
        // --date takes exactly dd.mm.yyyy, a real date.
        {"--date", "2O.01.2004", record},
        {"--date", "1x.01.2004", record},
        {"--date", "01.01. 204", record},
        {"--date", "+1.01.2004", record},
        {"--date=31.02.2004", record},
        {"--skip-100=yes", record},
    };
    for (const auto& arguments : cases) {
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, kCliUsage) << testing::PrintToString(arguments);
        EXPECT_NE(run.err.find("stampel-cli: "), std::string::npos);
        EXPECT_EQ(ReadBytes(record), kRecord);
        EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    }
}

// A date of the right form that the calendar lacks is named as such; a
// long argument is quoted by its two ends, so that it cannot flood the
// terminal.
TEST_F(CliBatch, UsageErrorsSayWhatIsWrong)
{
    const std::string record = Write("a.rla");
    const std::string longOption = "--" + std::string(500, 'x') + "END";
    const std::string shownOption =
        "--" + std::string(98, 'x') + "…" + std::string(97, 'x') + "END";
    const struct
    {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--date", "29.02.2001", record}, "stampel-cli: даты 29.02.2001 не существует.\n"},
        {{"--date", "31.04.2004", record}, "stampel-cli: даты 31.04.2004 не существует.\n"},
        {{"--date", "1.2.2003", record},
         "stampel-cli: Дата \"1.2.2003\" не является датой вида ДД.ММ.ГГГГ.\n"},
        {{longOption, record}, "stampel-cli: Неизвестный параметр " + shownOption + ".\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.status, kCliUsage);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.firstLine);
    }
}

// On a terminal, the progress line is redrawn at most ten times a second,
// however many records go by. The records here fail, and each failure's
// message takes 25 ms, so the run lasts about two seconds.
TEST_F(CliBatch, TheProgressLineIsRedrawnAtMostTenTimesASecond)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < 80; ++i)
        arguments.push_back(Write("r" + std::to_string(i) + ".rla", "$100\r\nno date\r\n"));
    int draws = 0;
    CliOutput output;
    output.errIsTerminal = true;
    output.out = [](const std::string&) {};
    output.err = [&draws](const std::string& text) {
        if (text.find("осталось") != std::string::npos)
            ++draws;
        else if (text.find("no date") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    };
    const std::atomic<bool> stop{false};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCli(arguments, output, stop), kCliSomeFailed);
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_GT(draws, 0);
    EXPECT_LE(draws, lasted.count() / 100 + 1);
}

TEST_F(CliBatch, HelpAndVersion)
{
    CliRun run = Cli({"--help"});
    EXPECT_EQ(run.status, kCliAllDone);
    EXPECT_NE(run.out.find("--dry-run"), std::string::npos);
    EXPECT_NE(run.out.find("130  остановлено по Ctrl+C"), std::string::npos);
    run = Cli({"--version"});
    EXPECT_EQ(run.out, "stampel-cli " STAMPEL_VERSION "\n");
}

TEST_F(CliBatch, OptionsWithEqualsAndPathsAfterTheDoubleDash)
{
    const std::string dashed = Write("-x.rla");
    const CliRun run = Cli({"--date=01.01.2004", "--no-backup", "--", dashed});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_EQ(ReadBytes(dashed), "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n");
}

TEST_F(CliBatch, AFolderBatchGivesTheRecordsAndTheReportByteForByte)
{
    Write("a.rla");
    Write("b.RLA", "$101\r\n31.12.2002\n$100\n01.01.2003");
    Write("notes.txt", "left alone");
    const std::string report = folder.Path("report.txt");
    const CliRun run = Cli({"--date", "01.01.2004", "--report", report, folder.Path()});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("a.rla")), "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n");
    EXPECT_EQ(ReadBytes(folder.Path("b.RLA")), "$101\r\n01.01.2004\r\n$100\r\n01.01.2003\r\n");
    EXPECT_EQ(ReadBytes(folder.Path("a.bak")), kRecord);
    EXPECT_EQ(ReadBytes(folder.Path("notes.txt")), "left alone");

    // The rows come in the order the system lists the folder.
    std::vector<std::string> order;
    for (const FolderEntry& entry : ListFolder(folder.Path()))
        if (entry.name == "a.rla" || entry.name == "b.RLA")
            order.push_back(folder.Path(entry.name));
    ASSERT_EQ(order.size(), 2u);
    const auto cells = [](const std::string& path) {
        const bool a = path.find("a.rla") != std::string::npos;
        return std::vector<std::string>{a ? "01.02.2003 -> 01.01.2004" : "Дата не изменена",
                                        a ? "28.01.2003 -> 01.01.2004"
                                          : "31.12.2002 -> 01.01.2004"};
    };
    std::string expected = "\r\n" + ReportLine({"#", "Файл", "$100", "$101"}) + "\r\n";
    std::string table = ReportLine({"#", "Файл", "$100", "$101"}) + "\n\n";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto dates = cells(order[i]);
        const std::vector<std::string> row = {std::to_string(i + 1), order[i], dates[0], dates[1]};
        expected += "\r\n" + ReportLine(row);
        table += ReportLine(row) + "\n";
    }
    // The report in code page 1251; the table as the program's text is.
    EXPECT_EQ(ReadBytes(report), Cp1251FromUtf8(expected));
    EXPECT_EQ(run.out, table);
}

TEST_F(CliBatch, ADryRunWritesNothingButTheReportOfWhatWouldChange)
{
    const std::string record = Write("a.rla");
    const auto before = std::filesystem::last_write_time(record);
    const CliRun run =
        Cli({"--dry-run", "--date", "01.01.2004", "--report", folder.Path("r.txt"), record});
    EXPECT_EQ(run.status, kCliAllDone);
    EXPECT_NE(run.out.find("01.02.2003 -> 01.01.2004"), std::string::npos);
    EXPECT_EQ(ReadBytes(record), kRecord);
    EXPECT_EQ(std::filesystem::last_write_time(record), before);
    EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    EXPECT_NE(ReadBytes(folder.Path("r.txt")).find("01.02.2003 -> 01.01.2004"), std::string::npos);
}

// A dry run says what the real run will do: the same rows, messages and
// exit status, for every refusal it can find without writing. It takes no
// hold itself: a real run beside it never meets a record busy for it.
TEST_F(CliBatch, ADryRunPredictsTheRealRun)
{
    const struct
    {
        const char* what;
        std::function<std::vector<std::string>(const TempFolder&)> make;
    } cases[] = {
        {"a read-only record",
         [](const TempFolder& here) {
             const std::string record = here.Write("a.rla", kRecord);
             std::filesystem::permissions(record, std::filesystem::perms::owner_read);
             return std::vector<std::string>{record};
         }},
        {"a folder under the backup's name",
         [](const TempFolder& here) {
             std::filesystem::create_directory(here.Path("a.bak"));
             return std::vector<std::string>{here.Write("a.rla", kRecord)};
         }},
        {"a record named as a record beside the record it would back up",
         [](const TempFolder& here) {
             return std::vector<std::string>{here.Write("a.bak", "$100\r\nno date\r\n"),
                                             here.Write("a.rla", kRecord)};
         }},
        {"two records sharing one backup",
         [](const TempFolder& here) {
             return std::vector<std::string>{here.Write("a.rla", kRecord),
                                             here.Write("a.old", kRecord)};
         }},
        {"a record with another name",
         [](const TempFolder& here) {
             const std::string record = here.Write("a.rla", kRecord);
             LinkFile(record, here.Path("h.rla"));
             return std::vector<std::string>{record};
         }},
        {"records that are fine",
         [](const TempFolder& here) {
             return std::vector<std::string>{here.Write("a.rla", kRecord),
                                             here.Write("b.rla", kRecord)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder here;
        std::vector<std::string> arguments = c.make(here);
        arguments.insert(arguments.begin(), {"--date", "01.01.2004"});
        std::vector<std::string> dry = arguments;
        dry.insert(dry.begin(), "--dry-run");
        const CliRun predicted = Cli(dry);
        const CliRun real = Cli(arguments);
        EXPECT_EQ(predicted.status, real.status);
        EXPECT_EQ(predicted.err, real.err);
        EXPECT_EQ(predicted.out, real.out);
    }
}

#ifndef _WIN32
// A record another run holds is busy for the real run and for the dry run
// alike; the dry run's own look takes no hold.
TEST_F(CliBatch, ADryRunSeesABusyRecordAndHoldsNone)
{
    const std::string record = Write("a.rla");
    {
        File other(record, File::Mode::ReadRecord);
        other.Hold();
        const CliRun predicted = Cli({"--dry-run", "--date", "01.01.2004", record});
        const CliRun real = Cli({"--date", "01.01.2004", record});
        EXPECT_EQ(predicted.status, kCliSomeFailed);
        EXPECT_EQ(predicted.err, real.err);
        EXPECT_NE(real.err.find(GetSystemErrorText(kErrorBusy)), std::string::npos) << real.err;
        EXPECT_EQ(ReadBytes(record), kRecord);
    }
    File looking(record, File::Mode::ReadRecord);
    EXPECT_FALSE(looking.HeldByAnother());
    EXPECT_EQ(Cli({"--date", "01.01.2004", record}).status, kCliAllDone);
}

// A restore's dry run finds a folder where no name may change (a read-only
// mount; no write permission for a user) as the restore does.
TEST_F(CliBatch, ARestoresDryRunFindsAFolderItCannotChange)
{
    const std::string record = Write("a.rla");
    WriteBytes(folder.Path("a.bak"), kRecord);
    const bool mounted =
        ::geteuid() == 0 &&
        ::mount(folder.Own().c_str(), folder.Own().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, folder.Own().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                nullptr) == 0;
    if (!mounted && ::geteuid() == 0)
        GTEST_SKIP() << "no read-only bind mount here";
    if (!mounted)
        std::filesystem::permissions(folder.Own(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
    const CliRun predicted = Cli({"--restore", "--dry-run", record});
    const CliRun real = Cli({"--restore", record});
    if (mounted)
        ::umount(folder.Own().c_str());
    else
        std::filesystem::permissions(folder.Own(), std::filesystem::perms::owner_all);
    EXPECT_EQ(real.status, kCliSomeFailed);
    EXPECT_EQ(predicted.status, real.status);
    EXPECT_EQ(predicted.err, real.err);
    EXPECT_TRUE(PathExists(folder.Path("a.bak")));
}
#endif

TEST_F(CliBatch, OptionsChooseWhatIsReplacedAndKept)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string result;
        bool backup;
    };
    const Case cases[] = {
        {{"--skip-100"}, "$100\r\n01.02.2003\r\n$101\r\n01.01.2004\r\n", true},
        {{"--skip-101"}, "$100\r\n01.01.2004\r\n$101\r\n28.01.2003\r\n", true},
        {{"--no-backup"}, "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        const std::string record = Write("a.rla");
        std::filesystem::remove(folder.Path("a.bak"));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--date", "01.01.2004", record});
        EXPECT_EQ(Cli(arguments).status, kCliAllDone);
        EXPECT_EQ(ReadBytes(record), c.result);
        EXPECT_EQ(PathExists(folder.Path("a.bak")), c.backup);
    }
}

TEST_F(CliBatch, RecursiveDescendsIntoSubfolders)
{
    std::filesystem::create_directory(folder.Path("inner"));
    const std::string inner = Write("inner/deep.rla");
    EXPECT_EQ(Cli({"--no-backup", "--date", "01.01.2004", folder.Path()}).status, kCliAllDone);
    EXPECT_EQ(ReadBytes(inner), kRecord);
    EXPECT_EQ(Cli({"--recursive", "--no-backup", "--date", "01.01.2004", folder.Path()}).status,
              kCliAllDone);
    EXPECT_NE(ReadBytes(inner), kRecord);
}

#ifndef _WIN32
// As find does, --recursive does not follow a link to a folder found on the
// way (it could lead out of the tree, or round in a loop); a folder link
// named on the command line is followed.
TEST_F(CliBatch, RecursiveDoesNotFollowLinksToFolders)
{
    std::filesystem::create_directory(folder.Path("tree"));
    std::filesystem::create_directory(folder.Path("elsewhere"));
    const std::string outside = Write("elsewhere/outside.rla");
    const std::string inside = Write("tree/inside.rla");
    std::filesystem::create_directory_symlink("../elsewhere", folder.Path("tree/away"));
    std::filesystem::create_directory_symlink("..", folder.Path("tree/up"));
    const CliRun run =
        Cli({"--recursive", "--no-backup", "--date", "01.01.2004", folder.Path("tree")});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_NE(ReadBytes(inside), kRecord);
    EXPECT_EQ(ReadBytes(outside), kRecord);
    EXPECT_EQ(Cli({"--recursive", "--no-backup", "--date", "01.01.2004", folder.Path("tree/away")})
                  .status,
              kCliAllDone);
    EXPECT_NE(ReadBytes(outside), kRecord);
}
#endif

#ifndef _WIN32
// A time after 2262 does not fit in nanoseconds since 1970: the check that
// the record is still what was read must not overflow on it.
TEST_F(CliBatch, ARecordWrittenAfter2262IsStamped)
{
    const std::string record = Write("future.rla");
    const timespec times[2] = {{0, UTIME_OMIT}, {10413792000, 999999999}}; // 01.01.2300
    ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);
    const CliRun run = Cli({"--date", "01.01.2004", record});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_NE(ReadBytes(record), kRecord);
}
#endif

TEST_F(CliBatch, AFailedFileAmongGoodOnes)
{
    const std::string good = Write("good.rla");
    const std::string bad = Write("bad.rla", "$100\r\n1.02.2003\r\n");
    const CliRun run = Cli({"--date", "01.01.2004", good, bad});
    EXPECT_EQ(run.status, kCliSomeFailed);
    EXPECT_NE(ReadBytes(good), kRecord);
    EXPECT_EQ(ReadBytes(bad), "$100\r\n1.02.2003\r\n");
    EXPECT_EQ(run.err.rfind("Ошибка обновления полей реквизитов в файле " + bad + ".\n", 0), 0u);
    EXPECT_NE(run.err.find("1.02.2003"), std::string::npos);
    EXPECT_NE(run.out.find(good), std::string::npos);
    EXPECT_EQ(run.out.find(bad), std::string::npos);
}

// A document whose lines end in lone CRs reads as one long line after the
// marker; with the given date and with the computed one it stays whole.
TEST_F(CliBatch, ADocumentIsNeverTakenForADateLine)
{
    const std::string document =
        "$100\r\n01.01.2001\r$101\r01.01.2001\rImportant body text\r" + std::string(100, 'x');
    const std::string path = Write("document.rla", document);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--date", "05.05.2005"}, std::vector<std::string>{}}) {
        std::vector<std::string> arguments = options;
        arguments.push_back(path);
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, kCliSomeFailed);
        EXPECT_EQ(ReadBytes(path), document);
        EXPECT_FALSE(PathExists(folder.Path("document.bak")));
        EXPECT_NE(run.err.find("Строка 2 должна содержать дату вида ДД.ММ.ГГГГ, а содержит "
                               "\"01.01.2001?$101?01.01.2001?Impor…\""),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CliBatch, AStopBeforeTheFirstFileTouchesNothing)
{
    const std::string record = Write("a.rla");
    const CliRun run = Cli({record}, true);
    EXPECT_EQ(run.status, kCliStopped);
    EXPECT_EQ(run.err, "Остановлено: обработано файлов 0 из 1.\n");
    EXPECT_EQ(ReadBytes(record), kRecord);
}

// Ctrl+C stops after the current file; the table and the report hold the
// files done, and the status is the interrupt's.
TEST_F(CliBatch, AStopEndsTheBatchAfterTheCurrentFile)
{
    const std::string first = Write("1.rla"), bad = Write("2.rla", "$100\r\nno date\r\n"),
                      third = Write("3.rla");
    CliRun run{0, {}, {}};
    std::atomic<bool> stop{false};
    CliOutput output;
    output.out = [&](const std::string& text) { run.out += text; };
    // The stop arrives while the second file is reported.
    output.err = [&](const std::string& text) {
        run.err += text;
        stop = true;
    };
    const std::string report = folder.Path("report.txt");
    run.status =
        RunCli({"--date", "01.01.2004", "--report", report, first, bad, third}, output, stop);
    EXPECT_EQ(run.status, kCliStopped);
    EXPECT_NE(run.err.find("Остановлено: обработано файлов 1 из 3.\n"), std::string::npos);
    EXPECT_NE(ReadBytes(first), kRecord);
    EXPECT_EQ(ReadBytes(third), kRecord);
    EXPECT_NE(run.out.find(first), std::string::npos);
    EXPECT_EQ(run.out.find(third), std::string::npos);
    EXPECT_NE(ReadBytes(report).find(first), std::string::npos);
}

// A record whose backup cannot be made is left as it is and reported.
TEST_F(CliBatch, ARecordWhoseBackupCannotBeMadeIsLeftUntouched)
{
    // Pairs of records that share one backup path.
    std::vector<std::pair<std::string, std::string>> pairs = {{"x.rla", "x.old"}};
#ifndef _WIN32
    pairs.push_back({"y.rla", "y.RLA"}); // names that differ only in case
#endif
    for (const auto& [firstName, secondName] : pairs) {
        SCOPED_TRACE(secondName);
        const std::string first = Write(firstName);
        const std::string second = Write(secondName, "$100\r\n02.02.2003\r\n");
        const std::string backup = BackupPath(first);
        const CliRun run = Cli({"--date", "01.01.2004", first, second});
        EXPECT_EQ(run.status, kCliSomeFailed);
        EXPECT_EQ(ReadBytes(backup), kRecord);
        EXPECT_EQ(ReadBytes(second), "$100\r\n02.02.2003\r\n");
        EXPECT_EQ(run.err, "Ошибка создания резервной копии файла " + backup + ".\n" +
                               GetSystemErrorText(kErrorBackupTaken) + "Файл " + second +
                               " не изменён.\n");
        EXPECT_EQ(run.out.find(second), std::string::npos);
    }
    // A file named as a record is no backup to be replaced, even when it
    // was left as it was itself.
    const std::string named = Write("a.bak", "$100\r\nno date\r\n");
    const std::string record = Write("a.rla");
    const CliRun run = Cli({"--date", "01.01.2004", named, record});
    EXPECT_EQ(run.status, kCliSomeFailed);
    EXPECT_EQ(ReadBytes(named), "$100\r\nno date\r\n");
    EXPECT_EQ(ReadBytes(record), kRecord);
    EXPECT_NE(run.err.find(GetSystemErrorText(kErrorBackupOnRecord)), std::string::npos) << run.err;
}

// A record with hard links is stamped once, under the name the run meets
// first; its new content is a new file (a snapshot's links must keep
// theirs), so the run says that the other names keep the old content.
TEST_F(CliBatch, ARecordWithOtherNamesSaysSo)
{
    const std::string record = Write("a.rla");
    const std::string other = folder.Path("h.rla");
    ASSERT_EQ(LinkFile(record, other), 0u);
    const CliRun run = Cli({"--date", "01.01.2004", record, other});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_NE(ReadBytes(record), kRecord);
    EXPECT_EQ(ReadBytes(other), kRecord);
    EXPECT_EQ(run.err, "stampel-cli: у файла " + record +
                           " есть другие имена; они сохраняют прежнее содержимое.\n");
    // A record of one name says nothing of the kind.
    EXPECT_EQ(Cli({"--date", "01.01.2004", record}).err, "");
}

// A file is stamped once per run, whatever names lead to it.
TEST_F(CliBatch, EachFileOncePerRun)
{
    std::filesystem::create_directory(folder.Path("d"));
    const std::string record = Write("d/a.rla");
    std::vector<std::string> arguments = {
        "--recursive", "--date",         "01.01.2004",          record,
        record,        folder.Path("d"), folder.Path("d/../d"), folder.Path("d/./a.rla")};
#ifndef _WIN32
    // A link to the folder, and a link from inside it to the folder above: a loop.
    std::filesystem::create_directory_symlink(folder.Path("d"), folder.Path("link"));
    std::filesystem::create_directory_symlink(folder.Path(), folder.Path("d/up"));
    arguments.push_back(folder.Path());
#endif
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("d/a.bak")), kRecord);
    EXPECT_EQ(run.out.find(record), run.out.rfind(record));
    EXPECT_NE(run.out.find("\n1    " + record), std::string::npos);
    EXPECT_EQ(run.out.find("\n2    "), std::string::npos);
}

// A report that would replace a record or a backup of the run, or that
// cannot be written where asked, is refused before any record is touched.
TEST_F(CliBatch, AReportThatCannotBeWrittenWhereAskedTouchesNothing)
{
    const std::string record = Write("a.rla");
    std::filesystem::create_directory(folder.Path("folder.txt"));
    // Also names the report could never take: none, and one longer than
    // any file system takes (quoted by its ends).
    std::vector<std::string> places = {record,
                                       folder.Path("a.bak"),
                                       folder.Path("missing/r.txt"),
                                       folder.Path("folder.txt"),
                                       "",
                                       folder.Path(std::string(300, 'x') + ".txt")};
#ifndef _WIN32
    places.push_back("/dev/null");
    std::filesystem::create_symlink(record, folder.Path("link.txt"));
    places.push_back(folder.Path("link.txt"));
#endif
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        const CliRun run = Cli({"--date", "01.01.2004", "--report", place, folder.Path()});
        EXPECT_EQ(run.status, kCliUsage);
        const std::string quoted = place.size() < 200 ? place + ".\n" : "";
        EXPECT_EQ(run.err.rfind("stampel-cli: Отчёт нельзя записать в " + quoted, 0), 0u)
            << run.err;
        EXPECT_EQ(ReadBytes(record), kRecord);
        EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    }
}

#ifndef _WIN32
// A report named through a link to a file not made yet is written where the
// link leads, and the link stays a link.
TEST_F(CliBatch, AReportThroughADanglingLinkIsWrittenWhereTheLinkLeads)
{
    const std::string record = Write("a.rla");
    std::filesystem::create_directory(folder.Path("reports"));
    std::filesystem::create_symlink("reports/today.txt", folder.Path("report.txt"));
    const CliRun run = Cli({"--date", "01.01.2004", "--report", folder.Path("report.txt"), record});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("report.txt")));
    EXPECT_NE(ReadBytes(folder.Path("reports/today.txt")).find("a.rla"), std::string::npos);
}
#endif

// A path that is missing is reported, and the others are still done.
TEST_F(CliBatch, AMissingPathFailsAloneInRussian)
{
    const std::string record = Write("a.rla");
    const std::string missing = folder.Path("missing.rla");
    const CliRun run = Cli({"--date", "01.01.2004", missing, record});
    EXPECT_EQ(run.status, kCliSomeFailed);
    EXPECT_NE(ReadBytes(record), kRecord);
    EXPECT_EQ(run.err, "Ошибка обновления полей реквизитов в файле " + missing + ".\n" +
                           GetSystemErrorText(2));
#ifndef _WIN32
    EXPECT_EQ(GetSystemErrorText(2), "Файл или папка не найдены.\n");
#endif
}

#ifndef _WIN32
// Linux names are UTF-8: the table and the messages show them as they are,
// the report in its code page (a character it lacks as '?'); a control
// character in a name, or bytes that are no text, never reach them raw.
TEST_F(CliBatch, NamesAreShownAsTheyReadWithoutControlCharacters)
{
    const std::string utf8Folder =
        "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB8 2003"; // Записи 2003
    std::filesystem::create_directory(folder.Path(utf8Folder));
    const std::string law =
        Write(utf8Folder + "/\xD0\x97\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xBD \xE2\x84\x96"
                           "1.rla"); // Закон №1
    const std::string chinese = Write(utf8Folder + "/\xE4\xB8\xAD.rla");
    const std::string escape = Write(utf8Folder + "/\x1b[2J.rla", "$100\r\nno date\r\n");
    const std::string broken = Write(utf8Folder + "/\xC4\xE0.rla"); // code page 1251 bytes
    // C1 controls: CSI (U+009B) in a name, and in a line the byte 0x98,
    // which code page 1251 reads as U+0098 (a terminal's string start).
    const std::string csi = Write(utf8Folder + "/\xC2\x9B"
                                               "2J.rla",
                                  "$100\r\n\x98no\r\n");
    const std::string report = folder.Path("report.txt");
    const CliRun run =
        Cli({"--date", "01.01.2004", "--report", report, law, chinese, escape, broken, csi});
    EXPECT_EQ(run.status, kCliSomeFailed);
    const std::string shownFolder = folder.Path("Записи 2003");
    EXPECT_NE(run.out.find(shownFolder + "/Закон №1.rla"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(shownFolder + "/中.rla"), std::string::npos);
    EXPECT_NE(run.out.find(shownFolder + "/??.rla"), std::string::npos);
    EXPECT_NE(run.err.find(shownFolder + "/?[2J.rla"), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    EXPECT_NE(run.err.find(shownFolder + "/?2J.rla"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"?no\""), std::string::npos) << run.err;
    for (int c1 = 0x80; c1 <= 0x9F; ++c1)
        EXPECT_EQ(run.err.find(std::string{'\xC2', static_cast<char>(c1)}), std::string::npos);
    const std::string written = ReadBytes(report);
    EXPECT_NE(written.find(Cp1251FromUtf8(shownFolder + "/Закон №1.rla")), std::string::npos);
    EXPECT_NE(written.find(Cp1251FromUtf8(shownFolder + "/?.rla")), std::string::npos);
}

// A subfolder that cannot be read is reported, and the rest is done. Root
// reads every folder, so the run is made as nobody there.
TEST_F(CliBatch, AnUnreadableSubfolderFailsAlone)
{
    std::filesystem::create_directory(folder.Path("closed"));
    Write("closed/inside.rla");
    const std::string record = Write("a.rla");
    ::chmod(folder.Path("closed").c_str(), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            ::chown(folder.Path().c_str(), 65534, 65534);
            ::chown(record.c_str(), 65534, 65534);
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
        }
        const CliRun run =
            Cli({"--recursive", "--no-backup", "--date", "01.01.2004", folder.Path()});
        const bool reported = run.err.rfind("Не удаётся прочитать папку " + folder.Path("closed") +
                                                ".\nОтказано в доступе.\n",
                                            0) == 0;
        _exit(run.status == kCliSomeFailed && reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ::chmod(folder.Path("closed").c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(ReadBytes(record), kRecord);
    EXPECT_EQ(ReadBytes(folder.Path("closed/inside.rla")), kRecord);
}
#endif

// --restore puts each record's backup in its place: the records get their
// old bytes back, the backups are gone, the rows say what the records hold
// again.
TEST_F(CliBatch, RestorePutsTheBackupsBack)
{
    const std::string a = Write("a.rla");
    const std::string b = Write("b.rla", "$100\r\n05.05.2003\r\nno $101 here\r\n");
    ASSERT_EQ(Cli({"--date", "01.01.2004", folder.Path()}).status, kCliAllDone);
    ASSERT_NE(ReadBytes(a), kRecord);

    // A dry run shows what would be restored and touches nothing.
    const std::string stamped = ReadBytes(a);
    CliRun run = Cli({"--restore", "--dry-run", folder.Path()});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_EQ(ReadBytes(a), stamped);
    EXPECT_TRUE(PathExists(folder.Path("a.bak")));

    const std::string report = folder.Path("restored.txt");
    run = Cli({"--restore", "--report", report, folder.Path()});
    EXPECT_EQ(run.status, kCliAllDone) << run.err;
    EXPECT_EQ(ReadBytes(a), kRecord);
    EXPECT_EQ(ReadBytes(b), "$100\r\n05.05.2003\r\nno $101 here\r\n");
    EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    EXPECT_FALSE(PathExists(folder.Path("b.bak")));
    // The row after its number: the path and the two cells, as the report lays them out.
    const auto row = [](const std::string& path, const std::string& cell100,
                        const std::string& cell101) {
        return ReportLine({"", path, cell100, cell101}).substr(5);
    };
    for (const std::string& text : {run.out, Utf8FromCp1251(ReadBytes(report))}) {
        EXPECT_NE(text.find(row(a, "Восстановлено 01.02.2003", "Восстановлено 28.01.2003")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(row(b, "Восстановлено 05.05.2003", "Дата не изменена")),
                  std::string::npos)
            << text;
    }
}

// A record without a backup is left as it is and reported; the other
// records are restored.
TEST_F(CliBatch, RestoreWithoutABackupFailsAlone)
{
    const std::string bare = Write("bare.rla");
    const std::string good = Write("good.rla", "new\r\n");
    WriteBytes(folder.Path("good.bak"), "old\r\n");
    const CliRun run = Cli({"--restore", bare, good});
    EXPECT_EQ(run.status, kCliSomeFailed);
    EXPECT_EQ(ReadBytes(bare), kRecord);
    EXPECT_EQ(ReadBytes(good), "old\r\n");
    EXPECT_NE(run.err.find("Ошибка восстановления файла " + bare + ".\n" +
                           GetSystemErrorText(kErrorNoBackup)),
              std::string::npos)
        << run.err;
}

// A backup is put back only where no other file of the folder can own it
// (names that share a backup path, whatever their extension), and never
// when it is the record itself: each such folder stays exactly as it was.
TEST_F(CliBatch, RestoreNeverTakesAnotherFilesBackup)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files; // each holds its own name
        std::string restored;           // the path given to --restore
        unsigned cause;                 // 0: restored
        std::string link;               // a second name of the restored path, if any
    };
    const std::vector<Case> cases = {
        {"another extension", {"a.rla", "a.txt", "a.bak"}, "a.rla", kErrorBackupOfAnother, ""},
        {"a name of three characters",
         {"ab.rla", "ab", "ab.bak"},
         "ab.rla",
         kErrorBackupOfAnother,
         ""},
        {"the backup given as the record", {"x.rla", "x.bak"}, "x.bak", kErrorBackupIsItself, ""},
        {"a backup that is another name of the record",
         {"x.rla"},
         "x.rla",
         kErrorBackupIsItself,
         "x.bak"},
        {"a folder owns no backup", {"x.rla", "x.bak", "y.txt"}, "x.rla", 0, ""},
#ifndef _WIN32
        // Names that differ only in case are other files here.
        {"another case of the record",
         {"x.rla", "x.RLA", "x.bak"},
         "x.rla",
         kErrorBackupOfAnother,
         ""},
        {"a backup in capitals beside",
         {"x.rla", "x.BAK", "x.bak"},
         "x.rla",
         kErrorBackupOfAnother,
         ""},
        {"a backup in capitals given",
         {"x.rla", "x.BAK", "x.bak"},
         "x.BAK",
         kErrorBackupOfAnother,
         ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        for (const std::string& name : c.files)
            WriteBytes(here.Path(name), name + "\r\n");
        if (!c.link.empty()) {
            ASSERT_EQ(LinkFile(here.Path(c.restored), here.Path(c.link)), 0u);
        }
        std::filesystem::create_directory(here.Path("x.dir")); // its backup path is x.bak
        const auto contents = [&] {
            std::vector<std::string> all;
            for (const auto& entry : std::filesystem::directory_iterator(here.Own()))
                all.push_back(entry.path().filename().string() + "=" +
                              (entry.is_directory() ? "/" : ReadBytes(entry.path().string())));
            std::sort(all.begin(), all.end());
            return all;
        };
        const std::vector<std::string> before = contents();
        const CliRun run = Cli({"--restore", here.Path(c.restored)});
        if (c.cause == 0) {
            EXPECT_EQ(run.status, kCliAllDone) << run.err;
            EXPECT_EQ(ReadBytes(here.Path(c.restored)), BackupPath(c.restored) + "\r\n");
            continue;
        }
        EXPECT_EQ(run.status, kCliSomeFailed);
        EXPECT_EQ(contents(), before);
        EXPECT_NE(run.err.find("Ошибка восстановления файла " + here.Path(c.restored) + ".\n" +
                               GetSystemErrorText(c.cause)),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(CliBatch, RestoreWithStampingOptionsIsAUsageError)
{
    const std::string record = Write("a.rla");
    WriteBytes(folder.Path("a.bak"), "old\r\n");
    for (const std::string option :
         {"--date=01.01.2004", "--skip-100", "--skip-101", "--no-backup"}) {
        const CliRun run = Cli({"--restore", option, record});
        EXPECT_EQ(run.status, kCliUsage) << option;
        EXPECT_EQ(ReadBytes(record), kRecord);
        EXPECT_EQ(ReadBytes(folder.Path("a.bak")), "old\r\n");
    }
}
