// CRecurringInfo: how an event repeats (daily, weekly, monthly, yearly), and
// the expansion of the rule into occurrences for views, reports, reminders,
// find and the conflict checks.
//
// Times that go in and out are CDateTime local seconds of the process's
// default zone. Days are counted in the rule's own zone (its time-zone id),
// with that zone's daylight-saving changes, by arithmetic on the proleptic
// Gregorian calendar; each instance's time of day is set through the zone
// the way every local time is converted, so a time the clocks skip comes
// out later by the lost time and a time that occurs twice takes its second
// instant. A 02:00 series has no instance on a day without 02:00 (a series
// every n days takes the next day instead). Walks jump next to the window
// by arithmetic, so a call costs the same however old the series is.
//
// Masks:
//   weekday mask      bit 0 Sunday .. bit 6 Saturday; 127 every day, 62 Monday
//                     to Friday (62 also means "weekdays only" as a whole),
//                     65 Saturday and Sunday
//   day-of-month mask bit d-1 for day d (days 1 to 31)
//   week-of-month     bit k for days 7k+1 .. 7k+7, bit 4 days 29-31; bit 4
//                     without bit 3 means "the last week"; 31 every week
// Interval -1 means "every other" and walks as 2.
//
// "until" bounds the STARTS of the instances: an instance is produced only
// when it starts before until plus the event's duration (and within year
// 9999); the last one is found by every window it still runs into. An exception date
// removes the instance that starts on the same calendar date in the rule's
// zone, whatever its time of day.
//
// Stream form (little-endian, model/QDStream.h):
//   offset  size  field
//   0       4     version, 4 (ignored on read)
//   4       4     type, 16-bit value sign-extended (read keeps the low 16 bits)
//   8       8     until
//   16      4     weekday mask
//   20      4     day-of-month mask
//   24      4     week-of-month mask
//   28      4     interval
//   32      4     n, number of exception dates
//   36      8n    exception dates
//   36+8n   4     L, length of the time-zone id
//   40+8n   L     time-zone id, no terminator
// The caller converts until and the exception dates to UTC around the write
// and back after the read (the event's time basis). A rule whose masks or
// interval could never match or never advance, or whose interval could not
// reach a second instance inside the years 1 to 9999, is refused on read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/DateTime.h"
#include "model/Streamable.h"

// One occurrence: start and end, CDateTime local seconds, and the instants
// (UTC seconds) they stand for, which the expansions fill in: the two
// instants of a repeated hour read as the same local time. Only the local
// times compare.
struct RecurInstance {
    int64_t start = 0;
    int64_t end = 0;
    int64_t startUtc = 0;
    int64_t endUtc = 0;
    bool operator==(const RecurInstance& other) const { return start == other.start && end == other.end; }
};

class CRecurringInfo : public IStreamable {
public:
    enum Type : int16_t { none = 0, daily = 1, weekly = 2, monthly = 3, yearly = 4 };
    static constexpr int32_t kFormatVersion = 4;
    // "No limit" for GetInstances: both 32-bit halves all ones.
    static constexpr int64_t kNoLimit = -1;
    // Longest time-zone id accepted from a stream.
    static constexpr int32_t kMaxZoneIdLength = 255;

    // Type none, weekday mask 62, week mask 31, the default zone's id.
    CRecurringInfo();
    // The same in the zone of that id (a rule about to be read takes the
    // read's: looking the default zone's id up makes ICU build two zones).
    explicit CRecurringInfo(std::string timeZoneId);
    CRecurringInfo(const CRecurringInfo&) = default;
    CRecurringInfo& operator=(const CRecurringInfo&) = default;
    virtual ~CRecurringInfo() = default;

    // Exception dates compare in order; the zone id compares case-sensitively.
    bool operator==(const CRecurringInfo& other) const;
    bool operator!=(const CRecurringInfo& other) const { return !(*this == other); }

