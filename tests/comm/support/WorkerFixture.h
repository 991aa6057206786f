// A worker against the in-process test server: a data service over a fresh
// cache file, the application double, a window that records what the worker
// posts, and a server object with its contacted-server entry.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cache/ScheduleServerCache.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/SyncEvent.h"
#include "model/ScheduleEvent.h"
#include "platform/Messages.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeUnits.h"

class CAlarm;
class CContact;

struct ReceivedMessage {
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text;  // the unique id or text a payload carried
};

class CMessageRecorder : public CMessageWindow {
public:
    CMessageRecorder() { Create("recorder", kNoWindow); }
    ~CMessageRecorder() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override;
    std::vector<ReceivedMessage> Received() const;
    // How many of that message arrived.
    size_t Count(uint32_t message) const;
    // The texts of that message among the arrivals since the last call (or
    // Clear).
    std::vector<std::string> TakeNew(uint32_t message);
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<ReceivedMessage> m_received;
    size_t m_taken = 0;  // of m_received, looked through by TakeNew
};

// The application double with person names looked up (and made) in the
// cache, as the application does.
class CWorkerApp : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;
    CScheduleName* GetPersonName(const std::string& serverName, const std::string& userName) override;
};

// The application's data service, with a hook a test arms to act the moment
// the worker marks an object in step (a user's edit landing just before).
class CWorkerService : public CScheduleServerCache {
public:
    using CScheduleServerCache::CScheduleServerCache;
    void SetEventReconciled(CScheduleEvent& event, int16_t state) override;
    void SetContactReconciled(CContact& contact, int16_t state) override;
    bool UpdateAlarm(CAlarm& alarm) override;
    CAlarm* GetAlarm(int32_t id) override;
    bool GetAlarmRow(int32_t alarmID, AlarmRow& row) override;
    bool RemoveServerToSend(const CScheduleEvent& event, const std::string& serverName) override;
    CScheduleEvent* GetEvent(int32_t id) override;
    bool UpdateEvent(CScheduleEvent& event) override;
    bool AddContact(CContact& contact) override;
    bool UpdateContact(CContact& contact) override;
    void SettleChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName) override;
    void NoteChangeSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                        const std::string& form) override;
    std::unique_ptr<CScopedLock> HoldEvents() override;
    std::unique_ptr<CScopedLock> HoldContacts() override;
    // Runs action once, on the worker's thread, on the next mark of an event
    // (a contact, a reminder) in step.
    void BeforeEventInStep(std::function<void()> action);
    void BeforeContactInStep(std::function<void()> action);
    void BeforeAlarmInStep(std::function<void()> action);
    // Runs action once, on the reading thread, just after a reminder is read
    // right after its row was (a worker about to compare the two later).
    void AfterAlarmReadWithItsRow(std::function<void()> action);
    // Runs action once, on the worker's thread, when the worker next takes
    // its server off an event's list (having just found a change confirmed).
    void BeforeServerTakenOff(std::function<void()> action);
    // Runs action once, on the storing thread, at the next full store of an
    // event by a thread other than the one that armed it (a worker's, just
    // before the store: an edit landing between its read and its write).
    void BeforeFullEventStore(std::function<void()> action);
    bool FullStoreHookArmed() const;
    // Runs action once, just after the arming thread's next read of an event
    // by its row id (a check that the event is still there, say).
    void AfterEventRead(std::function<void()> action);
    // Runs action once, on the reading thread, before the next read of that
    // event by its id on a thread other than the one that armed it (a
    // worker's, streaming a reminder of it).
    void BeforeEventRead(int32_t eventID, std::function<void()> action);
    bool EventReadHookArmed() const;
    // Runs action once, on the settling thread, at the next settling of a
    // record of sends (a worker's, about to let an event go).
    void BeforeSettle(std::function<void()> action);
    // Runs action once, on the noting thread, just before the next send is
    // noted (a worker's, between its read of the object and the note).
    void BeforeNoteSent(std::function<void()> action);
    // Runs action once, on the asking thread, when a thread other than the
    // one that armed it next asks for the events' or the contacts' lock
    // (before it may wait for it).
    void WhenLockAsked(std::function<void()> action);
    // Runs action once, on the adding thread, just after the next contact
    // is added to the cache (one a worker fetched, say).
    void AfterContactAdded(std::function<void()> action);
    // Runs action once, on the storing thread, just before the next store of
    // a contact.
    void BeforeContactStore(std::function<void()> action);
    // True while that action has not run.
    bool EventHookArmed() const;
    bool ServerHookArmed() const;
    bool ContactHookArmed() const;
    bool AlarmHookArmed() const;

private:
    // Sets or reads a hook under the lock.
    void Arm(std::function<void()>& hook, std::function<void()> action);
    bool IsArmed(const std::function<void()>& hook) const;
    // Takes the action out under the lock and runs it (only on a mark in
    // step, when given the state).
    void RunHook(std::function<void()>& hook);
    void RunHook(std::function<void()>& hook, int16_t state);
    // Runs the lock-asked hook on a thread other than the arming one.
    void RunLockAsked();

    mutable std::mutex m_hookLock;
    std::function<void()> m_beforeEventInStep;
    std::function<void()> m_beforeContactInStep;
    std::function<void()> m_beforeAlarmInStep;
    std::function<void()> m_afterAlarmWithRow;
    std::function<void()> m_beforeServerTakenOff;
    std::function<void()> m_beforeFullEventStore;
    std::function<void()> m_afterEventRead;
    std::function<void()> m_afterContactAdded;
    std::function<void()> m_beforeSettle;
    std::function<void()> m_beforeContactStore;
    std::function<void()> m_beforeEventRead;
    std::function<void()> m_beforeNoteSent;
    std::function<void()> m_lockAsked;
    std::thread::id m_lockAskedArmedBy;
    std::thread::id m_fullStoreArmedBy;
    std::thread::id m_eventReadArmedBy;
    std::thread::id m_beforeEventReadArmedBy;
    int32_t m_eventReadID = 0;
};

