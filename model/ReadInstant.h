// A time held in local seconds, kept with the instant it was read as. Both
// copies of a repeated hour read as the same local seconds, so a time
// converted back by the clock comes out as the second copy; while its local
// seconds are unchanged, the time goes back as the instant read.
#pragma once

#include <cstdint>

#include "model/DateTime.h"

struct ReadInstant {
    bool known = false;
    int64_t local = 0;
    int64_t utc = 0;

    // The local seconds of the instant utcSeconds, noted.
    int64_t Read(int64_t utcSeconds)
    {
        known = true;
        utc = utcSeconds;
        local = UtcToLocalSeconds(utcSeconds);
        return local;
    }
    // The instant localSeconds stands for: the one read while unchanged.
    int64_t InstantOf(int64_t localSeconds) const
    {
        return known && localSeconds == local ? utc : LocalToUtcSeconds(localSeconds);
    }
};
