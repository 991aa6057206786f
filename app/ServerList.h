// What the application shell starts on a server connection, and the main
// frame's per-second decision for each contacted server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
