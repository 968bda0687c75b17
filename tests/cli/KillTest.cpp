// stampel-cli as a process, killed: at each system call of one update in
// turn (strace injects the kill), and at random moments of a long batch.
// After every kill each record stands under its own name with its complete
// old or complete new content, and each backup holds a complete old
// content; only temporary files may be left over. With a failure injected
// at each call instead, an update either succeeds or leaves the record and
// its older backup exactly as they were. Also: a closed output never stops
// the batch.
#ifndef _WIN32

#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Record(int i, const char* date, std::size_t size = 3000)
{
    std::string text = "$001  Вид документа\r\nЗапись " + std::to_string(i) +
                       "\r\n$100  Дата ввода/изменения\r\n" + date + "\r\n$101\r\n" + date + "\r\n";
    while (text.size() < size)
        text += "$200  Реквизит\r\n" + std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

// Each system call that a run makes on files and descriptors once it has
// come to the folder, as the name of the call and which call of that name
// it is (strace counts each name apart).
std::vector<std::pair<std::string, int>> StepsOf(const std::vector<std::string>& tool,
                                                 const std::string& folder,
                                                 const std::vector<std::string>& injected = {})
{
    const std::string trace =
        folder + "/../" + std::filesystem::path(folder).filename().string() + ".trace";
    std::vector<std::string> traced = {"strace", "-o", trace, "-e", "trace=%file,%desc"};
    traced.insert(traced.end(), injected.begin(), injected.end());
    traced.insert(traced.end(), tool.begin(), tool.end());
    Wait(Start(traced));
    std::vector<std::pair<std::string, int>> steps;
    std::map<std::string, int> seen;
    std::istringstream lines(ReadBytes(trace));
    std::filesystem::remove(trace);
    bool started = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        if (line.empty() || line[0] == '+' || paren == std::string::npos)
            continue;
        const std::string name = line.substr(0, paren);
        const int count = ++seen[name];
        started = started || line.find(folder) != std::string::npos;
        if (started)
            steps.emplace_back(name, count);
    }
    return steps;
}

// The folder as each round of a test starts: the record with its old
// content, the older backup or none, and no temporary name left of the
// round before.
void ResetFolder(const TempFolder& folder, const std::string& old, bool olderBackup)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("~stampel-", 0) == 0)
            std::filesystem::remove(entry.path());
    WriteBytes(folder.Path("x.rla"), old);
    std::filesystem::remove(folder.Path("x.bak"));
    if (olderBackup)
        WriteBytes(folder.Path("x.bak"), "older backup\r\n");
}

} // namespace

