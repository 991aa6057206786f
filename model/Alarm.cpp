// Reminder: stream forms, cache row binding, firing times, description and
// the hand-over to the data service and the server.
#include "model/Alarm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cache/NativeDB.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/ClockInstants.h"
#include "model/Contact.h"
#include "model/Helpers.h"
#include "model/OccurrenceInstants.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/RecurringInfo.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEvent.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "platform/Archive.h"
#include "res/StringTable.h"

namespace {

// Thrown where a reminder's event is looked up and the cache no longer holds
// it: a worker may let an event go, with its reminders, at any moment.
class CReminderEventGone : public std::runtime_error {
public:
    CReminderEventGone() : std::runtime_error("reminder's event not found") {}
};

// Stored texts: the sound file name and the message template.
constexpr size_t kMaxStoredSound = 1023;
// Both limits leave out the terminator: ToAlarmRow passes the limit plus one as the buffer size.
constexpr size_t kMaxStoredMessage = 32767;

// String table ids. Units have separate singular and plural entries, from which DescribeSpan picks
// by count.
constexpr uint32_t kStartsNow = 386;
constexpr uint32_t kStartsIn = 387;
constexpr uint32_t kStarted = 58;
constexpr uint32_t kAgo = 59;
constexpr uint32_t kDay = 122;
constexpr uint32_t kDays = 283;
constexpr uint32_t kHour = 235;
constexpr uint32_t kHours = 236;
constexpr uint32_t kMinute = 237;
constexpr uint32_t kMinutes = 238;
constexpr uint32_t kReminderIntro = 213;
constexpr uint32_t kReminderDateLine = 214;
constexpr uint32_t kThisEvent = 293;

// More than any daylight-saving change moves the clock.
constexpr int64_t kLookBack = 7200;

// Used by Read on the ids of linked events and contacts. An id of exactly kMaxUniqueID bytes still
// passes.
void CheckUniqueIDLength(const std::string& text)
{
    if (text.size() > CAlarm::kMaxUniqueID)
        throw ArchiveError(ArchiveError::badLength, "unique id too long");
}

// The event's summary text as a reminder template. The summary is the intro,
// the title (or "This event"), the date line with the two places, then the
// event's other texts. Everything but the date line is escaped, so that a
// title or agenda holding "%s" or "%n" stays text.
std::string ReminderTemplateOf(const CScheduleEvent& event)
{
    const std::string summary = event.GetSummaryText();
    const std::string& title = event.GetInfo().GetTitle();
    const std::string head = LoadStringResource(kReminderIntro) +
                             (title.empty() ? LoadStringResource(kThisEvent) : title);
    const std::string dateLine = LoadStringResource(kReminderDateLine);
    // The date line is expected right after the head. Searching for it at once could stop at a
    // title that holds the same words, so the search is kept for summaries that do not begin this
    // way.
    size_t at = head.size();
    if (summary.compare(0, head.size(), head) != 0 || summary.compare(at, dateLine.size(), dateLine) != 0)
        at = summary.find(dateLine);
    // Without a date line there are no places to fill. The whole summary is escaped, and
    // FillReminderTemplate will insert nothing into it.
    if (dateLine.empty() || at == std::string::npos)
        return EscapeTemplateText(summary);
    return EscapeTemplateText(summary.substr(0, at)) + dateLine +
           EscapeTemplateText(summary.substr(at + dateLine.size()));
}

}  // namespace

// Finds the first time at or after now in the row first, first + step, first + 2 * step and so on,
// or 0 when none is left by limit. With first 1000, step 300 and limit 2000, a now of 1450 is 450
// behind, which rounds up to 2 steps and gives 1600; a now of 1950 needs 4 steps, and 2200 is past
// the limit, so the result is 0.
int64_t NextRepeatTime(int64_t first, int64_t limit, int64_t step, int64_t now)
{
    if (now >= limit)
        return 0;
    if (first >= now)
        return first;
    // Without repeats the one firing has already passed.
    if (step <= 0)
        return 0;
    // The first step that reaches now, computed rather than walked: the span
    // can be years of seconds.
    const __int128 behind = static_cast<__int128>(now) - first;
    // Adding step - 1 rounds the division up. The sums are done in 128 bits because the distance
    // and the product may not fit in 64.
    const __int128 steps = (behind + step - 1) / step;
    const __int128 t = first + steps * step;
    return t <= limit ? static_cast<int64_t>(t) : 0;
}

// Doubles each percent sign, which FillReminderTemplate turns back into one: "50% off" becomes
// "50%% off" and is shown as "50% off" again.
std::string EscapeTemplateText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

