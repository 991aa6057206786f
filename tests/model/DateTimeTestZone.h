// The zone pin for the date tests, and the times outside the calendar years
// that an object stream may carry.
#pragma once

#include <cstdint>
#include <vector>

#include "model/DateTime.h"
#include "tests/support/ScopedTimeZone.h"

// Times outside the years 1 to 9999 that an object stream may carry, each
// with the time in those years a reader holds it to.
struct HeldTime {
    int64_t sent;
    int64_t held;
};
inline std::vector<HeldTime> TimesOutsideTheCalendarYears()
{
    return {{INT64_MIN, kFirstCalendarSecond},
            {kFirstCalendarSecond - 1, kFirstCalendarSecond},
            {kEndCalendarSecond, kEndCalendarSecond - 1},
            {INT64_MAX, kEndCalendarSecond - 1}};
}
