/*
 * Builds sends, receives, connects and accepts with a time limit out of socket calls that may move
 * only part of the data. Send and ReceiveSome try first; when nothing moved they go through
 * WaitThenIdle, which waits one slice, runs OnIdle and tells whether to try again. Connect and
 * Accept both fill m_socket and set the connected flag, without which WaitThenIdle allows no
 * further try. Drop clears that flag and closes the socket, while Close alone leaves the flag as
 * it is.
 */
#include "comm/QDPSocket.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/Messages.h"

namespace {

// Errors after which the connection is gone. Anything else is taken as a
// call that could not complete yet.
bool IsConnectionError(int error)
{
    switch (error) {
    case ENETDOWN:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case EPIPE:
    case EBADF:
    case ENOTSOCK:
        return true;
    default:
        return false;
    }
}

// How long the client waits for a connect when the socket has no time-out
// of its own.
constexpr std::chrono::seconds kDefaultConnectTimeout{30};

}  // namespace

CQDPSocket::CQDPSocket(int32_t port, uint32_t timeout) : m_port(port), m_timeout(timeout) {}

CQDPSocket::~CQDPSocket() { Close(); }

int CQDPSocket::Close() { return m_socket.Close(true); }

void CQDPSocket::Drop()
{
    SetConnected(false);
    Close();
}

// An error outside the list above returns false and leaves the socket open; Send then retries
// after a pause, while ReceiveSome fails.
bool CQDPSocket::LostConnection(NetStatus status)
{
    if (status == NetStatus::Closed || (status == NetStatus::Error && IsConnectionError(m_socket.LastError()))) {
        Drop();
        return true;
    }
    return false;
}

CQDPSocket::Clock::time_point CQDPSocket::Deadline(uint32_t timeout) const
{
    if (timeout == 0)
        timeout = m_timeout;
    // Tested after the default is filled in, so a socket whose own time-out is kNoTimeLimit also
    // gets no limit.
    if (timeout == kNoTimeLimit)
        return Clock::time_point::max();
    // Gives up once the whole seconds elapsed exceed the time-out.
    return Clock::now() + std::chrono::seconds(int64_t{timeout} + 1);
}

bool CQDPSocket::WaitThenIdle(short events, Clock::time_point deadline)
{
    const auto now = Clock::now();
    if (now >= deadline) {
        OnIdle();
        return false;
    }
    // With 20 ms left the wait is 20 ms, otherwise one slice of 50 ms. Subtracting from the
    // deadline, not adding to now, also works for time_point::max().
    const auto until = deadline - now > kIdleSlice ? now + kIdleSlice : deadline;
    if (events == 0) {
        // Nothing to wait for on the socket: a failed call is retried after a
        // pause, not at once.
        std::this_thread::sleep_until(until);
    } else if (m_socket.WaitFor(events, until) == NetStatus::Error) {
        Drop();
        return false;
    }
    OnIdle();
    // Read after OnIdle, so a flag cleared there ends the call without another attempt.
    return IsConnected() && Clock::now() < deadline;
}

int CQDPSocket::Send(const void* data, int32_t length, uint32_t timeout, int flags)
{
    if (length <= 0)
        return 0;
    const auto deadline = Deadline(timeout);
    const auto* next = static_cast<const uint8_t*>(data);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        size_t sent = 0;
        const NetStatus status = m_socket.SendSome(next, left, sent, flags);
        if (LostConnection(status))
            return -1;
        next += sent;
        left -= sent;
        // Progress skips the deadline check: if 600 of 1000 bytes went, the other 400 are tried at
        // once. Only an attempt that moved nothing waits.
        if (sent > 0)
            continue;
        // Other errors count as a send that could not go yet.
        if (!WaitThenIdle(status == NetStatus::Error ? 0 : POLLOUT, deadline))
            return -1;
    }
    return length;
}

int CQDPSocket::ReceiveSome(void* buffer, size_t size, Clock::time_point deadline, int flags, bool once)
{
    for (;;) {
        size_t got = 0;
        const NetStatus status = m_socket.RecvSome(buffer, size, got, flags);
        // LostConnection comes first because it also drops the connection; any other error fails
        // the call with the socket still open.
        if (LostConnection(status) || status == NetStatus::Error)
            return -1;
        if (got > 0)
            return static_cast<int>(got);
        if (once) {
            OnIdle();
            return 0;
        }
        if (!WaitThenIdle(POLLIN, deadline))
            return -1;
    }
}

int CQDPSocket::Receive(void* buffer, int32_t size, uint32_t timeout, int flags)
{
    if (size <= 0)
        return 0;
    // Here kNoTimeLimit means a single look without waiting, whereas ReceiveExact waits without
    // limit for the same value.
    const bool once = timeout == kNoTimeLimit;
    return ReceiveSome(buffer, static_cast<size_t>(size), once ? Clock::now() : Deadline(timeout), flags, once);
}

