// The worker's poll by change counters and the loaders that bring the cache
// in step with the server: names, notification messages, events and
// contacts with the links between them.
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "cache/OLEDBImpl.h"
#include "cache/ScheduleNames.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/CommStrings.h"
#include "comm/CommThread.h"
#include "comm/ContactsHooks.h"
#include "comm/ReconcileStates.h"
#include "comm/Requests.h"
#include "comm/SentChanges.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/Streamable.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/SequenceNumber.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"

namespace {

using worker::RemoveContactFromCache;
using worker::RemoveEventAndAlarms;
using worker::Service;
using worker::UserNames;

// The servers' workers check an event on several servers at once: its
// question is asked of the user one server at a time, so that the answer on
// one is known to the next. Tried in slices, to stop when told.
std::mutex g_severalServersQuestion;

constexpr size_t kEventChunk = 100;
// How many times one check of an event decides again on an edit stored
// while it decided.
constexpr int kEventCheckPasses = 4;

// Runs send with the server of that name when it is connected; whether it ran.
template <class Send>
bool WithConnectedServer(const std::string& serverName, Send send)
{
    CQuendra* app = GetQuendraApp();
    bool ran = false;
    if (app != nullptr)
        SendWhenConnected(*app, serverName, [&](IRemoteServer& remote) {
            send(remote);
            ran = true;
        });
    return ran;
}

// A copy of the event with its state, revision and unique id.
CScheduleEvent* CopyOfEvent(const CScheduleEvent& event)
{
    auto* copy = new CScheduleEvent();
    copy->CopyFrom(event);
    copy->GetInfo().SetUniqueID(event.GetInfo().GetUniqueID());
    return copy;
}

// The form of a server's copy just fetched, which is kept as it is.
std::string FormOfCopy(const CScheduleEvent& fetched)
{
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(CopyOfEvent(fetched));
    return worker::ReadForm(*copy);
}

constexpr size_t kContactChunk = 250;
constexpr size_t kLinkedContactChunk = 100;

// Reads count objects one after another from bytes, handing each to store,
// and each that its reader refused, read whole, to refused; false when the
// bytes end early or are damaged.
template <class Kind, class Store, class Refused>
bool ReadObjects(wire::BodyView bytes, int32_t count, Store store, Refused refused)
{
    using Object = typename Kind::Object;
    MemoryArchive archive(bytes.data(), bytes.size());
    CQDStream stream(&archive);
    for (int32_t i = 0; i < count; ++i) {
        TAutoPtr<Object> object;
        object.Reset(Kind::NewToRead());
        try {
            object->Read(stream);
        } catch (const CRefusedObject& error) {
            refused(*object, error);
            continue;
        } catch (const ArchiveError&) {
            return false;
        }
        store(*object);
    }
    return true;
}

// "a, b and c".
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            joined += i + 1 == names.size() ? " and " : ", ";
        joined += names[i];
    }
    return joined;
}

// ---- events and contacts alike ----
//
// Events and contacts are fetched, stored and linked the same way; what
// differs is reached through these two descriptions.

struct ContactSync;

struct EventSync {
    using Object = CScheduleEvent;
    using Other = ContactSync;
    static constexpr uint32_t kClass = wire::kClassEvent;
    static constexpr int16_t kSent = worker::kSentEvent;
    static constexpr DBObjectType kType = DBOT_Event;
    static const wire::Command& FetchMany() { return wire::kFetchEvents; }
    // Batch stores are always silent.
    static bool SilentBatch(size_t) { return true; }
    static Object* New(const std::string& uniqueID)
    {
        auto* event = NewToRead();
        event->GetInfo().SetUniqueID(uniqueID);
        return event;
    }
    // An event whose read sets the unique id.
    static Object* NewToRead() { return new CScheduleEvent(CScheduleEventInfo::ToBeRead()); }
    static const std::string& UniqueID(const Object& event) { return event.GetInfo().GetUniqueID(); }
    static std::vector<std::string>& Unresolved(Object& event) { return event.GetUnresolvedContacts(); }
    static CIDList Linked(const Object& event) { return event.GetLinkedContacts(); }
    static void SetLinked(Object& event, const CIDList& ids) { event.GetLinkedContacts() = ids; }
    static int16_t State(const Object& event) { return event.GetReconcileState(); }
    static void SetState(Object& event, int16_t state) { event.SetReconcileState(state); }
    static void SetQuiet(Object& event, bool quiet)
    {
        event.SetStoreMode(quiet ? CScheduleEvent::SM_FullSilent : CScheduleEvent::SM_Full);
    }
    static int32_t CachedID(IScheduleServer& service, const std::string& uniqueID)
    {
        return service.GetEventIDByUniqueID(uniqueID);
    }
    static Object* Get(IScheduleServer& service, int32_t id) { return service.GetEvent(id); }
    static void Add(IScheduleServer& service, Object& event) { service.AddEvent(event); }
    static void Update(IScheduleServer& service, Object& event) { service.UpdateEvent(event); }
    static void SetReconciled(IScheduleServer& service, Object& event, int16_t state)
    {
        service.SetEventReconciled(event, state);
    }
    static void SendPending(Object& event) { event.SendPendingChange(true); }
    static bool Load(CCommThread& worker, Object& event, CCommThread::Connection connection, bool& found,
                     std::string& refusal)
    {
        return worker.LoadEvent(event, connection, found, &refusal);
    }
    static void Received(CCommThread& worker, Object& event)
    {
        worker::KeepOurNames(event, worker.GetServer().GetName(), worker.ServersUsers());
    }
    // Not stored; fetched again by the next summary.
    static void Refused(CCommThread& worker, const Object& event, const std::string& why)
    {
        worker.NoteEventNotHeld(event, "not downloaded (" + why + ")");
    }
    static void StoredAlone(CCommThread&, const Object&) {}
    static void KeepLocal(Object& fetched, const Object& cached) { worker::KeepLocalColumns(fetched, cached); }
    // A copy stored from the server: an event on several servers keeps
    // this server's revision of its own.
    static void Stored(CCommThread& worker, const Object& event, const std::unordered_set<std::string>& perServer)
    {
        if (perServer.count(event.GetInfo().GetUniqueID()) || worker::OnSeveralServers(event)) {
            worker::NoteRevisionOn(event, worker.GetServer().GetName(), event.GetInfo().GetRevision());
            worker::NoteTakenFrom(event, worker.GetServer().GetName());
        }
    }
    static std::unordered_set<std::string> KeptPerServer() { return worker::WithRevisionsPerServer(); }
    // A copy that moves the cached event (another user's move) moves its
    // reminders with it, once the copy is stored.
    static bool Moves(const Object& fetched, const Object& cached) { return worker::OccurrencesDiffer(fetched, cached); }
    static void Moved(int32_t id) { worker::RetimeRemindersOfEvent(id); }
    // Held while an event is read, changed and stored whole: a user's edit
    // stored meanwhile lands before the read or after the store.
    static std::unique_ptr<CScopedLock> Hold(IScheduleServer& service) { return service.HoldEvents(); }
    // What object was as its links began to be fetched, to tell an edit
    // stored meanwhile by: that edit may have changed this very instance
    // (the cache's own, which the windows and the check share).
    using AsFetched = TAutoPtr<Object>;
    static AsFetched Snapshot(const Object& event)
    {
        AsFetched copy;
        copy.Reset(CopyOfEvent(event));
        return copy;
    }
    // The links resolved since object was stored, stored onto the event as
    // the cache holds it (read and stored under the events' lock): a full
    // store of object would undo an edit stored while the links were
    // fetched. Such an edit was made without them, and may have gone out
    // so: the event is then changed here once more and sent with them.
    static void StoreLinks(IScheduleServer& service, Object& object, const AsFetched& fetchedAs, const CIDList& linked,
                           bool silent)
    {
        const Object* asFetched = fetchedAs.get();
        TAutoPtr<Object> now;
        bool editedSince = false;
        {
            const auto hold = Hold(service);
            if (!hold) {
                SetLinked(object, linked);
                SetQuiet(object, silent);
                Update(service, object);
                return;
            }
            now.Reset(Get(service, object.GetID()));
            if (!now)
                return;
            editedSince = asFetched != nullptr && !worker::SameStoredEvent(*now, *asFetched);
            if (editedSince) {
                // The links resolved here join the edit's own; nothing to
                // send again when the event as stored has them.
                CIDList links = Linked(*now);
                const CIDList before = Linked(*asFetched);
                editedSince = false;
                for (int32_t id : linked) {
                    if (!before.Contains(id) && !links.Contains(id)) {
                        links.Add(id);
                        editedSince = true;
                    }
                }
                SetLinked(*now, links);
            } else {
                SetLinked(object, linked);
                now = &object;
            }
            // Marked changed in the same write as the links: a program ended
            // between two writes would keep links in step that the server
            // lacks. (The pending events are found by their state.)
            if (editedSince && State(*now) == RS_InStep)
                SetState(*now, RS_Changed);
            SetQuiet(*now, silent);
            Update(service, *now);
        }
        if (editedSince && HasLocalChange(State(*now)))
            SendPending(*now);
    }
};

