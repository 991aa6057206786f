// The contacted servers as the application shell keeps them: one entry per
// server the client talks to, with the shell's own per-server state, and the
// operations the shell starts on a server connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"

class CServerEntry : public CContactedServer {
public:
    CServerEntry(std::unique_ptr<CRemoteServer> server, std::string name)
        : m_server(std::move(server)), m_name(std::move(name))
    {
    }
    CRemoteServer* GetRemoteServer() override { return m_server.get(); }
    const std::string& GetName() const { return m_name; }
    int32_t GetID() const { return m_server ? m_server->GetID() : 0; }

    bool loggedIn = false;
    // Seconds since the last poll, counted by the main frame's timer.
    uint32_t pollSeconds = 0;

private:
    std::unique_ptr<CRemoteServer> m_server;
    std::string m_name;
};

// What a poll asks of a server.
struct PollRequest {
    std::string identity;
    bool first = false;
    bool second = false;
    bool third = false;
    bool fromConnect = false;
};

// Operations on a server connection beyond CRemoteServer's sends: the
// communication worker supplies them. The default (CStoredServerControl)
// knows only the stored servers and never connects.
class IServerControl {
public:
    virtual ~IServerControl() = default;
    // A new, empty server object for the data service to load.
    virtual std::unique_ptr<CRemoteServer> NewServer() = 0;
    virtual std::string NameOf(CRemoteServer& server) = 0;
    virtual bool IsActive(CRemoteServer& server) = 0;
    virtual bool IsBusy(CRemoteServer& server) = 0;
    virtual void SetTimeouts(CRemoteServer& server, int32_t requestSeconds, int32_t longRequestSeconds) = 0;
    virtual void Connect(CRemoteServer& server) = 0;
    virtual void Disconnect(CRemoteServer& server) = 0;
    virtual void Poll(CRemoteServer& server, const PollRequest& request) = 0;
    virtual void Heartbeat(CRemoteServer& server) = 0;
};

// A stored server without a connection: its cache record only.
class CStoredServer : public CRemoteServer {
public:
    bool IsConnected() const override { return false; }
    void SendCreateEvent(const CScheduleEvent&) override {}
    void SendUpdateEvent(const CScheduleEvent&) override {}
    void SendDeleteEvent(const std::string&) override {}
    void SendCreateAlarm(const CAlarm&) override {}
    void SendUpdateAlarm(const CAlarm&) override {}
    void SendDeleteAlarm(const std::string&, bool) override {}
    void SendCreateContact(const CContact&) override {}
    void SendUpdateContact(const CContact&) override {}
    void SendDeleteContact(const std::string&) override {}
    void AddNotification(const CMessage&) override {}

    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    ServerRow row{};
};

class CStoredServerControl : public IServerControl {
public:
    std::unique_ptr<CRemoteServer> NewServer() override { return std::make_unique<CStoredServer>(); }
    std::string NameOf(CRemoteServer& server) override;
    bool IsActive(CRemoteServer& server) override;
    bool IsBusy(CRemoteServer&) override { return false; }
    void SetTimeouts(CRemoteServer&, int32_t, int32_t) override {}
    void Connect(CRemoteServer&) override {}
    void Disconnect(CRemoteServer&) override {}
    void Poll(CRemoteServer&, const PollRequest&) override {}
    void Heartbeat(CRemoteServer&) override {}
};

// What the main frame's one-second tick does with one server.
enum class ServerTickAction { None, Poll, Heartbeat, Reconnect };
// Advances the entry's counter and decides: a connected server is polled
// once its counter passes the period (not while an event dialog runs) and
// gets a heart-beat at exactly 600 s; a disconnected one is reconnected
// after the same period.
ServerTickAction ServerTick(uint32_t& seconds, bool connected, bool eventDialogOpen, int32_t periodMinutes);
