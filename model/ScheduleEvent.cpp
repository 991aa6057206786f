/*
 * Implements a calendar event: copying and comparing it, keeping a reminder mark per attendee,
 * sending its pending change to servers, and turning it into a stream form and back. Names, labels
 * and contacts are held mostly as ids and looked up in the data service's cache when needed, so
 * most methods cope with an id that no longer leads to anything. WriteForm and ReadEx are two
 * halves of one layout and must change together, field by field. ReadEx also fills the list of
 * contact links the cache lacks, which UnheldContactsToSend filters and WriteForm can send back.
 * The service, not the event, keeps the list of servers still to be sent to.
 */
#include "model/ScheduleEvent.h"

#include <algorithm>
#include <stdexcept>

#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/QDStream.h"
#include "model/RangeRule.h"
#include "model/Quendra.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEventLookup.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"

namespace {

// The smallest name a stream can hold: version and user.
constexpr uint64_t kMinNameBytes = 4 + 96;
// Keys of the colour and the name inside m_labelRecord, the descriptor that GetLabelColor and
// GetLabelText fall back on when m_labelID gives no label.
constexpr uint32_t kLabelColorKey = FourCC("colr");
constexpr uint32_t kLabelNameKey = FourCC("pnam");
// Set in the top byte of each colour GetLabelColor builds from a label; the lower three bytes hold
// blue, green and red.
constexpr uint32_t kPaletteRelative = 0x02000000;

// Runs a look-up of the data service; a missing service or an error of the
// cache gives nullptr, which the callers treat as "not found".
template <class T, class Get>
T* LookUp(Get get)
{
    IScheduleServer* server = CurrentScheduleServer();
    if (server == nullptr)
        return nullptr;
    // The cache reports trouble by throwing, and callers such as the label getters have a fallback
    // for nullptr but none for an exception.
    try {
        return get(*server);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Equal count and every id of a in b.
bool SameIDs(const CIDList& a, const CIDList& b)
{
    // The order of the ids does not count: {3, 5} equals {5, 3}.
    if (a.size() != b.size())
        return false;
    return std::all_of(a.begin(), a.end(), [&](int32_t id) { return b.Contains(id); });
}

// Two absent names are equal, an absent and a present one are not; two present ones compare by
// value, so different objects for the same name still match.
bool SameName(const CScheduleName* a, const CScheduleName* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return *a == *b;
}

// Reads a name written in full and answers the cache's name for it (found or
// created). An attendee's cached name takes the streamed mail address when it
// differs; the owner and the last modifier leave the cached one alone.
// lookOnly (outside input such as the clipboard): the cached name or none;
// nothing is created or changed.
enum class MailAddress { take, keep, lookOnly };

// The name is read whole into a scratch object before the cache is asked, so the stream stands
// behind it whatever the look-up gives. Only lookOnly can return nullptr; the other modes throw
// when the cache yields no name.
CScheduleName* ReadLocalName(IQDStream& stream, IScheduleServer& server, MailAddress mail)
{
    TAutoPtr<CScheduleName> scratch;
    scratch.Reset(new CScheduleName);
    scratch->Read(stream);
    if (mail == MailAddress::lookOnly)
        return server.FindOrCreateNameLike(*scratch, false);
    CScheduleName* local = server.FindOrCreateNameLike(*scratch, true);
    if (local == nullptr)
        throw std::runtime_error("a name of the event could not be added to the cache");
    // UpdateName is called only for a real difference, so reading an event with unchanged
    // addresses does not touch the stored names.
    if (mail == MailAddress::take && local->GetMailAddress() != scratch->GetMailAddress()) {
        local->SetMailAddress(scratch->GetMailAddress());
        server.UpdateName(*local);
    }
    return local;
}

}  // namespace

CScheduleName* FindNameOrNull(int32_t id)
{
    return LookUp<CScheduleName>([id](IScheduleServer& s) { return s.FindName(id); });
}

CKeyword* FindKeywordOrNull(int32_t id)
{
    return LookUp<CKeyword>([id](IScheduleServer& s) { return s.GetKeyword(id); });
}

CLabel* FindLabelOrNull(int32_t id)
{
    return LookUp<CLabel>([id](IScheduleServer& s) { return s.GetLabel(id); });
}

CContact* FindContactOrNull(int32_t id)
{
    return LookUp<CContact>([id](IScheduleServer& s) { return s.GetContact(id); });
}

CCustomField* FindCustomFieldOrNull(int16_t number, int16_t type, const std::string& serverName)
{
    return LookUp<CCustomField>(
        [&](IScheduleServer& s) { return s.GetCustomField(number, type, serverName); });
}

CScheduleEvent::CScheduleEvent() = default;

// Passes the tag on to m_info; the other members start as in the default constructor.
CScheduleEvent::CScheduleEvent(CScheduleEventInfo::ToBeRead toBeRead)
    : m_info(toBeRead)
{
}

CScheduleEvent::~CScheduleEvent() = default;

void CScheduleEvent::SetOwner(CScheduleName* name)
{
    m_owner = name;
}

void CScheduleEvent::SetLastModifiedBy(CScheduleName* name)
{
    m_lastModifiedBy = name;
}

// Clears the details, attendees, links, marks and the deleted flag. Owner, last modifier, label,
// agenda, script and reconcile state stay, so a caller that wants those gone must replace them
// itself.
void CScheduleEvent::ResetContents()
{
    m_info = CScheduleEventInfo();
    m_attendees.clear();
    m_linkedContacts.clear();
    // Unset is not the same as empty: UnheldContactsToSend then goes to the service's kept parts
    // for this event's id.
    m_unheldContacts.reset();
    m_marks.clear();
    m_deleted = false;
}

// Copies what the event says, but not its script, revision, stamps, deleted flag, reconcile state
// or unheld links; CopyFrom adds those. With copyMarks false every attendee starts unmarked.
void CScheduleEvent::CopyScheduleFrom(const CScheduleEvent& other, bool copyMarks)
{
    const CScheduleEventInfo& from = other.m_info;
    m_info.SetTitle(from.GetTitle());
    m_info.CopyTimesFrom(from);
    m_info.SetPrivate(from.IsPrivate());
    m_info.SetKeywordText(from.GetKeywordText());
    m_info.SetKeywordID(from.GetKeywordID());

    // Copy first: other may be this event.
    const CIDList attendees = other.m_attendees;
    // The marks are built afresh from the attendees, so each attendee gets an entry and marks of
    // other ids are dropped. Attendees 4 and 9 with marks {4:1, 12:1} give {4:1, 9:0}.
    std::map<int32_t, int16_t> marks;
    for (int32_t id : attendees) {
        int16_t mark = 0;
        if (copyMarks) {
            const auto it = other.m_marks.find(id);
            if (it != other.m_marks.end())
                mark = it->second;
        }
        marks[id] = mark;
    }
    m_attendees = attendees;
    m_marks = std::move(marks);
    m_linkedContacts = other.m_linkedContacts;

    m_owner = other.m_owner.get();
    m_lastModifiedBy = other.m_lastModifiedBy.get();
    m_labelRecord = other.m_labelRecord;
    m_labelID = other.m_labelID;
    m_agenda = other.m_agenda;
    m_info.GetRecurrence() = from.GetRecurrence();
    m_info.SetWebLink(from.GetWebLink());
    m_info.SetCustom1(from.GetCustom1());
    m_info.SetCustom2(from.GetCustom2());
    m_info.SetCustom1Name(from.GetCustom1Name());
    m_info.SetPeopleLimits(from.HasPeopleLimits());
    m_info.SetMinPeople(from.GetMinPeople());
    m_info.SetMaxPeople(from.GetMaxPeople());
    m_info.SetContactLimits(from.HasContactLimits());
    m_info.SetMinContacts(from.GetMinContacts());
    m_info.SetMaxContacts(from.GetMaxContacts());
}

// A full copy: the schedule with its marks first, then the state that CopyScheduleFrom leaves out.
void CScheduleEvent::CopyFrom(const CScheduleEvent& other)
{
    CopyScheduleFrom(other, true);
    m_script = other.m_script;
    m_info.SetRevision(other.m_info.GetRevision());
    m_info.CopyStampsFrom(other.m_info);
    m_deleted = other.m_deleted;
    m_reconcileState = other.m_reconcileState.load();
    m_unresolvedContacts = other.m_unresolvedContacts;
    m_unheldContacts = other.m_unheldContacts;
}

// The label record, the reconcile state and the unresolved and unheld contact lists do not take
// part, so events that differ only there are equal.
bool CScheduleEvent::operator==(const CScheduleEvent& other) const
{
    if (m_deleted != other.m_deleted || !SameName(m_owner.get(), other.m_owner.get()) ||
        !SameName(m_lastModifiedBy.get(), other.m_lastModifiedBy.get()) ||
        !SameIDs(m_attendees, other.m_attendees) || !SameIDs(m_linkedContacts, other.m_linkedContacts))
        return false;
    // A name without a mark counts as unmarked, so that a copy, which marks
    // every attendee, equals its original.
    for (const auto& [id, mark] : m_marks) {
        if ((mark != 0) != other.HasReminderMark(id))
            return false;
    }
    // The second pass is needed for ids that only the other event has in its map: with no marks
    // here and {7:1} there, the first loop has nothing to compare.
    for (const auto& [id, mark] : other.m_marks) {
        if ((mark != 0) != HasReminderMark(id))
            return false;
    }
    return BlobsEqual(m_script, other.m_script) && m_labelID == other.m_labelID &&
           BlobsEqual(m_agenda, other.m_agenda) && m_info == other.m_info;
}

std::string CScheduleEvent::GetOwnerServerName() const
{
    if (m_owner == nullptr)
        return "unknown";
    return m_owner->GetUser().GetServer();
}

bool CScheduleEvent::IsContactLimitReached() const
{
    return m_info.HasContactLimits() && m_linkedContacts.GetCount() == m_info.GetMaxContacts();
}

bool CScheduleEvent::HasReminderMark(int32_t nameID) const
{
    const auto it = m_marks.find(nameID);
    return it != m_marks.end() && it->second != 0;
}

void CScheduleEvent::SetReminderMark(int32_t nameID, int32_t flag)
{
    // Only the low byte is kept: 1 stays 1, while 256 is stored as 0 and reads as unmarked.
    m_marks[nameID] = static_cast<int16_t>(flag & 0xFF);
}

void CScheduleEvent::UpdateReminderMarks(const CAlarm* alarm)
{
    // When the current user's name id can't be found, no attendee is treated as the user's own,
    // and each goes by the alarm's copies or its earlier mark.
    int32_t ownID = 0;
    const bool haveOwn = CurrentUserNameID(ownID);
    UpdateReminderMarks(alarm, haveOwn ? std::optional<int32_t>(ownID) : std::nullopt);
}

// Builds a new map with one entry per attendee, so marks of people no longer attending disappear.
// The user's own mark follows the alarm itself, the others follow the copies it has for them.
void CScheduleEvent::UpdateReminderMarks(const CAlarm* alarm, std::optional<int32_t> ownID)
{
    std::map<int32_t, int16_t> marks;
    for (int32_t id : m_attendees) {
        int16_t mark = 0;
        if (ownID && id == *ownID) {
            // The own mark is set only while the alarm has recipients and is not waiting to be
            // removed; a null alarm clears it.
            mark = alarm != nullptr && !alarm->RecipientIDs.empty() && alarm->PendingAction != CAlarm::PA_Remove;
        } else if (alarm != nullptr && alarm->HasCopyFor(id)) {
            mark = 1;
        } else {
            // No copy for this attendee does not clear the mark: what was known before stands, or
            // 0 if there was nothing.
            const auto it = m_marks.find(id);
            mark = it != m_marks.end() ? it->second : 0;
        }
        marks[id] = mark;
    }
    m_marks = std::move(marks);
}

void CScheduleEvent::CollectAttendeeChanges(const CIDList& ids)
{
    int32_t ownID = 0;
    const bool haveOwn = CurrentUserNameID(ownID);
    CollectAttendeeChanges(ids, haveOwn ? std::optional<int32_t>(ownID) : std::nullopt);
}

// Sets the mark of each attendee but the user to whether ids contains it. It writes into the
// existing map, so the user's own mark stays as UpdateReminderMarks left it. With attendees 4, 7
// and 9, own id 7 and ids {9}, 4 becomes 0, 9 becomes 1 and 7 is not touched.
void CScheduleEvent::CollectAttendeeChanges(const CIDList& ids, std::optional<int32_t> ownID)
{
    for (int32_t id : m_attendees) {
        if (ownID && id == *ownID)
            continue;
        m_marks[id] = ids.Contains(id) ? 1 : 0;
    }
}

// Gives each server once, in the order its first attendee comes. Attendees whose name can't be
// found or has no server add nothing.
std::vector<std::string> CScheduleEvent::AttendeeServerNames() const
{
    std::vector<std::string> servers;
    for (int32_t id : m_attendees) {
        TAutoPtr<CScheduleName> name;
        name.Reset(FindNameOrNull(id));
        if (name == nullptr)
            continue;
        // A server removed at the start is still the name's: its changes
        // wait for it as for a server away.
        const std::string server = name->ServerOrFormer();
        if (server.empty())
            continue;
        if (std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    }
    return servers;
}

// An attendee whose name can't be found counts as no, so a missing data service gives false.
bool CScheduleEvent::NamesAServerNotKnown() const
{
    return std::any_of(m_attendees.begin(), m_attendees.end(), [this](int32_t id) {
        TAutoPtr<CScheduleName> name;
        name.Reset(FindNameOrNull(id));
        return name != nullptr && name->FormerServerNotKnown();
    });
}

std::vector<std::string> CScheduleEvent::GetServersToSend() const
{
    IScheduleServer* service = CurrentScheduleServer();
    return service != nullptr ? service->GetServersToSend(*this) : std::vector<std::string>();
}

std::vector<std::string> CScheduleEvent::CollectServerNames()
{
    IScheduleServer* service = CurrentScheduleServer();
    return service != nullptr ? service->ResetServersToSend(*this) : std::vector<std::string>();
}

// Without a data service there is no list that could hold the name, and the answer is true.
bool CScheduleEvent::RemoveServerName(const std::string& serverName)
{
    IScheduleServer* service = CurrentScheduleServer();
    return service == nullptr || service->RemoveServerToSend(*this, serverName);
}

// With collect the service's list is made anew before sending, else the list it has is used. That
// happens before the application is looked for, so the list is renewed even when there is nothing
// to send through.
void CScheduleEvent::SendPendingChange(bool collect)
{
    // The list as made here: a worker confirming an earlier change may take a
    // server off the service's list at once, and this change must still go
    // there. A copy either way: a send may answer at once.
    const std::vector<std::string> servers = collect ? CollectServerNames() : GetServersToSend();
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        return;
    for (const std::string& serverName : servers) {
        // What to send is decided inside the callback, by the event's state at the time it runs. A
        // deletion needs only the unique id; the other two hand over the whole event.
        SendWhenConnected(*app, serverName, [this](IRemoteServer& remote) {
            if (m_reconcileState == RS_Created)
                remote.SendCreateEvent(*this);
            else if (m_deleted)
                remote.SendDeleteEvent(m_info.GetUniqueID());
            else
                remote.SendUpdateEvent(*this);
        });
    }
}

// Gives an empty string for no agenda, one that can't be turned into text, or one without bytes.
std::string CScheduleEvent::GetAgendaText() const
{
    if (!m_agenda.HasData())
        return std::string();
    DataDesc desc;
    m_agenda.GetDescriptor(desc, false);
    DataDesc text;
    const DataDesc* source = &desc;
    // A descriptor that is text already is used as it is; anything else is converted into a second
    // one, which source then points to. Both live to the end of the method because source only
    // borrows them.
    if (desc.GetType() != kDescText) {
        if (desc.CoerceDescriptor(kDescText, text) != kDescOk)
            return std::string();
        source = &text;
    }
    const char* chars = reinterpret_cast<const char*>(source->GetData());
    if (chars == nullptr)
        return std::string();
    // The length comes from the descriptor, so the bytes need no terminator.
    return TextOfBuffer(chars, static_cast<size_t>(source->GetDataSize()));
}

void CScheduleEvent::SetAgendaText(const std::string& text)
{
    // The descriptor travels in the event's stream as it is: it holds the
    // outside bytes, which GetAgendaText reads back.
    const std::string bytes = TextForOutside(text);
    DataDesc desc;
    // Empty text leaves the descriptor as constructed, so the agenda is replaced by a blank one
    // rather than by text of length zero.
    if (!bytes.empty())
        desc.SetData(kDescText, bytes.data(), static_cast<int32_t>(bytes.size()));
    m_agenda.SetDescriptor(desc);
}

// The label found by id wins; the label record counts only when there is no id or the id leads to
// nothing. Red 255, green 128 and blue 0 give 0x020080FF.
uint32_t CScheduleEvent::GetLabelColor() const
{
    if (m_labelID != 0) {
        TAutoPtr<CLabel> label;
        label.Reset(FindLabelOrNull(m_labelID));
        if (label != nullptr)
            return kPaletteRelative | (static_cast<uint32_t>(label->GetColorBlue() & 0xFF) << 16) |
                   (static_cast<uint32_t>(label->GetColorGreen() & 0xFF) << 8) |
                   static_cast<uint32_t>(label->GetColorRed() & 0xFF);
    }
    if (m_labelRecord.HasData()) {
        DataDesc record;
        m_labelRecord.GetDescriptor(record, false);
        // The record's components have 16 bits, so the upper byte of each is taken: 0x8000 becomes
        // 0x80.
        RGBColor16 color;
        if (record.GetRecordColor(kLabelColorKey, color))
            return kPaletteRelative | (static_cast<uint32_t>(color.blue >> 8) << 16) |
                   (static_cast<uint32_t>(color.green >> 8) << 8) | static_cast<uint32_t>(color.red >> 8);
    }
    return kNoLabelColor;
}

// Looks in the same order as GetLabelColor, so that text and colour come from the same source
// where the record has both. A label found by id is used even if its name is empty.
std::string CScheduleEvent::GetLabelText() const
{
    if (m_labelID != 0) {
        TAutoPtr<CLabel> label;
        label.Reset(FindLabelOrNull(m_labelID));
        if (label != nullptr)
            return label->GetLabelName();
    }
    if (m_labelRecord.HasData()) {
        DataDesc record;
        m_labelRecord.GetDescriptor(record, false);
        // One more than the length passed to GetRecordText, to leave room for the terminator.
        char name[CScheduleEventInfo::kMaxTextLength + 1];
        if (record.GetRecordText(kLabelNameKey, name, CScheduleEventInfo::kMaxTextLength))
            return name;
    }
    return LoadStringResource(kNoneItemText);
}

int64_t CScheduleEvent::GetLastEndTime() const
{
    // A series is answered from its until time and the event's length without walking the rule:
    // until 10000 and a length of 3600 give 13600. The sum saturates so that a far-off until can't
    // wrap round to an early time.
    if (m_info.IsRecurring())
        return SaturatingAdd(m_info.GetRecurrence().GetUntil(), m_info.GetDuration());
    return m_info.GetEnd();
}

bool CScheduleEvent::OverlapsRange(int64_t rangeStart, int64_t rangeEnd, int16_t basis) const
{
    // The basis is changed on a copy, as the range may be given in another one than the event's
    // own, which must stay as it is.
    CScheduleEventInfo info(m_info);
    info.SetTimeBasis(basis);
    // The event's own span is tried first; the rule is expanded only when that misses the range,
    // and a single occurrence inside it settles the answer.
    if (OccurrenceMeetsRange(info.GetStart(), info.GetEnd(), rangeStart, rangeEnd))
        return true;
    if (!info.IsRecurring())
        return false;
    RecurInstance instance;
    return info.GetInstances(CDateTime(rangeStart), CDateTime(rangeEnd), instance);
}

void CScheduleEvent::WriteForm(IQDStream& stream, int32_t mode, bool keptLinks) const
{
    if (m_owner == nullptr)
        throw std::logic_error("an event is written without an owner");

    stream.WriteLong(kStreamTag);
    m_info.Write(stream);
    stream.WriteShort(m_reconcileState);

    TAutoPtr<CLabel> label;
    if (m_labelID != 0)
        label.Reset(FindLabelOrNull(m_labelID));
    // The flag tells whether the label was found, not whether there is an id; an id that leads to
    // nothing must not announce a label that doesn't follow.
    stream.WriteBool(label != nullptr);
    if (label != nullptr)
        label->Write(stream);

    // Written from a copy, so this const event's own blob is not involved in the write.
    CDataDescBlob agenda(m_agenda);
    agenda.Write(stream);

    stream.WriteLong(m_owner->GetID());
    stream.WriteLong(m_attendees.GetCount());
    for (int32_t id : m_attendees) {
        TAutoPtr<CScheduleName> name;
        name.Reset(FindNameOrNull(id));
        // The reader expects n names: a lost one goes out as the owner.
        CScheduleName* written = name != nullptr ? name.get() : m_owner.get();
        written->WriteEx(stream, mode);
        // The attendee's mark: it goes out as unmarked whatever m_marks holds, and ReadEx takes it
        // as such.
        stream.WriteBool(false);
    }
    m_owner->WriteEx(stream, mode);
    CScheduleName* modifier = m_lastModifiedBy != nullptr ? m_lastModifiedBy.get() : m_owner.get();
    modifier->WriteEx(stream, mode);

    // The server's links to contacts the cache does not hold go back as they
    // came: nobody here could have removed them.
    const std::vector<std::string> unheld = keptLinks ? UnheldContactsToSend() : std::vector<std::string>{};
    // The count covers both loops below, including links whose contact is lost. Three links, one
    // of them lost, and two unheld ids give 5, and the lost one follows as a length of 0, which
    // ReadEx skips.
    stream.WriteLong(static_cast<int32_t>(m_linkedContacts.GetCount() + unheld.size()));
    for (int32_t id : m_linkedContacts) {
        TAutoPtr<CContact> contact;
        contact.Reset(FindContactOrNull(id));
        if (contact != nullptr)
            WriteStreamText(stream, TruncateText(contact->UniqueID, kMaxContactIDLength));
        else
            stream.WriteLong(0);
    }
    for (const std::string& uniqueID : unheld)
        WriteStreamText(stream, uniqueID);
}

std::vector<std::string> CScheduleEvent::UnheldContactsToSend() const
{
    // An event not stored yet (no id) has none kept: its form then needs no
    // data service.
    std::vector<std::string> kept;
    // A list set by ReadEx or CopyFrom wins even when empty; only an unset one sends the method to
    // the service's kept parts.
    if (m_unheldContacts)
        kept = *m_unheldContacts;
    else if (m_id != 0)
        for (const KeptPart& part : TheScheduleServer().GetKeptParts(kKeptOfEvent, m_id))
            if (part.Part == kKeptLink)
                kept.push_back(part.Bytes);
    // One the cache holds by now is among the event's own links, or was
    // unlinked here. One longer than a server may send came from another
    // build or a damaged file: sent, it would make the whole form unreadable.
    std::vector<std::string> unheld;
    // Each id passes only if it is short enough in outside bytes, still unknown to the cache and
    // not yet in the result. It is moved out only after these tests, and kept is a local copy, so
    // the event's own list stays whole.
    for (std::string& uniqueID : kept)
        if (TextForOutside(uniqueID).size() <= kMaxContactIDLength &&
            TheScheduleServer().GetContactIDByUniqueID(uniqueID) == 0 &&
            std::find(unheld.begin(), unheld.end(), uniqueID) == unheld.end())
            unheld.push_back(std::move(uniqueID));
    return unheld;
}

void CScheduleEvent::Read(IQDStream& stream)
{
    ReadEx(stream, false);
}

// Everything is read into locals and taken over at the end, so short or malformed input leaves the
// event's members as they were. Names and labels added to the cache on the way stay there.
void CScheduleEvent::ReadEx(IQDStream& stream, bool outsideInput)
{
    IScheduleServer& server = TheScheduleServer();
    const MailAddress attendeeMail = outsideInput ? MailAddress::lookOnly : MailAddress::take;
    const MailAddress otherMail = outsideInput ? MailAddress::lookOnly : MailAddress::keep;

    stream.ReadLong();  // tag
    CScheduleEventInfo info(m_info);
    info.Read(stream);
    stream.ReadShort();  // the event keeps its own reconcile state

    int32_t labelID = 0;
    // The label is read in full even if it can't be used, since the agenda follows right behind
    // it. A label neither known nor addable leaves the id at 0.
    if (stream.ReadBool()) {
        TAutoPtr<CLabel> scratch;
        scratch.Reset(new CLabel);
        scratch->Read(stream);
        int32_t id = 0;
        if (server.GetLabelIDByUniqueIDAndServer(scratch->GetUniqueID(), scratch->GetServerName(), id))
            labelID = id;
        else if (FindServerID(scratch->GetServerName(), id) && id != 0 && server.AddLabel(*scratch))
            // Not in the catalogue yet: the event's copy stands until the
            // server's catalogue arrives and replaces it by unique number.
            labelID = scratch->GetID();
    }

    CDataDescBlob agenda;
    agenda.Read(stream);
    stream.ReadLong();  // owner id: the owner follows in full

    const int32_t count = stream.ReadLong();
    if (count < 0 || count > kMaxAttendees)
        throw ArchiveError(ArchiveError::badLength, "attendee count out of range");
    // Checks that the bytes for the claimed count can be there before any name is read: each
    // attendee takes at least 100 bytes of name and 1 of mark, so 10 need 1010.
    stream.Require(static_cast<uint64_t>(count) * (kMinNameBytes + 1));
    CIDList attendees;
    std::map<int32_t, int16_t> marks;
    // A name that cannot be held refuses the event once it is read whole, so
    // that a batch reads on past it.
    std::string refused;
    const auto readName = [&](MailAddress mail, const char* role) -> CScheduleName* {
        // Only a refusal is held back; any other error ends the read at once. If several names are
        // refused, the message of the last one is reported.
        try {
            return ReadLocalName(stream, server, mail);
        } catch (const CRefusedObject& error) {
            refused = std::string(role) + " name: " + error.what();
            return nullptr;
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        TAutoPtr<CScheduleName> name;
        name.Reset(readName(attendeeMail, "an attendee's"));
        // Read before the test for a missing name; skipping it would shift every later field by
        // the mark.
        const bool marked = stream.ReadBool();
        if (!name)
            continue;  // outside input: a name the cache lacks is left out
        const int32_t id = name->GetID();
        attendees.Add(id);
        marks[id] = marked ? 1 : 0;
    }

    // Owner first, then last modifier, as WriteForm puts them. With outside input either may come
    // out null, and an event without an owner can't be written again.
    TAutoPtr<CScheduleName> owner;
    owner.Reset(readName(otherMail, "owner's"));
    TAutoPtr<CScheduleName> modifier;
    modifier.Reset(readName(otherMail, "last modifier's"));

    const int32_t contactCount = stream.ReadLong();
    if (contactCount < 0)
        throw ArchiveError(ArchiveError::badLength, "contact count is negative");
    // Four bytes is the least a link takes, the length of an empty id.
    stream.Require(static_cast<uint64_t>(contactCount) * 4);
    CIDList contacts;
    std::vector<std::string> unresolved;
    for (int32_t i = 0; i < contactCount; ++i) {
        const std::string uniqueID = ReadStreamText(stream, kMaxContactIDLength);
        if (uniqueID.empty())
            continue;  // the writer had lost that contact
        TAutoPtr<CContact> contact;
        contact.Reset(server.GetContactByUniqueID(uniqueID));
        if (contact != nullptr)
            contacts.Add(contact->GetID());
        else
            unresolved.push_back(uniqueID);
    }

    // Nothing is left to read from here on, so the members are replaced together.
    m_info = std::move(info);
    m_labelID = labelID;
    // The old record would otherwise show through in GetLabelColor and GetLabelText when the new
    // event has no label.
    m_labelRecord.SetDescriptor(DataDesc::Null());
    m_agenda = std::move(agenda);
    m_attendees = std::move(attendees);
    m_marks = std::move(marks);
    m_owner = std::move(owner);
    m_lastModifiedBy = std::move(modifier);
    m_linkedContacts = std::move(contacts);
    // Set even when empty, which tells UnheldContactsToSend to use this list and not the parts
    // stored for the event earlier.
    m_unheldContacts = unresolved;
    m_unresolvedContacts = std::move(unresolved);
    // Thrown after the members were replaced: the caller gets the refusal while the event already
    // holds the new contents without the refused names.
    if (!refused.empty())
        throw CRefusedObject(refused);
}
