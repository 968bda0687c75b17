#include "core/DateValue.h"

#include "core/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Day numbers of 1 January 100 and 31 December 9999.
constexpr std::int64_t kFirstDay = -657434;
constexpr std::int64_t kLastDay = 2958465;

// Days from 1 March of year 0 of the proleptic Gregorian calendar, through
// whole 400-year eras, then shifted so that 30 December 1899 is day 0.
std::int64_t DayNumber(int year, int month, int day)
{
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int monthFromMarch = month > 2 ? month - 3 : month + 9;
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t{era} * 146097 + dayOfEra - 693899;
}

void CalendarDate(std::int64_t dayNumber, int& year, int& month, int& day)
{
    const std::int64_t z = dayNumber + 693899;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = static_cast<int>(z - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
}

// Splits an OLE Automation date into its fields, to the nearest second.
bool SplitDate(double dt, DateFields& fields)
{
    if (!std::isfinite(dt) || dt < kFirstDay - 1.0 || dt > kLastDay + 1.0)
        return false;
    // Before day 0 the whole part counts back and the fraction still counts
    // the time of day forward: -1.25 is 29 December 1899, 06:00.
    double whole = dt >= 0 ? std::floor(dt) : std::ceil(dt);
    std::int64_t dayNumber = static_cast<std::int64_t>(whole);
    std::int64_t second = std::llround(std::fabs(dt - whole) * kSecondsPerDay);
    if (second >= 86400) {
        second -= 86400;
        ++dayNumber;
    }
    if (dayNumber < kFirstDay || dayNumber > kLastDay)
        return false;
    int year = 0, month = 0, day = 0;
    CalendarDate(dayNumber, year, month, day);
    fields.wYear = static_cast<std::uint16_t>(year);
    fields.wMonth = static_cast<std::uint16_t>(month);
    fields.wDay = static_cast<std::uint16_t>(day);
    // Day 0 was a Saturday.
    fields.wDayOfWeek = static_cast<std::uint16_t>(((dayNumber + 6) % 7 + 7) % 7);
    fields.wHour = static_cast<std::uint16_t>(second / 3600);
    fields.wMinute = static_cast<std::uint16_t>(second / 60 % 60);
    fields.wSecond = static_cast<std::uint16_t>(second % 60);
    fields.wMilliseconds = 0;
    return true;
}

// The fields as the C library's strftime wants them.
std::tm BrokenDown(const DateFields& fields)
{
    std::tm broken{};
    broken.tm_year = fields.wYear - 1900;
    broken.tm_mon = fields.wMonth - 1;
    broken.tm_mday = fields.wDay;
    broken.tm_hour = fields.wHour;
    broken.tm_min = fields.wMinute;
    broken.tm_sec = fields.wSecond;
    broken.tm_wday = fields.wDayOfWeek;
    broken.tm_yday = static_cast<int>(DayNumber(fields.wYear, fields.wMonth, fields.wDay) -
                                      DayNumber(fields.wYear, 1, 1));
    broken.tm_isdst = 0;
    return broken;
}

int FieldOr(const DateValue& value, std::uint16_t DateFields::*field)
{
    DateFields fields{};
    return value.GetAsSystemTime(fields) ? fields.*field : -1;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

DateValue DateValue::FromTime(std::int64_t seconds)
{
    DateValue value;
    std::tm local{};
    if (!LocalTimeFields(seconds, local)) {
        value.m_status = invalid;
        return value;
    }
    // A clock that counts leap seconds reads 23:59:60 once in a while: a
    // date keeps no such second, so it is the one before.
    value.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, std::min(local.tm_sec, 59));
    return value;
}

DateValue DateValue::Now()
{
    return FromTime(CurrentTime());
}

DateValue::DateStatus DateValue::SetDateTime(int year, int month, int day, int hour, int minute,
                                             int second)
{
    const int y = static_cast<std::uint16_t>(year);
    const int mo = static_cast<std::uint16_t>(month);
    const int d = static_cast<std::uint16_t>(day);
    const int h = static_cast<std::uint16_t>(hour);
    const int mi = static_cast<std::uint16_t>(minute);
    const int s = static_cast<std::uint16_t>(second);
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 ||
        mi > 59 || s > 59) {
        m_status = invalid;
        return m_status;
    }
    const std::int64_t dayNumber = DayNumber(y, mo, d);
    const double time = (h * 3600 + mi * 60 + s) / kSecondsPerDay;
    m_dt = dayNumber >= 0 ? static_cast<double>(dayNumber) + time
                          : static_cast<double>(dayNumber) - time;
    m_status = valid;
    return m_status;
}

