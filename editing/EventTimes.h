// The limits of an event's times, one set for the duration controls, the
// date pickers and the OK checks of the event dialog.
//
// An event's duration is stored in 32 bits of seconds, so it may not reach
// 24,855 days; the dialog stops at 24,853 whole days. Below five minutes an
// event is refused (the time pickers alone could make one to four minutes).
// No date after 9999-01-01 00:00 local is accepted.
#pragma once

#include <cstdint>

#include "model/DateTime.h"

inline constexpr int64_t kMinEventDuration = 5 * 60;
inline constexpr int64_t kMaxEventDays = 24853;
inline constexpr int64_t kMaxEventDuration = kMaxEventDays * kSecondsPerDay;

// 9999-01-01 00:00 local, in local seconds.
int64_t LatestEventDate();

// Midnight of the day of a local time and the seconds after it (also for
// times before 1970).
inline int64_t DayOf(int64_t seconds)
{
    const int64_t rest = ((seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    return seconds - rest;
}
inline int64_t TimeOfDayOf(int64_t seconds)
{
    return seconds - DayOf(seconds);
}

// The duration an event of start and end may have.
inline bool IsEventDurationValid(int64_t duration)
{
    return duration >= kMinEventDuration && duration <= kMaxEventDuration;
}
