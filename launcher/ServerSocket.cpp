/*
 * Wraps one CTcpSocket in the launcher's conventions: a remembered address, time-outs in
 * milliseconds and plain int results. SetAddress only stores the target, so it takes effect at the
 * next Connect, and until a Connect succeeds Send and Recv return -1 for a positive length. Both
 * turn their time-out into one deadline for the whole transfer. A failed transfer leaves
 * m_connected set; only Close or another Connect changes it.
 */
#include "launcher/ServerSocket.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

using Clock = CTcpSocket::Clock;

void DebugLog(const char* text)
{
    std::fputs(text, stderr);
}

}  // namespace

void CServerSocket::SetAddress(std::string host, uint16_t port)
{
    m_host = std::move(host);
    m_port = port;
}

bool CServerSocket::Connect(uint32_t timeoutMs)
{
    // Clears m_connected first, so that the early return below leaves the object disconnected.
    Close();
    if (m_host.empty()) {
        // One zeroed byte more than the length passed on, so that even a cut-off name ends in a
        // null.
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) != 0) return false;
        m_hostName = name;
    } else {
        m_hostName = m_host;
    }
    auto timeout = std::chrono::milliseconds(timeoutMs ? timeoutMs : m_defaultTimeoutMs);
    m_socket = CTcpSocket::Connect(m_hostName, m_port, timeout);
    m_connected = m_socket.IsOpen();
    return m_connected;
}

int CServerSocket::Send(const void* data, int length, uint32_t timeoutMs, int flags)
{
    if (length <= 0) return 0;
    if (!m_connected) return -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs ? timeoutMs : m_defaultTimeoutMs);
    NetStatus status = m_socket.SendAll(data, static_cast<size_t>(length), deadline, flags);
    if (status == NetStatus::Ok) return length;
    int error = m_socket.LastError();
    if (status == NetStatus::Error && (error == ECONNREFUSED || error == ETIMEDOUT))
        DebugLog("CServerSocket::Send(): WSAECONNREFUSED or WSAETIMEDOUT error\n");
    return -1;
}

int CServerSocket::Recv(void* buffer, int length, uint32_t timeoutMs, int flags)
{
    if (length <= 0) return 0;
    if (!m_connected) return -1;
    const auto timeout = std::chrono::milliseconds(timeoutMs ? timeoutMs : m_defaultTimeoutMs);
    const auto start = Clock::now();
    NetStatus status = m_socket.RecvAll(buffer, static_cast<size_t>(length), start + timeout, flags);
    // Complete data that came late still fails: with 10000 ms, a read ending after 10001 ms gives
    // -1.
    if (status == NetStatus::Ok) return Clock::now() - start > timeout ? -1 : 0;
    int error = m_socket.LastError();
    if (status == NetStatus::Error && (error == ECONNREFUSED || error == ETIMEDOUT))
        DebugLog("CServerSocket::Recv(): WSAECONNREFUSED or WSAETIMEDOUT error\n");
    return -1;
}

int CServerSocket::Close()
{
    m_connected = false;
    return m_socket.Close(true);
}
