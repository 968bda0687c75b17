#include "core/Backup.h"

#include "core/Buffers.h"
#include "core/TemporaryFile.h"

namespace {

// Where a path's last name begins.
std::size_t NameStart(const std::string& path)
{
    return FolderOf(path).size();
}

// Where the last `count` characters of a name begin, or npos when it has
// fewer. A name is UTF-8, and a character may take several bytes.
std::size_t LastCharacters(const std::string& path, std::size_t nameStart, std::size_t count)
{
    std::size_t at = path.size();
    for (std::size_t seen = 0; seen < count; ++seen) {
        if (at == nameStart)
            return std::string::npos;
        --at;
        while (at > nameStart && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80)
            --at;
    }
    return at;
}

// Gives a file another name in folder, a fresh temporary one.
unsigned LinkUnderFreshName(const std::string& existing, const std::string& folder,
                            std::string& name, Patience& patience)
{
    unsigned code = kErrorNameTaken;
    for (int attempt = 0; code == kErrorNameTaken && attempt <= 100; ++attempt) {
        name = TemporaryName(folder);
        code = patience.Repeat([&] { return LinkFile(existing, name); }, true);
    }
    return code;
}

// A copy of a file beside it under a fresh temporary name, with its
// permissions and time (`ownerKept` tells whether the copy is the file
// owner's too).
unsigned CopyUnderFreshName(const std::string& path, const std::string& folder, std::string& name,
                            bool& ownerKept, std::vector<std::string>& left, Patience& patience)
{
    try {
        TemporaryFile copy(folder, File::Mode::CreatePrivate, &left);
        std::optional<File> source;
        patience.Open(source, path, File::Mode::ReadRecord, true);
        Reused<PageBuffer<kLargeChunk>> buffer;
        while (const std::size_t got = source->Read(buffer->Data(), kLargeChunk))
            copy.Content().Write(buffer->Data(), got);
        ownerKept = copy.Content().TakeSettingsOf(*source);
        copy.Content().TakeTimeOf(source->Facts());
        copy.Close();
        name = copy.Path();
        copy.Placed();
        return 0;
    } catch (const FileError& error) {
        return error.Code();
    }
}

// The record's old content under a second name beside it: a hard link, or,
// where the file system has none, a copy with the record's permissions and
// time (then `copied` is set, and `ownerKept` tells whether the copy is
// the record's owner's too).
unsigned SecondName(const std::string& path, std::string& name, bool& copied, bool& ownerKept,
                    std::vector<std::string>& left, Patience& patience)
{
    copied = false;
    ownerKept = true;
    const std::string folder = FolderOf(path);
    if (LinkUnderFreshName(path, folder, name, patience) == 0)
        return 0;
    const unsigned code = CopyUnderFreshName(path, folder, name, ownerKept, left, patience);
    copied = code == 0;
    return code;
}

} // namespace

void RemoveMade(const std::string& name, std::vector<std::string>& left)
{
    if (RemoveFile(name) != 0)
        left.push_back(name);
}

namespace {

// Why a backup of the record may not replace the file that stands under
// its backup path, or 0. Decided by what the system says the files are: on
// Windows x.BAK has the backup path x.bak, and that is the same file.
unsigned BackupRefusal(const FileFacts& old, const FileFacts& record, const BatchBackups* batch)
{
    return old.identity == record.identity               ? kErrorBackupIsRecord
           : batch && batch->Made(old.identity)          ? kErrorBackupTaken
           : batch && batch->IsOtherRecord(old.identity) ? kErrorBackupOnRecord
                                                         : 0;
}

} // namespace

unsigned PredictBackup(const std::string& backupPath, const FileFacts& record, BatchBackups* batch)
{
    // A backup this dry run would have made stands there by now.
    const FileIdentity* predicted = batch ? batch->PredictedAt(backupPath) : nullptr;
    FileFacts old;
    unsigned code = 0;
    if (predicted) {
        old.identity = *predicted;
        code = BackupRefusal(old, record, batch);
    } else if (LookAt(backupPath, old, false)) {
        code = BackupRefusal(old, record, batch);
        if (code == 0 && old.folder)
            code = kErrorRenameOntoFolder;
    }
    if (code == 0 && batch)
        batch->Predicted(backupPath, record.identity);
    return code;
}

