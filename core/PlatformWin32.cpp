#include "core/Platform.h"

#include "core/Utf16.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>
#include <unordered_map>
#include <vector>

// Every call to Windows goes through its Unicode form: our names are UTF-8
// (a lone surrogate, which a Windows name may hold, as its three bytes),
// converted here and nowhere else.
namespace {
const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The UTF-16 form of a name, exactly. Bytes that are no text name no file
// that Windows can hold: they give the empty name, which every call refuses
// (the file's opening and the folder's listing say why), rather than the
// name of another file, as a marked conversion (win/Text.h) would.
std::wstring ExactWide(const std::string& text)
{
    std::u16string units;
    if (!Utf16FromUtf8(text, units))
        return {};
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t* text, std::size_t length)
{
    return Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

bool IsWindowsName(const std::string& text)
{
    std::u16string units;
    return Utf16FromUtf8(text, units);
}

// A text that a call writes into a buffer of ours, asked again with the
// size it says it needs: `call(buffer, size)` returns the length written,
// or the size needed (with its terminating zero) when the buffer is short,
// or 0 on failure.
template <typename Call> std::wstring Filled(Call call)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length + 1);
    }
}

std::wstring FullPath(const std::wstring& path)
{
    return Filled([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// Whether an absolute path names its file as it stands: a drive's or a
// server's, with single backslashes only and no "." or ".." among its names.
bool IsPlainAbsolute(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    const bool server = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    if ((!drive && !server) || path.find(L'/') != std::wstring::npos)
        return false;
    for (std::size_t start = drive ? 3 : 2; start < path.size();) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring_view name(path.data() + start, end - start);
        if (name.empty() || name == L"." || name == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

// A path as the file functions take it: of any length, and every name read
// as it is, a trailing space or dot included (without the prefix Windows
// cuts those off, and "x.rla " would be "x.rla"). So the path is absolute
// with \\?\ before it (\\?\UNC\ for a server's share). A path typed
// relative, or with "." and "..", is first made absolute as Windows always
// has. Bytes that are no text give the empty path, which every call refuses.
std::wstring SystemPath(const std::string& path)
{
    std::wstring wide = ExactWide(path);
    if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
        return wide;
    std::wstring full = IsPlainAbsolute(wide) ? wide : FullPath(wide);
    if (full.empty() || full.rfind(L"\\\\.\\", 0) == 0) // a device keeps its own name
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

FileFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileFacts facts;
    facts.identity = {info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.folder;
    facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.modified.whole = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    facts.mode = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    facts.created = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
        info.ftCreationTime.dwLowDateTime);
    return facts;
}

// The attributes a user sets on a record that its new content keeps; the
// read-only one never comes this far, such a record is refused.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the path reaches a device: Windows makes a reserved name (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) the device's own path,
// \\.\NAME, where it reads a path the short way (a bare or relative name).
// In the long form every name is read as it is: a file "CON.rla" on disk is
// a file.
bool IsDeviceName(const std::string& path)
{
    const std::wstring system = SystemPath(path);
    return system.compare(0, 4, L"\\\\.\\") == 0;
}
// The path of the file a handle is open on, links resolved, in its usual
// form (without the \\?\ that the system puts before it); `path` where the
// system cannot tell.
std::string FinalPath(HANDLE handle, const std::string& path)
{
    const std::wstring final = Filled([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED);
    });
    if (final.empty())
        return path;
    std::string resolved = Narrow(final.data(), final.size());
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + resolved.substr(8);
    if (resolved.rfind("\\\\?\\", 0) == 0)
        return resolved.substr(4);
    return resolved;
}
} // namespace

std::int64_t CurrentTime()
{
    return _time64(nullptr);
}

bool LocalTimeFields(std::int64_t seconds, std::tm& fields)
{
    const __time64_t moment = seconds;
    return _localtime64_s(&fields, &moment) == 0;
}

std::string GetExePath()
{
    // GetModuleFileName cuts a long path to the buffer without saying so.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Narrow(path.data(), path.size());
}

std::string UserSettingsFolder()
{
    wchar_t* folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        path = Narrow(folder, std::wcslen(folder)) + "\\Stampel\\";
    CoTaskMemFree(folder);
    return path;
}

std::string SystemErrorText(unsigned code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Narrow(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    return text;
}

namespace {
bool IsRecord(File::Mode mode)
{
    return mode == File::Mode::ReadRecord || mode == File::Mode::UpdateRecord;
}
} // namespace

File::File(const std::string& path, Mode mode) : m_path(path), m_handle(kNoHandle)
{
    const bool reading = mode == Mode::Read || IsRecord(mode);
    const DWORD disposition = reading                       ? OPEN_EXISTING
                              : mode == Mode::CreateOrEmpty ? CREATE_ALWAYS
                                                            : CREATE_NEW;
    // The name is converted once; only an empty result asks why.
    const std::wstring name = SystemPath(path);
    if (name.empty() && !IsWindowsName(path))
        throw FileError(path, kErrorNotWindowsName);
    // A new record's content may take the record's access list.
    const DWORD access = reading                       ? GENERIC_READ
                         : mode == Mode::CreateOrEmpty ? GENERIC_WRITE
                                                       : GENERIC_WRITE | WRITE_DAC;
    // A record is shared for reading and for renames: its backup is made as
    // a second name while it is open and held (see Hold); nobody writes it
    // meanwhile. Asking for deletion too, the open meets a program that
    // holds the record without sharing deletion (a scanner, for a moment):
    // its backup and its replacement would fail, so the open waits for it
    // instead. Without the right to delete it, the update is refused later,
    // saying why.
    const DWORD sharing = IsRecord(mode) ? FILE_SHARE_READ | FILE_SHARE_DELETE : 0;
    const auto open = [&](DWORD asked) {
        return CreateFileW(name.c_str(), asked, sharing, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    HANDLE handle = open(IsRecord(mode) ? access | DELETE : access);
    if (handle == INVALID_HANDLE_VALUE && IsRecord(mode) && GetLastError() == ERROR_ACCESS_DENIED)
        handle = open(access);
    if (handle == INVALID_HANDLE_VALUE) {
        unsigned code = GetLastError();
        // A folder cannot be opened as a file, nor can many devices (a
        // printer, a port, the console): say what they are.
        if (IsRecord(mode) &&
            ((code == ERROR_ACCESS_DENIED && IsFolder(path)) || IsDeviceName(path)))
            code = kErrorNotRegularFile;
        throw FileError(path, code);
    }
    if (IsRecord(mode)) {
        // A device name (NUL.rla is the null device on older systems) is no record.
        BY_HANDLE_FILE_INFORMATION info;
        const unsigned refusal = GetFileType(handle) != FILE_TYPE_DISK        ? kErrorNotRegularFile
                                 : !GetFileInformationByHandle(handle, &info) ? GetLastError()
                                                                              : 0;
        if (refusal != 0) {
            CloseHandle(handle);
            throw FileError(path, refusal);
        }
        m_facts = FactsOf(info);
        // Behind a symbolic link the record is the file the link names, as
        // on Linux: its new content and its backup go beside that file.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            m_path = FinalPath(handle, path);
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

File::~File()
{
    if (m_held)
        NoteHeld(false);
    Release();
}

void File::Release() noexcept
{
    if (m_handle != kNoHandle)
        CloseHandle(AsHandle(m_handle));
    m_handle = kNoHandle;
}

std::size_t File::Read(char* buffer, std::size_t size)
{
    DWORD got = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(AsHandle(m_handle), buffer, wanted, &got, nullptr))
        throw FileError(m_path, GetLastError());
    return got;
}

void File::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(AsHandle(m_handle), data, chunk, &put, nullptr))
            throw FileError(m_path, GetLastError());
        if (put == 0)
            throw FileError(m_path, ERROR_DISK_FULL);
        data += put;
        size -= put;
    }
}

bool File::CopyFrom(File&, std::uint64_t, std::size_t)
{
    // Windows has no copy of a part of a file between two open files; the
    // caller writes the bytes from its own large aligned buffer.
    return false;
}

namespace {
// A benchmark build that measures what waiting for the disk costs leaves
// out every sync (STAMPEL_NO_SYNC); no program to ship is built so.
#ifdef STAMPEL_NO_SYNC
constexpr bool kSyncs = false;
#else
constexpr bool kSyncs = true;
#endif

} // namespace

void File::Sync()
{
    if (!kSyncs || FlushFileBuffers(AsHandle(m_handle)))
        return;
    // A file system that cannot flush (some network redirectors, a RAM disk)
    // says so: nothing was lost.
    const DWORD code = GetLastError();
    if (code != ERROR_INVALID_FUNCTION && code != ERROR_NOT_SUPPORTED)
        throw FileError(m_path, code);
}

void File::Close()
{
    if (m_held)
        NoteHeld(false);
    HANDLE handle = AsHandle(m_handle);
    m_handle = kNoHandle;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle))
        throw FileError(m_path, GetLastError());
}

bool File::TakeSettingsOf(const File& original)
{
    // A new file has the attributes, times and security a new file gets;
    // what the user set on the record is carried over.
    if (!TakeAccessListOf(original))
        throw FileError(m_path, kErrorSettingsNotKept);
    FILE_BASIC_INFO basic = {}; // zero: left as it is
    basic.CreationTime.QuadPart = original.m_facts.created;
    if (const DWORD kept = original.m_facts.mode & kKeptAttributes)
        basic.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
    if (!SetFileInformationByHandle(AsHandle(m_handle), FileBasicInfo, &basic, sizeof basic))
        throw FileError(m_path, GetLastError());
    return true;
}

void File::TakeTimeOf(const FileFacts& original)
{
    const auto ticks = static_cast<std::uint64_t>(original.modified.whole);
    const FILETIME modified = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!SetFileTime(AsHandle(m_handle), nullptr, nullptr, &modified))
        throw FileError(m_path, GetLastError());
}

namespace {

// The byte the hold locks: the last one a file could have, past any data,
// so that no reader of the data is stopped (a lock on Windows keeps out
// reads of its bytes); a lock works across a file server's clients, and
// stampel-cli on Linux locks the same byte.
OVERLAPPED HoldRange()
{
    OVERLAPPED range = {};
    range.Offset = 0xFFFFFFFF;
    range.OffsetHigh = 0x7FFFFFFF;
    return range;
}

// One try at the lock; the error code, or 0.
unsigned Lock(HANDLE file, DWORD flags)
{
    OVERLAPPED range = HoldRange();
    return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) ? 0
                                                                                : GetLastError();
}

void Unlock(HANDLE file)
{
    OVERLAPPED range = HoldRange();
    UnlockFileEx(file, 0, 1, 0, &range);
}

} // namespace

