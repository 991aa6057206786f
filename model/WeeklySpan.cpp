/*
 * Works out how a stretch of time longer than a day repeats as daily occurrences and copies the
 * result into a weekly rule, leaving the outputs alone when the span is too short.
 */
#include "model/WeeklySpan.h"

#include <ctime>

#include "model/DateTime.h"
#include "model/RecurringInfo.h"

namespace {
constexpr int64_t kWeeklySpanDay = 86400;
}

bool WeeklySpanOf(int64_t start, int64_t end, WeeklySpan& span)
{
    if (end - start <= kWeeklySpanDay)
        return false;
    const int64_t length = end - start;
    const int64_t rest = length % kWeeklySpanDay;
    // A span of whole days covers that many days; otherwise the last,
    // partly covered day counts too.
    const int64_t days = rest == 0 ? length / kWeeklySpanDay : length / kWeeklySpanDay + 1;
    std::tm fields{};
    CDateTime(start).ToTm(&fields);
    uint32_t mask = 0;
    // The modulo wraps past Saturday: 60 hours from a Friday give days = 3 and bits 5, 6 and 0.
    for (int64_t day = 0; day < days && day < 7; ++day)
        mask |= 1u << ((fields.tm_wday + day) % 7);
    // A zero rest would leave the occurrence without length, so whole days use 86400; 60 hours
    // leave 12.
    span.firstEnd = start + (rest == 0 ? kWeeklySpanDay : rest);
    span.weekdayMask = mask;
    return true;
}

bool MakeWeeklySpanRule(int64_t start, int64_t end, CRecurringInfo& rule, int64_t& firstEnd)
{
    WeeklySpan span;
    if (!WeeklySpanOf(start, end, span))
        return false;
    rule.SetType(CRecurringInfo::weekly);
    rule.SetUntil(end);
    rule.SetWeekOfMonthMask(31);
    rule.SetWeekdayMask(span.weekdayMask);
    firstEnd = span.firstEnd;
    return true;
}
