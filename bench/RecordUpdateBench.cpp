// Benchmarks of the record update, printing ratios measured in one run.
// "Ours" is stampel-cli run as a user runs it, so the figures are what a
// user gets; the core's update called in this process is shown beside it.
//
//   record_update_bench many [FOLDER [ROUNDS]]   10,000 records of 2 to 8 KB, backups on:
//       our update against a floor that makes the same system calls without
//       parsing, and against sed -i.bak doing the given-date replacement,
//       run once over all files (through xargs) and once per file.
//   record_update_bench big [FOLDER [ROUNDS]]    one record of 1 GiB: time against
//       cp (with --no-backup, against cp and a rename over the old file),
//       and the peak resident memory of the update.
//   record_update_bench long [FOLDER]   a date line of 512 MiB, refused as no
//       date: peak memory.
// FOLDER defaults to a folder in /dev/shm: in memory, the figures show the
// work of the programs rather than the state of the disk's write-back.
// ROUNDS (7 and up, 7 by default): more rounds give steadier medians on a
// noisy machine.
#include "Timing.h"
#include "cli/Cli.h"
#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
// peak resident memory in KiB. Any other exit status than the one expected
// ends the bench.
long RunCli(const std::vector<std::string>& arguments, int expectedStatus = 0)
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
        std::fprintf(stderr, "stampel-cli failed (status %d)\n", status);
        std::exit(1);
    }
    return usage.ru_maxrss;
}

// fsync, as the update makes it; nothing in a build without syncs.
bool Synced(int fd)
{
#ifdef STAMPEL_NO_SYNC
    (void)fd;
    return true;
#else
    return ::fsync(fd) == 0;
#endif
}

// A folder's names put on the disk, once a batch is done, as the update's
// run does it.
void SyncFolderOnce(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !Synced(fd))
        std::exit(1);
    ::close(fd);
}

// The same system calls as our safe update, without looking at a byte: the
// record opened as a record (no link
// followed, never waited on; for writing, as the hold's lock needs), looked
// at and held against another run (a lock of the open file), the
// new content in a private file that takes the record's owner and mode
// (after asking for the record's extended attributes), the record looked at again,
// the backup as a second name that replaces the old backup, the new content
// put on the disk and renamed over the record. A build without syncs
// (STAMPEL_NO_SYNC, the bench preset's switch) leaves the sync out here too.
void FloorUpdate(const std::string& path)
{
    static std::vector<char> buffer(64 * 1024);
    const int source =
        ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    struct flock hold = {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = std::numeric_limits<off_t>::max();
    hold.l_len = 1;
    if (source < 0 || ::fstat(source, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(source, F_OFD_SETLK, &hold) != 0)
        std::exit(1);
    const std::string temp = FolderOf(path) + "~floor.tmp";
    const int target = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ssize_t got;
    while ((got = ::read(source, buffer.data(), buffer.size())) > 0)
        if (::write(target, buffer.data(), static_cast<std::size_t>(got)) != got)
            std::exit(1);
    char attributes[1024];
    if (::flistxattr(source, attributes, sizeof attributes) != 0 ||
        ::fchown(target, status.st_uid, status.st_gid) != 0 ||
        ::fchmod(target, status.st_mode & 07777) != 0 || !Synced(target))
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
        ::rename(second.c_str(), backup.c_str()) != 0 || ::lstat(second.c_str(), &now) == 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0)
        std::exit(1);
}

// Floors for one large record: every byte read once, looked at once (a
// search for the end-of-file mark) and written once to a new file. Seen
// through a buffer the bytes are read into, or through a mapping of the file
// in windows of a few MiB, which spares the copy into the process; written
// from there, or copied from file to file inside the system, as cp does.
enum class Seen { Read, Mapped };
enum class Written { FromMemory, InTheSystem };

void FloorCopy(const std::string& from, const std::string& to, Seen seen, Written written)
{
    const bool mapped = seen == Seen::Mapped;
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat status;
    if (source < 0 || target < 0 || ::fstat(source, &status) != 0)
        std::exit(1);
    const auto size = static_cast<std::size_t>(status.st_size);
    constexpr std::size_t kWindow = 4 << 20;
    static std::vector<char> buffer(1 << 20);
    std::size_t marks = 0;
    for (std::size_t offset = 0; offset < size;) {
        const std::size_t length = std::min(mapped ? kWindow : buffer.size(), size - offset);
        void* window = mapped ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, source,
                                       static_cast<off_t>(offset))
                              : buffer.data();
        if (window == MAP_FAILED ||
            (!mapped && ::read(source, buffer.data(), length) != static_cast<ssize_t>(length)))
            std::exit(1);
        marks += std::memchr(window, '\x1A', length) != nullptr;
        auto sourceOffset = static_cast<off_t>(offset);
        if (written == Written::FromMemory
                ? ::write(target, window, length) != static_cast<ssize_t>(length)
                : ::copy_file_range(source, &sourceOffset, target, nullptr, length, 0) !=
                      static_cast<ssize_t>(length))
            std::exit(1);
        if (mapped)
            ::munmap(window, length);
        offset += length;
    }
    ::close(source);
    ::close(target);
    if (marks != 0)
        std::exit(1);
}

