// The question of a next-available-time search, answered by a server or from
// the local cache (IScheduleServer::FindNextAvailableTime).
#pragma once

#include <cstdint>

#include "model/RecurringInfo.h"

// Which days a found span may lie on.
enum DayKind : int32_t {
    DK_AllDays = 0,
    DK_Weekdays = 1,
    DK_Weekends = 2,
    DK_Sunday = 3,  // DK_Sunday + n: weekday n (0 Sunday .. 6 Saturday)
    DK_Monday = 4,
    DK_Tuesday = 5,
    DK_Wednesday = 6,
    DK_Thursday = 7,
    DK_Friday = 8,
    DK_Saturday = 9,
};

struct AvailableTimeQuery {
    uint32_t duration = 0;     // length of the wanted span, seconds
    int64_t from = 0;          // earliest start (local seconds)
    int64_t until = 0;         // the span ends no later than this
    int32_t dayStart = 0;      // daily window, seconds after midnight
    int32_t dayEnd = 86400;
    int32_t dayKind = DK_AllDays;
    int32_t serverFlag = 0;    // for the server's request only
    CRecurringInfo recurrence; // type none: a single span
};
