// The senders of local changes: events, contacts (framed by the contact
// lock), pending notification messages, the contact address and the
// password change.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cache/ScheduleServer.h"
#include "comm/CommStrings.h"
#include "comm/CommThread.h"
#include "comm/ContactsHooks.h"
#include "comm/ReconcileStates.h"
#include "comm/SentChanges.h"
#include "comm/Requests.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/ServiceLookup.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"

namespace {

using worker::kSentAlarm;
using worker::kSentContact;
using worker::kSentEvent;
using worker::StoreRevision;
using worker::StreamBytes;
using worker::Service;
using worker::UserNames;

// A lock refused because the server has no such contact.
constexpr int32_t kCodeNotOnServer = 4000;

// Whether the cached object still reads as the bytes that were sent; when
// the user changed it again meanwhile, the newer change stays pending.
template <class Object>
bool StillAsSent(const Object& cached, std::span<const uint8_t> sent)
{
    const std::vector<uint8_t> now = StreamBytes(cached);
    return std::equal(now.begin(), now.end(), sent.begin(), sent.end());
}

// The last of the event's servers took the change sent as those bytes (or
// let its copy go): the event is in step unless the user changed it since.
void InStepIfStillAsSent(int32_t id, const std::string& uniqueID, std::span<const uint8_t> sent)
{
    worker::IfStillFiled(id, uniqueID, [&](CScheduleEvent& still) {
        if (!StillAsSent(still, sent) || !HasLocalChange(still.GetReconcileState()))
            return;
        worker::ForgetCreates(still);
        Service().SetEventReconciled(still, RS_InStep);
    });
}


}  // namespace

int32_t CCommThread::CallForResult(const wire::Command& command, std::span<const uint8_t> body)
{
    const auto result = CallAndDecode(RequestConnection, command, body, wire::DecodeResult);
    return result ? *result : kNoResult;
}

// ---- events ----

namespace {

// Marks a confirmed event pending again after the user edited or deleted it
// meanwhile: from here it is an update (or a delete) of the confirmed event.
// The state is set on the instance first, else a create would stay a create.
void MarkEventPendingAgain(CScheduleEvent& event)
{
    const int16_t pending = event.IsDeleted() ? RS_Deleted : RS_Changed;
    event.SetReconcileState(pending);
    Service().SetEventReconciled(event, pending);
}

// How the event reads once marked in step at that revision (the field's:
// an event on several servers keeps theirs beside it), on a copy of its own.
std::vector<uint8_t> InStepBytes(const CScheduleEvent& now, int32_t revision)
{
    TAutoPtr<CScheduleEvent> marked;
    marked.Reset(new CScheduleEvent());
    marked->CopyFrom(now);
    marked->GetInfo().SetUniqueID(now.GetInfo().GetUniqueID());
    marked->SetReconcileState(RS_InStep);
    marked->GetInfo().SetRevision(revision);
    return StreamBytes(*marked);
}

// Whether the cached event still reads as the bytes the server confirmed;
// the bytes do not show a local delete, so a deleted event never does. When
// it does, how it reads once marked in step (empty when a copy lacks some
// field of the event and cannot show it: the check is then made once, on
// the instance).
std::optional<std::vector<uint8_t>> InStepIfAsSent(const CScheduleEvent& now, std::span<const uint8_t> sent,
                                                   int32_t revision)
{
    if (now.IsDeleted())
        return std::nullopt;
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent());
    copy->CopyFrom(now);
    copy->GetInfo().SetUniqueID(now.GetInfo().GetUniqueID());
    if (StillAsSent(*copy, sent))
        return InStepBytes(now, revision);
    if (StillAsSent(now, sent))
        return std::vector<uint8_t>();
    return std::nullopt;
}

void MarkInStep(CScheduleEvent& now)
{
    now.SetReconcileState(RS_InStep);
    Service().SetEventReconciled(now, RS_InStep);
}

// What one server's answer leaves in the cache (the state, the revision,
// what is kept per server, the record of the send) is written as one
// transaction: a program ended among those writes would leave a mix that the
// next start takes for something else (a create that every server already
// has, or an event in step whose revision is unknown). Only writes go
// inside: reading an event may look up its linked contacts, whose lock
// comes before the transaction's.
std::unique_ptr<CStoreBatch> BeginAnswer()
{
    return Service().BeginStoreBatch(DBOT_Event);
}

// An event's answer written under the events' lock, taken for a last look at
// the stored event before the write: an edit or a delete the user stores
// meanwhile comes before that look, and the event stays pending, or after
// the write. (A mark in step set right by a second write would lose such a
// change to a program ended between the two: the event would read as in
// step.)
class CEventAnswer {
public:
    // checked: the event as the checks before the answer read it.
    CEventAnswer(const std::string& uniqueID, const CScheduleEvent& checked) : m_hold(Service().HoldEvents())
    {
        m_stored.Reset(Service().GetEventByUniqueID(uniqueID));
        m_asChecked = m_stored && worker::SameStoredEvent(*m_stored, checked);
        m_batch = BeginAnswer();
    }

    // Marks checked in step when the event is still stored as it was read;
    // otherwise it is pending again, as it is stored now. True when marked,
    // or found in step: another server's worker confirmed the same change
    // last meanwhile (a server met it twice, a second send queued before
    // the first was answered), and a change stored here is never in step.
    bool MarkInStepIfAsChecked(CScheduleEvent& checked)
    {
        if (m_asChecked) {
            MarkInStep(checked);
            return true;
        }
        if (m_stored && m_stored->GetReconcileState() == RS_InStep)
            return true;
        if (m_stored)
            MarkEventPendingAgain(*m_stored);
        return false;
    }

    void Commit() { m_batch->Commit(); }

private:
    // Released last: the batch ends first.
    std::unique_ptr<CScopedLock> m_hold;
    TAutoPtr<CScheduleEvent> m_stored;
    bool m_asChecked = false;
    std::unique_ptr<CStoreBatch> m_batch;
};

}  // namespace

namespace {

int32_t RevisionOf(const CScheduleEvent& event) { return event.GetInfo().GetRevision(); }
int32_t RevisionOf(const CContact& contact) { return contact.Revision; }
void SetRevisionOf(CScheduleEvent& event, int32_t revision) { event.GetInfo().SetRevision(revision); }
void SetRevisionOf(CContact& contact, int32_t revision) { contact.Revision = revision; }

// The server's revision of a copy just fetched when it holds what one of
// those sends carried. The copy keeps its revision.
template <class Object>
std::optional<int32_t> RevisionIfSent(Object& fetched, const std::vector<std::string>& sent)
{
    if (sent.empty())
        return std::nullopt;
    const int32_t revision = RevisionOf(fetched);
    const std::string form = worker::ReadForm(fetched);
    SetRevisionOf(fetched, revision);
    if (form == worker::kNoForm || std::find(sent.begin(), sent.end(), form) == sent.end())
        return std::nullopt;
    return revision;
}

}  // namespace

bool CCommThread::IsOwnSend(CScheduleEvent& fetched)
{
    const std::string& uniqueID = fetched.GetInfo().GetUniqueID();
    return RevisionIfSent(fetched, worker::Unanswered(kSentEvent, uniqueID, ContactedName())).has_value();
}

bool CCommThread::IsOwnSend(CContact& fetched)
{
    return RevisionIfSent(fetched, worker::Unanswered(kSentContact, fetched.UniqueID, ContactedName())).has_value();
}

