// What the user set on a record stays on its new content and on a backup
// made as a copy: the access ACL, user.* attributes, the modification time
// of the old content, and the owner, or word that it could not be kept.
// stampel-cli runs as a process: under strace where a system call must
// fail, and as another user where the owner matters.
#ifndef _WIN32

#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const std::string kOld = "$100\r\n01.02.2003\r\n$101\r\n28.01.2003\r\nbody\r\n";
const std::string kStamped = "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\nbody\r\n";
const char kAcl[] = "system.posix_acl_access";

// An extended attribute's value; "(none)" when the file has none of that name.
std::string Attribute(const std::string& path, const char* name)
{
    char value[1024];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

struct stat StatusOf(const std::string& path)
{
    struct stat status = {};
    ::stat(path.c_str(), &status);
    return status;
}

// Whether the test folder's file system keeps ACLs and user.* attributes;
// the reason when not.
std::string WhyNoAcls(const TempFolder& folder)
{
    const std::string probe = folder.Path("probe");
    WriteBytes(probe, "");
    const std::string command = "setfacl -m u:nobody:r " + probe + " 2>/dev/null";
    const bool acl = std::system(command.c_str()) == 0;
    const bool user = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    if (!acl)
        return "setfacl cannot give the test folder's files an ACL (no acl package, or a file "
               "system without ACLs)";
    if (!user)
        return "the test folder's file system keeps no user.* attributes";
    return {};
}

class FileSettings : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (const std::string why = WhyNoAcls(folder); !why.empty())
            GTEST_SKIP() << why;
    }

    Finished Stamp(const std::vector<std::string>& strace = {})
    {
        std::vector<std::string> run = strace;
        if (!run.empty())
            run.insert(run.begin(), {"strace", "-o", "/dev/null", "-e"});
        run.insert(run.end(), {STAMPEL_CLI_PATH, "--date", "01.01.2004", record});
        return RunToEnd(run, folder.Path("said.txt"));
    }

    TempFolder folder;
    const std::string record = folder.Path("x.rla");
    const std::string backup = folder.Path("x.bak");
};

} // namespace

// The record's ACL (a grant and a refusal, which the mode bits cannot say)
// and its own attributes stay on the new content, and on a backup that the
// file system could not make a second name of the old file (link refused).
TEST_F(FileSettings, TheAclAndTheUsersAttributesStay)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        const char* acl; // for setfacl -m, or none
        bool attribute;
    };
    const Case cases[] = {
        {"a user given read and write", 0600, "u:nobody:rw-", false},
        {"a user refused what the others may", 0644, "u:nobody:---", false},
        {"a user's attribute, no ACL", 0640, nullptr, true},
        {"both", 0640, "g:nogroup:r--", true},
    };
    for (const Case& c : cases) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copied ? ", backup as a copy" : ""));
            std::filesystem::remove(backup);
            std::filesystem::remove(record);
            WriteBytes(record, kOld);
            ::chmod(record.c_str(), c.mode);
            if (c.acl) {
                const std::string command = std::string("setfacl -m ") + c.acl + " " + record;
                ASSERT_EQ(std::system(command.c_str()), 0);
            }
            if (c.attribute) {
                ASSERT_EQ(::setxattr(record.c_str(), "user.comment", "kept", 4, 0), 0);
            }
            const struct stat before = StatusOf(record);
            const std::string acl = Attribute(record, kAcl);
            const std::string comment = Attribute(record, "user.comment");
            EXPECT_EQ(acl != "(none)", c.acl != nullptr);
            // Back to an older time, which the backup must show, not the run's.
            const timespec past[2] = {{1000000000, 0}, {1000000000, 123456789}};
            ::utimensat(AT_FDCWD, record.c_str(), past, 0);

            const Finished run = copied ? Stamp({"inject=link:error=EPERM"}) : Stamp();
            ASSERT_TRUE(run.ExitedWith(0)) << run.said;
            EXPECT_EQ(ReadBytes(record), kStamped);
            EXPECT_EQ(StatusOf(record).st_mode, before.st_mode);
            EXPECT_EQ(Attribute(record, kAcl), acl);
            EXPECT_EQ(Attribute(record, "user.comment"), comment);

            EXPECT_EQ(ReadBytes(backup), kOld);
            const struct stat kept = StatusOf(backup);
            EXPECT_EQ(kept.st_ino == before.st_ino, !copied);
            EXPECT_EQ(kept.st_mode, before.st_mode);
            EXPECT_EQ(kept.st_mtim.tv_sec, past[1].tv_sec);
            EXPECT_EQ(kept.st_mtim.tv_nsec, past[1].tv_nsec);
            EXPECT_EQ(Attribute(backup, kAcl), acl);
            EXPECT_EQ(Attribute(backup, "user.comment"), comment);
        }
    }
}

