#include "comm/SentChanges.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>

#include "cache/ScheduleServer.h"
#include "comm/WorkerHelpers.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DBObject.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/StreamText.h"
#include "platform/Archive.h"
#include "platform/TextEncoding.h"

namespace worker {

static_assert(kSentEvent == DBOT_Event && kSentContact == DBOT_Contact && kSentAlarm == DBOT_Alarm);

namespace {

// Two 64-bit FNV-1a sums with different starts, as 32 hex digits.
std::string Digest(const std::vector<uint8_t>& bytes)
{

    uint64_t first = 0xcbf29ce484222325ull;
    uint64_t second = 0x84222325cbf29ce4ull;
    for (uint8_t byte : bytes) {
        first = (first ^ byte) * 0x100000001b3ull;
        second = (second ^ static_cast<uint8_t>(byte + 0x5a)) * 0x100000001b3ull;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint64_t sum : {first, second})
        for (int shift = 60; shift >= 0; shift -= 4)
            text += kHex[(sum >> shift) & 0xF];
    return text;
}

// The links read that the cache holds by now, as cached ids. The rest stay
// in the copy's form by unique id, after its own links, as its sends carry
// the server's links to objects not held.
void AddHeldLinks(const std::vector<std::string>& uniqueIDs, CIDList& ids, bool events)
{
    IScheduleServer& service = Service();
    for (const std::string& uniqueID : uniqueIDs) {
        const int32_t id = events ? service.GetEventIDByUniqueID(uniqueID) : service.GetContactIDByUniqueID(uniqueID);
        if (id != 0)
            ids.Add(id);
    }
}

// Read back as a server's copy is: with the long form of its names, which
// the server gives them.
template <class Object>
bool ReadBack(const Object& object, Object& copy)
{
    MemoryArchive written;
    {
        CQDStream stream(&written);
        object.WriteEx(stream, 1);
    }
    written.Flush();
    const std::vector<uint8_t> bytes = written.Detach();
    try {
        MemoryArchive archive(bytes.data(), bytes.size());
        CQDStream stream(&archive);
        copy.Read(stream);
    } catch (const ArchiveError&) {
        return false;
    }
    return true;
}

}  // namespace

std::string ReadForm(CScheduleEvent& fetched)
{
    CIDList ids;
    AddHeldLinks(fetched.GetUnresolvedContacts(), ids, false);
    fetched.GetUnresolvedContacts().clear();
    for (int32_t id : ids)
        fetched.GetLinkedContacts().Add(id);
    fetched.GetInfo().SetRevision(0);
    fetched.SetReconcileState(0);
    return Digest(StreamBytes(fetched));
}

std::string ReadForm(CContact& fetched)
{
    CIDList ids = fetched.LinkedEventIDs;
    AddHeldLinks(fetched.UnresolvedLinkedEvents, ids, true);
    fetched.UnresolvedLinkedEvents.clear();
    fetched.LinkedEventIDs = ids;
    fetched.Revision = 0;
    fetched.Reconciled = 0;
    return Digest(StreamBytes(fetched));
}

std::string SentForm(const CScheduleEvent& event, const std::string& serverName)
{
    (void)serverName;
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    if (!ReadBack(event, *copy))
        return kNoForm;
    // As a fetch leaves it.
    copy->GetInfo().RoundTimesToMinutes();
    return ReadForm(*copy);
}

std::string SentForm(const CAlarm& alarm)
{
    CAlarm& cleared = const_cast<CAlarm&>(alarm);
    const int32_t revision = cleared.Revision;
    const int16_t state = cleared.Reconciled;
    cleared.Revision = 0;
    cleared.Reconciled = 0;
    std::string form = Digest(StreamBytes(cleared));
    cleared.Revision = revision;
    cleared.Reconciled = state;
    return form;
}

std::string SentForm(const CContact& contact, const std::string& serverName)
{
    TAutoPtr<CContact> copy;
    copy.Reset(new CContact());
    if (!ReadBack(contact, *copy))
        return kNoForm;
    BindReceivedCategory(*copy, serverName);
    // The long form leaves the password behind; the server keeps it.
    copy->MyPassword = contact.MyPassword;
    return ReadForm(*copy);
}

namespace {

// A create's record carries its origin after the form and a blank, as a
// transfer's carries what it is.
constexpr const char* kMadeMark = " made";
constexpr const char* kMovedMark = " moved";
// An answered transfer's record carries the revision its answer gave after
// this mark and a blank.
constexpr const char* kAnsweredMark = " at";

// A number a record of ours wrote (std::to_string), read whole or not at all:
// a damaged record ("5x", " 5", one past the range) names no revision.
std::optional<int32_t> RecordedNumber(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The name a transfer's record says the contact went to (after the mark and
// a blank); nullopt for a record of another kind.
std::optional<int32_t> MovedTo(const std::string& record)
{
    const size_t mark = record.find(' ');
    const size_t length = std::strlen(kMovedMark);
    if (mark == std::string::npos || record.compare(mark, length, kMovedMark) != 0)
        return std::nullopt;
    const size_t rest = mark + length;
    if (rest == record.size())
        return 0;
    if (record[rest] != ' ')
        return std::nullopt;
    // An answered transfer's record goes on with its revision.
    std::string_view name(record);
    name = name.substr(rest + 1);
    return RecordedNumber(name.substr(0, name.find(' ')));
}

// The revision an answered transfer's record carries; nullopt for any other.
std::optional<int32_t> AnsweredAt(const std::string& record)
{
    const std::string mark = std::string(kAnsweredMark) + " ";
    const size_t at = record.find(mark);
    if (at == std::string::npos || !MovedTo(record))
        return std::nullopt;
    return RecordedNumber(std::string_view(record).substr(at + mark.size()));
}

}  // namespace

void NoteSent(int16_t kind, const std::string& uniqueID, const std::string& serverName, const std::string& form)
{
    Service().NoteChangeSent(kind, uniqueID, serverName, form);
}

void NoteCreateSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                    const std::string& form)
{
    NoteSent(kind, uniqueID, serverName, form + kMadeMark);
}

bool WhileStillHere(int16_t kind, const std::string& uniqueID, const std::function<void()>& note)
{
    IScheduleServer& service = Service();
    const bool event = kind == kSentEvent;
    const auto hold = event ? service.HoldEvents() : service.HoldContacts();
    const int32_t id = event ? service.GetEventIDByUniqueID(uniqueID) : service.GetContactIDByUniqueID(uniqueID);
    if (id == 0)
        return false;
    note();
    return true;
}

namespace {

std::string NoteMoved(const std::string& uniqueID, const std::string& form, CScheduleName* target,
                      const std::string& serverName)
{
    const std::string record = form + kMovedMark + " " + std::to_string(target != nullptr ? target->GetID() : 0);
    NoteSent(kSentContact, uniqueID, serverName, record);
    return record;
}

}  // namespace

std::string NoteTransferSent(const CContact& contact, CScheduleName* target, const std::string& serverName)
{
    TAutoPtr<CContact> moved;
    moved.Reset(new CContact());
    if (!ReadBack(contact, *moved))
        return {};
    moved->MyPassword = contact.MyPassword;
    moved->SetOwner(target);
    // The time is the server's: no form holds it.
    moved->OwnerChangedOn = 0;
    return NoteMoved(contact.UniqueID, SentForm(*moved, serverName), target, serverName);
}

std::string NoteTransferOfServersCopy(CContact& fetched, CScheduleName* target, const std::string& serverName)
{
    fetched.SetOwner(target);
    fetched.OwnerChangedOn = 0;
    const std::string form = ReadForm(fetched);
    if (form == kNoForm)
        return {};
    return NoteMoved(fetched.UniqueID, form, target, serverName);
}

namespace {

// The contact's records on that server become kept.
void KeepOnly(const std::string& uniqueID, const std::string& serverName, const std::vector<std::string>& kept)
{
    // One write: an end between the settle and the notes would lose the
    // record of an update the server may hold, and its copy would then read
    // as another's change.
    const std::unique_ptr<CStoreBatch> batch = Service().BeginStoreBatch(DBOT_Contact);
    Service().SettleChangesSent(kSentContact, uniqueID, serverName);
    for (const std::string& other : kept)
        Service().NoteChangeSent(kSentContact, uniqueID, serverName, other);
    batch->Commit();
}

}  // namespace

void ForgetTransfer(const std::string& uniqueID, const std::string& serverName, const std::string& record)
{
    std::vector<std::string> kept = Service().GetChangesSent(kSentContact, uniqueID, serverName);
    // One of the same form may be an earlier transfer's, which stays.
    const auto it = std::find(kept.begin(), kept.end(), record);
    if (record.empty() || it == kept.end())
        return;
    kept.erase(it);
    KeepOnly(uniqueID, serverName, kept);
}

void EndEarlierTransfers(const std::string& uniqueID, const std::string& serverName, const std::string& record,
                         int32_t revision)
{
    const std::vector<std::string> onRecord = Service().GetChangesSent(kSentContact, uniqueID, serverName);
    std::vector<std::string> kept;
    bool recordKept = false;
    for (const std::string& sent : onRecord) {
        if (sent == record && !recordKept) {
            recordKept = true;
            kept.push_back(sent + kAnsweredMark + " " + std::to_string(revision));
        } else if (!MovedTo(sent)) {
            kept.push_back(sent);
        }
    }
    if (recordKept)
        KeepOnly(uniqueID, serverName, kept);
}

bool IsTransferSent(CContact& fetched, const std::string& serverName)
{
    const std::vector<std::string> onRecord = Service().GetChangesSent(kSentContact, fetched.UniqueID, serverName);
    // An answered transfer's record is the only one of its kind its answer
    // left: any other transfer on record went after it.
    const auto transfers = std::count_if(onRecord.begin(), onRecord.end(),
                                         [](const std::string& record) { return MovedTo(record).has_value(); });
    const int32_t revision = static_cast<int32_t>(fetched.Revision);
    std::vector<std::string> moved;
    for (const std::string& record : onRecord) {
        if (!MovedTo(record))
            continue;
        // Once a later one may have arrived and replaced it, what the
        // answered one made is ours only at the revision its answer gave.
        const std::optional<int32_t> answeredAt = AnsweredAt(record);
        if (answeredAt && transfers > 1 && *answeredAt != revision)
            continue;
        moved.push_back(record.substr(0, record.find(' ')));
    }
    if (moved.empty())
        return false;
    const int64_t changedOn = fetched.OwnerChangedOn;
    const int16_t state = fetched.Reconciled;
    fetched.OwnerChangedOn = 0;
    const std::string form = ReadForm(fetched);
    fetched.OwnerChangedOn = changedOn;
    fetched.Revision = revision;
    fetched.Reconciled = state;
    return form != kNoForm && std::find(moved.begin(), moved.end(), form) != moved.end();
}

std::vector<std::string> Unanswered(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    std::vector<std::string> forms = Service().GetChangesSent(kind, uniqueID, serverName);
    for (std::string& form : forms)
        form = form.substr(0, form.find(' '));
    return forms;
}

CreateOrigin UnansweredCreateOrigin(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    if (kind == kSentContact &&
        !Service().GetChangesSent(kEarlierCreateContactKind, uniqueID, std::string()).empty())
        return CreateOrigin::Unknown;
    for (const std::string& record : Service().GetChangesSent(kind, uniqueID, serverName))
        if (EndsWith(record, kMadeMark))
            return CreateOrigin::Made;
    return CreateOrigin::Unknown;
}

void SettleEarlierCreate(const std::string& uniqueID)
{
    if (!Service().GetChangesSent(kEarlierCreateContactKind, uniqueID, std::string()).empty())
        Service().SettleChangesSent(kEarlierCreateContactKind, uniqueID, std::string());
}

void Settle(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    Service().SettleChangesSent(kind, uniqueID, serverName);
}

std::unordered_set<std::string> WithSendsOnRecord(int16_t kind)
{
    const std::vector<std::string> ids = Service().GetChangesSentOfKind(kind);
    return {ids.begin(), ids.end()};
}

bool OnSeveralServers(const CScheduleEvent& event)
{
    // Most events have one name: no name is looked up for them.
    return event.GetAttendees().size() > 1 && event.AttendeeServerNames().size() > 1;
}

int32_t RevisionOn(const CScheduleEvent& event, const std::string& serverName)
{
    const std::vector<std::string> kept =
        Service().GetChangesSent(kServerRevisionKind, event.GetInfo().GetUniqueID(), serverName);
    // The record is the revision, or the revision, a blank and the form of
    // ours the server holds at it. One whose revision does not read whole is
    // as none: the event's own field.
    const std::optional<int32_t> revision =
        kept.empty() ? std::nullopt : RecordedNumber(std::string_view(kept.front()).substr(0, kept.front().find(' ')));
    return revision ? *revision : event.GetInfo().GetRevision();
}

std::unordered_set<std::string> WithRevisionsPerServer() { return WithSendsOnRecord(kServerRevisionKind); }

void NoteRevisionOn(const CScheduleEvent& event, const std::string& serverName, int32_t revision)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (!OnSeveralServers(event)) {
        // Its names may have left the other server: the field is the truth.
        if (Service().HasChangesSent(kServerRevisionKind, uniqueID))
            Service().SettleChangesSent(kServerRevisionKind, uniqueID, serverName);
        return;
    }
    Service().ReplaceChangesSent(kServerRevisionKind, uniqueID, serverName, std::to_string(revision));
}

