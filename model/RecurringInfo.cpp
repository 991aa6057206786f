// Recurrence rule: stream form, expansion into instances, description.
#include "model/RecurringInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "model/DefaultZone.h"
#include "model/OccurrenceInstants.h"
#include "model/QDStream.h"
#include "model/RangeRule.h"
#include "model/RuleClock.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

constexpr int32_t kTwoAM = 7200;
// Steps one expansion may take. Every walk starts next to the window, so only
// exception dates and alignments spend steps; the budget only guards against
// a loop that would never end, and grows with the exception dates.
constexpr int64_t kStepBudget = 100000;
constexpr int64_t kStepsPerException = 64;
// Expansion works on years 1 to 9999 (model/DateTime.h); a series or window
// outside them is taken as the event alone, and no instance starts after
// them. An interval is at most the longest step that can still reach a
// second instance inside them.
constexpr int64_t kCalendarDays = (kEndCalendarSecond - kFirstCalendarSecond) / kSecondsPerDay;
constexpr int32_t kMaxDailyInterval = kCalendarDays - 1;
constexpr int32_t kMaxWeeklyInterval = (kCalendarDays - 1 + 6) / 7;
constexpr int32_t kMaxMonthlyInterval = 9999 * 12 - 1;
constexpr int32_t kMaxYearlyInterval = 9998;
constexpr uint32_t kAllWeekdays = 127;
constexpr uint32_t kWeekdaysOnly = 62;
constexpr uint32_t kAllWeeks = 31;
constexpr uint32_t kSaturdaySunday = 65;

int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Days are numbered from 1970-01-01 on the proleptic Gregorian calendar.
std::chrono::year_month_day DateOf(int64_t day)
{
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

int64_t DayOf(int32_t year, int32_t month, int32_t date)
{
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                             std::chrono::day{unsigned(date)}};
    return sys_days{ymd}.time_since_epoch().count();
}

int32_t DaysInMonth(int32_t year, int32_t month)
{
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year}, month_day_last{std::chrono::month{unsigned(month)}}};
    return static_cast<int32_t>(unsigned(last.day()));
}

// 1 Sunday .. 7 Saturday; day 0 was a Thursday.
int32_t WeekdayOf(int64_t day)
{
    return static_cast<int32_t>(day + 4 - FloorDiv(day + 4, 7) * 7) + 1;
}

// Weeks run Sunday to Saturday; week 0 holds day 0.
int64_t WeekOf(int64_t day)
{
    return FloorDiv(day + 4, 7);
}

int64_t SundayOf(int64_t week)
{
    return week * 7 - 4;
}

// Position of a day among the days a daily rule counts: every day, or with
// weekdays only the Mondays to Fridays up to and including it (a weekend day
// has the position of the Friday before it).
int64_t Ordinal(int64_t day, bool weekdaysOnly)
{
    if (!weekdaysOnly)
        return day;
    const int64_t fromMonday = day - 4;  // day 4 was a Monday
    const int64_t weeks = FloorDiv(fromMonday, 7);
    return weeks * 5 + std::min<int64_t>(fromMonday - weeks * 7 + 1, 5);
}

int64_t DayOfOrdinal(int64_t ordinal, bool weekdaysOnly)
{
    if (!weekdaysOnly)
        return ordinal;
    const int64_t weeks = FloorDiv(ordinal - 1, 5);
    return 4 + weeks * 7 + (ordinal - 1 - weeks * 5);
}

// The rule's zone, kept per thread by id: making a zone from its id reads
// the zone data each time, and a zone is the same whenever it is made. An id
// that names no zone (the substitute zone has another id) is not kept.
const icu::TimeZone* RuleZone(const std::string& id)
{
    thread_local std::vector<std::pair<std::string, std::unique_ptr<icu::TimeZone>>> zones;
    thread_local std::unique_ptr<icu::TimeZone> uncached;
    for (const auto& [zoneId, zone] : zones) {
        if (zoneId == id)
            return zone.get();
    }
    std::unique_ptr<icu::TimeZone> zone = CreateTimeZoneByID(id);
    icu::UnicodeString zoneId;
    if (!zone || zone->getID(zoneId) != icu::UnicodeString::fromUTF8(id)) {
        uncached = std::move(zone);
        return uncached.get();
    }
    if (zones.size() >= 16)
        zones.clear();
    zones.emplace_back(id, std::move(zone));
    return zones.back().second.get();
}

// State of one expansion: the rule's zone, the exception days in that zone,
// and the step budget. Once the zone is missing or the budget is spent every
// loop stops and the expansion reports nothing.
class Walk {
public:
    // here: the default zone, in which the exception dates are given.
    Walk(const CRecurringInfo& rule, bool skipExceptions, const icu::TimeZone* here);

    bool Spend()
    {
        if (m_failed || --m_budget < 0)
            m_failed = true;
        return !m_failed;
    }
    bool Failed() const { return m_failed; }

    int64_t UtcZ(int64_t local) const { return LocalToUtcSeconds(local, m_zone); }
    int64_t LocalZ(int64_t utc) const { return UtcToLocalSeconds(utc, m_zone); }
    // The day in the zone of a UTC second, and the time of day there.
    int64_t DayAt(int64_t utc) const { return FloorDiv(LocalZ(utc), kSecondsPerDay); }
    int64_t TimeOfDay(int64_t utc) const { return LocalZ(utc) - DayAt(utc) * kSecondsPerDay; }
    // The instant of a wall-clock time of a day, through the same conversion
    // as every local time: a time the clocks skip comes out later by the lost
    // time, a time that occurs twice takes its second instant. Steps and
    // first guesses alike end here, so they agree on every day.
    int64_t At(int64_t day, int64_t timeOfDay) const { return UtcZ(day * kSecondsPerDay + timeOfDay); }
    bool Exists(int64_t day, int64_t timeOfDay) const
    {
        return LocalZ(At(day, timeOfDay)) == day * kSecondsPerDay + timeOfDay;
    }
    // The 02:00 rule: a day on which 02:00 does not exist is passed over and
    // the next day keeps 02:00, whatever the size of the clock change. Any
    // other reference time is set on the day itself.
    int64_t Place(int64_t& day, int64_t reference) const
    {
        if (reference == kTwoAM && !Exists(day, reference))
            ++day;
        return At(day, reference);
    }

