/*
 * Keeps an event's descriptive fields and converts its times between clock time and UTC seconds. A
 * clock time in a repeated hour stands for two instants, so each conversion to local time
 * remembers the UTC value it came from, and conversion back returns that value while the local
 * time is unchanged. Occurrence searches, moves and the stream form all go through StartIn, EndIn
 * and the stamp helpers to profit from this. Read fills a UTC copy, turns it local and then
 * replaces the object; Write converts back to UTC. Code that changes times must go through the
 * setters, which keep the remembered instants and the length in step.
 */
#include "model/ScheduleEventInfo.h"

#include <algorithm>
#include <cstring>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockInstants.h"
#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/Keyword.h"
#include "model/QDStream.h"
#include "model/RuleClock.h"
#include "model/ScheduleEventLookup.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "res/StringTable.h"

namespace {

int64_t RoundDownToMinute(int64_t value)
{
    // The remainder takes the value's sign, so times before 1970 round up.
    return value - ((value % 86400) % 60);
}

// end - start cut to 32 bits, without overflow whatever the two hold.
int32_t DurationOf(int64_t start, int64_t end)
{
    // Unsigned subtraction wraps instead of overflowing, and the low 32 bits keep the sign: start
    // 100 and end 40 give -60.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(start)));
}

}  // namespace

CScheduleEventInfo::CScheduleEventInfo()
    : m_uniqueID(GenerateUniqueID())
{
    // The clock is read once, so the four times are equal and a new event starts out with no
    // length.
    const int64_t now = CDateTime().value;
    m_created = now;
    m_modified = now;
    m_start = now;
    m_end = now;
}

// The read sets every time and the rule's zone, so neither the clock nor the
// default zone is read.
CScheduleEventInfo::CScheduleEventInfo(ToBeRead) : m_recurrence(std::string()) {}

// Values are compared as stored, without conversion, so both sides should be in the same time
// basis. The private flag, custom texts, limits, keyword text and remembered instants do not take
// part.
bool CScheduleEventInfo::operator==(const CScheduleEventInfo& other) const
{
    return m_end == other.m_end && m_start == other.m_start && m_modified == other.m_modified &&
           m_created == other.m_created && m_recurrence == other.m_recurrence &&
           m_uniqueID == other.m_uniqueID && m_duration == other.m_duration &&
           m_keywordID == other.m_keywordID && m_webLink == other.m_webLink && m_title == other.m_title &&
           m_revision == other.m_revision;
}

// Takes a value in the event's own basis to the asked one. An unknown pair of bases leaves the
// value as it is. It knows nothing of remembered instants, so callers that have one must look
// there first.
int64_t CScheduleEventInfo::Convert(int64_t value, int16_t basis) const
{
    if (basis == m_timeBasis)
        return value;
    if (basis == kUtcTimes && m_timeBasis == kLocalTimes)
        return LocalToUtcSeconds(value);
    if (basis == kLocalTimes && m_timeBasis == kUtcTimes)
        return UtcToLocalSeconds(value);
    return value;
}

// The remembered instant wins over conversion because a clock time such as 01:30 on the night the
// clock goes back names two instants, and converting it could pick the other one.
int64_t CScheduleEventInfo::StartIn(int16_t basis) const
{
    if (m_instantsRead && basis == kUtcTimes && m_timeBasis == kLocalTimes)
        return m_startRead;
    return Convert(m_start, basis);
}

int64_t CScheduleEventInfo::EndIn(int16_t basis) const
{
    if (m_instantsRead && basis == kUtcTimes && m_timeBasis == kLocalTimes)
        return m_endRead;
    return Convert(m_end, basis);
}

// With remembered instants the series is worked out from them, so that an event starting or ending
// in a repeated hour keeps its place; otherwise the stored times are all there is to go by.
bool CScheduleEventInfo::GetInstances(const CDateTime& from, const CDateTime& limit, RecurInstance& instance,
                                      bool skipExceptions) const
{
    if (m_instantsRead && m_timeBasis == kLocalTimes)
        return m_recurrence.GetInstancesAt(m_startRead, m_endRead, from, limit, instance, skipExceptions);
    return m_recurrence.GetInstances(CDateTime(m_start), CDateTime(m_end), from, limit, instance, skipExceptions);
}