// Replaces the first "%s" with first and the second with second; further ones vanish. "%%" gives
// one percent sign, and any other percent sign stays as it is, also at the end of the pattern. The
// inserted texts are not scanned, so a "%s" inside them is plain text.
std::string FillReminderTemplate(const std::string& pattern, const std::string& first, const std::string& second)
{
    std::string text;
    text.reserve(pattern.size() + first.size() + second.size());
    int filled = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == '%') {
                text += '%';
                ++i;
                continue;
            }
            if (next == 's') {
                if (filled == 0)
                    text += first;
                else if (filled == 1)
                    text += second;
                ++filled;
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

// A new reminder is by and for the current person, who is also its first recipient. Without an
// application object both names and the recipient lists stay empty. The unique id made here is
// replaced when Read or FromAlarmRow fills the object.
CAlarm::CAlarm()
{
    ScheduledOn = CDateTime().value;
    UniqueID = GenerateUniqueID();
    if (CQuendra* app = GetQuendraApp()) {
        m_scheduledBy.Reset(CurrentPersonName(*app));
        m_scheduledFor.Reset(CurrentPersonName(*app));
        if (m_scheduledFor.get() != nullptr) {
            RecipientIDs.push_back(static_cast<uint32_t>(m_scheduledFor->GetID()));
            RecipientTypes.push_back(AT_Name);
        }
    }
}

CAlarm::~CAlarm() = default;

// ---------------------------------------------------------------- stream

void CAlarm::Read(IQDStream& stream)
{
    // Steps over the slot in which Write puts kFormatTag; the value is not used here.
    stream.ReadLong();
    Version = stream.ReadLong();
    Revision = stream.ReadLong();
    // An event's clock times: held to the instants a clock shows in the
    // calendar's years.
    SetAt(NextOccurance, m_instants.next, HoldToClockInstants(stream.ReadLongLong()));
    SetAt(EventOccurance, m_instants.event, HoldToClockInstants(stream.ReadLongLong()));
    // The stream carries no last occurrence, so the event time is taken. Field and instant are set
    // as a pair, because UtcOf uses the instant only while the two agree.
    LastOccurance = EventOccurance;
    m_instants.last = m_instants.event;
    SoundAlarm = stream.ReadBool() ? 1 : 0;
    DisplayAlarm = stream.ReadBool() ? 1 : 0;
    SendAlarm = stream.ReadBool() ? 1 : 0;
    SoundToPlay = ReadStreamText(stream);
    AdvanceNotice = stream.ReadLong();
    // Refused when too long: a fresh id would detach the reminder from the
    // server's copy.
    UniqueID = ReadStreamText(stream, kMaxUniqueID);
    AssociatedItemType = stream.ReadShort();

    IScheduleServer& service = TheScheduleServer();
    // Read whatever the item type is: Write sends an empty text for the other types, and skipping
    // it would shift every later field.
    const std::string itemID = ReadStreamText(stream);
    if (AssociatedItemType == 1) {
        CheckUniqueIDLength(itemID);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEventByUniqueID(itemID));
        if (event.get() != nullptr) {
            AssociatedItemID = event->GetID();
        } else {
            // The event is not in the cache. Its unique id is kept beside a zero link, so that the
            // connection to the event is not lost.
            AssociatedItemID = 0;
            UnresolvedItemID = itemID;
        }
    }

    // The two lists are parallel: entry i of one belongs to entry i of the other, so they are
    // cleared and filled together.
    RecipientIDs.clear();
    RecipientTypes.clear();
    const int32_t count = stream.ReadLong();
    if (count < 0)
        throw ArchiveError(ArchiveError::badLength, "negative recipient count");
    // Each recipient takes at least its 4-byte length and its 2-byte type.
    stream.Require(uint64_t(count) * 6);
    const std::string serverName = TheQuendraApp().GetServerName();
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = ReadStreamText(stream);
        const int16_t type = stream.ReadShort();
        // People travel as user names and contacts as unique ids. A person who cannot be found is
        // left out, whereas the id of a contact that cannot be found is kept in
        // UnresolvedContactIDs.
        if (type == AT_Name) {
            TAutoPtr<CScheduleName> name;
            name.Reset(TheQuendraApp().GetPersonName(serverName, text));
            if (name.get() != nullptr) {
                RecipientIDs.push_back(static_cast<uint32_t>(name->GetID()));
                RecipientTypes.push_back(AT_Name);
            }
        } else {
            CheckUniqueIDLength(text);
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContactByUniqueID(text));
            if (contact.get() != nullptr) {
                RecipientIDs.push_back(static_cast<uint32_t>(contact->GetID()));
                RecipientTypes.push_back(AT_Contact);
            } else {
                UnresolvedContactIDs.push_back(text);
            }
        }
    }
    CopyForNameIDs.clear();

    ScheduledOn = m_scheduledOnRead.Read(HoldToCalendarYears(stream.ReadLongLong()));
    ReadName(stream, m_scheduledBy);
    ReadName(stream, m_scheduledFor);
    Reconciled = stream.ReadShort();
}

