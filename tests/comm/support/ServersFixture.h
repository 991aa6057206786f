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
    // An event of ann and dave made on both servers, both connected.
    std::string MadeOnBoth();
    // Another user's event of ann and dave with the title, on both servers
    // (each at a revision of its own), not in the cache; its unique id.
    std::string PutOnBoth(const std::string& title);
    // An event of the names made here with the title and sent, both servers
    // connected: one time, or daily for a week.
    std::string MadeAs(std::initializer_list<int32_t> names, const std::string& title, bool series);
    // MadeAs for ann and dave, titled "Made".
    std::string MadeOnBothAs(bool series) { return MadeAs({ann, dave}, "Made", series); }
    // Whether the cache keeps anything of the event's sends, per-server
    // revisions or per-server creates.
    bool AnythingOnRecord(const std::string& id);
    // Both servers disconnected, the event gone from them and the cache.
    void RemoveEverywhere(const std::string& id);
    // Whether the server's copy of the event names the user with that server
    // name (the user and server fields of a name as a copy carries them).
    static bool CopyNames(const testserver::CTestServer& on, const std::string& id, const std::string& user,
                          const std::string& serverName);
    // The questions the prompt asked that answer Yes or No.
    static size_t Questions(const CScriptedPrompt& prompt);
    // What the user was shown, in order, for a failure's message.
    static std::string Shown(const CScriptedPrompt& prompt);
    // Sends what is pending (events, reminders) and polls both servers, as
    // a reconnect does.
    void SendAndPollBoth();
    // The program started again on the file: the cache's memory goes, and a
    // new process makes the lists of servers still to be told of each
    // pending event afresh (they live in memory only).
    void StartAgainOnTheFile(std::initializer_list<std::string> ids);
    // The start keeps the current server alone: the second goes, and its
    // names are bound to no server.
    void KeepFirstServerAlone();
    // The user connects to the second again as the Connect to Server dialog
    // does: the server and its standard names added, the entry listed. Its
    // names are bound again by the names list the server gives (dave).
    void ReAddSecond();
    // The second server lists dave in its names reply, as a server lists its
    // users (once).
    void ListDaveOnSecond();
    // Both servers and the cache hold the event of ann and dave with the
    // title, the cache with its own names, in step, nothing on record.
    void ExpectEverywhere(const std::string& id, const std::string& title);

    testserver::CTestServer second;
    CRemoteServer* remote2 = nullptr;  // owned by contacted2
    std::unique_ptr<CContactedServer> contacted2;
    int32_t dave = 0;

private:
    bool daveListed = false;
};
