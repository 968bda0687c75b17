// Benchmarks of the record update, printing ratios measured in one run.
// "Ours" is stampel-cli run as a user runs it, so the figures are what a
// user gets; the core's update called in this process is shown beside it.
//
//   record_update_bench many [FOLDER]   10,000 records of 2 to 8 KB, backups on:
//       our update against a floor that makes the same system calls without
//       parsing, and against sed -i.bak doing the given-date replacement,
//       run once over all files (through xargs) and once per file.
//   record_update_bench big [FOLDER]    one record of 1 GiB: throughput
//       against cp, and the peak resident memory of the update.
// FOLDER defaults to a folder in /dev/shm: in memory, the figures show the
// work of the programs rather than the state of the disk's write-back.
#include "Timing.h"
#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string MakeRecord(std::mt19937& random, std::size_t size)
{
    std::string text = "$001  Вид документа\r\nПриказ\r\n$100  Дата ввода/изменения\r\n"
                       "01.02.2003\r\n$101  Дата ввода текста\r\n28.01.2003\r\n";
    while (text.size() < size) {
        text += "$" + std::to_string(200 + random() % 700) + "  Реквизит\r\n";
        text += std::string(20 + random() % 60, static_cast<char>('a' + random() % 26)) + "\r\n";
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    File file(path, File::Mode::CreateOrEmpty);
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Runs stampel-cli with the arguments, its table thrown away; returns its
// peak resident memory in KiB.
long RunCli(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv = {const_cast<char*>(STAMPEL_CLI)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(STAMPEL_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "stampel-cli failed (status %d)\n", status);
        std::exit(1);
    }
    return usage.ru_maxrss;
}

// The same system calls as our safe update, without looking at a byte: the
// record opened as a record (no link followed, never waited on) and looked
// at, the new content in a private file that takes the record's owner and
// mode, the record looked at again, the backup as a second name that
// replaces the old backup, the new content renamed over the record.
void FloorUpdate(const std::string& path)
{
    static std::vector<char> buffer(64 * 1024);
    const int source =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (source < 0 || ::fstat(source, &status) != 0 || !S_ISREG(status.st_mode))
        std::exit(1);
    const std::string temp = FolderOf(path) + "~floor.tmp";
    const int target = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ssize_t got;
    while ((got = ::read(source, buffer.data(), buffer.size())) > 0)
        if (::write(target, buffer.data(), static_cast<std::size_t>(got)) != got)
            std::exit(1);
    if (::fchown(target, status.st_uid, status.st_gid) != 0 ||
        ::fchmod(target, status.st_mode & 07777) != 0)
        std::exit(1);
    ::close(target);
    ::close(source);
    const std::string backup = BackupPath(path);
    const std::string second = FolderOf(path) + "~floor-backup.tmp";
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0)
        std::exit(1);
    ::lstat(backup.c_str(), &now);
    if (::link(path.c_str(), second.c_str()) != 0 ||
        ::rename(second.c_str(), backup.c_str()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        std::exit(1);
}

// The machine's noise is large next to these figures; the best of several
// rounds shows what the programs themselves cost.
constexpr int kRounds = 5;

int Many(const fs::path& root)
{
    constexpr int kFiles = 10000;
    std::mt19937 random(42);
    std::vector<std::string> records;
    for (int i = 0; i < kFiles; ++i)
        records.push_back(MakeRecord(random, 2048 + random() % 6144));

    const auto prepare = [&](const std::string& name) {
        const fs::path folder = root / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back((folder / ("r" + std::to_string(i) + ".rla")).string());
            WriteFile(paths.back(), records[static_cast<std::size_t>(i)]);
        }
        Run("sync");
        return paths;
    };

    Settings settings;
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven.SetDateTime(2004, 1, 1, 0, 0, 0);
    const DateRule rule = ChooseDateRule(settings);

    double ours = 1e9, core = 1e9, floor = 1e9, sed = 1e9, sedPerFile = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        auto paths = prepare("core");
        core = std::min(core, Seconds([&] {
                            for (const std::string& path : paths)
                                UpdateRecordFile(path, settings, rule);
                        }));
        prepare("ours");
        ours = std::min(ours, Seconds([&] {
                            RunCli({"--date", "01.01.2004", (root / "ours").string()});
                        }));
        prepare("floor");
        floor = std::min(floor, Seconds([&] {
                             // Like stampel-cli, it is given the folder and lists it.
                             const std::string folder = (root / "floor").string();
                             for (const FolderEntry& entry : ListFolder(folder))
                                 FloorUpdate(folder + "/" + entry.name);
                         }));
        prepare("sed");
        const std::string folder = (root / "sed").string();
        sed = std::min(sed, Seconds([&] {
                           Run("cd '" + folder +
                               "' && find . -name '*.rla' -print0 | xargs -0 sed -i.bak "
                               "'/^\\$10[01]/{n;s/.*/01.01.2004\\r/}'");
                       }));
    }
    prepare("sed");
    sedPerFile = Seconds([&] {
                     // A process per file costs milliseconds: 1,000 files, counted ten times.
                     Run("cd '" + (root / "sed").string() +
                         "' && for f in r?.rla r??.rla r???.rla; do "
                         "sed -i.bak '/^\\$10[01]/{n;s/.*/01.01.2004\\r/}' \"$f\"; done");
                 }) *
                 10;
    fs::remove_all(root / "ours");
    fs::remove_all(root / "core");
    fs::remove_all(root / "floor");
    fs::remove_all(root / "sed");
    std::printf("10,000 records of 2-8 KB, backups on (best of %d):\n", kRounds);
    std::printf("  ours (stampel-cli) %.3f s, the core alone %.3f s, floor %.3f s,\n"
                "  sed -i.bak %.3f s (once per file: %.3f s)\n",
                ours, core, floor, sed, sedPerFile);
    std::printf("  ours / floor = %.2f (goal 1.15 or lower)\n", ours / floor);
    std::printf("  sed / floor  = %.2f\n", sed / floor);
    std::printf("  sed / ours   = %.2f, once per file %.2f (goal 2 or higher)\n", sed / ours,
                sedPerFile / ours);
    return 0;
}

int Big(const fs::path& root)
{
    fs::create_directories(root);
    const std::string path = (root / "big.rla").string();
    const std::string copy = (root / "big-copy.rla").string();
    {
        std::mt19937 random(7);
        File file(path, File::Mode::CreateOrEmpty);
        std::string block = MakeRecord(random, 1 << 20);
        // The date lines come first; then a mebibyte of attribute lines again and again.
        std::string tail = block.substr(block.find("28.01.2003\r\n") + 12);
        file.Write(block.data(), block.size());
        for (std::size_t written = block.size(); written < (std::size_t{1} << 30);
             written += tail.size())
            file.Write(tail.data(), tail.size());
        file.Close();
    }
    const double bytes = static_cast<double>(fs::file_size(path));
    Run("sync");

    // Ours as installed (backups on: the record becomes its .bak, so nothing
    // is freed while it runs) and with --no-backup, where the rename drops the
    // old record; in memory that frees a gibibyte of pages on the spot, which
    // on a disk is a note in the file system.
    const std::string backup = BackupPath(path);
    double cp = 1e9, ours = 1e9, oursNoBackup = 1e9;
    long peakKiB = 0;
    for (int round = 0; round < 3; ++round) {
        fs::remove(copy);
        Run("cat '" + path + "' > /dev/null");
        cp = std::min(cp, Seconds([&] { Run("cp '" + path + "' '" + copy + "'"); }));
        fs::remove(copy);
        fs::remove(backup);
        Run("sync");
        // The update runs in a process of its own, so its peak memory is its alone.
        ours = std::min(ours, Seconds([&] { peakKiB = std::max(peakKiB, RunCli({path})); }));
        fs::remove(backup);
        Run("sync");
        oursNoBackup = std::min(oursNoBackup, Seconds([&] {
                                    peakKiB = std::max(peakKiB, RunCli({"--no-backup", path}));
                                }));
        Run("sync");
    }
    fs::remove(path);
    fs::remove(copy);
    fs::remove(backup);
    const auto rate = [bytes](double seconds) { return bytes / seconds / (1 << 20); };
    std::printf("One record of %.0f MiB (best of 3):\n", bytes / (1 << 20));
    std::printf("  cp %.3f s (%.0f MiB/s), ours (stampel-cli) %.3f s (%.0f MiB/s),\n"
                "  ours with --no-backup %.3f s (%.0f MiB/s)\n",
                cp, rate(cp), ours, rate(ours), oursNoBackup, rate(oursNoBackup));
    std::printf("  ours / cp throughput = %.2f (goal 0.70 or higher); with --no-backup %.2f\n",
                cp / ours, cp / oursNoBackup);
    std::printf("  peak resident memory %.1f MiB (goal 32 MiB or less)\n",
                static_cast<double>(peakKiB) / 1024.0);
    return 0;
}

} // namespace

