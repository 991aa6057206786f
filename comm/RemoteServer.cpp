/*
 * Runs one server's connection and turns calls from the window thread into work for a CCommThread.
 * Queued calls check the connection, wrap their arguments in a request object, push it on m_queue
 * and signal m_queued; synchronous calls use the worker object straight from the caller's thread.
 * Connect must come first: it starts the thread and waits for the hello, while Disconnect closes
 * the sessions, stops the thread and joins it. For polls, CompareChangeCounters notes the server's
 * counters in m_fetched, and CommitChangeCounter moves a kind's counter to m_stored once it has
 * been fetched. The names, notifications and worker pointer are shared between threads, each under
 * its own lock.
 */
#include "comm/RemoteServer.h"

#include <algorithm>

#include "cache/NativeDB.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/ObjectWaiter.h"
#include "comm/SentChanges.h"
#include "comm/WorkerMessages.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "model/StreamText.h"
#include "res/StringTable.h"

namespace {

// Held to the bytes the cache and the wire give it, on a character.
std::string Cut(const std::string& text, size_t limit)
{
    return TruncateText(text, limit);
}

}  // namespace

CRemoteServer::CRemoteServer() : CRemoteServer(std::string(), std::string(), -1, 0) {}

CRemoteServer::CRemoteServer(std::string name, std::string address, int32_t port, uint32_t timeout)
    : m_name(Cut(name, kMaxName)), m_address(Cut(address, kMaxAddress)), m_port(port), m_timeout(timeout)
{
    // Before C++20 a default-constructed atomic holds no defined value, so the arrays are stored
    // into one by one. A stored counter of -1 against a fetched 0 makes IsKindChanged report every
    // kind of a new server as changed, and a server counter of 0 still counts as different.
    for (auto& counter : m_stored)
        counter.store(-1);
    for (auto& counter : m_fetched)
        counter.store(0);
    for (auto& mark : m_marks)
        mark.store(0);
    // Takes m_name, not the argument, so that the lock table works with the cut name; SetName
    // keeps the two in step in the same way.
    m_contactLocks.SetServerName(m_name);
}

CRemoteServer::~CRemoteServer()
{
    // A worker still running here would use a dead server: stop it first.
    if (m_worker) {
        // The flag goes up before the event, so a thread that wakes on m_stop already finds itself
        // stopping. Join must return before DropWorker destroys the object the thread runs on.
        m_worker->SetStopping();
        m_stop.Set();
        m_worker->Join();
        DropWorker();
    }
    m_queue.Clear();
}

void CRemoteServer::SetName(const std::string& name)
{
    m_name = Cut(name, kMaxName);
    m_contactLocks.SetServerName(m_name);
}

void CRemoteServer::SetAddress(const std::string& address)
{
    m_address = Cut(address, kMaxAddress);
}

HWND CRemoteServer::GetResultWindow() const
{
    // A window set with SetResultWindow wins over the main window. Without an application object
    // the result is kNoWindow, so callers must be ready for that.
    if (m_resultWindow != kNoWindow)
        return m_resultWindow;
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? app->GetMainWindowHandle() : kNoWindow;
}

// ---- stored object ----

