#include "core/Platform.h"

#include <windows.h>

namespace {
const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
}  // namespace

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

std::string GetSystemErrorText(unsigned code)
{
    if (code == 0)
        return {};
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    return text;
}

File::File(const std::string& path, Mode mode) : m_path(path), m_handle(kNoHandle)
{
    const bool reading = mode == Mode::Read;
    const DWORD disposition = reading                       ? OPEN_EXISTING
                              : mode == Mode::CreateOrEmpty ? CREATE_ALWAYS
                                                            : CREATE_NEW;
    HANDLE handle = CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, 0, nullptr,
                                disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw FileError(path, GetLastError());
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

void File::Close()
{
    HANDLE handle = AsHandle(m_handle);
    m_handle = kNoHandle;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle))
        throw FileError(m_path, GetLastError());
}

const unsigned kErrorNameTaken = ERROR_FILE_EXISTS;

namespace {
unsigned ErrorOf(BOOL succeeded)
{
    return succeeded ? 0 : GetLastError();
}
}  // namespace

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned MakeWritable(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    return ErrorOf(SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY));
}

unsigned RemoveFile(const std::string& path)
{
    return ErrorOf(DeleteFileA(path.c_str()));
}

unsigned RenameFile(const std::string& from, const std::string& to)
{
    return ErrorOf(MoveFileA(from.c_str(), to.c_str()));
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

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
