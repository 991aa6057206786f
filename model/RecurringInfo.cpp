// Recurrence rule: stream form, expansion into instances, description.
#include "model/RecurringInfo.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include <unicode/gregocal.h>

#include "model/QDStream.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int32_t kTwoAM = 7200;
// Calendar steps one expansion may take. A series whose start lies many
// centuries before the window (data from a server can say so) gives up with
// no instance instead of stalling the caller.
constexpr int64_t kStepBudget = 1000000;
// Expansion works on years 1 to 9999; a series or window outside them is
// taken as the event alone (ICU's calendar crawls or fails out there).
constexpr int64_t kFirstCalendarSecond = -62135596800;  // 0001-01-01 00:00 UTC
constexpr int64_t kEndCalendarSecond = 253402300800;    // 10000-01-01 00:00 UTC
constexpr uint32_t kAllWeekdays = 127;
constexpr uint32_t kWeekdaysOnly = 62;
constexpr uint32_t kAllWeeks = 31;
constexpr uint32_t kSaturdaySunday = 65;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0))
        --q;
    return q;
}

int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// An end bound far in the future must not wrap into the past.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// State of one expansion: the rule's zone, the exception days in that zone,
// and the step budget. Once a calendar fails or the budget is spent every
// loop stops and the expansion reports nothing.
class Walk {
public:
    Walk(const CRecurringInfo& rule, bool skipExceptions);

    bool Spend()
    {
        if (m_failed || --m_budget < 0)
            m_failed = true;
        return !m_failed;
    }
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    const icu::TimeZone* Zone() const { return m_zone.get(); }

    int64_t UtcZ(int64_t local) const { return LocalToUtcSeconds(local, m_zone.get()); }
    int64_t LocalZ(int64_t utc) const { return UtcToLocalSeconds(utc, m_zone.get()); }
    int64_t DayStart(int64_t utc) const { return FloorDiv(LocalZ(utc), kDay) * kDay; }
    int64_t TimeOfDay(int64_t utc) const { return LocalZ(utc) - DayStart(utc); }

    bool PassesExceptions(int64_t utcStart);

private:
    std::unique_ptr<icu::TimeZone> m_zone;
    std::vector<std::array<int32_t, 3>> m_exceptionDays;
    int64_t m_budget = kStepBudget;
    bool m_failed = false;
};

// An ICU Gregorian calendar in the walk's zone, set to a UTC second.
class Cal {
public:
    Cal(Walk& walk, int64_t utc) : m_walk(walk)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (walk.Zone())
            m_cal = std::make_unique<icu::GregorianCalendar>(*walk.Zone(), status);
        if (!m_cal || U_FAILURE(status)) {
            m_cal.reset();
            walk.Fail();
            return;
        }
        UErrorCode setStatus = U_ZERO_ERROR;
        m_cal->setTime(double(utc) * 1000.0, setStatus);
        Check(setStatus);
    }

    int64_t Time() const
    {
        if (!m_cal)
            return 0;
        UErrorCode status = U_ZERO_ERROR;
        const UDate millis = m_cal->getTime(status);
        Check(status);
        return static_cast<int64_t>(millis / 1000.0);
    }
    int32_t Get(UCalendarDateFields field) const
    {
        if (!m_cal)
            return 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t value = m_cal->get(field, status);
        Check(status);
        return value;
    }
    void Add(UCalendarDateFields field, int32_t amount)
    {
        if (!m_cal || amount == 0)
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_cal->add(field, amount, status);
        Check(status);
    }
    void Set(UCalendarDateFields field, int32_t value)
    {
        if (m_cal)
            m_cal->set(field, value);
    }
    int32_t TimeOfDay() const { return Get(UCAL_HOUR_OF_DAY) * 3600 + Get(UCAL_MINUTE) * 60 + Get(UCAL_SECOND); }
    int32_t DaysInMonth() const
    {
        if (!m_cal)
            return 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t days = m_cal->getActualMaximum(UCAL_DATE, status);
        Check(status);
        return days;
    }
    bool IsLeapYear() const { return m_cal && m_cal->isLeapYear(Get(UCAL_YEAR)); }
    bool IsWeekend() const
    {
        const int32_t day = Get(UCAL_DAY_OF_WEEK);
        return day == UCAL_SATURDAY || day == UCAL_SUNDAY;
    }
    bool DayIn(uint32_t weekdayMask) const
    {
        const int32_t day = Get(UCAL_DAY_OF_WEEK);
        return day >= 1 && day <= 7 && (weekdayMask & (1u << (day - 1))) != 0;
    }
    // UTC second of 00:00:00 of the calendar's date.
    int64_t Midnight() const
    {
        Cal other(m_walk, Time());
        if (!other.m_cal)
            return 0;
        other.m_cal->set(Get(UCAL_YEAR), Get(UCAL_MONTH), Get(UCAL_DATE), 0, 0, 0);
        other.m_cal->set(UCAL_MILLISECOND, 0);
        return other.Time();
    }
    // One day on, at the reference time of day (see KeepTime).
    void DayStep(int64_t reference)
    {
        Add(UCAL_DATE, 1);
        KeepTime(reference);
    }
    // After a step of days: a day on which 02:00 does not exist is passed over
    // when the reference time is 02:00, and the day after keeps 02:00. Any
    // other reference time that a clock change has moved (a time in the
    // skipped hour comes out an hour later) is put back, so the days after
    // the change do not inherit the shift.
    void KeepTime(int64_t reference)
    {
        if (TimeOfDay() == reference)
            return;
        if (reference == kTwoAM) {
            Add(UCAL_DATE, 1);
            Add(UCAL_HOUR_OF_DAY, -1);
            return;
        }
        SetTimeOfDay(reference);
    }
    // The same after a step of months or years, where no day is passed over.
    void RestoreTime(int64_t reference)
    {
        if (TimeOfDay() != reference)
            SetTimeOfDay(reference);
    }

