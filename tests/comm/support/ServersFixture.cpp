#include "tests/comm/support/ServersFixture.h"

#include <algorithm>
#include <stdexcept>

#include "comm/CommThread.h"
#include "comm/SentChanges.h"
#include "model/ScheduleEvent.h"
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
    contacted2 = std::make_unique<CContactedServer>(created);
    remote2 = created;
    service.AddServer(*remote2);
    app.contactedServers["Second"] = contacted2.get();
    dave = testobjects::AddPersonName(service, "dave", "Second");
}

ServersTest::~ServersTest()
{
    remote2->Disconnect();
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

size_t ServersTest::Questions(const CScriptedPrompt& prompt)
{
    return static_cast<size_t>(std::count_if(prompt.Questions().begin(), prompt.Questions().end(), [](const auto& q) {
        return (q.style & 0xF) == MB_YESNO || (q.style & 0xF) == MB_YESNOCANCEL;
    }));
}

void ServersTest::SendAndPollBoth()
{
    service.SendUnreconciledEvents();
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(WaitBothIdle());
    remote->Poll(PollRange(), CIDList{ann}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    if (remote2->IsConnected())
        remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, true, false, false, false,
                      window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
}
