// Runs the client's start-up and shut-down in the test process: temporary
// settings, data and runtime folders, an offscreen QApplication, prompts
// answered from a script (an empty cache is made on first use), and server
// connections that probe the wire layer's test server the way the worker's
// hello does and record what the shell asks of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/QuendraApp.h"
#include "app/ServerList.h"
#include "model/AutoPtr.h"
#include "platform/net/TcpSocket.h"
#include "tests/support/ScriptedPrompt.h"

// The main frame's tick clocks, moved by the test: both move together.
struct FakeTickClock : ITickClock {
    int64_t mono = 5'000'000;
    int64_t wall = int64_t{1797336030} * 1000;  // 2026-12-15 12:00:30 UTC
    int64_t MonotonicMs() const override { return mono; }
    int64_t WallMs() const override { return wall; }
    void MoveTo(int64_t monoMs)
    {
        wall += monoMs - mono;
        mono = monoMs;
    }
};

// A server without a worker whose connection is the test's to switch.
namespace testserver {
class CTestServer;
}
class CContact;
class CScheduleName;

// A new contact with a fresh unique id, created, owned and last changed by
// person (not stored).
TAutoPtr<CContact> NewContact(const std::string& firstName, CScheduleName* person);

class CProbeServer : public CRemoteServer {
public:
    using CRemoteServer::CRemoteServer;
    bool IsConnected() const override { return connected; }
    bool connected = false;
};

class CProbeServerControl : public IServerControl {
public:
    std::unique_ptr<CRemoteServer> NewServer() override { return std::make_unique<CProbeServer>(); }
    bool IsBusy(CRemoteServer&) override { return busy; }
    void SetTimeouts(CRemoteServer&, int32_t request, int32_t longRequest) override;
    // Asks the server at the stored address for the identity's user name;
    // when it answers, the server counts as connected and the main frame is
    // told, as the worker tells it.
    void Connect(CRemoteServer& server) override;
    void Disconnect(CRemoteServer& server) override;
    void Poll(CRemoteServer& server, const PollRequest& request) override;
    void Heartbeat(CRemoteServer& server) override;
    // Logged as "summary <server> <ids...> to <window>".
    void RequestEventSummary(CRemoteServer& server, const TimeRange& range, const CIDList& names,
                             uint32_t resultWindow) override;

    std::vector<std::string> Log() const;
    // Every poll asked for, in order.
    std::vector<PollRequest> Polls() const;

    std::string clientID;
    std::string userName;
    bool busy = false;
    int32_t requestTimeout = 0;
    int32_t longTimeout = 0;
    TimeRange lastSummaryRange;

private:
    void Record(const std::string& entry);
    mutable std::mutex m_lock;
    std::vector<std::string> m_log;
    std::vector<PollRequest> m_polls;
};

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // The client object `app` with the test's hooks (not started); adjust
    // may change them first.
    CQuendraApp& MakeApp(const std::function<void(CQuendraApp::Hooks&)>& adjust = {});
    // Shut-down steps, then the client object goes (the script's prompt first).
    int Finish();
    // Starts a client, stores servers of those names (address 127.0.0.1,
    // the given port) in its cache, and shuts it down again.
    void StoreServers(const std::vector<std::string>& names, uint16_t port);
    // Starts the client with the real worker against the started test
    // server, stored as serverName, as ann with the password the server
    // knows, so the connection's log-in passes. False when start-up failed.
    bool StartOnServer(testserver::CTestServer& server, const std::string& serverName);
    // StartOnServer with ann's slip on herself (these rights) served by the
    // server; true once the main frame shows the connection and the slip
    // has reached the cache.
    bool StartOnServerWithOwnSlip(testserver::CTestServer& server, const std::string& serverName, uint32_t rights);
    // Hooks for a start in embedded mode: the client listens on a free
    // port, and `host` connects as soon as it does and sends first at once.
    std::function<void(CQuendraApp::Hooks&)> HostConnects(std::vector<uint8_t> first);
    // The host's handshake packet with these flags.
    static std::vector<uint8_t> HostHandshake(int32_t flags);
    // Delivers what is queued for the windows.
    void Pump();
    // Pumps until done holds, for at most ten seconds: workers and channel
    // threads may be slow on a loaded machine. Whether it held: done is asked
    // once a round, as a state that held may pass by (a worker idle for a
    // moment is busy again) and asking again would fail a wait that ended.
    bool PumpUntil(const std::function<bool()>& done);
    // Reads a stored setting from the settings files.
    static std::string ReadSetting(const std::string& section, const std::string& name);

    std::filesystem::path root;
    std::filesystem::path runtime;
    std::shared_ptr<CProbeServerControl> control = std::make_shared<CProbeServerControl>();
    // Set: the client talks to servers through the real communication worker.
    bool realWorker = false;
    // Set: start-up runs the identity and log-in step; else it keeps the
    // identity of the settings without asking.
    bool realLogIn = false;
    std::vector<AdapterInfo> adapters{{"eth0", true, false, {0x02, 0x00, 0x5e, 0x10, 0xab, 0xcd}}};
    std::vector<std::filesystem::path> remindersStarted;
    // Told of each change made here to a contact once the cache holds it,
    // before it is sent (a test lets a worker's answer land there).
    std::function<void(const CContact& contact)> contactChangeStored;
    std::unique_ptr<CScriptedPrompt> prompt;
    std::unique_ptr<CQuendraApp> app;
    CTcpSocket host;
};