namespace {

// A create answered by the last server of its list while servers of its
// names still wait for it (the list was made while their names were bound
// to no server): it goes to each of them known now as a create. One whose
// server is still away gets it from a later connect's pass, which makes the
// list afresh. Called with no lock held (the application's comes first).
void SendCreateToAwaited(CScheduleEvent& event, const std::vector<std::string>& awaited)
{
    if (std::all_of(awaited.begin(), awaited.end(), [](const std::string& server) { return server.empty(); }))
        return;
    for (const std::string& server : event.CollectServerNames())
        if (std::find(awaited.begin(), awaited.end(), server) == awaited.end())
            event.RemoveServerName(server);
    event.SendPendingChange(false);
}

std::string UserOf(const CScheduleName* name) { return name != nullptr ? name->GetUser().GetName() : std::string(); }

// Whether the server's copy under the unique id of a create of ours that the
// server refused as known is that create, changed by another user since: it
// was made when and by whom ours was. For a contact this is asked only of
// the records of earlier builds, which do not say that the id was made here:
// a contact under another's id (a paste that kept its source's, as those
// builds took it) is told from our create by a last change by another user.
bool OursChangedSince(const CScheduleEvent& copy, const CScheduleEvent& ours)
{
    return copy.GetInfo().GetCreated() == ours.GetInfo().GetCreated() &&
           UserOf(copy.GetOwner()) == UserOf(ours.GetOwner());
}

bool OursChangedSince(const CContact& copy, const CContact& ours)
{
    return copy.CreatedOn == ours.CreatedOn && UserOf(copy.GetCreator()) == UserOf(ours.GetCreator()) &&
           UserOf(copy.GetOwner()) == UserOf(ours.GetOwner()) &&
           UserOf(copy.GetModifier()) != UserOf(ours.GetModifier());
}

// Whether the cached object still is what one of those unanswered sends
// carried: the user has not changed it since.
template <class Object>
bool UnchangedSinceSent(const Object& cached, const std::vector<std::string>& sent, const std::string& serverName)
{
    const std::string form = worker::SentForm(cached, serverName);
    return form != worker::kNoForm && std::find(sent.begin(), sent.end(), form) != sent.end();
}

// Whether the unanswered sends on record are one: records of one form are
// the same bytes sent again (a resend noted by a run that ended before its
// answer was stored).
bool OneSendOnRecord(const std::vector<std::string>& sent)
{
    return !sent.empty() && std::adjacent_find(sent.begin(), sent.end(), std::not_equal_to<>()) == sent.end();
}

}  // namespace

std::optional<int32_t> CCommThread::OwnEarlierSend(const CScheduleEvent& ours, const std::vector<std::string>& sent,
                                                   bool& changedSince)
{
    changedSince = false;
    if (sent.empty())
        return std::nullopt;
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    copy->GetInfo().SetUniqueID(ours.GetInfo().GetUniqueID());
    bool found = false;
    if (!LoadEvent(*copy, RequestConnection, found) || !found)
        return std::nullopt;
    const auto revision = RevisionIfSent(*copy, sent);
    changedSince = !revision && OursChangedSince(*copy, ours);
    return revision;
}

std::optional<int32_t> CCommThread::OwnEarlierContactSend(const CContact& ours, const std::vector<std::string>& sent,
                                                          worker::CreateOrigin origin, bool& changedSince,
                                                          std::string& serverForm)
{
    changedSince = false;
    serverForm.clear();
    if (sent.empty())
        return std::nullopt;
    TAutoPtr<CContact> copy;
    copy.Reset(new CContact());
    copy->UniqueID = ours.UniqueID;
    bool found = false;
    if (!LoadContact(*copy, RequestConnection, found) || !found)
        return std::nullopt;
    const auto revision = RevisionIfSent(*copy, sent);
    if (revision) {
        // RevisionIfSent read the copy's form; reading it again gives the same.
        serverForm = worker::ReadForm(*copy);
    } else {
        // Under an id made here nothing but our create can be, whoever
        // changed or transferred it since.
        changedSince = origin == worker::CreateOrigin::Made || OursChangedSince(*copy, ours);
    }
    return revision;
}

bool CCommThread::OurCreateChangedHere(const CScheduleEvent& event, const CScheduleEvent& copy)
{
    const std::string& uniqueID = event.GetInfo().GetUniqueID();
    const std::string server = ContactedName();
    std::vector<std::string> known = worker::Unanswered(kSentEvent, uniqueID, server);
    if (const auto confirmed = worker::CreatedOn(uniqueID, server))
        known.push_back(*confirmed);
    else if (known.empty() || !OursChangedSince(copy, event))
        return false;
    return worker::OurCreateChangedHere(event, known, server);
}

int32_t CCommThread::SendEvent(const std::string& uniqueID)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(Service().GetEventByUniqueID(uniqueID));
    if (!event)
        return -1;
    const int16_t state = event->GetReconcileState();
    // A create for each server until that server has it: one that has goes
    // on with updates while another still waits for its create.
    if (state == RS_Created && !worker::CreatedOn(uniqueID, ContactedName()))
        return SendCreateEvent(uniqueID);
    const bool changed =
        !event->IsDeleted() && (state == RS_Changed || state == RS_OccurrenceChanged || state == kStateKeptLocal);
    // The user's edit took this server's last person off: its copy goes.
    if (changed && worker::LeftOn(uniqueID, ContactedName())) {
        SendLeaveEvent(uniqueID);
        return -1;
    }
    // Another deleted this server's copy, and the user's edit named a person
    // of it again: the event is made there anew. Its refusals are not a new
    // event's (no fresh unique id, nothing removed here).
    if (changed && worker::MadeAgainOn(uniqueID, ContactedName())) {
        SendCreateEvent(uniqueID);
        return -1;
    }
    if (state == RS_Created) {
        SendUpdateEvent(uniqueID);
        return -1;
    }
    // Another server of its names refused our change (deleted there): the
    // event leaves the cache once the last of its servers' workers met it,
    // else it would stay, queued again at every connect.
    if (state == RS_Removed) {
        worker::Settle(kSentEvent, uniqueID, ContactedName());
        worker::ForgetPerServer(uniqueID, ContactedName());
        if (event->RemoveServerName(ContactedName()))
            worker::LetEventGo(event->GetID(), uniqueID);
        return -1;
    }
    // A create queued before the user deleted the event, which the server
    // has confirmed since, goes out as the delete.
    if (event->IsDeleted() && state == RS_Deleted)
        SendDeleteEvent(uniqueID);
    if (changed)
        SendUpdateEvent(uniqueID);
    return -1;
}

