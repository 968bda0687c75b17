#pragma once
// Dates for tests: a value from its fields, and the "today" the tests fix.

#include "core/DateValue.h"

inline DateValue Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DateValue value;
    value.SetDateTime(year, month, day, hour, minute, second);
    return value;
}

// Today is 15.06.2003, in the afternoon.
inline const DateValue kNow = Make(2003, 6, 15, 14, 30, 5);
