// What the "Connect to Server" dialog does with the address the user typed,
// kept apart from the window: find a known server by address, or ask the
// server at that address for its name, store it and add it to the
// contacted-server list.
#pragma once

#include <cstdint>
#include <string>

class CContactedServerList;

struct ServerConnectResult {
    enum Kind { Connected, Unresolved, Failed };
    Kind kind = Failed;
    // -1 the address could not be contacted; else the handshake's error
    // (1 another protocol version, 3000 too many clients, 4000 shutting
    // down, any other code as the server gave it).
    int error = -1;
    std::string serverName;
    bool added = false;  // a new entry was stored and listed
};

ServerConnectResult ConnectToServerAddress(CContactedServerList& list, const std::string& address, int32_t port);

// The message shown for a failed connect (the display name filled in).
std::string ServerConnectErrorText(int error);

// What the connect dialog asks of this subsystem; header-only so that the
// window layer needs no more than this file.
class IServerConnector {
public:
    struct Outcome {
        bool resolved = true;  // false: the name did not resolve
        int error = -1;        // 0 success
        std::string serverName;
    };
    virtual ~IServerConnector() = default;
    virtual Outcome Connect(const std::string& address, int32_t port) = 0;
    virtual std::string ErrorText(int error) = 0;
};

// Over the application's contacted-server list; onAdded runs when a new
// AddedServer tells whether a new server was stored (the application then
// marks its servers as changed).
class CServerConnector : public IServerConnector {
public:
    explicit CServerConnector(CContactedServerList& list) : m_list(list) {}
    Outcome Connect(const std::string& address, int32_t port) override;
    std::string ErrorText(int error) override { return ServerConnectErrorText(error); }
    bool AddedServer() const { return m_added; }

private:
    CContactedServerList& m_list;
    bool m_added = false;
};