struct ContactSync {
    using Object = CContact;
    using Other = EventSync;
    static constexpr uint32_t kClass = wire::kClassContact;
    static constexpr int16_t kSent = worker::kSentContact;
    static constexpr DBObjectType kType = DBOT_Contact;
    static const wire::Command& FetchMany() { return wire::kFetchContacts; }
    // Batch stores are silent in downloads of more than 100 contacts.
    static bool SilentBatch(size_t total) { return total > 100; }
    static Object* New(const std::string& uniqueID)
    {
        auto* contact = NewToRead();
        contact->UniqueID = uniqueID;
        return contact;
    }
    static Object* NewToRead() { return new CContact(); }
    static const std::string& UniqueID(const Object& contact) { return contact.UniqueID; }
    static std::vector<std::string>& Unresolved(Object& contact) { return contact.UnresolvedLinkedEvents; }
    static CIDList Linked(const Object& contact) { return contact.LinkedEventIDs; }
    static void SetLinked(Object& contact, const CIDList& ids) { contact.SetLinkedEvents(ids); }
    static int16_t State(const Object& contact) { return contact.Reconciled; }
    static void SetState(Object& contact, int16_t state) { contact.Reconciled = state; }
    static void SetQuiet(Object& contact, bool quiet)
    {
        contact.UpdateMode = quiet ? CContact::UM_FullQuiet : CContact::UM_Full;
    }
    static int32_t CachedID(IScheduleServer& service, const std::string& uniqueID)
    {
        return service.GetContactIDByUniqueID(uniqueID);
    }
    static Object* Get(IScheduleServer& service, int32_t id) { return service.GetContact(id); }
    static void Add(IScheduleServer& service, Object& contact)
    {
        // The store's insert keeps no link rows, and an event's links are read
        // from them: without these an event's link to this contact, kept while
        // the contact was not held, would count as removed here.
        service.AddContact(contact);
        if (!contact.LinkedEventIDs.empty())
            service.UpdateContact(contact);
    }
    static void Update(IScheduleServer& service, Object& contact) { service.UpdateContact(contact); }
    static void SetReconciled(IScheduleServer& service, Object& contact, int16_t state)
    {
        service.SetContactReconciled(contact, state);
    }
    static void SendPending(Object& contact) { contact.SendPendingChange(); }
    static bool Load(CCommThread& worker, Object& contact, CCommThread::Connection connection, bool& found,
                     std::string& refusal)
    {
        return worker.LoadContact(contact, connection, found, &refusal);
    }
    static void Received(CCommThread& worker, Object& contact)
    {
        worker::BindReceivedCategory(contact, worker.GetServer().GetName());
    }
    // Not stored; fetched again by the next summary.
    static void Refused(CCommThread& worker, const Object& contact, const std::string& why)
    {
        worker.NoteContactNotHeld(contact, "not downloaded (" + why + ")");
    }
    static void StoredAlone(CCommThread& worker, const Object& contact) { worker.NoteContactStoredCut(contact); }
    static void KeepLocal(Object& fetched, const Object& cached) { worker::KeepLocalColumns(fetched, cached); }
    // A contact is on its owner's server alone. One whose texts the cache
    // keeps cut is stored all the same: the rest of it is the server's data.
    static void Stored(CCommThread& worker, const Object& contact, const std::unordered_set<std::string>&)
    {
        worker.NoteContactStoredCut(contact);
    }
    static std::unordered_set<std::string> KeptPerServer() { return {}; }
    static bool Moves(const Object&, const Object&) { return false; }
    static void Moved(int32_t) {}
    static std::unique_ptr<CScopedLock> Hold(IScheduleServer& service) { return service.HoldContacts(); }
    // What the contact was as its links began to be fetched. It is handed
    // over in step, so an edit stored meanwhile (the contacts window shows
    // it from its store on) tells by its state or, sent and answered, by its
    // revision.
    struct AsFetched {
        int16_t state = 0;
        int32_t revision = 0;
        CIDList linked;
    };
    static AsFetched Snapshot(const Object& contact) { return {State(contact), contact.Revision, Linked(contact)}; }
    // The links resolved since contact was stored, stored onto it; onto the
    // cache's copy when an edit was stored meanwhile, which a store of
    // contact would undo. That edit was made without them and may have gone
    // out so: it is then changed here once more and sent with them.
    // Read and stored under the contacts' lock: an edit stored between the
    // two would be undone by the store.
    static void StoreLinks(IScheduleServer& service, Object& contact, const AsFetched& asFetched,
                           const CIDList& linked, bool silent)
    {
        TAutoPtr<Object> now;
        {
            const auto hold = Hold(service);
            if (contact.GetID() != 0)
                now.Reset(Get(service, contact.GetID()));
            if (!now)
                return;
            if (State(*now) == asFetched.state && now->Revision == asFetched.revision) {
                SetLinked(contact, linked);
                SetQuiet(contact, silent);
                Update(service, contact);
                return;
            }
            CIDList links = Linked(*now);
            bool added = false;
            for (int32_t id : linked) {
                if (!asFetched.linked.Contains(id) && !links.Contains(id)) {
                    links.Add(id);
                    added = true;
                }
            }
            if (!added)
                return;
            SetLinked(*now, links);
            // In the same write as the links (see the event's).
            if (State(*now) == RS_InStep)
                SetState(*now, RS_Changed);
            SetQuiet(*now, silent);
            Update(service, *now);
        }
        if (HasLocalChange(State(*now)))
            SendPending(*now);
    }
};

// Stores one object of a batch fetch (see LoadBatch below); true when it
// was stored in step. stored says whether it was stored at all, moved
// whether it moved the cached copy (Kind::Moves).
template <class Kind>
bool StoreFetched(IScheduleServer& service, typename Kind::Object& object, std::set<std::string>& known,
                  std::vector<std::string>& collected, bool silent, bool& stored, bool& moved)
{
    stored = false;
    moved = false;
    using Object = typename Kind::Object;
    for (const std::string& other : Kind::Unresolved(object))
        if (known.insert(other).second)
            collected.push_back(other);
    Kind::SetState(object, Kind::Unresolved(object).empty() ? int16_t{RS_InStep} : kStateResolving);
    Kind::SetQuiet(object, silent);
    const int32_t cachedID = Kind::CachedID(service, Kind::UniqueID(object));
    if (cachedID != 0) {
        TAutoPtr<Object> cached;
        cached.Reset(Kind::Get(service, cachedID));
        if (cached && HasLocalChange(Kind::State(*cached)))
            return false;
        if (cached) {
            Kind::KeepLocal(object, *cached);
            moved = Kind::Moves(object, *cached);
        }
        object.SetID(cachedID);
        Kind::Update(service, object);
    } else {
        Kind::Add(service, object);
    }
    stored = true;
    return Kind::State(object) == RS_InStep;
}