    // reference: the series' time of day in the zone.
    bool PassesExceptions(int64_t utcStart, int64_t reference) const;

private:
    const icu::TimeZone* m_zone;
    // The exception dates in order, local seconds of the default zone here.
    std::vector<int64_t> m_exceptions;
    const icu::TimeZone* m_here = nullptr;
    int64_t m_budget = kStepBudget;
    bool m_failed = false;
};

// A date and time of day in the walk's zone, stepped on the wall clock by
// arithmetic on whole days. Every change sets the time through the zone
// again, so a step onto a day with a clock change lands on the instant a
// time set directly on that day would.
class Cal {
public:
    Cal(const Walk& walk, int64_t utc) : m_walk(walk) { Load(utc); }

    int64_t Time() const { return m_utc; }
    int32_t Year() const { return static_cast<int32_t>(m_date.year()); }
    int32_t Month() const { return static_cast<int32_t>(unsigned(m_date.month())); }  // 1 to 12
    int32_t Date() const { return static_cast<int32_t>(unsigned(m_date.day())); }
    int32_t Weekday() const { return WeekdayOf(m_day); }
    int32_t DaysInMonth() const { return ::DaysInMonth(Year(), Month()); }
    bool IsLeapYear() const { return m_date.year().is_leap(); }
    bool DayIn(uint32_t weekdayMask) const { return (weekdayMask & (1u << (Weekday() - 1))) != 0; }
    int64_t MonthIndex() const { return int64_t{Year()} * 12 + Month() - 1; }

    // A day on or back at the given time of day; no day is passed over.
    void SetDay(int64_t day, int64_t timeOfDay) { Load(m_walk.At(day, timeOfDay)); }
    void AddDays(int64_t days, int64_t timeOfDay) { SetDay(m_day + days, timeOfDay); }
    // One day on at the reference time of day, with the 02:00 rule.
    void DayStep(int64_t reference)
    {
        int64_t day = m_day + 1;
        Load(m_walk.Place(day, reference));
    }
    // Day 1 of a month counted as year * 12 + month - 1.
    void SetFirstOfMonth(int64_t monthIndex, int64_t timeOfDay)
    {
        const int64_t year = FloorDiv(monthIndex, 12);
        SetDay(::DayOf(static_cast<int32_t>(year), static_cast<int32_t>(monthIndex - year * 12 + 1), 1), timeOfDay);
    }
    // A date, the day kept when the month has it and taken back to the
    // month's last day when not.
    void SetDate(int64_t year, int32_t month, int32_t date, int64_t timeOfDay)
    {
        const auto y = static_cast<int32_t>(year);
        SetDay(::DayOf(y, month, std::min(date, ::DaysInMonth(y, month))), timeOfDay);
    }

private:
    void Load(int64_t utc)
    {
        m_utc = utc;
        m_day = m_walk.DayAt(utc);
        m_date = DateOf(m_day);
    }

    const Walk& m_walk;
    int64_t m_utc = 0;
    int64_t m_day = 0;
    std::chrono::year_month_day m_date;
};

Walk::Walk(const CRecurringInfo& rule, bool skipExceptions, const icu::TimeZone* here)
    : m_zone(RuleZone(rule.GetTimeZoneID()))
{
    if (!m_zone) {
        m_failed = true;
        return;
    }
    if (skipExceptions)
        return;
    m_here = here;
    m_exceptions = rule.GetExceptionDates();
    // Each exception date can hold back one instance, which costs at most a
    // step and the alignment to the next day that fits the masks.
    m_budget += kStepsPerException * static_cast<int64_t>(m_exceptions.size());
    if (!std::is_sorted(m_exceptions.begin(), m_exceptions.end()))
        std::sort(m_exceptions.begin(), m_exceptions.end());
}

// The instant of an exception date. A clock time that the default zone
// repeats converts to its second instant; where the zone's midnight lies
// between the two, the exception an occurrence at the first one left (its
// own start, as the user picked it) means that occurrence's day, so the
// first instant is taken when it is at the series' time of day there.
int64_t ExceptionInstant(const Walk& walk, int64_t date, const icu::TimeZone* here, int64_t reference)
{
    const int64_t second = LocalToUtcSeconds(date, here);
    // The offset before a change within the hours before; a repeated time
    // has an earlier instant under it.
    const int64_t before = UtcToLocalSeconds(second - 3 * 3600, here) - (second - 3 * 3600);
    const int64_t first = date - before;
    if (first >= second || UtcToLocalSeconds(first, here) != date || walk.DayAt(first) == walk.DayAt(second)
        || walk.TimeOfDay(first) != reference)
        return second;
    return first;
}

bool Walk::PassesExceptions(int64_t utcStart, int64_t reference) const
{
    if (m_exceptions.empty())
        return true;
    // Only dates within two days of the instance's day can fall on it (zone
    // offsets differ by less than that), so a long list from a stream costs
    // a search and a few conversions per instance.
    const int64_t day = DayAt(utcStart);
    const auto near = std::lower_bound(m_exceptions.begin(), m_exceptions.end(), (day - 2) * kSecondsPerDay);
    for (auto date = near; date != m_exceptions.end() && *date < (day + 3) * kSecondsPerDay; ++date) {
        if (DayAt(ExceptionInstant(*this, *date, m_here, reference)) == day)
            return false;
    }
    return true;
}