void CRemoteServer::FillRow(ServerRow& row)
{
    // Starts from an empty row because the notifications below are appended; a row used twice
    // would otherwise carry them twice. Time-outs, open sessions and fetched counters have no
    // place in the row and are lost with the object.
    row = ServerRow{};
    row.ServerID = GetID();
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_name);
    CopyToBuffer(row.ServerAddress, sizeof row.ServerAddress, m_address);
    row.Port = m_port;
    // Each counter and mark is loaded on its own, so a row filled while a poll commits may mix
    // older and newer kinds. A counter that a forced poll has set to -1 is written as -1, and so
    // the kind still differs from the server's counter after the next load.
    row.OldChangeCount = m_stored[CK_Events];
    row.OldNameCount = m_stored[CK_Names];
    row.OldPermissionCount = m_stored[CK_Permissions];
    row.OldNotifyCount = m_stored[CK_Notifications];
    row.OldContactCount = m_stored[CK_Contacts];
    row.OldCategoryCount = m_stored[CK_Categories];
    row.OldCustomFieldCount = m_stored[CK_CustomFields];
    row.OldLabelCount = m_stored[CK_Labels];
    row.OldKeywordCount = m_stored[CK_Keywords];
    row.OldAlarmCount = m_stored[CK_Reminders];
    // The marks are 64-bit integers here but doubles in the row. Whole numbers up to 2^53 survive
    // the trip there and back unchanged; larger ones could be rounded.
    row.LastPermissionUpdate = static_cast<double>(m_marks[SM_Permissions].load());
    row.LastCustomFieldUpdate = static_cast<double>(m_marks[SM_CustomFields].load());
    row.LastCategoryUpdate = static_cast<double>(m_marks[SM_Categories].load());
    row.LastLabelUpdate = static_cast<double>(m_marks[SM_Labels].load());
    row.LastKeywordUpdate = static_cast<double>(m_marks[SM_Keywords].load());
    row.LastNameUpdate = static_cast<double>(m_marks[SM_Names].load());
    row.Active = m_active ? 1 : 0;
    row.DefaultCategoryID = m_defaultCategory;
    row.EmailConfigured = m_emailConfigured ? 1 : 0;
    // Held until the return, because the worker can be working through the same list while the row
    // is being filled.
    std::lock_guard<std::recursive_mutex> guard(m_notificationLock);
    for (const auto& message : m_notifications) {
        NotificationRow notification{};
        message->ToRow(notification);
        notification.ServerID = GetID();
        row.Notifications.push_back(std::move(notification));
    }
}

// Overwrites the plain fields but appends the notifications, so a caller that loads into a used
// object must empty m_notifications first, as LoadFromDB does.
void CRemoteServer::FillFromRow(const ServerRow& row)
{
    SetID(row.ServerID);
    m_name = TextOfBuffer(row.ServerName, sizeof row.ServerName);
    m_address = TextOfBuffer(row.ServerAddress, sizeof row.ServerAddress);
    m_port = row.Port;
    m_stored[CK_Events] = row.OldChangeCount;
    m_stored[CK_Names] = row.OldNameCount;
    m_stored[CK_Permissions] = row.OldPermissionCount;
    m_stored[CK_Notifications] = row.OldNotifyCount;
    m_stored[CK_Contacts] = row.OldContactCount;
    m_stored[CK_Categories] = row.OldCategoryCount;
    m_stored[CK_CustomFields] = row.OldCustomFieldCount;
    m_stored[CK_Labels] = row.OldLabelCount;
    m_stored[CK_Keywords] = row.OldKeywordCount;
    m_stored[CK_Reminders] = row.OldAlarmCount;
    m_marks[SM_Permissions] = static_cast<int64_t>(row.LastPermissionUpdate);
    m_marks[SM_CustomFields] = static_cast<int64_t>(row.LastCustomFieldUpdate);
    m_marks[SM_Categories] = static_cast<int64_t>(row.LastCategoryUpdate);
    m_marks[SM_Labels] = static_cast<int64_t>(row.LastLabelUpdate);
    m_marks[SM_Keywords] = static_cast<int64_t>(row.LastKeywordUpdate);
    m_marks[SM_Names] = static_cast<int64_t>(row.LastNameUpdate);
    m_active = row.Active != 0;
    m_defaultCategory = row.DefaultCategoryID;
    m_emailConfigured = row.EmailConfigured != 0;
    std::lock_guard<std::recursive_mutex> guard(m_notificationLock);
    for (const NotificationRow& notification : row.Notifications) {
        auto message = std::make_unique<CMessage>();
        message->FromRow(notification);
        m_notifications.push_back(std::move(message));
    }
}

void CRemoteServer::AddToDB(INativeDB& db)
{
    ServerRow row;
    FillRow(row);
    db.InsertServer(row);
    // The ID is read back from the row after the insert, so the object follows whatever ID the row
    // then carries.
    SetID(row.ServerID);
}

void CRemoteServer::DeleteFromDB(INativeDB& db)
{
    ServerRow row;
    FillRow(row);
    db.DeleteServer(row);
}