// The revision's record carries the held form after the number and a blank.
void NoteHeldOn(const CScheduleEvent& event, const std::string& serverName, int32_t revision,
                const std::string& form)
{
    if (!OnSeveralServers(event) || form == kNoForm)
        return;
    Service().ReplaceChangesSent(kServerRevisionKind, event.GetInfo().GetUniqueID(), serverName,
                                 std::to_string(revision) + " " + form);
}

bool NothingPendingOn(const CScheduleEvent& event, const std::string& serverName)
{
    const std::vector<std::string> kept =
        Service().GetChangesSent(kServerRevisionKind, event.GetInfo().GetUniqueID(), serverName);
    if (kept.empty())
        return false;
    const size_t blank = kept.front().find(' ');
    if (blank == std::string::npos)
        return false;
    const std::string form = SentForm(event, serverName);
    return form != kNoForm && kept.front().compare(blank + 1, std::string::npos, form) == 0;
}

std::string ServerHoldingOurs(const CScheduleEvent& event, const std::string& serverName)
{
    if (!OnSeveralServers(event))
        return std::string();
    for (const std::string& server : event.AttendeeServerNames())
        if (server != serverName && NothingPendingOn(event, server))
            return server;
    return std::string();
}

namespace {

constexpr const char* kLookedMark = " looked";

}  // namespace