// One batch fetch of ids[first, first + count) stored into the cache, in one
// transaction: every object in step, or in state 7 while it names objects of
// the other kind, whose unique ids are appended to collected. A cached copy
// with a local change still to be sent is never overwritten. The unique ids
// of the objects stored in step go to settled (when given) once committed.
template <class Kind>
bool LoadBatch(CCommThread& worker, const std::vector<std::string>& ids, size_t first, size_t count,
               std::vector<std::string>& collected, bool silent,
               std::unordered_set<std::string>* settled = nullptr)
{
    using Object = typename Kind::Object;
    const std::vector<std::string> slice(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                         ids.begin() + static_cast<std::ptrdiff_t>(first + count));
    bool tooLarge = false;
    const auto objects =
        worker.CallAndDecode(CCommThread::RequestConnection, Kind::FetchMany(), wire::FetchManyBody(Kind::kClass, slice),
                             wire::DecodeCountedObjects, 0, &tooLarge);
    if (tooLarge && count > 1) {
        // More than one reply may hold: each half on its own.
        const size_t half = count / 2;
        return LoadBatch<Kind>(worker, ids, first, half, collected, silent, settled) &&
               LoadBatch<Kind>(worker, ids, first + half, count - half, collected, silent, settled);
    }
    // One object too large to fetch is left out, so that it holds up nothing
    // else.
    if (!objects)
        return tooLarge;
    IScheduleServer& service = Service();
    std::set<std::string> known(collected.begin(), collected.end());
    // Read before the batch begins: reading resolves names and the other
    // kind's links, under locks that come before the batch's. The names of a
    // batch are mostly the same few: each is looked up in the store once.
    // What was read before damaged bytes is stored all the same.
    std::vector<TAutoPtr<Object>> read;
    bool whole = false;
    {
        const CNameLookupScope names(service);
        whole = ReadObjects<Kind>(
            objects->objects, objects->count,
            [&](Object& object) {
                Kind::Received(worker, object);
                read.emplace_back() = &object;
            },
            [&](const Object& object, const CRefusedObject& error) { Kind::Refused(worker, object, error.what()); });
    }
    if (read.empty())
        return whole;
    // A store that fails leaves nothing of the batch: it can be fetched again.
    // What is kept beside a copy (an event's revision on this server) goes in
    // the same write: a copy stored without it would leave another server's
    // revision, or none, to stand for this one's.
    std::vector<const std::string*> inStep;
    std::vector<const std::string*> stored;
    std::vector<int32_t> moved;
    const std::unordered_set<std::string> perServer = Kind::KeptPerServer();
    std::unique_ptr<CStoreBatch> batch = service.BeginStoreBatch(Kind::kType);
    for (TAutoPtr<Object>& held : read) {
        bool wasStored = false;
        bool wasMoved = false;
        if (StoreFetched<Kind>(service, *held, known, collected, silent, wasStored, wasMoved))
            inStep.push_back(&Kind::UniqueID(*held));
        if (wasMoved)
            moved.push_back(held->GetID());
        if (wasStored) {
            stored.push_back(&Kind::UniqueID(*held));
            Kind::Stored(worker, *held, perServer);
        }
    }
    batch->Commit();
    // The server's copies stand now: those marked to be fetched again were,
    // and a send of ours still on record (the program ended after the cache
    // took its answer, before the record went) travels no more.
    if (!stored.empty()) {
        const std::unordered_set<std::string> marked = worker::MarkedForRefetch(Kind::kSent);
        const std::unordered_set<std::string> sent = worker::WithSendsOnRecord(Kind::kSent);
        for (const std::string* uniqueID : stored) {
            if (marked.count(*uniqueID))
                worker::SettleRefetch(Kind::kSent, *uniqueID);
            if (sent.count(*uniqueID))
                worker::Settle(Kind::kSent, *uniqueID, worker.GetServer().GetName());
        }
    }
    if (settled != nullptr)
        for (const std::string* uniqueID : inStep)
            settled->insert(*uniqueID);
    // After the batch's hold: a reminder's send takes the application's
    // lock, which comes before the store's.
    batch.reset();
    for (int32_t id : moved)
        Kind::Moved(id);
    return whole;
}

// Loads, in chunks, the objects of collected not loaded yet; the ids of the
// other kind that they link to and that are new to known are appended to
// ids.
template <class Kind>
bool LoadCollected(CCommThread& worker, const std::vector<std::string>& collected, size_t& loaded, size_t chunk,
                   std::vector<std::string>& ids, std::set<std::string>& known)
{
    while (loaded < collected.size()) {
        const size_t count = std::min(chunk, collected.size() - loaded);
        std::vector<std::string> linked;
        if (!LoadBatch<Kind>(worker, collected, loaded, count, linked, Kind::SilentBatch(collected.size())))
            return false;
        loaded += count;
        for (const std::string& id : linked)
            if (known.insert(id).second)
                ids.push_back(id);
    }
    return true;
}

// Turns the unresolved links of the cached object of that unique id, when
// it is in state 7, into cached ids, sets it in step and stores it silently.
template <class Kind>
void ResolveLinks(IScheduleServer& service, const std::string& uniqueID)
{
    using Object = typename Kind::Object;
    const int32_t id = Kind::CachedID(service, uniqueID);
    const auto hold = Kind::Hold(service);
    TAutoPtr<Object> object;
    if (id != 0)
        object.Reset(Kind::Get(service, id));
    if (!object || Kind::State(*object) != kStateResolving)
        return;
    CIDList linked = Kind::Linked(*object);
    for (const std::string& other : Kind::Unresolved(*object)) {
        const int32_t otherID = Kind::Other::CachedID(service, other);
        if (otherID != 0 && !linked.Contains(otherID))
            linked.Add(otherID);
    }
    Kind::SetLinked(*object, linked);
    Kind::Unresolved(*object).clear();
    Kind::SetState(*object, RS_InStep);
    Kind::SetQuiet(*object, true);
    Kind::Update(service, *object);
}

// Resolves one object's links, fetching on the connection what the cache
// lacks; a fetched object is cached (in step) before its own links are
// followed, so a link back to it resolves from the cache. An object the
// server no longer has makes this one send its list again.
template <class Kind>
bool LoadLinked(CCommThread& worker, typename Kind::Object& object, CCommThread::Connection connection, bool silent)
{
    using Object = typename Kind::Object;
    using Other = typename Kind::Other;
    using OtherObject = typename Other::Object;
    IScheduleServer& service = Service();
    const typename Kind::AsFetched asFetched = Kind::Snapshot(object);
    bool added = false;
    bool missing = false;
    CIDList linked = Kind::Linked(object);
    const std::vector<std::string> uniqueIDs = Kind::Unresolved(object);
    for (const std::string& uniqueID : uniqueIDs) {
        int32_t id = Other::CachedID(service, uniqueID);
        TAutoPtr<OtherObject> fetched;
        if (id == 0) {
            fetched.Reset(Other::New(uniqueID));
            bool found = false;
            std::string refusal;
            if (!Other::Load(worker, *fetched, connection, found, refusal))
                return false;
            if (!refusal.empty()) {
                // The server has it: the link is no lost one to send again.
                Other::Refused(worker, *fetched, refusal);
                continue;
            }
            if (!found) {
                missing = true;
                continue;
            }
            Other::SetState(*fetched, RS_InStep);
            Other::SetQuiet(*fetched, silent);
            Other::Add(service, *fetched);
            Other::StoredAlone(worker, *fetched);
            id = fetched->GetID();
        }
        if (id != 0 && !linked.Contains(id)) {
            linked.Add(id);
            added = true;
        }
        if (fetched && !Other::Unresolved(*fetched).empty() && !LoadLinked<Other>(worker, *fetched, connection, silent))
            return false;
    }
    Kind::Unresolved(object).clear();
    if (object.GetID() == 0)
        return true;
    if (added)
        Kind::StoreLinks(service, object, asFetched, linked, silent);
    if (missing) {
        Kind::SetReconciled(service, object, RS_Changed);
        Kind::SendPending(object);
    }
    return true;
}

}  // namespace

bool CCommThread::LoadEventBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                                 std::vector<std::string>& contactIDs, std::unordered_set<std::string>* settled)
{
    return LoadBatch<EventSync>(*this, ids, first, count, contactIDs, EventSync::SilentBatch(ids.size()), settled);
}

bool CCommThread::LoadContactBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                                   std::vector<std::string>& eventIDs, std::unordered_set<std::string>* settled)
{
    return LoadBatch<ContactSync>(*this, ids, first, count, eventIDs, ContactSync::SilentBatch(ids.size()),
                                  settled);
}

bool CCommThread::LoadLinkedContactsOfEvent(CScheduleEvent& event, Connection connection, bool silent)
{
    return LoadLinked<EventSync>(*this, event, connection, silent);
}

bool CCommThread::LoadLinkedEventsOfContact(CContact& contact, Connection connection, bool silent)
{
    return LoadLinked<ContactSync>(*this, contact, connection, silent);
}

// ---- poll ----

bool CCommThread::GetChangeSerials(std::array<int32_t, CK_Count>& counters)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33003);
    auto reply = CallAndDecode(RequestConnection, wire::kChangeCounters, wire::ChangeCountersBody(),
                               wire::DecodeChangeCounters);
    if (!reply)
        return false;
    counters[CK_Events] = reply->events;
    counters[CK_Names] = reply->names;
    counters[CK_Permissions] = reply->permissions;
    counters[CK_Notifications] = reply->notifications;
    counters[CK_Contacts] = reply->contacts;
    counters[CK_Categories] = reply->categories;
    counters[CK_CustomFields] = reply->customFields;
    counters[CK_Labels] = reply->labels;
    counters[CK_Keywords] = reply->keywords;
    counters[CK_Reminders] = reply->reminders;
    return true;
}

bool CCommThread::CheckChangeSerials(bool force, uint32_t kinds)
{
    std::array<int32_t, CK_Count> counters{};
    if (!GetChangeSerials(counters))
        return false;
    return m_server.CompareChangeCounters(counters, force, IsContactsWindowOpen(), kinds);
}