private:
    void SetTimeOfDay(int64_t reference)
    {
        if (!m_cal || reference < 0 || reference >= kDay)
            return;
        m_cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(reference / 3600));
        m_cal->set(UCAL_MINUTE, static_cast<int32_t>(reference / 60 % 60));
        m_cal->set(UCAL_SECOND, static_cast<int32_t>(reference % 60));
    }
    void Check(UErrorCode status) const
    {
        if (U_FAILURE(status))
            m_walk.Fail();
    }

    Walk& m_walk;
    std::unique_ptr<icu::GregorianCalendar> m_cal;
};

Walk::Walk(const CRecurringInfo& rule, bool skipExceptions) : m_zone(CreateTimeZoneByID(rule.GetTimeZoneID()))
{
    if (skipExceptions)
        return;
    for (int64_t date : rule.GetExceptionDates()) {
        Cal cal(*this, LocalToUtcSeconds(date));
        m_exceptionDays.push_back({cal.Get(UCAL_YEAR), cal.Get(UCAL_MONTH), cal.Get(UCAL_DATE)});
    }
}

bool Walk::PassesExceptions(int64_t utcStart)
{
    if (m_exceptionDays.empty())
        return true;
    Cal cal(*this, utcStart);
    const std::array<int32_t, 3> day{cal.Get(UCAL_YEAR), cal.Get(UCAL_MONTH), cal.Get(UCAL_DATE)};
    for (const auto& exception : m_exceptionDays) {
        if (exception == day)
            return false;
    }
    return true;
}

// Whether an instance reaches the window that starts at w: it ends after w,
// or it has no length and starts at w, so that a 9:00-9:00 event is found
// from 9:00 (walks go on from an instance's end plus one second).
bool Reaches(const RecurInstance& m, int64_t w)
{
    return m.end > w || (m.end == m.start && m.start == w);
}

// The expansion of one GetInstances call; all times UTC seconds. Candidates
// only move forward, so every search stops once a candidate starts at or
// after the end bound e: no later one could be found.
class Expansion {
public:
    Expansion(const CRecurringInfo& rule, bool skipExceptions, int64_t v, int64_t duration)
        : m_rule(rule), m_walk(rule, skipExceptions), m_duration(duration), m_reference(m_walk.TimeOfDay(v))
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
    // The first candidate, given in the zone's local seconds. Taken back over
    // the event's span it may fall before the series begins; no instance does.
    // A 02:00 candidate on a day without 02:00 goes on to the next day's, as
    // a day step would.
    void StartFrom(RecurInstance& m, int64_t v, int64_t candidate, int64_t reference)
    {
        SetStart(m, std::max(v, m_walk.UtcZ(candidate)));
        if (reference == kTwoAM) {
            Cal cal(m_walk, m.start);
            cal.KeepTime(reference);
            SetStart(m, cal.Time());
        }
    }
    void StepDay(RecurInstance& m, int64_t reference)
    {
        Cal cal(m_walk, m.start);
        cal.DayStep(reference);
        SetStart(m, cal.Time());
    }
    bool Passes(const RecurInstance& m) { return m_walk.PassesExceptions(m.start); }
    // Start of the first candidate day for the window start w, from the
    // event's own day span. An event over more than one day is looked for
    // from its span before w, so that an instance begun on an earlier day
    // (in the week before, for a weekly rule) and still running is found.
    int64_t Candidate(int64_t v, int64_t u, int64_t w, int64_t reference);
    void AlignWeekdays(RecurInstance& m);
    int32_t AlignDayOfMonth(RecurInstance& m);
    bool DayOfMonthMatches(const Cal& cal) const;