// Times go out as UTC seconds, and links as unique ids or user names instead of this cache's own
// numbers, which Read looks up again at the other end. A missing event or recipient name throws
// part-way through the record.
void CAlarm::Write(IQDStream& stream) const
{
    IScheduleServer& service = TheScheduleServer();
    stream.WriteLong(kFormatTag);
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(Revision);
    stream.WriteLongLong(NextOccuranceUtc());
    stream.WriteLongLong(EventOccuranceUtc());
    stream.WriteBool(SoundAlarm != 0);
    stream.WriteBool(DisplayAlarm != 0);
    stream.WriteBool(SendAlarm != 0);
    WriteStreamText(stream, SoundToPlay);
    stream.WriteLong(AdvanceNotice);
    WriteStreamText(stream, TruncateText(UniqueID, kMaxUniqueID));
    stream.WriteShort(AssociatedItemType);
    if (AssociatedItemType == 1) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(AssociatedItemID));
        // A type of its own, so that SendPendingChange can catch this case and let other errors
        // through.
        if (event.get() == nullptr)
            throw CReminderEventGone();
        WriteStreamText(stream, event->GetInfo().GetUniqueID());
    } else {
        WriteStreamText(stream, std::string());
    }

    // The shorter list sets the count, so each id sent has a type to go with it.
    const size_t count = std::min(RecipientIDs.size(), RecipientTypes.size());
    stream.WriteLong(static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const auto id = static_cast<int32_t>(RecipientIDs[i]);
        if (RecipientTypes[i] == AT_Name) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service.GetName(id));
            if (name.get() == nullptr)
                throw std::runtime_error("recipient name not found");
            WriteStreamText(stream, UserNameOf(name.get()));
        } else {
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContact(id));
            // A contact that is gone goes out as an empty id. Leaving it out would break the
            // count, which has already been written.
            WriteStreamText(stream, contact.get() != nullptr ? contact->UniqueID : std::string());
        }
        stream.WriteShort(RecipientTypes[i]);
    }

    stream.WriteLongLong(ScheduledOnUtc());
    WriteStreamText(stream, UserNameOf(m_scheduledBy.get()));
    WriteStreamText(stream, UserNameOf(m_scheduledFor.get()));
}

// ---------------------------------------------------------------- cache row

void CAlarm::ToAlarmRow(AlarmRow& row) const
{
    // Only the plain base may be zeroed as bytes. SendToAddrs is a container in the derived part,
    // and overwriting its internals would corrupt it, so it is cleared by its own call.
    std::memset(static_cast<ALARMSBASE*>(&row), 0, sizeof(ALARMSBASE));
    row.SendToAddrs.clear();

    row.AlarmID = GetID();
    // A double holds whole seconds exactly up to 2^53, so the conversion loses nothing for
    // calendar times.
    row.NextOccurance = static_cast<double>(NextOccuranceUtc());
    row.LastOccurance = static_cast<double>(LastOccuranceUtc());
    row.EventOccurance = static_cast<double>(EventOccuranceUtc());
    row.SoundAlarm = SoundAlarm != 0 ? 1 : 0;
    row.DisplayAlarm = DisplayAlarm != 0 ? 1 : 0;
    row.SendAlarm = SendAlarm != 0 ? 1 : 0;
    // Kept while silent too: the server's copy names it.
    CopyToBuffer(row.SoundToPlay, kMaxStoredSound + 1, SoundToPlay);
    row.AdvanceNotice = AdvanceNotice;
    row.RepeatInterval = RepeatInterval;
    row.IgnoreAfter = IgnoreAfter;
    CopyToBuffer(row.MsgToSend, kMaxStoredMessage + 1, MsgToSend);
    CopyToBuffer(row.UniqueID, sizeof row.UniqueID, UniqueID);
    // 0 stands for no name.
    row.ScheduledByID = m_scheduledBy.get() != nullptr ? m_scheduledBy->GetID() : 0;
    row.ScheduledForID = m_scheduledFor.get() != nullptr ? m_scheduledFor->GetID() : 0;
    row.ScheduledOn = static_cast<double>(ScheduledOnUtc());
    row.Revision = Revision;
    row.Reconciled = Reconciled;
    row.AssociatedItemType = AssociatedItemType;
    row.AssociatedItemID = AssociatedItemID;

    // The file keeps one row per recipient: another client's reminder may
    // name one twice, which reaches that recipient once all the same.
    const size_t count = std::min(RecipientIDs.size(), RecipientTypes.size());
    row.SendToAddrs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const SENDTOADDRSBASE address{GetID(), static_cast<int32_t>(RecipientIDs[i]), RecipientTypes[i]};
        // Id and type must both match, since a person and a contact may carry the same number: id
        // 5 as a name and id 5 as a contact are two recipients.
        const bool named = std::any_of(row.SendToAddrs.begin(), row.SendToAddrs.end(), [&](const SENDTOADDRSBASE& a) {
            return a.ResourceID == address.ResourceID && a.AddresseeType == address.AddresseeType;
        });
        if (!named)
            row.SendToAddrs.push_back(address);
    }
}

