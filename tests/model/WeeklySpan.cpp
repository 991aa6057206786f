/*
 * Checks how an event lasting several days becomes a weekly rule. WeeklySpanOf gives the weekdays
 * covered and the end of the first day's stretch; MakeWeeklySpanRule must carry the same mask and
 * first end into a CRecurringInfo that runs until the event's end. A span of a day or less is
 * refused and firstEnd keeps its value.
 */
#include "model/WeeklySpan.h"

#include <gtest/gtest.h>

#include "model/RecurringInfo.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

constexpr int64_t kWeeklySpanTestDay = 86400;

// Monday 2026-01-12 at hh:mm, local seconds.
int64_t WeeklySpanMonday(int hour, int minute = 0)
{
    return MakeLocalSeconds(2026, 1, 12, hour, minute, 0);
}

TEST(WeeklySpanTest, SpansOfSeveralDaysGiveTheirWeekdays)
{
    // Set before the cases are built, because WeeklySpanMonday gives local seconds. UTC has no
    // clock changes, so adding multiples of d keeps the hour.
    ScopedTimeZone zone("UTC");
    const int64_t d = kWeeklySpanTestDay;
    struct Case {
        const char* what;
        int64_t start;
        int64_t end;
        uint32_t mask;
        int64_t length;
    };
    // Bit 0 is Sunday and bit 6 Saturday, so Friday to Monday sets bits 5, 6, 0 and 1. The length
    // runs from the start's time of day to the end's: 09:00 to 10:00 is 3600. An end at 00:00
    // leaves its own day out, so Monday to Thursday 00:00 covers three weekdays of a whole day
    // each.
    const Case cases[] = {
        {"Monday 09:00 to Wednesday 11:00", WeeklySpanMonday(9), WeeklySpanMonday(11) + 2 * d, 0b0001110, 2 * 3600},
        {"Friday 09:00 to Monday 10:00, across Saturday", WeeklySpanMonday(9) + 4 * d, WeeklySpanMonday(10) + 7 * d,
         0b1100011, 3600},
        {"Saturday 22:00 to Sunday 23:00", WeeklySpanMonday(22) + 5 * d, WeeklySpanMonday(23) + 6 * d, 0b1000001,
         3600},
        {"whole days Monday to Thursday 00:00", WeeklySpanMonday(0), WeeklySpanMonday(0) + 3 * d, 0b0001110, d},
        {"seven days and an hour", WeeklySpanMonday(9), WeeklySpanMonday(10) + 7 * d, 127, 3600},
        {"seven whole days", WeeklySpanMonday(0), WeeklySpanMonday(0) + 7 * d, 127, d},
        {"twenty days", WeeklySpanMonday(9), WeeklySpanMonday(11) + 20 * d, 127, 2 * 3600},
    };
    for (const Case& c : cases) {
        WeeklySpan span;
        ASSERT_TRUE(WeeklySpanOf(c.start, c.end, span)) << c.what;
        EXPECT_EQ(span.weekdayMask, c.mask) << c.what;
        EXPECT_EQ(span.firstEnd - c.start, c.length) << c.what;

        CRecurringInfo rule;
        int64_t firstEnd = 0;
        ASSERT_TRUE(MakeWeeklySpanRule(c.start, c.end, rule, firstEnd)) << c.what;
        EXPECT_EQ(rule.GetType(), CRecurringInfo::weekly) << c.what;
        EXPECT_EQ(rule.GetWeekdayMask(), c.mask) << c.what;
        EXPECT_EQ(rule.GetWeekOfMonthMask(), 31u) << c.what;
        EXPECT_EQ(rule.GetUntil(), c.end) << c.what;
        EXPECT_EQ(firstEnd, span.firstEnd) << c.what;
    }
}

TEST(WeeklySpanTest, ADayOrLessStaysOneEvent)
{
    ScopedTimeZone zone("UTC");
    // Exactly 86400 seconds is still refused, although 09:00 to 09:00 touches two dates.
    for (int64_t length : {int64_t{0}, int64_t{3600}, kWeeklySpanTestDay}) {
        CRecurringInfo rule;
        // The 7 shows whether a refused call wrote to firstEnd.
        int64_t firstEnd = 7;
        EXPECT_FALSE(MakeWeeklySpanRule(WeeklySpanMonday(9), WeeklySpanMonday(9) + length, rule, firstEnd)) << length;
        EXPECT_EQ(rule.GetType(), CRecurringInfo::none);
        EXPECT_EQ(firstEnd, 7);
    }
}

}  // namespace
