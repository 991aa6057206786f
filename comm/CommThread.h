// The communication worker of one server: a thread with two connections.
// The request connection carries what the worker does on its own (it drains
// the server's request queue: polls, downloads, sends); the system
// connection carries the synchronous calls the user-interface thread makes
// through the server object. The worker reports only by posting window
// messages (comm/WorkerMessages.h) whose payloads the receiver frees.
//
// Every exchange that fails gives the connection up: the stopping flag is set
// and WM_USER+125 is posted once per worker; a request in progress ends at
// its next exchange and no further request is taken.
//
// Threads: the worker opens no window and touches nothing of the window
// thread but through posted messages, AfxMessageBox (handed to the window
// thread; its questions give up once the worker is stopping, as Disconnect
// waits for it there) and the application object's locked getters and lock
// (model/Quendra.h). The window thread waits for it painting only
// (comm/ObjectWaiter.h). The events and contacts the worker gets from the
// data service are instances of its own, never the ones the window thread
// edits (cache/ScheduleServerCache.h): it changes them freely, and reads an
// object again after a store it must see. What it shares with the other
// workers about an event, the servers still to be told about its change, is
// the data service's: a confirmed send takes this server off and answers in
// the same call whether another is left (CScheduleEvent::RemoveServerName).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "comm/Exchange.h"
#include "comm/QDPSocket.h"
#include "comm/RemoteServer.h"
#include "comm/Replies.h"
#include "comm/SentChanges.h"
#include "comm/SyncEvent.h"
#include "platform/Messages.h"

class CAlarm;
class CCommThread;
class CContact;
class CQueueRequest;
class IStreamable;
class CRequestDoFindEvents;
struct AvailableTimeQuery;
struct CFoundEventReturn;
struct NextAvailableTimeResult;
class CScheduleEvent;

// The identifier every request header carries (set once at start-up).
void SetClientIdentifier(const std::string& id);
std::string GetClientIdentifier();

// What the workers read of the user interface's state: whether the contacts
// window and the find-open-time dialog are open. Set by their windows.
void SetContactsWindowOpen(bool open);
bool IsContactsWindowOpen();
void SetFindOpenTimeDialogOpen(bool open);
bool IsFindOpenTimeDialogOpen();
// What the contacts module shares with the workers: the contact the user
// holds locked in the contacts window (0 none), and whether the last
// contact download completed (the worker records it). The window sets the
// id before it asks the server for the lock.
void SetLockedContactID(int32_t contactID);
int32_t GetLockedContactID();
void SetContactDownloadComplete(bool complete);
bool IsContactDownloadComplete();

class CCommSocket : public CQDPClientSocket {
public:
    CCommSocket(CCommThread& worker, std::string host, int32_t port, uint32_t timeout);
    ~CCommSocket() override;

    // Gives the running send or receive up once the worker is stopping.
    void OnIdle() override;
    int Disconnect() override;
    int WaitForConnect() override;
    void SignalConnect() override;
    void HandleConnect() override;
    virtual void OnConnected() = 0;

protected:
    CCommThread& m_worker;
    CSyncEvent m_connectDone;
};

class CSystemSocket : public CCommSocket {
public:
    using CCommSocket::CCommSocket;
    // Also delivers the window thread's pending paint, and nothing else.
    void OnIdle() override;
    void OnConnected() override;
};

class CRequestSocket : public CCommSocket {
public:
    using CCommSocket::CCommSocket;
    void OnIdle() override;
    void OnConnected() override;
};

class CCommThread {
public:
    enum Connection { RequestConnection, SystemConnection };

    CCommThread(CRemoteServer& server, HWND resultWindow);
    virtual ~CCommThread();
    CCommThread(const CCommThread&) = delete;
    CCommThread& operator=(const CCommThread&) = delete;

    // Starts the thread that runs Run; Join waits for it.
    void Start();
    void Join();
    // The thread's body: 1 no connection or the hello failed, 2 stopped.
    int Run();
    // The hello succeeded: the worker runs until it is stopped.
    bool IsHelloDone() const { return m_helloDone.load(); }