// Whether an instance reaches the window that starts at w, so that a
// 9:00-9:00 event is found from 9:00 (walks go on from an instance's end
// plus one second).
bool Reaches(const RecurInstance& m, int64_t w)
{
    return OccurrenceReaches(m.start, m.end, w);
}

// The expansion of one GetInstances call; all times UTC seconds. Candidates
// only move forward, so every search stops once a candidate starts at or
// after the end bound e: no later one could be found. Walks that step by an
// interval begin with a jump, by arithmetic on days, months or years, to the
// step just before the window, so a call costs the same however far the
// window lies from the start of the series.
class Expansion {
public:
    Expansion(const CRecurringInfo& rule, bool skipExceptions, const icu::TimeZone* here, int64_t v, int64_t duration)
        : m_rule(rule), m_walk(rule, skipExceptions, here), m_duration(duration), m_reference(m_walk.TimeOfDay(v))
    {
    }

    Walk& GetWalk() { return m_walk; }
    void Daily(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e);
    void Weekly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e);
    void Monthly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e);
    void Yearly(RecurInstance& m, int64_t w, int64_t e);

private:
    static bool Overlaps(const RecurInstance& m, int64_t w, int64_t e) { return m.start < e && Reaches(m, w); }
    void SetStart(RecurInstance& m, int64_t start) const
    {
        m.start = start;
        m.end = WrapAdd(start, m_duration);
    }
    // The day from which an instance could first reach the window start w:
    // two days before the day of w less the event's length, so that a time
    // of day shifted by a clock change cannot fall behind it.
    int64_t FirstDayFor(int64_t w) const { return m_walk.DayAt(WrapSub(w, m_duration)) - 2; }
    // The first candidate, given in the zone's local seconds. Taken back over
    // the event's span it may fall before the series begins; no instance does.
    // On the series' first day that is the event itself, also where the
    // event starts at the first instant of a time of day that comes twice.
    void StartFrom(RecurInstance& m, int64_t v, int64_t candidate)
    {
        int64_t day = FloorDiv(candidate, kSecondsPerDay);
        const int64_t placed = m_walk.Place(day, m_reference);
        SetStart(m, placed <= v || m_walk.DayAt(placed) == m_walk.DayAt(v) ? v : placed);
    }
    void StepDay(RecurInstance& m)
    {
        Cal cal(m_walk, m.start);
        cal.DayStep(m_reference);
        SetStart(m, cal.Time());
    }
    bool Passes(const RecurInstance& m) { return m_walk.PassesExceptions(m.start, m_reference); }
    // Start of the first candidate day for the window start w, from the
    // event's own day span. An event over more than one day is looked for
    // from its span before w, so that an instance begun on an earlier day
    // (in the week before, for a weekly rule) and still running is found.
    int64_t Candidate(int64_t v, int64_t u, int64_t w) const;
    // A walk by whole months or years: place(j) puts m on step j of the
    // series, step 0 being the event itself. The walk starts at step first
    // (the step before the window, found by arithmetic) and stops at an
    // instance that reaches w and passes the exceptions, at e, or after the
    // end of year 9999.
    template <class PlaceStep>
    void Steps(RecurInstance& m, int64_t w, int64_t e, int64_t first, PlaceStep place)
    {
        int64_t step = std::max<int64_t>(first, 0);
        if (step > 0)
            place(step);
        while (!(Reaches(m, w) && Passes(m)) && m.start < e && m.start < kEndCalendarSecond && m_walk.Spend())
            place(++step);
    }
    void SteppedDays(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e, int32_t step, bool weekdaysOnly);
    void SteppedWeeks(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e, int32_t step);
    void AlignWeekdays(RecurInstance& m);
    int32_t AlignDayOfMonth(RecurInstance& m);
    bool DayOfMonthMatches(const Cal& cal) const;
    // A weekend day taken back to the Friday before it, for weekdays-only
    // rules: how many days it moved.
    int32_t MoveOffWeekend(Cal& cal) const;

    const CRecurringInfo& m_rule;
    Walk m_walk;
    int64_t m_duration;
    // The event's time of day in the zone; every instance is set to it.
    int64_t m_reference;
};

int64_t Expansion::Candidate(int64_t v, int64_t u, int64_t w) const
{
    const int64_t s = m_walk.DayAt(v);
    const int64_t t = m_walk.DayAt(u);
    const int64_t base = m_walk.DayAt(w) * kSecondsPerDay + m_reference;
    if (s == t)
        return base;
    // The span in whole days of the zone, whatever their length in hours.
    const int64_t days = std::max<int64_t>(t - s, 0);
    if (days <= 1)
        return base - kSecondsPerDay;
    return m_walk.DayAt(w) > s ? base - days * kSecondsPerDay : base;
}

void Expansion::AlignWeekdays(RecurInstance& m)
{
    const uint32_t weekdays = m_rule.GetWeekdayMask();
    const uint32_t weeks = m_rule.GetWeekOfMonthMask();
    if (weekdays != kAllWeekdays) {
        Cal cal(m_walk, m.start);
        while (!cal.DayIn(weekdays) && m_walk.Spend())
            cal.DayStep(m_reference);
        SetStart(m, cal.Time());
    }
    if (weeks != kAllWeeks) {
        const bool last = (weeks & 16) != 0 && (weeks & 8) == 0;
        Cal cal(m_walk, m.start);
        while (m_walk.Spend()) {
            const int32_t date = cal.Date();
            const int32_t week = (date - 1) / 7;
            uint32_t accepted = weeks;
            // By the month's real length, so that in a leap February the 22nd
            // is not taken for a day of the last week.
            if (last && week == 3 && date > cal.DaysInMonth() - 7)
                accepted |= 8;
            if (week >= 0 && week < 32 && (accepted & (1u << week)) != 0)
                break;
            cal.DayStep(m_reference);
            while (!cal.DayIn(weekdays) && m_walk.Spend())
                cal.DayStep(m_reference);
        }
        SetStart(m, cal.Time());
    }
}