// The machine's noise is large next to these figures: the programs run in
// turn, round after round, so that a slow moment of the machine falls on
// all of them, and the figures are the minimum, median and maximum.
constexpr int kFewestRounds = 7;

struct Spread
{
    std::vector<double> values;
    void Add(double value) { values.push_back(value); }
    double At(double fraction) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
    }
    double Min() const { return At(0); }
    double Median() const { return At(0.5); }
    double Max() const { return At(1); }
};

void PrintSpread(const char* name, const Spread& spread, const char* unit)
{
    std::printf("  %-34s min %.3f  median %.3f  max %.3f %s\n", name, spread.Min(), spread.Median(),
                spread.Max(), unit);
}

// A ratio of two programs measured in the same rounds: the ratio of each
// round, so that both sides of it saw the same machine.
Spread Ratio(const Spread& top, const Spread& bottom)
{
    Spread ratio;
    for (std::size_t i = 0; i < top.values.size(); ++i)
        ratio.Add(top.values[i] / bottom.values[i]);
    return ratio;
}

void PrintGoal(const char* name, const Spread& ratio, double goal)
{
    std::printf("  %-34s min %.2f  median %.2f  max %.2f  (goal: median %.2f or lower) %s\n", name,
                ratio.Min(), ratio.Median(), ratio.Max(), goal,
                ratio.Median() <= goal ? "met" : "NOT MET");
}

int Many(const fs::path& root, int rounds)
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

    Spread ours, cliHere, core, floor, sed;
    const std::atomic<bool> noStop{false};
    const CliOutput discard{[](const std::string&) {}, [](const std::string&) {}, false};
    for (int round = 0; round < rounds; ++round) {
        prepare("ours");
        ours.Add(Seconds([&] { RunCli({"--date", "01.01.2004", (root / "ours").string()}); }));
        prepare("floor");
        floor.Add(Seconds([&] {
            // Like stampel-cli, it is given the folder, lists it and looks
            // at every file before it touches one: a file counts once per
            // run, whatever names lead to it, and nothing is touched when
            // the run cannot go.
            const std::string folder = (root / "floor").string();
            std::vector<std::string> files;
            for (const FolderEntry& entry : ListFolder(folder)) {
                files.push_back(folder + "/" + entry.name);
                struct stat collected;
                if (::stat(files.back().c_str(), &collected) != 0)
                    std::exit(1);
            }
            for (const std::string& file : files)
                FloorUpdate(file);
            SyncFolderOnce(folder);
        }));
        prepare("here");
        cliHere.Add(Seconds([&] {
            RunCli({"--date", "01.01.2004", (root / "here").string()}, discard, noStop);
        }));
        auto paths = prepare("core");
        core.Add(Seconds([&] {
            ChangedFolders changed;
            for (const std::string& path : paths)
                UpdateRecord(path, settings, rule, {}, nullptr, nullptr, &changed);
            if (!changed.Sync().empty())
                std::exit(1);
        }));
        prepare("sed");
        const std::string folder = (root / "sed").string();
        sed.Add(Seconds([&] {
            Run("cd '" + folder +
                "' && find . -name '*.rla' -print0 | xargs -0 sed -i.bak "
                "'/^\\$10[01]/{n;s/.*/01.01.2004\\r/}'");
        }));
    }
    prepare("sed");
    const double sedPerFile = Seconds([&] {
                                  // A process per file costs milliseconds: 1,000 files, counted
                                  // ten times.
                                  Run("cd '" + (root / "sed").string() +
                                      "' && for f in r?.rla r??.rla r???.rla; do "
                                      "sed -i.bak '/^\\$10[01]/{n;s/.*/01.01.2004\\r/}' "
                                      "\"$f\"; done");
                              }) *
                              10;
    fs::remove_all(root / "ours");
    fs::remove_all(root / "core");
    fs::remove_all(root / "here");
    fs::remove_all(root / "floor");
    fs::remove_all(root / "sed");
    std::printf("10,000 records of 2-8 KB, backups on, %d rounds:\n", rounds);
    PrintSpread("ours (stampel-cli)", ours, "s");
    PrintSpread("floor (the same system calls)", floor, "s");
    PrintSpread("stampel-cli's work, in this process", cliHere, "s");
    PrintSpread("the core alone, in this process", core, "s");
    PrintSpread("sed -i.bak, one process", sed, "s");
    std::printf("  sed -i.bak, a process per file: %.3f s\n", sedPerFile);
    PrintGoal("ours / floor", Ratio(ours, floor), 1.10);
    const Spread sedOurs = Ratio(sed, ours);
    std::printf("  %-34s median %.2f; a process per file %.2f\n", "sed / ours", sedOurs.Median(),
                sedPerFile / ours.Median());
    return 0;
}

