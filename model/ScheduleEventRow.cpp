// The event's binding to the cache: the Events row with its Attendees,
// LinkedEvents and RecurringExceptions rows.
#include "model/ScheduleEvent.h"
#include "model/ClockInstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "platform/Archive.h"
#include "model/Helpers.h"
#include "model/QDStream.h"
#include "model/ScheduleEventLookup.h"
#include "model/ScheduleName.h"
#include "model/StreamText.h"
#include "platform/TextEncoding.h"
#include "platform/db/Command.h"

namespace {

// Row times hold whole seconds; anything a double cannot give back as a
// 64-bit count (NaN, out of range) reads as 0.
int64_t SecondsOf(double value)
{
    // Converting a double outside the 64-bit range is undefined in C++, so the bounds sit a little
    // inside the limit of about 9.223e18. Within them a fraction is cut off: 59.9 reads as 59.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return 0;
    return static_cast<int64_t>(value);
}

// Exact for counts up to 2 to the power 53, far more than the roughly 2.5e11 seconds from 1970 to
// the year 9999, so a time comes back from the row unchanged.
double AsDouble(int64_t seconds)
{
    return static_cast<double>(seconds);
}

// N is deduced from the column itself, so the limit follows when a column is resized. A plain
// pointer does not match the parameter and will not compile.
template <size_t N>
void PutText(char (&column)[N], const std::string& text)
{
    CopyToBuffer(column, N, text);
}

template <size_t N>
std::string TakeText(const char (&column)[N])
{
    return TextOfBuffer(column, N);
}

// The rule's zone id is held as the bytes the server sent (it names a zone,
// it is never shown): the row keeps those bytes as they are.
template <size_t N>
void PutBytes(char (&column)[N], const std::string& bytes)
{
    CopyTextCut(column, N, bytes.data(), bytes.size());
}

template <size_t N>
std::string TakeBytes(const char (&column)[N])
{
    return std::string(column, BoundedTextLength(column, N));
}

// An agenda that is a text of no characters: a 'TEXT' descriptor without
// data, which only the stream form carries.
void SetEmptyText(CDataDescBlob& blob)
{
    static const uint8_t kEmptyText[8] = {0x54, 0x58, 0x45, 0x54, 0, 0, 0, 0};
    MemoryArchive archive(kEmptyText, sizeof kEmptyText);
    CQDStream stream(&archive);
    blob.Read(stream);
}

// The text a 'TEXT' blob holds, up to a terminator.
std::string BlobText(const CDataDescBlob& blob)
{
    // The blob's size bounds the read, since its data need not end in a terminator.
    if (!blob.HasData())
        return std::string();
    const char* chars = reinterpret_cast<const char*>(blob.GetData());
    return TextOfBuffer(chars, static_cast<size_t>(blob.GetSize()));
}

}  // namespace

