// OLE dates: a double counting days since 1899-12-30 00:00, the fraction being
// the time of day. Before the epoch the integer part counts days back and the
// fraction still runs forward from that day's midnight, so -1.25 is
// 1899-12-29 06:00 (and -0.5 reads the same as 0.5). Valid dates span the
// years 100 to 9999 of the proleptic Gregorian calendar; times are whole
// seconds.
#pragma once

#include <cstdint>

using OleDate = double;

enum class OleDateStatus : int32_t { Valid = 0, Invalid = 1 };

// An OLE date with the status that says whether it holds a date at all.
struct COleDateTime {
    OleDate date = 0.0;
    OleDateStatus status = OleDateStatus::Valid;
};

// Broken-down calendar time, as the OLE conversions take and give it.
// dayOfWeek is 0 for Sunday; milliseconds are ignored on input and 0 on output.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// False, leaving out untouched, when a field is out of range (the day is
// checked against its month).
bool SystemTimeToOleDate(const SystemTime& time, OleDate& out);
// Rounds to the nearest second. False, leaving out untouched, for a date
// outside the valid span or not a number.
bool OleDateToSystemTime(OleDate date, SystemTime& out);
