#include "core/DateRules.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "core/TemporaryFile.h"

#include "Dates.h"
#include "FailureOf.h"
#include "Records.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class RecordUpdate : public testing::Test
{
  protected:
    TempFolder folder;
    std::string path = folder.Path("x.rla");
    std::string backup = folder.Path("x.bak");
    Settings settings;
    std::vector<std::string> backupFailures;
    int written = 0;
    RecordUpdateEvents events{[this](const std::string& backupPath, unsigned code) {
                                  backupFailures.push_back(backupPath + " " + std::to_string(code));
                                  return true;
                              },
                              [this] { ++written; },
                              {},
                              {},
                              {}};

    FileDates Update() { return UpdateRecord(path, settings, kComputed, events); }

    // Every name in the folder, sorted, so stray files show.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool IsReadOnly(const std::string& file)
    {
        const auto perms = std::filesystem::status(file).permissions();
        return (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    }
    static void SetReadOnly(const std::string& file)
    {
        std::filesystem::permissions(file,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    // Whether read-only files are really read-only for us (not as root).
    static bool ReadOnlyHolds()
    {
#ifdef _WIN32
        return true;
#else
        return geteuid() != 0;
#endif
    }
};

TEST_F(RecordUpdate, RewritesTheRecordAndKeepsTheOldOneAsBackup)
{
    WriteBytes(path, kRecord);
    const FileDates dates = Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(backup), kRecord);
    EXPECT_EQ(dates.dtNew100.m_dt, kNow.m_dt);
    EXPECT_EQ(dates.dtOld101.Format(kDateFormat), "01.02.2003");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(backupFailures.empty());
}

TEST_F(RecordUpdate, WithoutBackupReplacesTheRecordAlone)
{
    WriteBytes(path, "no markers\n");
    settings.m_bMakeBackup = 0;
    Update();
    EXPECT_EQ(ReadBytes(path), "no markers\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
}

TEST_F(RecordUpdate, GivenDateRuleFromTheSettings)
{
    WriteBytes(path, kRecord);
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = Make(2004, 1, 1, 10, 0, 0);
    const FileDates dates = UpdateRecord(path, settings, ChooseDateRule(settings), events);
    EXPECT_EQ(ReadBytes(path), "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n");
    EXPECT_EQ(dates.dtOld100.m_dt, Make(2003, 2, 1).m_dt);
    EXPECT_EQ(dates.dtNew101.m_dt, settings.m_dtGiven.m_dt);
}

// A rule made with one moment gives every record of a run the same today,
// however long the run takes (the command line's run across midnight).
TEST_F(RecordUpdate, TheComputedRuleCanKeepOneMoment)
{
    WriteBytes(path, kRecord);
    const DateRule rule = ChooseDateRule(settings, kNow);
    UpdateRecord(path, settings, rule, events);
    EXPECT_EQ(ReadBytes(path), kStamped);
    // The given date still wins when the settings choose it.
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = Make(2004, 1, 1);
    WriteBytes(path, kRecord);
    UpdateRecord(path, settings, ChooseDateRule(settings, kNow), events);
    EXPECT_EQ(ReadBytes(path), "$100\r\n01.01.2004\r\n$101\r\n01.01.2004\r\n");
}

TEST_F(RecordUpdate, AnOldBackupIsReplacedEvenWhenReadOnly)
{
    WriteBytes(path, kRecord);
    WriteBytes(backup, "older backup");
    SetReadOnly(backup);
    Update();
    EXPECT_EQ(ReadBytes(backup), kRecord);
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_TRUE(backupFailures.empty());
}

// A read-only older backup with another name: that name keeps what the
// user set on it. Linux replaces a read-only file as it is; Windows
// replaces none, and its read-only attribute is the file's, shared by all
// its names, so it is not taken off: the backup is then not made (Wine,
// which replaces a read-only file as Linux does, makes it).
TEST_F(RecordUpdate, AReadOnlyOldBackupsOtherNameStaysReadOnly)
{
    WriteBytes(path, kRecord);
    WriteBytes(backup, "older backup");
    SetReadOnly(backup);
    const std::string kept = folder.Path("kept.txt");
    ASSERT_EQ(LinkFile(backup, kept), 0u);
    Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(kept), "older backup");
    EXPECT_TRUE(IsReadOnly(kept));
    EXPECT_EQ(ReadBytes(backup), backupFailures.empty() ? kRecord : "older backup");
}

// Read-only is the user's word that the record must not change: a rename
// could get round it, so it is refused with or without a backup (root, who
// may write anything, reads a file without any write bit so).
TEST_F(RecordUpdate, AReadOnlyRecordIsRefusedUntouched)
{
    for (const int makeBackup : {1, 0}) {
        SCOPED_TRACE(makeBackup);
        settings.m_bMakeBackup = makeBackup;
        WriteBytes(path, kRecord);
        SetReadOnly(path);
        if (const auto error = FailureOf<FileError>([&] { Update(); })) {
            EXPECT_EQ(error->Code(), kErrorReadOnly);
            EXPECT_EQ(error->Path(), path);
        }
        EXPECT_EQ(ReadBytes(path), kRecord);
        EXPECT_TRUE(IsReadOnly(path));
        EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
        EXPECT_EQ(written, 0);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove(path);
    }
}

TEST_F(RecordUpdate, AFailedBackupIsReportedAndTheUpdateGoesOn)
{
    WriteBytes(path, kRecord);
    std::filesystem::create_directory(backup);
    WriteBytes(folder.Path("x.bak/inside"), "keeps the folder from being deleted");
    Update();
    ASSERT_EQ(backupFailures.size(), 1u);
    EXPECT_EQ(backupFailures[0].substr(0, backup.size() + 1), backup + " ");
    EXPECT_NE(backupFailures[0], backup + " 0");
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
}

TEST_F(RecordUpdate, ATwoLetterExtensionLosesItsDotInTheBackup)
{
    path = folder.Path("x.ab");
    WriteBytes(path, kRecord);
    Update();
    EXPECT_EQ(ReadBytes(folder.Path("xbak")), kRecord);
}

TEST_F(RecordUpdate, ALineThatIsNoDateLeavesEverythingAsItWas)
{
    const std::string bad = "$100\r\n1.02.2003\r\n";
    WriteBytes(path, bad);
    WriteBytes(backup, "older backup");
    const auto error = FailureOf<RecordDateError>([&] { Update(); });
    if (error) {
        EXPECT_EQ(error->LineNumber(), 2u);
        EXPECT_EQ(error->Text(), "1.02.2003");
    }
    EXPECT_EQ(ReadBytes(path), bad);
    EXPECT_EQ(ReadBytes(backup), "older backup");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.bak", "x.rla"}));
    EXPECT_EQ(written, 0);
}

// Under the given date too, a line of text with full stops in the third
// and sixth places, or a date with a note after it, stays as it is.
TEST_F(RecordUpdate, ALineOfTextIsNeverTakenForADate)
{
    settings.m_bUseGivenDate = 1;
    settings.m_dtGiven = ParseDate("15.06.2003");
    for (const char* line : {"No.12.\xC2\xE0\xE6\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2",
                             "05.06.2007 \xE3. / 2008", "05.06.07"}) {
        SCOPED_TRACE(line);
        const std::string record = std::string("$100\r\n") + line + "\r\n";
        WriteBytes(path, record);
        EXPECT_THROW(UpdateRecord(path, settings, ChooseDateRule(settings), events),
                     RecordDateError);
        EXPECT_EQ(ReadBytes(path), record);
        EXPECT_EQ(Names(), (std::vector<std::string>{"x.rla"}));
    }
}

// A file that begins with a byte-order mark is text of another encoding:
// rewritten in text mode, a UTF-16 file would get a CR inside its units,
// and behind a UTF-8 mark the first marker is not seen. Neither the update
// nor its preview takes it; a CP1251 file without a mark still counts.
TEST_F(RecordUpdate, AFileInAnotherEncodingIsLeftAsItWas)
{
    for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(mark));
        const std::string record = std::string(mark) + "$100\n01.02.2003\n";
        WriteBytes(path, record);
        for (const bool preview : {true, false}) {
            const auto error = FailureOf<FileError>([&] {
                if (preview)
                    PreviewRecordFile(path, settings, kComputed);
                else
                    Update();
            });
            if (error) {
                EXPECT_EQ(error->Code(), kErrorNotCp1251);
            }
        }
        EXPECT_EQ(ReadBytes(path), record);
        EXPECT_EQ(Names(), (std::vector<std::string>{"x.rla"}));
    }
    EXPECT_EQ(GetSystemErrorText(kErrorNotCp1251),
              "Файл не в кодировке Windows-1251; он оставлен как был.\n");
    WriteBytes(path, "\xEF\xBB$100\n01.02.2003\n");
    EXPECT_NO_THROW(Update());
    EXPECT_EQ(ReadBytes(backup), "\xEF\xBB$100\n01.02.2003\n");
}