bool Expansion::DayOfMonthMatches(const Cal& cal) const
{
    const uint32_t days = m_rule.GetDayOfMonthMask();
    const int32_t date = cal.Date();
    if (date >= 1 && date <= 31 && (days & (1u << (date - 1))) != 0)
        return true;
    const auto selected = [days](int32_t day) { return (days & (1u << (day - 1))) != 0; };
    switch (cal.Month()) {
    case 2:
        if (date == 28 && !cal.IsLeapYear())
            return selected(29) || selected(30) || selected(31);
        return date == 29 && (selected(30) || selected(31));
    case 4:
    case 6:
    case 9:
    case 11:
        return date == 30 && selected(31);
    default:
        return false;
    }
}

int32_t Expansion::MoveOffWeekend(Cal& cal) const
{
    const int32_t weekday = cal.Weekday();
    const int32_t back = weekday == 7 ? 1 : weekday == 1 ? 2 : 0;
    if (back != 0)
        cal.AddDays(-back, m_reference);
    return back;
}

int32_t Expansion::AlignDayOfMonth(RecurInstance& m)
{
    Cal cal(m_walk, m.start);
    while (!DayOfMonthMatches(cal) && m_walk.Spend())
        cal.DayStep(m_reference);
    const int32_t back = m_rule.GetWeekdayMask() == kWeekdaysOnly ? MoveOffWeekend(cal) : 0;
    SetStart(m, cal.Time());
    return back;
}

// Every step days (weekdays only: every step-th weekday) from the event's
// day. Instance k starts on the day k steps on; a 02:00 instance on a day
// without 02:00 moves to the next day, and the count goes on from the day
// it was due.
void Expansion::SteppedDays(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e, int32_t step,
                            bool weekdaysOnly)
{
    const int64_t first = Ordinal(m_walk.DayAt(v), weekdaysOnly);
    const auto instance = [&](int64_t k) {
        RecurInstance r{v, u};
        if (k > 0) {
            int64_t day = DayOfOrdinal(first + k * step, weekdaysOnly);
            SetStart(r, m_walk.Place(day, m_reference));
        }
        return r;
    };
    int64_t k = std::max<int64_t>(0, FloorDiv(Ordinal(FirstDayFor(w), weekdaysOnly) - first, step));
    m = instance(k);
    while (k > 0 && m_walk.Spend()) {
        const RecurInstance before = instance(k - 1);
        if (!Reaches(before, w))
            break;
        m = before;
        --k;
    }
    while (!(Reaches(m, w) && Passes(m)) && m.start < e && m_walk.Spend())
        m = instance(++k);
}

// Every step weeks: the days of the mask in the event's week from its day
// on, then in every step-th week after it. A 02:00 series has no instance on
// a day without 02:00.
void Expansion::SteppedWeeks(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e, int32_t step)
{
    const uint32_t weekdays = m_rule.GetWeekdayMask();
    const int64_t first = m_walk.DayAt(v);
    const int64_t firstWeek = WeekOf(first);
    int64_t day = std::max(first, FirstDayFor(w));
    const int64_t weeks = WeekOf(day) - firstWeek;
    if (weeks % step != 0)
        day = SundayOf(firstWeek + (weeks / step + 1) * step);
    while (m_walk.Spend()) {
        if ((weekdays & (1u << (WeekdayOf(day) - 1))) != 0) {
            if (day == first) {
                m = RecurInstance{v, u};
            } else if (m_reference != kTwoAM || m_walk.Exists(day, m_reference)) {
                SetStart(m, m_walk.At(day, m_reference));
            } else {
                day = WeekdayOf(day) == 7 ? SundayOf(WeekOf(day) + step) : day + 1;
                continue;
            }
            if (m.start >= e || (Reaches(m, w) && Passes(m)))
                return;
        }
        day = WeekdayOf(day) == 7 ? SundayOf(WeekOf(day) + step) : day + 1;
    }
}

void Expansion::Daily(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    int32_t step = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    if (m_rule.GetInterval() == 1 && weekdaysOnly)
        step = 0;
    if (step != 0 && step != 1) {
        SteppedDays(m, v, u, w, e, step, weekdaysOnly);
        return;
    }
    // An event over several days is looked for from its span before w: the
    // instances of the days before may still run.
    StartFrom(m, v, Candidate(v, u, w));
    while (!Overlaps(m, w, e) && m.start < e && m_walk.Spend())
        StepDay(m);
    AlignWeekdays(m);
    while (!Passes(m) && m.start < e && m_walk.Spend()) {
        StepDay(m);
        AlignWeekdays(m);
    }
}

void Expansion::Weekly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const int32_t step = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    if (step > 1) {
        SteppedWeeks(m, v, u, w, e, step);
        return;
    }
    StartFrom(m, v, Candidate(v, u, w));
    if (!Overlaps(m, w, e))
        StepDay(m);
    AlignWeekdays(m);
    while (!Passes(m) && m.start < e && m_walk.Spend()) {
        StepDay(m);
        AlignWeekdays(m);
    }
}

