#include "core/TemporaryFile.h"

#include <cstdio>
#include <random>

std::string TemporaryName(const std::string& folder)
{
    // Seeded once: a random device per file would cost system calls.
    static std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, "~stampel-%08x.tmp", static_cast<unsigned>(random()));
    return folder + name;
}

TemporaryFile::TemporaryFile(const std::string& folder, File::Mode mode)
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
    if (!m_placed)
        RemoveFile(m_path);
}

void TemporaryFile::Close()
{
    m_file->Close();
    m_file.reset();
}