bool AwaitLook(const std::string& uniqueID, const std::string& serverName, const std::string& holder)
{
    const std::vector<std::string> noted = Service().GetChangesSent(kAwaitsLookKind, uniqueID, serverName);
    if (!noted.empty() && noted.front() == holder + kLookedMark) {
        Service().SettleChangesSent(kAwaitsLookKind, uniqueID, serverName);
        return false;
    }
    Service().ReplaceChangesSent(kAwaitsLookKind, uniqueID, serverName, holder);
    return true;
}

std::vector<std::string> LookedOn(const CScheduleEvent& event, const std::string& holder)
{
    std::vector<std::string> waiting;
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (!Service().HasChangesSent(kAwaitsLookKind, uniqueID))
        return waiting;
    for (const std::string& server : event.AttendeeServerNames()) {
        const std::vector<std::string> noted = Service().GetChangesSent(kAwaitsLookKind, uniqueID, server);
        if (noted.empty() || noted.front() != holder)
            continue;
        Service().ReplaceChangesSent(kAwaitsLookKind, uniqueID, server, holder + kLookedMark);
        waiting.push_back(server);
    }
    return waiting;
}

namespace {

// The event's records of that kind go, under each server of its names.
// Every server noted, also one no longer among the event's names' servers.
void SettleForEachServer(const CScheduleEvent& event, int16_t kind)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    for (const std::string& server : Service().GetServersWithChangesSent(kind, uniqueID))
        Service().SettleChangesSent(kind, uniqueID, server);
}

}  // namespace