void Expansion::Monthly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const int32_t interval = m_rule.GetInterval();
    const bool byWeekday = m_rule.GetWeekdayMask() != 0 && m_rule.GetWeekOfMonthMask() != 0;
    if (interval >= 1) {
        // Month j of the series is its first month plus j intervals; the
        // instance is the first day aligned from the 1st of that month (at
        // most two days earlier, for a weekend move). Months that end before
        // the month of w less the event's length hold no instance that
        // reaches w.
        const int64_t firstMonth = Cal(m_walk, v).MonthIndex();
        const int64_t jumps = FloorDiv(Cal(m_walk, WrapSub(w, m_duration)).MonthIndex() - firstMonth, interval) - 1;
        Steps(m, w, e, jumps, [&](int64_t step) {
            Cal cal(m_walk, m.start);
            cal.SetFirstOfMonth(firstMonth + step * interval, m_reference);
            SetStart(m, cal.Time());
            if (byWeekday)
                AlignWeekdays(m);
            else
                AlignDayOfMonth(m);
        });
        return;
    }
    StartFrom(m, v, Candidate(v, u, w));
    if (!Overlaps(m, w, e))
        StepDay(m);
    int32_t back = AlignDayOfMonth(m);
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    // A weekend move may take the instance back to end at or before w: then
    // it is not in the window, and the walk goes on from the day moved from.
    while (((weekdaysOnly && !Reaches(m, w)) || !Passes(m)) && m.start < e && m_walk.Spend()) {
        Cal cal(m_walk, m.start);
        cal.AddDays(back, m_reference);
        cal.DayStep(m_reference);
        SetStart(m, cal.Time());
        back = AlignDayOfMonth(m);
    }
}

void Expansion::Yearly(RecurInstance& m, int64_t w, int64_t e)
{
    const int32_t years = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    // Year j of the series is its first year plus j intervals, on the
    // event's date; a 29 February event falls on the 28th in other years and
    // returns to the 29th in leap years.
    Cal cal(m_walk, m.start);
    const int32_t month = cal.Month();
    const int32_t date = cal.Date();
    const int64_t firstYear = cal.Year();
    const int64_t jumps = FloorDiv(Cal(m_walk, WrapSub(w, m_duration)).Year() - firstYear, years) - 1;
    Steps(m, w, e, jumps, [&](int64_t step) {
        cal.SetDate(firstYear + step * years, month, date, m_reference);
        if (weekdaysOnly)
            MoveOffWeekend(cal);
        SetStart(m, cal.Time());
    });
}

std::string Text(uint32_t id)
{
    return LoadStringResource(id);
}

std::string WeekdayName(int bit)
{
    return Text(128 + 2 * static_cast<uint32_t>(bit));
}

const char* const kWeekOrdinals[] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};

std::string DayOrdinal(int day)
{
    std::string text = std::to_string(day);
    if (day >= 11 && day <= 19)
        return text + "th";
    switch (day % 10) {
    case 1: return text + "st";
    case 2: return text + "nd";
    case 3: return text + "rd";
    default: return text + "th";
    }
}

std::string WeekdayList(uint32_t mask)
{
    std::string list;
    for (int bit = 0; bit < 7; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        if (!list.empty())
            list += Text(155);
        list += WeekdayName(bit);
    }
    return list;
}

int LowestBit(uint32_t mask, int limit)
{
    for (int bit = 0; bit < limit; ++bit) {
        if ((mask & (1u << bit)) != 0)
            return bit;
    }
    return -1;
}

}  // namespace

CRecurringInfo::CRecurringInfo() : CRecurringInfo(GetDefaultTimeZoneID()) {}

CRecurringInfo::CRecurringInfo(std::string timeZoneId) : m_timeZoneId(std::move(timeZoneId)) {}

bool CRecurringInfo::operator==(const CRecurringInfo& other) const
{
    return m_exceptions == other.m_exceptions && m_type == other.m_type && m_until == other.m_until
           && m_weekdayMask == other.m_weekdayMask && m_dayOfMonthMask == other.m_dayOfMonthMask
           && m_weekOfMonthMask == other.m_weekOfMonthMask && m_interval == other.m_interval
           && m_timeZoneId == other.m_timeZoneId;
}

bool CRecurringInfo::CanExpand() const
{
    // A mask whose bits name no day or week would make the aligning loops
    // search for ever; a negative step would walk backwards.
    const bool weekdaysUsable = (m_weekdayMask & kAllWeekdays) != 0 && (m_weekOfMonthMask & kAllWeeks) != 0;
    const bool byWeekday = m_weekdayMask != 0 && m_weekOfMonthMask != 0;
    // An interval longer than the years 1 to 9999 could never give a second
    // instance inside them.
    switch (m_type) {
    case daily:
        return !byWeekday || (weekdaysUsable && m_interval >= -1 && m_interval <= kMaxDailyInterval);
    case weekly:
        return !byWeekday || (weekdaysUsable && m_interval >= -1 && m_interval <= kMaxWeeklyInterval);
    case monthly:
        if (m_dayOfMonthMask == 0)
            return true;
        if ((m_dayOfMonthMask & 0x7FFFFFFFu) == 0 || m_interval > kMaxMonthlyInterval)
            return false;
        return m_interval < 1 || !byWeekday || weekdaysUsable;
    case yearly:
        return m_interval >= -1 && m_interval <= kMaxYearlyInterval;
    default:
        return true;
    }
}

void CRecurringInfo::Read(IQDStream& stream)
{
    CRecurringInfo rule(*this);
    stream.ReadLong();  // version
    rule.m_type = static_cast<int16_t>(stream.ReadLong());
    rule.m_until = stream.ReadLongLong();
    rule.m_weekdayMask = static_cast<uint32_t>(stream.ReadLong());
    rule.m_dayOfMonthMask = static_cast<uint32_t>(stream.ReadLong());
    rule.m_weekOfMonthMask = static_cast<uint32_t>(stream.ReadLong());
    rule.m_interval = stream.ReadLong();
    const int32_t count = stream.ReadLong();
    if (count < 0)
        throw ArchiveError(ArchiveError::badLength, "negative count of recurrence exception dates");
    stream.Require(uint64_t(count) * 8);
    rule.m_exceptions.clear();
    rule.m_exceptions.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        rule.m_exceptions.push_back(stream.ReadLongLong());
    // Once here, so that the expansions find them in order. A one-time
    // event's dates are not used: they go back in the order they came.
    if (rule.m_type != none)
        std::sort(rule.m_exceptions.begin(), rule.m_exceptions.end());
    const int32_t length = stream.ReadLong();
    if (length < 0 || length > kMaxZoneIdLength)
        throw ArchiveError(ArchiveError::badLength, "recurrence time-zone id length out of range");
    std::string zone(static_cast<size_t>(length), '\0');
    stream.Read(zone.data(), static_cast<uint32_t>(length));
    rule.m_timeZoneId = std::move(zone);
    if (!rule.CanExpand())
        throw ArchiveError(ArchiveError::badLength,
                           "recurrence rule that can never match or advance within the years 1 to 9999");
    *this = std::move(rule);
}

