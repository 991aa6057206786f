// The instants an event's clock times may name.
#pragma once

#include <cstdint>

#include "model/DateTime.h"

// The instants an event's clock times may name: a day wider than those
// years on each side, since a clock behind UTC still shows 31 December 9999
// after the year has ended in UTC (and one ahead already shows 1 January of
// the year 1 before it begins there). An event's times read from outside
// are held to these, so that an evening of 31 December 9999 in New York
// keeps its instants.
constexpr int64_t kFirstClockInstant = kFirstCalendarSecond - kSecondsPerDay;
constexpr int64_t kEndClockInstant = kEndCalendarSecond + kSecondsPerDay;
inline bool IsClockInstant(int64_t seconds)
{
    return seconds >= kFirstClockInstant && seconds < kEndClockInstant;
}
inline int64_t HoldToClockInstants(int64_t seconds)
{
    return seconds < kFirstClockInstant ? kFirstClockInstant
                                        : seconds >= kEndClockInstant ? kEndClockInstant - 1 : seconds;
}