bool CCommThread::PollChanges(const TimeRange& range, const CIDList& names, const std::string& identity,
                              const CIDList& owners, bool eventsOnly, bool contactsOnly, bool namesOnly)
{
    // The contacts shown of another server's owners are that server's to
    // list: this one's summary would drop them.
    const CIDList ownersHere = worker::NamesOnServer(owners, ContactedName());
    const uint32_t kinds = PollKinds(range, identity, ownersHere, eventsOnly, contactsOnly, namesOnly);
    // What a reminder left out lacked (its event, or the right to see it)
    // may come with these.
    auto fetches = [&](ChangeKind kind) { return (kinds & (1u << kind)) != 0 && m_server.IsKindChanged(kind); };
    const bool eventsMayHaveCome = fetches(CK_Events) || fetches(CK_Permissions);
    bool ok = true;
    // Runs one kind when the poll fetches it and it changed; a success
    // stores the fetched counter, the first failure skips every later kind.
    auto step = [&](ChangeKind kind, auto loader) {
        if (!ok || (kinds & (1u << kind)) == 0 || !m_server.IsKindChanged(kind) || IsStopping())
            return;
        if (loader())
            m_server.CommitChangeCounter(kind);
        else
            ok = false;
    };
    step(CK_Labels, [&] { return GetLabelSummary(); });
    step(CK_Keywords, [&] { return GetKeywordSummary(); });
    step(CK_CustomFields, [&] { return GetCustomFieldSummary(); });
    // The events' fetch gets a session's first names list of another server
    // (DownloadEvents): this poll's names step then has it already.
    const bool namesBefore = m_server.HaveNamesBeenFetched();
    step(CK_Events, [&] { return GetEventSummary(range, names); });
    step(CK_Names, [&] { return (!namesBefore && m_server.HaveNamesBeenFetched()) || GetNames() >= 0; });
    step(CK_Permissions, [&] { return GetPermissionSummary(identity); });
    bool remindersSettled = true;
    step(CK_Reminders, [&] { return GetAlarmSummary(identity, eventsMayHaveCome, remindersSettled); });
    // The server moves the reminders' counter only when a reminder changes:
    // while one is left out, each poll lists them again.
    if (!remindersSettled)
        m_server.SetStoredCounter(CK_Reminders, -1);
    step(CK_Notifications, [&] { return GetNotificationSummary(identity); });
    step(CK_Categories, [&] { return GetCategorySummary(); });
    if (IsContactsWindowOpen())
        step(CK_Contacts, [&] { return GetContactSummary(ownersHere); });
    return ok;
}

int32_t CCommThread::GetNames()
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33008);
    if (!Call(RequestConnection, wire::kFetchNames, wire::NamesBody()))
        return -1;
    try {
        const wire::CountedObjects names = wire::DecodeCountedObjects(ReplyBody(RequestConnection));
        if (names.count > 0) {
            CFetchedDataScope fetched;
            MemoryArchive archive(names.objects.data(), names.objects.size());
            CQDStream stream(&archive);
            m_server.LoadNames(names.count, stream);
        } else {
            m_server.SetNamesFetched();
        }
        return names.count;
    } catch (const CBadReply&) {
        return -1;
    } catch (const ArchiveError&) {
        return -1;
    }
}

bool CCommThread::GetNotificationSummary(const std::string& identity)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33014);
    auto ids = CallAndDecode(RequestConnection, wire::kMessageSummary, wire::MessageSummaryBody(identity),
                             wire::DecodeMessageSummary);
    if (!ids)
        return false;
    for (int32_t id : *ids) {
        if (!Call(RequestConnection, wire::kFetchMessage, wire::FetchMessageBody(id)))
            return false;
        const wire::BodyView data = wire::FetchData(ReplyBody(RequestConnection));
        auto message = std::make_unique<CMessage>();
        try {
            MemoryArchive archive(data.data(), data.size());
            CQDStream stream(&archive);
            message->Read(stream);
        } catch (const ArchiveError&) {
            return false;
        }
        message->SetReceived(static_cast<int64_t>(std::time(nullptr)));
        Post(kNoWindow, WM_QD_NOTIFICATION, 0, 0, std::make_unique<CNotificationPayload>(std::move(message)));
    }
    return true;
}

// ---- events ----

bool CCommThread::GetEventSummary(const TimeRange& range, const CIDList& names)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33004);
    // A server lists what overlaps the range, and an event of no length at
    // its first moment only touches it: asked from a second earlier, the
    // summary lists every event the range holds.
    const TimeRange asked(CDateTime(range.start.value - 1), range.end);
    auto entries = CallAndDecode(RequestConnection, wire::kEventSummary,
                                 wire::EventSummaryBody(asked, UserNames(names)), wire::DecodeRevisionSummary);
    if (!entries)
        return false;
    ApplyEventSummary(*entries, range, names);
    return true;
}

void CCommThread::ApplyEventSummary(std::vector<wire::RevisionEntry>& entries, const TimeRange& range,
                                    const CIDList& names)
{
    IScheduleServer& service = Service();
    std::unordered_map<std::string, size_t> byID;
    for (size_t i = 0; i < entries.size(); ++i)
        byID.emplace(entries[i].uniqueID, i);
    std::vector<bool> handled(entries.size(), false);
    std::vector<std::string> fetch;
    const std::string serverName = ContactedName();
    // An earlier build's copies are fetched again whatever their revision.
    const std::unordered_set<std::string> refetch = worker::MarkedForRefetch(worker::kSentEvent);
    // This server's revision of an event on several servers is its own.
    const std::unordered_set<std::string> perServer = worker::WithRevisionsPerServer();
    const auto revisionHere = [&](const CScheduleEvent& event) {
        return perServer.count(event.GetInfo().GetUniqueID()) ? worker::RevisionOn(event, serverName)
                                                               : event.GetInfo().GetRevision();
    };
    const std::unordered_set<std::string> sentOnRecord = worker::WithSendsOnRecord(worker::kSentEvent);
    const std::unordered_set<std::string> deletedOnOne = worker::WithSendsOnRecord(kDeletedOnServerKind);

    CIDList ids;
    service.GetEventIDsInRange(range, ids);
    for (int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(id));
        // The cache's read takes in what touches the range; the server did
        // not list what it holds that way, which is no sign it dropped it.
        if (!event || !event->OverlapsRange(range.start.value, range.end.value, CScheduleEventInfo::kLocalTimes))
            continue;
        const std::string& uniqueID = event->GetInfo().GetUniqueID();
        const int16_t state = event->GetReconcileState();
        const auto found = byID.find(uniqueID);
        if (found != byID.end()) {
            if (handled[found->second])
                continue;
            handled[found->second] = true;
            // Listed again: this server holds the event once more (a copy
            // that is to go is listed until it went).
            if (deletedOnOne.count(uniqueID) && !worker::LeftOn(uniqueID, serverName))
                service.SettleChangesSent(kDeletedOnServerKind, uniqueID, serverName);
            if (entries[found->second].revision == revisionHere(*event) && state != kStateResolving &&
                !refetch.count(uniqueID)) {
                // In step at the server's revision: a send on record was
                // answered and stored, or never changed the server (a program
                // ended between storing an answer and settling its record).
                if (state == RS_InStep && sentOnRecord.count(uniqueID))
                    worker::Settle(worker::kSentEvent, uniqueID, serverName);
                continue;
            }
            // A local change still to be sent wins over the server's copy; the
            // update sender reconciles the two.
            if (HasLocalChange(state)) {
                event->CollectServerNames();
                const auto& servers = event->GetServersToSend();
                if (std::find(servers.begin(), servers.end(), serverName) != servers.end())
                    event->SendPendingChange(false);
                continue;
            }
            fetch.push_back(uniqueID);
            continue;
        }
        bool dropped = false;
        for (int32_t nameID : names) {
            if (!event->GetAttendees().Contains(nameID))
                continue;
            if (state == RS_InStep || state == kStateResolving) {
                // A send of ours still on record (its reply carried no
                // revision) goes with it, first: a program ended before the
                // event leaves finds it listed nowhere and drops it again,
                // while a record left behind the event would stay for good.
                worker::Settle(worker::kSentEvent, uniqueID, serverName);
                worker::ForgetPerServer(uniqueID, serverName);
                // Only while the row still holds the event read in step: an
                // edit stored since stays (it was queued, and its send meets
                // the server's refusal, which the user is told of).
                worker::IfStillFiled(id, uniqueID, [&](CScheduleEvent& still) {
                    if (HasLocalChange(still.GetReconcileState()))
                        return;
                    // Another deleted this server's copy alone: the event
                    // stays as its other servers hold it. Decided under the
                    // hold: two servers' polls finding it gone at once let
                    // it go once, with its notes.
                    if (worker::HeldElsewhere(still, serverName)) {
                        worker::DeletedOn(still, serverName);
                        return;
                    }
                    service.SetEventReconciled(still, RS_Removed);
                    worker::ForgetDeletes(still);
                    RemoveEventAndAlarms(id);
                });
                dropped = true;
            }
            break;
        }
        if (!dropped && state != RS_InStep && state != kStateResolving) {
            event->CollectServerNames();
            const auto& servers = event->GetServersToSend();
            if (std::find(servers.begin(), servers.end(), serverName) != servers.end())
                event->SendPendingChange(false);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (handled[i])
            continue;
        TAutoPtr<CScheduleEvent> cached;
        cached.Reset(service.GetEventByUniqueID(entries[i].uniqueID));
        if (cached && revisionHere(*cached) == entries[i].revision &&
            cached->GetReconcileState() != kStateResolving && !refetch.count(entries[i].uniqueID))
            continue;
        if (cached && HasLocalChange(cached->GetReconcileState()))
            continue;
        fetch.push_back(entries[i].uniqueID);
    }
    if (!fetch.empty())
        DownloadEvents(std::move(fetch));
}