// Fills the whole row from the event, with all times in UTC whatever basis the event is in. The id
// check comes first, so a refused event leaves the caller's row as it was.
void CScheduleEvent::ToEventRow(EventRow& row) const
{
    // A cut id would no longer name the server's copy of the event.
    if (m_info.GetUniqueID().size() > CScheduleEventInfo::kMaxStoredUniqueIDLength)
        throw INativeDB::Cdb_error("the event's unique id does not fit the cache");

    // This assignment resets only the flat columns of the base part. The lists of dependent rows
    // are not part of it and are cleared one by one; otherwise a reused row would carry over the
    // attendees, links and exceptions of its last event.
    static_cast<EVENTSBASE&>(row) = EVENTSBASE{};
    row.Attendees.clear();
    row.LinkedEvents.clear();
    row.RecurExcepts.clear();

    constexpr int16_t utc = CScheduleEventInfo::kUtcTimes;
    const CScheduleEventInfo& info = m_info;
    const CRecurringInfo& recurrence = info.GetRecurrence();

    row.EventID = m_id;
    row.ResourceID = m_owner != nullptr ? m_owner->GetID() : 0;
    // Without a known last modifier the owner's id is stored, and 0 if there is no owner either.
    // FromEventRow falls back to the owner in the same way.
    row.LastModByID = m_lastModifiedBy != nullptr ? m_lastModifiedBy->GetID() : row.ResourceID;
    row.Revision = info.GetRevision();
    PutText(row.EventUniqueID, info.GetUniqueID());
    PutText(row.EventName, info.GetTitle());
    PutText(row.EventLocation, info.GetKeywordText());
    row.KeywordID = info.GetKeywordID();
    row.PrivateEvent = info.IsPrivate() ? 1 : 0;
    row.WebAvailable = info.IsWebAvailable() ? 1 : 0;
    // Tells the reader the basis of the time columns. It must match the basis passed to the
    // conversions here, since FromEventRow interprets the times by it.
    row.DTStatus = utc;
    row.CreateDate = AsDouble(info.CreatedIn(utc));
    row.ModifiedDate = AsDouble(info.ModifiedIn(utc));
    row.EventStart = AsDouble(info.StartIn(utc));
    row.EventEnd = AsDouble(info.EndIn(utc));
    row.HowOften = recurrence.GetType();
    row.RepeatUntil = AsDouble(info.UntilIn(utc));
    row.DaylyExceptions = static_cast<int32_t>(recurrence.GetWeekdayMask());
    row.MonthlyExceptions = static_cast<int32_t>(recurrence.GetDayOfMonthMask());
    row.WeeklyExceptions = static_cast<int32_t>(recurrence.GetWeekOfMonthMask());
    row.Frequency = recurrence.GetInterval();
    PutBytes(row.TimeZone, recurrence.GetTimeZoneID());
    row.Deleted = m_deleted ? 1 : 0;
    row.Reconciled = m_reconcileState;
    PutText(row.Link, info.GetWebLink());
    PutText(row.Custom1, info.GetCustom1());
    PutText(row.Custom1Name, info.GetCustom1Name());
    PutText(row.Custom2, info.GetCustom2());
    // The numbers are stored even while the limits are off, so they are still there when the
    // limits are switched on again.
    row.MinMaxPeople = info.HasPeopleLimits() ? 1 : 0;
    row.MinPeople = info.GetMinPeople();
    row.MaxPeople = info.GetMaxPeople();
    row.MinMaxContacts = info.HasContactLimits() ? 1 : 0;
    row.MinContacts = info.GetMinContacts();
    row.MaxContacts = info.GetMaxContacts();
    const std::string agenda = GetAgendaText();
    PutText(row.EventAgenda, agenda);
    // An agenda of no characters that came typed 'TEXT' (none at all, or a
    // zero first) is not the same as none (null): the row keeps which of the
    // two it was.
    row.EventAgendaEmptyText = m_agenda.GetType() == kDescText && agenda.empty() ? 1 : 0;
    PutText(row.EventScript, BlobText(m_script));
    row.LabelID = m_labelID;
    // The label record is binary while the column holds text, so it is stored encoded, and
    // FromEventRow decodes it. Without a record the column keeps the empty value from the reset
    // above.
    if (m_labelRecord.HasData()) {
        std::string encoded;
        EncodeBytesAsText(m_labelRecord.GetData(), static_cast<size_t>(m_labelRecord.GetSize()), encoded);
        PutText(row.EventLabel, encoded);
    }

    // The file keeps one row per date of an event; a date another client's
    // rule names twice removes no more than once.
    std::unordered_set<double> excepted;
    // Duplicates are judged by the converted value that would be stored, not by the date as held.
    // insert reports true only for the first of equal values, so dates A, B, A give rows A, B in
    // that order.
    for (int64_t date : recurrence.GetExceptionDates()) {
        const double except = AsDouble(info.ExceptionIn(date, utc));
        if (excepted.insert(except).second)
            row.RecurExcepts.push_back(RECUREXCEPTSBASE{except, m_id});
    }
    // Likewise one row per attendee and per linked contact.
    std::unordered_set<int32_t> attending;
    for (int32_t id : m_attendees) {
        if (attending.insert(id).second)
            row.Attendees.push_back(ATTENDEESBASE{id, static_cast<int16_t>(HasReminderMark(id) ? 1 : 0), m_id});
    }
    std::unordered_set<int32_t> linked;
    for (int32_t id : m_linkedContacts) {
        if (linked.insert(id).second)
            row.LinkedEvents.push_back(LINKEDEVENTSBASE{id, m_id});
    }
    // Keeps two cases apart: no list at all leaves Kept unset, while a list without entries gives
    // a Kept that is set but empty.
    row.Kept.reset();
    if (m_unheldContacts) {
        row.Kept.emplace();
        for (const std::string& uniqueID : *m_unheldContacts)
            row.Kept->push_back(KeptPart{kKeptLink, uniqueID});
    }
}