int32_t CCommThread::SendCreateEvent(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33005);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(Service().GetEventByUniqueID(uniqueID));
    if (!event || event->GetReconcileState() == RS_InStep)
        return -1;
    const std::vector<uint8_t> bytes = StreamBytes(*event);
    const std::string server = ContactedName();
    // Made again where another deleted it (see SendEvent).
    const bool again = worker::MadeAgainOn(uniqueID, server);
    // Noted before it goes: its reply may be lost after the server stored it.
    const std::vector<std::string> sent = worker::Unanswered(kSentEvent, uniqueID, server);
    const std::string form = worker::SentForm(*event, server);
    if (!worker::WhileStillHere(kSentEvent, uniqueID, [&] { worker::NoteSent(kSentEvent, uniqueID, server, form); }))
        return -1;  // deleted meanwhile: it only left the cache
    int32_t result = CallForResult(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, bytes));
    if (result == kNoResult)
        return -1;
    std::optional<int32_t> revision;
    bool earlier = false;
    bool changedSince = false;
    if (result == 2000) {
        // The server holds what an earlier create of ours carried, whose reply
        // was lost, or that create as another user changed it since: it is
        // ours, not a second event.
        revision = OwnEarlierSend(*event, sent, changedSince);
        earlier = revision.has_value() || changedSince;
        if (earlier)
            result = 0;
        else if (IsStopping())
            return -1;  // not known whose it is: nothing is reissued
        else if (again) {
            // Made again where the server still holds its copy (the user
            // named its person again before the copy went): the change goes
            // as an update over that copy.
            Service().SettleChangesSent(kDeletedOnServerKind, uniqueID, server);
            worker::Settle(kSentEvent, uniqueID, server);
            SendUpdateEvent(uniqueID);
            return -1;
        }
    }
    // The record of the send goes once the cache holds what the answer
    // said (the state and the revision): a program ended before that finds
    // the server's copy to be ours by it at its next start.
    const auto settle = [&] { worker::Settle(kSentEvent, uniqueID, server); };
    if (result != 0)
        settle();
    if (result == 0 && !earlier) {
        // The reply carries no revision: the next event check compares with
        // the server's.
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(new CScheduleEvent());
        copy->GetInfo().SetUniqueID(uniqueID);
        bool found = false;
        if (LoadEvent(*copy, RequestConnection, found) && found)
            revision = copy->GetInfo().GetRevision();
    }
    if (result == 0) {
        // The server holds the event again: its delete no longer stands.
        if (again)
            Service().SettleChangesSent(kDeletedOnServerKind, uniqueID, server);
        // The user may have changed the event while the create travelled.
        TAutoPtr<CScheduleEvent> now;
        now.Reset(Service().GetEventByUniqueID(uniqueID));
        if (!now) {
            settle();
            return result;
        }
        // What an earlier create carried is not known unless one send is on
        // record and the server holds it: else the update below makes sure
        // the server has the event as it is now (stored again, the copy
        // would get a revision other clients take for another's change).
        const bool earlierAsNow =
            earlier && revision && OneSendOnRecord(sent) && UnchangedSinceSent(*now, sent, server);
        const bool several = worker::OnSeveralServers(*now);
        // The revision field once the answer is stored (see StoreRevision).
        const int32_t field = revision && !several ? *revision : now->GetInfo().GetRevision();
        std::optional<std::vector<uint8_t>> inStep;
        if ((!earlier || earlierAsNow) && StillAsSent(*now, bytes))
            inStep = InStepIfAsSent(*now, bytes, field);
        bool asSent = inStep.has_value();
        // Should this be the last server: another user's change is the
        // later one when the event is as every create carried it (the check
        // below takes the server's copy); else it was changed here too, and
        // the check asks which stays.
        const bool takeServers = !asSent && changedSince && !now->IsDeleted() && !worker::OurCreateChangedHere(*now, sent, server);
        if (takeServers)
            inStep = InStepBytes(*now, field);
        // What this server holds of ours, while another may still wait for
        // its create (after an earlier create not known: the update below
        // says it). Noted, on its own, before this server leaves the list:
        // the worker that empties it forgets every server's note. A program
        // ended after the note sends this server updates from then on.
        const std::string heldForm = asSent ? worker::SentForm(*event, server) : worker::kNoForm;
        const std::vector<std::string> awaited = worker::ChangeStillAwaited(*now, server);
        if (several || !awaited.empty())
            worker::NoteCreatedOn(uniqueID, server, heldForm);
        // Where the update or the delete below is to bring this server the
        // event as it is now, the server stays on the list until that is
        // confirmed: taken off here, another server's confirmed update could
        // find the list empty and set the event in step (its confirmed
        // delete, let the event go) while this one's is still to go, and
        // nothing would send it again (the event stays pending here
        // meanwhile).
        const bool sendFollows = several && !asSent && !takeServers;
        const bool listEmptied = !sendFollows && now->RemoveServerName(server);
        const bool lastServer = listEmptied && awaited.empty();
        bool changedMeanwhile = false;
        {
            CEventAnswer answer(uniqueID, *now);
            if (lastServer) {
                // As the checks above found it (they ran before the batch;
                // the bytes they kept carry the revision stored below).
                if (asSent || takeServers)
                    changedMeanwhile = !answer.MarkInStepIfAsChecked(*now);
                else
                    MarkEventPendingAgain(*now);
                worker::ForgetCreates(*now);
            }
            if (revision)
                StoreRevision(*now, *revision, server);
            // Without the revision (the read-back got no answer) the record
            // stays: the next check knows the server's copy for ours by it.
            if (revision || changedSince)
                settle();
            answer.Commit();
        }
        if (changedMeanwhile)
            asSent = false;
        if (asSent && listEmptied && !awaited.empty())
            SendCreateToAwaited(*now, awaited);
        if (!asSent) {
            // As the cache holds it now: the user may have deleted it meanwhile.
            now.Reset(Service().GetEventByUniqueID(uniqueID));
            if (now && now->IsDeleted())
                SendDeleteEvent(uniqueID);
            else if (now)
                SendUpdateEvent(uniqueID, true);
        }
    } else if (result == 3000) {
        AfxMessageBox(FormatCommString(33307, {event->GetDetailText()}), MB_ICONEXCLAMATION);
    }
    return result;
}

void CCommThread::SendUpdateEvent(const std::string& uniqueID, bool afterCreate)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33006);
    IScheduleServer& service = Service();
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (!event)
        return;
    int32_t check = 0;
    std::string ownForm;
    CheckEventForUpdates(*event, RequestConnection, check, &ownForm);
    if (IsStopping() || check == 1)
        return;
    // This server's copy is looked at: the servers waiting for that decide now.
    for (const std::string& waiting : worker::LookedOn(*event, ContactedName()))
        SendWhenConnected(TheQuendraApp(), waiting, [&](IRemoteServer& remote) { remote.SendUpdateEvent(*event); });
    // A check that knew this server's revision asked nothing, while another
    // server's question about the event may be up (the window's check can
    // have answered this server's meanwhile): that answer decides what is
    // sent here, so the cache is read once it is stored.
    std::unique_lock<std::mutex> turn;
    if (worker::OnSeveralServers(*event)) {
        turn = AwaitSeveralServersTurn();
        if (!turn.owns_lock())
            return;
    }
    // As the cache holds it now: the window's check of the event (opening
    // it) may have taken a server's copy while this one waited to ask.
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (!event || (!afterCreate && event->GetReconcileState() == RS_InStep))
        return;
    const std::vector<uint8_t> bytes = StreamBytes(*event);
    std::vector<KeptPart> kept;  // what the server's copy keeps once it took the send
    for (std::string& link : event->UnheldContactsToSend())
        kept.push_back(KeptPart{kKeptLink, std::move(link)});
    const std::string serverName = ContactedName();
    const std::string form = worker::SentForm(*event, serverName);
    std::optional<wire::UpdateEventReply> reply;
    if (form != worker::kNoForm && form == ownForm) {
        // The server holds this very change, stored by a send of ours whose
        // reply was lost (the check took its revision), or whose answer an
        // earlier run ended before storing, or that this server answered
        // while another of the event's servers still waits. Stored again, the
        // copy would get a revision that other clients take for another's
        // change.
        reply.emplace();
        reply->version = 2;
        reply->revision = worker::RevisionOn(*event, serverName);
    } else {
        worker::NoteSent(kSentEvent, uniqueID, serverName, form);
        if (turn.owns_lock())
            turn.unlock();
        reply = CallAndDecode(RequestConnection, wire::kUpdateEvent,
                              wire::UpdateBody(wire::kClassEvent, uniqueID, bytes), wire::DecodeUpdateEvent);
    }
    if (!reply)
        return;
    // Settled once the cache holds the answer's state and revision (see the
    // create).
    const auto settle = [&] { worker::Settle(kSentEvent, uniqueID, serverName); };
    // What the cache holds now: the user may have edited it meanwhile.
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (!event) {
        settle();
        return;
    }
    if (reply->result != 0) {
        settle();
        const int32_t id = event->GetID();
        // Deleted here by another while the event's other servers hold it:
        // the delete stands here, and the change goes on there. Decided
        // under the hold, as the poll that finds it gone decides. The user
        // is told once of this change meeting a delete, whichever of its
        // servers refuse it (the note of the first says it was told).
        bool heldElsewhere = false;
        bool told = false;
        worker::IfStillFiled(id, uniqueID, [&](CScheduleEvent& still) {
            heldElsewhere = worker::HeldElsewhere(still, serverName);
            told = worker::ToldOfDelete(still, serverName, form);
            if (heldElsewhere)
                worker::DeletedOn(still, serverName, form);
        });
        if (heldElsewhere) {
            if (!told)
                AfxMessageBox(CommString(33308), MB_ICONSTOP);
            // Only an answer to the change the list was made for takes this
            // server off (see below). The others' answers left the change
            // pending while this server was listed: the last to go leaves
            // it in step.
            if (StillAsSent(*event, bytes) && event->RemoveServerName(serverName))
                InStepIfStillAsSent(id, uniqueID, bytes);
            return;
        }
        worker::ForgetPerServer(uniqueID, serverName);
        if (!told)
            AfxMessageBox(CommString(33308), MB_ICONSTOP);
        // The box waits for the user while the other workers go on.
        worker::IfStillFiled(id, uniqueID,
                             [&](CScheduleEvent& still) { service.SetEventReconciled(still, RS_Removed); });
        if (event->RemoveServerName(serverName))
            worker::LetEventGo(id, uniqueID);
        return;
    }
    const bool asSent = StillAsSent(*event, bytes);
    // Checked before the answer is stored (see BeginAnswer).
    const bool several = worker::OnSeveralServers(*event);
    const int32_t field = reply->version >= 2 && !several ? reply->revision : event->GetInfo().GetRevision();
    std::optional<std::vector<uint8_t>> inStep;
    if (asSent && !event->IsDeleted())
        inStep = InStepIfAsSent(*event, bytes, field);
    const std::vector<std::string> awaited = worker::ChangeStillAwaited(*event, serverName);
    const bool heldAsCreate = event->GetReconcileState() == RS_Created && (several || !awaited.empty());
    const bool attendees = reply->version > 2 && reply->hasAttendees;
    service.SettleChangesSent(worker::kTakenElsewhereKind, uniqueID, serverName);
    // A create another server may still wait for: this one holds that form
    // (noted before the list is left, as for the create).
    if (heldAsCreate)
        worker::NoteCreatedOn(uniqueID, serverName, asSent ? form : worker::kNoForm);
    // The other servers' workers take theirs off the same list: only the
    // last to be confirmed finds it empty. Only an answer to the change the
    // list was made for takes this server off: after a later edit or delete
    // the list was made afresh, and this server's send of that (queued)
    // takes it off once confirmed. Taken off here, another server's answer
    // to the later change could find the list empty and mark the event in
    // step (let it go) while this server still holds the earlier one.
    const bool listEmptied = asSent && event->RemoveServerName(serverName);
    // This server met our change: a "keep ours" noted for it is used up.
    // Once off the list: another server's question answered meanwhile notes
    // it only for servers still listed, so none is left after this.
    service.SettleChangesSent(worker::kKeptHereKind, uniqueID, serverName);
    const bool sentEverywhere = listEmptied && awaited.empty();
    {
        CEventAnswer answer(uniqueID, *event);
        // As the check above found it (the bytes it kept carry the revision
        // stored below).
        if (sentEverywhere && inStep.has_value()) {
            worker::ForgetCreates(*event);
            answer.MarkInStepIfAsChecked(*event);
        }
        if (reply->version >= 2) {
            StoreRevision(*event, reply->revision, serverName);
            // What this server holds of ours, while another may still wait
            // for the change: another's later change there meets nothing
            // of ours pending.
            if (asSent && several)
                worker::NoteHeldOn(*event, serverName, reply->revision, form);
        }
        service.ReplaceKeptParts(kKeptOfEvent, event->GetID(), kept);
        // A reply with no revision (protocol version 1) leaves the record:
        // the next check knows the server's copy for ours by it, as after a
        // lost reply.
        if (reply->version >= 2)
            settle();
        if (sentEverywhere && event->IsDeleted())
            service.SetEventReconciled(*event, RS_Deleted);
        answer.Commit();
    }
    if (listEmptied && !awaited.empty()) {
        if (turn.owns_lock())
            turn.unlock();
        SendCreateToAwaited(*event, awaited);
    }
    if (attendees) {
        // The server's attendees, stored in full on the event as the cache
        // holds it: read, marked and stored under the events' lock, so that
        // an edit another thread stores meanwhile lands before the read or
        // after the store, never between them to be undone. The names are
        // looked up before (the application's lock comes first).
        CIDList ids;
        for (const std::string& user : reply->attendees) {
            TAutoPtr<CScheduleName> name;
            name.Reset(TheQuendraApp().GetPersonName(TheQuendraApp().GetServerName(), user));
            if (name)
                ids.Add(name->GetID());
        }
        int32_t ownID = 0;
        const std::optional<int32_t> own = CurrentUserNameID(ownID) ? std::optional<int32_t>(ownID) : std::nullopt;
        const auto hold = service.HoldEvents();
        event.Reset(service.GetEventByUniqueID(uniqueID));
        if (!event)
            return;
        event->CollectAttendeeChanges(ids, own);
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
    }
}

