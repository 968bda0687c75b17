/*
 * Pins down how a date is held as one number, with whole days counted from 30.12.1899 and the time
 * as a fraction, next to a status of valid, invalid or null. The tests go from fields to number
 * and back, then through formatting, comparison and conversion from clock time. The last two cover
 * reading a date from text, where a wrong shape raises an exception but a well-shaped text naming
 * no real day returns an invalid value. Getters and formatting depend on both status and number,
 * whereas the comparisons use the number alone.
 */
#include "core/DateValue.h"
#include "core/Platform.h"

#include "Dates.h"
#include "FailureOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

TEST(DateValue, ZeroValueIsTheEpochAndValid)
{
    const DateValue zero;
    EXPECT_EQ(zero.m_dt, 0.0);
    EXPECT_EQ(zero.GetStatus(), DateValue::valid);
    EXPECT_EQ(zero.Format("%d.%m.%Y %H:%M:%S"), "30.12.1899 00:00:00");
}

// Day numbers of the OLE Automation convention, checked against another
// calendar (Python's date arithmetic), with the day of the week.
TEST(DateValue, DayNumbersMatchTheOleConvention)
{
    struct Case
    {
        int year, month, day;
        double dt;
        int dayOfWeek;
    };
    // The rows for years 100 and 9999 are the two ends of the range, -657434 and 2958465. Days of
    // the week count from Sunday as 0, so 15.06.2003 gives 0 and 30.12.1899, a Saturday, gives 6.
    const Case cases[] = {
        {1899, 12, 30, 0, 6},    {1899, 12, 29, -1, 5},      {1900, 1, 1, 2, 1},
        {2000, 1, 1, 36526, 6},  {2003, 6, 15, 37787, 0},    {2004, 2, 29, 38046, 0},
        {2100, 3, 1, 73110, 1},  {2400, 2, 29, 182682, 2},   {1582, 10, 15, -115858, 5},
        {100, 1, 1, -657434, 5}, {9999, 12, 31, 2958465, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        const DateValue value = Make(c.year, c.month, c.day);
        ASSERT_EQ(value.GetStatus(), DateValue::valid);
        EXPECT_EQ(value.m_dt, c.dt);
        DateFields fields{};
        ASSERT_TRUE(value.GetAsSystemTime(fields));
        EXPECT_EQ(fields.wYear, c.year);
        EXPECT_EQ(fields.wMonth, c.month);
        EXPECT_EQ(fields.wDay, c.day);
        EXPECT_EQ(fields.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(fields.wMilliseconds, 0);
    }
}

TEST(DateValue, EveryDayFromYear100To9999RoundTrips)
{
    // The walk starts one day after the first date because that date, -657434, seeds the
    // comparison. On each pass previous holds the day just before, so a repeated or swapped date
    // anywhere fails the order check.
    DateValue previous = Make(100, 1, 1);
    for (double day = -657433; day <= 2958465; day += 1) {
        const DateValue value(day, DateValue::valid);
        const int year = value.GetYear(), month = value.GetMonth(), dayOfMonth = value.GetDay();
        // ASSERT ends the test at the first bad day; EXPECT could report a failure for each of
        // more than three million days. Whole day numbers of this size are exact in a double, so
        // plain equality is enough.
        ASSERT_EQ(Make(year, month, dayOfMonth).m_dt, day) << year << "-" << month;
        ASSERT_TRUE(previous < value);
        previous = value;
    }
}

// Which fields SetDateTime takes. Nothing carries over into the next unit:
// a field out of its range makes the value invalid.
TEST(DateValue, SetDateTimeAcceptsRealDatesOnly)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        bool valid;
    };
    // Besides the calendar rows, these probe each field just past its limit: hour 24, minute 60,
    // second 60, month 13, day 32, years 99 and 10000. The last row is valid because the year is
    // cut to 16 bits: 65536 + 2003 becomes 2003.
    const Case cases[] = {
        {2004, 2, 29, 0, 0, 0, true},   {2003, 2, 29, 0, 0, 0, false},
        {2100, 2, 29, 0, 0, 0, false},  {2400, 2, 29, 0, 0, 0, true},
        {2003, 4, 31, 0, 0, 0, false},  {2003, 12, 31, 23, 59, 59, true},
        {100, 1, 1, 0, 0, 0, true},     {99, 12, 31, 0, 0, 0, false},
        {0, 1, 1, 0, 0, 0, false},      {9999, 12, 31, 23, 59, 59, true},
        {10000, 1, 1, 0, 0, 0, false},  {2003, 0, 10, 0, 0, 0, false},
        {2003, 13, 10, 0, 0, 0, false}, {2003, 1, 0, 0, 0, 0, false},
        {2003, 1, 32, 0, 0, 0, false},  {2003, 1, 1, 24, 0, 0, false},
        {2003, 1, 1, 0, 60, 0, false},  {2003, 1, 1, 0, 0, 60, false},
        {-1, -1, -1, 0, 0, 0, false},   {2003, 1, 1, -1, 0, 0, false},
        {65535, 1, 1, 0, 0, 0, false},  {65536 + 2003, 1, 1, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                        << ":" << c.minute << ":" << c.second);
        DateValue value;
        const auto status = value.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(status, c.valid ? DateValue::valid : DateValue::invalid);
        // The returned status and the stored one must agree, since callers may look at either.
        EXPECT_EQ(value.GetStatus(), status);
        if (c.valid) {
            // The expected year is narrowed the same way, otherwise the 65536 + 2003 row would be
            // compared with 67539.
            EXPECT_EQ(value.GetYear(), static_cast<std::uint16_t>(c.year));
            EXPECT_EQ(value.GetMonth(), c.month);
            EXPECT_EQ(value.GetDay(), c.day);
            EXPECT_EQ(value.GetHour(), c.hour);
            EXPECT_EQ(value.GetMinute(), c.minute);
            EXPECT_EQ(value.GetSecond(), c.second);
        }
    }
}

