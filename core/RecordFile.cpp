#include "core/RecordFile.h"

#include "core/Buffers.h"
#include "core/Platform.h"
#include "core/SameName.h"
#include "core/TemporaryFile.h"

#include <optional>
#include <utility>

namespace {

// Whether a file's first bytes are a byte-order mark (UTF-8, UTF-16 of
// either order): its text is in another encoding, whose bytes a rewrite in
// text mode would corrupt (a line end inside a UTF-16 unit) and whose
// markers the scan would not see.
bool BeginsWithByteOrderMark(std::string_view start)
{
    return start.starts_with("\xEF\xBB\xBF") || start.starts_with("\xFF\xFE") ||
           start.starts_with("\xFE\xFF");
}

// Feeds a whole file through the scanner, up to its end (or, when the new
// content is not wanted, its Ctrl+Z); afterRead(bufferSize) may take the
// output made so far. Small records
// fit a small buffer; a large one gets a larger buffer once the first read
// shows it, for fewer system calls. Not zero-filled: the read fills what is
// used. Page-aligned: a run of unchanged bytes written from it keeps its
// offset in the new file, and the system copies it several times faster
// when the memory is aligned the same.
void ScanFile(File& source, RecordScanner& scanner, bool linesOnly,
              const std::function<void(std::size_t)>& afterRead)
{
    Reused<PageBuffer<kFirstChunk>> first;
    std::optional<Reused<PageBuffer<kLargeChunk>>> large;
    std::size_t chunk = kFirstChunk;
    char* buffer = first->Data();
    bool atStart = true;
    while (!(linesOnly && scanner.Ended())) {
        const std::size_t got = source.Read(buffer, chunk);
        if (got == 0)
            break;
        if (atStart && BeginsWithByteOrderMark(std::string_view(buffer, got)))
            throw FileError(source.Path(), kErrorNotCp1251);
        atStart = false;
        scanner.Feed(std::string_view(buffer, got));
        if (got == chunk && chunk < kLargeChunk) {
            chunk = kLargeChunk;
            buffer = large.emplace()->Data();
        }
        afterRead(chunk);
    }
    scanner.Finish();
}

} // namespace

namespace {

// Writes the record's new content into target, long unchanged runs copied
// inside the system where it can; returns whether target keeps the
// record's owner.
bool WriteNewContent(File& source, TemporaryFile& target, const Settings& settings,
                     const DateRule& rule, FileDates& dates)
{
    Reused<std::string> reused;
    std::string& output = *reused;
    output.clear();
    output.reserve(kFirstChunk + kFirstChunk / 8);
    RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                          output);
    // A long run of unchanged bytes is copied from the record to the new
    // file inside the system, as a copy program does, instead of being
    // written back from the buffer.
    bool copyInSystem = true; // until the system says it cannot
    scanner.SetRunWriter([&](std::string_view run, std::uint64_t offset) {
        target.Content().Write(output.data(), output.size());
        output.clear();
        if (copyInSystem)
            copyInSystem = target.Content().CopyFrom(source, offset, run.size());
        if (!copyInSystem)
            target.Content().Write(run.data(), run.size());
    });
    const auto takeOutput = [&](std::size_t chunk) {
        if (output.size() >= chunk) {
            target.Content().Write(output.data(), output.size());
            output.clear();
        }
    };
    ScanFile(source, scanner, false, takeOutput);
    target.Content().Write(output.data(), output.size());
    const bool ownerKept = target.Content().TakeSettingsOf(source);
    target.Close();
    return ownerKept;
}

// The new content could not take the record's place (placeError): the
// record stays as it was, and so must its backup: the new one holds what
// the record still holds, the older one is the way back from an earlier
// run. Raises the failure.
[[noreturn]] void KeepBackupsAsTheyWere(const std::string& path, unsigned placeError,
                                        const Backup& backup, const std::string& backupPath,
                                        std::vector<std::string>& left, Patience& patience)
{
    const std::string& older = backup.olderBackup;
    const bool putBack = older.empty() || patience.Rename(older, backupPath) == 0;
    if (backup.olderReadOnly)
        ForbidReplacingAgain(putBack ? backupPath : older);
    if (!putBack)
        throw OlderBackupKeptError(path, placeError, older);
    // Only the file this update made: another program may have put its own
    // there meanwhile.
    if (backup.made && older.empty() &&
        RemoveFileIf(backupPath, backup.identity) == kErrorOtherFile)
        left.push_back(backupPath);
    throw FileError(path, placeError);
}