// Takes over a cache row, the reverse of ToAlarmRow. Recipient lists are replaced, not added to,
// so an object that is loaded again does not gather duplicates.
void CAlarm::FromAlarmRow(const AlarmRow& row)
{
    // SetAt stores the instant along with the clock time. Assigning the field alone would lose
    // which pass of a repeated hour the row meant.
    SetAt(NextOccurance, m_instants.next, RowInstant(row.NextOccurance));
    SetAt(LastOccurance, m_instants.last, RowInstant(row.LastOccurance));
    SetAt(EventOccurance, m_instants.event, RowInstant(row.EventOccurance));
    ScheduledOn = m_scheduledOnRead.Read(RowInstant(row.ScheduledOn));
    SoundAlarm = row.SoundAlarm != 0 ? 1 : 0;
    DisplayAlarm = row.DisplayAlarm != 0 ? 1 : 0;
    SendAlarm = row.SendAlarm != 0 ? 1 : 0;
    SoundToPlay = TextOfBuffer(row.SoundToPlay, sizeof row.SoundToPlay);
    AdvanceNotice = row.AdvanceNotice;
    RepeatInterval = row.RepeatInterval;
    IgnoreAfter = row.IgnoreAfter;
    MsgToSend = TextOfBuffer(row.MsgToSend, sizeof row.MsgToSend);
    UniqueID = TextOfBuffer(row.UniqueID, sizeof row.UniqueID);
    Revision = row.Revision;
    Reconciled = row.Reconciled;
    AssociatedItemType = row.AssociatedItemType;
    AssociatedItemID = row.AssociatedItemID;

    RecipientIDs.clear();
    RecipientTypes.clear();
    for (const SENDTOADDRSBASE& address : row.SendToAddrs) {
        RecipientIDs.push_back(static_cast<uint32_t>(address.ResourceID));
        RecipientTypes.push_back(address.AddresseeType);
    }

    ResolveName(m_scheduledBy, row.ScheduledByID);
    ResolveName(m_scheduledFor, row.ScheduledForID);
}

void CAlarm::AddToDB(INativeDB& db)
{
    // On the heap because the row is large: its message buffer alone takes 32768 bytes.
    auto row = std::make_unique<AlarmRow>();
    ToAlarmRow(*row);
    db.InsertAlarm(*row);
    // The id is read back from the row after the insert, before the notice goes out. PA_Update
    // then makes a later save change this row instead of adding a second one.
    SetID(row->AlarmID);
    PendingAction = PA_Update;
    Notify(NK_Added);
}

void CAlarm::UpdateInDB(INativeDB& db)
{
    // StateOnly asks for a write of just Reconciled and Revision, which leaves the row's other
    // columns alone. The flag serves one call, and this path sends no notice.
    if (StateOnly) {
        StateOnly = false;
        db.SetAlarmState(GetID(), Reconciled, Revision);
        return;
    }
    auto row = std::make_unique<AlarmRow>();
    ToAlarmRow(*row);
    db.UpdateAlarm(*row);
    Notify(NK_Changed);
}

void CAlarm::DeleteFromDB(INativeDB& db)
{
    db.DeleteAlarm(GetID());
    // The object outlives its row. With PA_Add, a later ApplyToDataService would store it as a new
    // reminder.
    PendingAction = PA_Add;
    Notify(NK_Deleted);
}

// The id must be set beforehand. When there is no such row this throws before any field has
// changed.
void CAlarm::LoadFromDB(INativeDB& db)
{
    auto row = std::make_unique<AlarmRow>();
    if (!db.GetAlarm(GetID(), *row))
        throw INativeDB::Cdb_error();
    PendingAction = PA_Update;
    FromAlarmRow(*row);
    Notify(NK_Loaded);
}

// ---------------------------------------------------------------- recipients

void CAlarm::SetScheduledFor(CScheduleName* name)
{
    m_scheduledFor = name;
}

void CAlarm::SetRecipients(const std::vector<uint32_t>& ids, const std::vector<int16_t>& types)
{
    // Checked before either list is touched, so a refused call leaves the old recipients in place.
    if (ids.size() != types.size())
        throw std::invalid_argument("recipient ids and types differ in length");
    RecipientIDs = ids;
    RecipientTypes = types;
}

// True for a finished reminder whose create is still to be sent and which has somebody to mail:
// SendAlarm is set, or a recipient is not the person it is scheduled for. ApplyToDataService then
// sends the create instead of just removing the reminder.
bool CAlarm::MailedByTheServerWhenDone() const
{
    return Reconciled == RS_Created && PendingAction == PA_RemoveDone && (SendAlarm != 0 || HasOtherRecipients());
}

// A contact always counts as another recipient. A name counts unless it is the person the reminder
// is scheduled for; when no such person is set, any name counts.
bool CAlarm::HasOtherRecipients() const
{
    for (size_t i = 0; i < RecipientIDs.size() && i < RecipientTypes.size(); ++i) {
        if (RecipientTypes[i] != AT_Name)
            return true;
        if (m_scheduledFor.get() == nullptr || static_cast<int32_t>(RecipientIDs[i]) != m_scheduledFor->GetID())
            return true;
    }
    return false;
}

// CopyForNameIDs lists the people for whom SaveCopiesForNames will make a separate reminder.
bool CAlarm::HasCopyFor(int32_t nameID) const
{
    return std::find(CopyForNameIDs.begin(), CopyForNameIDs.end(), static_cast<uint32_t>(nameID)) !=
           CopyForNameIDs.end();
}