TEST(DateValue, InvalidValueReadsMinusOneAndFormatsAsInvalid)
{
    DateValue value;
    value.SetDateTime(-1, -1, -1, 0, 0, 0);
    EXPECT_EQ(value.GetStatus(), DateValue::invalid);
    for (int field : {value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(),
                      value.GetMinute(), value.GetSecond()})
        EXPECT_EQ(field, -1);
    DateFields fields{};
    // 1234 is a marker: a failed read must leave the caller's structure as it was, not clear it or
    // fill it halfway.
    fields.wYear = 1234;
    EXPECT_FALSE(value.GetAsSystemTime(fields));
    EXPECT_EQ(fields.wYear, 1234);
    EXPECT_EQ(value.Format(kDateFormat), "Invalid DateTime");

    // The status says valid, but 3000000 lies beyond 2958465, the number of 31.12.9999. Readers
    // must therefore check the number as well as the status.
    const DateValue outOfRange(3e6, DateValue::valid);
    EXPECT_EQ(outOfRange.GetYear(), -1);
    EXPECT_EQ(outOfRange.Format(kDateFormat), "Invalid DateTime");
    // NaN compares false with every bound, so a range check that only rejects "too small" or "too
    // large" would let it through.
    EXPECT_EQ(DateValue(std::nan(""), DateValue::valid).GetDay(), -1);
}

TEST(DateValue, NullFormatsAsEmptyText)
{
    // 37787 is a real day, 15.06.2003, so it is the null status alone that hides it. Null gives
    // empty text where invalid gives "Invalid DateTime", yet both read -1 as the year.
    EXPECT_EQ(DateValue(37787, DateValue::null).Format(kDateFormat), "");
    EXPECT_EQ(DateValue(37787, DateValue::null).GetYear(), -1);
}

TEST(DateValue, FormatsWithStrftimeConversions)
{
    EXPECT_EQ(Make(2004, 2, 29).Format(kDateFormat), "29.02.2004");
    // %j is the day of the year: January to May of 2003 have 151 days, so 5 June is day 156, and
    // it is written with three digits.
    EXPECT_EQ(Make(2003, 6, 5, 7, 8, 9).Format("%d.%m.%Y %H:%M:%S %j %y %%"),
              "05.06.2003 07:08:09 156 03 %");
    EXPECT_EQ(Make(9999, 12, 31, 23, 59, 59).Format("%d.%m.%Y %H:%M:%S"), "31.12.9999 23:59:59");
    // Four digits for every year, so that a record always gets dd.mm.yyyy.
    EXPECT_EQ(Make(999, 1, 2).Format(kDateFormat), "02.01.0999");
    EXPECT_EQ(Make(100, 1, 1).Format(kDateFormat), "01.01.0100");
    EXPECT_EQ(Make(2003, 6, 15).Format("%w"), "0");
    // Long output is cut, not refused: 300 characters come back as the first 255.
    EXPECT_EQ(Make(2003, 6, 15).Format(std::string(300, 'x').c_str()).size(), 255u);
}