int Big(const fs::path& root, int rounds)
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

    // Ours as installed: backups on, so the record becomes its .bak and
    // nothing is freed while it runs; against cp. With --no-backup the
    // rename drops the old record, which in memory frees a gibibyte of pages
    // on the spot: against cp to a new name renamed over the old one, which
    // frees the same.
    const std::string backup = BackupPath(path);
    const std::string moved = (root / "big-moved.rla").string();
    Spread cp, ours, cpRenamed, oursNoBackup, floorRead, floorMapped, floorReadCopied, floorSafe;
    long peakKiB = 0;
    const auto settle = [&] {
        fs::remove(copy);
        fs::remove(backup);
        Run("sync");
    };
    for (int round = 0; round < rounds; ++round) {
        settle();
        cp.Add(Seconds([&] { Run("cp '" + path + "' '" + copy + "'"); }));
        settle();
        floorRead.Add(Seconds([&] { FloorCopy(path, copy, Seen::Read, Written::FromMemory); }));
        settle();
        floorMapped.Add(Seconds([&] { FloorCopy(path, copy, Seen::Mapped, Written::FromMemory); }));
        settle();
        floorReadCopied.Add(
            Seconds([&] { FloorCopy(path, copy, Seen::Read, Written::InTheSystem); }));
        settle();
        // The fastest floor, then the safe update's last steps: the old
        // record kept as the backup by a second name, the new file renamed
        // over the record. A file system may do work of its own when a
        // rename replaces a file.
        floorSafe.Add(Seconds([&] {
            FloorCopy(path, copy, Seen::Read, Written::InTheSystem);
            const int synced = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
            if (synced < 0 || !Synced(synced))
                std::exit(1);
            ::close(synced);
            const std::string second = (root / "big-second.tmp").string();
            if (::link(path.c_str(), second.c_str()) != 0 ||
                ::rename(second.c_str(), backup.c_str()) != 0 ||
                ::rename(copy.c_str(), path.c_str()) != 0)
                std::exit(1);
            SyncFolderOnce(root.string());
        }));
        settle();
        // The update runs in a process of its own, so its peak memory is its alone.
        ours.Add(Seconds([&] { peakKiB = std::max(peakKiB, RunCli({path})); }));
        settle();
        Run("cp '" + path + "' '" + moved + "'");
        Run("sync");
        cpRenamed.Add(Seconds(
            [&] { Run("cp '" + path + "' '" + copy + "' && mv '" + copy + "' '" + moved + "'"); }));
        settle();
        oursNoBackup.Add(Seconds([&] {
            peakKiB = std::max(peakKiB, RunCli({"--no-backup", path}));
        }));
    }
    settle();
    fs::remove(path);
    fs::remove(moved);
    std::printf("One record of %.0f MiB, %d rounds:\n", bytes / (1 << 20), rounds);
    PrintSpread("cp", cp, "s");
    PrintSpread("ours (stampel-cli), backup on", ours, "s");
    PrintSpread("floor: read, look, write", floorRead, "s");
    PrintSpread("floor: mapped, look, write", floorMapped, "s");
    PrintSpread("floor: read, look, copy in system", floorReadCopied, "s");
    PrintSpread("the same, then backup and replace", floorSafe, "s");
    PrintSpread("cp to a new name, mv over the old", cpRenamed, "s");
    PrintSpread("ours with --no-backup", oursNoBackup, "s");
    std::printf("  median throughput: cp %.0f MiB/s, ours %.0f MiB/s\n",
                bytes / cp.Median() / (1 << 20), bytes / ours.Median() / (1 << 20));
    PrintGoal("ours / cp", Ratio(ours, cp), 1.25);
    std::printf("  %-34s read %.2f, mapped %.2f, read and copied in the system %.2f\n",
                "floor / cp, medians:", Ratio(floorRead, cp).Median(),
                Ratio(floorMapped, cp).Median(), Ratio(floorReadCopied, cp).Median());
    std::printf("  %-34s median %.2f\n",
                "ours / floor with backup, replace:", Ratio(ours, floorSafe).Median());
    PrintGoal("ours --no-backup / cp and mv", Ratio(oursNoBackup, cpRenamed), 1.25);
    std::printf("  peak resident memory %.1f MiB (goal 32 MiB or less) %s\n",
                static_cast<double>(peakKiB) / 1024.0, peakKiB <= 32 * 1024 ? "met" : "NOT MET");
    return 0;
}

} // namespace

// A record whose date line is half a gibibyte long: no date is that long,
// the record is refused (exit status 1), and the update must not hold the
// line to find that out.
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
        const long peakKiB = RunCli({"--no-backup", path}, 1);
        std::printf("One record with a date line of 512 MiB, refused:\n");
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
    const int rounds = argc > 3 ? std::atoi(argv[3]) : kFewestRounds;
    if (rounds >= kFewestRounds) {
        std::printf("measured in %s\n", root.c_str());
        if (mode == "many")
            return Many(root, rounds);
        if (mode == "big")
            return Big(root, rounds);
        if (mode == "long")
            return LongLine(root);
    }
    std::fprintf(stderr, "usage: record_update_bench many|big|long [FOLDER [ROUNDS]]\n"
                         "ROUNDS: 7 or more\n");
    return 2;
}