Backup MakeBackup(const std::string& path, const std::string& backupPath, const FileFacts& record,
                  BatchBackups* batch, std::vector<std::string>& left, Patience& patience)
{
    Backup backup;
    FileFacts old;
    const bool exists = LookAt(backupPath, old, false);
    backup.errorCode = exists ? BackupRefusal(old, record, batch) : 0;
    // A second name of the record's file under its backup name, which is
    // no other spelling of the record's own: another run has just made its
    // backup and is about to put the new content in place (on Windows it
    // must let go of the file for that rename, and this run took it).
    if (backup.errorCode == kErrorBackupIsRecord && old.links > 1 &&
        !SamePlace(ResolvedPath(path), ResolvedPath(backupPath)))
        backup.errorCode = kErrorBusy;
    if (backup.errorCode != 0)
        return backup;

    // The second name replaces the old backup in one step: the backup path
    // holds the older backup or this one, never a part of either.
    std::string second;
    bool copied = false;
    backup.errorCode = SecondName(path, second, copied, backup.ownerKept, left, patience);
    if (backup.errorCode != 0)
        return backup;
    // The older backup is the only way back from an earlier run: it keeps a
    // second name until the record holds its new content. A second name of
    // the same file where links exist, else a copy of it: either way the
    // backup path holds a whole backup at every moment, whenever the
    // process dies. Anything but a file there (a folder named x.bak) is no
    // backup: the rename below fails on it, and it stays where it is.
    if (exists && old.regular) {
        const std::string folder = FolderOf(backupPath);
        unsigned code = LinkUnderFreshName(backupPath, folder, backup.olderBackup, patience);
        bool olderOwnerKept = true;
        if (code != 0)
            code = CopyUnderFreshName(backupPath, folder, backup.olderBackup, olderOwnerKept, left,
                                      patience);
        if (code != 0) {
            RemoveMade(second, left);
            backup.olderBackup.clear();
            backup.errorCode = code;
            return backup;
        }
    }
    // Windows replaces no read-only file, and the attribute belongs to the
    // file, not to a name: it is taken off only a backup that has no other
    // name than its own (and ours), and it comes back if the update fails.
    if (exists && old.readOnly && old.links == 1)
        backup.olderReadOnly = AllowReplacing(backupPath) == 0;
    backup.errorCode = patience.Rename(second, backupPath);
    if (backup.errorCode != 0) {
        RemoveMade(second, left);
        if (!backup.olderBackup.empty())
            RemoveMade(backup.olderBackup, left);
        if (backup.olderReadOnly)
            ForbidReplacingAgain(backupPath);
        backup.olderBackup.clear();
        return backup;
    }
    // A rename between two names of one file (the backup path already
    // names the record's old file, made by another program's run a moment
    // ago) changes nothing and leaves our name standing.
    if (PathExists(second))
        RemoveMade(second, left);
    // A second name is the record's old file itself; a copy is a file of its own.
    FileFacts made;
    backup.identity = copied && LookAt(backupPath, made, false) ? made.identity : record.identity;
    if (batch)
        batch->Add(backup.identity);
    backup.made = true;
    return backup;
}

bool IsRecordName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return end == ".rla";
}

std::string BackupPath(const std::string& path)
{
    const std::size_t nameStart = NameStart(path);
    const std::size_t lastThree = LastCharacters(path, nameStart, 3);
    // A short name has no three characters to spare: the backup would be
    // named after nothing of it, or after the folder above.
    if (lastThree == std::string::npos || lastThree == nameStart)
        return path + ".bak";
    std::string backup;
    backup.reserve(lastThree + 3);
    return backup.append(path, 0, lastThree).append("bak");
}
