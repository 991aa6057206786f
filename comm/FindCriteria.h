// The questions of the two searches that run on the server or in the cache:
// finding events (or the contacts linked to them) and finding the next
// available time (AvailableTimeQuery, shared with the search in the cache).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cache/AvailableTime.h"
#include "model/RecurringInfo.h"
#include "model/TimeRange.h"

// Where an event search looks for its text, in the order the find body sends
// the flags.
enum FindIn : size_t { FIND_Title = 0, FIND_Notes = 1, FIND_CustomFields = 2 };

// The main criteria of an event search. Label and keyword are cache ids:
// negative for "any" (sent as 1), 0 for events without one.
struct EventFindCriteria {
    std::string text;
    std::array<uint8_t, 3> searchIn{};  // indexed by FindIn, non-zero = set
    int32_t labelID = -1;
    int32_t keywordID = -1;
    TimeRange range;
    // Keep only events with a linked contact that meets the contact criteria;
    // the server search then carries those criteria.
    bool contactFilter = false;
    // Sent to the server only.
    std::string secondText;
};

// A date test of the contact criteria: a CompareDates operator code (0 for
// no test) and the date compared with.
struct ContactDateTest {
    int32_t op = 0;
    CDateTime date{int64_t{0}};
};

// The contact part of a search: one field test (field code, compare code,
// text, date bounds, number bounds), a category (cache id, 0 for any), three
// date tests and the marked-only flag. A field or compare code of -1 skips
// the field test.
struct ContactFindCriteria {
    int32_t fieldCode = -1;
    int32_t compareCode = -1;
    std::string text;
    TimeRange dateBounds;
    std::array<double, 2> numberBounds{};
    int32_t categoryID = 0;
    // In record (and wire) order.
    ContactDateTest ownerChanged, created, modified;
    bool markedOnly = false;
};