// Where the ACL or an attribute cannot be given to the new file, the
// record is left as it was, and says why: it must never end up with wider
// permissions than it had.
TEST_F(FileSettings, ARecordWhoseAclCannotBeKeptIsLeftAlone)
{
    struct Case
    {
        const char* kept;
        const char* failing;
    };
    const Case cases[] = {
        {"acl", "inject=fsetxattr:error=EPERM"},
        {"attribute", "inject=fsetxattr:error=EPERM"},
        // What the record holds cannot even be listed: it may hold an ACL.
        {"unknown", "inject=flistxattr:error=EIO"},
    };
    for (const auto& [kept, failing] : cases) {
        SCOPED_TRACE(kept);
        WriteBytes(record, kOld);
        ::chmod(record.c_str(), 0644);
        if (std::string(kept) == "acl") {
            ASSERT_EQ(std::system(("setfacl -m u:nobody:--- " + record).c_str()), 0);
        } else if (std::string(kept) == "attribute") {
            ASSERT_EQ(::setxattr(record.c_str(), "user.comment", "kept", 4, 0), 0);
        }
        const struct stat before = StatusOf(record);
        const Finished run = Stamp({failing});
        EXPECT_TRUE(run.ExitedWith(1)) << run.said;
        EXPECT_NE(run.said.find(std::string(
                      "Права доступа к файлу нельзя сохранить; файл оставлен как был.")),
                  std::string::npos)
            << run.said;
        EXPECT_EQ(ReadBytes(record), kOld);
        EXPECT_EQ(StatusOf(record).st_ino, before.st_ino);
        EXPECT_FALSE(std::filesystem::exists(backup));
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_EQ(entry.path().filename(), "x.rla");
        std::filesystem::remove(record);
    }
}

// A FAT stick or a Windows share mounted on Linux gives every file the same
// mode, owner and group and refuses to change them (fusefat: fchmod fails
// with ENOSYS, fchown with EPERM). Where the new file already has what the
// record had, nothing is lost and the record is stamped; where it has not,
// the record is refused as before, with the cause in Russian.
TEST(FileOwner, AFileSystemThatKeepsNoModesStampsWhereNothingIsLost)
{
    TempFolder folder;
    const std::string record = folder.Path("x.rla");
    const struct
    {
        const char* what;
        mode_t mode;
        const char* inject;
        bool stamped;
        const char* said;
    } cases[] = {
        // A new file is made readable by its owner alone, as this record is.
        {"no modes, the record's mode already", 0600, "inject=fchmod:error=ENOSYS", true, ""},
        {"no modes, another mode", 0644, "inject=fchmod:error=ENOSYS", false,
         "Файловая система не поддерживает эту операцию."},
        // The new file is ours, as the record is: nothing to say of its owner.
        {"no owners", 0600, "inject=fchown:error=EPERM", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder.Path("x.bak"));
        WriteBytes(record, kOld);
        ::chmod(record.c_str(), c.mode);
        const Finished finished = RunToEnd({"strace", "-o", "/dev/null", "-e", c.inject,
                                            STAMPEL_CLI_PATH, "--date", "01.01.2004", record},
                                           folder.Path("said.txt"));
        EXPECT_TRUE(finished.ExitedWith(c.stamped ? 0 : 1)) << finished.said;
        EXPECT_EQ(ReadBytes(record), c.stamped ? kStamped : kOld);
        EXPECT_EQ(StatusOf(record).st_mode & 07777, c.mode);
        if (*c.said == '\0') {
            // The table alone: no message, no word of an owner not kept.
            EXPECT_EQ(finished.said.find("stampel-cli:"), std::string::npos) << finished.said;
        } else {
            EXPECT_NE(finished.said.find(c.said), std::string::npos) << finished.said;
        }
    }
}

// Someone who may write a record but not give a file to its owner (root's
// record, group-writable, in a shared folder) stamps it: the new content is
// theirs, so it loses its set-user-ID and set-group-ID bits, and the run
// says whose it is now. The backup is the old file itself, as it was, or,
// where the system refuses the runner a second name of another's
// set-user-ID file, a copy, which is the runner's too and said so.
TEST(FileOwner, AnOwnerThatCannotBeKeptIsNamedAndTheSetIdBitsGo)
{
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (::geteuid() != 0 || !nobody || !nogroup)
        GTEST_SKIP() << "making a record of root's that another user stamps needs root and the "
                        "accounts nobody and nogroup";
    const uid_t user = nobody->pw_uid;
    const gid_t team = nogroup->gr_gid;
    TempFolder top;
    ::chmod(top.Own().c_str(), 0755);
    const std::string shared = top.Path("shared");
    std::filesystem::create_directory(shared);
    ::chown(shared.c_str(), 0, team);
    ::chmod(shared.c_str(), 02775);
    const std::string record = shared + "/x.rla", backup = shared + "/x.bak";
    const std::string said = std::string("stampel-cli: владелец файла ");
    const std::string notKept = std::string(" не сохранён: теперь он принадлежит ") +
                                nobody->pw_name + ":" + nogroup->gr_name + ".";

    for (const mode_t mode : {0664u, 04664u}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove(backup);
        std::filesystem::remove(record);
        WriteBytes(record, kOld);
        ::chown(record.c_str(), 0, team);
        ::chmod(record.c_str(), mode);
        const Finished finished = RunToEnd({"setpriv", "--reuid=" + std::to_string(user),
                                            "--regid=" + std::to_string(team), "--clear-groups",
                                            "--", STAMPEL_CLI_PATH, "--date", "01.01.2004", record},
                                           top.Path("said.txt"));

        ASSERT_TRUE(finished.ExitedWith(0)) << finished.said;
        EXPECT_EQ(ReadBytes(record), kStamped);
        const struct stat now = StatusOf(record);
        EXPECT_EQ(now.st_uid, user);
        EXPECT_EQ(now.st_gid, team);
        EXPECT_EQ(now.st_mode & 07777, 0664u);
        EXPECT_NE(finished.said.find(said + record + notKept), std::string::npos) << finished.said;

        const struct stat kept = StatusOf(backup);
        const bool copied = kept.st_uid != 0;
        EXPECT_EQ(ReadBytes(backup), kOld);
        EXPECT_EQ(kept.st_mode & 07777, copied ? 0664u : mode);
        EXPECT_EQ(finished.said.find(said + backup + notKept) != std::string::npos, copied)
            << finished.said;
    }
}

#endif
