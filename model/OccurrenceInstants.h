// The instants (UTC seconds) of event occurrences beside the local seconds
// the views and editors work with. A local time in an hour the clock repeats
// stands for two instants, so what fires, is stored or is shown as one copy
// of such a time is taken from the instants the expansion gives.
#pragma once

#include <cstdint>
#include <string>

#include "model/RecurringInfo.h"

class CScheduleEventInfo;

// CRecurringInfo::GetInstancesAt, also giving the instance found as the
// instants it stands for; instants changes exactly when instance does.
bool GetInstancesAt(const CRecurringInfo& rule, int64_t startUtc, int64_t endUtc, const CDateTime& from,
                    const CDateTime& limit, RecurInstance& instance, RecurInstance& instants);
// CScheduleEventInfo::GetInstances likewise: from the instants the event's
// start and end were read as while they are untouched.
bool GetInstances(const CScheduleEventInfo& info, const CDateTime& from, const CDateTime& limit,
                  RecurInstance& instance, RecurInstance& instants);
// The instants of the event's occurrence shown from start to end (local
// seconds): those of the instance that shows so, sought from a little before
// start; else start and end converted as any local time is.
RecurInstance OccurrenceInstants(const CScheduleEventInfo& info, int64_t start, int64_t end);

// Whether the default zone's clock shows that local time at two instants
// (an hour, or half hour, that a change back repeats).
bool IsRepeatedLocalTime(int64_t localSeconds);
// What tells the two copies of a repeated clock time apart: for an instant
// whose local time the default zone shows twice, a blank and ICU's short name
// of the zone at that instant (" EDT", " EST"); else empty.
std::string RepeatedTimeMark(int64_t utcSeconds);

// The marks a shown start and end of an occurrence of the event take
// (RepeatedTimeMark of its instants); empty where the clock shows the time
// once.
struct TimeMarks {
    std::string start;
    std::string end;
};
TimeMarks RepeatedTimeMarks(const CScheduleEventInfo& info, int64_t start, int64_t end);

// What a shown occurrence of the event from start to end (its clock times
// as laid out, the end as ClockEndOf gives it) writes: its start, the
// clock's reading at its end instant (ShownEndOf), and their marks.
struct ShownTimes {
    int64_t start = 0;
    int64_t end = 0;
    TimeMarks marks;
};
ShownTimes ShownTimesOf(const CScheduleEventInfo& info, int64_t start, int64_t end);

// The current time as an instant.
int64_t NowUtcSeconds();
