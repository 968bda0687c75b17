#pragma once
// The update of one record file: the date lines after the "$100" and "$101"
// markers get new dates, the old file may become a backup, and the file is
// rewritten in text mode (every line end CR LF, a final one always).

#include "core/Backup.h"
#include "core/ChangedFolders.h"
#include "core/Platform.h"
#include "core/RecordScanner.h"
#include "core/Settings.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// What the update tells its caller on the way.
struct RecordUpdateEvents
{
    // The backup could not be made; returns whether the update goes on
    // without it (else it ends with BackupError, the record untouched).
    // Without this callback the update goes on.
    std::function<bool(const std::string& backupPath, unsigned errorCode)> backupFailed;
    // The record file holds its new content.
    std::function<void()> fileWritten;
    // A file the update wrote (the record's new content, or a backup made
    // as a copy) could not keep the record's owner or group: it belongs to
    // whoever ran the update now, without set-user-ID and set-group-ID bits.
    std::function<void(const std::string& path)> ownerNotKept;
    // The record has its new content, but names the update made could not
    // be removed (the older backup's second name, held by another program
    // when the update went on without a new backup, or when it was done):
    // they still stand beside the record.
    std::function<void(const std::vector<std::string>& names)> namesLeft;
    // The record had other names (hard links) beside the one updated: the
    // new content is a new file, so they keep the old content (as a
    // snapshot's links must).
    std::function<void(const std::string& path)> otherNames;
};

// What an undo of one update needs: the backup the update made (its path
// and the file it is), and the record as the update wrote it (its size and
// time).
struct UndoFacts
{
    bool backupMade = false;
    std::string backupPath;
    FileIdentity backup;
    FileFacts record;
};

// The backup could not be made and the caller chose to leave the record
// untouched; Path() is the backup path.
class BackupError : public FileError
{
  public:
    using FileError::FileError;
};

// The record could not be replaced (Code() tells why) after its backup had
// replaced an older one, and the older backup could not be put back under
// its name either: it is kept under KeptAs().
class OlderBackupKeptError : public FileError
{
  public:
    OlderBackupKeptError(const std::string& path, unsigned code, std::string keptAs)
        : FileError(path, code), m_keptAs(std::move(keptAs))
    {
    }
    const std::string& KeptAs() const { return m_keptAs; }

  private:
    std::string m_keptAs;
};

// An update failed, for the reason Cause() holds, and could not remove
// every name it had made: Names() still stand.
class NamesLeftError : public std::runtime_error
{
  public:
    NamesLeftError(std::exception_ptr cause, std::vector<std::string> names)
        : std::runtime_error("names left"), m_cause(std::move(cause)), m_names(std::move(names))
    {
    }
    const std::exception_ptr& Cause() const { return m_cause; }
    const std::vector<std::string>& Names() const { return m_names; }

  private:
    std::exception_ptr m_cause;
    std::vector<std::string> m_names;
};

// Whether the file under path is still the one read earlier: the same
// file, size and time of its last change (the update's check before it
// replaces a record, the undo's before it puts a backup back). followLinks:
// of what a link there leads to.
bool IsAsRead(const std::string& path, const FileFacts& read, bool followLinks = false);

// Updates one record file. Only a regular file the user may write is a
// record; a symbolic link leads to the record it points to, which is
// updated, the link staying a link. The new content goes to a temporary
// file beside the record first, with the record's permissions, so that any
// failure (a line that is no date, a full disk, a locked file) leaves the
// record exactly as it was. The backup is a second name of the old file,
// made before the new file is renamed over the record: whenever the process
// dies, the record stands under its name with its whole old or whole new
// content, and the backup holds a whole old content. Raises FileError (with
// the code of the failed step), BackupError or RecordDateError, which
// NamesLeftError wraps when a name the update made could not be removed.
// batch, when given, keeps the backups of one batch apart; undo, when
// given, takes what an undo of this update needs (it costs one more look at
// the record and its backup). The new content and any copy are on the disk
// before they take their names; the folder whose names changed goes to
// `changed`, for the run to sync once at its end, or without it is synced
// before the update returns (a failure of that raises FileError naming the
// folder).
FileDates UpdateRecord(const std::string& path, const Settings& settings, const DateRule& rule,
                       const RecordUpdateEvents& events = {}, BatchBackups* batch = nullptr,
                       UndoFacts* undo = nullptr, ChangedFolders* changed = nullptr);