TEST(DateValue, TimeOfDayBeforeDayZeroCountsForward)
{
    // The whole part picks the day and the size of the fraction gives the time, even below zero.
    // So -1.25 is day -1, 29.12.1899, plus a quarter of a day, 06:00; it is not a quarter of a day
    // before day -1.
    const DateValue morning = Make(1899, 12, 29, 6, 0, 0);
    EXPECT_EQ(morning.m_dt, -1.25);
    EXPECT_EQ(morning.GetHour(), 6);
    EXPECT_EQ(DateValue(-1.5, DateValue::valid).GetHour(), 12);
    EXPECT_EQ(DateValue(-1.5, DateValue::valid).GetDay(), 29);
    EXPECT_EQ(Make(1899, 12, 30, 18, 0, 0).m_dt, 0.75);
}

TEST(DateValue, EarlierThanOrdersByTheLine)
{
    EXPECT_TRUE(Make(2003, 2, 1, 10) < Make(2003, 6, 15, 10));
    EXPECT_FALSE(Make(2003, 6, 15, 10) < Make(2003, 2, 1, 10));
    EXPECT_FALSE(Make(2003, 6, 15, 10) < Make(2003, 6, 15, 10));
    // Below zero the raw numbers run backwards within a day: -1.25 is 06:00 and -1.5 is noon, so
    // the earlier moment has the larger number. Adding the size of the fraction to the day gives
    // the true order: -0.75 comes before -0.5, and -2.75 becomes -1.25, before both. A plain
    // comparison of m_dt would fail the first check.
    const DateValue six(-1.25, DateValue::valid), noon(-1.5, DateValue::valid), zero;
    EXPECT_TRUE(six < noon);
    EXPECT_FALSE(noon < six);
    EXPECT_TRUE(six < zero);
    EXPECT_TRUE(noon < zero);
    EXPECT_TRUE(DateValue(-2.75, DateValue::valid) < six);
    // Statuses are not looked at.
    EXPECT_TRUE(DateValue(1, DateValue::invalid) < DateValue(2, DateValue::null));
}

TEST(DateValue, EqualityComparesTheNumbersOnly)
{
    // A valid and an invalid value with the same number count as equal, so code that cares about
    // validity must check the status itself.
    EXPECT_TRUE(DateValue(5, DateValue::valid) == DateValue(5, DateValue::invalid));
    EXPECT_FALSE(DateValue(5, DateValue::valid) == DateValue(5.5, DateValue::valid));
    EXPECT_TRUE(DateValue() == DateValue());
}

TEST(DateValue, FromTimeIsLocalTimeToTheSecond)
{
    // The extra 3723 seconds are 1 hour, 2 minutes and 3 seconds, which keeps the seconds from
    // being zero and shows that they are not dropped.
    const std::int64_t moment = 1055674800 + 3723; // a June 2003 moment
    // The expected fields come from the same local time conversion, so the test holds in whatever
    // time zone it runs.
    std::tm local{};
    ASSERT_TRUE(LocalTimeFields(moment, local));
    const DateValue value = DateValue::FromTime(moment);
    EXPECT_EQ(value.GetStatus(), DateValue::valid);
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    EXPECT_EQ(value.GetYear(), local.tm_year + 1900);
    EXPECT_EQ(value.GetMonth(), local.tm_mon + 1);
    EXPECT_EQ(value.GetDay(), local.tm_mday);
    EXPECT_EQ(value.GetHour(), local.tm_hour);
    EXPECT_EQ(value.GetMinute(), local.tm_min);
    EXPECT_EQ(value.GetSecond(), local.tm_sec);

    const DateValue now = DateValue::Now();
    EXPECT_EQ(now.GetStatus(), DateValue::valid);
    EXPECT_GE(now.GetYear(), 2024);
}

#ifndef _WIN32
// Where the clock counts leap seconds (time zones under right/), the last
// second of 2016 reads 23:59:60, which no date holds: it counts as :59.
TEST(DateValue, ALeapSecondIsTheSecondBefore)
{
    if (!std::filesystem::exists("/usr/share/zoneinfo/right/UTC"))
        GTEST_SKIP() << "no time zone that counts leap seconds (tzdata's right/UTC)";
    const char* before = std::getenv("TZ");
    // The old setting is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards the pointer only tells whether TZ was set at all, which differs from being set to
    // empty text.
    const std::string saved = before ? before : "";
    setenv("TZ", "right/UTC", 1);
    // The C library picks up the changed TZ here, and again after it is put back.
    tzset();
    // 1483228800 is midnight of 01.01.2017 in a count without leap seconds. A count that includes
    // them is 26 ahead by then, so this value lands on the inserted second itself.
    const std::int64_t leap = 1483228800 + 26; // 31.12.2016 23:59:60, 26 leap seconds in
    std::tm local{};
    const bool read = LocalTimeFields(leap, local);
    const DateValue value = DateValue::FromTime(leap);
    // The time zone is restored before the first ASSERT, because a failing ASSERT leaves the test
    // at once and later tests would run in the wrong zone.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(read);
    // Confirms that the zone really produced second 60; without it the test could pass on an
    // ordinary 23:59:59.
    ASSERT_EQ(local.tm_sec, 60);
    EXPECT_EQ(value.GetStatus(), DateValue::valid);
    EXPECT_EQ(value.Format("%d.%m.%Y %H:%M:%S"), "31.12.2016 23:59:59");
}
#endif