void CRemoteServer::LoadFromDB(INativeDB& db)
{
    ServerRow row{};
    // Thrown before anything is changed: when the row is missing, the object keeps its fields,
    // notifications and name sets.
    if (!db.GetServer(GetID(), row))
        throw INativeDB::Cdb_error();
    {
        // FillFromRow only appends, so without this a second load would double the pending
        // messages.
        std::lock_guard<std::recursive_mutex> guard(m_notificationLock);
        m_notifications.clear();
    }
    FillFromRow(row);
    RebuildNameSets();
}

void CRemoteServer::UpdateInDB(INativeDB& db)
{
    ServerRow row;
    FillRow(row);
    db.UpdateServer(row);
}

// Fills the two ID sets from the cache, so that names are known before the server sends its list.
// m_listedUsers is left alone, since only LoadNames fills it.
void CRemoteServer::RebuildNameSets()
{
    CQuendra* app = GetQuendraApp();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    // The group lock is taken before the name lock here and in LoadNames. Code that needs both
    // must keep this order, or two threads could each hold one and wait for the other.
    std::lock_guard<std::mutex> groups(m_groupLock);
    std::lock_guard<std::mutex> names(m_nameLock);
    m_groupIDs.clear();
    m_nameIDs.clear();
    // Returns after the clearing, so without a data service both sets are empty rather than out of
    // date.
    if (service == nullptr)
        return;
    IDVector ids;
    service->GetNameIDsOfServer(GetID(), ids);
    for (uint32_t id : ids) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(static_cast<int32_t>(id)));
        if (!name)
            continue;
        (name->IsGroup() ? m_groupIDs : m_nameIDs).insert(static_cast<int32_t>(id));
    }
}

// ---- connection ----

bool CRemoteServer::Connect()
{
    // A call made while another is still waiting returns false, because m_notConnected is cleared
    // only at the end. A call on a connected server returns true and starts nothing.
    if (!m_notConnected.load() || m_connecting.load())
        return !m_notConnected.load();
    m_connecting.store(true);
    CStatusTextScope status(33001, true);
    if (m_worker) {
        m_worker->Join();
        DropWorker();
    }
    // Signals left from an earlier connection must go before the new thread starts. Disconnect
    // sets m_stop, which could end the new worker at once, and an m_connectDone still set would
    // let the wait below return before the hello.
    m_stop.Reset();
    m_queued.Reset();
    m_threadEnded.Reset();
    m_connectDone.Reset();
    // A copy, not a reference: the hello can change m_name through SetName, and the old name is
    // needed afterwards to find the contacted-server entry.
    const std::string nameBefore = GetName();
    SetWorker(std::make_unique<CCommThread>(*this, GetResultWindow()));
    m_worker->Start();
    CObjectWaiter waiter;
    waiter.Wait(m_connectDone);
    // m_connectDone only says that the attempt is over; IsHelloDone says whether it worked. After
    // a failure the thread is seen to its end and dropped, and the null m_worker then makes
    // Connect return false.
    if (!m_worker->IsHelloDone()) {
        waiter.Wait(m_threadEnded);
        m_worker->Join();
        DropWorker();
    } else if (GetName() != nameBefore) {
        // The hello gave the server's own name: the contacted-server entry
        // follows it (renamed here, on the thread that owns the list).
        CQuendra* app = GetQuendraApp();
        auto* entry = app != nullptr ? dynamic_cast<CContactedServer*>(app->FindContactedServer(nameBefore)) : nullptr;
        // Another server's entry could be listed under the same old name, so only the entry that
        // belongs to this object is renamed.
        if (entry != nullptr && entry->GetRemoteServer() == this) {
            std::lock_guard<std::recursive_mutex> hold(ApplicationLock());
            entry->serverName = GetName();
        }
    }
    // Settled before m_connecting falls, so a thread that sees the attempt finished also sees its
    // result.
    m_notConnected.store(m_worker == nullptr);
    m_connecting.store(false);
    return m_worker != nullptr;
}

