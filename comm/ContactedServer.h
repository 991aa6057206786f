// The application's contacted servers: one entry per server the user has
// connected to, owning its CRemoteServer and carrying what the main frame's
// timer and the log-in logic keep per server.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "comm/RemoteServer.h"
#include "model/RemoteServerOps.h"

class CContactedServer : public IContactedServer {
public:
    // Empty name and address, the ServerDefaultPort setting, no server.
    CContactedServer();
    // Takes ownership of server and copies its name, address and port.
    explicit CContactedServer(CRemoteServer* server);
    virtual ~CContactedServer();
    CContactedServer(const CContactedServer&) = delete;
    CContactedServer& operator=(const CContactedServer&) = delete;

    CRemoteServer* GetRemoteServer() override { return m_server.get(); }

    // Makes sure the entry has a server (creating and storing one from its
    // name, address and port), then stores the person names "Everyone" and
    // "Guest" of that server.
    void CreateStandardNames();

    std::string serverName;
    std::string address;
    int32_t port = 0;
    int32_t seconds = 0;    // raised every second by the main frame's timer
    bool loggedIn = false;

    // A poll asked for while the worker was busy; the window thread runs it
    // as soon as the worker is free. Polls skipped meanwhile fold into it.
    struct SkippedPoll {
        bool keepLoggedIn = true;
        bool force = false;
        bool eventsOnly = false;
        bool contactsOnly = false;
    };
    std::optional<SkippedPoll> skippedPoll;

private:
    std::unique_ptr<CRemoteServer> m_server;
};

// Owns its entries. The window thread owns the list: it alone adds, removes
// and renames entries, under ApplicationLock (model/Quendra.h), which AddTail,
// Remove and RemoveAll take; other threads search it only while they hold
// that lock.
class CContactedServerList {
public:
    CContactedServerList() = default;
    ~CContactedServerList();
    CContactedServerList(const CContactedServerList&) = delete;
    CContactedServerList& operator=(const CContactedServerList&) = delete;

    void AddTail(std::unique_ptr<CContactedServer> entry);
    // nullptr when no entry has that name (compared exactly).
    CContactedServer* FindByName(const std::string& serverName) const;
    CContactedServer* FindByAddress(const std::string& address) const;
    CContactedServer* FindByServerID(int32_t serverID) const;
    // Takes the entry out of the list, then deletes it (its server is
    // disconnected first, without the lock).
    bool Remove(CContactedServer* entry);
    void RemoveAll();
    size_t GetCount() const { return m_entries.size(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::list<std::unique_ptr<CContactedServer>> m_entries;
};