bool CCommThread::GoneAfterDelete(int32_t result, const std::string& uniqueID)
{
    if (result == 0)
        return true;
    // Refused because the server lacks it (an earlier delete of ours whose
    // reply was lost, or a create that never arrived): nothing is left to
    // delete. Otherwise it stays as it is.
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    copy->GetInfo().SetUniqueID(uniqueID);
    bool found = true;
    return LoadEvent(*copy, RequestConnection, found) && !found;
}

void CCommThread::SendDeleteEvent(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33007);
    int32_t result = CallForResult(wire::kDeleteEvent, wire::DeleteBody(wire::kClassEvent, uniqueID));
    if (result == kNoResult)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(Service().GetEventByUniqueID(uniqueID));
    if (!event) {
        // Gone from the cache meanwhile: nothing of it is left to send, and
        // a copy the server still holds comes back whole with the download.
        worker::Settle(kSentEvent, uniqueID, ContactedName());
        worker::ForgetPerServer(uniqueID, ContactedName());
        return;
    }
    if (!GoneAfterDelete(result, uniqueID))
        return;
    worker::Settle(kSentEvent, uniqueID, ContactedName());
    worker::ForgetPerServer(uniqueID, ContactedName());
    if (event->RemoveServerName(ContactedName()))
        worker::LetEventGo(event->GetID(), uniqueID);
}

void CCommThread::SendLeaveEvent(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33007);
    IScheduleServer& service = Service();
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (!event)
        return;
    // Only the change the list was made for takes this server off it (see
    // the update's answer).
    const std::vector<uint8_t> bytes = StreamBytes(*event);
    const int32_t result = CallForResult(wire::kDeleteEvent, wire::DeleteBody(wire::kClassEvent, uniqueID));
    if (result == kNoResult || !GoneAfterDelete(result, uniqueID))
        return;
    const std::string server = ContactedName();
    // Named there again meanwhile: the event goes there anew.
    if (!worker::LeftOn(uniqueID, server))
        return;
    // Changed meanwhile: that change was queued here too, and its send,
    // finding the copy gone, settles the note; settled now, it would go as
    // an update the server refuses.
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (event && !StillAsSent(*event, bytes))
        return;
    service.SettleChangesSent(kDeletedOnServerKind, uniqueID, server);
    worker::Settle(kSentEvent, uniqueID, server);
    worker::ForgetPerServer(uniqueID, server);
    if (event && event->RemoveServerName(server))
        InStepIfStillAsSent(event->GetID(), uniqueID, bytes);
}

// ---- contacts ----

namespace {

// Marks the contact in state as an answer leaves it, unless the user deleted
// it since the worker read it: the delete goes after the send by unique id,
// and a mark over it would keep the contact on the server. The look and the
// mark are made under the contacts' lock, which the delete's store takes
// too. Whether it was marked.
bool MarkUnlessDeleted(const std::string& uniqueID, int16_t state)
{
    IScheduleServer& service = Service();
    const auto hold = service.HoldContacts();
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(uniqueID));
    if (!now || now->Reconciled == RS_Deleted)
        return false;
    now->Reconciled = state;
    service.SetContactReconciled(*now, state);
    return true;
}

// Stores the revision the server gave the contact and marks it in step when
// the cache still holds the bytes sent. As for events, an edit stored after
// that check is found by a last look made under the lock the mark is written
// under: it is marked changed once more and stays pending. True when the
// contact stays in step, or the user deleted it meanwhile (nothing but the
// delete goes from here).
// kept: what the send carried beyond the rows (CContact::KeptAsSent), which
// the server's copy now keeps.
bool MarkContactSent(const std::string& uniqueID, std::span<const uint8_t> sent, std::optional<int32_t> revision,
                     const std::vector<KeptPart>& kept)
{
    IScheduleServer& service = Service();
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(uniqueID));
    if (!now)
        return false;
    const bool asSent = StillAsSent(*now, sent);
    // Before the revision, which takes them along: a program ended between
    // the two leaves the old revision, and the next check finds the
    // server's copy ours again.
    service.ReplaceKeptParts(kKeptOfContact, now->GetID(), kept);
    if (revision) {
        now->Revision = *revision;
        now->UpdateMode = CContact::UM_Revision;
        service.UpdateContact(*now);
    }
    if (!asSent)
        return false;
    now->Reconciled = RS_InStep;
    const std::vector<uint8_t> inStep = StreamBytes(*now);
    // The last look and the mark under the contacts' lock, which the user's
    // stores take too: an edit or a delete lands before the look (the
    // contact stays pending) or after the mark. (A mark set right by a second
    // write would lose it to a program ended between the two.)
    const auto hold = service.HoldContacts();
    TAutoPtr<CContact> stored;
    stored.Reset(service.GetContactByUniqueID(uniqueID));
    if (!stored || stored->Reconciled == RS_Deleted)
        return true;
    // No other thread stored it since the read when the worker's own
    // instance is still the cached one.
    bool unchanged = stored.get() == now.get();
    if (!unchanged) {
        const int16_t state = stored->Reconciled;
        stored->Reconciled = RS_InStep;
        unchanged = StillAsSent(*stored, inStep);
        stored->Reconciled = state;
    }
    stored->Reconciled = unchanged ? RS_InStep : RS_Changed;
    service.SetContactReconciled(*stored, stored->Reconciled);
    return unchanged;
}