// Codes 1 to 5 give 5 minutes, 30 minutes, 1 hour, 1 day and 1 week. Any other code gives 0, which
// adds no time after the occurrence's end.
int32_t CAlarm::IgnoreAfterSeconds(int32_t code)
{
    switch (code) {
    case 1: return 300;
    case 2: return 1800;
    case 3: return 3600;
    case 4: return 86400;
    case 5: return 604800;
    default: return 0;
    }
}

void CAlarm::RebuildRecipients(CScheduleEvent& event, bool recompute)
{
    RebuildRecipientsAt(event, recompute, NowUtcSeconds());
}

// Takes a clock time and turns it into an instant, on which the shared method decides.
void CAlarm::RebuildRecipients(CScheduleEvent& event, bool recompute, const CDateTime& now)
{
    RebuildRecipientsAt(event, recompute, LocalToUtcSeconds(now.value));
}

// Fits the reminder to the event as it now stands. Recipients and pending copies are kept only if
// they are still attendees or linked contacts, in the event's order, and nobody is added:
// recipients 7 and 9 with attendees 9 and 4 leave just 9.
void CAlarm::RebuildRecipientsAt(CScheduleEvent& event, bool recompute, int64_t nowUtc)
{
    AssociatedItemID = event.GetID();
    AssociatedItemType = 1;
    const CScheduleEventInfo& info = event.GetInfo();
    // This may set PA_Remove when nothing is left to fire. The rules for an empty recipient list
    // further down do not undo that.
    if (recompute)
        ComputeNextOccurrenceAt(info, nowUtc);

    // Searches the old lists, which must therefore stay whole until both loops are done and the
    // new ones are moved in.
    const auto has = [this](uint32_t id, int16_t type) {
        for (size_t i = 0; i < RecipientIDs.size() && i < RecipientTypes.size(); ++i)
            if (RecipientIDs[i] == id && RecipientTypes[i] == type)
                return true;
        return false;
    };
    std::vector<uint32_t> ids;
    std::vector<int16_t> types;
    for (int32_t nameID : event.GetAttendees()) {
        if (has(static_cast<uint32_t>(nameID), AT_Name)) {
            ids.push_back(static_cast<uint32_t>(nameID));
            types.push_back(AT_Name);
        }
    }
    for (int32_t contactID : event.GetLinkedContacts()) {
        if (has(static_cast<uint32_t>(contactID), AT_Contact)) {
            ids.push_back(static_cast<uint32_t>(contactID));
            types.push_back(AT_Contact);
        }
    }
    RecipientIDs = std::move(ids);
    RecipientTypes = std::move(types);

    std::vector<uint32_t> copies;
    for (int32_t nameID : event.GetAttendees())
        if (HasCopyFor(nameID))
            copies.push_back(static_cast<uint32_t>(nameID));
    CopyForNameIDs = std::move(copies);

    if (RecipientIDs.empty()) {
        // The reminder now lives on only as copies for others. One that was never stored needs no
        // row of its own, so PA_Nothing skips the add; a stored one is removed. SaveCopiesForNames
        // runs in either case.
        if (!CopyForNameIDs.empty()) {
            if (PendingAction == PA_Add)
                PendingAction = PA_Nothing;
            else if (PendingAction == PA_Update || PendingAction == PA_Edited)
                PendingAction = PA_Remove;
        } else if (PendingAction != PA_Add) {
            PendingAction = PA_Remove;
        }
    }

    // Rebuilt on each call, even when the recipients stay the same, so that a changed title or
    // agenda reaches the description.
    MsgToSend = ReminderTemplateOf(event);
}

// Works from separate clock times and a rule instead of an event info. Both ways end in
// NextOccurrenceBy, so they choose the firing by the same rules.
void CAlarm::ComputeNextOccurrence(const CDateTime& eventStart, const CDateTime& eventEnd,
                                   const CRecurringInfo& rule, const CDateTime& now)
{
    // A series runs until its last occurrence ends; that occurrence starts at
    // the until time itself, so until alone would leave it out.
    const CDateTime searchEnd = rule.GetType() != CRecurringInfo::none
                                    ? CDateTime(SaturatingAdd(rule.GetUntil(), eventEnd - eventStart))
                                    : eventEnd;
    const int64_t startUtc = LocalToUtcSeconds(eventStart.value);
    const int64_t endUtc = LocalToUtcSeconds(eventEnd.value);
    // The search is handed over as a function: NextOccurrenceBy supplies just the start of the
    // window and gets each occurrence back twice, in clock time and in instants.
    NextOccurrenceBy(
        [&](int64_t from, RecurInstance& instance, RecurInstance& instants) {
            return GetInstancesAt(rule, startUtc, endUtc, CDateTime(from), searchEnd, instance, instants);
        },
        LocalToUtcSeconds(now.value));
}

void CAlarm::ComputeNextOccurrence(const CScheduleEventInfo& info, const CDateTime& now)
{
    ComputeNextOccurrenceAt(info, LocalToUtcSeconds(now.value));
}

