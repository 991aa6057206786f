// The questions of the two searches that run on the server: finding events
// (or contacts) and finding the next available time (AvailableTimeQuery,
// shared with the search in the cache).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "cache/AvailableTime.h"
#include "model/RecurringInfo.h"
#include "model/TimeRange.h"

// The main criteria of an event search. Label and keyword are cache ids: 0
// for none, negative for "any" (sent as 1).
struct EventFindCriteria {
    std::string text;
    std::array<uint8_t, 3> searchIn{};
    int32_t labelID = 0;
    int32_t keywordID = 0;
    TimeRange range;
    std::string secondText;
};

// The contact part of a search: two scalar fields, a text, a date range, a
// category (cache id, 0 for none) and three further (value, date) pairs.
struct ContactFindCriteria {
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::string text;
    TimeRange range;
    int32_t categoryID = 0;
    std::array<std::pair<int32_t, CDateTime>, 3> pairs{std::pair<int32_t, CDateTime>{0, int64_t{0}},
                                                       std::pair<int32_t, CDateTime>{0, int64_t{0}},
                                                       std::pair<int32_t, CDateTime>{0, int64_t{0}}};
};