// The lock of a contact being changed: given back on every way out once the
// server granted it, or the window handed it over with the change. The
// window's lock of the contact is the same lock on the server (one client):
// it is left in place while the window holds the contact locked, and taken
// again when the window locked it while it was given back. One the server
// may still hold after a lost connection is given back after the next one.
class CContactLock {
public:
    CContactLock(CCommThread& worker, int32_t contactID, std::string uniqueID)
        : m_worker(worker), m_book(worker.GetServer().ContactLocks()), m_contactID(contactID),
          m_uniqueID(std::move(uniqueID))
    {
        m_book.BeginChange(m_contactID, [this] { return m_worker.IsStopping(); });
    }
    ~CContactLock()
    {
        // A cache write that fails while the lock is given back ends the
        // worker's request, and the program ends on that; thrown out of here
        // it would end it at once, mid-unwind. The lock's record stays in the
        // cache for the next start to give back.
        try {
            Release();
        } catch (const std::exception&) {
        }
    }
    CContactLock(const CContactLock&) = delete;
    CContactLock& operator=(const CContactLock&) = delete;
    // True when the caller may go on.
    bool Lock(CContact& contact, int32_t& code)
    {
        const bool goOn = m_worker.LockContactOnRequestSocket(contact, true, code, &m_granted);
        // Asked without an answer: the server may hold it.
        if (!m_granted && m_worker.IsStopping())
            m_granted = true;
        return goOn;
    }
    // A lock the server may hold for this client from before, to give back:
    // asked for first, so that one the server names another holder of by now
    // is left alone. A contact it no longer has may have been deleted under
    // our lock (our delete arrived, its reply lost), which the server can
    // keep on the id: that is given back with an unlock alone. True once the
    // server answered, whatever it said; unanswered, the lock is kept to give
    // back after the next connect. A granted one's record goes with the
    // answer to its unlock, or stays with the window's lock.
    bool Reclaim()
    {
        m_granted = false;
        int32_t code = 0;
        m_worker.LockContactOnRequestSocket(*Key(), true, code, &m_granted);
        if (!m_granted && code == kCodeNotOnServer && !m_worker.IsStopping())
            Exchange(false);
        if (!m_worker.IsStopping())
            return true;
        m_granted = false;
        m_book.KeepForGiveBack(m_contactID, m_uniqueID);
        return false;
    }
    void Release()
    {
        if (m_released)
            return;
        m_released = true;
        if (!m_book.TakeOver(m_contactID, m_granted))
            return;
        for (;;) {
            if (m_book.LeaveToWindow(m_contactID))
                return;
            if (!Exchange(false)) {
                m_book.KeepForGiveBack(m_contactID, m_uniqueID);
                break;
            }
            if (m_contactID == 0 || GetLockedContactID() != m_contactID || !Exchange(true))
                break;
        }
        m_book.EndChange(m_contactID);
    }
    bool Granted() const { return m_granted; }

private:
    // False when the server did not answer.
    bool Exchange(bool lock)
    {
        if (m_worker.IsStopping())
            return false;
        int32_t code = 0;
        m_worker.LockContactOnRequestSocket(*Key(), lock, code);
        return !m_worker.IsStopping();
    }
    // The contact as a lock names it.
    TAutoPtr<CContact> Key() const
    {
        TAutoPtr<CContact> key;
        key.Reset(new CContact());
        key->UniqueID = m_uniqueID;
        // Above every revision: a lock taken for the window compares nothing.
        key->Revision = std::numeric_limits<int32_t>::max();
        return key;
    }

    CCommThread& m_worker;
    CContactLocks& m_book;
    int32_t m_contactID;
    std::string m_uniqueID;
    bool m_granted = false;
    bool m_released = false;
};

}  // namespace

void CCommThread::GiveBackContactLocks()
{
    // Held when a connection was lost, or given back without an answer: the
    // server may keep them for this client. A refusal now (another holder,
    // no such contact) says the lock is not ours, and is not shown.
    CContactLocks& book = m_server.ContactLocks();
    const bool withKept = !std::exchange(m_keptLocksTaken, true);
    for (const auto& [contactID, uniqueID] : book.TakeGiveBacks(withKept)) {
        CContactLock lock(*this, contactID, uniqueID);
        if (lock.Reclaim() && !lock.Granted())
            book.Settle(uniqueID);
    }
}

bool CCommThread::LockContactOnRequestSocket(CContact& contact, bool lock, int32_t& code, bool* granted)
{
    bool held = false;
    const bool goOn = LockContactOn(RequestConnection, contact, lock, code, nullptr, held);
    if (granted != nullptr)
        *granted = held;
    return goOn;
}

bool CCommThread::LockContact(CContact& contact, bool lock, int32_t& code, std::string& holder)
{
    bool granted = false;
    return LockContactOn(SystemConnection, contact, lock, code, &holder, granted);
}

bool CCommThread::LockContactOn(Connection connection, CContact& contact, bool lock, int32_t& code,
                                std::string* holder, bool& granted)
{
    granted = false;
    code = 0;
    const auto reply = CallAndDecode(connection, wire::kLockContact, wire::LockBody(contact.UniqueID, lock),
                                     [lock](wire::BodyView body) { return wire::DecodeLock(body, lock); });
    if (!reply)
        return false;
    // The cache keeps every lock the server grants until an unlock is
    // answered: one held when the program is killed is given back by the
    // next start.
    if (!lock)
        m_server.ContactLocks().UnlockAnswered(contact.UniqueID);
    else if (reply->granted)
        m_server.ContactLocks().Granted(contact.GetID(), contact.UniqueID);
    if (!reply->granted) {
        code = reply->code;
        if (holder != nullptr)
            *holder = reply->holder;
        if (code < 1000 || code > 4000)
            AfxMessageBox(FormatCommString(33396, {code}), MB_ICONEXCLAMATION);
        return false;
    }
    granted = true;
    if (!lock)
        return true;
    const int16_t state = contact.Reconciled;
    IScheduleServer& service = Service();
    // An earlier build's copy, marked to be fetched again: in step, the
    // server's is taken whatever its revision; changed here, the texts the
    // user did not change become the server's.
    const bool marked = state != RS_Deleted && worker::IsMarkedForRefetch(kSentContact, contact.UniqueID);
    const bool changedHere = state == RS_Changed || state == kStateKeptLocal;
    if ((!marked && contact.Revision >= reply->revision) || state == RS_Deleted)
        return true;
    TAutoPtr<CContact> fresh;
    fresh.Reset(new CContact());
    fresh->UniqueID = contact.UniqueID;
    bool found = false;
    if (!LoadContact(*fresh, connection, found) || !found) {
        code = 1;
        return false;
    }
    if (marked && changedHere) {
        worker::TakeServerTexts(contact, *fresh);
        const int32_t mode = contact.UpdateMode;
        contact.UpdateMode = CContact::UM_Full;
        service.UpdateContact(contact);
        contact.UpdateMode = mode;
        worker::SettleRefetch(kSentContact, contact.UniqueID);
        if (contact.Revision >= reply->revision)
            return true;
    }
    if (changedHere) {
        // Our own change, stored by the server while its answer was lost,
        // is no conflict: only its revision is new to us, and an edit made
        // since goes out as an update.
        if (IsOwnSend(*fresh)) {
            // With what that send carried beyond the rows, before the
            // revision, which takes them along.
            service.ReplaceKeptParts(kKeptOfContact, contact.GetID(), fresh->KeptAsSent());
            contact.Revision = static_cast<int32_t>(fresh->Revision);
            const int32_t mode = contact.UpdateMode;
            contact.UpdateMode = CContact::UM_Revision;
            service.UpdateContact(contact);
            contact.UpdateMode = mode;
            return true;
        }
        // The owner a transfer of ours gave the server's copy goes out with
        // the edit, which would take it back otherwise.
        const auto keepTransferredOwner = [&] {
            contact.SetOwner(fresh->GetOwner());
            contact.OwnerChangedOn = fresh->OwnerChangedOn;
            const int32_t mode = contact.UpdateMode;
            contact.UpdateMode = CContact::UM_Full;
            service.UpdateContact(contact);
            contact.UpdateMode = mode;
        };
        // So is a transfer of ours.
        if (worker::IsTransferSent(*fresh, ContactedName())) {
            contact.Revision = static_cast<int32_t>(fresh->Revision);
            keepTransferredOwner();
            return true;
        }
        // Another change than ours came in on the server (see the event's
        // check): the user chooses.
        const int answer =
            AfxMessageBox(FormatCommString(33401, {contact.GetFullName()}), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO) {
            // The user keeps the edit over the server's copy, which both
            // sides know from now on: an update that does not arrive is sent
            // again at the next connect without the same question.
            contact.Revision = static_cast<int32_t>(fresh->Revision);
            // An update moves no contact: the owner the server's copy has
            // stands, whoever's transfer gave it (the cache takes ours only
            // from its reply, and another's came after it).
            keepTransferredOwner();
            return true;
        }
        if (answer == IDCANCEL) {
            service.SetContactReconciled(contact, kStateKeptLocal);
            code = 2;
            return true;
        }
    }
    const bool hadLinks = !contact.LinkedEventIDs.empty();
    const int32_t id = contact.GetID();
    {
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContact(id));
        if (cached)
            worker::KeepLocalColumns(*fresh, *cached);
    }
    fresh->SetID(id);
    fresh->Reconciled = RS_InStep;
    fresh->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*fresh);
    NoteContactStoredCut(*fresh);
    contact.Revision = fresh->Revision;
    contact.Reconciled = RS_InStep;
    // The server's copy stands: no send of ours is travelling any more.
    worker::Settle(kSentContact, contact.UniqueID, ContactedName());
    worker::SettleRefetch(kSentContact, contact.UniqueID);
    const bool hasLinks = !fresh->LinkedEventIDs.empty() || fresh->HasUnresolvedLinkedEvents();
    const bool resolved = LoadLinkedEventsOfContact(*fresh, connection, false);
    if (hadLinks || hasLinks) {
        service.ClearContactCache();
        service.ClearEventCache();
    }
    TellContactsNotHeld();
    return resolved;
}