    const CRecurringInfo& m_rule;
    Walk m_walk;
    int64_t m_duration;
    // The event's time of day in the zone; the alignments step days at it.
    int64_t m_reference;
};

int64_t Expansion::Candidate(int64_t v, int64_t u, int64_t w, int64_t reference)
{
    Cal calV(m_walk, v);
    Cal calU(m_walk, u);
    const int64_t s = calV.Midnight();
    const int64_t t = calU.Midnight();
    const int64_t base = m_walk.DayStart(w) + reference;
    if (s == t)
        return base;
    // The span in whole days: a day on which the clocks change has 23 or 25
    // hours, and the candidate must keep the event's time of day.
    const int64_t days = t < s ? 0 : (t - s + kDay / 2) / kDay;
    if (days <= 1)
        return base - kDay;
    Cal calW(m_walk, w);
    return calW.Midnight() > s ? base - days * kDay : base;
}

void Expansion::AlignWeekdays(RecurInstance& m)
{
    const uint32_t weekdays = m_rule.GetWeekdayMask();
    const uint32_t weeks = m_rule.GetWeekOfMonthMask();
    const int64_t reference = m_reference;
    if (weekdays != kAllWeekdays) {
        Cal cal(m_walk, m.start);
        while (!cal.DayIn(weekdays) && m_walk.Spend())
            cal.DayStep(reference);
        SetStart(m, cal.Time());
    }
    if (weeks != kAllWeeks) {
        const bool last = (weeks & 16) != 0 && (weeks & 8) == 0;
        Cal cal(m_walk, m.start);
        while (m_walk.Spend()) {
            const int32_t date = cal.Get(UCAL_DATE);
            const int32_t week = (date - 1) / 7;
            uint32_t accepted = weeks;
            // By the month's real length, so that in a leap February the 22nd
            // is not taken for a day of the last week.
            if (last && week == 3 && date > cal.DaysInMonth() - 7)
                accepted |= 8;
            if (week >= 0 && week < 32 && (accepted & (1u << week)) != 0)
                break;
            cal.DayStep(reference);
            while (!cal.DayIn(weekdays) && m_walk.Spend())
                cal.DayStep(reference);
        }
        SetStart(m, cal.Time());
    }
}

bool Expansion::DayOfMonthMatches(const Cal& cal) const
{
    const uint32_t days = m_rule.GetDayOfMonthMask();
    const int32_t date = cal.Get(UCAL_DATE);
    if (date >= 1 && date <= 31 && (days & (1u << (date - 1))) != 0)
        return true;
    const auto selected = [days](int32_t day) { return (days & (1u << (day - 1))) != 0; };
    switch (cal.Get(UCAL_MONTH)) {
    case UCAL_FEBRUARY:
        if (date == 28 && !cal.IsLeapYear())
            return selected(29) || selected(30) || selected(31);
        return date == 29 && (selected(30) || selected(31));
    case UCAL_APRIL:
    case UCAL_JUNE:
    case UCAL_SEPTEMBER:
    case UCAL_NOVEMBER:
        return date == 30 && selected(31);
    default:
        return false;
    }
}

int32_t Expansion::AlignDayOfMonth(RecurInstance& m)
{
    const int64_t reference = m_reference;
    Cal cal(m_walk, m.start);
    while (!DayOfMonthMatches(cal) && m_walk.Spend())
        cal.DayStep(reference);
    int32_t back = 0;
    if (m_rule.GetWeekdayMask() == kWeekdaysOnly) {
        const int32_t day = cal.Get(UCAL_DAY_OF_WEEK);
        if (day == UCAL_SATURDAY)
            back = 1;
        else if (day == UCAL_SUNDAY)
            back = 2;
        cal.Add(UCAL_DATE, -back);
    }
    SetStart(m, cal.Time());
    return back;
}