TEST_F(RecordUpdate, MissingFilesAndFoldersFailWithTheirSystemCause)
{
    const auto error = FailureOf<FileError>([&] { Update(); });
    if (error) {
        EXPECT_EQ(error->Code(), 2u); // "not found" on both systems
        EXPECT_EQ(error->Path(), path);
        EXPECT_FALSE(GetSystemErrorText(error->Code()).empty());
    }
}

// Only a regular file is a record: a folder named x.rla, and on Linux a
// FIFO (which would make the read wait for ever) and a device behind a link
// (which would fill the disk), are refused at once, and nothing is created.
TEST_F(RecordUpdate, WhatIsNoRegularFileIsRefusedAtOnce)
{
    std::vector<std::string> others = {folder.Path("folder.rla")};
    std::filesystem::create_directory(others.back());
#ifndef _WIN32
    others.push_back(folder.Path("fifo.rla"));
    ASSERT_EQ(::mkfifo(others.back().c_str(), 0600), 0);
    others.push_back(folder.Path("zero.rla"));
    std::filesystem::create_symlink("/dev/zero", others.back());
#endif
    const std::vector<std::string> before = Names();
    for (const std::string& other : others) {
        SCOPED_TRACE(other);
        const auto error =
            FailureOf<FileError>([&] { UpdateRecord(other, settings, kComputed, events); });
        if (error) {
            EXPECT_EQ(error->Code(), kErrorNotRegularFile);
            EXPECT_EQ(error->Path(), other);
        }
        EXPECT_THROW(PreviewRecordFile(other, settings, kComputed), FileError);
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(GetSystemErrorText(kErrorNotRegularFile), "Это не обычный файл.\n");
}

// The backup is decided by what the system says the files are: a record
// whose backup path is itself, or a backup that this batch made for another
// record, is a backup that cannot be made; a new batch makes it as before.
TEST_F(RecordUpdate, ABackupNeverDestroysARecordOrAnotherRecordsBackup)
{
    path = folder.Path("x.bak");
    WriteBytes(path, kRecord);
    Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    ASSERT_EQ(backupFailures.size(), 1u);
    EXPECT_EQ(backupFailures[0], backup + " " + std::to_string(kErrorBackupIsRecord));
    EXPECT_EQ(Names(), std::vector<std::string>{"x.bak"});

    // "x.rla" and "x.old" share the backup path "x.bak" (so do x.rla and
    // x.RLA where names differ in case).
    TempFolder other;
    const std::string first = other.Path("x.rla"), second = other.Path("x.old");
    WriteBytes(first, "first\r\n");
    WriteBytes(second, "second\r\n");
    BatchBackups batch;
    backupFailures.clear();
    UpdateRecord(first, settings, kComputed, events, &batch);
    UpdateRecord(second, settings, kComputed, events, &batch);
    EXPECT_EQ(ReadBytes(other.Path("x.bak")), "first\r\n");
    ASSERT_EQ(backupFailures.size(), 1u);
    EXPECT_EQ(backupFailures[0], other.Path("x.bak") + " " + std::to_string(kErrorBackupTaken));
    BatchBackups nextBatch;
    UpdateRecord(second, settings, kComputed, events, &nextBatch);
    EXPECT_EQ(ReadBytes(other.Path("x.bak")), "second\r\n");
    EXPECT_EQ(backupFailures.size(), 1u);

    // A file the batch takes as a record is never replaced by a backup,
    // whether or not it was updated itself (named first, it may have
    // failed or held no date).
    TempFolder third;
    const std::string named = third.Path("a.bak"), record = third.Path("a.rla");
    WriteBytes(named, "not a record's backup\r\n");
    WriteBytes(record, kRecord);
    FileFacts namedFile, recordFile;
    ASSERT_TRUE(LookAt(named, namedFile, true) && LookAt(record, recordFile, true));
    BatchBackups records(
        {{named, named, namedFile.identity}, {record, record, recordFile.identity}});
    backupFailures.clear();
    UpdateRecord(record, settings, kComputed, events, &records);
    EXPECT_EQ(ReadBytes(named), "not a record's backup\r\n");
    EXPECT_EQ(ReadBytes(record), kStamped);
    ASSERT_EQ(backupFailures.size(), 1u);
    EXPECT_EQ(backupFailures[0], named + " " + std::to_string(kErrorBackupOnRecord));
}

// A caller may choose to leave the record alone when its backup fails.
TEST_F(RecordUpdate, AFailedBackupCanLeaveTheRecordUntouched)
{
    path = folder.Path("x.bak");
    WriteBytes(path, kRecord);
    events.backupFailed = [](const std::string&, unsigned) { return false; };
    // A FileError of its own kind.
    if (const auto error = FailureOf<BackupError>([&] { Update(); })) {
        EXPECT_EQ(error->Path(), path);
        EXPECT_EQ(error->Code(), kErrorBackupIsRecord);
    }
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.bak"});
    EXPECT_EQ(written, 0);
}

// Another name of the record keeps the old content, as with every program
// that saves through a new file; the backup is made all the same.
TEST_F(RecordUpdate, ARecordWithAnotherNameIsUpdatedUnderItsOwn)
{
    WriteBytes(path, kRecord);
    const std::string other = folder.Path("other.txt");
    std::filesystem::create_hard_link(path, other);
    Update();
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(backup), kRecord);
    EXPECT_EQ(ReadBytes(other), kRecord);
}