// One record, killed at its 1st, 2nd, ... system call until a run ends by
// itself: at no step is the record missing or half written, nor its backup.
TEST(CliKilled, AtEachSystemCallOfAnUpdate)
{
    struct Setting
    {
        const char* name;
        std::vector<std::string> options;
        bool olderBackup;
        bool linked;
        std::size_t size = 3000;
        // A file system without hard links (a FAT stick, a Windows share):
        // every link() fails, and the backups are copies.
        bool noHardLinks = false;
    };
    const Setting settings[] = {
        {"backup over an older one", {}, true, false},
        {"first backup, through a link", {}, false, true},
        {"no backup", {"--no-backup"}, false, false},
        // Its long runs are copied from the record inside the system.
        {"a large record", {}, true, false, 300 * 1024},
        {"backup over an older one, no hard links", {}, true, false, 3000, true},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        const std::string old = Record(1, "01.02.2003", setting.size);
        const std::string stamped = Record(1, "01.01.2004", setting.size);
        TempFolder folder;
        const std::string record = folder.Path("x.rla"), backup = folder.Path("x.bak");
        const std::string given = setting.linked ? folder.Path("link.rla") : record;
        if (setting.linked)
            std::filesystem::create_symlink(record, given);
        const auto reset = [&] { ResetFolder(folder, old, setting.olderBackup); };
        std::vector<std::string> tool = {STAMPEL_CLI_PATH, "--date", "01.01.2004"};
        tool.insert(tool.end(), setting.options.begin(), setting.options.end());
        tool.push_back(given);

        std::vector<std::string> injected;
        if (setting.noHardLinks)
            injected = {"-e", "inject=link:error=EPERM"};
        reset();
        const auto steps = StepsOf(tool, folder.Own(), injected);
        ASSERT_GT(steps.size(), 5u);
        for (std::size_t step = 0; step <= steps.size(); ++step) {
            // The last round runs without a kill.
            const bool finishing = step == steps.size();
            // A link() that fails anyway is no step of its own to kill at.
            if (!finishing && setting.noHardLinks && steps[step].first == "link")
                continue;
            std::vector<std::string> killed = {
                "strace", "-o", "/dev/null", "-e",
                finishing ? "trace=none"
                          : "inject=" + steps[step].first +
                                ":signal=KILL:when=" + std::to_string(steps[step].second)};
            killed.insert(killed.end(), injected.begin(), injected.end());
            SCOPED_TRACE(finishing ? "not killed"
                                   : "killed at " + steps[step].first + " #" +
                                         std::to_string(steps[step].second));
            reset();
            killed.insert(killed.end(), tool.begin(), tool.end());
            // strace dies as the tool does.
            const int status = Wait(Start(killed));
            if (finishing) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            }

            ASSERT_TRUE(std::filesystem::exists(record));
            const std::string now = ReadBytes(record);
            EXPECT_TRUE(now == stamped || (now == old && !finishing));
            // With an older backup, the backup path holds a whole backup
            // (older or new) at every moment.
            EXPECT_TRUE(!setting.olderBackup || std::filesystem::exists(backup));
            if (std::filesystem::exists(backup)) {
                const std::string kept = ReadBytes(backup);
                EXPECT_TRUE(kept == old || (setting.olderBackup && kept == "older backup\r\n"))
                    << kept;
            }
            if (now == stamped && setting.options.empty()) {
                EXPECT_EQ(ReadBytes(backup), old);
            }
            if (setting.linked) {
                EXPECT_TRUE(std::filesystem::is_symlink(given));
            }
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "x.rla" || name == "x.bak" || name == "link.rla" ||
                            name.rfind("~stampel-", 0) == 0)
                    << name;
            }
        }
        std::string names;
        for (const auto& [name, count] : steps)
            names += " " + name;
        std::printf("%s: killed at each of %zu system calls, nothing lost:%s\n", setting.name,
                    steps.size(), names.c_str());
    }
}

// One record, with a call failing (EPERM) at its 1st, 2nd, ... system call:
// whatever fails, the run either updates the record and makes its backup,
// or leaves the record and the older backup exactly as they were; the
// older backup is the only way back from an earlier run. A failed run
// removes every name it made, or names what it could not remove; also run
// by root on another user's record in a sticky folder (as the system's
// temporary folder is), where a name left would be another's content that
// its owner cannot remove.
TEST(CliFailed, AtEachSystemCallOfAnUpdate)
{
    struct Setting
    {
        const char* name;
        bool olderBackup;
        bool sticky = false;
        bool noRemoval = false; // every unlink fails too
    };
    const Setting settings[] = {{"backup over an older one", true},
                                {"first backup", false},
                                {"another user's record in a sticky folder", true, true},
                                {"backup over an older one, no name removable", true, false, true},
                                {"first backup, no name removable", false, false, true}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        if (setting.sticky && ::geteuid() != 0) {
            std::printf("%s: skipped, as only root updates another user's record\n", setting.name);
            continue;
        }
        const std::string old = Record(1, "01.02.2003");
        const std::string stamped = Record(1, "01.01.2004");
        const std::string older = "older backup\r\n";
        TempFolder top;
        const std::string folder = top.Path("folder");
        std::filesystem::create_directory(folder);
        const std::string record = folder + "/x.rla", backup = folder + "/x.bak";
        const auto reset = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::remove(entry.path());
            WriteBytes(record, old);
            if (setting.olderBackup)
                WriteBytes(backup, older);
            if (setting.sticky) {
                ::chmod(folder.c_str(), 01777);
                ::chmod(record.c_str(), 0666);
                ::chown(record.c_str(), 65534, 65534);
                ::chown(backup.c_str(), 65534, 65534);
            }
        };
        const std::vector<std::string> tool = {STAMPEL_CLI_PATH, "--date", "01.01.2004", record};
        reset();
        const auto steps = StepsOf(tool, folder);
        ASSERT_GT(steps.size(), 5u);
        std::size_t failedUpdates = 0;
        for (const auto& [name, count] : steps) {
            // Memory is the allocator's: under the sanitizers a refused map
            // ends the process at once, which the kills above cover.
            if (name == "mmap")
                continue;
            SCOPED_TRACE("failed at " + name + " #" + std::to_string(count));
            reset();
            std::vector<std::string> failing = {"strace", "-o", "/dev/null", "-e",
                                                "inject=" + name +
                                                    ":error=EPERM:when=" + std::to_string(count)};
            if (setting.noRemoval && name != "unlink")
                failing.insert(failing.end(), {"-e", "inject=unlink:error=EPERM"});
            failing.insert(failing.end(), tool.begin(), tool.end());
            const Finished run = RunToEnd(failing, top.Path("said.txt"));
            ASSERT_TRUE(run.ExitedWith(0) || run.ExitedWith(1)) << run.status;

            const std::string now = ReadBytes(record);
            if (now == stamped) {
                EXPECT_EQ(ReadBytes(backup), old);
            } else {
                ++failedUpdates;
                EXPECT_EQ(now, old);
                EXPECT_TRUE(run.ExitedWith(1));
                if (setting.olderBackup) {
                    EXPECT_EQ(ReadBytes(backup), older);
                } else if (std::filesystem::exists(backup)) {
                    // A new backup that could not go holds what the record
                    // still holds.
                    EXPECT_TRUE(setting.noRemoval);
                    EXPECT_EQ(ReadBytes(backup), old);
                }
            }
            // What the run made goes; what it could not remove, it names.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string left = entry.path().filename().string();
                if (left == "x.rla" || left == "x.bak")
                    continue;
                EXPECT_TRUE(name == "unlink" || setting.noRemoval) << left;
                const std::string named =
                    std::string("Файл ") + entry.path().string() +
                    std::string(", сделанный при обработке, удалить не удалось.");
                // A name left after a run that succeeded is the older
                // backup's second one, which a later run may leave too.
                if (now != stamped) {
                    EXPECT_NE(run.said.find(named), std::string::npos) << run.said;
                }
            }
        }
        EXPECT_GT(failedUpdates, 0u);
        std::printf("%s: a failure at each of %zu system calls, %zu updates refused, nothing "
                    "lost\n",
                    setting.name, steps.size(), failedUpdates);
    }
}