int DateValue::GetYear() const
{
    return FieldOr(*this, &DateFields::wYear);
}
int DateValue::GetMonth() const
{
    return FieldOr(*this, &DateFields::wMonth);
}
int DateValue::GetDay() const
{
    return FieldOr(*this, &DateFields::wDay);
}
int DateValue::GetHour() const
{
    return FieldOr(*this, &DateFields::wHour);
}
int DateValue::GetMinute() const
{
    return FieldOr(*this, &DateFields::wMinute);
}
int DateValue::GetSecond() const
{
    return FieldOr(*this, &DateFields::wSecond);
}

bool DateValue::GetAsSystemTime(DateFields& fields) const
{
    DateFields split{};
    if (m_status != valid || !SplitDate(m_dt, split))
        return false;
    fields = split;
    return true;
}

std::string DateValue::Format(const char* pattern) const
{
    if (m_status == null)
        return {};
    DateFields fields{};
    if (m_status != valid || !SplitDate(m_dt, fields))
        return "Invalid DateTime";

    // One conversion at a time, into at most 255 bytes (with room for one
    // conversion past them). The numeric ones are written here: they do not
    // depend on the locale, every date of a record passes through them, and
    // %Y must always have four digits (the C libraries disagree on years
    // before 1000, and a record needs yyyy).
    constexpr std::size_t kLongest = 255;
    constexpr std::size_t kPiece = 64;
    char text[kLongest + 1 + kPiece];
    std::size_t length = 0;
    // Made only for the locale's conversions (names of days and months).
    std::optional<std::tm> broken;
    const auto digits = [&text, &length](int value, std::size_t count) {
        for (std::size_t i = count; i-- > 0; value /= 10)
            text[length + i] = static_cast<char>('0' + value % 10);
        length += count;
    };
    for (const char* p = pattern; *p && length <= kLongest; ++p) {
        const char conversion = p[0] == '%' ? p[1] : '\0';
        if (conversion == 'Y') {
            digits(fields.wYear, 4);
            ++p;
        } else if (conversion == 'd' || conversion == 'm' || conversion == 'H' ||
                   conversion == 'M' || conversion == 'S') {
            digits(conversion == 'd'   ? fields.wDay
                   : conversion == 'm' ? fields.wMonth
                   : conversion == 'H' ? fields.wHour
                   : conversion == 'M' ? fields.wMinute
                                       : fields.wSecond,
                   2);
            ++p;
        } else if (conversion != '\0') {
            const char single[3] = {'%', conversion, '\0'};
            if (!broken)
                broken = BrokenDown(fields);
            length += std::strftime(text + length, kPiece, single, &*broken);
            ++p;
        } else {
            text[length++] = *p;
        }
    }
    return std::string(text, std::min(length, kLongest));
}

bool DateValue::operator<(const DateValue& other) const
{
    // Below zero the whole part counts back but the fraction forward, so the
    // numbers do not order by themselves; this makes a line of them.
    const auto linear = [](double x) { return x >= 0 ? x : 2 * std::ceil(x) - x; };
    return linear(m_dt) < linear(other.m_dt);
}

DateTextError::DateTextError(const std::string& text, Problem problem)
    : std::runtime_error("not a date: " + text), m_text(text), m_problem(problem)
{
}

bool IsStrictDateText(const std::string& text)
{
    static constexpr char kShape[] = "99.99.9999";
    if (text.size() != sizeof kShape - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '9' ? !digit : text[i] != kShape[i])
            return false;
    }
    return true;
}

namespace {

// The number of two or four digits that the shape check has seen.
int Number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Whether the text after a date's year is what people write there: blanks
// or tabs, then "г" or "г." (the record's code page, where "г" is one
// byte), or nothing. Anything else is text of its own that a new date
// would overwrite.
bool IsYearSuffix(std::string_view rest)
{
    constexpr char kYearLetter = '\xE3'; // "г" in Windows-1251
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    return rest.empty() || rest == std::string_view(&kYearLetter, 1) ||
           rest == std::string_view("\xE3.", 2);
}

} // namespace

DateValue ParseDate(const std::string& text)
{
    const std::string_view whole = text;
    if (text.size() > kLongestDateText || !IsStrictDateText(text.substr(0, 10)) ||
        !IsYearSuffix(whole.substr(10)))
        throw DateTextError(text);
    DateValue date;
    date.SetDateTime(Number(whole.substr(6, 4)), Number(whole.substr(3, 2)),
                     Number(whole.substr(0, 2)), 0, 0, 0);
    return date;
}