void CRecurringInfo::Write(IQDStream& stream)
{
    if (m_exceptions.size() > size_t(std::numeric_limits<int32_t>::max())
        || m_timeZoneId.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw ArchiveError(ArchiveError::badLength, "recurrence rule too large for a stream");
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_type);
    stream.WriteLongLong(m_until);
    stream.WriteLong(static_cast<int32_t>(m_weekdayMask));
    stream.WriteLong(static_cast<int32_t>(m_dayOfMonthMask));
    stream.WriteLong(static_cast<int32_t>(m_weekOfMonthMask));
    stream.WriteLong(m_interval);
    stream.WriteLong(static_cast<int32_t>(m_exceptions.size()));
    for (int64_t date : m_exceptions)
        stream.WriteLongLong(date);
    stream.WriteLong(static_cast<int32_t>(m_timeZoneId.size()));
    stream.Write(m_timeZoneId.data(), static_cast<uint32_t>(m_timeZoneId.size()));
}

bool CRecurringInfo::GetInstances(const CDateTime& eventStart, const CDateTime& eventEnd, const CDateTime& from,
                                  const CDateTime& limit, RecurInstance& instance, bool skipExceptions) const
{
    // One copy of the default zone for every conversion of the call.
    const std::shared_ptr<const icu::TimeZone> here = DefaultTimeZone();
    return Expand(LocalToUtcSeconds(eventStart.value, here.get()), LocalToUtcSeconds(eventEnd.value, here.get()),
                  from, limit, instance, skipExceptions, here.get());
}

bool CRecurringInfo::GetInstancesAt(int64_t startUtc, int64_t endUtc, const CDateTime& from, const CDateTime& limit,
                                    RecurInstance& instance, bool skipExceptions) const
{
    const std::shared_ptr<const icu::TimeZone> here = DefaultTimeZone();
    return Expand(startUtc, endUtc, from, limit, instance, skipExceptions, here.get());
}

bool GetInstancesAt(const CRecurringInfo& rule, int64_t startUtc, int64_t endUtc, const CDateTime& from,
                    const CDateTime& limit, RecurInstance& instance, RecurInstance& instants)
{
    const bool found = rule.GetInstancesAt(startUtc, endUtc, from, limit, instance);
    instants.start = instance.startUtc;
    instants.end = instance.endUtc;
    return found;
}

bool CRecurringInfo::Expand(int64_t v, int64_t u, const CDateTime& from, const CDateTime& limit,
                            RecurInstance& instance, bool skipExceptions, const icu::TimeZone* here) const
{
    int64_t w = LocalToUtcSeconds(from.value, here);
    const int64_t duration = WrapSub(u, v);
    // A series whose event ends before it starts repeats as zero-length.
    const int64_t untilEnd =
        SaturatingAdd(LocalToUtcSeconds(m_until, here), m_type == none ? duration : std::max<int64_t>(duration, 0));
    const bool limited = limit.value != kNoLimit;
    const int64_t limitUtc = limited ? LocalToUtcSeconds(limit.value, here) : untilEnd;
    int64_t e = limitUtc;
    if (m_type != none && e > untilEnd)
        e = untilEnd;
    // The last instance starts before e and runs on for the event's length:
    // a window opening after e may still meet it.
    const int64_t lastEnd = m_type == none ? e : SaturatingAdd(e, std::max<int64_t>(duration, 0));
    if (w > lastEnd || (limited && w > limitUtc) || e < v)
        return false;
    if (w < v)
        w = v;

    RecurInstance m{v, u};
    if (m_type >= daily && m_type <= yearly && CanExpand() && IsInCalendarYears(v) && IsInCalendarYears(u)
        && IsInCalendarYears(w)) {
        // No instance starts after year 9999, however far until lies.
        e = std::min(e, kEndCalendarSecond);
        // A negative span would have the walks step day by day across it.
        if (duration < 0)
            m = RecurInstance{v, v};
        const int64_t end = m.end;
        Expansion expansion(*this, skipExceptions, here, v, end - v);
        const bool byWeekday = m_weekdayMask != 0 && m_weekOfMonthMask != 0;
        switch (m_type) {
        case daily:
            if (byWeekday)
                expansion.Daily(m, v, end, w, e);
            break;
        case weekly:
            if (byWeekday)
                expansion.Weekly(m, v, end, w, e);
            break;
        case monthly:
            if (m_dayOfMonthMask != 0)
                expansion.Monthly(m, v, end, w, e);
            break;
        case yearly:
            if (m_interval != 0)
                expansion.Yearly(m, w, e);
            break;
        }
        if (expansion.GetWalk().Failed())
            return false;
    }
    const bool found = m.start < e && Reaches(m, w);
    instance.start = UtcToLocalSeconds(m.start, here);
    instance.end = ClockEndOf(m.start, m.end, here);
    instance.startUtc = m.start;
    instance.endUtc = m.end;
    return found;
}