void CScheduleEventInfo::GetPreviousInstance(const CDateTime& instanceStart, RecurInstance& instance) const
{
    if (m_instantsRead && m_timeBasis == kLocalTimes)
        m_recurrence.GetPreviousInstanceAt(m_startRead, m_endRead, instanceStart, instance);
    else
        m_recurrence.GetPreviousInstance(CDateTime(m_start), CDateTime(m_end), instanceStart, instance);
}

// Searches backwards from one second past until plus the length, since an instance may start that
// late and still belong to the series. With until at 10:00 and a length of 3600 the search begins
// at 11:00:01. A negative length counts as none. The result is a UTC instant.
int64_t CScheduleEventInfo::LastInstanceStart() const
{
    RecurInstance last;
    GetPreviousInstance(CDateTime(m_recurrence.GetUntil() + std::max(m_duration, 0) + 1), last);
    return last.startUtc;
}

// Call it after the start has been changed, with the UTC start and last instance taken before the
// change: the new start is read from the event itself. Until is set as a clock time, so the event
// is expected in local times.
void CScheduleEventInfo::KeepLastInstance(int64_t startBeforeUtc, int64_t lastBeforeUtc)
{
    const int64_t last = MovedInstance(m_recurrence, startBeforeUtc, StartIn(kUtcTimes), lastBeforeUtc);
    // An instance has to start before until plus the length. With no length, until equal to the
    // last start would shut that instance out, so a minute is added: a last start of 10:00 gives
    // 10:01.
    m_recurrence.SetUntil(UtcToLocalSeconds(last) + (m_duration > 0 ? 0 : 60));
}

// Ends the series with the instance starting on the given day, where day is the clock time of its
// midnight. Without one that day, until is placed so that the next instance falls outside the
// series.
void CScheduleEventInfo::EndSeriesOnDay(int64_t day)
{
    const int64_t nextDay = day + 86400;
    // The search runs on a copy whose until lies near the end of the calendar, because the present
    // until could hide the instances looked for.
    CRecurringInfo open(m_recurrence);
    open.SetUntil(kEndCalendarSecond - 2 * 86400);
    const int64_t startUtc = StartIn(kUtcTimes);
    const int64_t endUtc = EndIn(kUtcTimes);
    RecurInstance last;
    open.GetPreviousInstanceAt(startUtc, endUtc, CDateTime(nextDay), last);
    if (last.start >= day && last.start < nextDay) {
        m_recurrence.SetUntil(last.start + (m_duration > 0 ? 0 : 60));
        return;
    }
    // No instance that day: the next one, which starts after it, must not
    // start before until plus the length.
    int64_t until = LocalToUtcSeconds(day + (m_start - FloorDiv(m_start, 86400) * 86400));
    RecurInstance next;
    CDateTime from(nextDay);
    // Instances that start before the next day are stepped over by moving past their end, in four
    // tries at most. When none is found, until stays at the day's own time.
    for (int i = 0; i < 4 && open.GetInstancesAt(startUtc, endUtc, from, CDateTime(CRecurringInfo::kNoLimit), next);
         ++i) {
        if (next.start >= nextDay) {
            // Matters when the length exceeds the gap. If the event lasts three days and the next
            // instance starts two days after until, until moves back one day, so that until plus
            // the length just reaches that start.
            until = std::min(until, next.startUtc - std::max<int64_t>(m_duration, 0));
            break;
        }
        from = CDateTime(next.end + 1);
    }
    m_recurrence.SetUntil(UtcToLocalSeconds(until));
}

// Looks for the occurrence with the given start, and the given end unless end is null, both in the
// event's basis. The event's own times are tried first and need no search. On failure found is
// left untouched.
bool CScheduleEventInfo::FindOccurrence(int64_t start, const int64_t* end, RecurInstance& found) const
{
    if (start == m_start && (end == nullptr || *end == m_end)) {
        found = {m_start, m_end, StartIn(kUtcTimes), EndIn(kUtcTimes)};
        return true;
    }
    if (!IsRecurring())
        return false;
    // From a day before: a local time in a repeated hour names its second
    // instant, which an occurrence at the first one ends on.
    RecurInstance m;
    CDateTime from(start - 86400);
    const CDateTime limit(start + 86400);
    for (int i = 0; i < 8 && GetInstances(from, limit, m); ++i) {
        if (m.start == start && (end == nullptr || m.end == *end)) {
            found = m;
            return true;
        }
        // Later instances start later still, so a start past the wanted one ends the search.
        if (m.start > start)
            break;
        from = CDateTime(m.end + 1);
    }
    return false;
}

