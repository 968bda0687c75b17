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

// A FAT file system in an image file, mounted through FUSE (fusefat), as a
// stick or a share would be.
class FatMount
{
  public:
    explicit FatMount(const TempFolder& folder)
        : m_image(folder.Path("fat.img")), m_root(folder.Path("fat"))
    {
        if (::geteuid() != 0) {
            m_why = "mounting needs root";
            return;
        }
        std::filesystem::create_directory(m_root);
        const std::string make = "truncate -s 8M " + m_image + " && mkfs.vfat " + m_image +
                                 " >/dev/null 2>&1 && fusefat -o rw+ " + m_image + " " + m_root +
                                 " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            m_why = "no FAT file system through FUSE here (fusefat, mkfs.vfat, /dev/fuse)";
            return;
        }
        // fusefat answers once it has read the file system.
        for (int turn = 0; turn < 100 && !Mounted(); ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Mounted())
            m_why = "fusefat did not mount the image";
    }
    ~FatMount()
    {
        if (m_why.empty())
            std::system(("fusermount -u " + m_root + " 2>/dev/null || umount " + m_root).c_str());
    }
    // Why it is not there, empty when it is.
    const std::string& Why() const { return m_why; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

  private:
    bool Mounted() const
    {
        struct stat root, above;
        return ::stat(m_root.c_str(), &root) == 0 &&
               ::stat((m_root + "/..").c_str(), &above) == 0 && root.st_dev != above.st_dev;
    }
    std::string m_image, m_root, m_why;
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
    FatMount fat(folder);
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
