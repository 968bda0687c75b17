#pragma once
// The few operating-system services that the portable core needs, with one
// implementation per system (PlatformWin32.cpp, PlatformPosix.cpp).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Seconds since 1 January 1970 (UTC), now.
std::int64_t CurrentTime();

// Local broken-down time of a moment; false when the system cannot convert it.
bool LocalTimeFields(std::int64_t seconds, std::tm& fields);

// The running executable's full path, however long.
std::string GetExePath();
// The folder of the running executable, with its trailing separator.
std::string GetExeFolder();
// The folder where the user's own settings of this program belong, with its
// trailing separator, not necessarily made yet: on Windows "Stampel" in the
// roaming application data (%APPDATA%), elsewhere in $XDG_CONFIG_HOME or
// ~/.config. Empty when the system names no such place.
std::string UserSettingsFolder();

// The text for an error code, ending in its line break; empty for 0 and for
// a code without text. The program's own codes below give the program's
// words; any other code the system's (Windows: FormatMessage, in the user's
// language; elsewhere our Russian texts of the common causes, then the C
// library's).
std::string GetSystemErrorText(unsigned code);

// Causes that no system call reports. Windows keeps bit 29 of an error code
// for programs' own codes, so these never meet a system's code.
inline constexpr unsigned kErrorNotRegularFile = 0x20000001; // a folder, device, FIFO...
inline constexpr unsigned kErrorBackupIsRecord = 0x20000002; // the backup path names the record
inline constexpr unsigned kErrorBackupTaken = 0x20000003; // another record's backup of this batch
inline constexpr unsigned kErrorReadOnly = 0x20000004;    // the user may not write the record
inline constexpr unsigned kErrorChanged = 0x20000005;     // changed while it was being read
inline constexpr unsigned kErrorReportOnRecord =
    0x20000006;                                        // a report would replace a record or backup
inline constexpr unsigned kErrorNoBackup = 0x20000007; // a restore finds no backup
inline constexpr unsigned kErrorBackupOfAnother =
    0x20000008; // a restore's backup may be another file's of its folder
inline constexpr unsigned kErrorBackupIsItself =
    0x20000009;                                    // a restore's backup is the record itself
inline constexpr unsigned kErrorBusy = 0x2000000A; // another run of ours is updating the file
inline constexpr unsigned kErrorSettingsNotKept =
    0x2000000B; // an ACL or extended attribute cannot be given to the new file
inline constexpr unsigned kErrorPlantedLink =
    0x2000000C; // a symbolic link in a folder where others may put names
inline constexpr unsigned kErrorNotWindowsName =
    0x2000000D; // bytes that are no UTF-16 name, so no file of Windows
inline constexpr unsigned kErrorNotCp1251 =
    0x2000000E; // a record that begins with a byte-order mark: another encoding
inline constexpr unsigned kErrorForeignLink =
    0x2000000F; // a symbolic link that someone else may have put there, to a file not theirs
inline constexpr unsigned kErrorBackupOnRecord =
    0x20000010; // the backup path names another record of the batch
inline constexpr unsigned kErrorOtherFile =
    0x20000012; // a name no longer names the file the update made
inline constexpr unsigned kErrorSessionEnding =
    0x20000011; // the user's session ends: work in progress was given up
inline constexpr unsigned kErrorReportOnStandardFile =
    0x20000013; // a report would replace the file the run's input or output is

// A file step that failed, with the system's error code of that step.
class FileError : public std::runtime_error
{
  public:
    FileError(const std::string& path, unsigned code);
    const std::string& Path() const { return m_path; }
    unsigned Code() const { return m_code; }

  private:
    std::string m_path;
    unsigned m_code;
};

// Which file a name leads to, as the system tells it: the device (Windows:
// the volume) and the file's number on it.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    // Some network servers give every file the number 0: such a file's
    // identity is unknown, and equal to no other.
    bool Known() const { return index != 0; }
    bool operator==(const FileIdentity& other) const = default;
    auto operator<=>(const FileIdentity& other) const = default;
};

// A batch keeps the files it met in hash sets: one per record, so a tree's
// ordering would cost more than the look-up.
template <> struct std::hash<FileIdentity>
{
    std::size_t operator()(const FileIdentity& file) const noexcept
    {
        return static_cast<std::size_t>(file.index * 0x9E3779B97F4A7C15u ^ file.device);
    }
};

// What the system says about one file.
struct FileFacts
{
    FileIdentity identity;
    bool regular = false; // a plain file: no folder, device, FIFO, socket
    bool folder = false;
    bool readOnly = false; // the user may not write it
    bool link = false;     // a symbolic link, seen as itself
    std::uint64_t size = 0;
    // When it was last written, as the system counts: on POSIX seconds and
    // the nanoseconds within the second apart (their sum in nanoseconds
    // overflows after the year 2262); on Windows 100-ns ticks, part 0.
    struct Time
    {
        std::int64_t whole = 0;
        std::int64_t part = 0;
        bool operator==(const Time& other) const = default;
    } modified;
    // What the user set on it: POSIX mode bits, owner and group; Windows
    // attributes in mode.
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned links = 1; // how many names the file has
    // When it was made, on Windows (100-ns ticks); a new content keeps it.
    std::int64_t created = 0;
};