// When no occurrence matches, the given times are converted one by one and returned as they are,
// so the caller gets a result in either case.
RecurInstance CScheduleEventInfo::OccurrenceAt(int64_t start, int64_t end) const
{
    RecurInstance found;
    if (FindOccurrence(start, &end, found))
        return found;
    return {start, end, Convert(start, kUtcTimes), Convert(end, kUtcTimes)};
}

// Without a matching occurrence the end is the start plus the event's length in instants, so the
// real length holds even across a clock change.
RecurInstance CScheduleEventInfo::OccurrenceStartingAt(int64_t start) const
{
    RecurInstance found;
    if (FindOccurrence(start, nullptr, found))
        return found;
    const int64_t startUtc = Convert(start, kUtcTimes);
    const int64_t endUtc = startUtc + (EndIn(kUtcTimes) - StartIn(kUtcTimes));
    return {start, ClockEndOf(startUtc, endUtc), startUtc, endUtc};
}

// Sets the times from exact instants. In local basis both the clock times and the instants are
// kept, so StartIn and EndIn give back exactly what was passed.
void CScheduleEventInfo::SetTimesAt(int64_t startUtc, int64_t endUtc)
{
    if (m_timeBasis == kUtcTimes) {
        SetTimes(startUtc, endUtc);
        return;
    }
    m_start = UtcToLocalSeconds(startUtc);
    m_end = ClockEndOf(startUtc, endUtc);
    m_instantsRead = true;
    m_startRead = startUtc;
    m_endRead = endUtc;
    // The length is that of the instants, not of the clock times: 00:30 to 03:30 over a night when
    // the clock goes back an hour is 14400 seconds, though the clock shows 10800.
    m_duration = DurationOf(startUtc, endUtc);
}

// Moves or resizes an event by clock times. Edges that do not change keep their instant, which a
// plain SetTimes would forget.
void CScheduleEventInfo::MoveTimesTo(int64_t start, int64_t end)
{
    if (m_timeBasis != kLocalTimes) {
        SetTimes(start, end);
        return;
    }
    if (start == m_start && end == m_end)
        return;
    const int64_t startDelta = start - m_start;
    const int64_t endDelta = end - m_end;
    const int64_t wasStart = StartIn(kUtcTimes);
    const int64_t wasEnd = EndIn(kUtcTimes);
    int64_t startUtc = startDelta == 0 ? wasStart : LocalToUtcSeconds(start);
    int64_t endUtc = 0;
    // Both edges shifted alike is a move: the length in instants is carried over rather than
    // converting the end on its own, which could change it across a clock change.
    if (startDelta == endDelta) {
        endUtc = startUtc + (wasEnd - wasStart);
    } else {
        endUtc = endDelta == 0 ? wasEnd : LocalToUtcSeconds(end);
        // A resized edge that the typed-time rule would put past the other
        // (the second copy of a repeated hour) moves by the span instead.
        if ((endUtc < startUtc) != (wasEnd < wasStart)) {
            // Example: an event from 00:45 to the first 01:45 gets its start moved to 01:15. That
            // names the second 01:15, half an hour after the end, so the start becomes the old
            // instant plus 1800, the first 01:15. When both edges changed by different amounts,
            // the end is the one corrected.
            if (endDelta != 0)
                endUtc = wasEnd + endDelta;
            else
                startUtc = wasStart + startDelta;
        }
    }
    SetTimesAt(startUtc, endUtc);
}

