#pragma once
// Memory for reading records: buffers kept from one file to the next, and
// page-aligned chunks, with the sizes the update reads in.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// The first read of a record, and every read once it shows a large one.
constexpr std::size_t kFirstChunk = std::size_t{64} * 1024;
constexpr std::size_t kLargeChunk = std::size_t{1024} * 1024;

// Memory kept from one file to the next. A batch of small records would
// otherwise take its buffers from the system and give them back at every
// file (the allocator hands a freed top of the heap back at once), which
// costs more system calls than the update itself makes. Whoever uses a
// buffer holds it alone; a second user meanwhile gets one of its own.
template <class T> class Reused
{
  public:
    Reused() : m_value(std::move(Spare())) {}
    ~Reused() { Spare() = std::move(m_value); }
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    T& operator*() { return m_value; }
    T* operator->() { return &m_value; }

  private:
    static T& Spare()
    {
        thread_local T spare;
        return spare;
    }
    T m_value;
};

// Memory of a chunk's size that starts at a page boundary, made on first use.
template <std::size_t Size> class PageBuffer
{
  public:
    char* Data()
    {
        if (!m_data)
            m_data.reset(static_cast<char*>(::operator new[](Size, kPage)));
        return m_data.get();
    }

  private:
    static constexpr std::align_val_t kPage{4096};
    struct Free
    {
        void operator()(char* data) const { ::operator delete[](data, kPage); }
    };
    std::unique_ptr<char[], Free> m_data;
};