TEST(ParseDate, ReadsDayMonthAndYearOfADateLine)
{
    struct Case
    {
        const char* text;
        int year, month, day;
        DateValue::DateStatus status;
    };
    // These texts all have an accepted shape, so none raises; whether the day exists shows in the
    // status. After the ten characters of the date, a blank or tab and the year's letter with or
    // without a full stop may follow.
    const Case cases[] = {
        {"05.03.2003", 2003, 3, 5, DateValue::valid},
        {"01.02.2003", 2003, 2, 1, DateValue::valid},
        {"29.02.2004", 2004, 2, 29, DateValue::valid},
        // Of the shape, but no day of the calendar.
        {"29.02.2003", -1, -1, -1, DateValue::invalid},
        {"45.13.2003", -1, -1, -1, DateValue::invalid},
        {"31.02.2026", -1, -1, -1, DateValue::invalid},
        {"00.00.0000", -1, -1, -1, DateValue::invalid},
        // Blanks, tabs and the year's letter, as people write a date ("г" is
        // 0xE3 in the record's code page).
        {"01.02.2003 ", 2003, 2, 1, DateValue::valid},
        {"01.02.2003 \xE3.", 2003, 2, 1, DateValue::valid},
        {"01.02.2003\t\xE3", 2003, 2, 1, DateValue::valid},
        {"01.02.2003\xE3.", 2003, 2, 1, DateValue::valid},
        {"31.12.9999", 9999, 12, 31, DateValue::valid},
        {"01.01.0100", 100, 1, 1, DateValue::valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DateValue date = ParseDate(c.text);
        EXPECT_EQ(date.GetStatus(), c.status);
        EXPECT_EQ(date.GetYear(), c.year);
        EXPECT_EQ(date.GetMonth(), c.month);
        EXPECT_EQ(date.GetDay(), c.day);
        if (c.status == DateValue::valid) {
            EXPECT_EQ(date.GetHour(), 0);
            EXPECT_EQ(date.GetMinute(), 0);
            EXPECT_EQ(date.GetSecond(), 0);
        }
    }
}

TEST(ParseDate, RaisesForTextsThatAreNoDateLines)
{
    // Text of its own with full stops third and sixth, a year followed by a
    // note (whose last four characters were once read as the year), a
    // two-digit year (the program always writes four), signs and blanks
    // that atoi would skip: all would be lost under a new date.
    const std::string tooLong = "01.02.2003" + std::string(55, ' ');
    // The list holds plain character pointers, which is why tooLong is passed through c_str(); it
    // must outlive the loop. Some rows differ from accepted texts by one character: "01.02.2003
    // \xE3." is a date, but one more blank after its full stop makes it raise.
    for (const std::string text : {"",
                                   "5.03.2003",
                                   "05-03-2003",
                                   "1.2.2003",
                                   "01.02",
                                   "01.0",
                                   "01.2.2003",
                                   "0102.2003.",
                                   "Дата",
                                   "01.02.2003\r",
                                   "01.02.2003\r2003",
                                   "01.\r2.2003",
                                   tooLong.c_str(),
                                   "No.12.\xC2\xE0\xE6\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2",
                                   "05.06.2007 \xE3. / 2008",
                                   "01.02.03",
                                   " 1.02.2003",
                                   "+1.+2.2003",
                                   "01.-2.2003",
                                   "01.02.x2003",
                                   "01.02.2003 \xE3.\xE3",
                                   "01.02.20031",
                                   "01.02.2003 2004",
                                   "01.02.2003 \xE3. "}) {
        SCOPED_TRACE(text);
        const auto error = FailureOf<DateTextError>([&] { ParseDate(text); });
        // FailureOf has already recorded a test failure when nothing was raised, so the guard only
        // avoids reading an empty optional.
        if (error) {
            // The exception carries the whole text unchanged, even the 65-character one; any
            // shortening for display happens elsewhere.
            EXPECT_EQ(error->Text(), text);
        }
    }
}