// Tells the caller what a successful update did.
void TellDone(const RecordUpdateEvents& events, const Backup& backup, const std::string& backupPath,
              const std::string& record, const FileFacts& facts, bool ownerKept, UndoFacts* undo)
{
    if (events.otherNames && facts.links > 1)
        events.otherNames(record);
    if (events.ownerNotKept) {
        if (!ownerKept)
            events.ownerNotKept(record);
        if (backup.made && !backup.ownerKept)
            events.ownerNotKept(backupPath);
    }
    if (undo) {
        *undo = {};
        undo->backupMade = backup.made;
        if (backup.made) {
            undo->backupPath = backupPath;
            FileFacts made;
            if (LookAt(backupPath, made, false))
                undo->backup = made.identity;
        }
        LookAt(record, undo->record, false);
    }
}

// The update; the names it made and could not remove go to `left`.
FileDates Update(const std::string& path, const Settings& settings, const DateRule& rule,
                 const RecordUpdateEvents& events, BatchBackups* batch, UndoFacts* undo,
                 ChangedFolders& changed, std::vector<std::string>& left)
{
    FileDates dates;
    Patience patience;
    {
        std::optional<File> held;
        patience.Open(held, path, File::Mode::UpdateRecord, false);
        File& source = *held;
        // Another run of ours meets the record busy until it has its new
        // content: two runs never stamp one record at once.
        source.Hold();
        // Behind a link: the record is the file it leads to, and its new
        // content and its backup go beside that file.
        const std::string& record = source.Path();
        const FileFacts facts = source.Facts();
        // Rewriting through a new file would get round the protection.
        if (facts.readOnly)
            throw FileError(path, kErrorReadOnly);

        // From here on names change in the record's folder, whether the
        // update succeeds or goes back to what was there.
        changed.Add(FolderOf(record));
        TemporaryFile target(FolderOf(record), File::Mode::CreatePrivate, &left);
        const bool ownerKept = WriteNewContent(source, target, settings, rule, dates);
        // What was read must still be what stands there.
        if (!IsAsRead(record, facts))
            throw FileError(path, kErrorChanged);

        Backup backup;
        std::string backupPath;
        if (settings.m_bMakeBackup) {
            backupPath = BackupPath(record);
            backup = MakeBackup(record, backupPath, facts, batch, left, patience);
            if (!backup.made && events.backupFailed &&
                !events.backupFailed(backupPath, backup.errorCode))
                throw BackupError(backupPath, backup.errorCode);
        }

        // Held through the backup, so that another run (another copy of the
        // program, on Windows too) never makes one of the same file; let go
        // only for the rename over it, which Windows refuses to an open file.
        source.LetRename();
        // Whoever held a file meanwhile may have been an editor that saved
        // a newer record: it is not replaced by what was read before.
        const unsigned placeError = patience.Waited() && !IsAsRead(record, facts)
                                        ? kErrorChanged
                                        : patience.Rename(target.Path(), record);
        if (placeError != 0)
            KeepBackupsAsTheyWere(path, placeError, backup, backupPath, left, patience);
        target.Placed();
        if (!backup.olderBackup.empty())
            RemoveMade(backup.olderBackup, left);
        TellDone(events, backup, backupPath, record, facts, ownerKept, undo);
    }
    if (!left.empty() && events.namesLeft)
        events.namesLeft(left);
    if (events.fileWritten)
        events.fileWritten();
    return dates;
}

} // namespace

bool IsAsRead(const std::string& path, const FileFacts& read, bool followLinks)
{
    FileFacts now;
    return LookAt(path, now, followLinks) && now.identity == read.identity &&
           now.size == read.size && now.modified == read.modified;
}

