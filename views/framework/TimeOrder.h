// A day's occurrences in the order they come in time. Sets hold occurrences
// by their local start, which inside an hour the clock repeats puts the
// second copy's 12:00 before the first copy's 12:30 (and a tie of two copies
// by end and event id); the lists a view shows or a report prints take the
// order of the instants the starts stand for. Occurrences starting at one
// instant keep the set's order (end, then event id).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/EventInstance.h"

class IScheduleServer;

// Whether the default zone's clock shows some time twice from the local
// time first to last (both included): only then can an order by local start
// differ from the order in time.
bool ClockRepeatsBetween(int64_t firstLocal, int64_t lastLocal);

// The instant the occurrence starts at. A time the clock shows twice is the
// copy the event's own expansion gives (the event read through service);
// else the one instant that shows it.
int64_t StartInstantOf(const EventInstance& instance, IScheduleServer* service);

// Whether the default zone's clock shows some time twice between the
// earliest and the latest of the items' local starts (localOf(item)).
template <class Item, class LocalOf>
bool ClockRepeatsAmong(const std::vector<Item>& items, LocalOf localOf)
{
    if (items.size() < 2)
        return false;
    int64_t first = localOf(items.front());
    int64_t last = first;
    for (const Item& item : items) {
        const int64_t local = localOf(item);
        first = std::min(first, local);
        last = std::max(last, local);
    }
    return ClockRepeatsBetween(first, last);
}

// Puts items into the order of their keys (keyOf(item), read once each),
// keeping the order of those with one key.
template <class Item, class KeyOf>
void StableSortByKey(std::vector<Item>& items, KeyOf keyOf)
{
    std::vector<std::pair<int64_t, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys.push_back({keyOf(items[i]), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> ordered;
    ordered.reserve(items.size());
    for (const auto& key : keys)
        ordered.push_back(std::move(items[key.second]));
    items = std::move(ordered);
}

// Puts items into the order their occurrences (instanceOf(item)) start in
// time, keeping the order of those that start at one instant.
template <class Item, class InstanceOf>
void OrderByStartInstant(std::vector<Item>& items, InstanceOf instanceOf, IScheduleServer* service)
{
    if (!ClockRepeatsAmong(items, [&](const Item& item) { return instanceOf(item).start; }))
        return;
    StableSortByKey(items, [&](const Item& item) { return StartInstantOf(instanceOf(item), service); });
}

// The entries of set in the order their occurrences start in time; service
// reads the events whose starts the clock shows twice.
std::vector<const CEventsSet::Entry*> EntriesInTimeOrder(const CEventsSet& set, IScheduleServer* service);
