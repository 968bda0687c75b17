// stampel-cli's batch, in this process: options, a folder batch byte for
// byte, a dry run, exit statuses.
#include "cli/Cli.h"
#include "core/Platform.h"
#include "core/Report.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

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
        const std::string path = folder.Path(name);
        WriteBytes(path, bytes);
        return path;
    }
    TempFolder folder;
};

}  // namespace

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
    };
    for (const auto& arguments : cases) {
        const CliRun run = Cli(arguments);
        EXPECT_EQ(run.status, kCliUsage) << testing::PrintToString(arguments);
        EXPECT_NE(run.err.find("stampel-cli: "), std::string::npos);
        EXPECT_EQ(ReadBytes(record), kRecord);
        EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    }
}

TEST_F(CliBatch, HelpAndVersion)
{
    CliRun run = Cli({"--help"});
    EXPECT_EQ(run.status, kCliAllDone);
    EXPECT_NE(run.out.find("--dry-run"), std::string::npos);
    run = Cli({"--version"});
    EXPECT_EQ(run.out, "stampel-cli 1.1\n");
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
        return std::vector<std::string>{
            a ? "01.02.2003 -> 01.01.2004" : "Дата не изменена",
            a ? "28.01.2003 -> 01.01.2004" : "31.12.2002 -> 01.01.2004"};
    };
    std::string expected = "\r\n" + ReportLine({"#", "Файл", "$100", "$101"}) + "\r\n";
    std::string table = ReportLine({"#", "Файл", "$100", "$101"}) + "\n\n";
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto dates = cells(order[i]);
        const std::vector<std::string> row = {std::to_string(i + 1), order[i], dates[0], dates[1]};
        expected += "\r\n" + ReportLine(row);
        table += ReportLine(row) + "\n";
    }
    EXPECT_EQ(ReadBytes(report), expected);
    EXPECT_EQ(run.out, table);
}

TEST_F(CliBatch, ADryRunWritesNothing)
{
    const std::string record = Write("a.rla");
    const auto before = std::filesystem::last_write_time(record);
    const CliRun run = Cli({"--dry-run", "--date", "01.01.2004", "--report", folder.Path("r.txt"), record});
    EXPECT_EQ(run.status, kCliAllDone);
    EXPECT_NE(run.out.find("01.02.2003 -> 01.01.2004"), std::string::npos);
    EXPECT_EQ(ReadBytes(record), kRecord);
    EXPECT_EQ(std::filesystem::last_write_time(record), before);
    EXPECT_FALSE(PathExists(folder.Path("a.bak")));
    EXPECT_FALSE(PathExists(folder.Path("r.txt")));
}

TEST_F(CliBatch, OptionsChooseWhatIsReplacedAndKept)
{
    struct Case { std::vector<std::string> options; std::string result; bool backup; };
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

TEST_F(CliBatch, AStopBeforeTheFirstFileTouchesNothing)
{
    const std::string record = Write("a.rla");
    EXPECT_EQ(Cli({record}, true).status, kCliAllDone);
    EXPECT_EQ(ReadBytes(record), kRecord);
}