int64_t CRecurringInfo::InstanceStartNear(const CDateTime& eventStart, const CDateTime& near) const
{
    const icu::TimeZone* zone = RuleZone(m_timeZoneId);
    if (zone == nullptr || !IsInCalendarYears(eventStart.value) || !IsInCalendarYears(near.value))
        return near.value;
    const std::shared_ptr<const icu::TimeZone> here = DefaultTimeZone();
    const int64_t startThere = UtcToLocalSeconds(LocalToUtcSeconds(eventStart.value, here.get()), zone);
    const int64_t timeOfDay = startThere - FloorDiv(startThere, kSecondsPerDay) * kSecondsPerDay;
    const int64_t nearUtc = LocalToUtcSeconds(near.value, here.get());
    const int64_t day = FloorDiv(UtcToLocalSeconds(nearUtc, zone), kSecondsPerDay);
    // The zones' offsets differ from the start's by less than a day either
    // way, so the nearest instance lies on that day or next to it.
    int64_t best = LocalToUtcSeconds(day * kSecondsPerDay + timeOfDay, zone);
    for (int64_t other : {day - 1, day + 1}) {
        const int64_t at = LocalToUtcSeconds(other * kSecondsPerDay + timeOfDay, zone);
        if (std::abs(at - nearUtc) < std::abs(best - nearUtc))
            best = at;
    }
    return UtcToLocalSeconds(best, here.get());
}

// The day of the rule's clock whose place in the rule an instance of a
// series begun at startUtc stands for: a yearly series' own date in the
// instance's year (its 28 February for a 29th; the day a clock skipped,
// whose instance falls on the next), else the instance's own day.
static int64_t SeriesPlaceDay(const Walk& walk, const CRecurringInfo& rule, int64_t startUtc, int64_t instanceUtc)
{
    const int64_t day = walk.DayAt(instanceUtc);
    if (rule.GetType() != CRecurringInfo::yearly || rule.GetWeekdayMask() == kWeekdaysOnly)
        return day;
    const std::chrono::year_month_day own = DateOf(walk.DayAt(startUtc));
    const auto year = static_cast<int32_t>(DateOf(day).year());
    const auto month = static_cast<int32_t>(unsigned(own.month()));
    const int64_t place =
        DayOf(year, month, std::min(static_cast<int32_t>(unsigned(own.day())), DaysInMonth(year, month)));
    // Only a day or so off: an instance a year's step away keeps its day.
    return std::abs(place - day) <= 2 ? place : day;
}

int64_t MovedInstance(const CRecurringInfo& rule, int64_t startBeforeUtc, int64_t startAfterUtc, int64_t instanceUtc)
{
    const Walk walk(rule, true, nullptr);
    if (walk.Failed() || !IsInCalendarYears(startBeforeUtc) || !IsInCalendarYears(startAfterUtc) ||
        !IsInCalendarYears(instanceUtc))
        return instanceUtc + (startAfterUtc - startBeforeUtc);
    const int64_t day = SeriesPlaceDay(walk, rule, startBeforeUtc, instanceUtc) +
                        (walk.DayAt(startAfterUtc) - walk.DayAt(startBeforeUtc));
    return walk.At(day, walk.TimeOfDay(startAfterUtc));
}

bool AtSeriesPlace(const CRecurringInfo& rule, int64_t eventStartUtc, int64_t instanceUtc)
{
    if (!IsInCalendarYears(eventStartUtc) || !IsInCalendarYears(instanceUtc))
        return true;
    const Walk walk(rule, true, nullptr);
    if (walk.Failed())
        return true;
    if (walk.TimeOfDay(instanceUtc) != walk.TimeOfDay(eventStartUtc))
        return false;
    // A yearly rule takes its date from the start: a series begun on the
    // 28 February that stands for a 29th would keep the 28th in leap years.
    if (rule.GetType() != CRecurringInfo::yearly)
        return true;
    const std::chrono::year_month_day own = DateOf(walk.DayAt(eventStartUtc));
    const std::chrono::year_month_day date = DateOf(walk.DayAt(instanceUtc));
    return own.month() == date.month() && own.day() == date.day();
}

int64_t MovedSeriesStart(const CRecurringInfo& rule, int64_t eventStartUtc, int64_t instanceUtc, int64_t movedUtc)
{
    const Walk walk(rule, true, nullptr);
    if (walk.Failed() || !IsInCalendarYears(eventStartUtc) || !IsInCalendarYears(instanceUtc) ||
        !IsInCalendarYears(movedUtc))
        return eventStartUtc + (movedUtc - instanceUtc);
    const int64_t nominal = walk.DayAt(instanceUtc) * kSecondsPerDay + walk.TimeOfDay(eventStartUtc);
    const int64_t target = walk.LocalZ(eventStartUtc) + (walk.LocalZ(movedUtc) - nominal);
    const int64_t typed = walk.UtcZ(target);
    const bool firstCopy = walk.UtcZ(walk.LocalZ(eventStartUtc)) != eventStartUtc;
    // The first copy lies before the instant the local time names, by the
    // hour (or half hour) the clocks went back.
    if (firstCopy) {
        const int64_t back = walk.LocalZ(typed - 3 * 3600) - (typed - 3 * 3600) - (walk.LocalZ(typed) - typed);
        if (back > 0 && walk.LocalZ(typed - back) == target)
            return typed - back;
    }
    return typed;
}

int64_t CRecurringInfo::ExceptionDateFor(int64_t eventStartUtc, const CDateTime& occurrenceStart) const
{
    if (!IsInCalendarYears(eventStartUtc) || !IsInCalendarYears(occurrenceStart.value))
        return occurrenceStart.value;
    const std::shared_ptr<const icu::TimeZone> here = DefaultTimeZone();
    const Walk walk(*this, true, here.get());
    if (walk.Failed())
        return occurrenceStart.value;
    const int64_t instant =
        ExceptionInstant(walk, occurrenceStart.value, here.get(), walk.TimeOfDay(eventStartUtc));
    const int64_t day = walk.DayAt(instant);
    if (walk.DayAt(LocalToUtcSeconds(occurrenceStart.value, here.get())) == day)
        return occurrenceStart.value;
    return UtcToLocalSeconds(walk.At(day, kSecondsPerDay / 2), here.get());
}

