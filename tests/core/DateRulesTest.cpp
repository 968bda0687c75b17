/*
 * Exercises the two rules that replace a record's old date text: one works out the new date from
 * the current moment, the other stamps a date handed to it. Both return the new date as text and
 * fill two DateValue outputs, so the tests compare the text with the raw day number m_dt. Most
 * runs use kNow, 15.06.2003 14:30:05, to keep the results fixed, and one run reads the real clock.
 * Failure tests preset both outputs and expect them to survive the exception.
 */
#include "core/DateRules.h"

#include "Dates.h"

#include <gtest/gtest.h>

TEST(ComputeNewDate, PastDatesBecomeNowLaterOnesMoveOnADay)
{
    struct Case
    {
        const char* oldText;
        const char* newText;
    };
    // Texts before 15.06.2003 give that day, and texts from it onwards give the day after their
    // own date. The February rows cover the leap rule: 2004 and 2400 have a 29th, while 2005 and
    // 2100 go straight to 01.03.
    const Case cases[] = {
        {"01.02.2003", "15.06.2003"}, {"14.06.2003", "15.06.2003"}, {"31.12.1899", "15.06.2003"},
        {"01.01.0100", "15.06.2003"}, {"15.06.2003", "16.06.2003"}, {"16.06.2003", "17.06.2003"},
        {"30.06.2003", "01.07.2003"}, {"31.12.2003", "01.01.2004"}, {"28.02.2004", "29.02.2004"},
        {"29.02.2004", "01.03.2004"}, {"28.02.2005", "01.03.2005"}, {"28.02.2100", "01.03.2100"},
        {"28.02.2400", "29.02.2400"}, {"31.01.2004", "01.02.2004"}, {"30.04.2004", "01.05.2004"},
        {"30.12.9999", "31.12.9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldText);
        DateValue oldDate, newDate;
        EXPECT_EQ(ComputeNewDate(c.oldText, &oldDate, &newDate, kNow), c.newText);
        EXPECT_EQ(newDate.Format(kDateFormat), c.newText);
        EXPECT_EQ(oldDate.Format(kDateFormat), c.oldText);
    }
}

TEST(ComputeNewDate, PastDateGetsTheTimeOfNowAndNowItself)
{
    DateValue oldDate, newDate;
    ComputeNewDate("01.02.2003", &oldDate, &newDate, kNow);
    // The old date takes the time of day of now. A text naming today therefore equals now instead
    // of falling before it, and so counts as "today or later".
    EXPECT_EQ(oldDate.m_dt, Make(2003, 2, 1, 14, 30, 5).m_dt);
    EXPECT_EQ(newDate.m_dt, kNow.m_dt);
}

TEST(ComputeNewDate, TodayOrLaterGivesTheNextDayAtMidnight)
{
    DateValue oldDate, newDate;
    ComputeNewDate("15.06.2003", &oldDate, &newDate, kNow);
    EXPECT_EQ(oldDate.m_dt, Make(2003, 6, 15, 14, 30, 5).m_dt);
    EXPECT_EQ(newDate.m_dt, Make(2003, 6, 16).m_dt);
    EXPECT_EQ(newDate.GetStatus(), DateValue::valid);
}

TEST(ComputeNewDate, TwoRunsOnOneDayGiveTodayThenTomorrow)
{
    DateValue oldDate, newDate;
    const std::string first = ComputeNewDate("01.02.2003", &oldDate, &newDate, kNow);
    EXPECT_EQ(first, "15.06.2003");
    // Feeding the first result back moves the date again, because 15.06.2003 is no longer in the
    // past. Applying the rule twice is not the same as applying it once.
    EXPECT_EQ(ComputeNewDate(first, &oldDate, &newDate, kNow), "16.06.2003");
}

TEST(ComputeNewDate, DatesBeforeDayZeroAreInThePast)
{
    // This moment is stored as -1.25. The text 29.12.1899 with the same time equals it and moves
    // on to day 0, while 28.12.1899 becomes -2.25, is past, and gives today.
    const DateValue morning = Make(1899, 12, 29, 6, 0, 0);
    DateValue oldDate, newDate;
    EXPECT_EQ(ComputeNewDate("29.12.1899", &oldDate, &newDate, morning), "30.12.1899");
    EXPECT_EQ(ComputeNewDate("28.12.1899", &oldDate, &newDate, morning), "29.12.1899");
}

// The rule never writes "Invalid DateTime" into a record: a text that is no
// date, a date that does not exist, and the day after 31.12.9999 all raise
// and leave both dates untouched.
TEST(ComputeNewDate, RaisesInsteadOfWritingNoDate)
{
    for (const char* text : {"1.2.2003", "", "01-02-2003", "45.13.2003", "29.02.2003", "00.00.0000",
                             "31.12.9999", "01.02.0099"}) {
        SCOPED_TRACE(text);
        // The presets 1 and 2 show any early write. For 31.12.9999 the old date is a real day and
        // only the next one is missing, so neither output may be stored until both are known.
        DateValue oldDate(1, DateValue::valid), newDate(2, DateValue::valid);
        EXPECT_THROW(ComputeNewDate(text, &oldDate, &newDate, kNow), DateTextError);
        EXPECT_EQ(oldDate.m_dt, 1);
        EXPECT_EQ(newDate.m_dt, 2);
    }
}

TEST(ComputeNewDate, WithoutNowReadsTheClock)
{
    DateValue oldDate, newDate;
    // The clock may pass midnight during the call, so the text may match either reading. The
    // negated comparisons let the new date equal a bound.
    const DateValue before = DateValue::Now();
    const std::string text = ComputeNewDate("01.02.2003", &oldDate, &newDate);
    const DateValue after = DateValue::Now();
    EXPECT_TRUE(text == before.Format(kDateFormat) || text == after.Format(kDateFormat));
    EXPECT_FALSE(newDate < before);
    EXPECT_FALSE(after < newDate);
}

TEST(GivenNewDate, StampsTheGivenDateWhateverTheOldOne)
{
    const DateValue given = Make(2004, 1, 1, 9, 15, 0);
    struct Case
    {
        const char* oldText;
        int year, month, day;
    };
    const Case cases[] = {
        {"01.02.2003", 2003, 2, 1},
        {"01.01.2004", 2004, 1, 1},
        {"31.12.2010", 2010, 12, 31},
        {"45.13.2003", -1, -1, -1}, // no date: still the given one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldText);
        DateValue oldDate, newDate;
        EXPECT_EQ(GivenNewDate(c.oldText, given, &oldDate, &newDate), "01.01.2004");
        // The returned text shows only the day; this comparison proves that the 09:15 of the given
        // date is kept too.
        EXPECT_EQ(newDate.m_dt, given.m_dt);
        EXPECT_EQ(oldDate.GetYear(), c.year);
        EXPECT_EQ(oldDate.GetMonth(), c.month);
        EXPECT_EQ(oldDate.GetDay(), c.day);
        // An old date that does not exist reads -1 in each field, so the hour is checked for real
        // dates only. Here the old date stays at midnight, unlike under the computed rule.
        if (c.year > 0) {
            EXPECT_EQ(oldDate.GetHour(), 0);
        }
    }
}

TEST(GivenNewDate, RaisesForNoDateTextAndWritesNothing)
{
    // A text of the wrong shape still raises under this rule, although 45.13.2003, which has the
    // shape but names no day, is accepted above.
    DateValue oldDate(1, DateValue::valid), newDate(2, DateValue::valid);
    EXPECT_THROW(GivenNewDate("1.2.2003", Make(2004, 1, 1), &oldDate, &newDate), DateTextError);
    EXPECT_EQ(oldDate.m_dt, 1);
    EXPECT_EQ(newDate.m_dt, 2);
}