void ForgetLooks(const CScheduleEvent& event) { SettleForEachServer(event, kAwaitsLookKind); }

namespace {

bool DeleteStandsOn(const std::string& uniqueID, const std::string& serverName)
{
    return DeleteStands(Service().GetChangesSent(kDeletedOnServerKind, uniqueID, serverName));
}

// The note of a delete the user was told of for our change of that form.
std::string ToldNote(const std::string& form) { return std::string(kDeletedOnServerForm) + " " + form; }

}  // namespace

std::vector<std::string> ServersHolding(const CScheduleEvent& event)
{
    std::vector<std::string> servers = event.AttendeeServerNames();
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (servers.size() > 1 && Service().HasChangesSent(kDeletedOnServerKind, uniqueID))
        std::erase_if(servers, [&](const std::string& server) { return DeleteStandsOn(uniqueID, server); });
    return servers;
}

bool HeldElsewhere(const CScheduleEvent& event, const std::string& serverName)
{
    if (!OnSeveralServers(event))
        return false;
    const std::vector<std::string> holding = ServersHolding(event);
    return std::any_of(holding.begin(), holding.end(), [&](const std::string& server) { return server != serverName; });
}

void DeletedOn(const CScheduleEvent& event, const std::string& serverName, const std::string& toldForm)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    Settle(kSentEvent, uniqueID, serverName);
    ForgetPerServer(uniqueID, serverName);
    Service().ReplaceChangesSent(kDeletedOnServerKind, uniqueID, serverName,
                                 toldForm.empty() || toldForm == kNoForm ? std::string(kDeletedOnServerForm)
                                                                         : ToldNote(toldForm));
}

void ForgetDeletes(const CScheduleEvent& event) { SettleForEachServer(event, kDeletedOnServerKind); }

bool ToldOfDelete(const CScheduleEvent& event, const std::string& serverName, const std::string& form)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    const std::string anyTold = ToldNote(std::string());
    const std::string told = ToldNote(form);
    for (const std::string& server : Service().GetServersWithChangesSent(kDeletedOnServerKind, uniqueID)) {
        const std::vector<std::string> notes = Service().GetChangesSent(kDeletedOnServerKind, uniqueID, server);
        if (notes.empty())
            continue;
        if (server == serverName ? notes.front().starts_with(anyTold) : form != kNoForm && notes.front() == told)
            return true;
    }
    return false;
}

void NoteNamedAgain(const CScheduleEvent& edited)
{
    IScheduleServer& service = Service();
    if (edited.GetID() == 0)
        return;
    // The event as the cache holds it: the edited object may be a window's,
    // read while the create travelled, still saying "created" (or under the
    // unique id the server refused) once the create was answered.
    TAutoPtr<CScheduleEvent> now;
    now.Reset(service.GetEvent(edited.GetID()));
    if (!now)
        return;
    const std::string uniqueID = now->GetInfo().GetUniqueID();
    // A create still going out goes to every server of its names as they are.
    if (now->GetReconcileState() == RS_Created)
        return;
    const auto serverOf = [&](int32_t id) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        return name ? name->ServerOrFormer() : std::string();
    };
    CIDList stored;
    service.GetStoredAttendees(edited.GetID(), stored);
    std::set<std::string> storedServers;
    for (int32_t id : stored)
        storedServers.insert(serverOf(id));
    std::set<std::string> editedServers;
    for (int32_t id : edited.GetAttendees()) {
        const std::string server = serverOf(id);
        editedServers.insert(server);
        if (stored.Contains(id) || server.empty())
            continue;
        // A server none of the stored event's names is on has no copy to
        // update (or one that is to go): it gets the event made, as where a
        // delete stands.
        if (!storedServers.count(server) || DeleteStandsOn(uniqueID, server) || LeftOn(uniqueID, server))
            service.ReplaceChangesSent(kDeletedOnServerKind, uniqueID, server, kMadeAgainForm);
    }
    for (const std::string& server : storedServers) {
        if (server.empty() || editedServers.count(server))
            continue;
        const std::vector<std::string> notes = service.GetChangesSent(kDeletedOnServerKind, uniqueID, server);
        if (DeleteStands(notes))
            continue;
        // A create still to go there: nothing there to take off.
        if (!notes.empty() && notes.front() == kMadeAgainForm)
            service.SettleChangesSent(kDeletedOnServerKind, uniqueID, server);
        else
            service.ReplaceChangesSent(kDeletedOnServerKind, uniqueID, server, kLeftForm);
    }
}