    CRequestSocket& GetRequestSocket() { return *m_requestSocket; }
    CSystemSocket& GetSystemSocket() { return *m_systemSocket; }
    bool IsConnected(bool systemOnly) const;
    bool IsStopping() const { return m_stopping.load(); }
    uint32_t GetSerial() const { return m_serial; }
    CRemoteServer& GetServer() { return m_server; }
    // The login names of the users the server lists (worker::KeepOurNames).
    std::set<std::string> ServersUsers() const;
    HWND GetResultWindow() const { return m_resultWindow; }
    CSyncEvent& SystemConnectEvent() { return m_systemConnect; }
    CSyncEvent& RequestConnectEvent() { return m_requestConnect; }

    // Sets the stopping flag without reporting a loss (a disconnect asked for).
    void SetStopping() { m_stopping.store(true); }
    // Sets the stopping flag and posts WM_USER+125, once.
    void ReportConnectionLost();
    // Shows the message of a server error code.
    static void ReportServerError(int32_t code);

    // One exchange on a connection. False, with the failure reported (an
    // error reply's message shown, the connection given up), when it failed;
    // the reply body is then empty. With tooLarge given, a reply too long to
    // keep sets it instead and leaves the connection up.
    bool Call(Connection connection, const wire::Command& command, std::span<const uint8_t> body,
              uint32_t sendTimeout = 0, uint32_t receiveTimeout = 0, bool* tooLarge = nullptr);
    wire::BodyView ReplyBody(Connection connection) const;
    // Call, then decode the reply body; nothing when the exchange failed or
    // the reply does not hold what it announces.
    template <class Decode>
    auto CallAndDecode(Connection connection, const wire::Command& command, std::span<const uint8_t> body,
                       Decode decode, uint32_t sendTimeout = 0, bool* tooLarge = nullptr)
        -> std::optional<std::invoke_result_t<Decode, wire::BodyView>>
    {
        if (!Call(connection, command, body, sendTimeout, 0, tooLarge))
            return std::nullopt;
        try {
            return decode(ReplyBody(connection));
        } catch (const CBadReply&) {
            return std::nullopt;
        }
    }
    // An exchange on the request connection whose reply carries a result
    // code at +4: the code, or kNoResult when the exchange or the reply failed.
    static constexpr int32_t kNoResult = -1;
    int32_t CallForResult(const wire::Command& command, std::span<const uint8_t> body);

    // Drains the queue while connected.
    void ProcessRequests();
    void ProcessRequest(CQueueRequest& request);

    // ---- synchronous calls (user-interface thread, system connection) ----
    // True when the server accepted the session.
    bool OpenSession(const std::string& sessionName);
    // Both connections are dropped after the last session closes.
    void CloseSession(const std::string& sessionName, bool lastSession = true);
    void Heartbeat();
    // ownForm, when given, gets the form of the server's copy where that copy
    // is ours: what a send of ours carried (its reply lost or without a
    // revision), or, for an event on several servers, the copy at the
    // revision the cache keeps for that server; it stays empty otherwise.
    bool CheckEventForUpdates(CScheduleEvent& event, Connection connection, int32_t& result,
                              std::string* ownForm = nullptr);
    // Waits its turn to ask about an event on several servers (one question
    // of that kind up at a time, its answer stored before the next turn):
    // the lock, owned unless the worker is stopping.
    std::unique_lock<std::mutex> AwaitSeveralServersTurn();
    bool LockContact(CContact& contact, bool lock, int32_t& code, std::string& holder);

    // The double-booking check of an event's object bytes; the conflicts are
    // appended (times local). True on a success reply.
    bool CheckDoubleBookings(std::span<const uint8_t> eventBytes, std::vector<wire::Conflict>& conflicts);

