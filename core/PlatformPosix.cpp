#include "core/Platform.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::intptr_t kNoHandle = -1;
}

std::int64_t CurrentTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool LocalTimeFields(std::int64_t seconds, std::tm& fields)
{
    const std::time_t moment = static_cast<std::time_t>(seconds);
    return localtime_r(&moment, &fields) != nullptr;
}

std::string GetExeFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetSystemErrorText(unsigned code)
{
    if (code == 0)
        return {};
    return std::string(std::strerror(static_cast<int>(code))) + "\n";
}

File::File(const std::string& path, Mode mode) : m_path(path), m_handle(kNoHandle)
{
    const int flags = mode == Mode::Read            ? O_RDONLY
                      : mode == Mode::CreateOrEmpty ? O_WRONLY | O_CREAT | O_TRUNC
                                                    : O_WRONLY | O_CREAT | O_EXCL;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(path, static_cast<unsigned>(errno));
    m_handle = fd;
}

File::~File()
{
    if (m_handle != kNoHandle)
        ::close(static_cast<int>(m_handle));
}

std::size_t File::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw FileError(m_path, static_cast<unsigned>(errno));
    }
}

void File::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(static_cast<int>(m_handle), data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(m_path, static_cast<unsigned>(errno));
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

void File::Close()
{
    const int fd = static_cast<int>(m_handle);
    m_handle = kNoHandle;
    if (fd != kNoHandle && ::close(fd) != 0)
        throw FileError(m_path, static_cast<unsigned>(errno));
}

const unsigned kErrorNameTaken = EEXIST;

namespace {
unsigned ErrorOf(int result)
{
    return result == 0 ? 0 : static_cast<unsigned>(errno);
}
}  // namespace

bool PathExists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

unsigned MakeWritable(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return static_cast<unsigned>(errno);
    if (status.st_mode & S_IWUSR)
        return 0;
    return ErrorOf(::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR));
}

unsigned RemoveFile(const std::string& path)
{
    return ErrorOf(::unlink(path.c_str()));
}

unsigned RenameFile(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return static_cast<unsigned>(errno);
    // A file system without the no-replace rename: a link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return static_cast<unsigned>(errno);
    return ErrorOf(::unlink(from.c_str()));
}

unsigned RenameReplacing(const std::string& from, const std::string& to)
{
    if (::access(to.c_str(), W_OK) != 0 && errno == EACCES)
        return EACCES;
    return ErrorOf(::rename(from.c_str(), to.c_str()));
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char kPathSeparator = '/';

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        throw FileError(folder, static_cast<unsigned>(errno));
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Most file systems tell the kind with the name; ask only when not.
        const bool isFolder = entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK
                                  ? IsFolder(folder + "/" + name)
                                  : entry->d_type == DT_DIR;
        entries.push_back({name, isFolder});
    }
    ::closedir(dir);
    return entries;
}

bool IsFolder(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