void CRemoteServer::Disconnect()
{
    // Keeps a second call from running the shutdown again while the first is still waiting for the
    // thread.
    if (m_disconnecting.load())
        return;
    if (m_notConnected.load()) {
        m_sessions.clear();
        return;
    }
    CStatusTextScope status(33002, true);
    // Requests not yet taken are dropped, not kept for the next connect. One already in the
    // worker's hands is waited for through m_threadEnded below.
    m_queue.Clear();
    m_disconnecting.store(true);
    // This must come before SetStopping: CanRequest is false for a stopping worker, so
    // CloseSession would return without telling the server. The list is copied because
    // CloseSession erases from m_sessions, which would invalidate the loop. With sessions A and B,
    // closing A passes false for the last-session argument and closing B passes true.
    if (m_worker && m_worker->GetSystemSocket().IsConnected()) {
        // Close every session that opened before the connection goes.
        const std::vector<std::string> sessions = m_sessions;
        for (const std::string& session : sessions)
            CloseSession(session);
    }
    if (m_worker) {
        m_worker->SetStopping();
        m_stop.Set();
        CObjectWaiter waiter;
        waiter.Wait(m_threadEnded);
        m_worker->Join();
        DropWorker();
    }
    // A lost connection took its sessions with it: none is closed later.
    m_sessions.clear();
    // The changes that were to give back the window's locks went with the
    // queue: the next connect gives them back.
    m_contactLocks.ConnectionLost();
    // Set only after the worker is gone and before m_disconnecting falls, so the end of the
    // shutdown never looks like a live connection.
    m_notConnected.store(true);
    m_disconnecting.store(false);
    worker::LooksGoneWith(m_name);
}

void CRemoteServer::SetWorker(std::unique_ptr<CCommThread> worker)
{
    std::lock_guard<std::mutex> hold(m_workerHold);
    m_worker = std::move(worker);
}

void CRemoteServer::DropWorker()
{
    // Declared outside the inner block so that the worker is destroyed after m_workerHold is
    // released. Threads asking IsConnected see a null pointer at once and do not wait for the
    // destructor.
    std::unique_ptr<CCommThread> ended;
    {
        std::lock_guard<std::mutex> hold(m_workerHold);
        ended = std::move(m_worker);
    }
}

bool CRemoteServer::IsConnected() const
{
    // Held through the calls on the worker as well, not just the null check, so that DropWorker
    // cannot take the object away between the two.
    std::lock_guard<std::mutex> hold(m_workerHold);
    return m_worker != nullptr && !m_worker->IsStopping() && m_worker->GetSystemSocket().IsConnected();
}

bool CRemoteServer::HasUnfinishedRequests() const
{
    // The queue first: the worker sets the busy flag before it takes a
    // request, so a request is always seen in one of the two places. A lost
    // connection leaves its queue for the disconnect: nothing will take it.
    if (!m_queue.IsEmpty() && IsConnected())
        return true;
    return IsBusy();
}

bool CRemoteServer::CanRequest() const
{
    // The qualified name skips virtual dispatch: a derived class that overrides IsConnected does
    // not change whether requests are accepted here.
    return CRemoteServer::IsConnected();
}

void CRemoteServer::Queue(std::unique_ptr<CQueueRequest> request)
{
    // Pushed before the signal, so a worker woken by m_queued finds the request. The other way
    // round it could wake, see an empty queue and go back to waiting.
    m_queue.Push(std::move(request));
    m_queued.Set();
}

// ---- queued operations ----

void CRemoteServer::GetEventSummary(const TimeRange& range, const CIDList& names, HWND resultWindow)
{
    // A request made while not connected is dropped, and the caller gets no sign of it. This holds
    // for all the queued operations, so code that must know has to ask IsConnected first.
    if (CanRequest())
        Queue(std::make_unique<CRequestGetEventSummary>(range, names, resultWindow));
}

void CRemoteServer::GetContactSummary(const CIDList& owners, HWND resultWindow)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestGetContactSummary>(owners, resultWindow));
}

void CRemoteServer::SendNotifications()
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendNotifications>());
}

void CRemoteServer::Poll(const TimeRange& range, const CIDList& names, const std::string& identity,
                         const CIDList& owners, bool force, bool eventsOnly, bool contactsOnly, bool namesOnly,
                         HWND resultWindow)
{
    if (!CanRequest())
        return;
    auto poll = std::make_unique<CRequestPoll>(range, names, identity, owners, force, eventsOnly, contactsOnly,
                                               namesOnly, resultWindow);
    // Done before the push, so that the filter looks only at older polls and never at the new one.
    // The filter is built from *poll, which must therefore not have been moved yet.
    m_queue.RemoveIf(PollFilter(*poll));
    // Pushed here rather than through Queue because of the second argument, which Queue does not
    // pass. The m_queued signal then has to be given by hand.
    m_queue.Push(std::move(poll), 1);
    m_queued.Set();
}

