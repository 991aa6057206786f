// The client's representative of one scheduling server: a stored object of
// the Servers table and the owner of everything that talks to the server,
// its worker thread (CCommThread), its request queue, the change counters
// the poll compares, the open log-in sessions, the names it reported and the
// notification messages waiting to be sent.
//
// Queued operations return at once and are carried out by the worker;
// synchronous ones run on the caller's thread over the worker's system
// connection. Both do nothing (or return the documented value) while the
// server is not connected.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "comm/ContactLocks.h"
#include "comm/Replies.h"
#include "comm/RequestQueue.h"
#include "comm/ShortExchange.h"
#include "comm/SyncEvent.h"
#include "model/IDList.h"
#include "model/RemoteServerOps.h"
#include "model/TimeRange.h"
#include "platform/Messages.h"

class CAlarm;
class CCommThread;
class CContact;
class CMessage;
class CScheduleEvent;
class IQDStream;
struct AvailableTimeQuery;
struct ServerRow;

// The six sync marks kept per server.
enum SyncMarkKind : int { SM_Permissions, SM_CustomFields, SM_Categories, SM_Labels, SM_Keywords, SM_Names, SM_Count };

class CRemoteServer : public IRemoteServer {
public:
    static constexpr size_t kMaxName = 31;
    static constexpr size_t kMaxAddress = 254;

    // An empty server (the form the data service loads into): empty name and
    // address, port -1, time-out 0.
    CRemoteServer();
    CRemoteServer(std::string name, std::string address, int32_t port, uint32_t timeout);
    // Deletes the pending messages and the queued requests; the worker must
    // have been stopped (Disconnect) before.
    ~CRemoteServer() override;
    CRemoteServer(const CRemoteServer&) = delete;
    CRemoteServer& operator=(const CRemoteServer&) = delete;

    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // ---- connection (user-interface thread) ----
    bool Connect();
    void Disconnect();
    // There is a worker, it is not stopping and its system socket is up.
    virtual bool IsConnected() const;
    bool IsNotConnectedFlag() const { return m_notConnected.load(); }
    bool IsDisconnecting() const { return m_disconnecting.load(); }
    // Inside Connect, waiting for the worker's hello.
    bool IsConnecting() const { return m_connecting.load(); }

    // ---- queued operations ----
    void GetEventSummary(const TimeRange& range, const CIDList& names, HWND resultWindow);
    void GetContactSummary(const CIDList& owners, HWND resultWindow);
    void SendNotifications();
    // Replaces the queued polls of the same result window that it covers
    // (CRequestPoll::Covers).
    void Poll(const TimeRange& range, const CIDList& names, const std::string& identity, const CIDList& owners,
              bool force, bool eventsOnly, bool contactsOnly, bool namesOnly, HWND resultWindow);
    void SendContactAddress(const std::string& identity, const std::string& address);
    void ChangePassword(const std::string& identity, const std::string& password);
    virtual void SendCreateEvent(const CScheduleEvent& event);
    virtual void SendUpdateEvent(const CScheduleEvent& event);
    virtual void SendDeleteEvent(const std::string& uniqueID);
    virtual void SendCreateContact(const CContact& contact);
    virtual void SendUpdateContact(const CContact& contact);
    virtual void SendDeleteContact(const std::string& uniqueID);
    virtual void SendCreateAlarm(const CAlarm& alarm);
    virtual void SendUpdateAlarm(const CAlarm& alarm);
    virtual void SendDeleteAlarm(const std::string& uniqueID, bool done);

