#pragma once
// The backup of a record: its name (x.rla's is x.bak), the old content
// kept under it as a second name of the old file, the backups one batch
// made, and the patience every step of an update has with a file another
// program holds a moment.

#include "core/BatchCollector.h"
#include "core/Platform.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The records of one batch and the backups it has made: a backup that this
// batch has written is never replaced by another record's (x.rla and x.RLA
// share x.bak where names differ in case), nor is a record of the batch,
// updated or not (a.bak named as a record beside a.rla).
class BatchBackups
{
  public:
    BatchBackups() = default;
    explicit BatchBackups(const std::vector<BatchRecord>& records)
    {
        for (const BatchRecord& record : records)
            if (record.identity.Known())
                m_records.insert(record.identity);
    }
    bool Made(const FileIdentity& backup) const { return m_made.contains(backup); }
    void Add(const FileIdentity& backup) { m_made.insert(backup); }
    // The record about to be updated, as the batch collected it: the file
    // it was then may stand under its backup path by now (another program
    // updated it meanwhile), and that is no other record.
    void Updating(const FileIdentity& record) { m_updating = record; }
    // Whether the file is a record of the batch other than the one being updated.
    bool IsOtherRecord(const FileIdentity& file) const
    {
        return file != m_updating && m_records.contains(file);
    }

    // A dry run makes no backup: it notes where each would stand, and what.
    void Predicted(const std::string& backupPath, const FileIdentity& backup)
    {
        m_predicted[NameKey(backupPath)] = backup;
        Add(backup);
    }
    const FileIdentity* PredictedAt(const std::string& backupPath) const
    {
        const auto found = m_predicted.find(NameKey(backupPath));
        return found == m_predicted.end() ? nullptr : &found->second;
    }

  private:
    std::unordered_set<FileIdentity> m_made;
    std::unordered_set<FileIdentity> m_records;
    FileIdentity m_updating;
    std::unordered_map<std::string, FileIdentity> m_predicted;
};

// Whether a name or path ends in ".rla", in any case: the name of a record.
bool IsRecordName(const std::string& name);

// The record file's path with the last three characters of its name
// replaced by "bak"; a name of fewer than four characters gets ".bak"
// appended, so that a backup never names another file. Characters, not
// bytes: on Linux a name is UTF-8.
std::string BackupPath(const std::string& path);

// How long the steps of one record may wait in all for a file that another
// program holds a moment (a scanner holds one tens to hundreds of
// milliseconds): about a second, in growing pauses. A refusal that lasts
// is never waited for.
class Patience
{
  public:
    // Runs the step (which returns 0 or an error code) until it succeeds,
    // fails for a lasting cause, or the time is used up; its last code.
    template <class Step> unsigned Repeat(const Step& step, bool rightsShown)
    {
        for (;;) {
            const unsigned code = step();
            if (code == 0 || !MayBeMomentary(code, rightsShown) || m_waited >= kBudget)
                return code;
            const unsigned pause = std::min(m_next, kBudget - m_waited);
            Pause(pause);
            m_waited += pause;
            m_next *= 2;
        }
    }
    // Opens the file, as often as the time allows. Raises FileError.
    void Open(std::optional<File>& file, const std::string& path, File::Mode mode, bool rightsShown)
    {
        const unsigned code = Repeat(
            [&]() -> unsigned {
                try {
                    file.emplace(path, mode);
                    return 0;
                } catch (const FileError& error) {
                    return error.Code();
                }
            },
            rightsShown);
        if (code != 0)
            throw FileError(path, code);
    }
    unsigned Rename(const std::string& from, const std::string& to)
    {
        return Repeat([&] { return RenameOver(from, to); }, true);
    }
    bool Waited() const { return m_waited > 0; }

  private:
    static constexpr unsigned kBudget = 1000; // milliseconds
    unsigned m_next = 10;
    unsigned m_waited = 0;
};

// What MakeBackup did.
struct Backup
{
    bool made = false;
    unsigned errorCode = 0; // of the failed step, when not made
    // The older backup's second name, empty when there was none.
    std::string olderBackup;
    // The older backup was read-only, and that had to go for the new one
    // to replace it (Windows).
    bool olderReadOnly = false;
    bool ownerKept = true; // false for a copy that is the process's
    FileIdentity identity; // the file the backup path holds, when made
};

// Makes the backup of the record (whose facts the update read): the old
// file gets a second name, which then replaces any old backup (even a
// read-only one). The older backup keeps a second name of its own until
// the caller knows whether the update succeeded: then it removes that
// name, or puts the older backup back under backupPath. A backup path that
// is the record itself, or a backup this batch made for another record, is
// refused. When not made, every name stands as before.
Backup MakeBackup(const std::string& path, const std::string& backupPath, const FileFacts& record,
                  BatchBackups* batch, std::vector<std::string>& left, Patience& patience);

// What MakeBackup would say without making anything (a dry run): 0, or
// the code of the step that would fail. batch, when given, takes the
// backup as if made.
unsigned PredictBackup(const std::string& backupPath, const FileFacts& record, BatchBackups* batch);

// Removes a name the update made; one that cannot go is named in `left`.
void RemoveMade(const std::string& name, std::vector<std::string>& left);