// One restore, with a call failing (EPERM) or the process killed at its
// 1st, 2nd, ... system call: the record holds either its whole current
// content, with the backup untouched, or the backup's, with the backup
// gone; a failure is said (exit 1), a finished restore is not.
TEST(CliFailed, AtEachSystemCallOfARestore)
{
    const std::string old = Record(1, "01.02.2003");
    const std::string stamped = Record(1, "01.01.2004");
    TempFolder folder;
    const std::string record = folder.Path("x.rla"), backup = folder.Path("x.bak");
    // Another file of the folder, listed when the restore asks whether the
    // backup could be someone else's.
    WriteBytes(folder.Path("other.rla"), old);
    const auto reset = [&] {
        ResetFolder(folder, stamped, false);
        WriteBytes(backup, old);
    };
    const std::vector<std::string> tool = {STAMPEL_CLI_PATH, "--restore", record};
    reset();
    const auto steps = StepsOf(tool, folder.Own());
    ASSERT_GT(steps.size(), 5u);
    std::size_t refused = 0;
    for (const char* fault : {"error=EPERM", "signal=KILL"}) {
        for (const auto& [name, count] : steps) {
            if (name == "mmap")
                continue;
            SCOPED_TRACE(std::string(fault) + " at " + name + " #" + std::to_string(count));
            reset();
            std::vector<std::string> failing = {"strace", "-o", "/dev/null", "-e",
                                                "inject=" + name + ":" + fault +
                                                    ":when=" + std::to_string(count)};
            failing.insert(failing.end(), tool.begin(), tool.end());
            const int status = Wait(Start(failing));
            const bool killed = WIFSIGNALED(status);
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) <= 1)) << status;

            const std::string now = ReadBytes(record);
            if (std::filesystem::exists(backup)) {
                ++refused;
                EXPECT_EQ(now, stamped);
                EXPECT_EQ(ReadBytes(backup), old);
                EXPECT_TRUE(killed || WEXITSTATUS(status) == 1);
            } else {
                EXPECT_EQ(now, old);
                // A refused write of the table, or a folder whose new names
                // may not be on the disk, is a failure of the run, said as one.
                EXPECT_TRUE(killed || WEXITSTATUS(status) == 0 || name == "write" ||
                            name == "fsync");
            }
            EXPECT_EQ(ReadBytes(folder.Path("other.rla")), old);
        }
    }
    EXPECT_GT(refused, 0u);
    std::printf("a restore failed, then killed, at each of its %zu system calls: %zu runs left "
                "the record as it was, the others restored it, none lost anything\n",
                steps.size(), refused);
}

