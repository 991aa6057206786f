/*
 * Sets up a second test server beside the fixture's first one, with the same service and cache
 * using both, and gives tests the steps they share. The constructor registers the second server
 * with the service and the application, but tests connect it themselves through ConnectSecond or
 * ConnectBoth. Helpers then make events here or put them straight on the servers, and WaitBothIdle
 * lets the workers finish before results are read. KeepFirstServerAlone and ReAddSecond take the
 * second server out and bring it back, and ExpectEverywhere compares both servers with the cache
 * at the end.
 */
#include "tests/comm/support/ServersFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/CommThread.h"
#include "comm/SentChanges.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

ServersTest::ServersTest()
{
    if (!second.Start())
        throw std::runtime_error("second test server did not start");
    second.SetServerName("Second");
    second.SetLastRevision(5000);
    auto* created = new CRemoteServer("Second", "127.0.0.1", second.Port(), 5);
    created->SetResultWindow(window.GetSafeHwnd());
    // remote2 is a plain pointer to the object handed to contacted2, so it must not be used after
    // contacted2 is reset.
    contacted2 = std::make_unique<CContactedServer>(created);
    remote2 = created;
    service.AddServer(*remote2);
    app.contactedServers["Second"] = contacted2.get();
    dave = testobjects::AddPersonName(service, "dave", "Second");
}

ServersTest::~ServersTest()
{
    remote2->Disconnect();
    // The application's map holds a plain pointer, so its entry goes before the object it points
    // to.
    app.contactedServers.erase("Second");
    contacted2.reset();
    second.Stop();
    queue.Pump();
}

bool ServersTest::ConnectSecond()
{
    if (!remote2->Connect())
        return false;
    remote2->OpenSession("ann");
    return remote2->IsConnected() && remote2->GetWorker()->IsConnected(false);
}

void ServersTest::DisconnectAll()
{
    remote->Disconnect();
    remote2->Disconnect();
}

std::set<int> ServersTest::Ports() const
{
    return {server.Port(), second.Port()};
}

bool ServersTest::WaitBothIdle()
{
    return WaitUntil([this] { return BothIdle(); });
}

bool ServersTest::BothIdle() const
{
    const auto idle = [](CRemoteServer* on) {
        // A server that is not connected counts as idle; otherwise a wait after a disconnect could
        // hang on work left in its queue.
        return !on->IsConnected() || (on->GetQueue().IsEmpty() && !on->IsBusy() && !on->QueuedEvent().IsSet());
    };
    return idle(remote) && idle(remote2);
}

std::string ServersTest::CreateHere(std::initializer_list<int32_t> names, const std::string& title)
{
    return CreateEventHere(names, title);
}

bool ServersTest::AnythingOnRecord(const std::string& id)
{
    return service.HasChangesSent(worker::kSentEvent, id) || service.HasChangesSent(worker::kCreatedOnServerKind, id) ||
           service.HasChangesSent(worker::kKeptHereKind, id);
}

void ServersTest::RemoveEverywhere(const std::string& id)
{
    DisconnectAll();
    server.RemoveEvent(id);
    second.RemoveEvent(id);
    if (TAutoPtr<CScheduleEvent> here = Cached(id))
        service.RemoveEvent(here->GetID());
}

bool ServersTest::CopyNames(const testserver::CTestServer& on, const std::string& id, const std::string& user,
                            const std::string& serverName)
{
    const auto stored = on.GetEvent(id);
    if (!stored)
        return false;
    // The name is sought as it lies in a stored form: the user padded with zeros to 64 bytes, then
    // the server to 32. "dave" on "Second" is 4 bytes and 60 zeros, then 6 bytes and 26 zeros, so
    // a longer user such as "daven" does not match. Neither text may be longer than its field.
    std::vector<uint8_t> field(64 + 32, 0);
    std::copy(user.begin(), user.end(), field.begin());
    std::copy(serverName.begin(), serverName.end(), field.begin() + 64);
    return std::search(stored->bytes.begin(), stored->bytes.end(), field.begin(), field.end()) != stored->bytes.end();
}

size_t ServersTest::Questions(const CScriptedPrompt& prompt)
{
    // The low four bits of a message box style name its buttons. MB_YESNO with a question icon is
    // 0x24, and the mask leaves 4, which is MB_YESNO; notices with just an OK button are not
    // counted.
    return static_cast<size_t>(std::count_if(prompt.Questions().begin(), prompt.Questions().end(), [](const auto& q) {
        return (q.style & 0xF) == MB_YESNO || (q.style & 0xF) == MB_YESNOCANCEL;
    }));
}