FileDates UpdateRecord(const std::string& path, const Settings& settings, const DateRule& rule,
                       const RecordUpdateEvents& events, BatchBackups* batch, UndoFacts* undo,
                       ChangedFolders* changed)
{
    std::vector<std::string> left;
    ChangedFolders alone;
    try {
        const FileDates dates =
            Update(path, settings, rule, events, batch, undo, changed ? *changed : alone, left);
        alone.SyncOrThrow();
        return dates;
    } catch (...) {
        // The failure at hand is what the caller hears of; the names are
        // put on the disk as far as they can be.
        alone.Sync();
        if (left.empty())
            throw;
        throw NamesLeftError(std::current_exception(), std::move(left));
    }
}

namespace {

// The dates the record holds, as the update would read and replace them;
// seen, when given, takes whether each attribute's date line was read.
FileDates ScanDates(File& source, const Settings& settings, const DateRule& rule,
                    RestoredDates* seen = nullptr)
{
    FileDates dates;
    std::string output;
    RecordScanner scanner(settings.m_bReplace100 != 0, settings.m_bReplace101 != 0, rule, dates,
                          output);
    // The new content is not kept: long runs are dropped unseen.
    scanner.SetRunWriter([&output](std::string_view, std::uint64_t) { output.clear(); });
    ScanFile(source, scanner, true, [&output](std::size_t) { output.clear(); });
    if (seen) {
        if (scanner.Saw100())
            seen->date100 = dates.dtOld100;
        if (scanner.Saw101())
            seen->date101 = dates.dtOld101;
    }
    return dates;
}

// The same, of the record under path.
FileDates ReadDates(const std::string& path, const Settings& settings, const DateRule& rule,
                    RestoredDates* seen = nullptr)
{
    File source(path, File::Mode::ReadRecord);
    const FileDates dates = ScanDates(source, settings, rule, seen);
    source.Close();
    return dates;
}

} // namespace

FileDates PreviewRecordFile(const std::string& path, const Settings& settings, const DateRule& rule,
                            const RecordUpdateEvents& events, BatchBackups* batch)
{
    Patience patience;
    std::optional<File> held;
    patience.Open(held, path, File::Mode::ReadRecord, false);
    File& source = *held;
    if (source.HeldByAnother())
        throw FileError(path, kErrorBusy);
    const std::string& record = source.Path();
    const FileFacts facts = source.Facts();
    if (facts.readOnly)
        throw FileError(path, kErrorReadOnly);
    // Where the new content and the backup would be made and renamed.
    if (const unsigned code = MayChangeNamesIn(FolderOf(record)))
        throw FileError(path, code);
    const FileDates dates = ScanDates(source, settings, rule);
    if (settings.m_bMakeBackup) {
        const std::string backupPath = BackupPath(record);
        const unsigned code = PredictBackup(backupPath, facts, batch);
        if (code != 0 && events.backupFailed && !events.backupFailed(backupPath, code))
            throw BackupError(backupPath, code);
    }
    if (events.otherNames && facts.links > 1)
        events.otherNames(record);
    return dates;
}

std::string FolderNames::Listed::Key(const std::string& name) const
{
    return ignoresCase ? FoldCase(NameKey(name)) : NameKey(name);
}

bool FolderNames::OtherFileHasBackupPath(const std::string& record, const FileIdentity& recordFile,
                                         const FileIdentity& backupFile)
{
    const std::string folder = FolderOf(record);
    auto listed = m_folders.find(folder);
    if (listed == m_folders.end()) {
        // A folder that ignores case (a FAT stick or a Windows share on
        // Linux) makes x.bak and X.BAK one name.
        Listed names{{}, FolderIgnoresCase(PathExists(record) ? record : BackupPath(record))};
        for (FolderEntry& entry : ListFolder(folder.empty() ? "." : folder))
            if (!entry.isFolder)
                names.byBackup[names.Key(BackupPath(entry.name))].push_back(std::move(entry.name));
        listed = m_folders.emplace(folder, std::move(names)).first;
    }
    const Listed& names = listed->second;
    const auto sharing = names.byBackup.find(names.Key(BackupPath(record.substr(folder.size()))));
    if (sharing == names.byBackup.end())
        return false;
    // A name gone since the folder was listed (a backup restored meanwhile)
    // owns nothing any more.
    for (const std::string& name : sharing->second) {
        FileFacts file;
        if (LookAt(folder + name, file, true) && file.identity != recordFile &&
            file.identity != backupFile)
            return true;
    }
    return false;
}