// A cache file in a folder of its own, removed at the end.
class CTempCache {
public:
    CTempCache();
    ~CTempCache();
    const std::filesystem::path& Path() const { return m_path; }
    static constexpr const char* kKey = "test-key";

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

// Opens the service's store on a cache file.
std::unique_ptr<INativeDB> OpenCacheStore(const std::filesystem::path& path, const char* key);

// A reminder of ann's (on TestServer) in the form the server sends it, on
// the event of that unique id, for those recipients (their texts and kinds),
// of the occurrence at that instant, firing advance seconds before it.
std::vector<uint8_t> AlarmReply(const std::string& uniqueID, int32_t revision, const std::string& eventID,
                                const std::vector<std::pair<std::string, int16_t>>& recipients,
                                int64_t occurs = 5 * kDay, int32_t advance = 1800);

// How long the waits of these tests allow unless told (TestWait).
std::chrono::milliseconds DefaultWait();

// Holds the test server's reply to the next request of a command until
// Release (or the end of the scope), so that a test can act while the
// request travels.
class CHeldReply {
public:
    CHeldReply(testserver::CTestServer& server, int32_t command);
    ~CHeldReply() { Release(); }
    CHeldReply(const CHeldReply&) = delete;
    CHeldReply& operator=(const CHeldReply&) = delete;
    // True once the request has arrived (and is being held).
    bool WaitArrived(std::chrono::milliseconds limit = DefaultWait());
    void Release() { m_release->Set(); }

private:
    std::shared_ptr<CSyncEvent> m_arrived = std::make_shared<CSyncEvent>();
    std::shared_ptr<CSyncEvent> m_release = std::make_shared<CSyncEvent>();
};

// Stops the thread that runs the action (a worker, in the hook a test arms
// with it) until Go, so that the test acts while it waits there; it goes on
// by itself after the default wait. The action keeps what it waits on, so it
// may outlive the test's scope.
class CWorkerStop {
public:
    std::function<void()> Action() const;
    // True once a thread has reached it.
    bool WaitReached() const;
    void Go() const { m_go->Set(); }

private:
    std::shared_ptr<CSyncEvent> m_reached = std::make_shared<CSyncEvent>();
    std::shared_ptr<CSyncEvent> m_go = std::make_shared<CSyncEvent>();
};

class WorkerTest : public ::testing::Test {
protected:
    WorkerTest();
    ~WorkerTest() override;

    // Connect, then open the user's session (which connects the request
    // connection).
    bool ConnectAndOpen();
    // Pumps messages until the worker has drained the queue; false on
    // time-out.
    bool WaitIdle(std::chrono::milliseconds limit = DefaultWait());
    // Pumps messages until done holds; false on time-out.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait());
    void Pump() { queue.Pump(); }
    // Whether a worker's exception fails the test now: a wait then ends at
    // once with its text, where the worker would stay busy to the wait's
    // bound. Off by default: such a test looks for the message itself.
    virtual bool WorkerExceptionFails() const { return false; }

    int32_t AddName(const std::string& user);
    // A new event of the names; one reference.
    CScheduleEvent* NewEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                             const std::string& title = "Planning");
    // A contact of the owner (creator and modifier too) in step at revision,
    // added through the service; one reference.
    CContact* AddContact(int32_t ownerID, int32_t revision = 1);
    TAutoPtr<CScheduleEvent> Cached(const std::string& uniqueID);
    // A reminder of the current user for the event (its default notice before
    // its start); one reference.
    static CAlarm* NewReminderOfEvent(const CScheduleEvent& event);
    // The same for a cached event, stored as the application does and not
    // yet queued.
    TAutoPtr<CAlarm> StoreReminderOfEvent(const std::string& eventID);
    // Polls for every kind the range and names cover, forcing the counters.
    void PollAll(const TimeRange& range, const CIDList& names, bool force = false);
    // The user's edit of a cached event as the windows store it: changed (a
    // create not yet confirmed everywhere stays a create), and queued.
    void EditEventHere(const std::string& uniqueID, const std::string& title);
    // The same of the instance read, changed as the windows leave it.
    void SaveEventHere(CScheduleEvent& event);
    // The user's delete by the windows' rule: a create no server may hold
    // leaves at once (false); else it is kept as a delete and queued (true).
    bool DeleteEventHere(const std::string& uniqueID);
    // The same of the instance read (as a window holds it).
    bool DeleteEventHere(CScheduleEvent& event);
    // The title of a server's copy of an event ("" when it has none).
    static std::string EventTitleOn(const testserver::CTestServer& on, const std::string& uniqueID);

    CTempCache cache;
    CMessageQueue queue;
    CWorkerService service;
    CWorkerApp app{&service};
    CScriptedPrompt prompt;
    CMessageRecorder window;
    testserver::CTestServer server;
    CRemoteServer* remote = nullptr;  // owned by contacted
    std::unique_ptr<CContactedServer> contacted;
};
