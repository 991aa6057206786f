#include "model/OccurrenceInstants.h"

#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "model/ScheduleEventInfo.h"

bool GetInstances(const CScheduleEventInfo& info, const CDateTime& from, const CDateTime& limit,
                  RecurInstance& instance, RecurInstance& instants)
{
    // In local basis, the instants read while the times are untouched, else
    // the local times converted: what CScheduleEventInfo::GetInstances
    // expands from.
    return GetInstancesAt(info.GetRecurrence(), info.StartIn(CScheduleEventInfo::kUtcTimes),
                          info.EndIn(CScheduleEventInfo::kUtcTimes), from, limit, instance, instants);
}

RecurInstance OccurrenceInstants(const CScheduleEventInfo& info, int64_t start, int64_t end)
{
    // A clock time shown twice converts to its second instant, so a window
    // opened at start would miss an occurrence at the first one: look from
    // further back (more than any clock change moves) and walk on.
    constexpr int64_t kEarlier = 7200;
    int64_t from = start - kEarlier;
    RecurInstance local;
    RecurInstance instants;
    for (int i = 0; i < 4 && GetInstances(info, CDateTime(from), CDateTime(end + kEarlier), local, instants); ++i) {
        if (local.start == start && local.end == end)
            return instants;
        if (local.start > start || local.end < from)
            break;
        from = local.end + 1;
    }
    return RecurInstance{LocalToUtcSeconds(start), LocalToUtcSeconds(end)};
}

TimeMarks RepeatedTimeMarks(const CScheduleEventInfo& info, int64_t start, int64_t end)
{
    return ShownTimesOf(info, start, end).marks;
}

ShownTimes ShownTimesOf(const CScheduleEventInfo& info, int64_t start, int64_t end)
{
    // An end laid out after a repeated hour's first copy may stand for the
    // second of two midnights.
    if (!IsRepeatedLocalTime(start) && !IsRepeatedLocalTime(end) && !IsRepeatedLocalTime(end - 1))
        return {start, end, {}};
    const RecurInstance instants = OccurrenceInstants(info, start, end);
    return {start, ShownEndOf(end, instants.end), {RepeatedTimeMark(instants.start), RepeatedTimeMark(instants.end)}};
}