// The reverse of ToEventRow. It checks every time first, then resolves the names, takes the times
// in the row's own basis, rebuilds the lists from nothing, and as its last step turns the event to
// local times.
void CScheduleEvent::FromEventRow(const EventRow& row)
{
    // Refused before anything changes, as a stream with such a time is.
    const auto inCalendar = [](double value) { return IsInCalendarYears(SecondsOf(value)); };
    // Both tests see a value through SecondsOf, so a NaN or an out-of-range number is judged as
    // the 0 it will be read as.
    const auto onClock = [](double value) { return IsClockInstant(SecondsOf(value)); };
    if (!onClock(row.EventStart) || !onClock(row.EventEnd) || !inCalendar(row.CreateDate)
        || !inCalendar(row.ModifiedDate) || !onClock(row.RepeatUntil)
        || !std::all_of(row.RecurExcepts.begin(), row.RecurExcepts.end(),
                        [&](const RECUREXCEPTSBASE& except) { return onClock(except.ExceptDate); }))
        throw ArchiveError(ArchiveError::badLength, "stored event time outside the years 1 to 9999");

    // A name already held with the right id is kept without another lookup. The owner has to be
    // settled before the last modifier, which falls back to it.
    if (m_owner == nullptr || m_owner->GetID() != row.ResourceID)
        m_owner.Reset(FindNameOrNull(row.ResourceID));
    if (m_lastModifiedBy == nullptr || m_lastModifiedBy->GetID() != row.LastModByID) {
        m_lastModifiedBy.Reset(FindNameOrNull(row.LastModByID));
        if (m_lastModifiedBy == nullptr)
            m_lastModifiedBy = m_owner.get();
    }

    CScheduleEventInfo& info = m_info;
    info.SetTitle(TakeText(row.EventName));
    info.SetKeywordText(TakeText(row.EventLocation));
    info.SetKeywordID(row.KeywordID);
    // CopyBoundedString's rule: an unterminated column keeps the event's own id.
    const std::string uniqueID = TakeText(row.EventUniqueID);
    if (uniqueID.size() <= CScheduleEventInfo::kMaxStoredUniqueIDLength)
        info.SetUniqueID(uniqueID);
    else if (info.GetUniqueID().empty())
        info.NewUniqueID();  // an event made to be read has none of its own
    info.SetPrivate(row.PrivateEvent != 0);
    info.SetWebAvailable(row.WebAvailable != 0);
    info.SetRevision(row.Revision);
    // Declares what the seconds set below are counted in. It has to come before them, and the
    // value is taken from the row so that a row not in UTC is read correctly too.
    info.AssumeTimeBasis(row.DTStatus);
    info.SetCreated(SecondsOf(row.CreateDate));
    info.SetModified(SecondsOf(row.ModifiedDate));
    info.SetTimes(SecondsOf(row.EventStart), SecondsOf(row.EventEnd));

    CRecurringInfo& recurrence = info.GetRecurrence();
    recurrence.SetType(row.HowOften);
    recurrence.SetUntil(SecondsOf(row.RepeatUntil));
    recurrence.SetWeekdayMask(static_cast<uint32_t>(row.DaylyExceptions));
    recurrence.SetDayOfMonthMask(static_cast<uint32_t>(row.MonthlyExceptions));
    recurrence.SetWeekOfMonthMask(static_cast<uint32_t>(row.WeeklyExceptions));
    recurrence.SetInterval(row.Frequency);
    // An event can be loaded over earlier contents; without this the old exception dates would mix
    // with those of the row.
    recurrence.GetExceptionDates().clear();
    for (const RECUREXCEPTSBASE& except : row.RecurExcepts)
        recurrence.AddExceptionDate(SecondsOf(except.ExceptDate));
    recurrence.SetTimeZoneID(TakeBytes(row.TimeZone));

    info.SetWebLink(TakeText(row.Link));
    info.SetCustom1(TakeText(row.Custom1));
    info.SetCustom1Name(TakeText(row.Custom1Name));
    info.SetCustom2(TakeText(row.Custom2));
    info.SetPeopleLimits(row.MinMaxPeople != 0);
    info.SetMinPeople(row.MinPeople);
    info.SetMaxPeople(row.MaxPeople);
    info.SetContactLimits(row.MinMaxContacts != 0);
    info.SetMinContacts(row.MinContacts);
    info.SetMaxContacts(row.MaxContacts);

    SetAgendaText(TakeText(row.EventAgenda));
    // The flag counts only when the agenda set just above left no data, so a stored text wins over
    // it.
    if (row.EventAgendaEmptyText != 0 && !m_agenda.HasData())
        SetEmptyText(m_agenda);
    DataDesc script;
    const std::string scriptText = TextForOutside(TakeText(row.EventScript));
    if (!scriptText.empty())
        script.SetData(kDescText, scriptText.data(), static_cast<int32_t>(scriptText.size()));
    // Set in either case: with an empty column the blank descriptor replaces a script left from
    // earlier contents.
    m_script.SetDescriptor(script);

    DataDesc record;
    const std::string label = TakeText(row.EventLabel);
    std::vector<uint8_t> bytes;
    // A label that cannot be decoded leaves the record blank and does not stop the event from
    // loading.
    if (!label.empty() && DecodeTextToBytes(label.data(), label.size(), bytes) && !bytes.empty())
        record.SetData(kDescRecord, bytes.data(), static_cast<int32_t>(bytes.size()));
    m_labelRecord.SetDescriptor(record);

    m_labelID = row.LabelID;
    m_deleted = row.Deleted != 0;
    m_reconcileState = row.Reconciled;

    m_attendees.clear();
    // Marks are kept by attendee id, apart from the attendee list. Left uncleared, they would
    // outlast attendees who are no longer in the row.
    m_marks.clear();
    for (const ATTENDEESBASE& attendee : row.Attendees) {
        m_attendees.Add(attendee.ResourceID);
        m_marks[attendee.ResourceID] = attendee.HasAlarm != 0 ? 1 : 0;
    }
    m_linkedContacts.clear();
    for (const LINKEDEVENTSBASE& link : row.LinkedEvents)
        m_linkedContacts.Add(link.ContactID);

    // Has to stay last: start, end, creation and modification times, the repeat end and the
    // exception dates must all be in the row's basis when it changes. A row time set after this
    // would be taken as local.
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
}

