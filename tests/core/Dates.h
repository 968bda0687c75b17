#pragma once
// Dates for tests: a value from its fields, the "today" the tests fix,
// and the computed rule on that day.

#include "core/DateRules.h"
#include "core/DateValue.h"
#include "core/RecordScanner.h"

inline DateValue Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DateValue value;
    value.SetDateTime(year, month, day, hour, minute, second);
    return value;
}

// Today is 15.06.2003, in the afternoon.
inline const DateValue kNow = Make(2003, 6, 15, 14, 30, 5);

// The computed rule with the tests' today.
inline const DateRule kComputed = [](const std::string& text, DateValue* oldDate,
                                     DateValue* newDate) {
    return ComputeNewDate(text, oldDate, newDate, kNow);
};