// A record whose date line is half a gibibyte long: no date is that long,
// and the update must not hold it.
int LongLine(const fs::path& root)
{
    fs::create_directories(root);
    const std::string path = (root / "long.rla").string();
    {
        File file(path, File::Mode::CreateOrEmpty);
        const std::string head = "$001\r\nЗапись\r\n$100\r\n01.02.";
        file.Write(head.data(), head.size());
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 512; ++i)
            file.Write(block.data(), block.size());
        const std::string tail = "2003\r\n$101\r\n01.02.2003\r\n";
        file.Write(tail.data(), tail.size());
        file.Close();
    }
    const double seconds = Seconds([&] {
        const long peakKiB = RunCli({"--no-backup", path});
        std::printf("One record with a date line of 512 MiB:\n");
        std::printf("  peak resident memory %.1f MiB (goal: bounded, 32 MiB or less)\n",
                    static_cast<double>(peakKiB) / 1024.0);
    });
    std::printf("  %.3f s\n", seconds);
    fs::remove(path);
    return 0;
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const fs::path memory =
        fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path root = argc > 2 ? fs::path(argv[2]) : memory / "stampel-bench";
    std::printf("measured in %s\n", root.c_str());
    if (mode == "many")
        return Many(root);
    if (mode == "big")
        return Big(root);
    if (mode == "long")
        return LongLine(root);
    std::fprintf(stderr, "usage: record_update_bench many|big|long [FOLDER]\n");
    return 2;
}
