/*
 * Drives one sync worker against the in-process test server for the tests that derive from
 * SyncTest. Events are stored in the cache as unsent creates or put on the server. The worker then
 * sends or polls, and the waits end when it is idle or its connection is lost. KilledAtWrite stops
 * such a run at a chosen write to the store. StartAgainOnTheFile then drops what that run left in
 * memory and reads the file again. Connections are ended before either helper that cuts a run
 * returns, so a test has to connect again before the next exchange.
 */
#include "tests/comm/support/SyncFixture.h"

#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/support/TimeUnits.h"

SyncTest::SyncTest()
{
    ann = AddName("ann");
}

SyncTest::~SyncTest()
{
    SetContactsWindowOpen(false);
}

TimeRange SyncTest::PollRange()
{
    // Reaches from time zero to the end of day ten, so an event at the default start, kDay, lies
    // inside it.
    return TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));
}

std::string SyncTest::StoreCreateHere(std::initializer_list<int32_t> names, const std::string& title, int64_t start,
                                      const std::function<void(CScheduleEvent&)>& shape)
{
    return StoreCreate(names, title, start, shape)->GetInfo().GetUniqueID();
}

std::string SyncTest::CreateEventHere(std::initializer_list<int32_t> names, const std::string& title, int64_t start)
{
    TAutoPtr<CScheduleEvent> event = StoreCreate(names, title, start, {});
    event->SendPendingChange(true);
    return event->GetInfo().GetUniqueID();
}

TAutoPtr<CScheduleEvent> SyncTest::StoreCreate(std::initializer_list<int32_t> names, const std::string& title,
                                               int64_t start, const std::function<void(CScheduleEvent&)>& shape)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent(names, start, 3600, title));
    if (shape)
        shape(*event);
    // Set after shape has run, so the event is stored as an unsent create whatever shape changed.
    event->SetReconcileState(RS_Created);
    service.AddEvent(*event);
    service.SetEventReconciled(*event, RS_Created);  // widens the unreconciled span
    return event;
}

std::string SyncTest::PutServerEvent(const std::string& title, int64_t start, int32_t revision)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, start, 3600, title));
    event->GetInfo().SetRevision(revision);
    server.PutEvent(*event, "ann");
    return event->GetInfo().GetUniqueID();
}

bool SyncTest::OthersEdit(testserver::CTestServer& on, const std::string& id, const std::string& title,
                          CScheduleName* by)
{
    return on.ChangeEvent(id, [&](CScheduleEvent& event) {
        event.GetInfo().SetTitle(title);
        event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
        if (by != nullptr)
            event.SetLastModifiedBy(by);
    });
}

TAutoPtr<CScheduleName> SyncTest::HeldName(int32_t id)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(service.GetName(id));
    return name;
}

TAutoPtr<CContact> SyncTest::CachedContact(const std::string& id)
{
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(id));
    return contact;
}

TAutoPtr<CAlarm> SyncTest::CachedReminder(const std::string& id)
{
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service.GetAlarmByUniqueID(id));
    return alarm;
}

bool SyncTest::AllIdle() const
{
    // Idle takes all three: a worker between two requests is not busy but still has a queue, and a
    // set event means queued work it has yet to take up.
    return !remote->IsBusy() && remote->GetQueue().IsEmpty() && !remote->QueuedEvent().IsSet();
}

void SyncTest::DisconnectAll()
{
    remote->Disconnect();
}

std::set<int> SyncTest::Ports() const
{
    return {server.Port()};
}

bool SyncTest::Connected()
{
    return remote->IsConnected() || ConnectAndOpen();
}

bool SyncTest::ConnectionLost() const
{
    return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy();
}

bool SyncTest::EndSend(bool lost)
{
    // The wait comes before the disconnect, which would itself end a send still under way. The
    // result is kept and returned after the clean-up, so a time-out still disconnects and clears
    // the faults.
    const bool ended = lost ? WaitConnectionLost() : WaitIdle();
    remote->Disconnect();
    server.ClearFaults();
    return ended;
}

bool SyncTest::LoseConnectionAt(int32_t command, const testserver::Fault& fault, const std::function<void()>& action)
{
    server.SetFault(command, fault);
    action();
    return EndSend(true);
}

bool SyncTest::PollAndWait(bool force)
{
    PollAll(PollRange(), CIDList{ann}, force);
    return WaitIdle();
}

bool SyncTest::SendPending(Unsent what)
{
    if (what == Unsent::Events)
        service.SendUnreconciledEvents();
    else
        service.SendUnreconciledAlarms();
    return WaitAllIdle();
}

bool SyncTest::SendEventsAndPoll()
{
    return SendPending(Unsent::Events) && PollAndWait();
}

bool SyncTest::KilledAtWrite(int write, const std::function<void()>& change, CKillAtWrite::Mode mode)
{
    // Has to exist before change runs, since the writes are counted from here on.
    CKillAtWrite killer(static_cast<COLEDBImpl&>(service.GetStore()), write, Ports(), mode);
    change();
    // Once killed, what the workers do is lost with the process.
    EXPECT_TRUE(WaitUntil([&] { return killer.Killed() || AllIdle(); }));
    // Read before DisconnectAll, so that nothing the disconnect brings about alters the answer.
    const bool killed = killer.Killed();
    // A refused write raises in the worker, and the program goes on until
    // the main window ends it on that message: another server's worker may
    // still store its answer.
    if (killed && mode == CKillAtWrite::Mode::RefuseOne)
        EXPECT_TRUE(WaitUntil([&] { return AllIdle() || window.Count(WM_QD_WORKEREXCEPTION) > 0; }));
    DisconnectAll();
    return killed;
}

void SyncTest::StartAgainOnTheFile()
{
    // The killed run may have left requests queued and the busy mark set; a new process would have
    // neither.
    remote->GetQueue().Clear();
    remote->SetBusy(false);
    ReopenTheFile();
}

void SyncTest::ReopenTheFile()
{
    service.ClearEventCache();
    service.ClearContactCache();
    // StoreCreate widens this span in memory, so it is emptied along with the caches before the
    // store closes.
    service.SetUnreconciledSpan(0, 0);
    service.GetStore().Close();
    // A failed open ends the function here, and the server's state is then not read again.
    ASSERT_TRUE(OpenCacheAsTheApplicationDoes(service, cache.Path()));
    remote->LoadFromDB(service.GetStore());
}
