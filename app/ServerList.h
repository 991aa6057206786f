// What the application shell starts on a server connection, and the main
// frame's per-second decision for each contacted server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/IDList.h"
#include "model/TimeRange.h"
#include "platform/Messages.h"

// What a poll asks of a server.
struct PollRequest {
    TimeRange range;
    CIDList names;
    std::string identity;
    CIDList owners;
    bool force = false;
    bool eventsOnly = false;
    bool contactsOnly = false;
    HWND resultWindow = kNoWindow;
};

// The connection operations the shell uses. CWorkerServerControl runs them
// on the communication worker; tests put their own in its place.
class IServerControl {
public:
    virtual ~IServerControl() = default;
    // A new, empty server object for the data service to load.
    virtual std::unique_ptr<CRemoteServer> NewServer() = 0;
    virtual bool IsBusy(CRemoteServer& server) = 0;
    virtual void SetTimeouts(CRemoteServer& server, int32_t requestSeconds, int32_t longRequestSeconds) = 0;
    virtual void Connect(CRemoteServer& server) = 0;
    virtual void Disconnect(CRemoteServer& server) = 0;
    virtual void Poll(CRemoteServer& server, const PollRequest& request) = 0;
    virtual void Heartbeat(CRemoteServer& server) = 0;
    // Queues the summary of the names' events in the range; the answer goes
    // to resultWindow.
    virtual void RequestEventSummary(CRemoteServer& server, const TimeRange& range, const CIDList& names,
                                     uint32_t resultWindow) = 0;
};

class CWorkerServerControl : public IServerControl {
public:
    std::unique_ptr<CRemoteServer> NewServer() override { return std::make_unique<CRemoteServer>(); }
    bool IsBusy(CRemoteServer& server) override { return server.IsBusy(); }
    void SetTimeouts(CRemoteServer& server, int32_t requestSeconds, int32_t longRequestSeconds) override;
    void Connect(CRemoteServer& server) override { server.Connect(); }
    void Disconnect(CRemoteServer& server) override { server.Disconnect(); }
    void Poll(CRemoteServer& server, const PollRequest& request) override;
    void Heartbeat(CRemoteServer& server) override { server.Heartbeat(); }
    void RequestEventSummary(CRemoteServer& server, const TimeRange& range, const CIDList& names,
                             uint32_t resultWindow) override
    {
        server.GetEventSummary(range, names, resultWindow);
    }
};

// What the main frame's one-second tick does with one server.
enum class ServerTickAction { None, Poll, Heartbeat, Reconnect };
// Advances the entry's counter and decides: a connected server is polled
// once its counter passes the period (not while an event dialog runs) and
// gets a heart-beat at exactly 600 s; a disconnected one is reconnected
// after the same period.
ServerTickAction ServerTick(int32_t& seconds, bool connected, bool eventDialogOpen, int32_t periodMinutes);
// The same rule over the whole seconds elapsed since the last tick: what
// came due, each action once, in the order it came.
std::vector<ServerTickAction> ServerTicks(int32_t& seconds, int64_t elapsed, bool connected, bool eventDialogOpen,
                                          int32_t periodMinutes);
// In how many whole seconds (at least 1) the rule next acts for a server
// left as it is: polls, the heart-beat at 600, the reconnect. A poll that is
// due but held by an event dialog is due again every second.
int64_t ServerTickDue(int32_t seconds, bool connected, int32_t periodMinutes);

// The clocks the main frame's tick reads: a monotonic one for the seconds
// counters (it stands still while the machine sleeps, as a timer does) and
// the wall clock for the status bar's clock and the contacts' auto-save.
class ITickClock {
public:
    virtual ~ITickClock() = default;
    virtual int64_t MonotonicMs() const = 0;
    virtual int64_t WallMs() const = 0;  // since 1970-01-01 00:00 UTC
};
class CSystemTickClock : public ITickClock {
public:
    int64_t MonotonicMs() const override;
    int64_t WallMs() const override;
};
// Milliseconds from wallMs to the next turn of the minute on the clock of
// the process's default zone (1 to 60,000).
int64_t MsToNextMinute(int64_t wallMs);
