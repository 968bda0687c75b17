#pragma once
// A fresh folder for one test, removed with everything in it afterwards,
// and byte-exact helpers to fill and read files in it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// Paths are UTF-8 in the tests as in the program; std::filesystem is told
// so (on Windows it would read a plain string in the ANSI code page).
inline std::filesystem::path FsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class TempFolder
{
  public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    explicit TempFolder(const std::filesystem::path& base)
    {
        std::random_device random;
        m_path = base / ("stampel-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    // A place in memory (/dev/shm) where the system has one, for the tests
    // of long batches: on a disk they would mostly wait for it, since every
    // record is synced. Elsewhere the usual temporary folder.
    static std::filesystem::path InMemory()
    {
        std::error_code ignored;
        return std::filesystem::is_directory("/dev/shm", ignored)
                   ? std::filesystem::path("/dev/shm")
                   : std::filesystem::temp_directory_path();
    }
    ~TempFolder()
    {
        // Read-only files (some tests make them) must be writable to go.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's own path, without a separator at its end.
    std::string Own() const { return Utf8Path(m_path); }
    // The full path of a name in the folder, in the system's own form.
    std::string Path(const std::string& name = "") const { return Utf8Path(m_path / FsPath(name)); }
    // Makes a file of the name with the bytes; returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(FsPath(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = Path(name);
    WriteBytes(path, bytes);
    return path;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