void File::Hold()
{
    // A dry run's look holds the byte for a moment: a few short tries.
    for (int attempt = 0;; ++attempt) {
        const unsigned code = Lock(AsHandle(m_handle), LOCKFILE_EXCLUSIVE_LOCK);
        if (code == 0) {
            NoteHeld(true);
            return;
        }
        if (code != ERROR_LOCK_VIOLATION)
            return; // a file system without locks: not held
        if (attempt == 3)
            throw FileError(m_path, kErrorBusy);
        Pause(5);
    }
}

bool File::HeldByAnother() const
{
    // Windows cannot ask without taking: a shared lock, at once given back.
    const unsigned code = Lock(AsHandle(m_handle), 0);
    if (code == 0)
        Unlock(AsHandle(m_handle));
    return code == ERROR_LOCK_VIOLATION;
}

void File::LetRename()
{
    Close();
}

const unsigned kErrorNameTaken = ERROR_FILE_EXISTS;
const unsigned kErrorRenameOntoFolder = ERROR_ACCESS_DENIED;

unsigned MayChangeNamesIn(const std::string&)
{
    // Rights are an access list the system weighs only when asked to act.
    return 0;
}

namespace {
unsigned ErrorOf(BOOL succeeded)
{
    return succeeded ? 0 : GetLastError();
}
} // namespace