int32_t CCommThread::SendContact(const std::string& uniqueID)
{
    TAutoPtr<CContact> contact;
    contact.Reset(Service().GetContactByUniqueID(uniqueID));
    if (!contact)
        return -1;
    if (contact->Reconciled == RS_Created)
        return SendCreateContact(uniqueID);
    if (contact->Reconciled == RS_Changed || contact->Reconciled == kStateKeptLocal)
        SendUpdateContact(uniqueID);
    else
        CContactLock(*this, contact->GetID(), uniqueID).Release();  // a lock handed over with nothing left to send
    return -1;
}

int32_t CCommThread::SendCreateContact(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33397);
    TAutoPtr<CContact> contact;
    contact.Reset(Service().GetContactByUniqueID(uniqueID));
    if (!contact || contact->Reconciled == RS_InStep)
        return -1;
    const std::vector<uint8_t> bytes = StreamBytes(*contact);
    const std::vector<KeptPart> kept = contact->KeptAsSent();
    const std::string server = ContactedName();
    // Noted before it goes: without an answer the server may or may not hold
    // the contact, and a delete here must then go there too.
    const std::vector<std::string> sent = worker::Unanswered(kSentContact, uniqueID, server);
    // Read before this send is noted: what the earlier creates were.
    const worker::CreateOrigin origin = worker::UnansweredCreateOrigin(kSentContact, uniqueID, server);
    const std::string form = worker::SentForm(*contact, server);
    if (!worker::WhileStillHere(kSentContact, uniqueID,
                                [&] { worker::NoteCreateSent(kSentContact, uniqueID, server, form); }))
        return -1;  // deleted meanwhile: it only left the cache
    int32_t result = CallForResult(wire::kCreateContact, wire::CreateBody(wire::kClassContact, bytes));
    if (result == kNoResult)
        return -1;
    // A known id is ours only when an earlier create of ours whose reply was
    // lost (in this run or an earlier one) made it: the server holds what
    // that create carried or, under an id made here, anything at all since
    // (changed by anyone, transferred). Anything else under the id is
    // another's: this contact goes again under a fresh id.
    std::optional<int32_t> earlier;
    bool changedSince = false;
    std::string serverForm;
    if (result == 1000) {
        earlier = OwnEarlierContactSend(*contact, sent, origin, changedSince, serverForm);
        if (earlier || changedSince)
            result = 0;
        else if (IsStopping())
            return -1;  // not known whose it is: nothing is reissued
    }
    // Settled once the cache holds the answer's revision (as for events) and
    // the contact is no longer a create, which the next start would send
    // again without the record to know the server's copy by; before a
    // further send of the contact, which keeps its own record.
    // Answered: the contact is no longer a create an earlier build left.
    const auto settle = [&] {
        worker::Settle(kSentContact, uniqueID, server);
        worker::SettleEarlierCreate(uniqueID);
    };
    if (result != 0)
        settle();
    if (changedSince) {
        // That create, changed or transferred since. The update's lock
        // takes the server's copy, or asks which stays when the user changed
        // the contact here too; a delete made here is queued after this.
        TAutoPtr<CContact> now;
        now.Reset(Service().GetContactByUniqueID(uniqueID));
        if (!now || now->Reconciled == RS_Deleted) {
            settle();
            return result;
        }
        const bool marked =
            MarkUnlessDeleted(uniqueID, UnchangedSinceSent(*now, sent, server) ? RS_InStep : RS_Changed);
        settle();
        if (marked)
            SendUpdateContact(uniqueID);
        return result;
    }
    if (earlier) {
        // What the server holds is that earlier create: from here the
        // contact as it is now goes out as an update of it (an edit made
        // since would be lost otherwise), or its delete does.
        TAutoPtr<CContact> now;
        now.Reset(Service().GetContactByUniqueID(uniqueID));
        if (!now) {
            settle();
            return result;
        }
        now->Revision = *earlier;
        now->UpdateMode = CContact::UM_Revision;
        Service().UpdateContact(*now);
        if (now->Reconciled == RS_Deleted) {
            settle();
            return result;
        }
        // Not changed here since: in step at that revision, with nothing to
        // send (an update would wait for a lock another may hold, and meet
        // the other's later change as a change on both sides).
        const bool unchanged = !serverForm.empty() && worker::SentForm(*now, server) == serverForm;
        const bool marked = MarkUnlessDeleted(uniqueID, unchanged ? RS_InStep : RS_Changed);
        settle();
        if (marked && !unchanged)
            SendUpdateContact(uniqueID);
        return result;
    }
    if (result == 0) {
        // The reply carries no revision: it is read back.
        TAutoPtr<CContact> copy;
        copy.Reset(new CContact());
        copy->UniqueID = uniqueID;
        bool found = false;
        const bool known = LoadContact(*copy, RequestConnection, found) && found;
        TAutoPtr<CContact> now;
        now.Reset(Service().GetContactByUniqueID(uniqueID));
        if (!now) {
            settle();
            // Deleted here while the create travelled: the cache dropped it
            // at once, so the server's copy goes too (an update would bring
            // it back with the next download).
            TAutoPtr<CContact> key;
            key.Reset(new CContact());
            key->UniqueID = uniqueID;
            key->Reconciled = RS_Deleted;
            int32_t code = 0;
            DeleteContactOnServer(*key, code);
            return result;
        }
        // Deleted here meanwhile, kept for the delete queued after this
        // create: that delete takes the server's copy.
        if (now->Reconciled == RS_Deleted) {
            settle();
            return result;
        }
        // What the server said, or none: the revision the contact had here
        // (a pasted one carries its source's) is no revision of this server.
        const int32_t revision = known ? static_cast<int32_t>(copy->Revision) : 0;
        // Changed while the create travelled: an update of the confirmed
        // contact from here (the cache would keep a create a create).
        const bool changed =
            !MarkContactSent(uniqueID, bytes, revision, kept) && MarkUnlessDeleted(uniqueID, RS_Changed);
        // Without the revision, kept for the next check (as for events).
        if (known)
            settle();
        if (changed)
            SendUpdateContact(uniqueID);
    } else if (result == 2000) {
        AfxMessageBox(FormatCommString(33400, {contact->FormatAsText()}), MB_ICONEXCLAMATION);
    }
    return result;
}

