#pragma once
// Wall-clock time of a piece of work, in seconds.

#include <chrono>
#include <functional>

inline double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