// Converts every stored time to the other basis; the length is left alone. An unknown basis or the
// present one changes nothing.
void CScheduleEventInfo::SetTimeBasis(int16_t basis)
{
    if (basis == m_timeBasis || (basis != kLocalTimes && basis != kUtcTimes))
        return;
    // Both new times are worked out before any member changes, since StartIn and EndIn depend on
    // the old times, the flag and the old basis.
    const int64_t start = StartIn(basis);
    // Instants to clock times: the end as ClockEndOf reads it.
    const int64_t end = basis == kLocalTimes ? ClockEndOf(m_start, m_end) : EndIn(basis);
    m_instantsRead = basis == kLocalTimes;
    // These hold instants when going to local times. Going to UTC they receive clock times, but
    // the flag is then false and they are not consulted.
    m_startRead = m_start;
    m_endRead = m_end;
    m_start = start;
    m_end = end;
    ConvertStamp(m_created, m_createdRead, basis);
    ConvertStamp(m_modified, m_modifiedRead, basis);
    int64_t until = m_recurrence.GetUntil();
    ConvertStamp(until, m_untilRead, basis);
    m_recurrence.SetUntil(until);
    // Collected aside because ExceptionIn still searches the old list while the loop runs.
    std::vector<StampRead> exceptionsRead;
    for (int64_t& date : m_recurrence.GetExceptionDates()) {
        const int64_t before = date;
        date = ExceptionIn(date, basis);
        if (basis == kLocalTimes)
            exceptionsRead.push_back(StampRead{true, date, before});
    }
    m_exceptionsRead = std::move(exceptionsRead);
    // Set last: the conversions above read m_timeBasis as the basis being left.
    m_timeBasis = basis;
}

// Finds the remembered instant by the local date, so the dates may be reordered or removed freely.
// A date added since has no entry and is simply converted.
int64_t CScheduleEventInfo::ExceptionIn(int64_t date, int16_t basis) const
{
    if (basis == kUtcTimes && m_timeBasis == kLocalTimes)
        for (const StampRead& read : m_exceptionsRead)
            if (read.local == date)
                return read.utc;
    return Convert(date, basis);
}

// The remembered instant counts while the stamp still equals the local value recorded with it. A
// stamp that was changed since falls through to Convert, so code that sets one need not clear the
// record.
int64_t CScheduleEventInfo::StampIn(int64_t value, const StampRead& read, int16_t basis) const
{
    if (read.known && value == read.local && basis == kUtcTimes && m_timeBasis == kLocalTimes)
        return read.utc;
    return Convert(value, basis);
}

// In UTC basis the stamp is itself the instant and the record is left as it is, for StampIn
// consults it in local basis alone.
void CScheduleEventInfo::SetStampAt(int64_t& stamp, StampRead& read, int64_t utc)
{
    if (m_timeBasis == kUtcTimes) {
        stamp = utc;
        return;
    }
    stamp = UtcToLocalSeconds(utc);
    read = {true, stamp, utc};
}

void CScheduleEventInfo::ConvertStamp(int64_t& stamp, StampRead& read, int16_t basis)
{
    const int64_t before = stamp;
    stamp = StampIn(stamp, read, basis);
    // Replaced after StampIn has used the old record. Going to UTC clears it, since the stamp then
    // holds the instant itself.
    read = basis == kLocalTimes ? StampRead{true, stamp, before} : StampRead{};
}

// In the same basis the remembered instants go along, so a stamp in a repeated hour still converts
// back exactly. Across bases the records are cleared because they belonged to the former stamps.
void CScheduleEventInfo::CopyStampsFrom(const CScheduleEventInfo& other)
{
    if (other.m_timeBasis != m_timeBasis) {
        m_created = other.CreatedIn(m_timeBasis);
        m_modified = other.ModifiedIn(m_timeBasis);
        m_createdRead = m_modifiedRead = {};
        return;
    }
    m_created = other.m_created;
    m_modified = other.m_modified;
    m_createdRead = other.m_createdRead;
    m_modifiedRead = other.m_modifiedRead;
}

// An id that is too long is refused rather than cut, as a cut id would no longer name the same
// event; the present id then stays.
bool CScheduleEventInfo::SetUniqueID(std::string_view id)
{
    if (id.size() > kMaxUniqueIDLength)
        return false;
    m_uniqueID.assign(id);
    return true;
}

void CScheduleEventInfo::NewUniqueID()
{
    m_uniqueID = GenerateUniqueID();
}

void CScheduleEventInfo::SetStart(int64_t start)
{
    SetTimes(start, m_end);
}

void CScheduleEventInfo::SetEnd(int64_t end)
{
    SetTimes(m_start, end);
}

void CScheduleEventInfo::SetTimes(int64_t start, int64_t end)
{
    // Setting the same times again must not lose the remembered instants. Other times make them
    // stale, so they are dropped and the length becomes the difference of the stored times.
    if (m_instantsRead && start == m_start && end == m_end)
        return;
    m_instantsRead = false;
    m_start = start;
    m_end = end;
    m_duration = DurationOf(m_start, m_end);
}