bool LeftOn(const std::string& uniqueID, const std::string& serverName)
{
    const std::vector<std::string> notes = Service().GetChangesSent(kDeletedOnServerKind, uniqueID, serverName);
    return !notes.empty() && notes.front() == kLeftForm;
}

bool MadeAgainOn(const std::string& uniqueID, const std::string& serverName)
{
    const std::vector<std::string> notes = Service().GetChangesSent(kDeletedOnServerKind, uniqueID, serverName);
    return !notes.empty() && notes.front() == kMadeAgainForm;
}

void LooksGoneWith(const std::string& holder)
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr || app->GetScheduleServer() == nullptr)
        return;
    for (const std::string& uniqueID : Service().GetChangesSentOfKind(kAwaitsLookKind)) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(Service().GetEventByUniqueID(uniqueID));
        if (!event)
            continue;
        for (const std::string& server : event->AttendeeServerNames()) {
            const std::vector<std::string> noted = Service().GetChangesSent(kAwaitsLookKind, uniqueID, server);
            if (!noted.empty() && noted.front() == holder)
                SendWhenConnected(*app, server, [&](IRemoteServer& remote) { remote.SendUpdateEvent(*event); });
        }
    }
}

void NoteKeptHere(const CScheduleEvent& event, const std::string& answeredOn, const CScheduleEvent& keptOver)
{
    if (!OnSeveralServers(event))
        return;
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    std::vector<std::pair<std::string, std::string>> notes;
    for (const std::string& server : event.AttendeeServerNames())
        if (server != answeredOn)
            notes.emplace_back(server, SentForm(event, server) + " " + SentForm(keptOver, server));
    // Only where the change is still to go: a server that took it already
    // would never meet the note. Read and noted in one hold: a server's
    // answer settles its note and leaves the list in one too.
    const auto hold = Service().HoldEvents();
    const std::vector<std::string> toSend = event.GetServersToSend();
    for (const auto& [server, note] : notes)
        if (std::find(toSend.begin(), toSend.end(), server) != toSend.end())
            Service().ReplaceChangesSent(kKeptHereKind, uniqueID, server, note);
}

bool KeptHere(const CScheduleEvent& event, const std::string& serverName, const std::string& copyForm)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    const std::vector<std::string> kept = Service().GetChangesSent(kKeptHereKind, uniqueID, serverName);
    if (kept.empty())
        return false;
    Service().SettleChangesSent(kKeptHereKind, uniqueID, serverName);
    // The user saw that copy and decided: what the cache holds since (the
    // change kept, a later edit, another's change made over it and taken)
    // goes over it. A note of an earlier build's run names the change alone.
    const size_t blank = kept.front().find(' ');
    if (blank == std::string::npos)
        return kept.front() != kNoForm && kept.front() == SentForm(event, serverName);
    return kept.front().compare(blank + 1, std::string::npos, kNoForm) != 0 &&
           kept.front().compare(blank + 1, std::string::npos, copyForm) == 0;
}

namespace {

// The copy an earlier build fetched, as the refetch mark notes it
// ("refetch <modified, UTC seconds> <last changer's user name>").
struct FetchedCopy {
    int64_t modifiedUtc = 0;
    std::string user;
};

std::optional<FetchedCopy> FetchedCopyOfNote(const std::string& form)
{
    const std::string prefix = std::string(kRefetchForm) + " ";
    if (form.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    FetchedCopy copy;
    const char* end = form.data() + form.size();
    const auto [at, error] = std::from_chars(form.data() + prefix.size(), end, copy.modifiedUtc);
    if (error != std::errc() || at == end || *at != ' ')
        return std::nullopt;
    // The note holds the name as the cache stores it (its outside bytes).
    copy.user = TextFromOutside(std::string_view(at + 1, static_cast<size_t>(end - (at + 1))));
    return copy;
}

bool SameUser(const CScheduleName* name, const FetchedCopy& copy)
{
    return name != nullptr && !copy.user.empty() && name->GetUser().GetName() == copy.user;
}

// A server's copy that is the one fetched: its modified instant and last
// changer are the ones noted.
bool IsFetchedCopy(const CScheduleEvent& server, const FetchedCopy& fetched)
{
    return fetched.modifiedUtc == server.GetInfo().ModifiedIn(CScheduleEventInfo::kUtcTimes) &&
           SameUser(server.GetLastModifiedBy(), fetched);
}

}  // namespace

void NoteTakenFrom(const CScheduleEvent& event, const std::string& serverName)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (!OnSeveralServers(event)) {
        if (Service().HasChangesSent(kTakenElsewhereKind, uniqueID))
            Service().SettleChangesSent(kTakenElsewhereKind, uniqueID, serverName);
        return;
    }
    for (const std::string& server : ServersHolding(event)) {
        if (server == serverName)
            Service().SettleChangesSent(kTakenElsewhereKind, uniqueID, server);
        else
            Service().ReplaceChangesSent(kTakenElsewhereKind, uniqueID, server, SentForm(event, server));
    }
}

