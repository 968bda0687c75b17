// Two runs of stampel-cli over one folder at once, many times: each record
// is stamped by one run at a time (the other meets it busy, or finds it
// replaced meanwhile, and leaves it alone), nothing is taken for what it is
// not, and each run removes every name it made.
#ifndef _WIN32

#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sstream>

namespace {

std::string Record(int i, const char* date)
{
    return "$100\r\n" + std::string(date) + "\r\n$101\r\n" + date + "\r\nrecord " +
           std::to_string(i) + "\r\n";
}

} // namespace

TEST(TwoRuns, OverOneFolderNeverMeetInOneRecord)
{
    constexpr int kRecords = 400;
    constexpr int kRounds = 12;
    TempFolder folder(TempFolder::InMemory());
    const std::string records = folder.Path("records");
    std::filesystem::create_directory(records);
    // What a run may say of a record the other one had: it was busy, or it
    // was replaced between this run's reading and its own rename.
    const std::string busy =
        std::string("Файл обрабатывается другой программой; он оставлен как был.");
    const std::string changed =
        std::string("Файл изменился, пока его читали; он оставлен как был.");
    const std::string failed = std::string("Ошибка обновления полей реквизитов в файле ");
    int metBusy = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& entry : std::filesystem::directory_iterator(records))
            std::filesystem::remove(entry.path());
        for (int i = 0; i < kRecords; ++i)
            WriteBytes(records + "/r" + std::to_string(i) + ".rla", Record(i, "01.02.2003"));

        const std::string said[2] = {folder.Path("first.txt"), folder.Path("second.txt")};
        pid_t runs[2];
        int outputs[2];
        for (int run = 0; run < 2; ++run) {
            outputs[run] = ::open(said[run].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            runs[run] = Start({STAMPEL_CLI_PATH, "--date", "01.01.2004", records}, outputs[run]);
        }
        for (int run = 0; run < 2; ++run) {
            const int status = Wait(runs[run]);
            ::close(outputs[run]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
            // Every failure is one of the two, and nothing else is said.
            std::istringstream lines(ReadBytes(said[run]));
            bool cause = false;
            for (std::string line; std::getline(lines, line);) {
                if (cause) {
                    EXPECT_TRUE(line == busy || line == changed) << line;
                    metBusy += line == busy;
                    cause = false;
                    continue;
                }
                cause = line.rfind(failed, 0) == 0;
                const bool table = line.empty() || line[0] == '#' ||
                                   std::isdigit(static_cast<unsigned char>(line[0]));
                EXPECT_TRUE(cause || table) << line;
            }
        }
        // Every record is stamped, its backup holds an old or a stamped
        // content of its own, and no run left a name behind.
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = records + "/r" + std::to_string(i);
            EXPECT_EQ(ReadBytes(name + ".rla"), Record(i, "01.01.2004")) << name;
            const std::string backup = ReadBytes(name + ".bak");
            EXPECT_TRUE(backup == Record(i, "01.02.2003") || backup == Record(i, "01.01.2004"))
                << name;
        }
        int names = 0;
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            ++names;
            EXPECT_EQ(entry.path().filename().string().rfind("~stampel-", 0), std::string::npos)
                << entry.path();
        }
        EXPECT_EQ(names, 2 * kRecords);
    }
    std::printf("two runs over %d records, %d times: %d records met busy\n", kRecords, kRounds,
                metBusy);
}

// A restore meets the hold of a run that is stamping the record (here the
// test holds it, as that run does while it makes the backup): it leaves the
// record and its backup to that run, and its dry run says the same. Once
// the hold is let go, the restore puts the backup back.
TEST(TwoRuns, ARestoreLeavesARecordThatARunIsStamping)
{
    TempFolder folder;
    const std::string record = folder.Path("x.rla"), backup = folder.Path("x.bak");
    WriteBytes(record, Record(1, "01.01.2004"));
    WriteBytes(backup, Record(1, "01.02.2003"));
    const int held = ::open(record.c_str(), O_RDWR | O_CLOEXEC);
    struct flock hold = {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = std::numeric_limits<off_t>::max();
    hold.l_len = 1;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &hold), 0);
    const std::string busy = "Файл обрабатывается другой программой; он оставлен как был.";
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "restore");
        std::vector<std::string> run = {STAMPEL_CLI_PATH, "--restore", record};
        if (dryRun)
            run.insert(run.begin() + 1, "--dry-run");
        const Finished refused = RunToEnd(run, folder.Path("said.txt"));
        EXPECT_TRUE(refused.ExitedWith(1)) << refused.said;
        EXPECT_NE(refused.said.find(busy), std::string::npos) << refused.said;
        EXPECT_EQ(ReadBytes(record), Record(1, "01.01.2004"));
        EXPECT_EQ(ReadBytes(backup), Record(1, "01.02.2003"));
    }
    ::close(held);
    const Finished restored =
        RunToEnd({STAMPEL_CLI_PATH, "--restore", record}, folder.Path("said.txt"));
    EXPECT_TRUE(restored.ExitedWith(0)) << restored.said;
    EXPECT_EQ(ReadBytes(record), Record(1, "01.02.2003"));
    EXPECT_FALSE(std::filesystem::exists(backup));
}

#endif
