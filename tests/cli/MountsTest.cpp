// stampel-cli over the file systems a Linux office meets beside its own: a
// FAT stick or a Windows share (names in any case are one name; no hard
// links; no modes or owners to set) and a folder reached by two paths (a
// bind mount). What is a backup of another file, and what a report would
// replace, are decided by what the file system says, not by spelling.
// Mounting needs root; elsewhere these tests skip, saying why.
#ifndef _WIN32

#include "../core/Records.h"
#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <thread>

namespace {

// A file system that a shell command mounts on `root` for one test, and
// another unmounts afterwards; Why() says why it is not there.
class ShellMount
{
  public:
    ShellMount(std::string root, const std::string& mount, std::string unmount,
               const std::string& what)
        : m_root(std::move(root)), m_unmount(std::move(unmount))
    {
        if (::geteuid() != 0) {
            m_why = "mounting needs root";
            return;
        }
        std::filesystem::create_directories(m_root);
        if (std::system((mount + " >/dev/null 2>&1").c_str()) != 0) {
            m_why = "no " + what + " here";
            return;
        }
        // A FUSE file system answers once it has started.
        for (int turn = 0; turn < 100 && !Mounted(); ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Mounted())
            m_why = what + " did not mount";
    }
    ~ShellMount()
    {
        if (m_why.empty())
            std::system((m_unmount + " >/dev/null 2>&1").c_str());
    }
    ShellMount(const ShellMount&) = delete;
    ShellMount& operator=(const ShellMount&) = delete;
    const std::string& Why() const { return m_why; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

  private:
    bool Mounted() const
    {
        struct stat root, above;
        return ::stat(m_root.c_str(), &root) == 0 &&
               ::stat((m_root + "/..").c_str(), &above) == 0 && root.st_dev != above.st_dev;
    }
    std::string m_root, m_unmount, m_why;
};

Finished Cli(const std::vector<std::string>& arguments, const TempFolder& folder)
{
    std::vector<std::string> run = {STAMPEL_CLI_PATH};
    run.insert(run.end(), arguments.begin(), arguments.end());
    return RunToEnd(run, folder.Path("said.txt"));
}

} // namespace

// On FAT, x.bak and X.BAK are one file, and fusefat even gives the two
// spellings different numbers: a restore does not give x.rla the backup
// that X.TXT may own, and a report named A.BAK does not replace a.rla's
// backup. Records there are stamped, though the file system keeps no modes
// and has no hard links.
TEST(Mounts, OnFatNamesInAnyCaseAreOneName)
{
    TempFolder folder;
    // A FAT file system in an image file, mounted through FUSE, as a stick
    // or a share would be.
    const std::string image = folder.Path("fat.img");
    ShellMount fat(folder.Path("fat"),
                   "truncate -s 8M " + image + " && mkfs.vfat " + image + " && fusefat -o rw+ " +
                       image + " " + folder.Path("fat"),
                   "fusermount -u " + folder.Path("fat") + " || umount " + folder.Path("fat"),
                   "FAT file system through FUSE (fusefat, mkfs.vfat, /dev/fuse)");
    if (!fat.Why().empty())
        GTEST_SKIP() << fat.Why();

    const std::string record = fat.Path("a.rla");
    WriteBytes(record, kRecord);
    const Finished stamped = Cli({"--date", "15.06.2003", record}, folder);
    EXPECT_TRUE(stamped.ExitedWith(0)) << stamped.said;
    EXPECT_EQ(ReadBytes(record), kStamped);
    EXPECT_EQ(ReadBytes(fat.Path("a.bak")), kRecord);

    // A report that would replace the run's backup under another spelling.
    WriteBytes(record, kRecord);
    std::filesystem::remove(fat.Path("a.bak"));
    const Finished report =
        Cli({"--date", "15.06.2003", "--report", fat.Path("A.BAK"), record}, folder);
    EXPECT_TRUE(report.ExitedWith(2)) << report.said;
    EXPECT_EQ(ReadBytes(record), kRecord);

    // x.rla's backup name is also X.TXT's.
    WriteBytes(fat.Path("x.rla"), kRecord);
    WriteBytes(fat.Path("X.TXT"), "text\r\n");
    WriteBytes(fat.Path("X.bak"), "the text's old content\r\n");
    const Finished restore = Cli({"--restore", fat.Path("x.rla")}, folder);
    EXPECT_TRUE(restore.ExitedWith(1)) << restore.said;
    EXPECT_EQ(ReadBytes(fat.Path("x.rla")), kRecord);
    EXPECT_NE(restore.said.find("может принадлежать другому файлу"), std::string::npos)
        << restore.said;
}

// File systems whose folder listings do not give each file's own number:
// FUSE without use_ino gives every entry one number (a FAT or exFAT stick,
// sshfs, one of the test's own), and an overlay whose layers lie on two
// file systems gives a file's number on its layer, where two files of two
// layers may share one. Every record of a folder is stamped once, the one
// also named on its own too, and every one is restored.
TEST(Mounts, EveryRecordOnceWhateverTheListingSays)
{
    struct Place
    {
        const char* what;
        // Mounts on ROOT, with scratch files under TOP, where RECORD is
        // kRecord; records the command does not make are made then.
        const char* mount;
        const char* unmount;
    };
    const Place places[] = {
        {"FAT through fusefat",
         "truncate -s 8M TOP/img && mkfs.vfat TOP/img && fusefat -o rw+ TOP/img ROOT",
         "fusermount -u ROOT || umount ROOT"},
        // exfat-fuse run by root mounts a block device: the image's loop.
        {"exFAT through exfat-fuse",
         "truncate -s 8M TOP/img && mkfs.exfat TOP/img && losetup -f --show TOP/img >TOP/loop && "
         "(mount.exfat-fuse $(cat TOP/loop) ROOT || { losetup -d $(cat TOP/loop); false; })",
         "umount ROOT; losetup -d $(cat TOP/loop)"},
        {"a FUSE file system without use_ino",
         "mkdir TOP/back && (" STAMPEL_DROPPING_FS " TOP/back ROOT &)", "umount ROOT"},
        // a.rla in the lower layer and b.rla in the upper one, made in the
        // same order on two fresh file systems: the same number, each on
        // its own.
        {"an overlay of two tmpfs",
         "mkdir TOP/low TOP/up && mount -t tmpfs low TOP/low && mount -t tmpfs up TOP/up && "
         "mkdir TOP/low/pad && cp TOP/RECORD TOP/low/a.rla && mkdir TOP/up/up && "
         "cp TOP/RECORD TOP/up/up/b.rla && mkdir TOP/up/work && "
         "mount -t overlay overlay -o lowerdir=TOP/low,upperdir=TOP/up/up,workdir=TOP/up/work "
         "ROOT",
         "umount ROOT; umount TOP/up; umount TOP/low"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        TempFolder folder;
        WriteBytes(folder.Path("RECORD"), kRecord);
        const auto filled = [&](std::string command) {
            for (std::size_t at; (at = command.find("TOP")) != std::string::npos;)
                command.replace(at, 3, folder.Own());
            for (std::size_t at; (at = command.find("ROOT")) != std::string::npos;)
                command.replace(at, 4, folder.Path("root"));
            return command;
        };
        ShellMount mounted(folder.Path("root"), filled(place.mount), filled(place.unmount),
                           place.what);
        if (!mounted.Why().empty()) {
            std::printf("%s: skipped, %s\n", place.what, mounted.Why().c_str());
            continue;
        }
        const std::vector<std::string> names = {"a", "b", "c"};
        for (const std::string& name : names)
            if (!std::filesystem::exists(mounted.Path(name + ".rla")))
                WriteBytes(mounted.Path(name + ".rla"), kRecord);
        const Finished stamped =
            Cli({"--date", "15.06.2003", mounted.Path("a.rla"), mounted.Path("")}, folder);
        EXPECT_TRUE(stamped.ExitedWith(0)) << stamped.said;
        for (const std::string& name : names) {
            EXPECT_EQ(ReadBytes(mounted.Path(name + ".rla")), kStamped) << name;
            EXPECT_EQ(ReadBytes(mounted.Path(name + ".bak")), kRecord) << name;
        }
        const Finished restored = Cli({"--restore", mounted.Path("")}, folder);
        EXPECT_TRUE(restored.ExitedWith(0)) << restored.said;
        for (const std::string& name : names) {
            EXPECT_EQ(ReadBytes(mounted.Path(name + ".rla")), kRecord) << name;
            EXPECT_FALSE(std::filesystem::exists(mounted.Path(name + ".bak"))) << name;
        }
    }
}

// A folder reached by two paths: a report named through the other path
// never replaces a backup the run makes, nor a record a restore brings
// back, even where neither stands yet when the run starts.
TEST(Mounts, AFolderReachedByTwoPathsIsOneFolder)
{
    TempFolder folder;
    const std::string real = folder.Path("d"), other = folder.Path("m");
    std::filesystem::create_directory(real);
    std::filesystem::create_directory(other);
    if (::geteuid() != 0 || ::mount(real.c_str(), other.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs root";
    const std::string record = real + "/a.rla";
    WriteBytes(record, kRecord);

    const Finished report =
        Cli({"--date", "15.06.2003", "--report", other + "/a.bak", record}, folder);
    EXPECT_TRUE(report.ExitedWith(2)) << report.said;
    EXPECT_EQ(ReadBytes(record), kRecord);
    EXPECT_FALSE(std::filesystem::exists(real + "/a.bak"));

    // A restore of a record that is gone, from its backup.
    std::filesystem::rename(record, real + "/a.bak");
    const Finished restore = Cli({"--restore", "--report", other + "/a.rla", record}, folder);
    EXPECT_FALSE(restore.ExitedWith(0)) << restore.said;
    EXPECT_EQ(ReadBytes(real + "/a.bak"), kRecord);
    EXPECT_FALSE(std::filesystem::exists(record));
    ::umount(other.c_str());
}

#endif