void ServersTest::SendAndPollBoth()
{
    service.SendUnreconciledEvents();
    service.SendUnreconciledAlarms();
    // Our own changes must have reached the servers before the polls ask what is there. A failed
    // ASSERT leaves just this method, so the calling test goes on.
    ASSERT_TRUE(WaitBothIdle());
    remote->Poll(PollRange(), CIDList{ann}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    if (remote2->IsConnected())
        remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, true, false, false, false,
                      window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
}

void ServersTest::StartAgainOnTheFile(std::initializer_list<std::string> ids)
{
    service.ClearEventCache();
    service.ClearContactCache();
    service.GetStore().Close();
    ASSERT_TRUE(OpenCacheAsTheApplicationDoes(service, cache.Path()));
    // The server objects outlive the reopening, so they too take their state from the file again,
    // as after a real start.
    remote->LoadFromDB(service.GetStore());
    remote2->LoadFromDB(service.GetStore());
    for (const std::string& id : ids)
        if (TAutoPtr<CScheduleEvent> here = Cached(id))
            here->CollectServerNames();
}

std::string ServersTest::MadeOnBoth()
{
    EXPECT_TRUE(ConnectAndOpen());
    EXPECT_TRUE(ConnectSecond());
    const std::string id = CreateHere({ann, dave}, "Made");
    EXPECT_TRUE(WaitBothIdle());
    return id;
}

std::string ServersTest::MadeAs(std::initializer_list<int32_t> names, const std::string& title, bool series)
{
    EXPECT_TRUE(ConnectBoth());
    const std::string id = StoreCreateHere(names, title, kDay, [series](CScheduleEvent& event) {
        if (!series)
            return;
        CRecurringInfo& recurrence = event.GetInfo().GetRecurrence();
        recurrence.SetType(CRecurringInfo::daily);
        recurrence.SetInterval(1);
        // A daily series whose end is set seven days after its start.
        recurrence.SetUntil(event.GetInfo().GetStart() + 7 * kDay);
    });
    Cached(id)->SendPendingChange(true);
    EXPECT_TRUE(WaitBothIdle());
    return id;
}

std::string ServersTest::PutOnBoth(const std::string& title)
{
    TAutoPtr<CScheduleEvent> theirs;
    theirs.Reset(NewEvent({ann, dave}, kDay, 3600, title));
    // The same event, with one unique id, goes to both servers, but each numbers its revisions by
    // itself. A second server still at 5000 moves to 5001 and stores the event with that revision.
    for (testserver::CTestServer* on : {&server, &second}) {
        on->SetLastRevision(on->LastRevision() + 1);
        theirs->GetInfo().SetRevision(on->LastRevision());
        on->PutEvent(*theirs, on == &server ? "ann" : "dave");
    }
    return theirs->GetInfo().GetUniqueID();
}

std::string ServersTest::Shown(const CScriptedPrompt& prompt)
{
    std::string shown;
    for (const auto& q : prompt.Questions())
        shown += "\n  " + q.text.substr(0, 40);
    return shown;
}

void ServersTest::KeepFirstServerAlone()
{
    // contacted2 keeps the server object alive through the removal, which is why ReAddSecond can
    // add the same one again.
    remote2->Disconnect();
    app.contactedServers.erase("Second");
    ASSERT_TRUE(service.RemoveServer(remote2->GetID()));
}

void ServersTest::ListDaveOnSecond()
{
    // The flag keeps dave from being added to the second server's names twice when a test calls
    // this again or goes on to ReAddSecond.
    if (daveListed)
        return;
    CScheduleName name;
    name.SetUser(CUser("dave", "Second"));
    name.SetKind(CScheduleName::kKindPerson);
    second.AddName(name);
    daveListed = true;
}

void ServersTest::ReAddSecond()
{
    ListDaveOnSecond();
    service.AddServer(*remote2);
    contacted2->CreateStandardNames();
    app.contactedServers["Second"] = contacted2.get();
    // A server object of its own: nothing of the server fetched yet.
    for (int kind = 0; kind < CK_Count; ++kind)
        remote2->SetStoredCounter(static_cast<ChangeKind>(kind), -1);
}

void ServersTest::ExpectEverywhere(const std::string& id, const std::string& title)
{
    EXPECT_EQ(EventTitleOn(server, id), title);
    EXPECT_EQ(EventTitleOn(second, id), title);
    // With the events in memory dropped, Cached has to read what the file holds, not an object a
    // test changed earlier.
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->GetInfo().GetTitle(), title);
    EXPECT_EQ(here->GetReconcileState(), RS_InStep);
    EXPECT_EQ(here->GetOwner()->GetID(), ann) << "the cache took the second server's name of ann";
    EXPECT_TRUE(here->GetAttendees().Contains(ann)) << "the cache took the second server's name of ann";
    EXPECT_TRUE(here->GetAttendees().Contains(dave));
    EXPECT_FALSE(AnythingOnRecord(id));
    // Checked apart, as AnythingOnRecord does not ask for this kind.
    EXPECT_FALSE(service.HasChangesSent(worker::kAwaitsLookKind, id)) << "a look still awaited";
}