void CAlarm::ComputeNextOccurrenceAt(const CScheduleEventInfo& info, int64_t nowUtc)
{
    const CRecurringInfo& rule = info.GetRecurrence();
    // Measured between instants, so a clock change inside the event does not distort it: 01:00 to
    // 04:00 on a night when the clock jumps from 02:00 to 03:00 lasts 7200 seconds, not 10800.
    const int64_t length = info.EndIn(CScheduleEventInfo::kUtcTimes) - info.StartIn(CScheduleEventInfo::kUtcTimes);
    const CDateTime searchEnd =
        rule.GetType() != CRecurringInfo::none ? CDateTime(SaturatingAdd(rule.GetUntil(), length)) : info.GetEnd();
    NextOccurrenceBy(
        [&](int64_t from, RecurInstance& instance, RecurInstance& instants) {
            return GetInstances(info, CDateTime(from), searchEnd, instance, instants);
        },
        nowUtc);
}

// Finds the occurrence that shows the stored event's clock time and works out firing, limit and
// start from its real instants. The notice, repeat and ignore-after values are in seconds. Returns
// false and leaves instants alone when the search meets no such occurrence.
bool CAlarm::RetimeEarlier(const CScheduleEventInfo& info, int32_t notice, int32_t repeat, int32_t ignoreAfter,
                           int64_t storedNextUtc, int64_t storedEventUtc, OccurrenceInstants& instants)
{
    const int64_t occurrence = UtcToLocalSeconds(storedEventUtc);
    const int64_t firing = UtcToLocalSeconds(storedNextUtc);
    const CRecurringInfo& rule = info.GetRecurrence();
    const int64_t length = info.EndIn(CScheduleEventInfo::kUtcTimes) - info.StartIn(CScheduleEventInfo::kUtcTimes);
    const CDateTime searchEnd =
        rule.GetType() != CRecurringInfo::none ? CDateTime(SaturatingAdd(rule.GetUntil(), length)) : info.GetEnd();
    // From early enough to meet an occurrence at the first copy of a
    // repeated hour, which local seconds read as the second.
    int64_t from = occurrence - kLookBack;
    RecurInstance instance;
    RecurInstance at;
    for (;;) {
        // Gives up once the search has gone past the wanted start. An occurrence that ends before
        // the window begins would not move the window on, so it ends the search too.
        if (!GetInstances(info, CDateTime(from), searchEnd, instance, at) || instance.start > occurrence ||
            instance.end < from)
            return false;
        if (instance.start == occurrence)
            break;
        // One second past its end, so that the same occurrence is not found again.
        from = instance.end + 1;
    }
    // The steps begin at the first firing and run to the limit. With first 10000, repeat 600 and
    // limit 12000, a stored 11200 is on a step and stays, while 11300 is not and is timed again.
    const int64_t first = at.start - notice;
    const int64_t limit = SaturatingAdd(at.end, ignoreAfter);
    // Already timed in instants (the build before this one stored them so):
    // a firing on the occurrence's own steps stays. Counted on the clock, a
    // notice across the repeated hour would pass an hour of repeats.
    const bool onSteps = storedNextUtc == first || (repeat > 0 && storedNextUtc > first && storedNextUtc <= limit &&
                                                    (storedNextUtc - first) % repeat == 0);
    int64_t next = storedNextUtc;
    if (at.start != storedEventUtc || !onSteps) {
        // The repeats that build had passed, on the clock.
        const int64_t passed = std::max<int64_t>(0, firing - (occurrence - notice));
        // Places the same progress on the corrected start: 1200 seconds passed with a repeat of
        // 600 gives first + 1200, provided that lies before the limit.
        next = NextRepeatTime(first, limit, repeat, SaturatingAdd(first, passed));
        // No repeat is left within the limit, so the first firing is stored instead of a zero
        // time.
        if (next == 0)
            next = first;
    }
    // The clock time is derived from the instant and known is set, so the pair agrees and UtcOf
    // will return this exact instant.
    const auto instant = [](int64_t utc) { return Instant{UtcToLocalSeconds(utc), utc, true}; };
    instants = OccurrenceInstants{instant(next), instant(limit), instant(at.start)};
    return true;
}

// The instant counts only while the field still shows the clock time it was stored with. Code that
// assigns the field directly makes the two differ, and the new clock time is then converted
// afresh, so an outdated instant is not used.
int64_t CAlarm::UtcOf(int64_t local, const Instant& at)
{
    return at.known && at.local == local ? at.utc : LocalToUtcSeconds(local);
}

// Keeps field and instant in step. On the night the clock falls back, two instants an hour apart
// can both show 01:30: the field is the same for both, and only utc tells them apart.
void CAlarm::SetAt(int64_t& field, Instant& at, int64_t utc)
{
    field = UtcToLocalSeconds(utc);
    at = Instant{field, utc, true};
}

