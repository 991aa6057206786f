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

// Whether the clock of zone (the default zone when null) shows some time of
// the local date whose midnight is day (local seconds): false for a date it
// skipped whole, which holds no moment.
bool DateHasMoments(int64_t day, const icu::TimeZone* zone = nullptr);

// Whether an occurrence shown from start to end on the default zone's clock
// belongs to the local date whose midnight is day: it meets the day's clock
// span (OccurrenceMeetsRange), and the date has moments. Only a date the
// occurrence runs across is looked up: one it starts or ends on has them.
bool OccurrenceMeetsDate(int64_t start, int64_t end, int64_t day);

// The clock time that ends a span of instants from startUtc to endUtc in
// zone (the default zone when null). Its reading at endUtc, except where a
// change of the clock at that instant moves the reading across a midnight:
// there the reading just before it, so that the end stays on the day the
// span runs in (a span ending where midnight is skipped ends at 12:00 AM,
// not on the next day; one ending at the second of two midnights ends after
// the first). A span of no length ends where it starts.
int64_t ClockEndOf(int64_t startUtc, int64_t endUtc, const icu::TimeZone* zone = nullptr);

// The clock time an end at endUtc is written as, where clockEnd is the end
// as ClockEndOf lays it out: the clock's reading at endUtc, but for a span
// ending where midnight is skipped, which keeps 12:00 AM of its own day (the
// same instant). A span to the second of two midnights is laid out to the
// end of the first copy of that hour, 1:00 AM, and written ending at 12:00 AM.
int64_t ShownEndOf(int64_t clockEnd, int64_t endUtc);
