/*
 * Turns batch counts and whole seconds into a percentage, an estimate of the time left and display
 * texts; the functions share no state, and the text functions build on the numeric ones.
 */
#include "core/Progress.h"

#include <cmath>
#include <cstdio>

int PercentDone(std::uint64_t done, std::uint64_t total)
{
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100);
}

std::string ElapsedText(std::int64_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::int64_t RemainingSeconds(std::uint64_t total, std::uint64_t done, std::int64_t elapsed)
{
    // With 25 of 100 done after 60 seconds this gives 4 * 60 - 1 = 239, so 179 seconds remain,
    // shown as 02:59.
    const double estimate =
        static_cast<double>(total) / static_cast<double>(done) * static_cast<double>(elapsed) - 1.0;
    // Nothing done yet: the quotient has no finite value and nothing is left to show.
    std::int64_t remaining = 0;
    // The range test must precede the cast, since converting an out-of-range double to an integer
    // is undefined; a failed test leaves 0.
    if (std::isfinite(estimate) && estimate < 2147483647.0 && estimate > -2147483648.0)
        remaining = static_cast<std::int32_t>(estimate) - elapsed;
    return remaining < 0 ? 0 : remaining;
}

std::string RemainingText(std::uint64_t total, std::uint64_t done, std::int64_t elapsed)
{
    const std::int64_t remaining = RemainingSeconds(total, done, elapsed);
    char text[32];
    std::snprintf(text, sizeof text, "%02i:%02i", static_cast<int>(remaining / 60),
                  static_cast<int>(remaining % 60));
    return text;
}

std::string ClockText(std::int64_t seconds)
{
    // Below an hour ElapsedText loses nothing by dropping hours.
    if (seconds < 3600)
        return ElapsedText(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}