void CScheduleEventInfo::CopyTimesFrom(const CScheduleEventInfo& other)
{
    if (other.m_timeBasis != m_timeBasis) {
        SetTimes(other.StartIn(m_timeBasis), other.EndIn(m_timeBasis));
    } else {
        m_start = other.m_start;
        m_end = other.m_end;
        m_instantsRead = other.m_instantsRead;
        m_startRead = other.m_startRead;
        m_endRead = other.m_endRead;
    }
    // Comes last to replace the length SetTimes worked out from converted times; the copy has the
    // same length as its source.
    m_duration = other.m_duration;
}

// The cached keyword comes first, then the text kept with the event, then the resource text for no
// keyword.
std::string CScheduleEventInfo::GetKeywordName() const
{
    if (m_keywordID != 0) {
        TAutoPtr<CKeyword> keyword;
        keyword.Reset(FindKeywordOrNull(m_keywordID));
        if (keyword != nullptr)
            return keyword->GetKeywordName();
    }
    if (!m_keywordText.empty())
        return m_keywordText;
    return LoadStringResource(kNoneItemText);
}

void CScheduleEventInfo::Write(IQDStream& stream)
{
    // The cast picks the const overload; without it this method would call itself without end.
    static_cast<const CScheduleEventInfo&>(*this).Write(stream);
}

// The order and width of the fields are the format, and Read takes them in the same order, so both
// must change together. Times go out as UTC whatever the event's basis.
void CScheduleEventInfo::Write(IQDStream& stream) const
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_revision);
    stream.WriteLongLong(StartIn(kUtcTimes));
    stream.WriteLongLong(EndIn(kUtcTimes));
    stream.WriteLong(m_private ? 1 : 0);
    stream.WriteLong(m_duration);
    stream.WriteLongLong(CreatedIn(kUtcTimes));
    stream.WriteLongLong(ModifiedIn(kUtcTimes));

    char title[kTitleFieldSize];
    CopyToBuffer(title, sizeof title, m_title);
    stream.Write(title, sizeof title);

    TAutoPtr<CKeyword> keyword;
    if (m_keywordID != 0)
        keyword.Reset(FindKeywordOrNull(m_keywordID));
    // Tells the reader whether a keyword follows. An id that can no longer be found is written as
    // no keyword.
    stream.WriteBool(keyword != nullptr);
    if (keyword != nullptr)
        keyword->Write(stream);

    WriteStreamText(stream, m_uniqueID);

    // A copy is converted, so writing leaves the event's own until and exception dates in their
    // basis.
    CRecurringInfo recurrence(m_recurrence);
    recurrence.SetUntil(UntilIn(kUtcTimes));
    for (int64_t& date : recurrence.GetExceptionDates())
        date = ExceptionIn(date, kUtcTimes);
    recurrence.Write(stream);

    // Cut to the same limit that Read passes when it takes these texts back.
    WriteStreamText(stream, TruncateText(m_custom1, kMaxTextLength));
    WriteStreamText(stream, TruncateText(m_custom1Name, kMaxTextLength));
    WriteStreamText(stream, TruncateText(m_custom2, kMaxTextLength));
    WriteStreamText(stream, TruncateText(m_webLink, kMaxTextLength));
    stream.WriteBool(m_peopleLimits);
    stream.WriteLong(m_minPeople);
    stream.WriteLong(m_maxPeople);
    stream.WriteBool(m_contactLimits);
    stream.WriteLong(m_minContacts);
    stream.WriteLong(m_maxContacts);
    stream.WriteBool(m_webAvailable);
}

