// A series' instances against its rule's own clock (the rule's zone, with
// its clock changes): whether a change moved one off the series' time of
// day, and where a series and its instances go when the series moves. All
// times are instants (UTC seconds). Where the rule's zone can't be made the
// answers hold to the instants as given.
#pragma once

#include <cstdint>

class CRecurringInfo;

// Whether the instance at instanceUtc of a series beginning at eventStartUtc
// stands where the series' own place in the rule is, so that a series begun
// there goes on as this one: at the series' time of day on the rule's clock
// (not where a clock change skipped that time on its day and the instance was
// moved later) and, for a yearly rule, on the series' own date (not the 28
// February of a 29th, nor the day after a date the clock skipped).
bool AtSeriesPlace(const CRecurringInfo& rule, int64_t eventStartUtc, int64_t instanceUtc);

// The new start of a series beginning at eventStartUtc whose instance at
// instanceUtc is moved to movedUtc: the series' start moves by the same
// change of day and time of day on the rule's clock, taken from the
// instance's place in the rule (the series' time of day on its day, also
// where a clock change moved it). A start in the first copy of a repeated
// hour stays in the first copy where its new time is repeated too; else the
// new time takes the instant a typed one would.
int64_t MovedSeriesStart(const CRecurringInfo& rule, int64_t eventStartUtc, int64_t instanceUtc, int64_t movedUtc);

// The instance at instanceUtc of a series whose start moved from
// startBeforeUtc to startAfterUtc, moved with it: as many days on as the
// start's day moved from the day of its place in the rule (a yearly series'
// own date, where a skipped day moved it to the next), at its new time of
// day, both on the rule's clock. A time
// the day skips comes out later, a repeated one as its second instant.
int64_t MovedInstance(const CRecurringInfo& rule, int64_t startBeforeUtc, int64_t startAfterUtc, int64_t instanceUtc);
