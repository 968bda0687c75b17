#pragma once

#include "win/Text.h"

#include <string>
#include <thread>
#include <windows.h>

// Another program that holds a file a moment, as a scanner, an indexer or
// a sync agent does: open for reading, sharing reading and writing, not
// deletion; released after the given time or at Release, whichever comes
// first.
class Holder
{
  public:
    Holder(const std::string& path, DWORD milliseconds)
        : m_file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr)),
          m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this, milliseconds] {
              WaitForSingleObject(m_done, milliseconds);
              if (m_file != INVALID_HANDLE_VALUE)
                  CloseHandle(m_file);
          })
    {
    }
    ~Holder() { Release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool Holds() const { return m_file != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (!m_thread.joinable())
            return;
        SetEvent(m_done);
        m_thread.join();
        CloseHandle(m_done);
    }

  private:
    HANDLE m_file;
    HANDLE m_done;
    std::thread m_thread;
};