// Walks the occurrences forward until one still has a firing at or after now, then sets its start,
// that firing and its limit. When none is left, PendingAction becomes PA_Remove and the three
// times stay as they were.
void CAlarm::NextOccurrenceBy(const std::function<bool(int64_t, RecurInstance&, RecurInstance&)>& find,
                              int64_t nowUtc)
{
    // A removal already decided stands, and the times are left alone.
    if (PendingAction == PA_Remove)
        return;
    // The search runs on local seconds, which read a time of an hour the
    // clock repeats as its second instant: it starts early enough to meet an
    // occurrence at the first one, and what reaches now is decided on the
    // occurrences' instants.
    int64_t searchStart = UtcToLocalSeconds(nowUtc) - kLookBack;
    for (;;) {
        RecurInstance instance;
        RecurInstance at;
        if (!find(searchStart, instance, at)) {
            PendingAction = PA_Remove;
            return;
        }
        // An occurrence that is over is passed by. One without length ends as it starts, so at
        // that very second the first test fails and the second lets it in.
        const bool reaches = at.end > nowUtc || (at.end == at.start && at.start == nowUtc);
        if (reaches) {
            const int64_t limit = SaturatingAdd(at.end, GetIgnoreAfterSeconds());
            // With a start of 36000, a notice of 900, a repeat of 300 and now at 35500, the first
            // firing was 35100, and the next is 35700. Without a repeat the result is 0, and the
            // search goes on to the next occurrence.
            const int64_t t = NextRepeatTime(at.start - AdvanceNotice, limit, RepeatInterval, nowUtc);
            if (t != 0) {
                SetAt(EventOccurance, m_instants.event, at.start);
                SetAt(NextOccurance, m_instants.next, t);
                // LastOccurance holds the latest moment a repeat may fall on, not the start of an
                // occurrence.
                SetAt(LastOccurance, m_instants.last, limit);
                return;
            }
        }
        // Nothing left to fire for this occurrence: go on with the next one.
        // Stepping past its end rather than past the limit keeps occurrences
        // that begin inside its ignore-after time. An occurrence found
        // overlaps the window, so the window moves on; the guard only keeps a
        // rule that does not from looping.
        if (instance.end < searchStart)
            break;
        searchStart = instance.end + 1;
    }
    // Reached through the guard alone; the series then counts as finished, as it does when find
    // reports nothing more.
    PendingAction = PA_Remove;
}

// ---------------------------------------------------------------- description

std::string CAlarm::DescribeSpan(int64_t occurrence, int64_t now)
{
    std::string prefix;
    std::string suffix;
    uint64_t span;
    if (occurrence > now) {
        prefix = LoadStringResource(kStartsIn);
        // The larger value is known here, so the unsigned difference is right even where a signed
        // one would overflow.
        span = static_cast<uint64_t>(occurrence) - static_cast<uint64_t>(now);
    } else {
        prefix = LoadStringResource(kStarted);
        suffix = LoadStringResource(kAgo);
        span = static_cast<uint64_t>(now) - static_cast<uint64_t>(occurrence);
    }
    // Splits the span and drops odd seconds. For 93784 seconds: 1 day; 26 hours in all less 24
    // gives 2; 1563 minutes in all less 1560 gives 3.
    const uint64_t days = span / 86400;
    const uint64_t hours = span / 3600 - 24 * days;
    const uint64_t minutes = span / 60 - 60 * (span / 3600);
    // Less than a minute either way, before or after the start.
    if (days == 0 && hours == 0 && minutes == 0)
        return LoadStringResource(kStartsNow);

    // Prefix and suffix are joined on as they are, so any space next to them has to come from the
    // string table.
    std::string text = prefix;
    if (days > 0)
        text += std::to_string(days) + " " + LoadStringResource(days > 1 ? kDays : kDay);
    if (hours > 0) {
        if (days > 0)
            text += ' ';
        text += std::to_string(hours) + " " + LoadStringResource(hours > 1 ? kHours : kHour);
    }
    if (minutes > 0) {
        if (days > 0 || hours > 0)
            text += ' ';
        text += std::to_string(minutes) + " " + LoadStringResource(minutes > 1 ? kMinutes : kMinute);
    }
    return text + suffix;
}

std::string CAlarm::GetDescription() const
{
    return DescriptionAt(NowUtcSeconds());
}

std::string CAlarm::GetDescription(const CDateTime& now) const
{
    return DescriptionAt(LocalToUtcSeconds(now.value));
}