std::set<std::string> CCommThread::ServersUsers() const
{
    return m_server.GetListedUsers();
}

bool CCommThread::DownloadEvents(std::vector<std::string> uniqueIDs)
{
    // Whose a name in another server's own form is depends on whom that
    // server lists as its users: its list comes first in a session.
    if (!m_server.HaveNamesBeenFetched() && !SameNameText(TheQuendraApp().GetServerName().c_str(), ContactedName()))
        GetNames();
    // What is stored here can be fetched again after a power cut.
    CFetchedDataScope fetched;
    IScheduleServer& service = Service();
    std::vector<std::string> contacts;  // collected from events
    size_t contactsLoaded = 0;
    std::set<std::string> eventSet(uniqueIDs.begin(), uniqueIDs.end());
    // Events stored in step have no links to resolve.
    std::unordered_set<std::string> settled;
    uint32_t progressKey = 0;
    bool ok = true;
    for (size_t done = 0; done < uniqueIDs.size() && ok;) {
        const size_t count = std::min(kEventChunk, uniqueIDs.size() - done);
        if (!LoadEventBatch(uniqueIDs, done, count, contacts, &settled)) {
            ok = false;
            break;
        }
        const size_t chunkStart = done;
        done += count;
        if (progressKey != 0)
            Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey, -1);
        progressKey = NextSequenceNumber();
        Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey,
             static_cast<LPARAM>(done * 100 / uniqueIDs.size()) * 65536);
        if (!LoadCollected<ContactSync>(*this, contacts, contactsLoaded, kLinkedContactChunk, uniqueIDs, eventSet)) {
            ok = false;
            break;
        }
        for (size_t i = chunkStart; i < done; ++i)
            if (!settled.count(uniqueIDs[i]))
                ResolveLinks<EventSync>(service, uniqueIDs[i]);
    }
    if (ok) {
        for (const std::string& contact : contacts)
            ResolveLinks<ContactSync>(service, contact);
    }
    if (progressKey != 0)
        Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey, -1);
    service.ClearContactCache();
    service.ClearEventCache();
    if (!uniqueIDs.empty())
        Post(kNoWindow, WM_QD_EVENTSDOWNLOADED, 0, 0);
    TellContactsNotHeld();
    return ok;
}

// ---- contacts ----

bool CCommThread::GetContactSummary(const CIDList& shownOwners)
{
    // A contact is on its owner's server: this summary covers only the
    // owners on this server, and so replaces only this server's contacts.
    const CIDList owners = worker::NamesOnServer(shownOwners, ContactedName());
    if (owners.empty())
        return true;
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33409);
    auto summary = CallAndDecode(RequestConnection, wire::kContactSummary, wire::ContactSummaryBody(UserNames(owners)),
                                 wire::DecodeRevisionSummary);
    if (!summary)
        return false;
    const std::vector<wire::RevisionEntry>& entries = *summary;
    IScheduleServer& service = Service();
    std::vector<CONTACTSUIDREV> cached;
    service.GetContactRevisionsOfOwners(owners, cached);
    if (entries.size() > cached.size() + 1000) {
        const int answer = AfxMessageBox(
            FormatCommString(33521, {static_cast<int64_t>(entries.size() - cached.size())}),
            MB_YESNO | MB_ICONEXCLAMATION);
        // Whatever the answer, the window the download is for comes forward.
        RaiseContactsWindow();
        if (answer != IDYES)
            return true;
    }
    std::unordered_map<std::string, size_t> byID;
    for (size_t i = 0; i < entries.size(); ++i)
        byID.emplace(entries[i].uniqueID, i);
    std::vector<bool> handled(entries.size(), false);
    std::unordered_set<std::string> cachedIDs;
    std::vector<std::string> fetch;
    // An earlier build's copies are fetched again whatever their revision.
    const std::unordered_set<std::string> refetch = worker::MarkedForRefetch(worker::kSentContact);
    const std::unordered_set<std::string> sentOnRecord = worker::WithSendsOnRecord(worker::kSentContact);
    for (const CONTACTSUIDREV& row : cached) {
        if (!IsContactsWindowOpen())
            break;
        const std::string uniqueID = row.UniqueID;
        cachedIDs.insert(uniqueID);
        const int16_t state = row.Reconciled;
        const auto found = byID.find(uniqueID);
        auto sendLocal = [&] {
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContact(row.ContactID));
            if (contact)
                contact->SendPendingChange();
        };
        if (found != byID.end() && !handled[found->second]) {
            handled[found->second] = true;
            if (row.Revision < entries[found->second].revision || state == kStateResolving) {
                if (row.ContactID == GetLockedContactID())
                    AfxMessageBox(CommString(33410), MB_ICONSTOP);
                else if (state == RS_InStep || state == kStateResolving)
                    fetch.push_back(uniqueID);
                else if (state != kStateKeptLocal)
                    sendLocal();
            } else if (state != RS_InStep && state != kStateKeptLocal) {
                sendLocal();
            } else if (state == RS_InStep && refetch.count(uniqueID) && row.ContactID != GetLockedContactID()) {
                fetch.push_back(uniqueID);
            }
            // In step at the server's revision: what is on record never
            // arrived (a transfer, which is not sent again).
            if (state == RS_InStep && row.Revision == entries[found->second].revision && sentOnRecord.count(uniqueID))
                worker::Settle(worker::kSentContact, uniqueID, ContactedName());
        } else if (found == byID.end()) {
            if (state == RS_InStep || state == kStateResolving) {
                // Gone from the server: a send of ours on record (a transfer,
                // an edit whose reply was lost) went with it. Forgotten before
                // the contact leaves: a program ended between the two would
                // keep the record with nothing left to settle it.
                if (sentOnRecord.count(uniqueID))
                    worker::Settle(worker::kSentContact, uniqueID, ContactedName());
                TAutoPtr<CContact> contact;
                contact.Reset(service.GetContact(row.ContactID));
                if (contact) {
                    service.SetContactReconciled(*contact, RS_Removed);
                    RemoveContactFromCache(row.ContactID);
                }
            } else if (state != kStateKeptLocal) {
                sendLocal();
            }
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (!handled[i] && !cachedIDs.count(entries[i].uniqueID))
            fetch.push_back(entries[i].uniqueID);
    if (fetch.empty())
        SetContactDownloadComplete(true);
    else
        SetContactDownloadComplete(DownloadContacts(std::move(fetch)));
    return true;
}

bool CCommThread::DownloadContacts(std::vector<std::string> uniqueIDs)
{
    CFetchedDataScope fetched;
    IScheduleServer& service = Service();
    std::vector<std::string> events;  // collected from contacts
    size_t eventsLoaded = 0;
    std::set<std::string> contactSet(uniqueIDs.begin(), uniqueIDs.end());
    // Contacts stored in step have no links to resolve.
    std::unordered_set<std::string> settled;
    bool ok = true;
    const uint32_t progressKey = NextSequenceNumber();
    size_t done = 0;
    while (done < uniqueIDs.size() && ok && IsContactsWindowOpen()) {
        const size_t count = std::min(kContactChunk, uniqueIDs.size() - done);
        if (!LoadContactBatch(uniqueIDs, done, count, events, &settled)) {
            ok = false;
            break;
        }
        const size_t chunkStart = done;
        done += count;
        Post(kNoWindow, WM_QD_CONTACTPROGRESS, progressKey, static_cast<LPARAM>(done * 100 / uniqueIDs.size()));
        ok = LoadCollected<EventSync>(*this, events, eventsLoaded, kEventChunk, uniqueIDs, contactSet);
        for (size_t i = chunkStart; i < done && ok; ++i)
            if (!settled.count(uniqueIDs[i]))
                ResolveLinks<ContactSync>(service, uniqueIDs[i]);
    }
    if (ok) {
        for (const std::string& event : events)
            ResolveLinks<EventSync>(service, event);
    }
    Post(kNoWindow, WM_QD_CONTACTPROGRESS, progressKey, -1);
    service.ClearContactCache();
    service.ClearEventCache();
    Post(kNoWindow, WM_QD_CONTACTSDOWNLOADED, 0, 0);
    TellContactsNotHeld();
    return ok && done >= uniqueIDs.size();
}

void CCommThread::NoteContactNotHeld(const CContact& contact, const std::string& what)
{
    std::string name = contact.GetFullName();
    if (name.empty())
        name = contact.UniqueID;
    NoteNotHeld(contact.UniqueID, contact.Revision, name + ": " + what);
}

void CCommThread::NoteEventNotHeld(const CScheduleEvent& event, const std::string& what)
{
    const CScheduleEventInfo& info = event.GetInfo();
    NoteNotHeld(info.GetUniqueID(), info.GetRevision(), "Event \"" + event.GetTitleText() + "\": " + what);
}