    // ---- synchronous operations (user-interface thread) ----
    void OpenSession(const std::string& userName);
    void CloseSession(const std::string& userName);
    void Heartbeat();
    // 0 when not connected; else the worker's result (0 in step, 1 server
    // version taken, 2 local version kept) with *handled the comparison flag.
    int32_t CheckEventForUpdates(CScheduleEvent& event, bool* handled = nullptr);
    // 0 when not connected; else whether the server answered, with its
    // conflicts appended.
    int32_t CheckDoubleBookings(const CScheduleEvent& event, std::vector<wire::Conflict>& conflicts);
    void DoFindEvents(const CIDList& names, const EventFindCriteria& criteria,
                      const std::optional<ContactFindCriteria>& contact, const CIDList& list1, const CIDList& list2,
                      const CIDList& list3, bool idsOnly, HWND resultWindow);
    void GetNextAvailableTime(const AvailableTimeQuery& query, const CIDList& names, HWND resultWindow);
    // 1 when not connected; else 1 when the caller may go on, 0 when not.
    int32_t LockContact(CContact& contact, bool lock, int32_t& code, std::string& holder);
    // An unlock from the window thread (windowsLock: of the contacts
    // window's edit lock): 1 when given back, or left to the worker that
    // holds the lock for a change and gives it back itself; else 0 with the
    // server's code. One without an answer is given back after the next
    // connect.
    int32_t UnlockContact(CContact& contact, bool windowsLock, int32_t& code);
    // Locks the contact and at once gives the lock back, so that the server
    // sees it touched; left out while a change of the worker's holds the
    // lock (CContactLocks::BeginTouch), which touches it as well.
    void TouchContact(CContact& contact);
    // Who of this client holds which contact's lock on this server; kept
    // across connections.
    CContactLocks& ContactLocks() { return m_contactLocks; }
    // Gives the cached contacts of ids to the name newOwnerID: 0 when not
    // connected or the exchange failed, else the server's result byte.
    int32_t TransferContacts(const CIDList& contactIDs, int32_t newOwnerID);

    // ---- short exchanges, each on a connection of its own ----
    // 0 failed, 1 known (found 1, text the server's), 2 unknown.
    int QueryName(const std::string& userName, uint8_t& found, std::string& text);
    // Hello on a socket the caller connected: 0, or an error (see
    // CShortExchange::Handshake). On success the server takes the name given.
    int Handshake(CTcpSocket& socket);

    // ---- state shared with the worker ----
    void SetBusy(bool busy) { m_busy.store(busy); }
    bool IsBusy() const { return m_busy.load(); }
    // Whether the worker has requests to finish: one queued while connected
    // (not taken yet) or one in hand. What waits for fresh data reads this;
    // the busy flag alone misses a request just queued.
    bool HasUnfinishedRequests() const;
    void SetSessionOpen(bool open) { m_sessionOpen.store(open); }
    bool IsSessionOpen() const { return m_sessionOpen.load(); }
    // True when anything is to be fetched; see the comparison rule in the
    // source. contactsWindowOpen lets the contacts counter take part. Force
    // touches only forcedKinds (1 << ChangeKind each), the kinds the poll
    // fetches: a kind it leaves out keeps its stored counter, or the next
    // poll would fetch it again unchanged, and show its messages twice.
    bool CompareChangeCounters(const std::array<int32_t, CK_Count>& counters, bool force,
                               bool contactsWindowOpen = false, uint32_t forcedKinds = ~0u);
    // The poll fetched the kind: its stored counter takes the fetched one.
    void CommitChangeCounter(ChangeKind kind);
    bool IsKindChanged(ChangeKind kind) const;
    int32_t GetStoredCounter(ChangeKind kind) const { return m_stored[kind].load(); }
    int32_t GetFetchedCounter(ChangeKind kind) const { return m_fetched[kind].load(); }
    void SetStoredCounter(ChangeKind kind, int32_t value) { m_stored[kind].store(value); }
    int64_t GetSyncMark(SyncMarkKind kind) const { return m_marks[kind].load(); }
    void SetSyncMark(SyncMarkKind kind, int64_t mark) { m_marks[kind].store(mark); }

    // Reads count names from the stream into the cache and the two id sets,
    // then posts WM_USER+129 to the main window.
    void LoadNames(int32_t count, IQDStream& stream);
    void GetNameIDs(CIDList& ids) const;
    // The login names of the persons the server's names list gave in this
    // session (its users).
    std::set<std::string> GetListedUsers() const;
    // True once the server's names list has been received in this session
    // (LoadNames sets it, and SetNamesFetched for a list without names).
    bool HaveNamesBeenFetched() const { return m_namesFetched.load(); }
    void SetNamesFetched() { m_namesFetched = true; }
    void GetGroupIDs(CIDList& ids) const;