// Fills the message template with the time span and the date. For an event's reminder the
// occurrence is looked up again in the cached event, and CReminderEventGone is thrown if that is
// gone; any other reminder uses its stored times.
std::string CAlarm::DescriptionAt(int64_t nowUtc) const
{
    int64_t occurrence = EventOccurance;
    int64_t occurrenceUtc = EventOccuranceUtc();
    if (AssociatedItemType == 1) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(TheScheduleServer().GetEvent(AssociatedItemID));
        if (event.get() == nullptr)
            throw CReminderEventGone();
        const CScheduleEventInfo& info = event->GetInfo();
        const CDateTime last(event->GetLastEndTime());
        RecurInstance instance;  // start 0 when the call leaves it alone
        info.GetInstances(CDateTime(EventOccurance), last, instance);
        // The search returns what it meets first from the stored time on, which can also be a
        // later occurrence.
        if (instance.start != EventOccurance) {
            // A clock time shown twice at the fall-back change converts to its
            // second instant, so an occurrence at the first one, over before
            // that, is missed: look for it from a little earlier.
            int64_t from = EventOccurance - kLookBack;
            RecurInstance earlier;
            // Stops at an occurrence that starts after the wanted time, or at one that ends before
            // the window and so would not move it on.
            while (info.GetInstances(CDateTime(from), last, earlier) && earlier.start <= EventOccurance &&
                   earlier.end >= from) {
                if (earlier.start == EventOccurance) {
                    instance = earlier;
                    break;
                }
                from = earlier.end + 1;
            }
        }
        // Unless the second search found the stored time, this is still the result of the first.
        occurrence = instance.start;
        occurrenceUtc = instance.startUtc;
    }
    const CDateTime when(occurrence);
    // The span goes into the template's first place and the date into its second. The mark is made
    // from the instant, because the clock time alone cannot tell the two passes of a repeated hour
    // apart.
    return FillReminderTemplate(MsgToSend, DescribeSpan(occurrenceUtc, nowUtc),
                                when.FormatLongDate() + ", " + when.FormatTime() + RepeatedTimeMark(occurrenceUtc));
}

// ---------------------------------------------------------------- data service and server

void CAlarm::ApplyToDataService()
{
    IScheduleServer& service = TheScheduleServer();
    switch (PendingAction) {
    case PA_Add:
        service.AddAlarm(*this);
        break;
    case PA_Update:
    case PA_Edited:
        service.UpdateAlarm(*this);
        break;
    case PA_Remove:
    case PA_RemoveDone:
        // This test has to come first: a reminder in state RS_Created would otherwise reach
        // RemoveAlarm, and its mail would never go out.
        if (MailedByTheServerWhenDone())
            SendPendingChange();  // a create: the server still mails it
        else if (Reconciled != RS_InStep && Reconciled != RS_Created)
            service.UpdateAlarm(*this);  // the row stays until the server has the delete
        else
            service.RemoveAlarm(GetID());
        break;
    default:
        break;
    }
    // Runs after every action, PA_Nothing included, which is how a reminder that lives on only as
    // copies still reaches its people.
    SaveCopiesForNames();
}

// Gives each listed person a reminder of their own. A copy begins as a new CAlarm, so it has its
// own unique id; it takes over the event link, message, notice and times, and whatever is not set
// here keeps a new reminder's value.
void CAlarm::SaveCopiesForNames()
{
    IScheduleServer& service = TheScheduleServer();
    CQuendra& app = TheQuendraApp();
    for (uint32_t nameID : CopyForNameIDs) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(static_cast<int32_t>(nameID)));
        TAutoPtr<CAlarm> copy;
        copy.Reset(new CAlarm());
        copy->AdvanceNotice = AdvanceNotice;
        copy->AssociatedItemID = AssociatedItemID;
        copy->AssociatedItemType = AssociatedItemType;
        copy->MsgToSend = MsgToSend;
        copy->EventOccurance = EventOccurance;
        copy->NextOccurance = NextOccurance;
        copy->LastOccurance = LastOccurance;
        // Without the instants, a time in a repeated hour would be converted from the clock and
        // read as its second pass.
        copy->SetInstants(m_instants);
        // Replaces the current person, whom the constructor made a recipient.
        copy->SetRecipients({nameID}, {AT_Name});
        copy->DisplayAlarm = 1;
        copy->SetScheduledFor(name.get());
        app.SaveAlarm(*copy);
    }
    // Emptied so that the next save does not make the same copies again.
    CopyForNameIDs.clear();
}

// Reconciled chooses the message: a create, an update, or for any other state a delete. The delete
// needs only the unique id, so it does not depend on the event, and its flag sets PA_RemoveDone
// apart from a plain removal.
void CAlarm::SendPendingChange()
{
    CQuendra& app = TheQuendraApp();
    // Write and DescriptionAt throw CReminderEventGone when the event has left the cache. Other
    // exceptions pass on to the caller.
    try {
        SendWhenConnected(app, app.GetServerName(), [this](IRemoteServer& server) {
            switch (Reconciled) {
            case RS_Created: server.SendCreateAlarm(*this); break;
            case RS_Changed: server.SendUpdateAlarm(*this); break;
            default: server.SendDeleteAlarm(UniqueID, PendingAction == PA_RemoveDone); break;
            }
        });
    } catch (const CReminderEventGone&) {
        // Its event left since the caller read it: a worker lets an event go
        // with its reminders in one write, and nothing goes for them. A row
        // stored after that write leaves as its event did.
        IScheduleServer& service = TheScheduleServer();
        TAutoPtr<CAlarm> left;
        // Looked up afresh by unique id, since a row may have been stored or removed in the
        // meantime; without one there is nothing left to take away.
        left.Reset(service.GetAlarmByUniqueID(UniqueID));
        if (left)
            service.RemoveReminderWithoutEvent(*left);
    }
}
