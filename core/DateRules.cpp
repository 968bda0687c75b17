/*
 * Turns the old text of a date line into its replacement, either computed from the old date and a
 * clock or supplied by the caller. Both ways parse the old text first, so a text of another shape
 * throws before any output is written. The shorter overloads only supply the clock or the
 * formatted text.
 */
#include "core/DateRules.h"

#include <utility>

namespace {

// The day after a valid date, at 00:00; invalid after 31.12.9999.
DateValue NextDay(const DateValue& date)
{
    const int y = date.GetYear();
    const int m = date.GetMonth();
    const int d = date.GetDay();
    DateValue next;
    // 28.02.2023 rolls to 01.03.2023; 31.12.9999 asks for year 10000, which SetDateTime marks
    // invalid.
    if (d < DaysInMonth(y, m))
        next.SetDateTime(y, m, d + 1, 0, 0, 0);
    else if (m < 12)
        next.SetDateTime(y, m + 1, 1, 0, 0, 0);
    else
        next.SetDateTime(y + 1, 1, 1, 0, 0, 0);
    return next;
}

} // namespace

std::string ComputeNewDate(const std::string& oldText, DateValue* oldDate, DateValue* newDate,
                           const DateValue& now)
{
    DateValue old = ParseDate(oldText);
    // With the time of now, "earlier than now" means "before today".
    if (old.GetStatus() == DateValue::valid)
        old.SetDateTime(old.GetYear(), old.GetMonth(), old.GetDay(), now.GetHour(), now.GetMinute(),
                        now.GetSecond());
    if (old.GetStatus() != DateValue::valid)
        throw DateTextError(oldText, IsStrictDateText(oldText)
                                         ? DateTextError::Problem::NoSuchDate
                                         : DateTextError::Problem::NotDateText);

    // With now at 10.05.2024 14:30, 09.05.2024 gives now, while 10.05.2024 compares equal and
    // gives 11.05.2024.
    const DateValue next = old < now ? now : NextDay(old);
    if (next.GetStatus() != DateValue::valid)
        throw DateTextError(oldText, DateTextError::Problem::NoNextDay);

    *oldDate = old;
    *newDate = next;
    return next.Format(kDateFormat);
}

std::string ComputeNewDate(const std::string& oldText, DateValue* oldDate, DateValue* newDate)
{
    return ComputeNewDate(oldText, oldDate, newDate, DateValue::Now());
}

std::string GivenNewDate(const std::string& oldText, const DateValue& given, DateValue* oldDate,
                         DateValue* newDate)
{
    return GivenNewDate(oldText, given, given.Format(kDateFormat), oldDate, newDate);
}

// An impossible day such as 31.02.2026 does not throw here: oldDate receives an invalid value.
std::string GivenNewDate(const std::string& oldText, const DateValue& given,
                         const std::string& givenText, DateValue* oldDate, DateValue* newDate)
{
    *oldDate = ParseDate(oldText);
    *newDate = given;
    return givenText;
}
