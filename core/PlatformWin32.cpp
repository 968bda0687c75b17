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
    HANDLE handle = CreateFileA(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, 0, nullptr,
                                reading ? OPEN_EXISTING : CREATE_ALWAYS,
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
