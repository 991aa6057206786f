// CDateTime: the client's one date-and-time value, and the conversions and
// formatting built around it.
//
// What the value counts: seconds since 1970-01-01 00:00 of the LOCAL WALL
// CLOCK of the process's default time zone, i.e. the local date and time read
// as if it were UTC ("local seconds"). It is not an instant: two values that
// show the same clock time are equal whatever the daylight-saving state, and
// the difference of two values is a difference of clock readings.
//
// UTC: where a time must be absolute (object streams, cache rows, recurrence)
// it is converted with LocalToUtcSeconds, which subtracts the zone's offset
// (raw plus daylight) valid at that local time, and read back with
// UtcToLocalSeconds, which adds the offset valid at that instant. The round
// trip gives back every local time that exists. A time inside a spring-forward
// gap converts with the standard offset and so reads back an hour later; a
// time in the doubled fall-back hour converts to its second (standard-time)
// instant, and both of its instants read back as the same local value.
//
// Fields are read and written in the proleptic Gregorian calendar, in the
// current default zone; calendar steps (adding days, months or years) go
// through an ICU Gregorian calendar on the wall clock that each thread keeps.
// Arithmetic and comparisons never touch a calendar.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <unicode/timezone.h>

#include "platform/OleDate.h"

class IQDStream;

class CDateTime {
public:
    // The current time in local seconds.
    CDateTime();
    CDateTime(int64_t localSeconds) : value(localSeconds) {}

    // Plain 64-bit arithmetic with two's complement wrap-around; spans in seconds.
    virtual CDateTime operator-(uint32_t span) const;
    virtual CDateTime operator-(int64_t span) const;
    virtual int64_t operator-(const CDateTime& other) const;
    virtual CDateTime operator+(uint32_t span) const;
    virtual CDateTime operator+(int64_t span) const;
    virtual CDateTime& operator+=(int64_t span);
    virtual CDateTime& operator-=(int64_t span);
    // So that a plain int literal picks neither of the overloads above ambiguously.
    CDateTime operator+(int32_t span) const { return operator+(int64_t{span}); }
    CDateTime operator-(int32_t span) const { return operator-(int64_t{span}); }

    bool operator<=(const CDateTime& other) const { return value <= other.value; }
    bool operator==(const CDateTime& other) const { return value == other.value; }

    // Keeps the day and sets the time of day, counted from local midnight.
    void SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds);
    // Calendar steps on the wall clock; the time of day stays (also across a
    // daylight-saving change, and from a time in an hour the clock skips) and
    // a day past the end of a shorter month becomes its last day. A result in
    // a skipped hour moves on by the lost time.
    void AddDays(int32_t count);
    void AddWeeks(int32_t count);
    void AddMonths(int32_t count);
    void AddYears(int32_t count);
    CDateTime FirstDayOfMonth() const;
    CDateTime LastDayOfMonth() const;

    // Fills target (tm_year, tm_mon, tm_mday, tm_wday, tm_yday, tm_hour,
    // tm_min, tm_sec, tm_isdst) and returns it; without a target, a static
    // structure that only the UI thread may use.
    std::tm* ToTm(std::tm* target = nullptr) const;

    // strftime-style pattern, run in the C locale; "%#" (no leading zero) is
    // accepted. With designator set, the short-time pattern on a 12-hour
    // locale gets "am" or "pm" appended.
    std::string FormatDateTime(const std::string& pattern, bool designator) const;
    std::string FormatShortDate() const;
    std::string FormatLongDate() const;
    std::string FormatTime() const;
    std::string FormatMonthYear() const;

    // The locale patterns, built on first use.
    static std::string GetShortDateFormat();
    static std::string GetLongDateFormat();
    static std::string GetMonthYearFormat();
    static std::string GetTimeFormat();
    static std::string GetShortTimeFormat();

    // Status Invalid when the value has no OLE date (years 100 to 9999).
    static void ToOleDate(int64_t localSeconds, COleDateTime& target);
    // An invalid date gives the fields -1, which the calendar resolves leniently.
    static int64_t FromOleDate(const COleDateTime& date, int64_t& target);

    int64_t value = 0;
};