void Expansion::Daily(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    int32_t step = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    if (m_rule.GetInterval() == 1 && weekdaysOnly)
        step = 0;
    const int64_t reference = m_walk.TimeOfDay(v);
    if (step != 0 && step != 1) {
        Cal cal(m_walk, m.start);
        while (!(Reaches(m, w) && Passes(m)) && m.start < e && m_walk.Spend()) {
            int32_t left = step;
            const auto count = [&] {
                if (!(weekdaysOnly && cal.IsWeekend()))
                    --left;
            };
            while (left > 0 && m_walk.Spend()) {
                cal.Add(UCAL_DATE, 1);
                count();
                if (reference == kTwoAM && cal.TimeOfDay() != kTwoAM) {
                    cal.Add(UCAL_DATE, 1);
                    cal.Add(UCAL_HOUR_OF_DAY, -1);
                    count();
                } else {
                    cal.KeepTime(reference);
                }
            }
            SetStart(m, cal.Time());
        }
        return;
    }
    Cal calV(m_walk, v);
    Cal calU(m_walk, u);
    const int64_t base = m_walk.DayStart(w) + reference;
    StartFrom(m, v, calV.Get(UCAL_DATE) == calU.Get(UCAL_DATE) ? base : base - kDay, reference);
    if (!Overlaps(m, w, e))
        StepDay(m, reference);
    AlignWeekdays(m);
    while (!Passes(m) && m.start < e && m_walk.Spend()) {
        StepDay(m, reference);
        AlignWeekdays(m);
    }
}

void Expansion::Weekly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const int32_t step = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    const int64_t reference = m_walk.TimeOfDay(v);
    if (step > 1) {
        const uint32_t weekdays = m_rule.GetWeekdayMask();
        const int32_t skip = 7 * step - 7;  // CanExpand keeps this in range
        Cal cal(m_walk, m.start);
        while (!(Reaches(m, w) && cal.DayIn(weekdays) && Passes(m)) && m.start < e && m_walk.Spend()) {
            if (cal.Get(UCAL_DAY_OF_WEEK) == UCAL_SATURDAY) {
                // Weeks run Sunday to Saturday: from the end of one, on to
                // the Sunday of the week step weeks later.
                cal.Add(UCAL_DATE, 1);
                if (reference == kTwoAM && cal.TimeOfDay() != kTwoAM) {
                    cal.Add(UCAL_DATE, skip);
                    cal.Add(UCAL_HOUR_OF_DAY, -1);
                } else {
                    cal.Add(UCAL_DATE, skip);
                    cal.KeepTime(reference);
                }
            } else {
                cal.DayStep(reference);
            }
            SetStart(m, cal.Time());
        }
        return;
    }
    StartFrom(m, v, Candidate(v, u, w, reference), reference);
    if (!Overlaps(m, w, e))
        StepDay(m, reference);
    AlignWeekdays(m);
    while (!Passes(m) && m.start < e && m_walk.Spend()) {
        StepDay(m, reference);
        AlignWeekdays(m);
    }
}

void Expansion::Monthly(RecurInstance& m, int64_t v, int64_t u, int64_t w, int64_t e)
{
    const int32_t interval = m_rule.GetInterval();
    const bool byWeekday = m_rule.GetWeekdayMask() != 0 && m_rule.GetWeekOfMonthMask() != 0;
    if (interval >= 1) {
        // The calendar steps from the first of each month, whatever the
        // alignment did to the instance.
        Cal cal(m_walk, m.start);
        while (!(Reaches(m, w) && Passes(m)) && m.start < e && m_walk.Spend()) {
            cal.Set(UCAL_DATE, 1);
            cal.Add(UCAL_MONTH, interval);
            cal.RestoreTime(m_reference);
            SetStart(m, cal.Time());
            if (byWeekday)
                AlignWeekdays(m);
            else
                AlignDayOfMonth(m);
        }
        return;
    }
    const int64_t reference = m_walk.TimeOfDay(v);
    StartFrom(m, v, Candidate(v, u, w, reference), reference);
    if (!Overlaps(m, w, e))
        StepDay(m, reference);
    int32_t back = AlignDayOfMonth(m);
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    // A weekend move may take the instance back to end at or before w: then
    // it is not in the window, and the walk goes on from the day moved from.
    while (((weekdaysOnly && !Reaches(m, w)) || !Passes(m)) && m.start < e && m_walk.Spend()) {
        Cal cal(m_walk, m.start);
        cal.Add(UCAL_DATE, back);
        cal.DayStep(reference);
        SetStart(m, cal.Time());
        back = AlignDayOfMonth(m);
    }
}

