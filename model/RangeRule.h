// The one rule by which every read of events by a range decides.
#pragma once

#include <cstdint>

// Whether an occurrence from start to end reaches a range that starts at
// from: it ends after it, or it has no length and lies at it.
inline bool OccurrenceReaches(int64_t start, int64_t end, int64_t from)
{
    return end > from || (end == start && start == from);
}

// Whether an occurrence meets the range [from, to): it overlaps it (touching
// is no overlap), or it has no length and lies in it, the range's start
// included and its end excluded, as a day holds its midnight.
inline bool OccurrenceMeetsRange(int64_t start, int64_t end, int64_t from, int64_t to)
{
    return start < to && OccurrenceReaches(start, end, from);
}