void CScheduleEventInfo::Read(IQDStream& stream)
{
    // Everything is read into a copy, so input that throws halfway leaves this object as it was.
    // The copy counts as UTC because the stream's times are.
    CScheduleEventInfo info(*this);
    info.AssumeTimeBasis(kUtcTimes);

    stream.ReadLong();  // version: every version has this layout
    info.m_revision = stream.ReadLong();
    // Every time is held to the years 1 to 9999 (the event's own times to
    // the instants a clock shows them at): one odd time must not refuse the
    // event, nor drift on each round trip.
    info.m_start = HoldToClockInstants(stream.ReadLongLong());
    info.m_end = HoldToClockInstants(stream.ReadLongLong());
    // The low byte alone decides, so 0x100 reads as not private.
    info.m_private = (stream.ReadLong() & 0xFF) != 0;
    info.m_duration = stream.ReadLong();
    info.m_created = HoldToCalendarYears(stream.ReadLongLong());
    info.m_modified = HoldToCalendarYears(stream.ReadLongLong());

    char title[kTitleFieldSize];
    stream.Read(title, sizeof title);
    info.m_title = TextOfBuffer(title, kMaxTextLength);

    info.m_keywordID = 0;
    if (stream.ReadBool()) {
        TAutoPtr<CKeyword> scratch;
        scratch.Reset(new CKeyword);
        // Read even when no server is there to look the keyword up, because the fields after it
        // must be found at their place. The id then stays 0.
        scratch->Read(stream);
        int32_t id = 0;
        IScheduleServer* server = CurrentScheduleServer();
        if (server != nullptr &&
            server->GetKeywordIDByUniqueIDAndServer(scratch->GetUniqueID(), scratch->GetServerName(), id))
            info.m_keywordID = id;
        else if (server != nullptr && FindServerID(scratch->GetServerName(), id) && id != 0 &&
                 server->AddKeyword(*scratch))
            // Not in the catalogue yet: kept as the event names it until the
            // server's catalogue replaces it by unique number.
            info.m_keywordID = scratch->GetID();
    }
    info.m_keywordText.clear();

    info.m_uniqueID = ReadStreamText(stream, kMaxUniqueIDLength);
    info.m_recurrence.Read(stream);
    info.m_recurrence.SetUntil(HoldToClockInstants(info.m_recurrence.GetUntil()));
    for (int64_t& date : info.m_recurrence.GetExceptionDates())
        date = HoldToClockInstants(date);
    info.m_custom1 = ReadStreamText(stream, kMaxTextLength);
    info.m_custom1Name = ReadStreamText(stream, kMaxTextLength);
    info.m_custom2 = ReadStreamText(stream, kMaxTextLength);
    info.m_webLink = ReadStreamText(stream, kMaxTextLength);
    info.m_peopleLimits = stream.ReadBool();
    info.m_minPeople = stream.ReadLong();
    info.m_maxPeople = stream.ReadLong();
    info.m_contactLimits = stream.ReadBool();
    info.m_minContacts = stream.ReadLong();
    info.m_maxContacts = stream.ReadLong();
    info.m_webAvailable = stream.ReadBool();

    // Must follow the last of the times, as it converts the event's times, stamps, until and
    // exception dates together. It also remembers the instants read, so a later Write gives back
    // the same ones.
    info.SetTimeBasis(kLocalTimes);
    *this = std::move(info);
}

// Drops the seconds and, for a series, moves the start onto its first instance. Returns false when
// the series has no instance at all; the times and until are already rounded by then.
bool CScheduleEventInfo::RoundTimesToMinutes()
{
    SetTimes(RoundDownToMinute(m_start), RoundDownToMinute(m_end));
    if (!IsRecurring())
        return true;

    m_recurrence.SetUntil(RoundDownToMinute(m_recurrence.GetUntil()));
    // Looked for from a day before the start: a start in the first copy of
    // a repeated hour lies before the instant its local time names.
    RecurInstance first;
    if (!GetInstances(CDateTime(m_start - 86400), CDateTime(CRecurringInfo::kNoLimit), first))
        return false;
    RecurInstance second;
    const bool more = GetInstances(CDateTime(first.end + 1), CDateTime(CRecurringInfo::kNoLimit), second);
    // A first instance off the series' place (a skipped hour moved it off the
    // series' time of day) would carry that place to every instance after
    // it: the start stays where it is (its own day left out by an exception
    // date).
    if (more && m_timeBasis == kLocalTimes && !AtSeriesPlace(m_recurrence, StartIn(kUtcTimes), first.startUtc))
        return true;
    // By instants in local basis, so that a first instance in a repeated hour keeps the right one
    // of its two.
    if (m_timeBasis == kLocalTimes)
        SetTimesAt(first.startUtc, first.endUtc);
    else
        SetTimes(first.start, first.end);
    // A series with a single instance becomes a plain event at that instance's times.
    if (!more) {
        m_recurrence.SetType(CRecurringInfo::none);
        m_recurrence.SetUntil(0);
    }
    return true;
}