inline constexpr int64_t kSecondsPerDay = 86400;

// The years calendar work is done in, 1 to 9999, as seconds from 1970
// (0001-01-01 00:00 up to 10000-01-01 00:00). Times read from outside the
// program are held to them, so that no conversion or difference of two of
// them can wrap.
constexpr int64_t kFirstCalendarSecond = -62135596800;
constexpr int64_t kEndCalendarSecond = 253402300800;
inline bool IsInCalendarYears(int64_t seconds)
{
    return seconds >= kFirstCalendarSecond && seconds < kEndCalendarSecond;
}
// The nearest time in those years. Held there, a time read from outside is
// converted and written back unchanged, however often.
inline int64_t HoldToCalendarYears(int64_t seconds)
{
    return seconds < kFirstCalendarSecond ? kFirstCalendarSecond
                                          : seconds >= kEndCalendarSecond ? kEndCalendarSecond - 1 : seconds;
}
// a / b rounded down (toward minus infinity), for times before an epoch as
// well.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0))
        --q;
    return q;
}
// a + b, held at the 64-bit limits instead of wrapping: an end far in the
// future must not turn into the past.
inline int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t UtcToLocalSeconds(int64_t utcSeconds, const icu::TimeZone* zone = nullptr);
// A UTC time read from an object stream, held to the calendar years, as
// local seconds.
int64_t ReadLocalTime(IQDStream& stream);
int64_t LocalToUtcSeconds(int64_t localSeconds, const icu::TimeZone* zone = nullptr);
// Seconds west of UTC of the default zone at that instant; 0 means now.
int64_t GetZoneOffsetAt(int64_t utcSeconds);

// Month 1 to 12. Out-of-range fields are resolved leniently (January 32 is
// February 1). A time the clock skips moves on by the lost time; a repeated
// time is its second instant. 0 when there is no default zone.
int64_t MakeLocalSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second);
// Day of year counted from 1. False, outputs untouched, when there is no
// default zone.
bool SplitLocalSeconds(int64_t localSeconds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                       int32_t& minute, int32_t& second, int32_t* dayOfYear = nullptr);

// Seconds since 1904-01-01 00:00 split without calendar or zone; valid for
// the whole 32-bit range (to 2040). Day of year counted from 0.
void Split1904Seconds(uint32_t seconds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                      int32_t& minute, int32_t& second, int32_t* dayOfYear = nullptr);
// The UTC instant at which the default zone's clock showed that 1904-based
// time; 0 stays 0.
int64_t SecondsSince1904ToUtc(uint32_t seconds);

// A zone the caller owns; an id ICU does not know gives GMT.
std::unique_ptr<icu::TimeZone> CreateTimeZoneByID(const std::string& id);
// Display name of the default zone in the ICU default locale, at most 255 bytes.
std::string GetTimeZoneDisplayName(bool shortForm);
// The default zone's id, or its short display name when ICU does not know
// the zone by its id.
std::string GetDefaultTimeZoneID();
// Replaces the default zone; an empty id restores the start-up zone.
bool SetDefaultTimeZoneByID(const std::string& id);
// Called once at start-up: remembers the current zone as the start-up zone,
// then applies id unless it is empty.
void SelectTimeZone(const std::string& id);

// Builds the five locale patterns once.
void InitLocaleDateFormats();
// Drops the built patterns so that the next use rebuilds them from the
// current locale values (for tests that change the locale).
void ResetLocaleDateFormats();
// Windows date picture ("dddd, MMMM d, yyyy") to strftime pattern ("%A, %B %d, %Y").
std::string ConvertLocaleDatePicture(const std::string& picture);
bool IsLocale12HourClock();

void StoreCurrentTime(int64_t* slot);