// Inserts the event and takes over the id that the row holds afterwards. The notice comes last, so
// that listeners find the event stored and under its final id. If the insert throws, neither
// happens.
void CScheduleEvent::AddToDB(INativeDB& db)
{
    auto row = std::make_unique<EventRow>();
    ToEventRow(*row);
    db.InsertEvent(*row);
    SetID(row->EventID);
    if (m_storeMode == SM_Full)
        Notify(NK_Added);
}

// The store mode decides how much is written. SM_Full and SM_FullSilent write the whole row, and
// only SM_Full tells listeners. SM_Reconciled and SM_Revision write a single value, so other
// changes held in the event stay out of the cache. In other modes nothing is written.
void CScheduleEvent::UpdateInDB(INativeDB& db)
{
    switch (m_storeMode) {
    case SM_Full:
    case SM_FullSilent: {
        auto row = std::make_unique<EventRow>();
        ToEventRow(*row);
        db.UpdateEvent(*row);
        if (m_storeMode == SM_Full)
            Notify(NK_Changed);
        break;
    }
    case SM_Reconciled:
        db.SetEventReconciled(m_id, m_reconcileState);
        break;
    case SM_Revision:
        db.SetEventRevision(m_id, m_info.GetRevision());
        break;
    default:
        break;
    }
}

// The row is deleted in every store mode; the mode decides only whether listeners hear of it.
void CScheduleEvent::DeleteFromDB(INativeDB& db)
{
    db.DeleteEvent(m_id);
    if (m_storeMode == SM_Full)
        Notify(NK_Deleted);
}

// The id must be set beforehand, as it selects the row. A missing row throws before the event is
// touched, and so does a row whose times FromEventRow refuses; listeners are told only after a
// complete load.
void CScheduleEvent::LoadFromDB(INativeDB& db)
{
    auto row = std::make_unique<EventRow>();
    if (!db.GetEvent(m_id, *row))
        throw INativeDB::Cdb_error();
    FromEventRow(*row);
    if (m_storeMode == SM_Full)
        Notify(NK_Loaded);
}
