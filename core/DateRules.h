#pragma once
// The two rules that give a record's date line its new text.

#include "core/DateValue.h"

#include <string>

// The computed rule: today's date (with the time of now) when the old date
// lies before today, otherwise the day after the old date at 00:00. Fills
// the attribute's old and new dates and returns the new date line. Raises
// DateTextError when the old text is no date text, and also when it is no
// real date or its next day would pass 31.12.9999: a record never receives
// a line that is not a date.
std::string ComputeNewDate(const std::string& oldText, DateValue* oldDate, DateValue* newDate,
                           const DateValue& now);
// The same, with the clock read once for this call.
std::string ComputeNewDate(const std::string& oldText, DateValue* oldDate, DateValue* newDate);

// The given-date rule: every replaced line receives the given date, whatever
// the old one was. Raises DateTextError when the old text is no date text.
std::string GivenNewDate(const std::string& oldText, const DateValue& given, DateValue* oldDate,
                         DateValue* newDate);
// The same with the given date's text made beforehand: a batch stamps that
// one text into every line.
std::string GivenNewDate(const std::string& oldText, const DateValue& given,
                         const std::string& givenText, DateValue* oldDate, DateValue* newDate);