void CCommThread::NoteContactStoredCut(const CContact& contact)
{
    const std::vector<std::string> cut = contact.TextsLongerThanRow();
    if (!cut.empty())
        NoteContactNotHeld(contact, JoinedNames(cut) + " shortened");
}

void CCommThread::NoteNotHeld(const std::string& uniqueID, int64_t revision, std::string line)
{
    // A refused object is fetched again by every summary.
    const std::lock_guard<std::mutex> hold(m_notHeldLock);
    if (m_contactsNotHeldTold.insert(uniqueID + '\n' + std::to_string(revision) + '\n' + line).second)
        m_contactsNotHeld.push_back(std::move(line));
}

void CCommThread::TellContactsNotHeld()
{
    std::vector<std::string> notHeld;
    {
        const std::lock_guard<std::mutex> hold(m_notHeldLock);
        notHeld.swap(m_contactsNotHeld);
    }
    if (notHeld.empty())
        return;
    // One line an object, up to a screenful.
    constexpr size_t kShown = 20;
    std::string lines;
    for (size_t i = 0; i < notHeld.size() && i < kShown; ++i)
        lines += notHeld[i] + "\n";
    if (notHeld.size() > kShown)
        lines += "... and " + std::to_string(notHeld.size() - kShown) + " more\n";
    AfxMessageBox("Some contacts or events on the server hold more than this program keeps:\n\n" + lines +
                      "\nA shortened text is kept to the length its field allows here, and a change saved to "
                      "that contact sends it shortened. What was not downloaded stays on the server as it is.",
                  MB_OK | MB_ICONEXCLAMATION);
}

// ---- single objects ----

bool CCommThread::LoadOne(IStreamable& object, const wire::Command& command, std::span<const uint8_t> body,
                          Connection connection, bool& found, std::string* refusal)
{
    found = false;
    if (!Call(connection, command, body))
        return false;
    const wire::BodyView data = wire::FetchData(ReplyBody(connection));
    if (data.empty())
        return true;
    try {
        MemoryArchive archive(data.data(), data.size());
        CQDStream stream(&archive);
        object.Read(stream);
    } catch (const CRefusedObject& error) {
        if (refusal != nullptr)
            *refusal = error.what();
        return true;
    } catch (const ArchiveError&) {
        return true;  // unreadable counts as not found
    }
    found = true;
    return true;
}

bool CCommThread::LoadEvent(CScheduleEvent& event, Connection connection, bool& found, std::string* refusal)
{
    if (!LoadOne(event, wire::kFetchEvent, wire::FetchOneBody(wire::kClassEvent, event.GetInfo().GetUniqueID()),
                 connection, found, refusal))
        return false;
    if (found) {
        event.GetInfo().RoundTimesToMinutes();
        worker::KeepOurNames(event, ContactedName(), ServersUsers());
    }
    return true;
}

bool CCommThread::LoadContact(CContact& contact, Connection connection, bool& found, std::string* refusal)
{
    if (!LoadOne(contact, wire::kFetchContact, wire::FetchOneBody(wire::kClassContact, contact.UniqueID), connection,
                 found, refusal))
        return false;
    if (found)
        worker::BindReceivedCategory(contact, ContactedName());
    return true;
}