void CCommThread::SendUpdateContact(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33398);
    IScheduleServer& service = Service();
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(uniqueID));
    if (!contact)
        return;
    CContactLock lock(*this, contact->GetID(), uniqueID);
    int32_t code = 0;
    const bool goOn = lock.Lock(*contact, code);
    const std::string server = ContactedName();
    if (!goOn && code == kCodeNotOnServer) {
        // Another user deleted it, before our update arrived or after: the
        // server cannot take the change. The user is told and the contact
        // leaves the cache, as an edited event does; kept, it would be sent
        // again at every connect and poll.
        // What is on record goes first: a program ended before the contact
        // leaves sends it again, while a record left without it stays for
        // good.
        AfxMessageBox(FormatCommString(33406, {contact->GetFullName()}), MB_ICONSTOP);
        worker::Settle(kSentContact, uniqueID, server);
        service.SetContactReconciled(*contact, RS_Removed);
        worker::RemoveContactFromCache(contact->GetID());
        return;
    }
    if (!goOn || code == 2 || contact->Reconciled == RS_InStep)
        return;
    const std::vector<uint8_t> bytes = StreamBytes(*contact);
    const std::vector<KeptPart> kept = contact->KeptAsSent();
    worker::NoteSent(kSentContact, uniqueID, server, worker::SentForm(*contact, server));
    auto reply = CallAndDecode(RequestConnection, wire::kUpdateContact,
                               wire::UpdateBody(wire::kClassContact, uniqueID, bytes), wire::DecodeStored);
    if (!reply)
        return;
    // Settled once the cache holds the answer's revision (see the create).
    const bool changedSince = reply->result == 0 && !MarkContactSent(uniqueID, bytes, reply->revision, kept);
    worker::Settle(kSentContact, uniqueID, server);
    if (!changedSince)
        return;
    // Changed since it was read for this send, and left pending. What changed
    // it need not have queued a send: an event stored meanwhile that links
    // the contact changes the links it reads with. It goes again as it is.
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(uniqueID));
    if (now && now->Reconciled == RS_Changed)
        m_server.SendUpdateContact(*now);
}

void CCommThread::SendDeleteContact(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33399);
    IScheduleServer& service = Service();
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(uniqueID));
    if (!contact)
        return;
    int32_t code = 0;
    const int32_t result = DeleteContactOnServer(*contact, code);
    // The server does not have it, so there is nothing left to delete. What
    // is on record goes first (see the update's).
    if (result == 0 || (result == kNoResult && code == kCodeNotOnServer)) {
        worker::Settle(kSentContact, uniqueID, ContactedName());
        worker::RemoveContactFromCache(contact->GetID());
    }
}

int32_t CCommThread::DeleteContactOnServer(CContact& contact, int32_t& code)
{
    CContactLock lock(*this, contact.GetID(), contact.UniqueID);
    code = 0;
    if (!lock.Lock(contact, code))
        return kNoResult;
    // The lock is released on the way out, before the caller drops the
    // contact from the cache.
    return CallForResult(wire::kDeleteContact, wire::DeleteBody(wire::kClassContact, contact.UniqueID));
}

// ---- notifications, address, password ----

void CCommThread::SendPendingNotifications()
{
    std::lock_guard<std::recursive_mutex> guard(m_server.NotificationLock());
    auto& pending = m_server.PendingNotifications();
    while (!pending.empty()) {
        const std::vector<uint8_t> bytes = StreamBytes(*pending.back());
        if (!SendNotification(bytes))
            return;
        pending.pop_back();
    }
}

bool CCommThread::SendNotification(std::span<const uint8_t> bytes)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33013);
    return CallForResult(wire::kSendMessage, wire::CreateBody(wire::kClassMessage, bytes)) == 0;
}

void CCommThread::SendContactAddress(const std::string& identity, const std::string& address)
{
    Call(RequestConnection, wire::kContactAddress, wire::ContactAddressBody(identity, address));
}

void CCommThread::ChangePassword(const std::string& identity, const std::string& password)
{
    Call(RequestConnection, wire::kChangePassword, wire::PasswordBody(identity, password));
}

// ---- reminders ----

namespace {

void RemoveAlarmFromCache(const std::string& uniqueID)
{
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(Service().GetAlarmByUniqueID(uniqueID));
    if (alarm)
        worker::RemoveReminder(*alarm);
}

// Writes what the server's answer to a reminder leaves in the cache, unless
// the user deleted the reminder since it was read, together with the
// settling of a create's record on that server, as one transaction: a
// program ended in between would leave a reminder in step with its create on
// record (which nothing settles), or no record of a create the server holds.
// The delete is looked for inside it, as the store lets no other write in
// meanwhile: one stored before is found, one after lands over the writes.
// writes gets the row as it is then. With no server named, the writes alone.
// Whether they went.
template <class Writes>
bool StoreAlarmAnswer(const CAlarm& read, const std::string* settledOn, Writes writes)
{
    IScheduleServer& service = Service();
    const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Alarm);
    const auto row = std::make_unique<AlarmRow>();
    const bool stays = service.GetAlarmRow(read.GetID(), *row) && row->Reconciled != RS_Deleted;
    if (stays)
        writes(*row);
    if (settledOn != nullptr)
        worker::Settle(kSentAlarm, read.UniqueID, *settledOn);
    write->Commit();
    return stays;
}

// Stores the revision the server gave the reminder and, when the cache still
// holds the bytes sent, marks it in step; otherwise it is an update of the
// confirmed reminder from here. Only the state is written, so an edit stored
// meanwhile keeps its fields. The row is read before the reminder that is
// compared with the send, and again with the mark's write: a row changed in
// between holds an edit the send may lack, and the reminder is marked
// changed instead, in that one write. (A mark set right by a second write
// would lose the edit to a program ended between the two.)
// A reminder the user deleted meanwhile stays a delete, up to the write:
// that goes after the send by unique id, and a mark over it would bring the
// reminder back.
// An answer to a create names the server whose record of it goes with the
// mark. True when nothing more is to go for it (in step, or deleted here).
// The reminder as stored, its row read first into asRead: a row read again
// later that differs from asRead holds an edit the reminder may lack. Null
// when it is not stored; a delete is read without its row.
TAutoPtr<CAlarm> ReadAlarmWithRow(const std::string& uniqueID, AlarmRow& asRead)
{
    IScheduleServer& service = Service();
    TAutoPtr<CAlarm> now;
    now.Reset(service.GetAlarmByUniqueID(uniqueID));
    if (now && now->Reconciled != RS_Deleted) {
        const int32_t id = now->GetID();
        now.Reset(service.GetAlarmRow(id, asRead) ? service.GetAlarm(id) : nullptr);
    }
    return now;
}

bool MarkAlarmSent(const std::string& uniqueID, std::span<const uint8_t> sent, std::optional<int32_t> revision,
                   const std::string* createdOn = nullptr)
{
    IScheduleServer& service = Service();
    const auto asRead = std::make_unique<AlarmRow>();
    TAutoPtr<CAlarm> now = ReadAlarmWithRow(uniqueID, *asRead);
    if (!now || now->Reconciled == RS_Deleted) {
        if (createdOn != nullptr)
            worker::Settle(kSentAlarm, uniqueID, *createdOn);
        return now != nullptr;
    }
    const bool asSent = StillAsSent(*now, sent);
    if (revision)
        now->Revision = *revision;
    bool inStep = false;
    const bool stays = StoreAlarmAnswer(*now, createdOn, [&](const AlarmRow& stored) {
        inStep = asSent && SameAlarmContent(*asRead, stored);
        now->Reconciled = inStep ? RS_InStep : RS_Changed;
        now->StateOnly = true;
        service.UpdateAlarm(*now);
    });
    return !stays || inStep;
}

}  // namespace

int32_t CCommThread::SendAlarm(const std::string& uniqueID, bool edited)
{
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(Service().GetAlarmByUniqueID(uniqueID));
    if (!alarm)
        return -1;
    try {
        if (alarm->Reconciled == RS_Created)
            return SendCreateAlarm(uniqueID);
        if (alarm->Reconciled == RS_Changed)
            SendUpdateAlarm(uniqueID, edited);
    } catch (const std::runtime_error&) {
        // Streaming a reminder reads its event, which another server's
        // worker may have let go with its reminders (on its delete's
        // confirmation) since this one read the reminder. The reminder went
        // with it: nothing more goes, and no record of a send stays.
        if (alarm->AssociatedItemType != 1)
            throw;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(Service().GetEvent(alarm->AssociatedItemID));
        if (event)
            throw;
        RemoveAlarmFromCache(uniqueID);
        worker::Settle(kSentAlarm, uniqueID, ContactedName());
    }
    return -1;
}

