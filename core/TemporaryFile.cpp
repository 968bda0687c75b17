#include "core/TemporaryFile.h"

#include <cstddef>
#include <cstdint>
#include <random>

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

TemporaryFile::TemporaryFile(const std::string& folder, File::Mode mode,
                             std::vector<std::string>* left)
    : m_left(left)
{
    for (int attempt = 0;; ++attempt) {
        m_path = TemporaryName(folder);
        try {
            m_file.emplace(m_path, mode);
            return;
        } catch (const FileError& error) {
            if (error.Code() != kErrorNameTaken || attempt == 100)
                throw;
        }
    }
}

TemporaryFile::~TemporaryFile()
{
    m_file.reset();
    if (!m_placed && RemoveFile(m_path) != 0 && m_left)
        m_left->push_back(m_path);
}

void TemporaryFile::Close()
{
    m_file->Close();
    m_file.reset();
}