std::unique_lock<std::mutex> CCommThread::AwaitSeveralServersTurn()
{
    std::unique_lock<std::mutex> turn(g_severalServersQuestion, std::defer_lock);
    while (!turn.try_lock()) {
        if (IsStopping())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return turn;
}

bool CCommThread::CheckEventForUpdates(CScheduleEvent& event, Connection connection, int32_t& result,
                                       std::string* ownForm)
{
    return CheckEventOnPass(event, connection, result, ownForm, 1);
}

bool CCommThread::CheckEventOnPass(CScheduleEvent& event, Connection connection, int32_t& result,
                                   std::string* ownForm, int pass)
{
    result = 0;
    if (ownForm != nullptr)
        ownForm->clear();
    TAutoPtr<CScheduleEvent> fresh;
    fresh.Reset(EventSync::New(event.GetInfo().GetUniqueID()));
    bool found = false;
    if (!LoadEvent(*fresh, connection, found) || !found)
        return false;
    IScheduleServer& service = Service();
    const std::string uniqueID = event.GetInfo().GetUniqueID();
    // An earlier build's copy, marked to be fetched again: in step, the
    // server's is taken whatever its revision.
    const bool refetch = worker::IsMarkedForRefetch(worker::kSentEvent, uniqueID);
    if (refetch && HasLocalChange(event.GetReconcileState())) {
        // Changed here before that fetch: the texts the user did not change
        // become the server's. On the event as stored, read and stored under
        // the events' lock: an edit stored since the caller read it stays.
        // The mark is read again under it: another server's worker that met
        // its copy first has noted the fetched copy for this one.
        const auto hold = service.HoldEvents();
        if (worker::IsMarkedForRefetch(worker::kSentEvent, uniqueID)) {
            TAutoPtr<CScheduleEvent> now;
            now.Reset(service.GetEventByUniqueID(uniqueID));
            if (now) {
                worker::TakeServerTexts(*now, *fresh);
                now->SetStoreMode(CScheduleEvent::SM_Full);
                service.UpdateEvent(*now);
                if (now.get() != &event)
                    event.CopyFrom(*now);
            }
            worker::SettleEventRefetch(event, ContactedName());
        }
    }
    const std::string serverName = ContactedName();
    const int32_t revision = fresh->GetInfo().GetRevision();
    // What is decided below is decided on the event as the caller read it;
    // the server's copy is stored only while the cache still holds that (an
    // edit the user stored meanwhile is decided on again, never overwritten).
    TAutoPtr<CScheduleEvent> asRead;
    asRead.Reset(CopyOfEvent(event));
    const bool takeAnyway = refetch && event.GetReconcileState() == RS_InStep;
    // A change made here that another connected server of its names holds
    // (answered there while this one was away or lost the reply): that
    // server's copy may have changed since, another's change made over ours,
    // which is then the last word here too. It looks first, before ours goes
    // here or this server's changed copy is asked about; the change stays
    // pending here until it did.
    std::string holder;
    const auto awaitLook = [&](const CScheduleEvent& pending) {
        if (holder.empty())
            return false;
        if (!worker::NothingPendingOn(pending, holder)) {
            // Not waited for after all (the holder's copy deleted since,
            // or ours changed): a look noted for it goes.
            service.SettleChangesSent(worker::kAwaitsLookKind, uniqueID, serverName);
            return false;
        }
        return worker::AwaitLook(uniqueID, serverName, holder);
    };
    // (Queued with no turn held: the application's lock comes first.)
    const auto queueLook = [&](const CScheduleEvent& pending) {
        WithConnectedServer(holder, [&](IRemoteServer& remote) { remote.SendUpdateEvent(pending); });
        result = 1;
        return false;
    };
    if (connection == RequestConnection && (event.GetReconcileState() == RS_Changed ||
                                            event.GetReconcileState() == RS_OccurrenceChanged)) {
        holder = worker::ServerHoldingOurs(event, serverName);
        // (The application's lock comes before the store's and the turn.)
        if (!holder.empty() && !WithConnectedServer(holder, [](IRemoteServer&) {}))
            holder.clear();
        if (holder.empty() && service.HasChangesSent(worker::kAwaitsLookKind, uniqueID))
            service.SettleChangesSent(worker::kAwaitsLookKind, uniqueID, serverName);
    }
    // The server whose revision an earlier build kept, where that may be
    // another's than this one's, and whether it is away.
    std::string keptOn;
    bool keptOnAway = false;
    if (holder.empty() && connection == RequestConnection && HasLocalChange(event.GetReconcileState())) {
        keptOn = worker::ServerOfTheOneRevision(event, serverName);
        keptOnAway = !keptOn.empty() && !WithConnectedServer(keptOn, [](IRemoteServer&) {});
    }
    if (!takeAnyway && revision == worker::RevisionOn(event, serverName)) {
        // The copy the cache knows. It may already hold this very change: a
        // send of ours still on record (a run that stored its revision ended
        // before the update's answer was stored), or, for an event on several
        // servers, one this server answered while another still waits, or the
        // copy a "Yes" took here: the list of servers still to be told lives
        // in memory, and the next start or connect sends to all of them. The
        // update compares the form with what it would send.
        if (ownForm != nullptr &&
            (IsOwnSend(*fresh) || worker::OnSeveralServers(event) || event.GetReconcileState() == RS_Created))
            *ownForm = worker::ReadForm(*fresh);
        // An earlier build kept one revision of an event on several
        // servers: this server's. Its copy is the one the change here was
        // made over, which the other servers hold too unless another
        // changed theirs since: noted for them as a copy taken here.
        if (HasLocalChange(event.GetReconcileState()))
            worker::NoteCopyOfTheOneRevision(event, FormOfCopy(*fresh), serverName);
        // Ours goes here only once the holder's copy is known not to be a
        // later change (this server holding ours already, nothing goes).
        if (ownForm != nullptr && !holder.empty() && *ownForm != worker::SentForm(event, serverName) &&
            awaitLook(event))
            return queueLook(event);
        return true;
    }
    if (!takeAnyway && *fresh == event)
        return true;
    // What a send of ours carried, whose answer was lost (or came without a
    // revision): only its revision is new here, and an edit made since goes
    // out as an update.
    if (IsOwnSend(*fresh)) {
        // (IsOwnSend read the copy's form; reading it again gives the same.)
        if (ownForm != nullptr)
            *ownForm = worker::ReadForm(*fresh);
        // The server's copy keeps what that send carried beyond the rows:
        // stored before the revision, which takes them along.
        std::vector<KeptPart> kept;
        for (std::string& link : fresh->UnheldContactsToSend())
            kept.push_back(KeptPart{kKeptLink, std::move(link)});
        service.ReplaceKeptParts(kKeptOfEvent, event.GetID(), kept);
        worker::StoreRevision(event, revision, serverName);
        // On the worker's own connection no send of ours travels meanwhile:
        // the cache now knows the server's revision of what we sent. Where
        // the update follows (ownForm asked for) its answer settles it: a
        // program ended before that finds the copy ours again by the record.
        if (connection == RequestConnection && ownForm == nullptr)
            worker::Settle(worker::kSentEvent, uniqueID, serverName);
        return true;
    }
    // The copy the cache took from another server of its names: what is
    // changed here was made over it.
    const int16_t stateRead = event.GetReconcileState();
    if (!takeAnyway && stateRead != RS_Created && worker::TakenElsewhere(*fresh, serverName, FormOfCopy(*fresh))) {
        // The revision kept and the note gone, one write: a run ended with
        // the note gone asked about the change here as over another's copy,
        // and one ended with the note left took another's later change back
        // to this very copy for the one taken.
        {
            const auto hold = service.HoldEvents();
            const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Event);
            worker::StoreRevision(event, revision, serverName);
            service.SettleChangesSent(worker::kTakenElsewhereKind, uniqueID, serverName);
            write->Commit();
        }
        // Ours goes over it once the holder's copy is known not to be a
        // later change, as over the copy the cache knows (this server
        // holding what the cache holds already, nothing goes).
        if (ownForm != nullptr && !holder.empty() && FormOfCopy(*fresh) != worker::SentForm(event, serverName) &&
            awaitLook(event))
            return queueLook(event);
        return true;
    }
    // Not ours, and another revision than the one our change was made on:
    // someone changed it on the server. One revision past ours, exactly one
    // change that is not ours came in, so ours never arrived; further on, the
    // revisions cannot tell ours followed by another's from two others'.
    // Either way a change made here meets another's, and the user chooses.
    // A create of ours that the server holds is changed here as an edit is
    // (the worker's create path asks alike).
    const int16_t state = event.GetReconcileState();
    const bool createChanged = state == RS_Created && OurCreateChangedHere(event, *fresh);
    // Held until the answer is stored.
    std::unique_lock<std::mutex> oneAtATime(g_severalServersQuestion, std::defer_lock);
    // "Yes" asked here about a change of an event on several servers: the
    // copy taken is the last change, which the other servers (one that took
    // ours too) get from us.
    bool tellOthers = false;
    // Stored by another thread since it was read (the user's edit, another
    // server's worker's answer): checked again as it is now, a few times at
    // most; then it stays pending for the next check.
    const auto checkAgain = [&] {
        if (oneAtATime.owns_lock())
            oneAtATime.unlock();
        if (pass < kEventCheckPasses)
            return CheckEventOnPass(event, connection, result, ownForm, pass + 1);
        result = 1;
        return false;
    };
    if (state == RS_Changed || state == RS_OccurrenceChanged || createChanged) {
        // An event on several servers: the user who kept this very change
        // over another server's copy keeps it over this one's unasked.
        if (worker::OnSeveralServers(event)) {
            // The windows' own check runs on the thread that shows a
            // worker's question: it must not wait for one.
            if (connection == RequestConnection) {
                oneAtATime = AwaitSeveralServersTurn();
                if (!oneAtATime.owns_lock())
                    return false;
            } else {
                (void)oneAtATime.try_lock();
            }
            // Another server's worker may have decided while this one
            // waited ("Yes" took its copy, "No" stored its revision): this
            // server's copy is decided on against the event as it is now.
            TAutoPtr<CScheduleEvent> now;
            now.Reset(service.GetEventByUniqueID(uniqueID));
            if (!now)
                return true;  // gone meanwhile: nothing to take the copy into
            if (!worker::SameStoredEvent(*now, *asRead)) {
                if (now.get() != &event)
                    event.CopyFrom(*now);
                return checkAgain();
            }
            // This server's copy is the one taken on another, still pending
            // for this server (the other's change reached both): nothing is
            // asked or sent, and the update that follows finds it held.
            if (!createChanged) {
                const std::string held = FormOfCopy(*fresh);
                const std::string form = worker::SentForm(*now, serverName);
                if (form != worker::kNoForm && held == form) {
                    worker::StoreRevision(event, revision, serverName);
                    if (ownForm != nullptr)
                        *ownForm = held;
                    return true;
                }
            }
            // Another server holds this change, and this server's copy is
            // another's change: made over ours there (it reached both), or
            // over the copy before ours. That server's copy tells: it looks
            // first, and the change stays pending here until it did.
            if (!createChanged && awaitLook(*now)) {
                if (oneAtATime.owns_lock())
                    oneAtATime.unlock();
                return queueLook(*now);
            }
            // An earlier build kept one revision of the event, maybe
            // another server's: this server's copy is told from another's
            // change by that server's copy at the revision kept (noted as a
            // copy taken there). That server looks first; while it is away
            // the change stays pending here, and nothing is asked.
            if (!createChanged && !keptOn.empty()) {
                if (oneAtATime.owns_lock())
                    oneAtATime.unlock();
                if (keptOnAway) {
                    result = 1;
                    return false;
                }
                if (worker::AwaitLook(uniqueID, serverName, keptOn)) {
                    holder = keptOn;
                    return queueLook(*now);
                }
            }
        }
        // This server answered the change the cache holds (at the revision
        // kept for it), and another changed its copy since: nothing of ours
        // is pending there, and its copy is the later change, taken as a
        // "Yes" takes it.
        const bool nothingPending = !createChanged && worker::OnSeveralServers(event) &&
                                    worker::NothingPendingOn(event, serverName);
        const bool kept = !nothingPending && worker::KeptHere(event, serverName, FormOfCopy(*fresh));
        int answer = kept             ? IDNO
                     : nothingPending ? IDYES
                                      : AfxMessageBox(FormatCommString(33488, {event.GetInfo().GetTitle()}), MB_YESNO);
        if (answer == IDNO && !kept) {
            // The window's check asks on the thread that shows this question
            // and may have been answered while it was up: a server's copy
            // taken then leaves no change here to keep, and this server's
            // is taken alike.
            TAutoPtr<CScheduleEvent> now;
            now.Reset(service.GetEventByUniqueID(uniqueID));
            if (now && now->GetReconcileState() == RS_InStep)
                answer = IDYES;
        }
        if (answer == IDNO) {
            if (!kept)
                worker::NoteKeptHere(event, serverName, *fresh);
            // The edit goes over this revision, the last both sides know
            // now: the update that follows asks no more.
            worker::StoreRevision(event, revision, serverName);
            if (createChanged) {
                // The server has it: from here an update, while another
                // server may still wait for its create.
                if (worker::OnSeveralServers(event)) {
                    worker::NoteCreatedOn(uniqueID, serverName, worker::kNoForm);
                } else {
                    event.SetReconcileState(RS_Changed);
                    service.SetEventReconciled(event, RS_Changed);
                }
                worker::Settle(worker::kSentEvent, uniqueID, serverName);
            }
            result = 2;
            return true;
        }
        tellOthers = !createChanged && worker::OnSeveralServers(event);
    }
    // A create another server still waits for stays one; this server holds
    // the copy taken.
    const bool othersWait = state == RS_Created && worker::CreatedOn(uniqueID, serverName).has_value();
    const bool hadLinks = !event.GetLinkedContacts().empty();
    const int32_t id = event.GetID();
    bool changedMeanwhile = false;
    bool moved = false;
    {
        const auto hold = service.HoldEvents();
        TAutoPtr<CScheduleEvent> now;
        now.Reset(service.GetEventByUniqueID(uniqueID));
        if (!now)
            return true;  // gone meanwhile: nothing to take the copy into
        changedMeanwhile = !worker::SameStoredEvent(*now, *asRead);
        if (changedMeanwhile) {
            if (now.get() != &event)
                event.CopyFrom(*now);
        } else {
            // The reminder marks are the cache's own (the server's copy has
            // none); now may be event itself.
            worker::KeepLocalColumns(*fresh, *now);
            moved = worker::OccurrencesDiffer(*fresh, *now);
            event.CopyFrom(*fresh);
            event.SetID(id);
            event.SetReconcileState(othersWait   ? int16_t{RS_Created}
                                    : tellOthers ? int16_t{RS_Changed}
                                                 : int16_t{RS_InStep});
            event.SetStoreMode(CScheduleEvent::SM_Full);
            // The copy and what is kept beside it, one write: a copy stored
            // in step without this server's revision, or without the note
            // that the other servers hold the copy taken, would have the
            // user's next change asked about as if another made it.
            const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Event);
            service.UpdateEvent(event);
            worker::NoteRevisionOn(event, serverName, revision);
            worker::NoteTakenFrom(event, serverName);
            if (othersWait)
                worker::NoteCreatedOn(uniqueID, serverName, worker::SentForm(event, serverName));
            else
                worker::ForgetCreates(event);
            worker::SettleRefetch(worker::kSentEvent, uniqueID);
            // The server's copy stands: no send of ours is travelling any more.
            worker::Settle(worker::kSentEvent, uniqueID, serverName);
            service.SettleChangesSent(worker::kKeptHereKind, uniqueID, serverName);
            worker::ForgetLooks(event);
            write->Commit();
        }
    }
    if (changedMeanwhile)
        return checkAgain();
    if (tellOthers) {
        // Pending for every other server, and for this one no more: it
        // holds the copy. Listed before another server's worker may decide.
        service.SetEventReconciled(event, RS_Changed);
        event.CollectServerNames();
        event.RemoveServerName(serverName);
    }
    if (oneAtATime.owns_lock())
        oneAtATime.unlock();
    if (moved)
        worker::RetimeRemindersOfEvent(id);
    if (tellOthers)
        event.SendPendingChange(false);
    const bool hasLinks = !event.GetLinkedContacts().empty() || event.HasUnresolvedContacts();
    const bool resolved = LoadLinkedContactsOfEvent(event, connection, false);
    if (hadLinks || hasLinks) {
        service.ClearContactCache();
        service.ClearEventCache();
    }
    TellContactsNotHeld();
    result = 1;
    return resolved;
}