void CRemoteServer::SendContactAddress(const std::string& identity, const std::string& address)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendContactAddress>(identity, address));
}

void CRemoteServer::ChangePassword(const std::string& identity, const std::string& password)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestChangePassword>(identity, password));
}

void CRemoteServer::SendCreateEvent(const CScheduleEvent& event)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendCreateEvent>(event));
}

void CRemoteServer::SendUpdateEvent(const CScheduleEvent& event)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendUpdateEvent>(event));
}

void CRemoteServer::SendDeleteEvent(const std::string& uniqueID)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendDeleteEvent>(uniqueID));
}

void CRemoteServer::SendCreateContact(const CContact& contact)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendCreateContact>(contact));
}

void CRemoteServer::SendUpdateContact(const CContact& contact)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendUpdateContact>(contact));
}

void CRemoteServer::SendDeleteContact(const std::string& uniqueID)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendDeleteContact>(uniqueID));
}

void CRemoteServer::SendCreateAlarm(const CAlarm& alarm)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendCreateAlarm>(alarm));
}

void CRemoteServer::SendUpdateAlarm(const CAlarm& alarm)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendUpdateAlarm>(alarm));
}

void CRemoteServer::SendDeleteAlarm(const std::string& uniqueID, bool done)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestSendDeleteAlarm>(uniqueID, done ? 1 : 0));
}

// ---- synchronous operations ----

void CRemoteServer::OpenSession(const std::string& userName)
{
    if (!CanRequest())
        return;
    // Only a session the server opened is listed (and closed later).
    if (m_worker->OpenSession(userName))
        m_sessions.push_back(userName);
}

void CRemoteServer::CloseSession(const std::string& userName)
{
    if (!CanRequest())
        return;
    // Erased before the call, so that the last argument tells whether any session remains.
    // OpenSession does not look for duplicates: a user opened twice is listed twice, and each
    // close removes one entry. A name that is not listed is still sent to the worker.
    const auto it = std::find(m_sessions.begin(), m_sessions.end(), userName);
    if (it != m_sessions.end())
        m_sessions.erase(it);
    m_worker->CloseSession(userName, m_sessions.empty());
}

void CRemoteServer::Heartbeat()
{
    if (CanRequest())
        m_worker->Heartbeat();
}

int32_t CRemoteServer::CheckEventForUpdates(CScheduleEvent& event, bool* handled)
{
    // Returns without writing *handled, so the caller must give it a value beforehand.
    if (!CanRequest())
        return 0;
    int32_t result = 0;
    const bool done = m_worker->CheckEventForUpdates(event, CCommThread::SystemConnection, result);
    if (handled != nullptr)
        *handled = done;
    return result;
}

int32_t CRemoteServer::CheckDoubleBookings(const CScheduleEvent& event, std::vector<wire::Conflict>& conflicts)
{
    if (!CanRequest())
        return 0;
    // The bytes a create request would carry.
    CRequestSendCreateEvent bytes(event);
    // The request object is never queued; it serves only to build the data and has to live until
    // the worker call returns. The result says that the server answered, so conflicts must be
    // looked for in the vector, even after a 1.
    return m_worker->CheckDoubleBookings(bytes.GetData(), conflicts) ? 1 : 0;
}

void CRemoteServer::DoFindEvents(const CIDList& names, const EventFindCriteria& criteria,
                                 const std::optional<ContactFindCriteria>& contact, const CIDList& list1,
                                 const CIDList& list2, const CIDList& list3, bool idsOnly, HWND resultWindow)
{
    // Queued, unlike its neighbours: it returns before the search has run, and the window is
    // passed along for the outcome.
    if (CanRequest())
        Queue(std::make_unique<CRequestDoFindEvents>(names, criteria, contact, list1, list2, list3, idsOnly,
                                                     resultWindow));
}

void CRemoteServer::GetNextAvailableTime(const AvailableTimeQuery& query, const CIDList& names, HWND resultWindow)
{
    if (CanRequest())
        Queue(std::make_unique<CRequestGetNextAvailableTime>(query, names, resultWindow));
}

