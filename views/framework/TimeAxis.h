// The time axis of the column grids and their time bar: seconds from a
// range start mapped onto a signed extent in logical units.
#pragma once

#include <cstdint>

// y of t on [start, end) over extent: extent / (end - start) x (t - start),
// worked in floating point (small pixel counts over large second counts) and
// truncated; 0 for an empty range.
inline int32_t MapTimeToAxis(int64_t t, int64_t start, int64_t end, int32_t extent)
{
    if (end == start)
        return 0;
    return static_cast<int32_t>(static_cast<double>(extent) / static_cast<double>(end - start) *
                                static_cast<double>(t - start));
}

// The inverse: the time at y; start for an axis without extent.
inline int64_t MapAxisToTime(int32_t y, int64_t start, int64_t end, int32_t extent)
{
    if (extent == 0)
        return start;
    return start + static_cast<int64_t>(static_cast<double>(end - start) / extent * y);
}

// +1 when positions grow along the axis, -1 when they fall (a negative
// extent); comparisons along the axis multiply by it.
inline int32_t AxisSign(int32_t extent)
{
    return extent < 0 ? -1 : 1;
}

// start plus the requested length rounded up to whole increments.
inline int64_t RoundUpToIncrement(int64_t start, int64_t requestedEnd, int32_t increment)
{
    if (increment <= 0 || requestedEnd <= start)
        return requestedEnd > start ? requestedEnd : start;
    return start + (requestedEnd - start + increment - 1) / increment * increment;
}