void Expansion::Yearly(RecurInstance& m, int64_t w, int64_t e)
{
    const int32_t years = m_rule.GetInterval() == -1 ? 2 : m_rule.GetInterval();
    const bool weekdaysOnly = m_rule.GetWeekdayMask() == kWeekdaysOnly;
    int32_t back = 0;
    Cal cal(m_walk, m.start);
    // A 29 February event falls on the 28th in other years and returns to the
    // 29th in leap years.
    const bool leapDay = cal.Get(UCAL_MONTH) == UCAL_FEBRUARY && cal.Get(UCAL_DATE) == 29;
    while (!(Reaches(m, w) && Passes(m)) && m.start < e && m_walk.Spend()) {
        cal.Add(UCAL_DATE, back);
        cal.Add(UCAL_YEAR, years);
        if (leapDay && cal.Get(UCAL_MONTH) == UCAL_FEBRUARY && cal.IsLeapYear())
            cal.Set(UCAL_DATE, 29);
        cal.RestoreTime(m_reference);
        back = 0;
        if (weekdaysOnly) {
            const int32_t day = cal.Get(UCAL_DAY_OF_WEEK);
            if (day == UCAL_SATURDAY)
                back = 1;
            else if (day == UCAL_SUNDAY)
                back = 2;
            cal.Add(UCAL_DATE, -back);
        }
        SetStart(m, cal.Time());
    }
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

CRecurringInfo::CRecurringInfo() : m_timeZoneId(GetDefaultTimeZoneID()) {}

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
    switch (m_type) {
    case daily:
        return !byWeekday || (weekdaysUsable && m_interval >= -1);
    case weekly:
        return !byWeekday
               || (weekdaysUsable && m_interval >= -1 && m_interval <= std::numeric_limits<int32_t>::max() / 7);
    case monthly:
        if (m_dayOfMonthMask == 0)
            return true;
        if ((m_dayOfMonthMask & 0x7FFFFFFFu) == 0)
            return false;
        return m_interval < 1 || !byWeekday || weekdaysUsable;
    case yearly:
        return m_interval >= -1;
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
    const int32_t length = stream.ReadLong();
    if (length < 0 || length > kMaxZoneIdLength)
        throw ArchiveError(ArchiveError::badLength, "recurrence time-zone id length out of range");
    std::string zone(static_cast<size_t>(length), '\0');
    stream.Read(zone.data(), static_cast<uint32_t>(length));
    rule.m_timeZoneId = std::move(zone);
    if (!rule.CanExpand())
        throw ArchiveError(ArchiveError::badLength, "recurrence rule that can never match or advance");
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
    const int64_t v = LocalToUtcSeconds(eventStart.value);
    const int64_t u = LocalToUtcSeconds(eventEnd.value);
    int64_t w = LocalToUtcSeconds(from.value);
    const int64_t duration = WrapSub(u, v);
    const int64_t untilEnd = SaturatingAdd(LocalToUtcSeconds(m_until), duration);
    int64_t e = limit.value == kNoLimit ? untilEnd : LocalToUtcSeconds(limit.value);
    if (m_type != none && e > untilEnd)
        e = untilEnd;
    if (w > e || e < v)
        return false;
    if (w < v)
        w = v;

    RecurInstance m{v, u};
    const auto inCalendar = [](int64_t t) { return t >= kFirstCalendarSecond && t < kEndCalendarSecond; };
    if (m_type >= daily && m_type <= yearly && CanExpand() && inCalendar(v) && inCalendar(u) && inCalendar(w)) {
        Expansion expansion(*this, skipExceptions, v, duration);
        const bool byWeekday = m_weekdayMask != 0 && m_weekOfMonthMask != 0;
        switch (m_type) {
        case daily:
            if (byWeekday)
                expansion.Daily(m, v, u, w, e);
            break;
        case weekly:
            if (byWeekday)
                expansion.Weekly(m, v, u, w, e);
            break;
        case monthly:
            if (m_dayOfMonthMask != 0)
                expansion.Monthly(m, v, u, w, e);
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
    instance.start = UtcToLocalSeconds(m.start);
    instance.end = UtcToLocalSeconds(m.end);
    return found;
}

void CRecurringInfo::GetPreviousInstance(const CDateTime& eventStart, const CDateTime& eventEnd,
                                         const CDateTime& instanceStart, RecurInstance& instance) const
{
    RecurInstance result{eventStart.value, eventEnd.value};
    if (m_type != none && instanceStart.value != eventStart.value) {
        RecurInstance m;
        bool found = GetInstances(eventStart, eventEnd, eventStart, instanceStart, m);
        int64_t lastStart = std::numeric_limits<int64_t>::min();
        while (found && m.start != instanceStart.value) {
            // Every instance found ends after the window start, so the walk
            // moves on; this only guards against a conversion that does not.
            if (m.start <= lastStart)
                break;
            lastStart = m.start;
            result = m;
            found = GetInstances(eventStart, eventEnd, CDateTime(m.end + 1), instanceStart, m);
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