// When even putting the older backup back fails, it stays under the
// second name, which the message gives.
TEST(CliFailed, TheOlderBackupKeptAsideIsNamed)
{
    TempFolder folder;
    const std::string record = folder.Path("x.rla"), backup = folder.Path("x.bak");
    const std::string old = Record(1, "01.02.2003");
    WriteBytes(record, old);
    WriteBytes(backup, "older backup\r\n");
    // The 2nd rename puts the new content in place, the 3rd the older backup back.
    const Finished run =
        RunToEnd({"strace", "-o", "/dev/null", "-e", "inject=rename:error=EPERM:when=2..3",
                  STAMPEL_CLI_PATH, "--date", "01.01.2004", record},
                 folder.Path("messages.txt"));
    ASSERT_TRUE(run.ExitedWith(1)) << run.status;
    EXPECT_EQ(ReadBytes(record), old);
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("~stampel-", 0) == 0)
            kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(ReadBytes(kept), "older backup\r\n");
    const std::string said = std::string("Прежняя резервная копия сохранена под именем ");
    EXPECT_NE(run.said.find(said + kept), std::string::npos);
}

TEST(CliKilled, AtRandomMomentsOfALongBatch)
{
    constexpr int kFiles = 2000, kKills = 50;
    TempFolder folder(TempFolder::InMemory());
    std::vector<std::string> olds, news;
    for (int i = 0; i < kFiles; ++i) {
        olds.push_back(Record(i, "01.02.2003"));
        news.push_back(Record(i, "01.01.2004"));
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), olds.back());
    }
    const std::vector<std::string> tool = {STAMPEL_CLI_PATH, "--date", "01.01.2004", folder.Path()};
    // How long one whole batch takes, to kill within it.
    const auto start = std::chrono::steady_clock::now();
    const int status = Wait(Start(tool));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < kFiles; ++i) {
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"),
                   olds[static_cast<std::size_t>(i)]);
        std::filesystem::remove(folder.Path("r" + std::to_string(i) + ".bak"));
    }

    std::mt19937 random(2003);
    long checked = 0, strayTemporary = 0, damaged = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = Start(tool);
        usleep(static_cast<useconds_t>(random() % static_cast<unsigned>(whole)));
        ::kill(child, SIGKILL);
        Wait(child);

        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            if (entry.path().filename().string().rfind("~stampel-", 0) == 0) {
                ++strayTemporary;
                std::filesystem::remove(entry.path());
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const std::string record = folder.Path("r" + std::to_string(i) + ".rla");
            const std::string backup = folder.Path("r" + std::to_string(i) + ".bak");
            ++checked;
            // No exception: the record is always there, whole.
            const std::string now =
                std::filesystem::exists(record) ? ReadBytes(record) : "(missing)";
            if (now != olds[index] && now != news[index])
                ++damaged;
            if (std::filesystem::exists(backup)) {
                const std::string kept = ReadBytes(backup);
                if (kept != olds[index] && kept != news[index])
                    ++damaged;
            } else if (now == news[index]) {
                ++damaged; // stamped, but its backup is gone
            }
        }
    }
    std::printf("%d kills, %ld files checked, %ld unfinished temporary files removed, "
                "%ld lost or damaged\n",
                kKills, checked, strayTemporary, damaged);
    EXPECT_EQ(damaged, 0);
}

// A closed output (a reader that has gone, as with "| head -1") is a failed
// write: the batch is done all the same, the report written, and the
// status says that an output was lost.
TEST(CliProcess, AClosedOutputNeverStopsTheBatch)
{
    TempFolder folder;
    for (int i = 0; i < 50; ++i)
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), Record(i, "01.02.2003"));
    WriteBytes(folder.Path("bad.rla"),
               "$100\r\nno date\r\n"); // a message on the closed error output too
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const std::string report = folder.Path("report.txt");
    const int status =
        Wait(Start({STAMPEL_CLI_PATH, "--date", "01.01.2004", "--report", report, folder.Path()},
                   pipeEnds[1]));
    ::close(pipeEnds[1]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ReadBytes(folder.Path("r" + std::to_string(i) + ".rla")),
                  Record(i, "01.01.2004"));
    const std::string written = ReadBytes(report);
    EXPECT_NE(written.find("r49.rla"), std::string::npos);
    EXPECT_EQ(written.find("bad.rla"), std::string::npos);
}

#endif
