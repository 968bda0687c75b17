#pragma once
// The few operating-system services that the portable core needs, with one
// implementation per system (PlatformWin32.cpp, PlatformPosix.cpp).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

// Seconds since 1 January 1970 (UTC), now.
std::int64_t CurrentTime();

// Local broken-down time of a moment; false when the system cannot convert it.
bool LocalTimeFields(std::int64_t seconds, std::tm& fields);

// The folder of the running executable, with its trailing separator.
std::string GetExeFolder();

// The system's text for an error code (Windows: FormatMessage, in the
// user's language; elsewhere the C library's text), ending in its line
// break; empty for 0 and for a code without text.
std::string GetSystemErrorText(unsigned code);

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

// An open file, closed when it goes. Opened without sharing on Windows, so
// a file that another program holds open cannot be opened, and nobody else
// can open ours meanwhile. Every failure raises FileError.
class File
{
public:
    enum class Mode {
        Read,           // an existing file
        CreateOrEmpty,  // a new file, or an existing one emptied
        CreateNew       // a new file; fails when the name is taken
    };

    File(const std::string& path, Mode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to size bytes; 0 only at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    void Write(const char* data, std::size_t size);
    // Closes now and reports a failure, which the destructor cannot.
    void Close();

private:
    std::string m_path;
    std::intptr_t m_handle;
};

// Reads a whole file into memory.
std::string ReadWholeFile(const std::string& path);

// The error code of File::Mode::CreateNew for a name that is taken.
extern const unsigned kErrorNameTaken;

// File-system steps. Each returns 0 on success, else the system's error code
// of the failed step.
bool PathExists(const std::string& path);
// Turns off the read-only attribute (elsewhere: gives the owner write access).
unsigned MakeWritable(const std::string& path);
unsigned RemoveFile(const std::string& path);
// A rename that never replaces: fails when the new name is taken.
unsigned RenameFile(const std::string& from, const std::string& to);
// A rename onto an existing file, refused, as writing into it would be, when
// that file is read-only.
unsigned RenameReplacing(const std::string& from, const std::string& to);

// One entry of a folder, in the order the system lists them.
struct FolderEntry
{
    std::string name;
    bool isFolder;
};
// The entries of a folder ("." and ".." left out); raises FileError.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// Whether the path names a folder.
bool IsFolder(const std::string& path);
// The separator of path parts.
extern const char kPathSeparator;

// The folder part of a path, with its trailing separator; empty for a bare name.
std::string FolderOf(const std::string& path);