int CQDPSocket::ReceiveExact(void* buffer, int32_t size, uint32_t timeout, int flags)
{
    if (size <= 0)
        return 0;
    // One deadline covers all the pieces, so data arriving in small parts does not restart the
    // time-out at each part.
    const auto deadline = Deadline(timeout);
    auto* next = static_cast<uint8_t*>(buffer);
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
        const int got = ReceiveSome(next, left, deadline, flags, false);
        if (got < 0)
            return -1;
        next += got;
        left -= static_cast<size_t>(got);
    }
    return 0;
}

CQDPClientSocket::CQDPClientSocket(std::string host, int32_t port, uint32_t timeout)
    : CQDPSocket(port, timeout), m_host(std::move(host))
{
}

CQDPClientSocket::~CQDPClientSocket() = default;

int CQDPClientSocket::Connect(bool withWaiter)
{
    // With a waiter the old socket stays open until a new one is connected and replaces it.
    if (!withWaiter)
        Close();

    const std::string address = CTcpSocket::ResolveIPv4(m_host);
    if (address.empty()) {
        // The connect never began: no waiter, only the derived class's hook.
        SetConnected(false);
        m_lastError = EHOSTUNREACH;
        HandleConnect();
        return -1;
    }

    // The waiter is joined before Connect returns, so it never outlives the
    // attempt (nor this object).
    std::thread waiter;
    // WaitForConnect runs on this second thread and has to return once SignalConnect has run, or
    // the join below never ends.
    if (withWaiter)
        waiter = std::thread([this] { WaitForConnect(); });

    const uint32_t seconds = GetTimeout();
    // Both 0 and kNoTimeLimit become 30 seconds here. Other values are taken exactly, without the
    // extra second of Deadline: 10 gives 10000 ms.
    const auto limit = seconds == 0 || seconds == kNoTimeLimit ? std::chrono::milliseconds(kDefaultConnectTimeout)
                                                                : std::chrono::milliseconds(int64_t{seconds} * 1000);
    int error = 0;
    CTcpSocket socket = CTcpSocket::Connect(address, static_cast<uint16_t>(m_port & 0xFFFF), limit, &error);
    int result = 0;
    if (socket.IsOpen()) {
        Close();
        m_socket = std::move(socket);
        SetConnected(true);
    } else {
        SetConnected(false);
        m_lastError = error;
        result = -1;
    }
    // The flag and the error are set before the signal, so whoever it wakes can read the outcome.
    if (withWaiter || result != 0)
        SignalConnect();
    if (waiter.joinable())
        waiter.join();
    return result;
}

int CQDPClientSocket::Disconnect()
{
    if (IsConnected() || IsConnectPending()) {
        Close();
        SetConnected(false);
        SetConnectPending(false);
    }
    return 0;
}

CQDPServerSocket::CQDPServerSocket(int32_t port, uint32_t timeout, std::string bindAddress)
    : CQDPSocket(port, timeout), m_bindAddress(std::move(bindAddress))
{
}

CQDPServerSocket::~CQDPServerSocket()
{
    CloseListener();
    Close();
}

bool CQDPServerSocket::Listen()
{
    int error = 0;
    m_listener = CTcpListener::Listen(m_bindAddress, static_cast<uint16_t>(m_port & 0xFFFF), &error);
    if (!m_listener.IsOpen()) {
        m_lastError = error;
        SetConnected(false);
        return false;
    }
    // The port actually bound replaces a requested 0, so a later Listen asks for that same port
    // again.
    m_port = m_listener.Port();
    return true;
}

bool CQDPServerSocket::Accept()
{
    const auto deadline = Deadline(0);
    for (;;) {
        const auto now = Clock::now();
        const auto until = deadline - now > kIdleSlice ? now + kIdleSlice : deadline;
        int error = 0;
        CTcpSocket peer = m_listener.Accept(until, &error);
        if (peer.IsOpen()) {
            // A new peer replaces the former one. The listener stays open, so Accept can be called
            // again.
            Close();
            m_socket = std::move(peer);
            SetConnected(true);
            return true;
        }
        if (error != 0) {
            m_lastError = error;
            return false;
        }
        // The connected flag is not consulted in this loop: a peer, an error or the deadline ends
        // it.
        if (Clock::now() >= deadline)
            return false;
        // Waiting on the window thread: paint, and nothing else.
        DeliverPendingPaint();
        OnIdle();
    }
}

int CQDPServerSocket::CloseListener()
{
    if (!m_listener.IsOpen())
        return -1;
    m_listener.Close();
    return 0;
}