#ifndef _WIN32
// A record that changes while it is read is left as it now is. (On Windows
// the record is open without sharing while it is read: nobody can write it.)
TEST_F(RecordUpdate, ARecordChangedWhileReadIsLeftAlone)
{
    WriteBytes(path, kRecord);
    const DateRule meddling = [&](const std::string& text, DateValue* oldDate, DateValue* newDate) {
        std::ofstream(path, std::ios::binary | std::ios::app) << "added meanwhile\r\n";
        return kComputed(text, oldDate, newDate);
    };
    const auto error =
        FailureOf<FileError>([&] { UpdateRecord(path, settings, meddling, events); });
    if (error) {
        EXPECT_EQ(error->Code(), kErrorChanged);
    }
    EXPECT_EQ(ReadBytes(path), kRecord + "added meanwhile\r\nadded meanwhile\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
}
#endif

#ifndef _WIN32
// Long unchanged runs are copied from the record inside the system: a record
// cut short meanwhile can no longer give them, and is left as it now is.
TEST_F(RecordUpdate, ARecordCutShortWhileCopiedIsLeftAlone)
{
    std::string body;
    while (body.size() < 200 * 1024)
        body += std::string(70, 'a') + "\r\n";
    WriteBytes(path, kRecord + body);
    const DateRule cutting = [&](const std::string& text, DateValue* oldDate, DateValue* newDate) {
        std::filesystem::resize_file(path, kRecord.size());
        return kComputed(text, oldDate, newDate);
    };
    const std::optional<FileError> failure =
        FailureOf<FileError>([&] { UpdateRecord(path, settings, cutting, events); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Code(), kErrorChanged);
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
}
#endif

// A part of one file appended to another inside the system where it can
// (Linux); where it cannot (Windows), nothing is appended and the caller is
// told to write the bytes itself.
TEST_F(RecordUpdate, APartOfAFileIsCopiedWhereTheSystemCan)
{
    const std::string from = folder.Path("from.bin"), to = folder.Path("to.bin");
    std::string bytes;
    for (int i = 0; bytes.size() < 100 * 1024; ++i)
        bytes += std::to_string(i) + ",";
    WriteBytes(from, bytes);
    {
        File source(from, File::Mode::Read);
        File target(to, File::Mode::CreateNew);
        target.Write("head:", 5);
        const bool copied = target.CopyFrom(source, 1000, 50 * 1024);
#ifdef _WIN32
        EXPECT_FALSE(copied);
#else
        EXPECT_TRUE(copied);
        // Asked for more than the file holds: it changed since it was read.
        const std::optional<FileError> failure =
            FailureOf<FileError>([&] { target.CopyFrom(source, bytes.size() - 10, 20); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Code(), kErrorChanged);
#endif
        target.Close();
    }
#ifdef _WIN32
    EXPECT_EQ(ReadBytes(to), "head:");
#else
    // The ten bytes the source still had went before the failure was seen.
    EXPECT_EQ(ReadBytes(to),
              "head:" + bytes.substr(1000, 50 * 1024) + bytes.substr(bytes.size() - 10));
#endif
}

// Nothing after an end-of-file mark is lost, however long it is.
TEST_F(RecordUpdate, TheBytesAfterAnEndOfFileMarkStay)
{
    std::string tail = "\x1A";
    for (int i = 0; tail.size() < 300 * 1024; ++i)
        tail += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n") +
                std::string(1, static_cast<char>(i));
    WriteBytes(path, "$100\r\n01.02.2003" + tail);
    Update();
    EXPECT_EQ(ReadBytes(path), "$100\r\n15.06.2003\r\n" + tail);
    EXPECT_EQ(ReadBytes(backup), "$100\r\n01.02.2003" + tail);
}

TEST_F(RecordUpdate, LongLinesPassWhole)
{
    const std::string longLine(10 * 1024 * 1024, 'L');
    WriteBytes(path, longLine + "\n$100\n01.02.2003\n" + longLine);
    Update();
    EXPECT_EQ(ReadBytes(path), longLine + "\r\n$100\r\n15.06.2003\r\n" + longLine + "\r\n");
}

TEST_F(RecordUpdate, TheTemporaryFileIsNeverARecordFile)
{
    WriteBytes(path, kRecord);
    settings.m_bMakeBackup = 0;
    std::string seen;
    events.fileWritten = [&] {
        for (const std::string& name : Names())
            seen += name + " ";
    };
    Update();
    EXPECT_EQ(seen, "x.rla ");
}

#ifndef _WIN32
// A link to a record: the file it leads to is updated and keeps its backup
// beside it, and the link stays a link.
// When the user's session ends, every temporary file still being written
// (a record's new content waiting behind a message, a report being saved)
// goes at once, and what wrote it fails from then on: the process may end
// at any moment after.
TEST_F(RecordUpdate, TemporaryFilesAreGivenUpWhenTheSessionEnds)
{
    std::vector<std::string> left;
    {
        TemporaryFile open(folder.Path(), File::Mode::CreateNew, &left);
        open.Content().Write("part", 4);
        TemporaryFile closed(folder.Path(), File::Mode::CreateNew, &left);
        closed.Close();
        ASSERT_EQ(Names().size(), 2u);
        TemporaryFile::GiveUpAll();
        EXPECT_TRUE(Names().empty());
        const auto error = FailureOf<FileError>([&] { open.Content(); });
        if (error) {
            EXPECT_EQ(error->Code(), kErrorSessionEnding);
        }
        EXPECT_THROW(open.Close(), FileError);
    }
    EXPECT_TRUE(left.empty());
    // A file made after that is a file as any other.
    TemporaryFile later(folder.Path());
    later.Content().Write("x", 1);
    later.Close();
}

TEST_F(RecordUpdate, ALinkLeadsToTheRecordItNames)
{
    std::filesystem::create_directory(folder.Path("real"));
    const std::string real = folder.Path("real/x.rla");
    WriteBytes(real, kRecord);
    std::filesystem::create_symlink(real, path);
    Update();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(real), kStamped);
    EXPECT_EQ(ReadBytes(folder.Path("real/x.bak")), kRecord);
    EXPECT_EQ(Names(), (std::vector<std::string>{"real", "x.rla"}));
    // A link to a link to a file, relative, is followed as far as it goes.
    std::filesystem::create_symlink("x.rla", folder.Path("y.rla"));
    UpdateRecord(folder.Path("y.rla"), settings, kComputed, events);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("y.rla")));
    EXPECT_EQ(ReadBytes(folder.Path("real/x.bak")), kStamped);
    // A loop of links is refused with its cause.
    std::filesystem::create_symlink("loop2.rla", folder.Path("loop1.rla"));
    std::filesystem::create_symlink("loop1.rla", folder.Path("loop2.rla"));
    const auto error = FailureOf<FileError>(
        [&] { UpdateRecord(folder.Path("loop1.rla"), settings, kComputed, events); });
    if (error) {
        EXPECT_EQ(error->Code(), static_cast<unsigned>(ELOOP));
    }
}