    // ---- searches (queued) ----
    bool FindEvents(const CRequestDoFindEvents& request, CFoundEventReturn& found);
    bool GetNextAvailableTime(const AvailableTimeQuery& query, const CIDList& names, NextAvailableTimeResult& result);

    // ---- polling and loaders ----
    bool GetChangeSerials(std::array<int32_t, CK_Count>& counters);
    // force applies to kinds, those the poll fetches (PollKinds).
    bool CheckChangeSerials(bool force, uint32_t kinds);
    bool PollChanges(const TimeRange& range, const CIDList& names, const std::string& identity,
                     const CIDList& owners, bool eventsOnly, bool contactsOnly, bool namesOnly);
    int32_t GetNames();
    bool GetNotificationSummary(const std::string& identity);
    // The catalogue kinds: the summary since the stored sync mark, then the
    // changed objects in batches; the new mark is kept only when every batch
    // was stored.
    bool GetLabelSummary();
    bool GetKeywordSummary();
    bool GetCustomFieldSummary();
    bool GetCategorySummary();
    bool GetPermissionSummary(const std::string& identity);
    // The identity's slips on this server against the server's summary.
    void ApplyPermissionSummary(const std::string& identity, const std::vector<wire::SlipEntry>& entries, bool& ok);
    // The identity's reminders against the server's list. settled is false
    // while a listed reminder is left out (the list's counter must not be
    // kept then); false when the exchange failed.
    bool GetAlarmSummary(const std::string& identity, bool retryLeftOut, bool& settled);
    // True when every listed reminder was taken; those left out are tried
    // again at their revision only when retryLeftOut.
    bool ApplyAlarmSummary(std::vector<wire::RevisionEntry>& entries, bool retryLeftOut);

    // ---- events and contacts ----
    bool GetEventSummary(const TimeRange& range, const CIDList& names);
    void ApplyEventSummary(std::vector<wire::RevisionEntry>& entries, const TimeRange& range, const CIDList& names);
    bool DownloadEvents(std::vector<std::string> uniqueIDs);
    bool GetContactSummary(const CIDList& owners);
    bool DownloadContacts(std::vector<std::string> uniqueIDs);
    // One object by unique id over object; found is false when the server
    // has none, or when its copy was refused as read (why, in refusal when
    // given). False when the exchange failed.
    bool LoadEvent(CScheduleEvent& event, Connection connection, bool& found, std::string* refusal = nullptr);
    bool LoadContact(CContact& contact, Connection connection, bool& found, std::string* refusal = nullptr);
    bool LoadAlarm(CAlarm& alarm, bool& found);
    // Turn one object's linked unique ids into cached ids, fetching on the
    // connection what the cache lacks. False when a fetch failed.
    bool LoadLinkedEventsOfContact(CContact& contact, Connection connection, bool silent);
    bool LoadLinkedContactsOfEvent(CScheduleEvent& event, Connection connection, bool silent);
    // Fills a received reminder's event and recipients from the cache,
    // fetching what it lacks. False when a fetch failed or the event is gone.
    bool ResolveAlarmReferences(CAlarm& alarm);

    // Gives the cached contacts of ids to the target name (system
    // connection): the server's result byte, 0 when the exchange failed.
    uint8_t TransferContacts(const std::string& targetUserName, int32_t targetNameID, const CIDList& contactIDs);

