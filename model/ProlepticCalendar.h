// The calendar every date of the program is read and written in.
#pragma once

#include <memory>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

// A Gregorian calendar in zone (adopted; null takes the default zone) and
// the default locale's week data, Gregorian back to the year 1 as the
// seconds count the years: ICU's own reads dates before 15 October 1582 as
// Julian. Null when ICU can't build it. A calendar is not safe to share
// between threads.
std::unique_ptr<icu::Calendar> NewProlepticCalendar(icu::TimeZone* zone = nullptr);
