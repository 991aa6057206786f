// The next available time in the cache: the first span of the wanted length,
// inside the daily window and on the wanted kind of day, in which none of the
// names has an event; with a rule, every repetition of the span is free too.
#include "model/DateTime.h"
#include "cache/ScheduleServer.h"

#include <ctime>

#include "cache/AvailableTime.h"
#include "model/AutoPtr.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/TimeRange.h"

namespace {

int64_t DayOf(int64_t t)
{
    return t / kSecondsPerDay * kSecondsPerDay;
}

int64_t TimeOfDay(int64_t t)
{
    return t - DayOf(t);
}

int WeekdayOf(int64_t t)
{
    std::tm tm{};
    CDateTime(t).ToTm(&tm);
    return tm.tm_wday;
}

bool IsWeekend(int weekday)
{
    return weekday == 0 || weekday == 6;
}

// Whether a span from start to end lies on the days the kind allows.
bool DayKindAllows(int32_t dayKind, int64_t start, int64_t end)
{
    const int w1 = WeekdayOf(start);
    const int w2 = WeekdayOf(end);
    switch (dayKind) {
    case DK_Weekdays: return !IsWeekend(w1) && !IsWeekend(w2);
    case DK_Weekends: return IsWeekend(w1) && IsWeekend(w2);
    default: return w1 + DK_Sunday == dayKind && w2 + DK_Sunday == dayKind;
    }
}

}  // namespace

CScheduleEvent* CScheduleServer::FindFirstConflict(int64_t from, int64_t until, const CIDList& nameIDs,
                                                   TimeRange& found)
{
    found = TimeRange(CDateTime(until), CDateTime(until));
    if (nameIDs.empty())
        return nullptr;
    std::vector<int32_t> ids;
    GetEventIDsOfNamesInRange(TimeRange(CDateTime(from), CDateTime(until)), nameIDs, ids);

    TAutoPtr<CScheduleEvent> held;
    for (int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(GetEvent(id));
        if (event == nullptr || event->IsDeleted())
            continue;
        const CScheduleEventInfo& info = event->GetInfo();
        RecurInstance instance;
        if (info.GetInstances(CDateTime(from), CDateTime(until), instance) &&
            instance.start < found.start.value) {
            held = event.get();
            found = TimeRange(CDateTime(instance.start), CDateTime(instance.end));
        }
    }
    CScheduleEvent* result = held.get();
    if (result != nullptr)
        result->AddRef();
    return result;
}

bool CScheduleServer::CheckRecurringAvailability(const TimeRange& span, const CIDList& nameIDs,
                                                 const AvailableTimeQuery& query, TimeRange& resume)
{
    resume = TimeRange();
    const int64_t start = span.start.value;
    const int64_t end = span.end.value;
    const CRecurringInfo& rule = query.recurrence;
    const CDateTime ruleUntil(rule.GetUntil());

    RecurInstance repetition;
    if (!rule.GetInstances(CDateTime(start), CDateTime(end), CDateTime(start), ruleUntil, repetition))
        return true;
    for (;;) {
        TimeRange conflict;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(FindFirstConflict(repetition.start + 1, ruleUntil.value, nameIDs, conflict));
        // Without an event there is no conflict: {until, until} is no instance.
        // A conflict that ends at midnight takes the repetition as well.
        if (event != nullptr && conflict.start.value < repetition.start + static_cast<int64_t>(query.duration)) {
            // Go on at the time of day the conflict ends, on the first day
            // after the span's start: a conflict that ends on a later day at
            // an earlier time of day would otherwise send the search back to
            // this same span again and again.
            int64_t next = DayOf(end) + TimeOfDay(conflict.end.value);
            while (next <= start)
                next += kSecondsPerDay;
            resume.end = CDateTime(next);
            return false;
        }
        RecurInstance following;
        if (!rule.GetInstances(CDateTime(start), CDateTime(end), CDateTime(repetition.end + 1), ruleUntil, following))
            return true;
        repetition = following;
    }
}

void CScheduleServer::FindNextAvailableTime(const AvailableTimeQuery& query, const CIDList& nameIDs,
                                            TimeRange& found)
{
    const int64_t duration = query.duration;
    const bool recurring = query.recurrence.GetType() != CRecurringInfo::none;
    int64_t t = query.from;
    int64_t s = 0;
    int64_t e = 0;

    // Every pass that goes round again moves t later, so the walk ends once t
    // passes until.
    for (;;) {
        const int64_t u = TimeOfDay(t);
        if (u < query.dayStart)
            t += query.dayStart - u;
        if (u >= query.dayEnd)
            t += query.dayStart - u + kSecondsPerDay;

        TimeRange conflict;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(FindFirstConflict(t + 1, query.until, nameIDs, conflict));
        if (event != nullptr) {
            const int64_t cs = conflict.start.value;
            if (cs > t && cs - t >= duration) {
                s = t;
                e = t + duration;
            } else {
                t = conflict.end.value;
                if (t < query.until)
                    continue;
                s = e = 0;
                break;
            }
        } else {
            s = t;
            e = t + duration;
            if (e > query.until)
                s = e = 0;
        }
        if (s == e)
            break;

        if (!recurring && query.dayKind != DK_AllDays && !DayKindAllows(query.dayKind, s, e)) {
            t = DayOf(e) + kSecondsPerDay + query.dayStart;
            continue;
        }

        const int64_t startOfDay = TimeOfDay(s);
        int64_t endOfDay = TimeOfDay(e);
        if (endOfDay <= startOfDay)
            endOfDay += kSecondsPerDay;  // ends on the next day or at midnight
        bool moved = false;
        if (startOfDay < query.dayStart) {
            t = s + (query.dayStart - startOfDay);
            moved = true;
        }
        if (endOfDay > query.dayEnd) {
            t = e - endOfDay + query.dayStart + kSecondsPerDay;
            continue;
        }
        if (moved)
            continue;

        if (recurring) {
            TimeRange resume;
            if (CheckRecurringAvailability(TimeRange(CDateTime(s), CDateTime(e)), nameIDs, query, resume))
                break;
            t = resume.end.value;
            continue;
        }
        break;
    }
    if (e > query.until)
        s = e = 0;
    found = TimeRange(CDateTime(s), CDateTime(e));
}