    // ---- sending ----
    // A create or update request sends what the cached object's state asks
    // for when the request is taken, as the object is then: a create, an
    // update, or nothing once it is in step (an earlier request sent it) or
    // deleted (its delete request carries that). The result of a create, or
    // -1 when none was sent.
    int32_t SendEvent(const std::string& uniqueID);
    int32_t SendContact(const std::string& uniqueID);
    int32_t SendAlarm(const std::string& uniqueID, bool edited);
    int32_t SendCreateEvent(const std::string& uniqueID);
    // afterCreate: the update that follows a create the server answered
    // with another copy than the cache's; it goes even where another
    // server's answer has set the event in step meanwhile.
    void SendUpdateEvent(const std::string& uniqueID, bool afterCreate = false);
    // Whether the server's copy of an event that is still a create here is
    // that create of ours (its reply lost, or confirmed by this server while
    // another waits for its create) and the cache holds a change made here
    // since, by the worker's rule (worker::OurCreateChangedHere).
    bool OurCreateChangedHere(const CScheduleEvent& event, const CScheduleEvent& copy);
    void SendDeleteEvent(const std::string& uniqueID);
    // Whether the server no longer holds the event after a delete answered
    // with result (refused as not found, it is looked up).
    bool GoneAfterDelete(int32_t result, const std::string& uniqueID);
    // The event's copy on this server goes, the event staying here (none of
    // its names is on this server any more, worker::LeftOn).
    void SendLeaveEvent(const std::string& uniqueID);
    int32_t SendCreateContact(const std::string& uniqueID);
    void SendUpdateContact(const std::string& uniqueID);
    void SendDeleteContact(const std::string& uniqueID);
    // Lock, delete, unlock of contact by its unique id; the delete's result,
    // or kNoResult when it was not sent. code holds a refused lock's code.
    int32_t DeleteContactOnServer(CContact& contact, int32_t& code);
    // Gives back the contact locks the server may still hold for this
    // client from a lost connection (of this run or, the first time, of an
    // earlier one), except those the window holds now.
    void GiveBackContactLocks();
    // The lock on the request connection. True when the caller may go on;
    // granted, when given, says whether the server now holds the lock for us.
    bool LockContactOnRequestSocket(CContact& contact, bool lock, int32_t& code, bool* granted = nullptr);
    int32_t SendCreateAlarm(const std::string& uniqueID);
    // A create of the reminder refused as known: whether the server's copy
    // is our own create whose reply was lost (none when not, or not read).
    // Ours: the cache is set in step or to take the server's copy (false),
    // or holds a change to send as an update of it (true).
    std::optional<bool> OwnEarlierAlarmCreate(const CAlarm& ours, std::span<const uint8_t> bytes, bool sentBefore);
    void SendUpdateAlarm(const std::string& uniqueID, bool edited);
    // A change of the reminder the server refused: when the server no longer
    // has it, it leaves the cache.
    void LeaveIfGoneFromServer(const std::string& uniqueID);
    void SendDeleteAlarm(const std::string& uniqueID, int32_t flag);
    void SendPendingNotifications();
    bool SendNotification(std::span<const uint8_t> bytes);
    void SendContactAddress(const std::string& identity, const std::string& address);
    void ChangePassword(const std::string& identity, const std::string& password);

    // Contacts and events fetched that the cache cannot take whole (a text
    // cut to its column, or refused as read): noted as they are read, on the
    // worker thread, and told to the user in one notice at the end of the
    // download, or of the fetch that stored them alone.
    void NoteContactNotHeld(const CContact& contact, const std::string& what);
    void NoteEventNotHeld(const CScheduleEvent& event, const std::string& what);
    // Notes the texts of a contact stored from the server that its columns
    // keep cut.
    void NoteContactStoredCut(const CContact& contact);
    void TellContactsNotHeld();

