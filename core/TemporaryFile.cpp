#include "core/TemporaryFile.h"

#include <cstdio>
#include <random>

TemporaryFile::TemporaryFile(const std::string& folder)
{
    // Seeded once: a random device per file would cost system calls.
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "~stampel-%08x.tmp", static_cast<unsigned>(random()));
        m_path = folder + name;
        try {
            m_file.emplace(m_path, File::Mode::CreateNew);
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