// An open file, closed when it goes. Opened without sharing on Windows, so
// a file that another program holds open cannot be opened, and nobody else
// can open ours meanwhile. Every failure raises FileError.
class File
{
  public:
    enum class Mode {
        Read,          // an existing file
        ReadRecord,    // an existing regular file, behind any symbolic link
        UpdateRecord,  // as ReadRecord, opened for an update, which holds it (Hold)
        CreateOrEmpty, // a new file, or an existing one emptied
        CreateNew,     // a new file; fails when the name is taken
        CreatePrivate  // as CreateNew, readable by its owner alone until TakeSettingsOf
    };

    // ReadRecord follows a symbolic link to the file it points to (Path()
    // names that file then) and refuses anything that is not a regular
    // file with kErrorNotRegularFile, without ever waiting on it (a FIFO,
    // a device); Facts() tells what it is.
    File(const std::string& path, Mode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to size bytes; 0 only at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    void Write(const char* data, std::size_t size);
    // Appends length bytes of source, from offset on, copied inside the
    // system (Linux: copy_file_range), so that they never pass through the
    // process. False, with nothing copied, where the system cannot do that
    // for these files: the caller writes the bytes itself. Raises FileError,
    // kErrorChanged when source no longer holds the bytes.
    bool CopyFrom(File& source, std::uint64_t offset, std::size_t length);
    // Puts what was written on the disk, with the file's size, mode, owner
    // and attributes, so that a power cut cannot take it back (fsync;
    // FlushFileBuffers). A file system that cannot do that says so, and is
    // left to itself; any other failure raises FileError: the disk may not
    // hold what was written.
    void Sync();
    // Closes now and reports a failure, which the destructor cannot.
    void Close();
    // Keeps other runs of ours off the file while it stays open: one that
    // asks to hold it meanwhile gets FileError kErrorBusy. Where the file
    // system has no such hold, or the user may not write the file, the file
    // is not held.
    void Hold();
    // Whether another run of ours holds the file now; asking takes no hold,
    // so a run beside the one asking never meets the file busy for it.
    bool HeldByAnother() const;
    // Lets the file be replaced by a rename: Windows replaces no file that
    // is open, so there it is closed (and no longer held); elsewhere it
    // stays open and held until it goes.
    void LetRename();
    // The user's session ends, and the process with it at any moment: every
    // held file is closed now (Windows removes a name given up meanwhile
    // only once its file is closed); reading one fails from then on.
    static void LetGoAllHeld();

    // The file the handle is open on.
    const std::string& Path() const { return m_path; }
    // What the system said about it when ReadRecord opened it.
    const FileFacts& Facts() const { return m_facts; }
    // Gives the file what the user set on the record open as `original`
    // (by ReadRecord): POSIX mode bits, access ACL and user.* extended
    // attributes, and the owner and group where the process may; Windows
    // attributes, creation time, and the explicit entries of the access list
    // with its protection from inheritance (the inherited ones come from the
    // folder, as for any new file). False when the owner or the group could not be kept: the
    // file is then the process's, without the set-user-ID and set-group-ID
    // bits. Raises FileError: kErrorSettingsNotKept for an ACL or attribute
    // that the file cannot be given, or (Windows) an access list that would
    // not let us put the file in the record's place.
    bool TakeSettingsOf(const File& original);
    // Gives the file the modification time of another (FileFacts::modified).
    void TakeTimeOf(const FileFacts& original);

  private:
#ifdef _WIN32
    bool TakeAccessListOf(const File& original);
#endif
    // Notes the file among the held ones, or takes it off (Platform.cpp).
    void NoteHeld(bool held);
    // Closes the file's handles, saying nothing of a failure.
    void Release() noexcept;

    std::string m_path;
    std::intptr_t m_handle;
    std::intptr_t m_hold = -1; // POSIX: the descriptor that holds the lock
    bool m_held = false;
    bool m_writable = false; // POSIX: a record opened for reading and writing
    FileFacts m_facts;
};

// Reads a whole file into memory.
std::string ReadWholeFile(const std::string& path);

// The error code of File::Mode::CreateNew for a name that is taken.
extern const unsigned kErrorNameTaken;

// Whether a step's refusal may be another program holding the file for a
// moment, so that the step is worth trying again shortly: on Windows a
// virus scanner, an indexer or a sync agent opens a file just written or
// renamed for tens to hundreds of milliseconds, without sharing deletion.
// A sharing or lock violation; access denied only where `rightsShown` (the
// step is one the process has just been allowed in that folder, so lasting
// rights cannot be the cause). Never elsewhere: nothing holds a file so.
bool MayBeMomentary(unsigned code, bool rightsShown);
// Waits that long, giving way to other programs.
void Pause(unsigned milliseconds);

// Whether anything stands under the name, a broken link too.
bool PathExists(const std::string& path);

// Whether the process may make and rename files in the folder: 0, or the
// code its first attempt would fail with (a read-only mount, no write
// permission). Only asked, nothing made; 0 where the system cannot tell
// without trying (Windows).
unsigned MayChangeNamesIn(const std::string& folder);
// What a rename onto a folder fails with.
extern const unsigned kErrorRenameOntoFolder;

// File-system steps. Each of these returns 0 on success, else the system's
// error code of the failed step.
// Lets a rename replace the file: Windows refuses to replace a read-only
// file, so its read-only attribute goes; elsewhere a rename needs nothing
// of the file, and the file (with every other name it has) stays as it is.
unsigned AllowReplacing(const std::string& path);
// Gives back what AllowReplacing took from the file.
unsigned ForbidReplacingAgain(const std::string& path);
unsigned RemoveFile(const std::string& path);
// Removes the name only while it names the file given (on Windows checked
// and removed through one handle); kErrorOtherFile, with nothing removed,
// when it names another file or none.
unsigned RemoveFileIf(const std::string& path, const FileIdentity& file);
// Makes one folder; 0 or the system's error code.
unsigned CreateFolder(const std::string& path);
// A rename onto an existing file, refused, as writing into it would be, when
// that file is read-only.
unsigned RenameReplacing(const std::string& from, const std::string& to);
// A rename that replaces whatever stands under the new name, read-only or not.
unsigned RenameOver(const std::string& from, const std::string& to);
// A second name for a file (a hard link); fails where the file system has none.
unsigned LinkFile(const std::string& existing, const std::string& newName);
// Puts the names of a folder (ending in its separator, or empty for the
// current one) on the disk, so that a rename, a link or a removal made in
// it survives a power cut: 0, or the error code. A folder the process may
// not open for reading (one that others only drop files into) and a file
// system that cannot sync a folder give 0. Windows promises nothing for a
// folder: a flush is tried there, and only a failure of the disk itself
// (not a refusal) is told.
unsigned SyncFolder(const std::string& folder);

// What stands under a name, the name itself when it is a symbolic link
// (followLinks false) or what it leads to; false when nothing does.
bool LookAt(const std::string& path, FileFacts& facts, bool followLinks);

// One entry of a folder, in the order the system lists them.
struct FolderEntry
{
    std::string name;
    bool isFolder; // behind a link, what it leads to
    // A symbolic link (Windows: any reparse point, a junction too): a walk
    // through subfolders does not follow it, as find does not, so that it
    // never leaves the tree or runs in a loop.
    bool isLink;
    // The file the entry leads to (behind a symbolic link, the file it
    // names), as the listing tells it where the file system is known to
    // give each file's own number (the file systems of a disk: a batch of
    // thousands of records then costs no look at each); elsewhere, and for
    // a number the listing gives more than one entry, as the file itself
    // tells it (Linux), or unknown (Windows: FAT and some servers number no
    // file). A listing's number is a hint, never the identity.
    FileIdentity identity;
};
// The entries of a folder ("." and ".." left out); raises FileError.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// Whether the path names a folder.
bool IsFolder(const std::string& path);
// Whether the file is one that the process's standard input, output or
// error is open on (a redirection to a file).
bool IsStandardFile(const FileIdentity& file);
// The separator of path parts.
extern const char kPathSeparator;

// The path with its links and "." and ".." resolved as far as it exists
// (Windows: the full path; a symbolic link there leads to the file it
// names, links among its folders stay).
std::string ResolvedPath(const std::string& path);
// Whether two paths, resolved already (ResolvedPath), name the same place,
// whether or not anything stands there yet (Windows: case ignored).
bool SamePlace(const std::string& first, const std::string& second);

// The folder part of a path, with its trailing separator; empty for a bare name.
std::string FolderOf(const std::string& path);

// Who owns a file, as "user:group" (names where the system knows them);
// empty on Windows, where a new file's owner is the folder's business.
std::string OwnerText(const FileFacts& facts);

// Whether users other than the folder's owner and group may put names in
// it (a world-writable or sticky folder, as the temporary folder is): a
// link found there may have been planted. False on Windows, where rights
// are no mode bits.
bool OthersMayWriteIn(const std::string& folder);

// A file name as the system compares names, for looking names up: as it is
// on Linux; on Windows, where names that differ only in case are one name,
// in capitals.
std::string NameKey(const std::string& name);
