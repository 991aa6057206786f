// Events at the hard edges of days, for the sweeps of the views and the
// reports: the zones worth sweeping, the local days their clocks change on
// (from ICU's own data), and seeded events around such a day at a day's
// first and last minute, each cell's last minute, in the changed hours, of
// no length, across midnight and across several days. An event is held as
// the instants a server holds; the days it touches and the times it shows
// are worked out here from the instants alone, minute by minute.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/TimeRange.h"
#include "tests/support/Sanitized.h"

namespace edges {

inline constexpr int64_t kDay = 86400;

// Set for a deeper run: more days, more events.
inline bool LongSweep()
{
    return std::getenv("QUENDRA_FULL_SWEEP") != nullptr;
}

// Under a sanitizer the fixed sweeps take one zone: there they are for the
// memory and thread checks on the same paths, and each print costs several
// times as much.
using testenv::kSanitized;

// New York and Kolkata, and the zones whose changes are hard: midnight
// skipped (Santiago), half-hour changes (Lord Howe), midnight twice (Havana,
// the Azores), the southern hemisphere (Sydney), a whole day skipped (Apia),
// +5:45 (Kathmandu), changes suspended and resumed (Casablanca).
inline const std::vector<std::string>& SweepZones()
{
    static const std::vector<std::string> zones = {
        "America/New_York", "Asia/Kolkata",    "America/Santiago", "Australia/Lord_Howe", "America/Havana",
        "Atlantic/Azores",  "Australia/Sydney", "Pacific/Apia",     "Asia/Kathmandu",      "Africa/Casablanca"};
    return zones;
}

// The local midnights (of the default zone) of the days its clock changes
// on, in the years first to last; a zone that never changes gives the 1st
// of each year.
inline std::vector<int64_t> ChangeDays(int firstYear, int lastYear)
{
    std::vector<int64_t> days;
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(here.get());
    const int64_t from = LocalToUtcSeconds(MakeLocalSeconds(firstYear, 1, 1, 0, 0, 0));
    const int64_t to = LocalToUtcSeconds(MakeLocalSeconds(lastYear + 1, 1, 1, 0, 0, 0));
    icu::TimeZoneTransition change;
    UDate at = double(from) * 1000.0;
    while (basic != nullptr && basic->getNextTransition(at, false, change) && change.getTime() < double(to) * 1000.0) {
        at = change.getTime();
        const auto instant = static_cast<int64_t>(at / 1000.0);
        // The day of the last reading before the change and of the first after.
        days.push_back(FloorDiv(UtcToLocalSeconds(instant - 1), kDay) * kDay);
        days.push_back(FloorDiv(UtcToLocalSeconds(instant), kDay) * kDay);
    }
    if (days.empty())
        for (int year = firstYear; year <= lastYear; ++year)
            days.push_back(MakeLocalSeconds(year, 1, 1, 0, 0, 0));
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

struct Event {
    std::string title;
    int64_t start = 0;  // UTC
    int64_t end = 0;
    std::string how;  // how it was made, for a failure's message
    std::set<int64_t> days;  // DaysTouched
};

inline std::ostream& operator<<(std::ostream& out, const Event& event)
{
    return out << event.title << " [" << event.how << "] " << event.start << "-" << event.end << " UTC, "
               << CDateTime(UtcToLocalSeconds(event.start)).FormatDateTime("%Y-%m-%d %H:%M", false) << " - "
               << CDateTime(UtcToLocalSeconds(event.end)).FormatDateTime("%Y-%m-%d %H:%M", false);
}

// The instants at which the clock reads local, within a day or so of it:
// two where it comes twice, none where it is skipped.
inline std::vector<int64_t> InstantsReading(int64_t local)
{
    std::set<int64_t> found;
    for (int64_t near = local - 2 * kDay; near <= local + 2 * kDay; near += 1800) {
        const int64_t candidate = local - (UtcToLocalSeconds(near) - near);
        if (UtcToLocalSeconds(candidate) == local)
            found.insert(candidate);
    }
    return {found.begin(), found.end()};
}

// The local midnight of the day an instant shows.
inline int64_t DayOfInstant(int64_t utc)
{
    return FloorDiv(UtcToLocalSeconds(utc), kDay) * kDay;
}

// The days an event touches: the one its start shows when it has no
// length, else every day shown by an instant of it before its end (a day
// lasts more than ten minutes, however the clock moves).
inline std::set<int64_t> DaysTouched(const Event& event)
{
    std::set<int64_t> days{DayOfInstant(event.start)};
    for (int64_t at = event.start; at < event.end; at += 600)
        days.insert(DayOfInstant(at));
    if (event.end > event.start)
        days.insert(DayOfInstant(event.end - 1));
    return days;
}

// An instant the clock reads local at, chosen by random where it reads it
// twice (how says which copy); where the clock skips it, the instant the
// standard conversion gives.
inline int64_t PickInstant(std::mt19937& random, int64_t local, std::string& how)
{
    const std::vector<int64_t> instants = InstantsReading(local);
    if (instants.empty())
        return LocalToUtcSeconds(local);
    const int64_t start = instants[random() % instants.size()];
    if (instants.size() > 1)
        how += ", copy " + std::to_string(start == instants.front() ? 1 : 2) + " of the repeated time";
    return start;
}

// count events around the local day (from the day before to the day after),
// titled prefix + number.
inline std::vector<Event> Generate(std::mt19937& random, int64_t day, int count, const std::string& prefix)
{
    static const int64_t kCells[] = {600, 900, 1800, 3600};
    const auto pick = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
    std::vector<Event> events;
    while (static_cast<int>(events.size()) < count) {
        const int64_t date = day + (pick(3) - 1) * kDay;
        const int64_t cell = kCells[pick(4)];
        int64_t local = date;
        std::string how;
        switch (pick(6)) {
        case 0:
            how = "the day's first minute";
            local = date + pick(2) * 60;
            break;
        case 1:
            how = "the day's last minute";
            local = date + kDay - 60;
            break;
        case 2:
            how = "a cell's last minute, cells of " + std::to_string(cell / 60);
            local = date + pick(kDay / cell) * cell + cell - 60;
            break;
        case 3:
            how = "ten minutes before the day's end";
            local = date + kDay - 600;
            break;
        default: {
            // Near a change of the clock, when the day has one.
            how = "near the clock's change";
            local = date + pick(kDay / 300) * 300;
            const int64_t instant = LocalToUtcSeconds(date + kDay / 2);
            for (int64_t at = instant - kDay; at < instant + kDay; at += 300) {
                if (UtcToLocalSeconds(at + 300) - UtcToLocalSeconds(at) != 300) {
                    local = UtcToLocalSeconds(at) + (pick(25) - 12) * 300;
                    break;
                }
            }
            break;
        }
        }
        const int64_t start = PickInstant(random, local, how);
        static const int64_t kLengths[] = {0, 0, 0, 60, 1800, 3600, 2 * 3600, 26 * 3600};
        const int64_t length = kLengths[pick(8)];
        events.push_back({prefix + std::to_string(events.size()), start, start + length,
                          how + ", " + std::to_string(length / 60) + " minutes", {}});
        events.back().days = DaysTouched(events.back());
    }
    return events;
}

// The ends of the Daily's page parts over whole days, in seconds into a
// day: of 8 and 12 hours (10 and 15-minute cells).
inline const std::vector<int64_t> kPartEnds = {8 * 3600, 12 * 3600, 16 * 3600, kDay};

// count events at the ends of page parts (ends, seconds into a day) on the
// local day or either side: at the first minute after an end or in the last
// five before it, of no length or of a few minutes, some running on over
// the end.
inline std::vector<Event> GeneratePartEdges(std::mt19937& random, int64_t day, const std::vector<int64_t>& ends,
                                            int count, const std::string& prefix)
{
    const auto pick = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
    static const int64_t kBefore[] = {0, 60, 120, 300};
    static const int64_t kLengths[] = {0, 0, 60, 120, 300, 600};
    std::vector<Event> events;
    while (static_cast<int>(events.size()) < count) {
        const auto which = static_cast<size_t>(pick(static_cast<int64_t>(ends.size())));
        const int64_t end = day + (pick(3) - 1) * kDay + ends[which];
        const int64_t before = kBefore[pick(4)];
        std::string how = std::to_string(before / 60) + " minutes before a page part's end";
        const int64_t start = PickInstant(random, end - before, how);
        const int64_t length = kLengths[pick(6)];
        events.push_back({prefix + std::to_string(events.size()), start, start + length,
                          how + ", " + std::to_string(length) + " seconds", {}});
        events.back().days = DaysTouched(events.back());
    }
    return events;
}

// The days a sweep looks at in the default zone (zone its name): the long
// sweep every change day of 2010-2030; else count change days of 2026-2027
// chosen by random, and the double midnights of 2027.
inline std::vector<int64_t> SweepDays(const std::string& zone, std::mt19937& random, size_t count)
{
    const bool full = LongSweep();
    std::vector<int64_t> days = ChangeDays(full ? 2010 : 2026, full ? 2030 : 2027);
    if (full)
        return days;
    std::shuffle(days.begin(), days.end(), random);
    days.resize(std::min(days.size(), count));
    if (zone == "America/Havana")
        days.push_back(MakeLocalSeconds(2027, 11, 7, 0, 0, 0));
    if (zone == "Atlantic/Azores")
        days.push_back(MakeLocalSeconds(2027, 10, 31, 0, 0, 0));
    return days;
}

// A sweep's case as a failure names it: zone, seed, day and events.
inline std::string Describe(const std::string& zone, uint32_t seed, int64_t day, const std::vector<Event>& events)
{
    std::ostringstream input;
    input << zone << ", seed " << seed << ", day " << CDateTime(day).FormatDateTime("%Y-%m-%d", false);
    for (const Event& event : events)
        input << "\n  " << event;
    return input.str();
}

// Holds the events in a day fixture's cache, name their one name, as the
// worker stores fetched ones (their instants read into the default zone);
// every range asked for finds all the fixture's events, so that the views'
// and reports' own reading decides. The events' ids, in order.
template <class Fixture>
std::vector<int32_t> Hold(Fixture& fx, const std::vector<Event>& events, int32_t name)
{
    std::vector<int32_t> ids;
    for (const Event& given : events) {
        CScheduleEvent& event = fx.events.Add(given.title, 0, 0, {name});
        CScheduleEventInfo& info = event.GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(given.start, given.end);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        fx.eventIDs.push_back(event.GetID());
        ids.push_back(event.GetID());
    }
    ON_CALL(fx.events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
        .WillByDefault([&fx](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& found) {
            found = fx.eventIDs;
        });
    return ids;
}

// An occurrence as shown: its title and its local start and end.
using Occurrence = std::tuple<std::string, int64_t, int64_t>;

// The clock time an event ends at: the clock's reading at its end instant;
// where a change at that instant gives two readings (the one after it and
// the one just before, plus the second it lasts), the one within the last
// day the event touches, so that it ends on its own day.
inline int64_t ClockEnd(const Event& event)
{
    const int64_t after = UtcToLocalSeconds(event.end);
    if (event.end <= event.start)
        return after;
    const int64_t lastDay = *event.days.rbegin();
    if (after > lastDay && after <= lastDay + kDay)
        return after;
    return UtcToLocalSeconds(event.end - 1) + 1;
}

// The occurrences of the events that touch one of dates, at their own
// times on the clock.
inline std::multiset<Occurrence> Wanted(const std::vector<Event>& events, const std::vector<int64_t>& dates)
{
    std::multiset<Occurrence> wanted;
    for (const Event& event : events) {
        for (const int64_t date : dates) {
            if (event.days.count(date) != 0) {
                wanted.insert({event.title, UtcToLocalSeconds(event.start), ClockEnd(event)});
                break;
            }
        }
    }
    return wanted;
}

// The occurrences of the events on date whose clock times meet the part of
// the day from partStart to partEnd (seconds into it): one of no length
// where its time is in the part, one whose clock end comes before its start
// (where the clock goes back) alike, another where it runs in the part.
inline std::multiset<Occurrence> InPart(const std::vector<Event>& events, int64_t date, int64_t partStart,
                                        int64_t partEnd)
{
    std::multiset<Occurrence> in;
    for (const Event& event : events) {
        if (event.days.count(date) == 0)
            continue;
        const int64_t start = UtcToLocalSeconds(event.start);
        const int64_t end = ClockEnd(event);
        const bool meets = end <= start ? start >= date + partStart && start < date + partEnd
                                        : start < date + partEnd && end > date + partStart;
        if (meets)
            in.insert({event.title, start, end});
    }
    return in;
}

// What shown lacks of wanted and holds beyond it; empty when they are equal.
inline std::string Difference(const std::multiset<Occurrence>& shown, const std::multiset<Occurrence>& wanted)
{
    std::ostringstream difference;
    for (const Occurrence& each : wanted)
        if (shown.count(each) < wanted.count(each))
            difference << "\n  missing " << std::get<0>(each);
    for (const Occurrence& each : shown)
        if (wanted.count(each) < shown.count(each))
            difference << "\n  not wanted " << std::get<0>(each) << " "
                       << CDateTime(std::get<1>(each)).FormatDateTime("%Y-%m-%d %H:%M", false);
    return difference.str();
}

// On the local day: a meeting to 11:45 PM, a milestone at 11:59 PM and an
// event from 11:50 PM for two hours; in cells of 10 to 60 minutes the last
// two take the last cell's room beside the meeting.
inline std::vector<Event> LastCellEvents(int64_t day)
{
    const auto at = [&](int hour, int minute) { return LocalToUtcSeconds(day + hour * 3600 + minute * 60); };
    std::vector<Event> events = {
        {"Meeting", at(23, 0), at(23, 45), "to 11:45 PM", {}},
        {"Milestone", at(23, 59), at(23, 59), "at 11:59 PM", {}},
        {"Late", at(23, 50), at(23, 50) + 7200, "from 11:50 PM for two hours", {}},
    };
    for (Event& event : events)
        event.days = DaysTouched(event);
    return events;
}

// The pairs of boxes, each named, that share some area; empty when none
// do. Boxes of no area are left out (the law of room looks at those).
template <class Rect>
std::string Overlaps(const std::vector<std::pair<std::string, Rect>>& boxes)
{
    std::ostringstream found;
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Rect& a = boxes[i].second;
            const Rect& b = boxes[j].second;
            const bool areas = a.left < a.right && a.top < a.bottom && b.left < b.right && b.top < b.bottom;
            if (areas && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                found << "\n  " << boxes[i].first << " (" << a.left << "," << a.top << "," << a.right << ","
                      << a.bottom << ") and " << boxes[j].first << " (" << b.left << "," << b.top << ","
                      << b.right << "," << b.bottom << ")";
        }
    }
    return found.str();
}

}  // namespace edges
