// A run of stampel-cli ends cleanly whatever its caller does to it: closed
// standard descriptors, a report path that is a link, a limit on file
// size, a signal to end.
#ifndef _WIN32

#include "../core/Records.h"
#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Names of the folder that a run made and should have removed.
std::vector<std::string> Leftovers(const std::string& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("~stampel-", 0) == 0)
            left.push_back(entry.path().string());
    return left;
}

} // namespace

// With its output or error output closed by the caller, the run's own files
// never take their place: the report holds the report alone.
TEST(RunEnd, AClosedStandardDescriptorIsNeverAFileOfTheRun)
{
    for (const int closed : {1, 2}) {
        SCOPED_TRACE(closed);
        TempFolder folder;
        const std::string record = folder.Path("a.rla"), report = folder.Path("report.txt");
        // A record that fails, so that there is a message for the error output.
        WriteBytes(record, kRecord);
        WriteBytes(folder.Path("b.rla"), "$100\r\nno date\r\n");
        const pid_t child = fork();
        if (child == 0) {
            ::close(closed);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(STAMPEL_CLI_PATH, STAMPEL_CLI_PATH, "--date", "01.01.2004", "--report",
                  report.c_str(), folder.Path().c_str(), nullptr);
            _exit(127);
        }
        const int status = Wait(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string written = ReadBytes(report);
        // The report: an empty line, the header, the rows; no message, and
        // no table in the terminal's encoding.
        EXPECT_EQ(written.rfind("\r\n#", 0), 0u) << written;
        EXPECT_EQ(written.find(std::string("Ошибка")), std::string::npos) << written;
        EXPECT_EQ(written.find("\n\n"), std::string::npos) << written;
        EXPECT_NE(ReadBytes(record), kRecord);
    }
}

// A report given as a symbolic link: followed where the link's folder is
// the user's own (the link stays, the file it names gets the report);
// refused before any record where others may put names in the folder.
TEST(RunEnd, AReportThroughALinkIsWrittenWhereItLeadsUnlessPlanted)
{
    struct Case
    {
        const char* name;
        mode_t linkFolderMode;
        int status;
    };
    const Case cases[] = {
        {"the user's own folder", 0755, 0},
        {"a sticky folder", 01777, 2},
        {"a folder anyone may write", 0777, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string record = folder.Path("a.rla");
        WriteBytes(record, kRecord);
        const std::string target = folder.Path("kept.txt");
        WriteBytes(target, "the file the link names\r\n");
        const std::string links = folder.Path("links");
        std::filesystem::create_directory(links);
        ::chmod(links.c_str(), c.linkFolderMode);
        const std::string link = links + "/report.txt";
        std::filesystem::create_symlink(target, link);

        const Finished run =
            RunToEnd({STAMPEL_CLI_PATH, "--date", "01.01.2004", "--report", link, record},
                     folder.Path("said.txt"));
        EXPECT_TRUE(run.ExitedWith(c.status)) << run.status << run.said;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (c.status == 0) {
            EXPECT_EQ(ReadBytes(target).rfind("\r\n#", 0), 0u);
            EXPECT_NE(ReadBytes(record), kRecord);
        } else {
            EXPECT_NE(run.said.find(std::string("Это символическая ссылка в папке, куда могут "
                                                "писать другие пользователи.")),
                      std::string::npos)
                << run.said;
            EXPECT_EQ(ReadBytes(target), "the file the link names\r\n");
            EXPECT_EQ(ReadBytes(record), kRecord);
        }
        EXPECT_TRUE(Leftovers(folder.Own()).empty());
    }
}

// Under a limit on file size (ulimit -f) smaller than a record, that record
// fails as a write fails, with nothing left of it, and the batch goes on.
// "--report /dev/stdout" (or /dev/stderr) while the output goes to a file,
// a log appended to: the report would replace the whole log. Refused
// before any record is touched, the log kept.
TEST(RunEnd, AReportNeverReplacesTheFileTheOutputGoesTo)
{
    for (const char* standard : {"/dev/stdout", "/dev/stderr"}) {
        SCOPED_TRACE(standard);
        TempFolder folder;
        const std::string record = folder.Path("a.rla");
        WriteBytes(record, kRecord);
        const std::string log = folder.Path("log.txt");
        WriteBytes(log, "yesterday's run\n");
        const int output = ::open(log.c_str(), O_WRONLY | O_APPEND);
        const int status = Wait(Start(
            {STAMPEL_CLI_PATH, "--date", "01.01.2004", "--report", standard, record}, output));
        ::close(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        const std::string kept = ReadBytes(log);
        EXPECT_EQ(kept.rfind("yesterday's run\n", 0), 0u) << kept;
        EXPECT_NE(kept.find("Отчёт заменил бы файл, в который перенаправлен ввод или вывод "
                            "программы."),
                  std::string::npos)
            << kept;
        EXPECT_EQ(ReadBytes(record), kRecord);
    }
}

TEST(RunEnd, ARecordOverTheFileSizeLimitFailsAlone)
{
    TempFolder folder;
    const std::string small = folder.Path("a.rla"), large = folder.Path("b.rla");
    WriteBytes(small, kRecord);
    std::string big = kRecord;
    while (big.size() < 200 * 1024)
        big += std::string(78, 'x') + "\r\n";
    WriteBytes(large, big);
    const std::string report = folder.Path("report.txt");
    const std::string said =
        folder.Path("../" + std::filesystem::path(folder.Own()).filename().string() + ".said");
    const int output = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        dup2(output, 1);
        dup2(output, 2);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl(STAMPEL_CLI_PATH, STAMPEL_CLI_PATH, "--date", "01.01.2004", "--report",
              report.c_str(), folder.Path().c_str(), nullptr);
        _exit(127);
    }
    const int status = Wait(child);
    ::close(output);
    const std::string words = ReadBytes(said);
    std::filesystem::remove(said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << words;
    EXPECT_NE(words.find(std::string("Файл слишком велик.")), std::string::npos) << words;
    EXPECT_NE(ReadBytes(small), kRecord);
    EXPECT_EQ(ReadBytes(large), big);
    EXPECT_NE(ReadBytes(report).find(small), std::string::npos);
    EXPECT_TRUE(Leftovers(folder.Own()).empty());
}

// Asked to end by a signal, a run stops after the current record, removes
// what it made, says how far it came, and exits as a shell reports that
// signal.
TEST(RunEnd, ASignalToEndStopsAfterTheCurrentRecord)
{
    struct Case
    {
        int signal;
        int status;
    };
    const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        TempFolder folder;
        constexpr int kRecords = 4000;
        for (int i = 0; i < kRecords; ++i)
            WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), kRecord);
        const std::string said = folder.Path("said.txt");
        const int output = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t run = Start({STAMPEL_CLI_PATH, "--date", "01.01.2004", folder.Path()}, output);
        ::close(output);
        // The signal comes once the batch is under way.
        const auto started = std::chrono::steady_clock::now();
        while (!std::filesystem::exists(folder.Path("r0.bak")) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(run, c.signal);
        const int status = Wait(run);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string words = ReadBytes(said);
        EXPECT_NE(words.find(std::string("Остановлено: обработано файлов ")), std::string::npos)
            << words;
        EXPECT_TRUE(Leftovers(folder.Own()).empty());
        // Every record is whole: stamped with its backup, or untouched.
        int stamped = 0;
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = folder.Path("r" + std::to_string(i));
            if (ReadBytes(name + ".rla") != kRecord) {
                ++stamped;
                EXPECT_EQ(ReadBytes(name + ".bak"), kRecord);
            }
        }
        EXPECT_GT(stamped, 0);
        EXPECT_LT(stamped, kRecords);
    }
}

#endif