void CRecurringInfo::GetPreviousInstance(const CDateTime& eventStart, const CDateTime& eventEnd,
                                         const CDateTime& instanceStart, RecurInstance& instance) const
{
    const int64_t startUtc = LocalToUtcSeconds(eventStart.value);
    const int64_t endUtc = LocalToUtcSeconds(eventEnd.value);
    Previous(startUtc, endUtc, {eventStart.value, eventEnd.value, startUtc, endUtc}, instanceStart, instance);
}

void CRecurringInfo::GetPreviousInstanceAt(int64_t startUtc, int64_t endUtc, const CDateTime& instanceStart,
                                           RecurInstance& instance) const
{
    Previous(startUtc, endUtc, {UtcToLocalSeconds(startUtc), ClockEndOf(startUtc, endUtc), startUtc, endUtc}, instanceStart,
             instance);
}

void CRecurringInfo::Previous(int64_t startUtc, int64_t endUtc, const RecurInstance& event,
                              const CDateTime& instanceStart, RecurInstance& instance) const
{
    const CDateTime eventStart(event.start);
    RecurInstance result = event;
    if (m_type != none && instanceStart.value != eventStart.value) {
        // Looked for over growing spans back from the instance, so that the
        // cost does not grow with the age of the series; the walk from the
        // first span that holds an instance ends with the last one.
        for (int64_t span = 8 * kSecondsPerDay;; span *= 4) {
            int64_t from = 0;
            if (__builtin_sub_overflow(instanceStart.value, span, &from) || from <= eventStart.value)
                from = eventStart.value;
            RecurInstance m;
            bool found = GetInstancesAt(startUtc, endUtc, from, instanceStart, m);
            bool any = false;
            int64_t lastStart = std::numeric_limits<int64_t>::min();
            while (found && m.start != instanceStart.value) {
                // Every instance found ends after the window start, so the walk
                // moves on; this only guards against a conversion that does not.
                if (m.start <= lastStart)
                    break;
                lastStart = m.start;
                result = m;
                any = true;
                // Unbounded: where occurrences overlap, the next one starts
                // before the last one's end, which may lie past instanceStart.
                found = GetInstancesAt(startUtc, endUtc, CDateTime(m.end + 1), CDateTime(kNoLimit), m) &&
                        m.start < instanceStart.value;
            }
            if (any || from == eventStart.value || span > kEndCalendarSecond - kFirstCalendarSecond)
                break;
        }
    }
    instance = result;
}

void CRecurringInfo::GetDescription(std::string& text) const
{
    text.clear();
    const std::string count = m_interval > 1 ? std::to_string(m_interval) + " " : std::string();
    const std::string plural = m_interval > 1 ? "s" : "";
    switch (m_type) {
    case none:
        text = Text(153);
        return;
    case daily:
        if (m_interval == 0)
            text = Text(158);
        else if (m_interval == -1)
            text = Text(m_weekdayMask == kWeekdaysOnly ? 390 : 175);
        else
            text = FormatText(Text(m_interval < 2 ? 160 : 231),
                              {count + (m_weekdayMask == kWeekdaysOnly ? Text(242) : std::string())});
        break;
    case weekly:
        if (m_weekdayMask == 0) {
            text = Text(153);
            return;
        }
        if (m_interval == 0 && m_weekOfMonthMask != kAllWeeks) {
            text = Text(165);
            bool first = true;
            for (int bit = 0; bit < 6; ++bit) {
                if ((m_weekOfMonthMask & (1u << bit)) == 0)
                    continue;
                if (!first)
                    text += Text(155);
                text += kWeekOrdinals[bit];
                first = false;
            }
            text += " " + WeekdayList(m_weekdayMask);
        } else if (m_weekdayMask == kAllWeekdays) {
            text = Text(157);
        } else if (m_weekdayMask == kWeekdaysOnly) {
            text = Text(158);
        } else if (m_weekdayMask == kSaturdaySunday) {
            text = Text(159);
        } else {
            if (m_interval == 0 || m_interval == 1)
                text = Text(165);
            text += WeekdayList(m_weekdayMask);
        }
        if (m_interval == -1)
            text += Text(176);
        else if (m_interval > 1)
            text += FormatText(Text(161), {m_interval});
        else if (m_interval == 0 && m_weekOfMonthMask != kAllWeeks)
            text += Text(166);
        break;
    case monthly: {
        if (m_dayOfMonthMask == 0) {
            text = Text(153);
            return;
        }
        text = FormatText(Text(156), {count, plural});
        const int week = LowestBit(m_weekOfMonthMask, 6);
        const int weekday = LowestBit(m_weekdayMask, 7);
        if (m_interval != 0 && m_weekOfMonthMask != 0 && m_weekdayMask != 0) {
            if (week >= 0 && weekday >= 0)
                text += std::string(kWeekOrdinals[week]) + " " + WeekdayName(weekday);
            text += Text(166);
        } else {
            bool first = true;
            for (int day = 1; day <= 31; ++day) {
                if ((m_dayOfMonthMask & (1u << (day - 1))) == 0)
                    continue;
                if (!first)
                    text += Text(155);
                text += DayOrdinal(day);
                first = false;
            }
            if (m_weekdayMask == kWeekdaysOnly)
                text += Text(255);
        }
        break;
    }
    case yearly:
        text = FormatText(Text(154), {count, plural});
        if (m_weekdayMask == kWeekdaysOnly)
            text += Text(255);
        break;
    default:
        return;
    }
    text += Text(164) + CDateTime(m_until).FormatLongDate();
}
