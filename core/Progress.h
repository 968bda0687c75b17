#pragma once
// The numbers a batch shows while it runs: the share done, the time gone
// and an estimate of the time left.

#include <cstdint>
#include <string>

// done / total * 100, cut to a whole number, in double precision (so 29 of
// 100 gives 28).
int PercentDone(std::uint64_t done, std::uint64_t total);

// Minutes and seconds of a time span, "%M:%S": hours are not shown.
std::string ElapsedText(std::int64_t seconds);

// The time left, "%02i:%02i" of minutes (not limited to 59) and seconds:
// the whole batch is estimated as total / done * elapsed - 1 seconds; no
// estimate (nothing done yet) and a negative rest give 00:00.
std::string RemainingText(std::uint64_t total, std::uint64_t done, std::int64_t elapsed);

// The estimate RemainingText shows, in seconds.
std::int64_t RemainingSeconds(std::uint64_t total, std::uint64_t done, std::int64_t elapsed);

// A time span as a clock shows it: "%M:%S" under an hour, then hours too
// ("1:06:12"), for a batch that may run all night.
std::string ClockText(std::int64_t seconds);