int32_t CRemoteServer::LockContact(CContact& contact, bool lock, int32_t& code, std::string& holder)
{
    // Returning 1 lets a contact be edited offline. code and holder are not written on this path,
    // so callers have to set them first, as UnlockContact and TouchContact do.
    if (!CanRequest())
        return 1;
    return m_worker->LockContact(contact, lock, code, holder) ? 1 : 0;
}

int32_t CRemoteServer::UnlockContact(CContact& contact, bool windowsLock, int32_t& code)
{
    code = 0;
    if (!m_contactLocks.BeginUnlock(contact.GetID(), windowsLock))
        return 1;
    std::string holder;
    const int32_t done = LockContact(contact, false, code, holder);
    // Only 0 together with code 0 counts as no answer. A 0 with any other code is a refusal, which
    // is an answer too, and nothing is then left to give back later.
    m_contactLocks.EndUnlock(contact.GetID(), contact.UniqueID, done != 0 || code != 0);
    return done;
}

void CRemoteServer::TouchContact(CContact& contact)
{
    if (!m_contactLocks.BeginTouch(contact.GetID()))
        return;
    // Three outcomes follow. A lock that was granted, or code 1, is given back at once, and that
    // second call decides answered. A 0 with code 0 leaves the lock in doubt, so answered becomes
    // false. Any other code, say 2, is a refusal: no lock is held and answered stays true.
    int32_t code = 0;
    std::string holder;
    bool answered = true;
    // Code 1: granted, but the server's newer revision could not be read.
    if (LockContact(contact, true, code, holder) == 1 || code == 1)
        answered = LockContact(contact, false, code, holder) != 0 || code != 0;
    else if (code == 0)
        answered = false;  // no answer: the server may have granted it
    // Reached from each branch above, since a BeginTouch that returned true has to be matched by
    // an EndUnlock.
    m_contactLocks.EndUnlock(contact.GetID(), contact.UniqueID, answered);
}

int32_t CRemoteServer::TransferContacts(const CIDList& contactIDs, int32_t newOwnerID)
{
    if (!CanRequest())
        return 0;
    TAutoPtr<CScheduleName> owner;
    owner.Reset(TheQuendraApp().GetScheduleServer()->GetName(newOwnerID));
    // An owner the cache does not know ends here, before anything is sent; the caller sees the
    // same 0 as without a connection.
    if (!owner)
        return 0;
    return m_worker->TransferContacts(owner->GetUser().GetName(), newOwnerID, contactIDs);
}

// ---- shared state ----

bool CRemoteServer::CompareChangeCounters(const std::array<int32_t, CK_Count>& counters, bool force,
                                          bool contactsWindowOpen, uint32_t forcedKinds)
{
    // Example: with 5 stored and 7 from the server, 7 goes to m_fetched and the result is true; 5
    // stays in m_stored until CommitChangeCounter. If the fetch fails before that, the next
    // comparison finds the same difference and tries again.
    bool changed = false;
    for (int i = 0; i < CK_Count; ++i) {
        // Skipped even when forced, and both counters stay as they are, so a change that happened
        // meanwhile is still found by the first comparison made with the window open.
        if (i == CK_Contacts && !contactsWindowOpen)
            continue;
        const bool forced = force && (forcedKinds & (1u << i)) != 0;
        // Tests for a difference, not for a larger number, so a counter that went down, for
        // instance after a server was restored, also leads to a fetch.
        if (counters[i] != m_stored[i].load() || forced) {
            m_fetched[i].store(counters[i]);
            // A forced kind may have equal counters, such as 7 and 7. With -1 stored,
            // IsKindChanged sees 7 against -1 and stays true until the commit.
            if (forced)
                m_stored[i].store(-1);
            changed = true;
        }
    }
    return changed;
}

bool CRemoteServer::IsKindChanged(ChangeKind kind) const
{
    return m_fetched[kind].load() != m_stored[kind].load();
}

void CRemoteServer::CommitChangeCounter(ChangeKind kind)
{
    // Takes the number noted when the poll compared, not the server's present one. If 7 was noted
    // and the server reached 8 during the fetch, 7 is stored and the next comparison still sees
    // the change.
    m_stored[kind].store(m_fetched[kind].load());
}