// The mode the user set stays, and so do the owner and group where the
// process may set them (as root).
#ifndef _WIN32
// A link that another user put among the records leads an update only to a
// file that user could write anyway: a run as root must not rewrite
// /etc/passwd because someone planted notes.rla -> /etc/passwd in a shared
// folder. Every link of a chain counts.
TEST_F(RecordUpdate, ALinkPlantedByAnotherUserLeadsOnlyToWhatTheyMayWrite)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "links and files of another user need root and the account nobody";
    const uid_t other = nobody->pw_uid;
    const uid_t root = 0;
    struct Case
    {
        const char* what;
        std::vector<uid_t> linkOwners; // the named link first
        uid_t fileOwner;
        unsigned fileMode;
        bool followed;
    } cases[] = {
        {"another user's link to root's file", {other}, root, 0644, false},
        {"our own link to root's file", {root}, root, 0644, true},
        {"another user's link to their own file", {other}, other, 0644, true},
        {"another user's link to a file all may write", {other}, root, 0666, true},
        {"our link to another user's link to root's file", {root, other}, root, 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder.Path("d"));
        std::filesystem::create_directory(folder.Path("d"));
        const std::string target = folder.Path("d/target.txt");
        WriteBytes(target, kRecord);
        ASSERT_EQ(::chown(target.c_str(), c.fileOwner, 0), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        std::string next = target;
        for (std::size_t i = c.linkOwners.size(); i-- > 0;) {
            const std::string link = folder.Path("d/link" + std::to_string(i) + ".rla");
            std::filesystem::create_symlink(next, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwners[i], 0), 0);
            next = link;
        }
        if (c.followed) {
            EXPECT_NO_THROW(UpdateRecord(next, settings, kComputed, events));
            EXPECT_EQ(ReadBytes(target), kStamped);
        } else {
            const auto error =
                FailureOf<FileError>([&] { UpdateRecord(next, settings, kComputed, events); });
            if (error) {
                EXPECT_EQ(error->Code(), kErrorForeignLink);
            }
            EXPECT_EQ(ReadBytes(target), kRecord);
            EXPECT_FALSE(PathExists(folder.Path("d/target.bak")));
        }
    }
    EXPECT_EQ(GetSystemErrorText(kErrorForeignLink),
              "Это символическая ссылка на чужой файл; он оставлен как был.\n");
}
#endif