int32_t CCommThread::SendCreateAlarm(const std::string& uniqueID)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33497);
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(Service().GetAlarmByUniqueID(uniqueID));
    if (!alarm || alarm->Reconciled == RS_InStep)
        return -1;
    const std::string server = ContactedName();
    // Sends of this create that an earlier run noted; an earlier build noted none.
    const bool sentBefore = !worker::Unanswered(kSentAlarm, uniqueID, server).empty();
    const std::vector<uint8_t> bytes = StreamBytes(*alarm);
    worker::NoteCreateSent(kSentAlarm, uniqueID, server, worker::SentForm(*alarm));
    {
        // Deleted before the note, the reminder is gone by now; after it, the
        // delete found it noted (see worker::DeleteReminderHere).
        TAutoPtr<CAlarm> still;
        still.Reset(Service().GetAlarmByUniqueID(uniqueID));
        if (!still) {
            worker::Settle(kSentAlarm, uniqueID, server);
            return -1;
        }
    }
    int32_t result = CallForResult(wire::kCreateAlarm, wire::CreateBody(wire::kClassAlarm, bytes));
    if (result == kNoResult)
        return -1;
    if (result == 2000) {
        // The id is made here: the server's copy under it is a create of
        // ours whose reply was lost, as it went or changed since.
        if (const auto own = OwnEarlierAlarmCreate(*alarm, bytes, sentBefore)) {
            // Settled already where the answer wrote anything.
            worker::Settle(kSentAlarm, uniqueID, server);
            if (*own)
                SendUpdateAlarm(uniqueID, false);
            return 0;
        }
        if (IsStopping())
            return -1;  // not known whose it is: nothing is reissued
        // Gone from the cache while the create travelled or the copy was
        // read (with its event, which another server's worker removed), or
        // deleted here: nothing more goes for it but a delete made here,
        // and the copy may name an event gone everywhere. No refusal.
        TAutoPtr<CAlarm> now;
        now.Reset(Service().GetAlarmByUniqueID(uniqueID));
        if (!now || now->Reconciled == RS_Deleted) {
            worker::Settle(kSentAlarm, uniqueID, server);
            return 0;
        }
    }
    if (result == 0) {
        if (!MarkAlarmSent(uniqueID, bytes, std::nullopt, &server))
            SendUpdateAlarm(uniqueID, false);
        return result;
    }
    worker::Settle(kSentAlarm, uniqueID, server);
    if (result == 1000) {
        const CScheduleName* owner = alarm->GetScheduledFor();
        AfxMessageBox(FormatCommString(33498, {owner != nullptr ? owner->GetUser().GetName() : ""}),
                      MB_ICONEXCLAMATION);
    } else if (result == 3000) {
        AfxMessageBox(FormatCommString(33501, {alarm->GetDescription()}), MB_ICONEXCLAMATION);
    }
    return result;
}

std::optional<bool> CCommThread::OwnEarlierAlarmCreate(const CAlarm& ours, std::span<const uint8_t> bytes,
                                                      bool sentBefore)
{
    const std::string& uniqueID = ours.UniqueID;
    TAutoPtr<CAlarm> copy;
    copy.Reset(new CAlarm());
    copy->UniqueID = uniqueID;
    bool found = false;
    if (!LoadAlarm(*copy, found) || !found)
        return std::nullopt;
    if (!sentBefore) {
        // An earlier build's create, of which nothing is known but that it
        // went: a copy made for this user when ours was is ours, and the
        // reminder as it is now goes out as an update of it.
        if (copy->ScheduledOn != ours.ScheduledOn ||
            UserOf(copy->GetScheduledFor()) != UserOf(ours.GetScheduledFor()))
            return std::nullopt;
        return true;
    }
    if (!ResolveAlarmReferences(*copy))
        return std::nullopt;
    const std::string server = ContactedName();
    const std::vector<std::string> sent = worker::Unanswered(kSentAlarm, uniqueID, server);
    const std::string copyForm = worker::SentForm(*copy);
    const int32_t revision = copy->Revision;
    if (copyForm == worker::SentForm(ours))
        // As this send carried it: in step at the server's revision, unless
        // the user changed it since.
        return !MarkAlarmSent(uniqueID, bytes, revision, &server);
    const auto asRead = std::make_unique<AlarmRow>();
    TAutoPtr<CAlarm> now = ReadAlarmWithRow(uniqueID, *asRead);
    // Deleted here meanwhile: the delete goes after this create.
    if (!now || now->Reconciled == RS_Deleted)
        return false;
    const bool copyIsOurs = std::find(sent.begin(), sent.end(), copyForm) != sent.end();
    // The server stored one of the sends whose reply was lost, not known
    // which: the reminder is unchanged here only when each carried it as
    // it is now.
    const std::string nowForm = worker::SentForm(*now);
    const bool unchangedHere =
        std::all_of(sent.begin(), sent.end(), [&](const std::string& form) { return form == nowForm; });
    // An earlier send of ours changed here since, or changed on both sides:
    // the change made here is the user's latest and goes over the server's.
    const auto goesOver = [&] {
        now->Revision = revision;
        now->Reconciled = RS_Changed;
        now->StateOnly = true;
        Service().UpdateAlarm(*now);
    };
    if (!copyIsOurs && unchangedHere) {
        // Another computer changed it since our create: its copy is the
        // later change, taken whole unless the user edited the reminder
        // since it was read (the copy would write over that edit).
        copy->Reconciled = RS_InStep;
        copy->SetID(now->GetID());
        bool taken = false;
        const bool stays = StoreAlarmAnswer(*copy, &server, [&](const AlarmRow& stored) {
            taken = SameAlarmContent(*asRead, stored);
            if (taken)
                Service().UpdateAlarm(*copy);
            else
                goesOver();
        });
        return stays && !taken;
    }
    return StoreAlarmAnswer(*now, &server, [&](const AlarmRow&) { goesOver(); });
}

void CCommThread::SendUpdateAlarm(const std::string& uniqueID, bool edited)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33499);
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(Service().GetAlarmByUniqueID(uniqueID));
    // An earlier request may have sent this change already.
    if (!alarm || alarm->Reconciled == RS_InStep)
        return;
    const std::vector<uint8_t> bytes = StreamBytes(*alarm);
    auto reply = CallAndDecode(RequestConnection, wire::kUpdateAlarm,
                               wire::UpdateAlarmBody(uniqueID, edited ? 1 : 0, bytes), wire::DecodeStored);
    if (!reply)
        return;
    if (reply->result != 0) {
        LeaveIfGoneFromServer(uniqueID);
        return;
    }
    MarkAlarmSent(uniqueID, bytes, reply->revision);
}

void CCommThread::LeaveIfGoneFromServer(const std::string& uniqueID)
{
    // Another client of the user deleted it: the delete stands, as over an
    // edited event, and the reminder leaves the cache; kept, its change
    // would be refused again at every poll.
    TAutoPtr<CAlarm> copy;
    copy.Reset(new CAlarm());
    copy->UniqueID = uniqueID;
    bool found = true;
    if (!LoadAlarm(*copy, found))
        return;
    // The server's copy was read: a mark of the upgrade's timing is settled
    // as the summary's read settles it.
    TAutoPtr<CAlarm> here;
    here.Reset(Service().GetAlarmByUniqueID(uniqueID));
    if (here)
        worker::RetimedReminderRead(*here, found ? std::optional<int32_t>(copy->Revision) : std::nullopt);
    if (!found)
        RemoveAlarmFromCache(uniqueID);
}

void CCommThread::SendDeleteAlarm(const std::string& uniqueID, int32_t flag)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33500);
    int32_t result = CallForResult(wire::kDeleteAlarm, wire::DeleteAlarmBody(uniqueID, static_cast<uint8_t>(flag)));
    if (result == kNoResult)
        return;
    if (result != 0)
        LeaveIfGoneFromServer(uniqueID);
    else
        RemoveAlarmFromCache(uniqueID);
}