    // Throws ArchiveError on short input, a negative or oversized length, or a
    // rule that could never match or never advance; the rule keeps its old
    // value then.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    // The first instance that overlaps (from, limit), or the event itself for
    // type none. False when none does; the out instance is left untouched
    // when the window lies outside the rule, else it receives the last
    // instance tried. limit kNoLimit: bounded by until only.
    bool GetInstances(const CDateTime& eventStart, const CDateTime& eventEnd, const CDateTime& from,
                      const CDateTime& limit, RecurInstance& instance, bool skipExceptions = false) const;
    // The same for a series whose start and end are given as the instants
    // (UTC seconds) they stand for. Local seconds can't tell the two instants
    // of a repeated hour apart: a series that begins at the first one (as
    // other clients and the server may send it) would take its length from
    // the clock readings, none for 1:30 EDT to 1:30 EST. Its instances keep
    // the real length (end instant minus start instant).
    bool GetInstancesAt(int64_t startUtc, int64_t endUtc, const CDateTime& from, const CDateTime& limit,
                        RecurInstance& instance, bool skipExceptions = false) const;
    // The last instance that starts before instanceStart; the event itself for
    // type none, for the first instance, or when none starts before.
    void GetPreviousInstance(const CDateTime& eventStart, const CDateTime& eventEnd,
                             const CDateTime& instanceStart, RecurInstance& instance) const;
    // The same with the series' start and end instants (UTC seconds).
    void GetPreviousInstanceAt(int64_t startUtc, int64_t endUtc, const CDateTime& instanceStart,
                               RecurInstance& instance) const;
    // The start of the instance that a series beginning at eventStart has on
    // the day of the rule's clock nearest to near: eventStart's time of day
    // in the rule's zone, set on that day there. An until time set to it
    // keeps that day's instance also where the default zone's clock has moved
    // against the rule's since the series began (a series of another zone
    // across its clock change), which the default zone's time of day would
    // not. near itself when the rule's zone can't be made.
    int64_t InstanceStartNear(const CDateTime& eventStart, const CDateTime& near) const;
    // The exception date that leaves out the occurrence starting at
    // occurrenceStart of a series that begins at the instant eventStartUtc:
    // occurrenceStart itself, unless it is a time the default zone repeats
    // whose second instant (the one it is written as) falls on another day
    // of the rule's clock than the occurrence; then noon of the occurrence's
    // day there, so that every zone reads the date on that day.
    int64_t ExceptionDateFor(int64_t eventStartUtc, const CDateTime& occurrenceStart) const;
    // The rule in words, with the until date in the locale's long pattern.
    void GetDescription(std::string& text) const;
    std::string GetDescription() const
    {
        std::string text;
        GetDescription(text);
        return text;
    }

    // False for masks or intervals with which the walk could never find a day
    // or never move on, or never reach a second instance inside the years 1
    // to 9999; such a rule expands to the event alone.
    bool CanExpand() const;

    int16_t GetType() const { return m_type; }
    void SetType(int16_t type) { m_type = type; }
    int64_t GetUntil() const { return m_until; }
    void SetUntil(int64_t until) { m_until = until; }
    uint32_t GetWeekdayMask() const { return m_weekdayMask; }
    void SetWeekdayMask(uint32_t mask) { m_weekdayMask = mask; }
    uint32_t GetDayOfMonthMask() const { return m_dayOfMonthMask; }
    void SetDayOfMonthMask(uint32_t mask) { m_dayOfMonthMask = mask; }
    uint32_t GetWeekOfMonthMask() const { return m_weekOfMonthMask; }
    void SetWeekOfMonthMask(uint32_t mask) { m_weekOfMonthMask = mask; }
    int32_t GetInterval() const { return m_interval; }
    void SetInterval(int32_t interval) { m_interval = interval; }
    // CDateTime local seconds; only the calendar date counts.
    const std::vector<int64_t>& GetExceptionDates() const { return m_exceptions; }
    std::vector<int64_t>& GetExceptionDates() { return m_exceptions; }
    void AddExceptionDate(int64_t date) { m_exceptions.push_back(date); }
    const std::string& GetTimeZoneID() const { return m_timeZoneId; }
    void SetTimeZoneID(std::string id) { m_timeZoneId = std::move(id); }

private:
    // GetInstances on the series' instants; here is the default zone.
    bool Expand(int64_t startUtc, int64_t endUtc, const CDateTime& from, const CDateTime& limit,
                RecurInstance& instance, bool skipExceptions, const icu::TimeZone* here) const;
    // GetPreviousInstance on the series' instants; event is the series'
    // own instance as the caller gave it.
    void Previous(int64_t startUtc, int64_t endUtc, const RecurInstance& event, const CDateTime& instanceStart,
                  RecurInstance& instance) const;

    int16_t m_type = none;
    int64_t m_until = 0;
    uint32_t m_weekdayMask = 62;
    uint32_t m_dayOfMonthMask = 0;
    uint32_t m_weekOfMonthMask = 31;
    int32_t m_interval = 0;
    std::vector<int64_t> m_exceptions;
    std::string m_timeZoneId;
};
