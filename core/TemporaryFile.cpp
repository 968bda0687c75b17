#include "core/TemporaryFile.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <unordered_set>

std::string TemporaryName(const std::string& folder)
{
    // Seeded once: a random device per file would cost system calls.
    static std::mt19937 random{std::random_device{}()};
    // "~stampel-" and eight hex digits: written digit by digit, since a
    // batch makes two of these per record.
    char name[] = "~stampel-00000000.tmp";
    constexpr std::size_t kDigits = 9;
    auto value = static_cast<std::uint32_t>(random());
    for (std::size_t i = 0; i < 8; ++i, value >>= 4)
        name[kDigits + 7 - i] = "0123456789abcdef"[value & 0xF];
    return folder + name;
}

namespace {

// The temporary files that exist now, for GiveUpAll. Both programs update
// records on one thread, the one that hears of the end of the session.
std::unordered_set<TemporaryFile*> g_live;

} // namespace

TemporaryFile::TemporaryFile(const std::string& folder, File::Mode mode,
                             std::vector<std::string>* left)
    : m_left(left)
{
    for (int attempt = 0;; ++attempt) {
        m_path = TemporaryName(folder);
        try {
            m_file.emplace(m_path, mode);
            break;
        } catch (const FileError& error) {
            if (error.Code() != kErrorNameTaken || attempt == 100)
                throw;
        }
    }
    g_live.insert(this);
}

TemporaryFile::~TemporaryFile()
{
    g_live.erase(this);
    m_file.reset();
    if (!m_placed && !m_givenUp && RemoveFile(m_path) != 0 && m_left)
        m_left->push_back(m_path);
}

File& TemporaryFile::Content()
{
    if (m_givenUp)
        throw FileError(m_path, kErrorSessionEnding);
    return *m_file;
}

void TemporaryFile::Close()
{
    // The content is on the disk before it takes its real name: a power
    // cut after the rename must not leave the name on an empty file.
    Content().Sync();
    Content().Close();
    m_file.reset();
}

void TemporaryFile::GiveUpAll()
{
    for (TemporaryFile* file : g_live) {
        if (file->m_placed || file->m_givenUp)
            continue;
        // Windows removes no file that is open without sharing.
        file->m_file.reset();
        RemoveFile(file->m_path);
        file->m_givenUp = true;
    }
}
