// The default time zone's changes, kept apart from DateTime.h so that few
// files see them.
#pragma once

#include <memory>

#include <unicode/timezone.h>

// Makes zone (taken over; null does nothing) ICU's default zone. Every change
// of the default zone goes through here: the conversions keep a copy of it
// for each thread and take a new one only after a call here.
void AdoptDefaultTimeZone(icu::TimeZone* zone);
// This thread's copy of the default zone, the same object until the zone is
// replaced.
std::shared_ptr<const icu::TimeZone> DefaultTimeZone();
