// Events around New York's clock changes of 2027 as a server holds them (UTC
// seconds), for the tables of the paths that change an event: one-time events
// and daily series whose occurrence acted on lies in the hour the clocks
// repeat, across the hour they skip, or on an ordinary morning; seen from
// New York, Kolkata and Lord Howe. Also the walk of every occurrence the
// cache holds for a name, as instants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"

namespace clock_shapes {

// Named apart from the tests' own kDay and kHour: a folder's tests are
// compiled together in the sanitizer build.
constexpr int64_t kShapeDay = 86400;
constexpr int64_t kShapeHour = 3600;
// 7 November 2027, New York: 1:00 EDT, the first 1:30, 1:00 EST, the second
// 1:30; 9:00 EST.
constexpr int64_t kFirstOne = 1825563600;
constexpr int64_t kFirstHalfPastOne = 1825565400;
constexpr int64_t kSecondOne = 1825567200;
constexpr int64_t kSecondHalfPastOne = 1825569000;
constexpr int64_t kNine = 1825596000;
// 14 March 2027, New York: 1:30 EST, an hour before 3:30 EDT.
constexpr int64_t kBeforeSkip = 1805005800;

struct Shape {
    const char* what;
    const char* ruleZone;  // nullptr: a one-time event
    int64_t start, end;    // the event, or the series' first occurrence
    int64_t occurrence;    // start of the occurrence acted on
    bool IsSeries() const { return ruleZone != nullptr; }
    int64_t Length() const { return end - start; }
    // The series ends three days after the occurrence acted on, at the same
    // time of day on its rule's clock.
    int64_t Until() const
    {
        const std::unique_ptr<icu::TimeZone> zone = CreateTimeZoneByID(ruleZone);
        return LocalToUtcSeconds(UtcToLocalSeconds(occurrence, zone.get()) + 3 * kShapeDay, zone.get());
    }
};

inline const Shape kShapes[] = {
    {"the first 1:30 to the second", nullptr, kFirstHalfPastOne, kSecondHalfPastOne, kFirstHalfPastOne},
    {"the second 1:30 to 2:30", nullptr, kSecondHalfPastOne, kSecondHalfPastOne + kShapeHour, kSecondHalfPastOne},
    {"1:00 EDT to 1:00 EST", nullptr, kFirstOne, kSecondOne, kFirstOne},
    {"1:30 EST to 3:30 EDT", nullptr, kBeforeSkip, kBeforeSkip + kShapeHour, kBeforeSkip},
    {"9:00 to 10:00", nullptr, kNine, kNine + kShapeHour, kNine},
    {"New York's daily series from the first 1:30", "America/New_York", kFirstHalfPastOne, kSecondHalfPastOne,
     kFirstHalfPastOne},
    {"New York's daily series from the second 1:30", "America/New_York", kSecondHalfPastOne,
     kSecondHalfPastOne + kShapeHour, kSecondHalfPastOne},
    {"New York's daily series from 1:00 EDT to 1:00 EST", "America/New_York", kFirstOne, kSecondOne, kFirstOne},
    {"New York's daily series from 1:30 EST to 3:30 EDT", "America/New_York", kBeforeSkip, kBeforeSkip + kShapeHour,
     kBeforeSkip},
    {"New York's daily series at 9:00, the day after its first", "America/New_York", kNine - kShapeDay - kShapeHour,
     kNine - kShapeDay, kNine},
    // 11:00 in Kolkata and 23:30 in Regina are New York's first 1:30 on the
    // night the clocks go back there.
    {"Kolkata's daily series at 11:00", "Asia/Kolkata", kFirstHalfPastOne - kShapeDay, kSecondHalfPastOne - kShapeDay,
     kFirstHalfPastOne},
    {"Regina's daily series at 23:30", "America/Regina", kFirstHalfPastOne - kShapeDay, kSecondHalfPastOne - kShapeDay,
     kFirstHalfPastOne},
};

inline const char* const kReaderZones[] = {"America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"};

using Instants = std::vector<std::pair<int64_t, int64_t>>;

// Every occurrence of the events the cache holds for the name from a week
// before at until a week after, as instants, in order: the views' walk.
inline Instants CachedOccurrences(IScheduleServer& service, int32_t nameID, int64_t at)
{
    Instants found;
    CIDList ids;
    service.GetEventIDsOfName(nameID, ids);
    for (int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(id));
        if (!event || event->IsDeleted())
            continue;
        const CScheduleEventInfo& info = event->GetInfo();
        RecurInstance m;
        CDateTime from(UtcToLocalSeconds(at - 7 * kShapeDay));
        const CDateTime limit(UtcToLocalSeconds(at + 7 * kShapeDay));
        for (int i = 0; i < 64 && info.GetInstances(from, limit, m); ++i) {
            found.emplace_back(m.startUtc, m.endUtc);
            if (!info.IsRecurring())
                break;
            from = CDateTime(m.end + 1);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The instants with the one at start replaced by [to, to + length).
inline Instants Moved(Instants instants, int64_t start, int64_t to, int64_t length)
{
    for (auto& each : instants)
        if (each.first == start)
            each = {to, to + length};
    std::sort(instants.begin(), instants.end());
    return instants;
}

// Where a move by days or steps puts a start: the same local time that
// many seconds of the clock later, the instant the typed-time rule gives it.
inline int64_t MovedStart(int64_t startUtc, int64_t by)
{
    return LocalToUtcSeconds(UtcToLocalSeconds(startUtc) + by);
}

// A test fixture (an EventFixture) that stores a shape as ann's only event.
template <class Fixture>
class WithShapes : public Fixture {
protected:
    // The shape as a server holds it, every other event of ann's removed.
    TAutoPtr<CScheduleEvent> StoreShape(const Shape& shape)
    {
        CIDList ids;
        this->service->GetEventIDsOfName(this->ann->GetID(), ids);
        for (int32_t id : ids)
            this->service->RemoveEvent(id);
        return shape.IsSeries() ? this->StoredDailySeries(shape.start, shape.end, shape.ruleZone, shape.Until())
                                : this->StoredAt(shape.start, shape.end);
    }
};

inline std::string Trace(const Shape& shape, const char* zone)
{
    return std::string(shape.what) + ", read in " + zone;
}

}  // namespace clock_shapes
