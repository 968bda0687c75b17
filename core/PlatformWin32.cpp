#include "core/Platform.h"

#include <windows.h>

namespace {
const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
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
    return facts;
}

// The attributes a user sets on a record that its new content keeps; the
// read-only one never comes this far, such a record is refused.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether the path names a device by a reserved name (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, with any extension, in any folder): Windows
// then makes its full path the device's own, \\.\NAME.
bool IsDeviceName(const std::string& path)
{
    char full[1024] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 4 && length < sizeof full && std::string(full, 4) == "\\\\.\\";
}
// The path of the file a handle is open on, links resolved, in its usual
// form (without the \\?\ that the system puts before it); `path` where the
// system cannot tell.
std::string FinalPath(HANDLE handle, const std::string& path)
{
    char final[1024] = {};
    const DWORD length =
        GetFinalPathNameByHandleA(handle, final, sizeof final, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof final)
        return path;
    const std::string resolved(final, length);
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

std::string GetExeFolder()
{
    char path[520] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    const auto backslash = folder.rfind('\\');
    return backslash == std::string::npos ? std::string() : folder.substr(0, backslash + 1);
}

std::string SystemErrorText(unsigned code)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    return text;
}

File::File(const std::string& path, Mode mode) : m_path(path), m_handle(kNoHandle)
{
    const bool reading = mode == Mode::Read || mode == Mode::ReadRecord;
    const DWORD disposition = reading                       ? OPEN_EXISTING
                              : mode == Mode::CreateOrEmpty ? CREATE_ALWAYS
                                                            : CREATE_NEW;
    HANDLE handle =
        CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, 0, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        unsigned code = GetLastError();
        // A folder cannot be opened as a file, nor can many devices (a
        // printer, a port, the console): say what they are.
        if (mode == Mode::ReadRecord &&
            ((code == ERROR_ACCESS_DENIED && IsFolder(path)) || IsDeviceName(path)))
            code = kErrorNotRegularFile;
        throw FileError(path, code);
    }
    if (mode == Mode::ReadRecord) {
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
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            m_path = FinalPath(handle, path);
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

File::~File()
{
    if (m_handle != kNoHandle)
        CloseHandle(AsHandle(m_handle));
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

void File::Close()
{
    HANDLE handle = AsHandle(m_handle);
    m_handle = kNoHandle;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle))
        throw FileError(m_path, GetLastError());
}

bool File::TakeSettingsOf(const File& original)
{
    // A new file has the attributes a new file gets; only what the user set
    // must be carried over. Security is the folder's, as for any file saved
    // through a temporary one.
    const DWORD kept = original.m_facts.mode & kKeptAttributes;
    if (!kept)
        return true;
    FILE_BASIC_INFO basic = {}; // zero times: left as they are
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

void File::Hold()
{
    // Opened without sharing: nobody else opens the file while we have it.
}

void File::LetRename()
{
    Close();
}

const unsigned kErrorNameTaken = ERROR_FILE_EXISTS;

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
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned AllowReplacing(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    return ErrorOf(SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}));
}

unsigned ForbidReplacingAgain(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    return ErrorOf(SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY));
}

unsigned RemoveFile(const std::string& path)
{
    return ErrorOf(DeleteFileA(path.c_str()));
}

unsigned RenameOver(const std::string& from, const std::string& to)
{
    return ErrorOf(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
}

unsigned LinkFile(const std::string& existing, const std::string& newName)
{
    return ErrorOf(CreateHardLinkA(newName.c_str(), existing.c_str(), nullptr));
}

bool LookAt(const std::string& path, FileFacts& facts, bool followLinks)
{
    // No access asked: only the facts, so a file held open by another
    // program answers too.
    HANDLE handle = CreateFileA(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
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
    const DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    return ErrorOf(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::string FolderOf(const std::string& path)
{
    const auto separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

const char kPathSeparator = '\\';

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((pattern + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        throw FileError(folder, GetLastError());
    std::vector<FolderEntry> entries;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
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
    const int size = static_cast<int>(name.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (wide <= 0)
        return name;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, text.data(), wide);
    std::wstring upper(text.size(), L'\0');
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), wide, upper.data(), wide) !=
        wide)
        return name;
    // The key need not be text: the characters' own bytes compare as well.
    return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ResolvedPath(const std::string& path)
{
    char full[1024] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

bool SamePlace(const std::string& first, const std::string& second)
{
    const std::string a = ResolvedPath(first), b = ResolvedPath(second);
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                          b.c_str(), static_cast<int>(b.size())) == CSTR_EQUAL;
}
