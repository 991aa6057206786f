// Where a span of clock time (a day, a range of days, a window of hours)
// becomes a span of instants.
#pragma once

#include <cstdint>

#include <unicode/timezone.h>

// The first instant at which the clock of zone (the default zone when null)
// shows localSeconds or later. Where the clock went back over that time it
// is the first copy: a day runs from the first instant of its date, also
// where its midnight comes twice. Where the clock skipped it, the instant
// the skip ends. Elsewhere the same as LocalToUtcSeconds.
int64_t FirstInstantOf(int64_t localSeconds, const icu::TimeZone* zone = nullptr);
