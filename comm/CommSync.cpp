// The worker's poll by change counters and the loaders that bring the cache
// in step with the server: names, notification messages, events and
// contacts with the links between them.
#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/Quendra.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/SequenceNumber.h"
#include "comm/CommStrings.h"
#include "comm/CommThread.h"
#include "comm/ReconcileStates.h"
#include "comm/Requests.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"

namespace {

using worker::RemoveContactFromCache;
using worker::RemoveEventAndAlarms;
using worker::Service;
using worker::UserNames;

constexpr size_t kEventChunk = 100;
constexpr size_t kContactChunk = 250;
constexpr size_t kLinkedContactChunk = 100;

// Reads count objects one after another from bytes, handing each to store;
// false when the bytes end early or are damaged.
template <class Object, class Store>
bool ReadObjects(wire::BodyView bytes, int32_t count, Store store)
{
    MemoryArchive archive(bytes.data(), bytes.size());
    CQDStream stream(&archive);
    for (int32_t i = 0; i < count; ++i) {
        TAutoPtr<Object> object;
        object.Reset(new Object());
        try {
            object->Read(stream);
        } catch (const ArchiveError&) {
            return false;
        }
        store(*object);
    }
    return true;
}

}  // namespace

// ---- poll ----

bool CCommThread::GetChangeSerials(std::array<int32_t, CK_Count>& counters)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 33003);
    if (!Call(RequestConnection, wire::kChangeCounters, wire::ChangeCountersBody()))
        return false;
    wire::ChangeCounters reply;
    try {
        reply = wire::DecodeChangeCounters(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    counters[CK_Events] = reply.events;
    counters[CK_Names] = reply.names;
    counters[CK_Permissions] = reply.permissions;
    counters[CK_Notifications] = reply.notifications;
    counters[CK_Contacts] = reply.contacts;
    counters[CK_Categories] = reply.categories;
    counters[CK_CustomFields] = reply.customFields;
    counters[CK_Labels] = reply.labels;
    counters[CK_Keywords] = reply.keywords;
    counters[CK_Reminders] = reply.reminders;
    return true;
}

bool CCommThread::CheckChangeSerials(bool force)
{
    std::array<int32_t, CK_Count> counters{};
    if (!GetChangeSerials(counters))
        return false;
    return m_server.CompareChangeCounters(counters, force, IsContactsWindowOpen());
}

bool CCommThread::PollChanges(const TimeRange& range, const CIDList& names, const std::string& identity,
                              const CIDList& owners, bool eventsOnly, bool contactsOnly, bool namesOnly)
{
    const bool anyOnly = eventsOnly || contactsOnly || namesOnly;
    bool ok = true;
    // Runs one kind when it changed and its condition holds; a success stores
    // the fetched counter, the first failure skips every later kind.
    auto step = [&](ChangeKind kind, bool skipped, auto loader) {
        if (!ok || skipped || !m_server.IsKindChanged(kind) || IsStopping())
            return;
        if (loader())
            m_server.CommitChangeCounter(kind);
        else
            ok = false;
    };
    step(CK_Labels, anyOnly, [&] { return GetLabelSummary(); });
    step(CK_Keywords, anyOnly, [&] { return GetKeywordSummary(); });
    step(CK_CustomFields, anyOnly, [&] { return GetCustomFieldSummary(); });
    step(CK_Events, contactsOnly || namesOnly || (range.start.value == 0 && range.end.value == 0),
         [&] { return GetEventSummary(range, names); });
    step(CK_Names, eventsOnly || contactsOnly, [&] { return GetNames() >= 0; });
    step(CK_Permissions, anyOnly, [&] { return GetPermissionSummary(identity); });
    step(CK_Reminders, anyOnly, [&] { return GetAlarmSummary(identity); });
    step(CK_Notifications, anyOnly || identity.empty(), [&] { return GetNotificationSummary(identity); });
    step(CK_Categories, anyOnly, [&] { return GetCategorySummary(); });
    step(CK_Contacts, eventsOnly || namesOnly || !IsContactsWindowOpen() || owners.empty(),
         [&] { return GetContactSummary(owners); });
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
    if (!Call(RequestConnection, wire::kMessageSummary, wire::MessageSummaryBody(identity)))
        return false;
    std::vector<int32_t> ids;
    try {
        ids = wire::DecodeMessageSummary(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    for (int32_t id : ids) {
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
    if (!Call(RequestConnection, wire::kEventSummary, wire::EventSummaryBody(range, UserNames(names))))
        return false;
    std::vector<wire::RevisionEntry> entries;
    try {
        entries = wire::DecodeRevisionSummary(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    ApplyEventSummary(entries, range, names);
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

    CIDList ids;
    service.GetEventIDsInRange(range, ids);
    for (int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(id));
        if (!event)
            continue;
        const std::string& uniqueID = event->GetInfo().GetUniqueID();
        const int16_t state = event->GetReconcileState();
        const auto found = byID.find(uniqueID);
        if (found != byID.end()) {
            if (handled[found->second])
                continue;
            handled[found->second] = true;
            if (entries[found->second].revision == event->GetInfo().GetRevision() && state != kStateResolving)
                continue;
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
                service.SetEventReconciled(*event, RS_Removed);
                RemoveEventAndAlarms(id);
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
        if (cached && cached->GetInfo().GetRevision() == entries[i].revision &&
            cached->GetReconcileState() != kStateResolving)
            continue;
        if (cached && HasLocalChange(cached->GetReconcileState()))
            continue;
        fetch.push_back(entries[i].uniqueID);
    }
    if (!fetch.empty())
        DownloadEvents(std::move(fetch));
}

bool CCommThread::LoadEventBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                                 std::vector<std::string>& contactIDs)
{
    const std::vector<std::string> slice(ids.begin() + first, ids.begin() + first + count);
    if (!Call(RequestConnection, wire::kFetchEvents, wire::FetchManyBody(wire::kClassEvent, slice)))
        return false;
    wire::CountedObjects objects;
    try {
        objects = wire::DecodeCountedObjects(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    IScheduleServer& service = Service();
    std::set<std::string> known(contactIDs.begin(), contactIDs.end());
    return ReadObjects<CScheduleEvent>(objects.objects, objects.count, [&](CScheduleEvent& event) {
        for (const std::string& contact : event.GetUnresolvedContacts())
            if (known.insert(contact).second)
                contactIDs.push_back(contact);
        event.SetReconcileState(event.HasUnresolvedContacts() ? kStateResolving : int16_t{RS_InStep});
        event.SetStoreMode(CScheduleEvent::SM_FullSilent);
        const int32_t cachedID = service.GetEventIDByUniqueID(event.GetInfo().GetUniqueID());
        if (cachedID != 0) {
            TAutoPtr<CScheduleEvent> cached;
            cached.Reset(service.GetEvent(cachedID));
            // Never over a local change still to be sent.
            if (cached && HasLocalChange(cached->GetReconcileState()))
                return;
            event.SetID(cachedID);
            service.UpdateEvent(event);
        } else {
            service.AddEvent(event);
        }
    });
}

bool CCommThread::LoadContactBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                                   std::vector<std::string>& eventIDs)
{
    const std::vector<std::string> slice(ids.begin() + first, ids.begin() + first + count);
    if (!Call(RequestConnection, wire::kFetchContacts, wire::FetchManyBody(wire::kClassContact, slice)))
        return false;
    wire::CountedObjects objects;
    try {
        objects = wire::DecodeCountedObjects(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    IScheduleServer& service = Service();
    std::set<std::string> known(eventIDs.begin(), eventIDs.end());
    const bool silent = ids.size() > 100;
    return ReadObjects<CContact>(objects.objects, objects.count, [&](CContact& contact) {
        for (const std::string& event : contact.UnresolvedLinkedEvents)
            if (known.insert(event).second)
                eventIDs.push_back(event);
        contact.Reconciled = contact.HasUnresolvedLinkedEvents() ? kStateResolving : int16_t{RS_InStep};
        contact.UpdateMode = silent ? CContact::UM_FullQuiet : CContact::UM_Full;
        const int32_t cachedID = service.GetContactIDByUniqueID(contact.UniqueID);
        if (cachedID != 0) {
            TAutoPtr<CContact> cached;
            cached.Reset(service.GetContact(cachedID));
            if (cached && HasLocalChange(cached->Reconciled))
                return;
            contact.SetID(cachedID);
            service.UpdateContact(contact);
        } else {
            service.AddContact(contact);
        }
    });
}

namespace {

// Turns the event's unresolved contact ids into cached ids, sets it in step
// and stores it silently.
void ResolveEventLinks(IScheduleServer& service, const std::string& uniqueID)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEventByUniqueID(uniqueID));
    if (!event || event->GetReconcileState() != kStateResolving)
        return;
    for (const std::string& contact : event->GetUnresolvedContacts()) {
        const int32_t id = service.GetContactIDByUniqueID(contact);
        if (id != 0 && !event->GetLinkedContacts().Contains(id))
            event->GetLinkedContacts().Add(id);
    }
    event->GetUnresolvedContacts().clear();
    event->SetReconcileState(RS_InStep);
    event->SetStoreMode(CScheduleEvent::SM_FullSilent);
    service.UpdateEvent(*event);
}

void ResolveContactLinks(IScheduleServer& service, const std::string& uniqueID)
{
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(uniqueID));
    if (!contact || contact->Reconciled != kStateResolving)
        return;
    CIDList linked = contact->LinkedEventIDs;
    for (const std::string& event : contact->UnresolvedLinkedEvents) {
        const int32_t id = service.GetEventIDByUniqueID(event);
        if (id != 0 && !linked.Contains(id))
            linked.Add(id);
    }
    contact->SetLinkedEvents(linked);
    contact->UnresolvedLinkedEvents.clear();
    contact->Reconciled = RS_InStep;
    contact->UpdateMode = CContact::UM_FullQuiet;
    service.UpdateContact(*contact);
}

}  // namespace

bool CCommThread::DownloadEvents(std::vector<std::string> uniqueIDs)
{
    // What is stored here can be fetched again after a power cut.
    CFetchedDataScope fetched;
    IScheduleServer& service = Service();
    std::vector<std::string> contacts;  // collected from events
    size_t contactsLoaded = 0;
    std::set<std::string> eventSet(uniqueIDs.begin(), uniqueIDs.end());
    uint32_t progressKey = 0;
    bool ok = true;
    for (size_t done = 0; done < uniqueIDs.size() && ok;) {
        const size_t count = std::min(kEventChunk, uniqueIDs.size() - done);
        if (!LoadEventBatch(uniqueIDs, done, count, contacts)) {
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
        while (contactsLoaded < contacts.size() && ok) {
            const size_t n = std::min(kLinkedContactChunk, contacts.size() - contactsLoaded);
            std::vector<std::string> events;
            if (!LoadContactBatch(contacts, contactsLoaded, n, events)) {
                ok = false;
                break;
            }
            contactsLoaded += n;
            for (const std::string& event : events)
                if (eventSet.insert(event).second)
                    uniqueIDs.push_back(event);
        }
        if (!ok)
            break;
        for (size_t i = chunkStart; i < done; ++i)
            ResolveEventLinks(service, uniqueIDs[i]);
    }
    if (ok) {
        for (const std::string& contact : contacts)
            ResolveContactLinks(service, contact);
    }
    if (progressKey != 0)
        Post(kNoWindow, WM_QD_EVENTPROGRESS, progressKey, -1);
    service.ClearContactCache();
    service.ClearEventCache();
    if (!uniqueIDs.empty())
        Post(kNoWindow, WM_QD_EVENTSDOWNLOADED, 0, 0);
    return ok;
}

// ---- contacts ----

bool CCommThread::GetContactSummary(const CIDList& owners)
{
    CWorkerStatusScope status(*this, WM_QD_CONTACTSTATUS, 33409);
    if (!Call(RequestConnection, wire::kContactSummary, wire::ContactSummaryBody(UserNames(owners))))
        return false;
    std::vector<wire::RevisionEntry> entries;
    try {
        entries = wire::DecodeRevisionSummary(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    IScheduleServer& service = Service();
    std::vector<CONTACTSUIDREV> cached;
    service.GetContactRevisionsOfOwners(owners, cached);
    if (entries.size() > cached.size() + 1000) {
        const int answer = AfxMessageBox(
            FormatCommString(33521, {static_cast<int64_t>(entries.size() - cached.size())}),
            MB_YESNO | MB_ICONEXCLAMATION);
        if (answer != IDYES)
            return true;
    }
    std::unordered_map<std::string, size_t> byID;
    for (size_t i = 0; i < entries.size(); ++i)
        byID.emplace(entries[i].uniqueID, i);
    std::vector<bool> handled(entries.size(), false);
    std::unordered_set<std::string> cachedIDs;
    std::vector<std::string> fetch;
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
            }
        } else if (found == byID.end()) {
            if (state == RS_InStep || state == kStateResolving) {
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
    bool ok = true;
    const uint32_t progressKey = NextSequenceNumber();
    size_t done = 0;
    while (done < uniqueIDs.size() && ok && IsContactsWindowOpen()) {
        const size_t count = std::min(kContactChunk, uniqueIDs.size() - done);
        if (!LoadContactBatch(uniqueIDs, done, count, events)) {
            ok = false;
            break;
        }
        const size_t chunkStart = done;
        done += count;
        Post(kNoWindow, WM_QD_CONTACTPROGRESS, progressKey, static_cast<LPARAM>(done * 100 / uniqueIDs.size()));
        while (eventsLoaded < events.size() && ok) {
            const size_t n = std::min(kEventChunk, events.size() - eventsLoaded);
            std::vector<std::string> contacts;
            if (!LoadEventBatch(events, eventsLoaded, n, contacts)) {
                ok = false;
                break;
            }
            eventsLoaded += n;
            for (const std::string& contact : contacts)
                if (contactSet.insert(contact).second)
                    uniqueIDs.push_back(contact);
        }
        for (size_t i = chunkStart; i < done && ok; ++i)
            ResolveContactLinks(service, uniqueIDs[i]);
    }
    if (ok) {
        for (const std::string& event : events)
            ResolveEventLinks(service, event);
    }
    Post(kNoWindow, WM_QD_CONTACTPROGRESS, progressKey, -1);
    service.ClearContactCache();
    service.ClearEventCache();
    Post(kNoWindow, WM_QD_CONTACTSDOWNLOADED, 0, 0);
    return ok && done >= uniqueIDs.size();
}

// ---- single objects ----

bool CCommThread::LoadOne(IStreamable& object, const wire::Command& command, uint32_t objectClass,
                          const std::string& uniqueID, Connection connection, bool& found)
{
    found = false;
    if (!Call(connection, command, wire::FetchOneBody(objectClass, uniqueID)))
        return false;
    const wire::BodyView data = wire::FetchData(ReplyBody(connection));
    if (data.empty())
        return true;
    try {
        MemoryArchive archive(data.data(), data.size());
        CQDStream stream(&archive);
        object.Read(stream);
    } catch (const ArchiveError&) {
        return true;  // unreadable counts as not found
    }
    found = true;
    return true;
}

bool CCommThread::LoadEvent(CScheduleEvent& event, Connection connection, bool& found)
{
    if (!LoadOne(event, wire::kFetchEvent, wire::kClassEvent, event.GetInfo().GetUniqueID(), connection, found))
        return false;
    if (found)
        event.GetInfo().RoundTimesToMinutes();
    return true;
}

bool CCommThread::LoadContact(CContact& contact, Connection connection, bool& found)
{
    return LoadOne(contact, wire::kFetchContact, wire::kClassContact, contact.UniqueID, connection, found);
}

bool CCommThread::CheckEventForUpdates(CScheduleEvent& event, Connection connection, int32_t& result)
{
    result = 0;
    TAutoPtr<CScheduleEvent> fresh;
    fresh.Reset(new CScheduleEvent());
    fresh->GetInfo().SetUniqueID(event.GetInfo().GetUniqueID());
    bool found = false;
    if (!LoadEvent(*fresh, connection, found) || !found)
        return false;
    if (fresh->GetInfo().GetRevision() == event.GetInfo().GetRevision() || *fresh == event)
        return true;
    const int16_t state = event.GetReconcileState();
    if (state == RS_Changed || state == RS_OccurrenceChanged) {
        const int answer = AfxMessageBox(FormatCommString(33488, {event.GetInfo().GetTitle()}), MB_YESNO);
        if (answer == IDNO) {
            result = 2;
            return true;
        }
    }
    const bool hadLinks = !event.GetLinkedContacts().empty();
    const int32_t id = event.GetID();
    event.CopyFrom(*fresh);
    event.SetID(id);
    event.SetReconcileState(RS_InStep);
    event.SetStoreMode(CScheduleEvent::SM_Full);
    IScheduleServer& service = Service();
    service.UpdateEvent(event);
    const bool hasLinks = !event.GetLinkedContacts().empty() || event.HasUnresolvedContacts();
    const bool resolved = LoadLinkedContactsOfEvent(event, connection, false);
    if (hadLinks || hasLinks) {
        service.ClearContactCache();
        service.ClearEventCache();
    }
    result = 1;
    return resolved;
}

// ---- links of one object ----

bool CCommThread::LoadLinkedContactsOfEvent(CScheduleEvent& event, Connection connection, bool silent)
{
    IScheduleServer& service = Service();
    bool added = false;
    bool missing = false;
    const std::vector<std::string> uniqueIDs = event.GetUnresolvedContacts();
    for (const std::string& uniqueID : uniqueIDs) {
        int32_t id = service.GetContactIDByUniqueID(uniqueID);
        TAutoPtr<CContact> contact;
        if (id == 0) {
            contact.Reset(new CContact());
            contact->UniqueID = uniqueID;
            bool found = false;
            if (!LoadContact(*contact, connection, found))
                return false;
            if (!found) {
                missing = true;
                continue;
            }
            contact->Reconciled = RS_InStep;
            contact->UpdateMode = silent ? CContact::UM_FullQuiet : CContact::UM_Full;
            service.AddContact(*contact);
            id = contact->GetID();
        }
        if (id != 0 && !event.GetLinkedContacts().Contains(id)) {
            event.GetLinkedContacts().Add(id);
            added = true;
        }
        // A contact just fetched is cached before its own links are followed,
        // so a link back to it resolves from the cache.
        if (contact && contact->HasUnresolvedLinkedEvents() &&
            !LoadLinkedEventsOfContact(*contact, connection, silent))
            return false;
    }
    event.GetUnresolvedContacts().clear();
    if (added && event.GetID() != 0) {
        event.SetStoreMode(silent ? CScheduleEvent::SM_FullSilent : CScheduleEvent::SM_Full);
        service.UpdateEvent(event);
    }
    if (missing && event.GetID() != 0) {
        // The server lost a contact the event names: tell it the event's
        // contact list again.
        service.SetEventReconciled(event, RS_Changed);
        event.SendPendingChange(true);
    }
    return true;
}

bool CCommThread::LoadLinkedEventsOfContact(CContact& contact, Connection connection, bool silent)
{
    IScheduleServer& service = Service();
    bool added = false;
    bool missing = false;
    CIDList linked = contact.LinkedEventIDs;
    const std::vector<std::string> uniqueIDs = contact.UnresolvedLinkedEvents;
    for (const std::string& uniqueID : uniqueIDs) {
        int32_t id = service.GetEventIDByUniqueID(uniqueID);
        TAutoPtr<CScheduleEvent> event;
        if (id == 0) {
            event.Reset(new CScheduleEvent());
            event->GetInfo().SetUniqueID(uniqueID);
            bool found = false;
            if (!LoadEvent(*event, connection, found))
                return false;
            if (!found) {
                missing = true;
                continue;
            }
            event->SetReconcileState(RS_InStep);
            event->SetStoreMode(silent ? CScheduleEvent::SM_FullSilent : CScheduleEvent::SM_Full);
            service.AddEvent(*event);
            id = event->GetID();
        }
        if (id != 0 && !linked.Contains(id)) {
            linked.Add(id);
            added = true;
        }
        if (event && event->HasUnresolvedContacts() && !LoadLinkedContactsOfEvent(*event, connection, silent))
            return false;
    }
    contact.UnresolvedLinkedEvents.clear();
    if (added && contact.GetID() != 0) {
        contact.SetLinkedEvents(linked);
        contact.UpdateMode = silent ? CContact::UM_FullQuiet : CContact::UM_Full;
        service.UpdateContact(contact);
    }
    if (missing && contact.GetID() != 0) {
        service.SetContactReconciled(contact, RS_Changed);
        contact.SendPendingChange();
    }
    return true;
}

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
                event.Reset(new CScheduleEvent());
                event->GetInfo().SetUniqueID(alarm.UnresolvedItemID);
                bool found = false;
                if (!LoadEvent(*event, RequestConnection, found) || !found)
                    return false;
                event->SetReconcileState(RS_InStep);
                event->SetStoreMode(CScheduleEvent::SM_FullSilent);
                service.AddEvent(*event);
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
                if (!LoadContact(*contact, RequestConnection, found))
                    return false;
                if (!found)
                    continue;
                contact->Reconciled = RS_InStep;
                contact->UpdateMode = CContact::UM_FullQuiet;
                service.AddContact(*contact);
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
    std::vector<wire::TransferEntry> entries;
    for (int32_t id : contactIDs) {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        if (contact)
            entries.push_back({contact->UniqueID, contact->Revision});
    }
    const uint32_t longTimeout = m_server.GetLongTimeout();
    if (!Call(SystemConnection, wire::kTransferContacts, wire::TransferBody(targetUserName, entries), longTimeout))
        return 0;
    wire::TransferReply reply;
    try {
        reply = wire::DecodeTransfer(ReplyBody(SystemConnection));
    } catch (const CBadReply&) {
        return 0;
    }
    TAutoPtr<CScheduleName> target;
    target.Reset(service.GetName(targetNameID));
    for (const wire::TransferredContact& moved : reply.contacts) {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(moved.uniqueID));
        if (!contact)
            continue;
        if (target)
            contact->SetOwner(target.get());
        contact->OwnerChangedOn = moved.time.value;
        contact->Revision = moved.revision;
        contact->UpdateMode = CContact::UM_FullQuiet;
        service.UpdateContact(*contact);
    }
    return reply.result;
}

std::string CCommThread::ContactedName() const
{
    return m_server.GetName();
}
