// A listening TCP socket (IPv4), owned and close-on-exec; accepted sockets
// come out non-blocking and close-on-exec.
#pragma once

#include "platform/net/TcpSocket.h"

class CTcpListener {
public:
    CTcpListener() = default;

    // Binds address:port (port 0 picks a free one) and listens. On failure the
    // listener returned is not open and *error, when given, holds errno.
    static CTcpListener Listen(const std::string& address, uint16_t port, int* error = nullptr);

    bool IsOpen() const { return m_fd.IsValid(); }
    int Fd() const { return m_fd.Get(); }
    uint16_t Port() const { return m_port; }

    // Waits for one connection until the deadline; a socket that is not open
    // means the time ran out (*error 0) or accept failed (*error errno).
    CTcpSocket Accept(CTcpSocket::Clock::time_point deadline, int* error = nullptr);

    void Close() { m_fd.Reset(); }

private:
    CUniqueFd m_fd;
    uint16_t m_port = 0;
};
