#include "core/Platform.h"

FileError::FileError(const std::string& path, unsigned code)
    : std::runtime_error(path + ": " + GetSystemErrorText(code)), m_path(path), m_code(code)
{
}

std::string ReadWholeFile(const std::string& path)
{
    File file(path, File::Mode::Read);
    std::string content;
    char buffer[64 * 1024];
    while (const std::size_t got = file.Read(buffer, sizeof buffer))
        content.append(buffer, got);
    file.Close();
    return content;
}
