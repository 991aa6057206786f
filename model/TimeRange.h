// TimeRange: a start and an end CDateTime (local seconds).
#pragma once

#include "model/DateTime.h"

class TimeRange {
public:
    TimeRange() : start(int64_t{0}), end(int64_t{0}) {}
    TimeRange(const CDateTime& rangeStart, const CDateTime& rangeEnd) : start(rangeStart), end(rangeEnd) {}

    // Equal when both ends are equal.
    bool operator==(const TimeRange& other) const { return start == other.start && end == other.end; }
    bool operator!=(const TimeRange& other) const { return !(*this == other); }

    CDateTime start;
    CDateTime end;
};