    // Takes a copy of the message for the next notifications request.
    virtual void AddNotification(const CMessage& message);
    size_t GetPendingNotificationCount() const;

    // ---- fields ----
    const std::string& GetName() const { return m_name; }
    // Cut to kMaxName bytes.
    void SetName(const std::string& name);
    const std::string& GetAddress() const { return m_address; }
    void SetAddress(const std::string& address);
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t port) { m_port = port; }
    uint32_t GetTimeout() const { return m_timeout; }
    void SetTimeout(uint32_t timeout) { m_timeout = timeout; }
    uint32_t GetLongTimeout() const { return m_longTimeout.load(); }
    void SetLongTimeout(uint32_t timeout) { m_longTimeout.store(timeout); }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    int32_t GetDefaultCategoryID() const { return m_defaultCategory; }
    void SetDefaultCategoryID(int32_t id) { m_defaultCategory = id; }
    bool IsEmailConfigured() const { return m_emailConfigured; }
    void SetEmailConfigured(bool configured) { m_emailConfigured = configured; }
    const std::vector<std::string>& GetOpenSessions() const { return m_sessions; }

    // The window the worker reports to when a request names none (the main
    // frame by default).
    void SetResultWindow(HWND window) { m_resultWindow = window; }
    HWND GetResultWindow() const;

    // For the worker.
    CCommThread* GetWorker() const { return m_worker.get(); }
    CRequestQueue& GetQueue() { return m_queue; }
    CSyncEvent& ThreadEndedEvent() { return m_threadEnded; }
    CSyncEvent& ConnectDoneEvent() { return m_connectDone; }
    CSyncEvent& StopEvent() { return m_stop; }
    CSyncEvent& QueuedEvent() { return m_queued; }
    // The pending messages; the worker holds the lock while it sends them.
    std::recursive_mutex& NotificationLock() { return m_notificationLock; }
    std::vector<std::unique_ptr<CMessage>>& PendingNotifications() { return m_notifications; }

protected:
    // The three conditions every queued and synchronous operation checks.
    bool CanRequest() const;
    void Queue(std::unique_ptr<CQueueRequest> request);

private:
    void FillRow(ServerRow& row);
    void FillFromRow(const ServerRow& row);
    void RebuildNameSets();

    std::atomic<bool> m_busy{false};
    mutable std::recursive_mutex m_notificationLock;
    std::vector<std::unique_ptr<CMessage>> m_notifications;
    mutable std::mutex m_nameLock;
    std::set<int32_t> m_nameIDs;
    std::set<std::string> m_listedUsers;  // under m_nameLock
    std::atomic<bool> m_namesFetched{false};
    mutable std::mutex m_groupLock;
    std::set<int32_t> m_groupIDs;
    void SetWorker(std::unique_ptr<CCommThread> worker);
    void DropWorker();
    // Set and dropped by the thread that connects; other servers' workers
    // ask IsConnected meanwhile, so the pointer changes under this hold.
    std::unique_ptr<CCommThread> m_worker;
    mutable std::mutex m_workerHold;
    CSyncEvent m_threadEnded;
    CSyncEvent m_connectDone;
    CSyncEvent m_stop;
    CSyncEvent m_queued;
    std::string m_name;
    std::string m_address;
    int32_t m_port = -1;
    bool m_active = true;
    std::atomic<bool> m_notConnected{true};
    std::atomic<bool> m_disconnecting{false};
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_sessionOpen{false};
    std::vector<std::string> m_sessions;
    CRequestQueue m_queue;
    std::array<std::atomic<int32_t>, CK_Count> m_stored;
    std::array<std::atomic<int32_t>, CK_Count> m_fetched;
    std::array<std::atomic<int64_t>, SM_Count> m_marks;
    int32_t m_defaultCategory = 0;
    bool m_emailConfigured = false;
    uint32_t m_timeout = 0;
    std::atomic<uint32_t> m_longTimeout{0};
    HWND m_resultWindow = kNoWindow;
    CShortExchange m_short;
    CContactLocks m_contactLocks;
};
