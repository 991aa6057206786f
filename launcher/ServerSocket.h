// The launcher's TCP client connection to the server's port.
//
// Connect resolves the machine's own host name (or the host set for tests) and
// connects to its first IPv4 address. Send and Recv move exactly the given
// length within a time-out (0: the default time-out, 10 s) and return -1 on
// any failure: time-out, reset or ended connection, or a closed socket.
#pragma once

#include "platform/net/TcpSocket.h"

#include <cstdint>
#include <string>

class CServerSocket {
public:
    static constexpr uint16_t kDefaultPort = 4300;
    static constexpr uint32_t kDefaultTimeoutMs = 10000;

    CServerSocket() = default;
    virtual ~CServerSocket() = default;

    // host empty: the machine's own host name (gethostname).
    void SetAddress(std::string host, uint16_t port);
    void SetDefaultTimeout(uint32_t milliseconds) { m_defaultTimeoutMs = milliseconds; }
    uint32_t DefaultTimeout() const { return m_defaultTimeoutMs; }

    // Opens a new connection (closing any earlier one); the attempt is bounded
    // by timeoutMs (0: the default time-out).
    bool Connect(uint32_t timeoutMs = 0);
    // Returns length, or -1. A length of 0 or less returns 0.
    int Send(const void* data, int length, uint32_t timeoutMs, int flags);
    // Returns 0 once exactly length bytes are in buffer, or -1.
    int Recv(void* buffer, int length, uint32_t timeoutMs, int flags);
    // Resets the connection (linger 0). -1 when already closed, else the result of close.
    int Close();

    bool IsConnected() const { return m_connected; }
    const std::string& HostName() const { return m_hostName; }

private:
    CTcpSocket m_socket;
    std::string m_host;
    uint16_t m_port = kDefaultPort;
    std::string m_hostName;
    uint32_t m_defaultTimeoutMs = kDefaultTimeoutMs;
    bool m_connected = false;
};
