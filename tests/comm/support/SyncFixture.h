// The set-up the worker's sync tests share: ann's schedule on the test
// server, her events, contacts and reminders as the windows store them or
// as the server holds them, the waits for the worker, a request whose
// connection the server cuts, a run killed at a write of the worker's, and
// the start after it on the file.
#pragma once

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "model/Alarm.h"
#include "model/Contact.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/TimeUnits.h"

class SyncTest : public WorkerTest {
protected:
    SyncTest();
    // Closes the contacts window a test opened.
    ~SyncTest() override;

    // The span the polls of ann's schedule cover.
    static TimeRange PollRange();

    // The user's create of an event of the names, stored as the windows do
    // (not yet queued); shape, when given, changes it first.
    std::string StoreCreateHere(std::initializer_list<int32_t> names, const std::string& title, int64_t start = kDay,
                                const std::function<void(CScheduleEvent&)>& shape = {});
    // The same, queued to the servers connected.
    std::string CreateEventHere(std::initializer_list<int32_t> names, const std::string& title,
                                int64_t start = kDay);
    // An event of ann on the test server only.
    std::string PutServerEvent(const std::string& title, int64_t start, int32_t revision = 1);
    // Another user's edit of a server's copy of the event: the title, a
    // minute later, by that name (none: the copy's own).
    static bool OthersEdit(testserver::CTestServer& on, const std::string& id, const std::string& title,
                           CScheduleName* by = nullptr);
    // The cache's name of that id, held.
    TAutoPtr<CScheduleName> HeldName(int32_t id);
    TAutoPtr<CContact> CachedContact(const std::string& id);
    TAutoPtr<CAlarm> CachedReminder(const std::string& id);

    // Every worker has nothing to do, nothing queued (a server not
    // connected counts as idle where there are several).
    virtual bool AllIdle() const;
    // Every worker's connection ended.
    virtual void DisconnectAll();
    // The servers' listening ports.
    virtual std::set<int> Ports() const;
    // Connects and opens the session unless connected; false when it did
    // not open.
    bool Connected();
    // The test server's worker saw its connection lost and has nothing in
    // hand.
    bool ConnectionLost() const;
    // Waits for that; false on time-out.
    bool WaitConnectionLost() { return WaitUntil([this] { return ConnectionLost(); }); }
    // The end of a send whose reply the server delivers or cuts: the worker
    // idle, or its connection lost; then disconnected, the faults cleared.
    // False on time-out.
    bool EndSend(bool lost);
    // Does the action with the command's next request meeting the fault
    // (once), as EndSend ends a lost send; false on time-out.
    bool LoseConnectionAt(int32_t command, const testserver::Fault& fault, const std::function<void()>& action);
    // Polls ann's schedule, forcing the counters or not, and waits; false
    // on time-out.
    bool PollAndWait(bool force = true);
    // Waits until every worker is idle; false on time-out.
    bool WaitAllIdle() { return WaitUntil([this] { return AllIdle(); }); }
    enum class Unsent { Events, Reminders };
    // Sends what the cache holds unsent of that kind and waits for every
    // worker; false on time-out.
    bool SendPending(Unsent what);
    // Sends what the cache holds unsent of events, and waits; then polls as
    // PollAndWait does.
    bool SendEventsAndPoll();
    // Makes the change with the program killed (or the store refusing) at
    // the workers' write-th write to the cache; true when it was, false when
    // the workers finished with fewer writes. Disconnected either way.
    bool KilledAtWrite(int write, const std::function<void()>& change,
                       CKillAtWrite::Mode mode = CKillAtWrite::Mode::Kill);
    // After a kill: only the file is left of that run; it opens with
    // nothing queued or in hand.
    void StartAgainOnTheFile();
    // The cache file closed and opened as the application opens it, with
    // nothing kept in memory; the fixture's server reads its state again.
    void ReopenTheFile();

    int32_t ann = 0;

private:
    TAutoPtr<CScheduleEvent> StoreCreate(std::initializer_list<int32_t> names, const std::string& title,
                                         int64_t start, const std::function<void(CScheduleEvent&)>& shape);
};