RestoredDates RestoreRecordFile(const std::string& path, bool dryRun, FolderNames* folders,
                                ChangedFolders* changed)
{
    // A link leads to the record it names, and the backup stands beside it.
    const std::string record = ResolvedPath(path);
    const std::string backupPath = BackupPath(record);
    FileFacts backup;
    if (!LookAt(backupPath, backup, false) || !backup.regular)
        throw FileError(path, kErrorNoBackup);
    FileFacts current;
    const bool exists = LookAt(record, current, false);
    if (exists && (!current.regular || current.readOnly))
        throw FileError(path, current.regular ? kErrorReadOnly : kErrorNotRegularFile);
    // x.bak given as the record, or a backup that is another name of the
    // record: a rename onto itself would do nothing and say it restored.
    if (exists && current.identity == backup.identity)
        throw FileError(path, kErrorBackupIsItself);
    // x.rla's backup may be x.RLA's or x.txt's: putting it back could give
    // one file another's content.
    if (folders && folders->OtherFileHasBackupPath(
                       record, exists ? current.identity : FileIdentity{}, backup.identity))
        throw FileError(path, kErrorBackupOfAnother);
    // Held as an update holds it, up to the rename: a run that stamps the
    // record meanwhile meets it busy, and a record such a run holds is left
    // to it (its backup is being made; a rename now could take the only
    // copy of what this restore puts back).
    std::optional<File> held;
    if (exists) {
        Patience patience;
        patience.Open(held, record, dryRun ? File::Mode::ReadRecord : File::Mode::UpdateRecord,
                      false);
        if (dryRun && held->HeldByAnother())
            throw FileError(path, kErrorBusy);
        if (!dryRun)
            held->Hold();
    }

    // The dates the backup holds, read as the update reads them; a date
    // line that is no date does not stop a restore.
    RestoredDates restored;
    const DateRule reading = [](const std::string& text, DateValue* oldDate, DateValue*) {
        try {
            *oldDate = ParseDate(text);
        } catch (const DateTextError&) {
            *oldDate = DateValue(0.0, DateValue::invalid);
        }
        return text;
    };
    try {
        ReadDates(backupPath, Settings(), reading, &restored);
    } catch (const FileError& error) {
        // A file of another encoding, backed up by a program that still
        // rewrote such files: putting it back is the way to get it whole.
        if (error.Code() != kErrorNotCp1251)
            throw;
    }
    if (dryRun) {
        // The one step a restore takes is a rename in the record's folder.
        if (const unsigned code = MayChangeNamesIn(FolderOf(record)))
            throw FileError(path, code);
        return restored;
    }
    if (held)
        held->LetRename();
    if (const unsigned error = RenameOver(backupPath, record))
        throw FileError(path, error);
    ChangedFolders alone;
    (changed ? *changed : alone).Add(FolderOf(record));
    alone.SyncOrThrow();
    return restored;
}

RestoredDates UndoUpdate(const std::string& path, const UndoFacts& done, ChangedFolders* changed)
{
    if (!done.backupMade)
        throw UndoRefused(UndoRefused::Reason::NoBackupMade);
    if (!IsAsRead(path, done.record, true))
        throw UndoRefused(UndoRefused::Reason::RecordChanged);
    FileFacts backup;
    if (!LookAt(done.backupPath, backup, false) || backup.identity != done.backup)
        throw UndoRefused(UndoRefused::Reason::BackupChanged);
    return RestoreRecordFile(path, false, nullptr, changed);
}
