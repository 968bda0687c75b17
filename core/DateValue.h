#pragma once
// A date and time in the OLE Automation convention: whole days since
// 30 December 1899 and the time of day as the fraction, with a status for
// values that are not dates. The conversions are our own, so the program
// computes the same dates on every system.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The broken-down fields of a date, laid out as Windows' SYSTEMTIME.
struct DateFields
{
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek; // 0 is Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

class DateValue
{
  public:
    enum DateStatus { valid = 0, invalid = 1, null = 2 };

    // The zero value: 30 December 1899, 00:00, valid.
    DateValue() = default;
    DateValue(double dt, DateStatus status) : m_dt(dt), m_status(status) {}

    // The local date and time of a moment, in seconds since 1970 (UTC), to the second.
    static DateValue FromTime(std::int64_t seconds);
    // The local date and time now, to the second.
    static DateValue Now();

    // Sets the value from its fields; returns the new status. Every real
    // date of the years 100 to 9999 with a time from 00:00:00 to 23:59:59
    // is valid; anything else (after each field is taken as a 16-bit
    // unsigned number, so -1 is 65535) is invalid, nothing carries over.
    DateStatus SetDateTime(int year, int month, int day, int hour, int minute, int second);

    DateStatus GetStatus() const { return m_status; }
    // The fields of the value, or -1 when it is not a valid date.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // False, leaving fields untouched, when the value is not a valid date.
    bool GetAsSystemTime(DateFields& fields) const;

    // The value through a strftime pattern: empty for null, "Invalid
    // DateTime" for a value that is not a date; at most 255 characters.
    std::string Format(const char* pattern) const;

    // Earlier than, by the linear value; the statuses are not looked at.
    bool operator<(const DateValue& other) const;
    // The numbers compared; the statuses are not looked at.
    bool operator==(const DateValue& other) const { return m_dt == other.m_dt; }

    double m_dt = 0.0;
    DateStatus m_status = valid;
};

// The text form of every date of the program: dd.mm.yyyy.
inline constexpr const char* kDateFormat = "%d.%m.%Y";

// Raised for a text that gives no date; carries a copy of the text and
// what is wrong with it.
class DateTextError : public std::runtime_error
{
  public:
    enum class Problem {
        NotDateText, // not of the form dd.mm.yyyy
        NoSuchDate,  // of the form, but no day of the calendar (31.02.2026)
        NoNextDay    // a date whose next day is past 31.12.9999
    };
    explicit DateTextError(const std::string& text, Problem problem = Problem::NotDateText);
    const std::string& Text() const { return m_text; }
    Problem GetProblem() const { return m_problem; }

  private:
    std::string m_text;
    Problem m_problem;
};

// Whether the text is exactly dd.mm.yyyy: two digits, a full stop, two
// digits, a full stop, four digits (whether it is a real date aside).
bool IsStrictDateText(const std::string& text);

// The Gregorian calendar's leap years, and the days of a month (1 to 12).
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The longest text that can be a date text. A record's date line that runs
// on further, or holds a CR, is text of another kind: a document whose lines
// end in lone CRs reads as one line up to its end, and taking its third and
// sixth characters for a date's dots would replace the whole document by
// one date.
inline constexpr std::size_t kLongestDateText = 64;

// Reads a date line: dd.mm.yyyy in digits, then, as people write a date,
// blanks or tabs and "г" or "г." (Windows-1251 bytes), or nothing more; at
// most 64 characters. Raises DateTextError for any other text, so that a
// line of other text with full stops in the third and sixth places is never
// taken for a date (and overwritten). A text of that shape whose numbers are
// no date (31.02.2026) gives an invalid value.
DateValue ParseDate(const std::string& text);
