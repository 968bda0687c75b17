/*
 * Checks progress figures computed from plain counts and whole seconds: a percentage, the time
 * gone and the time left. The three time texts treat an hour differently: ElapsedText drops it,
 * RemainingText lets the minutes run on, and ClockText gives it a field of its own.
 */
#include "core/Progress.h"

#include <gtest/gtest.h>

TEST(Progress, PercentIsCutInDoublePrecision)
{
    struct Case
    {
        std::uint64_t done, total;
        int percent;
    };
    // 29 / 100 * 100 in double comes to just under 29, so the cut gives 28; integer arithmetic
    // would give 29 and fail here.
    const Case cases[] = {{0, 100, 0},   {29, 100, 28},   {57, 100, 56}, {58, 100, 57},
                          {50, 100, 50}, {100, 100, 100}, {1, 3, 33},    {2, 3, 66},
                          {9, 10, 90},   {0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PercentDone(c.done, c.total), c.percent) << c.done << "/" << c.total;
    // Every other position of 100 shows itself.
    for (std::uint64_t done = 0; done <= 100; ++done) {
        if (done != 29 && done != 57 && done != 58) {
            EXPECT_EQ(PercentDone(done, 100), static_cast<int>(done)) << done;
        }
    }
}

TEST(Progress, ElapsedShowsMinutesAndSecondsOnly)
{
    EXPECT_EQ(ElapsedText(0), "00:00");
    EXPECT_EQ(ElapsedText(59), "00:59");
    EXPECT_EQ(ElapsedText(61), "01:01");
    EXPECT_EQ(ElapsedText(3599), "59:59");
    // Whole hours fall away: 3605 - 3600 leaves 5 seconds.
    EXPECT_EQ(ElapsedText(3605), "00:05");
    EXPECT_EQ(ElapsedText(7265), "01:05");
}

TEST(Progress, RemainingIsTheEstimateLessTheTimeGone)
{
    struct Case
    {
        std::uint64_t total, done;
        std::int64_t elapsed;
        const char* text;
    };
    // The estimate is total / done * elapsed less one second: 10 / 5 * 30 - 1 = 59, less 30 gone,
    // leaves 29. A negative rest shows as 00:00.
    const Case cases[] = {
        {4, 1, 60, "02:59"},                        // 4 * 60 - 1 = 239, less 60
        {4, 0, 60, "00:00"},                        // nothing done: no estimate
        {4, 0, 0, "00:00"},     {2, 1, 0, "00:00"}, // -1 - 0 is negative
        {2, 1, 7205, "120:04"},                     // 14409 - 7205 = 7204 s
        {3, 1, 3602, "120:03"},                     // 10805 - 3602
        {10, 10, 100, "00:00"},                     // 99 - 100
        {10, 5, 30, "00:29"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingText(c.total, c.done, c.elapsed), c.text)
            << c.total << " " << c.done << " " << c.elapsed;
}

TEST(Progress, AClockShowsHoursPastTheHour)
{
    EXPECT_EQ(ClockText(0), "00:00");
    EXPECT_EQ(ClockText(3599), "59:59");
    EXPECT_EQ(ClockText(3600), "1:00:00");
    EXPECT_EQ(ClockText(3972), "1:06:12");
    EXPECT_EQ(ClockText(36 * 3600 + 5), "36:00:05");
    // 100 / 50 * 4000 - 1 = 7999, less 4000 gone.
    EXPECT_EQ(RemainingSeconds(100, 50, 4000), 3999);
}