// What UpdateRecord would do, without writing anything (a dry run): the
// same checks in the same order, short of writing (a record another run
// holds, read-only, in a folder where no name may change, its lines, its
// backup), the same events (a backup that could not be made, other
// names), the dates it would set. Raises as UpdateRecord does. What only
// writing can find is not found: a full disk, an access list or attribute
// the file system refuses, an owner that cannot be kept. batch, when
// given, takes the backups as if made, so that a second record sharing
// one is refused as in the real run.
FileDates PreviewRecordFile(const std::string& path, const Settings& settings, const DateRule& rule,
                            const RecordUpdateEvents& events = {}, BatchBackups* batch = nullptr);

// The dates a record holds again after a restore, as the update reads them
// (the date line after each "$100" before the first "$101", and after that
// "$101"): none where the record has no such date line. A date line that is
// no date gives an invalid value.
struct RestoredDates
{
    std::optional<DateValue> date100;
    std::optional<DateValue> date101;
};

// The names of the folders a restore works in, so that it can tell whether
// a backup may belong to another file: names share a backup path when they
// differ only in their last three characters (a.rla, a.txt, a.BAK), or
// only in case where the system ignores case. Each folder is listed once,
// at its first record.
class FolderNames
{
  public:
    // Whether a file of the record's folder, other than the record and the
    // backup themselves (told by what they are, not by their names), has
    // the record's backup path. Raises FileError when the folder cannot be
    // listed.
    bool OtherFileHasBackupPath(const std::string& record, const FileIdentity& recordFile,
                                const FileIdentity& backupFile);

  private:
    // The names of one folder's files by their backup path's key.
    struct Listed
    {
        std::unordered_map<std::string, std::vector<std::string>> byBackup;
        bool ignoresCase;
        std::string Key(const std::string& name) const;
    };
    std::unordered_map<std::string, Listed> m_folders;
};

// Puts the record's backup in its place, in one rename: the record stands
// under its name with its whole current or whole old content at every
// moment, and the backup is gone afterwards. The record is held as an
// update holds it (File::Hold): one that another run is updating is left
// alone (kErrorBusy), a dry run saying so too. A symbolic link leads to the
// record it names, whose backup stands beside it. Refused, with the record
// untouched: no backup (kErrorNoBackup), a backup that is the record itself
// (kErrorBackupIsItself), a record that is no regular file or read-only,
// and, when folders are given, a backup that another file of the folder
// may own (kErrorBackupOfAnother). dryRun: only says what would be
// restored. The record's folder goes to `changed`, or without it is synced
// before the restore returns, as UpdateRecord does. Raises FileError.
RestoredDates RestoreRecordFile(const std::string& path, bool dryRun = false,
                                FolderNames* folders = nullptr, ChangedFolders* changed = nullptr);

// An undo left the record alone: what the update did is no longer there.
class UndoRefused : public std::runtime_error
{
  public:
    enum class Reason {
        NoBackupMade,  // the update made no backup (or failed)
        RecordChanged, // the record is no longer what the update wrote
        BackupChanged, // the backup is gone or another file
    };
    explicit UndoRefused(Reason reason) : std::runtime_error("undo refused"), m_reason(reason) {}
    Reason GetReason() const { return m_reason; }

  private:
    Reason m_reason;
};

// Undoes one update (done: what UpdateRecord told of it): puts its backup
// back in the record's place as RestoreRecordFile does, but only while the
// record is still what the update wrote and the backup still the file it
// made; never what merely happens to lie there. Raises UndoRefused, with
// everything untouched, or what RestoreRecordFile raises; `changed` as there.
RestoredDates UndoUpdate(const std::string& path, const UndoFacts& done,
                         ChangedFolders* changed = nullptr);
