// Workers against two in-process test servers: the fixture's own server
// ("TestServer", ann's) and a second one ("Second", dave's), each numbering
// its own revisions from far apart, so that a revision of one is never taken
// for the other's. An event of ann and dave goes to both.
#pragma once

#include <memory>
#include <string>

#include "model/Contact.h"
#include "tests/comm/support/SyncFixture.h"

class ServersTest : public SyncTest {
protected:
    ServersTest();
    ~ServersTest() override;

    // Both connections of the second server; false when they did not open.
    bool ConnectSecond();
    // Both servers' connections.
    bool ConnectBoth() { return ConnectAndOpen() && ConnectSecond(); }
    // Both servers' queues drained.
    bool WaitBothIdle();
    // Whether they are now (a server not connected counts as drained).
    bool BothIdle() const;
    bool AllIdle() const override { return BothIdle(); }
    void DisconnectAll() override;
    std::set<int> Ports() const override;
    // The user's create as the windows store it, queued to the servers
    // connected.
    std::string CreateHere(std::initializer_list<int32_t> names, const std::string& title);
    // Whether the cache keeps anything of the event's sends, per-server
    // revisions or per-server creates.
    bool AnythingOnRecord(const std::string& id);
    // Both servers disconnected, the event gone from them and the cache.
    void RemoveEverywhere(const std::string& id);
    // The questions the prompt asked that answer Yes or No.
    static size_t Questions(const CScriptedPrompt& prompt);
    // Sends what is pending (events, reminders) and polls both servers, as
    // a reconnect does.
    void SendAndPollBoth();

    testserver::CTestServer second;
    CRemoteServer* remote2 = nullptr;  // owned by contacted2
    std::unique_ptr<CContactedServer> contacted2;
    int32_t dave = 0;
};