void NoteCopyOfTheOneRevision(const CScheduleEvent& event, const std::string& copyForm, const std::string& serverName)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (copyForm == kNoForm || !OnSeveralServers(event) ||
        !Service().GetServersWithChangesSent(kServerRevisionKind, uniqueID).empty())
        return;
    for (const std::string& server : ServersHolding(event))
        if (server != serverName && Service().GetChangesSent(kTakenElsewhereKind, uniqueID, server).empty())
            Service().ReplaceChangesSent(kTakenElsewhereKind, uniqueID, server, copyForm);
}

std::string ServerOfTheOneRevision(const CScheduleEvent& event, const std::string& serverName)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (!OnSeveralServers(event) || !Service().GetServersWithChangesSent(kServerRevisionKind, uniqueID).empty())
        return std::string();
    for (const std::string& server : ServersHolding(event)) {
        if (server == serverName)
            continue;
        // Not one that waits for this server's look itself.
        const std::vector<std::string> awaits = Service().GetChangesSent(kAwaitsLookKind, uniqueID, server);
        if (awaits.empty() || awaits.front().compare(0, serverName.size(), serverName) != 0)
            return server;
    }
    return std::string();
}

bool TakenElsewhere(const CScheduleEvent& copy, const std::string& serverName, const std::string& copyForm)
{
    const std::string& uniqueID = copy.GetInfo().GetUniqueID();
    const std::vector<std::string> taken = Service().GetChangesSent(kTakenElsewhereKind, uniqueID, serverName);
    const bool known = std::any_of(taken.begin(), taken.end(), [&](const std::string& one) {
        if (const std::optional<FetchedCopy> fetched = FetchedCopyOfNote(one))
            return IsFetchedCopy(copy, *fetched);
        return copyForm != kNoForm && one == copyForm;
    });
    return known;
}

void NoteCreatedOn(const std::string& uniqueID, const std::string& serverName, const std::string& form)
{
    Service().ReplaceChangesSent(kCreatedOnServerKind, uniqueID, serverName, form);
}

std::optional<std::string> CreatedOn(const std::string& uniqueID, const std::string& serverName)
{
    const std::vector<std::string> kept = Service().GetChangesSent(kCreatedOnServerKind, uniqueID, serverName);
    if (kept.empty())
        return std::nullopt;
    return kept.front();
}

std::vector<std::string> ChangeStillAwaited(const CScheduleEvent& event, const std::string& serverName)
{
    std::vector<std::string> awaited;
    if (event.GetReconcileState() == RS_InStep || event.IsDeleted())
        return awaited;
    IScheduleServer& service = Service();
    for (int32_t id : event.GetAttendees()) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        // One whose former server is known waits for it on the list.
        if (name && name->ServerOrFormer().empty()) {
            awaited.emplace_back();
            break;
        }
    }
    if (event.GetReconcileState() != RS_Created)
        return awaited;
    for (const std::string& server : event.AttendeeServerNames())
        if (server != serverName && !CreatedOn(event.GetInfo().GetUniqueID(), server))
            awaited.push_back(server);
    return awaited;
}

void ForgetCreates(const CScheduleEvent& event) { SettleForEachServer(event, kCreatedOnServerKind); }

bool OurCreateChangedHere(const CScheduleEvent& cached, const std::vector<std::string>& known,
                          const std::string& serverName)
{
    const std::string form = SentForm(cached, serverName);
    return form == kNoForm || known.empty() ||
           !std::all_of(known.begin(), known.end(), [&](const std::string& one) { return one == form; });
}

bool RemoveCreateNeverSent(CScheduleEvent& event)
{
    IScheduleServer& service = Service();
    const auto hold = service.HoldEvents();
    if (event.GetReconcileState() != RS_Created)
        return false;
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    if (service.HasChangesSent(kSentEvent, uniqueID) || service.HasChangesSent(kCreatedOnServerKind, uniqueID)) {
        event.SetReconcileState(RS_Deleted);
        return false;
    }
    service.RemoveEvent(event.GetID());
    return true;
}

namespace {

// Takes the state, revision and unique id of the reminder's row as stored
// now into a copy read earlier (an editor opened while its create travelled
// read a create that the worker has marked in step since, or an id the
// server refused as another's, which the row no longer holds). Called inside
// the batch that writes the copy, so that a worker's answer lands before the
// read or after the write. False when the row is gone.
bool TakeStoredState(CAlarm& alarm)
{
    const auto row = std::make_unique<AlarmRow>();
    if (alarm.GetID() == 0 || !Service().GetAlarmRow(alarm.GetID(), *row))
        return false;
    alarm.Reconciled = row->Reconciled;
    alarm.Revision = row->Revision;
    alarm.UniqueID = TextOfBuffer(row->UniqueID, sizeof row->UniqueID);
    return true;
}

}  // namespace

