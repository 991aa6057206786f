// The law of a day's list in the views and reports: the occurrences come in
// the order they start in time (inside an hour the clock repeats, the first
// copy's times before the second's, whatever the clock reads). The truth is
// the sweep's own events, held as instants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/DateTime.h"
#include "tests/support/EdgeEvents.h"

namespace edges {

// The pairs of listed (titles in list order) that come out of time order;
// empty when the list is in order.
inline std::string OutOfTimeOrder(const std::vector<std::string>& listed, const std::vector<Event>& events)
{
    std::map<std::string, const Event*> byTitle;
    for (const Event& event : events)
        byTitle[event.title] = &event;
    std::ostringstream found;
    for (size_t i = 1; i < listed.size(); ++i) {
        const Event* before = byTitle.count(listed[i - 1]) != 0 ? byTitle[listed[i - 1]] : nullptr;
        const Event* after = byTitle.count(listed[i]) != 0 ? byTitle[listed[i]] : nullptr;
        if (before != nullptr && after != nullptr && after->start < before->start)
            found << "\n  " << *before << "\n    listed before " << *after;
    }
    return found.str();
}

// Whether the clock of the default zone goes back during the local day.
inline bool ClockGoesBackOn(int64_t day)
{
    const std::vector<int64_t> firsts = InstantsReading(day);
    const int64_t from = firsts.empty() ? LocalToUtcSeconds(day) : firsts.front();
    for (int64_t at = from; UtcToLocalSeconds(at) < day + kDay; at += 600)
        if (UtcToLocalSeconds(at + 600) - UtcToLocalSeconds(at) < 600)
            return true;
    return false;
}

// Two events in the time the clock repeats on day (none when it repeats
// none), titled prefix + 0 and 1: the second copy's at a clock time no
// later than the first copy's, so that an order by the clock and one by
// the instants differ.
inline std::vector<Event> RepeatedTimePair(std::mt19937& random, int64_t day, const std::string& prefix)
{
    const std::vector<int64_t> firsts = InstantsReading(day);
    int64_t at = firsts.empty() ? LocalToUtcSeconds(day) : firsts.front();
    for (; UtcToLocalSeconds(at) < day + kDay; at += 60)
        if (UtcToLocalSeconds(at + 60) - UtcToLocalSeconds(at) < 60)
            break;
    if (UtcToLocalSeconds(at) >= day + kDay)
        return {};
    const int64_t change = at + 60;
    const int64_t back = UtcToLocalSeconds(change - 1) + 1 - UtcToLocalSeconds(change);
    const auto minute = [&](int64_t below) { return 60 * static_cast<int64_t>(random() % (below / 60)); };
    const int64_t second = change + minute(back);
    const int64_t first = second - back + minute(change - (second - back));
    static const int64_t kLengths[] = {0, 900};
    std::vector<Event> pair = {
        {prefix + "0", second, second + kLengths[random() % 2], "the repeated time's second copy", {}},
        {prefix + "1", first, first + kLengths[random() % 2], "the repeated time's first copy, later on the clock", {}},
    };
    for (Event& event : pair)
        event.days = DaysTouched(event);
    return pair;
}

// Adds such a pair ("R0", "R1") to a sweep's events of day, drawn from a
// generator of its own (the sweep's sequence stays as it was).
inline void AddRepeatedTimePair(std::vector<Event>& events, uint32_t seed, int64_t day)
{
    std::mt19937 random(seed ^ static_cast<uint32_t>(FloorDiv(day, kDay)));
    for (Event& event : RepeatedTimePair(random, day, "R"))
        events.push_back(event);
}

// Whether the default zone's clock keeps one offset all through the years
// first to last.
inline bool ClockNeverChanges(int firstYear, int lastYear)
{
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(here.get());
    icu::TimeZoneTransition change;
    const int64_t from = LocalToUtcSeconds(MakeLocalSeconds(firstYear, 1, 1, 0, 0, 0));
    const int64_t to = LocalToUtcSeconds(MakeLocalSeconds(lastYear + 1, 1, 1, 0, 0, 0));
    return basic != nullptr &&
           !(basic->getNextTransition(double(from) * 1000.0, false, change) && change.getTime() < double(to) * 1000.0);
}

}  // namespace edges
