#pragma once
// The record most tests stamp, and the same record once stamped.

#include <string>

// Both dates long past: the computed rule and a given date replace both.
inline const std::string kRecord = "$100\r\n01.02.2003\r\n$101\r\n01.02.2003\r\n";
// kRecord stamped with 15.06.2003 (the tests' today, kNow, or a given date).
inline const std::string kStamped = "$100\r\n15.06.2003\r\n$101\r\n15.06.2003\r\n";