bool MayBeMomentary(unsigned code, bool rightsShown)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           (rightsShown && code == ERROR_ACCESS_DENIED);
}

void Pause(unsigned milliseconds)
{
    Sleep(milliseconds);
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned AllowReplacing(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    return ErrorOf(
        SetFileAttributesW(SystemPath(path).c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}));
}

unsigned ForbidReplacingAgain(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    return ErrorOf(
        SetFileAttributesW(SystemPath(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY));
}

unsigned RemoveFile(const std::string& path)
{
    return ErrorOf(DeleteFileW(SystemPath(path).c_str()));
}

unsigned RemoveFileIf(const std::string& path, const FileIdentity& file)
{
    HANDLE handle =
        CreateFileW(SystemPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return kErrorOtherFile;
    BY_HANDLE_FILE_INFORMATION info;
    unsigned code = kErrorOtherFile;
    if (GetFileInformationByHandle(handle, &info) && FactsOf(info).identity == file) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        code = ErrorOf(SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                  sizeof disposition));
    }
    CloseHandle(handle);
    return code;
}

unsigned CreateFolder(const std::string& path)
{
    return ErrorOf(CreateDirectoryW(SystemPath(path).c_str(), nullptr));
}

// Windows documents the write-through only for a move that copies across
// volumes, and Wine ignores it; it is asked all the same, so that any file
// system that honours it has the new name on disk when the call returns.
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

unsigned RenameOver(const std::string& from, const std::string& to)
{
    return ErrorOf(MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), kMoveFlags));
}

unsigned LinkFile(const std::string& existing, const std::string& newName)
{
    return ErrorOf(
        CreateHardLinkW(SystemPath(newName).c_str(), SystemPath(existing).c_str(), nullptr));
}