// ---- links of one object ----

bool CCommThread::ResolveAlarmReferences(CAlarm& alarm)
{
    IScheduleServer& service = Service();
    TAutoPtr<CScheduleEvent> event;
    if (alarm.AssociatedItemType == 1) {
        if (alarm.AssociatedItemID != 0) {
            event.Reset(service.GetEvent(alarm.AssociatedItemID));
        } else if (!alarm.UnresolvedItemID.empty()) {
            event.Reset(service.GetEventByUniqueID(alarm.UnresolvedItemID));
            if (!event) {
                event.Reset(EventSync::New(alarm.UnresolvedItemID));
                bool found = false;
                if (!LoadEvent(*event, RequestConnection, found) || !found)
                    return false;
                event->SetReconcileState(RS_InStep);
                event->SetStoreMode(CScheduleEvent::SM_FullSilent);
                // The event and, on several servers, this one's revision and
                // the note that the others hold this copy, one write: an
                // event kept without them had the user's next edit asked
                // about as if another had changed it.
                const std::string serverName = ContactedName();
                {
                    const auto hold = service.HoldEvents();
                    const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Event);
                    service.AddEvent(*event);
                    if (worker::OnSeveralServers(*event)) {
                        worker::NoteRevisionOn(*event, serverName, event->GetInfo().GetRevision());
                        worker::NoteTakenFrom(*event, serverName);
                    }
                    write->Commit();
                }
                if (!LoadLinkedContactsOfEvent(*event, RequestConnection, true))
                    return false;
            }
            alarm.AssociatedItemID = event->GetID();
            alarm.UnresolvedItemID.clear();
        }
        // A reminder without its event would fire for nothing.
        if (!event)
            return false;
    }
    if (!alarm.UnresolvedContactIDs.empty()) {
        std::vector<uint32_t> ids = alarm.RecipientIDs;
        std::vector<int16_t> types = alarm.RecipientTypes;
        for (const std::string& uniqueID : alarm.UnresolvedContactIDs) {
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContactByUniqueID(uniqueID));
            if (!contact) {
                contact.Reset(new CContact());
                contact->UniqueID = uniqueID;
                bool found = false;
                std::string refusal;
                if (!LoadContact(*contact, RequestConnection, found, &refusal))
                    return false;
                if (!refusal.empty())
                    NoteContactNotHeld(*contact, "not downloaded (" + refusal + ")");
                if (!found)
                    continue;
                contact->Reconciled = RS_InStep;
                contact->UpdateMode = CContact::UM_FullQuiet;
                service.AddContact(*contact);
                NoteContactStoredCut(*contact);
                if (!LoadLinkedEventsOfContact(*contact, RequestConnection, true))
                    return false;
            }
            ids.push_back(static_cast<uint32_t>(contact->GetID()));
            types.push_back(CAlarm::AT_Contact);
        }
        alarm.UnresolvedContactIDs.clear();
        alarm.SetRecipients(ids, types);
    }
    if (event)
        alarm.MsgToSend = EscapeTemplateText(event->GetSummaryText());
    return true;
}

// ---- transfer ----

uint8_t CCommThread::TransferContacts(const std::string& targetUserName, int32_t targetNameID,
                                      const CIDList& contactIDs)
{
    CStatusTextScope status(330, true);
    IScheduleServer& service = Service();
    TAutoPtr<CScheduleName> target;
    target.Reset(service.GetName(targetNameID));
    const std::string server = ContactedName();
    // Changed here and not yet sent: the server moves its own copy, noted as
    // read when it is the one the cache knows, or one a send of ours made
    // (an earlier transfer, an update whose answer is not read yet), or when
    // the move makes of it what a transfer of ours on record made (the
    // others only moved it since: nothing of theirs stays in it).
    // Otherwise another changed it: the cached form is noted, which the
    // server's copy does not match, and the edit's lock asks.
    const auto noteServersCopy = [&](const CContact& contact) {
        if (contact.Reconciled != RS_Changed && contact.Reconciled != kStateKeptLocal)
            return std::string();
        TAutoPtr<CContact> copy;
        copy.Reset(new CContact());
        copy->UniqueID = contact.UniqueID;
        bool found = false;
        if (!LoadContact(*copy, SystemConnection, found) || !found)
            return std::string();
        bool ours =
            copy->Revision == contact.Revision || IsOwnSend(*copy) || worker::IsTransferSent(*copy, server);
        if (!ours) {
            copy->SetOwner(target.get());
            ours = worker::IsTransferSent(*copy, server);
        }
        return ours ? worker::NoteTransferOfServersCopy(*copy, target.get(), server) : std::string();
    };
    std::vector<wire::TransferEntry> entries;
    // What each entry's transfer noted, to forget if the server does not
    // move it.
    std::vector<std::string> records;
    for (int32_t id : contactIDs) {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        if (!contact)
            continue;
        entries.push_back({contact->UniqueID, contact->Revision});
        // Noted before it goes, as an update is: with the reply lost, the
        // server's copy at a revision new to us is ours by this.
        std::string record;
        if (target) {
            record = noteServersCopy(*contact);
            if (record.empty())
                record = worker::NoteTransferSent(*contact, target.get(), server);
        }
        records.push_back(record);
    }
    const uint32_t longTimeout = m_server.GetLongTimeout();
    const auto reply = CallAndDecode(SystemConnection, wire::kTransferContacts,
                                     wire::TransferBody(targetUserName, entries), wire::DecodeTransfer, longTimeout);
    if (!reply)
        return 0;
    // The reply's revision is that of the server's copy with the new owner,
    // which may hold another's change the cache never had: the cache keeps
    // its own, so that the next download or lock reads the copy, and the
    // transfer stays on record to tell our change there from another's.
    std::unordered_set<std::string> movedIDs;
    for (const wire::TransferredContact& moved : reply->contacts) {
        movedIDs.insert(moved.uniqueID);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].uniqueID == moved.uniqueID && !records[i].empty())
                worker::EndEarlierTransfers(moved.uniqueID, server, records[i], moved.revision);
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(moved.uniqueID));
        if (!contact)
            continue;
        if (target)
            contact->SetOwner(target.get());
        contact->OwnerChangedOn = moved.time.value;
        contact->UpdateMode = CContact::UM_FullQuiet;
        service.UpdateContact(*contact);
    }
    // Those the server did not move (gone, or locked by another's edit): this
    // transfer travels no more; an update or an earlier transfer of ours
    // whose reply was lost still may have made the server's copy.
    for (size_t i = 0; i < entries.size(); ++i)
        if (!movedIDs.count(entries[i].uniqueID))
            worker::ForgetTransfer(entries[i].uniqueID, server, records[i]);
    return reply->result;
}

std::string CCommThread::ContactedName() const
{
    return m_server.GetName();
}