    // Posts to window, or to the worker's result window when it is 0.
    void Post(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
              std::unique_ptr<MessagePayload> payload = nullptr);

private:
    bool Hello();
    // CheckEventForUpdates' pass'th decision: an edit stored while one
    // decides makes the next.
    bool CheckEventOnPass(CScheduleEvent& event, Connection connection, int32_t& result, std::string* ownForm,
                          int pass);
    CExchangeArea& Area(Connection connection) { return connection == SystemConnection ? m_systemArea : m_requestArea; }
    CQDPSocket& Socket(Connection connection);
    // One batch fetch of ids[first, first + count) stored into the cache (never
    // over a local change still to be sent); the unique ids the objects link
    // to are appended to the collected list, and those of the objects stored
    // in step (no links left to resolve) to settled when given.
    bool LoadEventBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                        std::vector<std::string>& contactIDs, std::unordered_set<std::string>* settled = nullptr);
    bool LoadContactBatch(const std::vector<std::string>& ids, size_t first, size_t count,
                          std::vector<std::string>& eventIDs, std::unordered_set<std::string>* settled = nullptr);
    std::string ContactedName() const;
    // One line of the notice (NoteContactNotHeld), once an object's revision.
    void NoteNotHeld(const std::string& uniqueID, int64_t revision, std::string line);
    // One object fetched with body and read over object (see LoadEvent).
    bool LoadOne(IStreamable& object, const wire::Command& command, std::span<const uint8_t> body,
                 Connection connection, bool& found, std::string* refusal = nullptr);
    // The server's revision of an event or contact when the server's copy
    // under its unique id is what one of our sends still unanswered carried
    // (given as forms). Otherwise changedSince says whether that copy is a
    // create of ours that was changed since (see CommSend.cpp); for a contact
    // the origin of the earlier creates tells.
    std::optional<int32_t> OwnEarlierSend(const CScheduleEvent& ours, const std::vector<std::string>& sent,
                                          bool& changedSince);
    // For a contact, serverForm gets the form of the server's copy when it
    // is one of those sends.
    std::optional<int32_t> OwnEarlierContactSend(const CContact& ours, const std::vector<std::string>& sent,
                                                 worker::CreateOrigin origin, bool& changedSince,
                                                 std::string& serverForm);
    // Whether a copy fetched from this server is what a send of ours carried
    // that was never answered (its revision is kept).
    bool IsOwnSend(CScheduleEvent& fetched);
    bool IsOwnSend(CContact& fetched);
    // The lock exchange on either connection; granted says whether the
    // server holds the lock for us now (it must then be released).
    bool LockContactOn(Connection connection, CContact& contact, bool lock, int32_t& code, std::string* holder,
                       bool& granted);

    CExchangeArea m_requestArea;
    CExchangeArea m_systemArea;
    CSyncEvent m_systemConnect;
    CSyncEvent m_requestConnect;
    std::unique_ptr<CRequestSocket> m_requestSocket;
    std::unique_ptr<CSystemSocket> m_systemSocket;
    CRemoteServer& m_server;
    std::atomic<bool> m_stopping{false};
    // Listed reminders the last pass could not take, with their revisions.
    std::map<std::string, int32_t> m_remindersLeftOut;
    std::atomic<bool> m_helloDone{false};
    // One line an object (NoteContactNotHeld), and what was told already
    // (id, revision and line), so that an object downloaded again unchanged
    // is not told of again. Under m_notHeldLock: the windows' own checks
    // fetch on their thread too.
    std::mutex m_notHeldLock;
    std::vector<std::string> m_contactsNotHeld;
    std::unordered_set<std::string> m_contactsNotHeldTold;
    // Worker thread: the locks kept in the cache were taken to give back.
    bool m_keptLocksTaken = false;
    uint32_t m_serial;
    HWND m_resultWindow;
    std::thread m_thread;
};

// Shows a status text on the main status bar (and, with wait set, the wait
// cursor) for its lifetime; user-interface thread only.
class CStatusTextScope {
public:
    explicit CStatusTextScope(uint32_t stringID, bool wait = false);
    ~CStatusTextScope();
    CStatusTextScope(const CStatusTextScope&) = delete;
    CStatusTextScope& operator=(const CStatusTextScope&) = delete;

private:
    uint32_t m_key;
    bool m_wait;
};

// Posts the worker's status text (WM_USER+119 or +132) for its lifetime under
// a key of its own.
class CWorkerStatusScope {
public:
    CWorkerStatusScope(CCommThread& worker, uint32_t message, uint32_t stringID);
    ~CWorkerStatusScope();
    CWorkerStatusScope(const CWorkerStatusScope&) = delete;
    CWorkerStatusScope& operator=(const CWorkerStatusScope&) = delete;

private:
    CCommThread& m_worker;
    uint32_t m_message;
    uint32_t m_key;
};
