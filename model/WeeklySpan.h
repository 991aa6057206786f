// A new event over a span of several days (a paste onto a selected range, a
// new event from such a range) becomes a weekly series: one occurrence a day
// at the span's times of day, on each weekday the span touches, until the
// span's end.
#pragma once

#include <cstdint>

class CRecurringInfo;

struct WeeklySpan {
    // The first occurrence's end (it starts at the span's start).
    int64_t firstEnd = 0;
    // Bit n set for weekday n (0 Sunday); at most the seven days of a week.
    uint32_t weekdayMask = 0;
};

// The series of a span longer than a day; false (result untouched) for a
// span of a day or less. Each occurrence lasts the span's length modulo a
// day; a span of whole days gives whole-day occurrences on the days it covers.
bool WeeklySpanOf(int64_t start, int64_t end, WeeklySpan& span);

// Makes rule weekly over every week of the month with the span's weekdays,
// until end; false (rule untouched) as WeeklySpanOf.
bool MakeWeeklySpanRule(int64_t start, int64_t end, CRecurringInfo& rule, int64_t& firstEnd);