unsigned SyncFolder(const std::string& folder)
{
    if (!kSyncs)
        return 0;
    // Windows documents no flush of a folder. A handle open for writing is
    // asked all the same (NTFS writes the folder's index for it); a folder
    // that cannot be opened so, or a file system that refuses the flush,
    // is left to itself, as Windows leaves it. Only a failure of the disk
    // itself is told.
    HANDLE handle = CreateFileW(SystemPath(folder.empty() ? "." : folder).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD code = FlushFileBuffers(handle) ? 0 : GetLastError();
    CloseHandle(handle);
    const bool refused = code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION ||
                         code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_PARAMETER ||
                         code == ERROR_INVALID_HANDLE;
    return refused ? 0 : code;
}

bool LookAt(const std::string& path, FileFacts& facts, bool followLinks)
{
    // No access asked: only the facts, so a file held open by another
    // program answers too.
    HANDLE handle = CreateFileW(
        SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (known)
        facts = FactsOf(info);
    return known;
}

unsigned RenameReplacing(const std::string& from, const std::string& to)
{
    // Wine lets a rename replace a read-only file where Windows refuses;
    // checking first makes both refuse.
    const DWORD attributes = GetFileAttributesW(SystemPath(to).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    return ErrorOf(MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), kMoveFlags));
}

std::string FolderOf(const std::string& path)
{
    const auto separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

const char kPathSeparator = '\\';

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::wstring name = SystemPath(folder);
    if (name.empty() && !IsWindowsName(folder))
        throw FileError(folder, kErrorNotWindowsName);
    if (name.empty())
        name = L".";
    // Read through a handle rather than a search: the listing then gives each
    // file's number with its name, which a search does not.
    HANDLE handle = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw FileError(folder, GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        throw FileError(folder, error != ERROR_SUCCESS ? error : ERROR_DIRECTORY);
    }
    std::vector<FolderEntry> entries;
    // Aligned for the records' 64-bit fields.
    std::vector<LONGLONG> buffer(8192);
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    while (GetFileInformationByHandleEx(handle, FileIdBothDirectoryInfo, buffer.data(), size)) {
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::size_t length = entry->FileNameLength / sizeof(wchar_t);
            const std::wstring_view entryName(entry->FileName, length);
            if (entryName != L"." && entryName != L"..") {
                // A link or junction's number is its own, not what it leads to.
                const bool leadsElsewhere =
                    (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                entries.push_back(
                    {Narrow(entry->FileName, length),
                     (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, leadsElsewhere,
                     leadsElsewhere
                         ? FileIdentity{}
                         : FileIdentity{info.dwVolumeSerialNumber,
                                        static_cast<std::uint64_t>(entry->FileId.QuadPart)}});
            }
            if (entry->NextEntryOffset == 0)
                break;
            bytes += entry->NextEntryOffset;
        }
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (error != ERROR_NO_MORE_FILES)
        throw FileError(folder, error);
    // FAT and some network redirectors give files no number of their own
    // (0, or one shared): such a number says nothing, and the file is
    // asked itself (hard links, which share theirs, then say so again).
    std::unordered_map<std::uint64_t, unsigned> numbers;
    for (const FolderEntry& entry : entries)
        ++numbers[entry.identity.index];
    for (FolderEntry& entry : entries)
        if (numbers[entry.identity.index] > 1)
            entry.identity = {};
    return entries;
}

bool OthersMayWriteIn(const std::string&)
{
    return false;
}

std::string OwnerText(const FileFacts&)
{
    return {};
}

// Capitals as the system's invariant table makes them, which is how file
// systems compare names whatever the user's language.
std::string NameKey(const std::string& name)
{
    const std::wstring text = ExactWide(name);
    const int wide = static_cast<int>(text.size());
    if (wide == 0)
        return name;
    std::wstring upper(text.size(), L'\0');
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), wide, upper.data(), wide) !=
        wide)
        return name;
    // The key need not be text: the characters' own bytes compare as well.
    return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
}

bool IsStandardFile(const FileIdentity& file)
{
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        BY_HANDLE_FILE_INFORMATION info;
        HANDLE handle = GetStdHandle(which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
            GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
            FactsOf(info).identity == file)
            return true;
    }
    return false;
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ResolvedPath(const std::string& path)
{
    // A symbolic link leads to the file it names, as when a record is
    // opened; the full path alone would name the link.
    const std::wstring name = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        HANDLE handle =
            CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            std::string resolved = FinalPath(handle, path);
            CloseHandle(handle);
            return resolved;
        }
    }
    const std::wstring full = FullPath(ExactWide(path));
    return full.empty() ? path : Narrow(full.data(), full.size());
}

bool SamePlace(const std::string& first, const std::string& second)
{
    // As the file system compares names: unit by unit, case ignored, never
    // by a language's rules.
    const std::wstring a = ExactWide(first), b = ExactWide(second);
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
