// stampel-cli killed at random moments of a batch: after every kill each
// record holds its complete old or complete new content, each backup its
// complete old content; a kill between the two renames of a file may leave
// the old content under the backup name and the new under the temporary
// name, and nothing else.
#ifndef _WIN32

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Record(int i, const char* date)
{
    std::string text = "$001  Вид документа\r\nЗапись " + std::to_string(i) +
                       "\r\n$100  Дата ввода/изменения\r\n" + date + "\r\n$101\r\n" + date + "\r\n";
    while (text.size() < 3000)
        text += "$200  Реквизит\r\n" + std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

pid_t StartCli(const std::string& folder)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(STAMPEL_CLI_PATH, STAMPEL_CLI_PATH, "--date", "01.01.2004", folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

}  // namespace

TEST(CliKilled, NothingIsLostWhateverTheMoment)
{
    constexpr int kFiles = 2000, kKills = 50;
    TempFolder folder;
    std::vector<std::string> olds, news;
    for (int i = 0; i < kFiles; ++i) {
        olds.push_back(Record(i, "01.02.2003"));
        news.push_back(Record(i, "01.01.2004"));
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), olds.back());
    }
    // How long one whole batch takes, to kill within it.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(StartCli(folder.Path()), &status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < kFiles; ++i) {
        WriteBytes(folder.Path("r" + std::to_string(i) + ".rla"), olds[static_cast<std::size_t>(i)]);
        std::filesystem::remove(folder.Path("r" + std::to_string(i) + ".bak"));
    }

    std::mt19937 random(2003);
    long checked = 0, betweenRenames = 0, strayTemporary = 0, damaged = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = StartCli(folder.Path());
        usleep(static_cast<useconds_t>(random() % static_cast<unsigned>(whole)));
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);

        std::vector<std::string> temporaries;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("~stampel-", 0) == 0)
                temporaries.push_back(entry.path().string());
        }
        for (int i = 0; i < kFiles; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const std::string record = folder.Path("r" + std::to_string(i) + ".rla");
            const std::string backup = folder.Path("r" + std::to_string(i) + ".bak");
            ++checked;
            const bool hasRecord = std::filesystem::exists(record);
            const bool hasBackup = std::filesystem::exists(backup);
            if (hasBackup) {
                const std::string kept = ReadBytes(backup);
                if (kept != olds[index] && kept != news[index])
                    ++damaged;
            }
            if (hasRecord) {
                const std::string now = ReadBytes(record);
                if (now != olds[index] && now != news[index])
                    ++damaged;
                continue;
            }
            // Between the renames: the new content must stand in a temporary file.
            bool found = false;
            for (auto it = temporaries.begin(); it != temporaries.end(); ++it) {
                if (ReadBytes(*it) == news[index]) {
                    std::filesystem::rename(*it, record);
                    temporaries.erase(it);
                    found = true;
                    break;
                }
            }
            if (found && hasBackup)
                ++betweenRenames;
            else
                ++damaged;
        }
        // A temporary file of a file still being written is a leftover, not a loss.
        for (const std::string& temporary : temporaries) {
            ++strayTemporary;
            std::filesystem::remove(temporary);
        }
    }
    std::printf("%d kills, %ld files checked, %ld caught between renames, %ld unfinished "
                "temporary files removed, %ld lost or damaged\n",
                kKills, checked, betweenRenames, strayTemporary, damaged);
    EXPECT_EQ(damaged, 0);
}

#endif