TEST_F(RecordUpdate, PermissionsAndOwnerStay)
{
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        WriteBytes(path, kRecord);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const uid_t owner = geteuid() == 0 ? 4321 : geteuid();
        const gid_t group = geteuid() == 0 ? 4322 : getegid();
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
        Update();
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
        ASSERT_EQ(::stat(backup.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(ReadBytes(path), kStamped);
    }
}
#endif

// A restore puts the backup in the record's place and reads the dates it
// holds; a read-only record, or one without a backup, stays as it is.
TEST_F(RecordUpdate, ARestorePutsTheBackupBackOrLeavesTheRecordAlone)
{
    WriteBytes(path, kRecord);
    Update();
    const RestoredDates restored = RestoreRecordFile(path);
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
    ASSERT_TRUE(restored.date100 && restored.date101);
    EXPECT_EQ(restored.date100->Format(kDateFormat), "01.02.2003");

    const auto refusal = [&] {
        const auto error = FailureOf<FileError>([&] { RestoreRecordFile(path); });
        return error ? error->Code() : 0u;
    };
    EXPECT_EQ(refusal(), kErrorNoBackup);
    Update();
    SetReadOnly(path);
    EXPECT_EQ(refusal(), kErrorReadOnly);
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(backup), kRecord);
#ifndef _WIN32
    // Behind a link: the backup beside the file it leads to goes back there.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const std::string link = folder.Path("link.rla");
    std::filesystem::create_symlink(path, link);
    RestoreRecordFile(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_FALSE(std::filesystem::exists(backup));
#endif
}

// A record that another run holds (it is making the record's backup) is
// left to that run by a restore and by its dry run, whatever the system:
// the hold is a lock that another handle of the file meets.
TEST_F(RecordUpdate, ARestoreLeavesARecordThatAnotherRunHolds)
{
    WriteBytes(path, kStamped);
    WriteBytes(backup, kRecord);
    {
        File held(path, File::Mode::UpdateRecord);
        held.Hold();
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(dryRun);
            const auto error = FailureOf<FileError>([&] { RestoreRecordFile(path, dryRun); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->Code(), kErrorBusy);
        }
    }
    // (Read once the hold is gone: Windows lets no reader in that does not
    // share deletion with the holder.)
    EXPECT_EQ(ReadBytes(path), kStamped);
    EXPECT_EQ(ReadBytes(backup), kRecord);
    RestoreRecordFile(path);
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(RecordUpdate, AnUndoTakesBackOnlyWhatTheUpdateDid)
{
    using Reason = UndoRefused::Reason;
    struct Case
    {
        const char* what;
        bool makeBackup;
        // What happens between the update and its undo.
        std::function<void()> meanwhile;
        std::optional<Reason> refusal;
    };
    const Case cases[] = {
        {"nothing", true, [] {}, std::nullopt},
        {"no backup made", false, [] {}, Reason::NoBackupMade},
        {"the record edited", true, [this] { WriteBytes(path, kStamped + "edited\r\n"); },
         Reason::RecordChanged},
        {"the record replaced by another file", true,
         [this] {
             WriteBytes(folder.Path("new.rla"), kStamped);
             std::filesystem::rename(folder.Path("new.rla"), path);
         },
         Reason::RecordChanged},
        {"the backup removed", true, [this] { std::filesystem::remove(backup); },
         Reason::BackupChanged},
        {"the backup replaced by another file", true,
         [this] {
             WriteBytes(folder.Path("old.bak"), kRecord);
             std::filesystem::rename(folder.Path("old.bak"), backup);
         },
         Reason::BackupChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove(entry.path());
        WriteBytes(path, kRecord);
        settings.m_bMakeBackup = c.makeBackup;
        UndoFacts done;
        UpdateRecord(path, settings, kComputed, events, nullptr, &done);
        c.meanwhile();
        if (!c.refusal) {
            const RestoredDates restored = UndoUpdate(path, done);
            EXPECT_EQ(ReadBytes(path), kRecord);
            EXPECT_EQ(Names(), std::vector<std::string>{"x.rla"});
            ASSERT_TRUE(restored.date101);
            EXPECT_EQ(restored.date101->Format(kDateFormat), "01.02.2003");
            continue;
        }
        const std::vector<std::string> before = Names();
        const std::string record = ReadBytes(path);
        const auto refused = FailureOf<UndoRefused>([&] { UndoUpdate(path, done); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->GetReason(), *c.refusal);
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(ReadBytes(path), record);
    }
}

// A full disk: a tiny tmpfs that holds the record but not a second copy.
// Natively the test mounts it (as root); under Wine, whose programs cannot
// mount, wine-run mounts it and names it in STAMPEL_SMALL_DISK.
class SmallDisk
{
  public:
    explicit SmallDisk(const std::string& folder)
    {
#ifdef _WIN32
        (void)folder;
        if (const char* unixPath = std::getenv("STAMPEL_SMALL_DISK")) {
            m_path = std::string("Z:") + unixPath;
            std::replace(m_path.begin(), m_path.end(), '/', '\\');
        }
#else
        std::filesystem::create_directory(folder);
        if (geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0)
            m_path = folder;
#endif
    }
    ~SmallDisk()
    {
#ifndef _WIN32
        if (!m_path.empty())
            ::umount2(m_path.c_str(), MNT_DETACH);
#endif
    }
    // Empty when there is none.
    const std::string& Path() const
    {
        return m_path;
    }

  private:
    std::string m_path;
};

TEST_F(RecordUpdate, AFullDiskLeavesTheRecordIntact)
{
    SmallDisk disk(folder.Path("small"));
    if (disk.Path().empty())
        GTEST_SKIP() << "no small disk here (mounting one needs root)";
    path = disk.Path() + "/x.rla";
    const std::string record = kRecord + std::string(40 * 1024, 'z') + "\r\n";
    WriteBytes(path, record);
    ASSERT_EQ(ReadBytes(path), record);
    if (const auto error = FailureOf<FileError>([&] { Update(); })) {
#ifdef _WIN32
        EXPECT_EQ(error->Code(), 112u); // ERROR_DISK_FULL
#else
        EXPECT_EQ(error->Code(), static_cast<unsigned>(ENOSPC));
#endif
    }
    EXPECT_EQ(ReadBytes(path), record);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"x.rla"});
    std::filesystem::remove(path);
}