void DeleteReminderHere(CAlarm& alarm)
{
    // Whatever it was about to do, it is leaving now.
    if (alarm.PendingAction != CAlarm::PA_RemoveDone)
        alarm.PendingAction = CAlarm::PA_Remove;
    bool send = false;
    {
        // Decided and stored in one write: the worker notes a create, then
        // looks whether the reminder is still here, so a delete finds the
        // create noted or the worker finds the reminder gone; its mark in
        // step lands before the state is read or after the delete. Only the
        // row and the record inside: the copies for other names make
        // reminders and the send names the server, which take the
        // application's lock, so both come once the batch is over.
        const std::unique_ptr<CStoreBatch> write = Service().BeginStoreBatch(DBOT_Alarm);
        if (TakeStoredState(alarm)) {
            // A create never sent only leaves the cache. One done that the
            // server mails goes as its create again, sent or not: a create
            // on record may never have arrived, and one that did is known as
            // ours when it comes again.
            const bool created = alarm.Reconciled == RS_Created;
            if (created && alarm.MailedByTheServerWhenDone()) {
                send = true;
            } else if (created && !Service().HasChangesSent(kSentAlarm, alarm.UniqueID)) {
                Service().RemoveLoadedAlarm(alarm);
            } else {
                // Stored as a delete, with the create's record gone.
                alarm.Reconciled = RS_Deleted;
                Service().UpdateAlarm(alarm);
                if (created && alarm.GetScheduledFor() != nullptr)
                    Settle(kSentAlarm, alarm.UniqueID, alarm.GetScheduledFor()->GetUser().GetServer());
                send = true;
            }
        }
        write->Commit();
    }
    alarm.SaveCopiesForNames();
    if (send)
        alarm.SendPendingChange();
}

void StoreReminderHere(CAlarm& alarm)
{
    if (alarm.PendingAction != CAlarm::PA_Update && alarm.PendingAction != CAlarm::PA_Edited) {
        alarm.ApplyToDataService();
        alarm.SendPendingChange();
        return;
    }
    bool send = false;
    {
        // The state and revision are the row's, not the copy's: a create
        // stays a create, one in step becomes changed. One gone or deleted
        // since it was read stays so. The copies and the send come after the
        // batch, as for the delete.
        const std::unique_ptr<CStoreBatch> write = Service().BeginStoreBatch(DBOT_Alarm);
        if (TakeStoredState(alarm) && alarm.Reconciled != RS_Deleted) {
            if (alarm.Reconciled == RS_InStep)
                alarm.Reconciled = RS_Changed;
            Service().UpdateAlarm(alarm);
            send = true;
        }
        write->Commit();
    }
    alarm.SaveCopiesForNames();
    if (send)
        alarm.SendPendingChange();
}

void SendRetimedReminder(CAlarm& alarm)
{
    IScheduleServer& service = Service();
    const std::vector<std::string> timedOn = service.GetChangesSent(kRetimedReminderKind, alarm.UniqueID, std::string());
    if (timedOn.empty())
        return;
    bool send = false;
    {
        // Decided on the row as stored, in one write with the store: an edit
        // stored since the caller read the copy leaves the row changed.
        const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Alarm);
        const auto row = std::make_unique<AlarmRow>();
        if (alarm.GetID() != 0 && service.GetAlarmRow(alarm.GetID(), *row) && row->Reconciled == RS_InStep &&
            std::to_string(row->Revision) == timedOn.front()) {
            alarm.Reconciled = RS_Changed;
            service.UpdateAlarm(alarm);
            send = true;
        }
        write->Commit();
    }
    if (send)
        alarm.SendPendingChange();
    service.SettleChangesSent(kRetimedReminderKind, alarm.UniqueID, std::string());
}

void RetimedReminderRead(CAlarm& alarm, std::optional<int32_t> serverRevision)
{
    if (!serverRevision)
        Service().SettleChangesSent(kRetimedReminderKind, alarm.UniqueID, std::string());
    else if (alarm.Revision >= *serverRevision)
        SendRetimedReminder(alarm);
}

void ForgetPerServer(const std::string& uniqueID, const std::string& serverName)
{
    Service().SettleChangesSent(kServerRevisionKind, uniqueID, serverName);
    Service().SettleChangesSent(kCreatedOnServerKind, uniqueID, serverName);
    Service().SettleChangesSent(kKeptHereKind, uniqueID, serverName);
    Service().SettleChangesSent(kTakenElsewhereKind, uniqueID, serverName);
    Service().SettleChangesSent(kAwaitsLookKind, uniqueID, serverName);
}

namespace {

int16_t RefetchKind(int16_t kind) { return kind == kSentEvent ? kRefetchEventKind : kRefetchContactKind; }

// The earlier build wrote a text's UTF-8 bytes, which read as Windows-1252.
void TakeServerText(std::string& here, const std::string& server)
{
    if (here != server && here == TextFromWindows1252(server))
        here = server;
}

std::optional<FetchedCopy> NotedFetchedCopy(int16_t kind, const std::string& uniqueID)
{
    const std::vector<std::string> marks = Service().GetChangesSent(RefetchKind(kind), uniqueID, std::string());
    return marks.empty() ? std::nullopt : FetchedCopyOfNote(marks.front());
}

}  // namespace