void CRemoteServer::LoadNames(int32_t count, IQDStream& stream)
{
    IScheduleServer& service = *TheQuendraApp().GetScheduleServer();
    // Both locks are held while the whole list is read, so other threads get the old sets or the
    // finished new ones, never a half-filled mixture.
    std::lock_guard<std::mutex> groups(m_groupLock);
    std::lock_guard<std::mutex> names(m_nameLock);
    m_groupIDs.clear();
    m_nameIDs.clear();
    m_listedUsers.clear();
    for (int32_t i = 0; i < count; ++i) {
        TAutoPtr<CScheduleName> received;
        received.Reset(new CScheduleName());
        // Called for refused and accepted names alike, so a person counts as a user of the server
        // even when the name does not get into the cache.
        const auto listed = [&] {
            if (received->IsPerson())
                m_listedUsers.insert(received->GetUser().GetName());
        };
        try {
            received->Read(stream);
        } catch (const CRefusedObject&) {
            listed();
            // Read whole: the names after it are read on. It is still on the
            // server, so a cached copy stays listed, as it was.
            TAutoPtr<CScheduleName> cached;
            // With false, where the normal path below passes true, a refused name without a cached
            // copy is not created and stays out of both sets.
            cached.Reset(service.FindOrCreateNameLike(*received, false));
            if (cached)
                (cached->IsGroup() ? m_groupIDs : m_nameIDs).insert(cached->GetID());
            continue;
        }
        listed();
        TAutoPtr<CScheduleName> cached;
        cached.Reset(service.FindOrCreateNameLike(*received, true));
        if (!cached)
            continue;
        // The received name takes the cached copy's ID, so that UpdateName changes the existing
        // entry and the set gets the local ID.
        received->SetID(cached->GetID());
        // A name that has not changed costs neither a write nor a cleared cache, which matters
        // when a long list arrives with few differences.
        if (!(*received == *cached)) {
            service.UpdateName(*received);
            service.ClearNameCache();
        }
        (received->IsGroup() ? m_groupIDs : m_nameIDs).insert(received->GetID());
    }
    // Before the notice: whoever it reaches compares with a full list.
    m_namesFetched = true;
    // Posted, not sent, because both locks are still held here. A handler on the window thread
    // that called GetNameIDs would block on m_nameLock while a sent message waited for that
    // handler.
    PostMessage(TheQuendraApp().GetMainWindowHandle(), WM_QD_NAMESLOADED, 0, 0);
}

void CRemoteServer::GetNameIDs(CIDList& ids) const
{
    std::lock_guard<std::mutex> guard(m_nameLock);
    // Appends without clearing, so IDs of several servers can be gathered in one list; GetGroupIDs
    // does the same.
    ids.insert(ids.end(), m_nameIDs.begin(), m_nameIDs.end());
}

std::set<std::string> CRemoteServer::GetListedUsers() const
{
    std::lock_guard<std::mutex> guard(m_nameLock);
    // Returned as a copy made under the lock, so the caller can go through it while LoadNames
    // refills the set.
    return m_listedUsers;
}

void CRemoteServer::GetGroupIDs(CIDList& ids) const
{
    std::lock_guard<std::mutex> guard(m_groupLock);
    ids.insert(ids.end(), m_groupIDs.begin(), m_groupIDs.end());
}

void CRemoteServer::AddNotification(const CMessage& message)
{
    std::lock_guard<std::recursive_mutex> guard(m_notificationLock);
    m_notifications.push_back(std::make_unique<CMessage>(message));
}

size_t CRemoteServer::GetPendingNotificationCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_notificationLock);
    return m_notifications.size();
}

int CRemoteServer::QueryName(const std::string& userName, uint8_t& found, std::string& text)
{
    return m_short.QueryName(m_address, m_port, GetClientIdentifier(), userName, found, text);
}

int CRemoteServer::Handshake(CTcpSocket& socket)
{
    // The exchange works on local copies, so a failed handshake leaves the name and the e-mail
    // flag as they were. On success SetName cuts the name and passes it to the lock table too.
    std::string name = m_name;
    int32_t email = 0;
    const int result = m_short.Handshake(socket, GetClientIdentifier(), name, email);
    if (result == 0) {
        SetName(name);
        m_emailConfigured = email != 0;
    }
    return result;
}