std::unordered_set<std::string> MarkedForRefetch(int16_t kind) { return WithSendsOnRecord(RefetchKind(kind)); }

bool IsMarkedForRefetch(int16_t kind, const std::string& uniqueID)
{
    return !Service().GetChangesSent(RefetchKind(kind), uniqueID, std::string()).empty();
}

void SettleRefetch(int16_t kind, const std::string& uniqueID)
{
    Service().SettleChangesSent(RefetchKind(kind), uniqueID, std::string());
}

void TakeServerTexts(CScheduleEvent& here, const CScheduleEvent& server)
{
    CScheduleEventInfo& info = here.GetInfo();
    const CScheduleEventInfo& theirs = server.GetInfo();
    const auto take = [](const std::string& mine, const std::string& serverText, auto set) {
        std::string text = mine;
        TakeServerText(text, serverText);
        if (text != mine)
            set(std::move(text));
    };
    take(info.GetTitle(), theirs.GetTitle(), [&](std::string t) { info.SetTitle(std::move(t)); });
    take(info.GetKeywordText(), theirs.GetKeywordText(), [&](std::string t) { info.SetKeywordText(std::move(t)); });
    take(info.GetWebLink(), theirs.GetWebLink(), [&](std::string t) { info.SetWebLink(std::move(t)); });
    take(info.GetCustom1(), theirs.GetCustom1(), [&](std::string t) { info.SetCustom1(std::move(t)); });
    take(info.GetCustom1Name(), theirs.GetCustom1Name(), [&](std::string t) { info.SetCustom1Name(std::move(t)); });
    take(info.GetCustom2(), theirs.GetCustom2(), [&](std::string t) { info.SetCustom2(std::move(t)); });
    take(here.GetAgendaText(), server.GetAgendaText(), [&](std::string t) { here.SetAgendaText(t); });
    if (info.GetRevision() != 0)
        return;
    const std::optional<FetchedCopy> fetched = NotedFetchedCopy(kSentEvent, info.GetUniqueID());
    if (fetched && IsFetchedCopy(server, *fetched))
        info.SetRevision(theirs.GetRevision());
}

void SettleEventRefetch(const CScheduleEvent& event, const std::string& serverName)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    // The other servers' copies are met later, each on its own: each that is
    // still the copy fetched is known there as a copy the cache took.
    // The event's own revision is now this server's: another server, each
    // numbering its own, may hold another's copy at that very revision, so
    // each other server's revision is on record as none known yet.
    const std::vector<std::string> marks = Service().GetChangesSent(kRefetchEventKind, uniqueID, std::string());
    if (!marks.empty() && FetchedCopyOfNote(marks.front()) && OnSeveralServers(event))
        for (const std::string& server : ServersHolding(event)) {
            if (server == serverName)
                continue;
            Service().ReplaceChangesSent(kTakenElsewhereKind, uniqueID, server, marks.front());
            if (Service().GetChangesSent(kServerRevisionKind, uniqueID, server).empty())
                Service().ReplaceChangesSent(kServerRevisionKind, uniqueID, server, "0");
        }
    SettleRefetch(kSentEvent, uniqueID);
}

void TakeServerTexts(CContact& here, const CContact& server)
{
    for (std::string CContact::*text :
         {&CContact::Salutation,    &CContact::FirstName,        &CContact::MiddleInitial, &CContact::LastName,
          &CContact::CompanyName,   &CContact::Address1,         &CContact::Address2,      &CContact::City,
          &CContact::State,         &CContact::Zipcode,          &CContact::Country,       &CContact::SalutationShip,
          &CContact::FirstNameShip, &CContact::MiddleInitialShip, &CContact::LastNameShip, &CContact::CompanyNameShip,
          &CContact::Address1Ship,  &CContact::Address2Ship,     &CContact::CityShip,      &CContact::StateShip,
          &CContact::ZipcodeShip,   &CContact::CountryShip,      &CContact::BusinessPh,    &CContact::HomePh,
          &CContact::MobilePh,      &CContact::Fax,              &CContact::Email,         &CContact::Web,
          &CContact::Notes,         &CContact::Title,            &CContact::Info,          &CContact::Status,
          &CContact::ContactNumber, &CContact::Custom1,          &CContact::Custom2,       &CContact::Custom3,
          &CContact::Custom4,       &CContact::Custom5,          &CContact::Custom6,       &CContact::Custom7,
          &CContact::Custom8,       &CContact::Custom9,          &CContact::Custom10})
        TakeServerText(here.*text, server.*text);
    if (here.Revision != 0)
        return;
    // Instants: both copies of a repeated hour read alike on the clock.
    const std::optional<FetchedCopy> fetched = NotedFetchedCopy(kSentContact, here.UniqueID);
    if (fetched && fetched->modifiedUtc == server.LastModifiedUtc() && SameUser(server.GetModifier(), *fetched))
        here.Revision = server.Revision;
}

}  // namespace worker
