/*
 * Implements a non-blocking IPv4 stream socket whose waits all end at a deadline. SendSome and
 * RecvSome make one attempt and report "would block" as Ok with done 0; SendAll and RecvAll loop
 * over them and call WaitFor only after such an empty attempt. Connect uses the same WaitFor to
 * finish a connection under way. A system error met in these calls is kept in m_lastError for
 * LastError.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

// Milliseconds left before the deadline, rounded up so a poll never wakes
// just short of it and loops; 0 once it has passed.
int RemainingMs(CTcpSocket::Clock::time_point deadline)
{
    auto left = deadline - CTcpSocket::Clock::now();
    if (left <= CTcpSocket::Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // poll takes an int, so a longer wait is cut to the largest one; WaitFor sees that time
    // remains and polls again.
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

}  // namespace

CTcpSocket CTcpSocket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                               int* error)
{
    // Taken before the name is resolved, so time spent in ResolveIPv4 leaves less for the
    // connection itself.
    const auto deadline = Clock::now() + timeout;
    auto fail = [error](int code) {
        if (error) *error = code;
        return CTcpSocket();
    };

    const std::string dotted = ResolveIPv4(host);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (dotted.empty() || ::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) != 1) return fail(EHOSTUNREACH);
    address.sin_port = htons(port);

    CUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid()) return fail(errno);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // After EINTR the connection goes on being made in the background, just as after
        // EINPROGRESS, so both wait for the socket to become writable.
        if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
        CTcpSocket pending{std::move(fd)};
        NetStatus waited = pending.WaitFor(POLLOUT, deadline);
        if (waited == NetStatus::Timeout) return fail(ETIMEDOUT);
        if (waited != NetStatus::Ok) return fail(pending.m_lastError ? pending.m_lastError : ECONNREFUSED);
        // Writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected, else
        // the errno value, such as ECONNREFUSED.
        int soError = 0;
        socklen_t size = sizeof soError;
        if (::getsockopt(pending.Fd(), SOL_SOCKET, SO_ERROR, &soError, &size) != 0) return fail(errno);
        if (soError != 0) return fail(soError);
        return pending;
    }
    return CTcpSocket(std::move(fd));
}

std::string CTcpSocket::ResolveIPv4(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed lookup leaves no list to free, so returning here leaks nothing; past this line
    // found must reach freeaddrinfo, which is why the result is kept in ok first.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? std::string(text) : std::string();
}

uint16_t CTcpSocket::LocalPort() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (!IsOpen() || ::getsockname(Fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

NetStatus CTcpSocket::WaitFor(short events, Clock::time_point deadline)
{
    // What came is acknowledged before waiting for more: a peer that writes
    // an answer in pieces holds each small piece until the one before is
    // acknowledged (Nagle's algorithm), and would otherwise wait out our
    // delayed acknowledgement (40 ms or more) each time.
    if ((events & POLLIN) != 0) {
        // Linux does not keep TCP_QUICKACK on for good, so it is set again at each wait.
        const int on = 1;
        ::setsockopt(Fd(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    for (;;) {
        pollfd entry{Fd(), events, 0};
        int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            m_lastError = errno;
            return NetStatus::Error;
        }
        if (ready == 0) {
            // poll can return 0 before the deadline when RemainingMs capped the wait; only the
            // clock decides that time is up.
            if (RemainingMs(deadline) > 0) continue;
            return NetStatus::Timeout;
        }
        // Errors and hang-ups are left for the next send or recv to report.
        return NetStatus::Ok;
    }
}

NetStatus CTcpSocket::SendSome(const void* data, size_t length, size_t& done, int flags)
{
    done = 0;
    if (!IsOpen()) return NetStatus::Closed;
    for (;;) {
        ssize_t sent = ::send(Fd(), data, length, flags | MSG_NOSIGNAL);
        if (sent >= 0) {
            done = static_cast<size_t>(sent);
            return NetStatus::Ok;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetStatus::Ok;
        m_lastError = errno;
        return NetStatus::Error;
    }
}

NetStatus CTcpSocket::RecvSome(void* buffer, size_t length, size_t& done, int flags)
{
    done = 0;
    if (!IsOpen()) return NetStatus::Closed;
    for (;;) {
        ssize_t got = ::recv(Fd(), buffer, length, flags);
        if (got > 0) {
            done = static_cast<size_t>(got);
            return NetStatus::Ok;
        }
        // recv also gives 0 when asked for no bytes, which says nothing about the stream; only
        // with length above 0 is it the peer's end.
        if (got == 0) return length > 0 ? NetStatus::Closed : NetStatus::Ok;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetStatus::Ok;
        m_lastError = errno;
        return NetStatus::Error;
    }
}

// The deadline is looked at only when the kernel takes nothing. For 10 bytes, a first send may
// take 6, the next none, then WaitFor runs and the last 4 go out. On any status but Ok, part of
// the data may already be sent and the caller is not told how much.
NetStatus CTcpSocket::SendAll(const void* data, size_t length, Clock::time_point deadline, int flags)
{
    if (!IsOpen()) return NetStatus::Closed;
    const auto* next = static_cast<const unsigned char*>(data);
    while (length > 0) {
        size_t sent = 0;
        NetStatus status = SendSome(next, length, sent, flags);
        if (status != NetStatus::Ok) return status;
        next += sent;
        length -= sent;
        if (sent > 0) continue;
        NetStatus waited = WaitFor(POLLOUT, deadline);
        if (waited != NetStatus::Ok) return waited;
    }
    return NetStatus::Ok;
}

// The counterpart of SendAll: bytes already queued are read even after the deadline. On Timeout,
// Closed or Error the start of buffer may have been overwritten, with no count of how far.
NetStatus CTcpSocket::RecvAll(void* buffer, size_t length, Clock::time_point deadline, int flags)
{
    if (!IsOpen()) return NetStatus::Closed;
    auto* next = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        size_t got = 0;
        NetStatus status = RecvSome(next, length, got, flags);
        if (status != NetStatus::Ok) return status;
        next += got;
        length -= got;
        if (got > 0) continue;
        NetStatus waited = WaitFor(POLLIN, deadline);
        if (waited != NetStatus::Ok) return waited;
    }
    return NetStatus::Ok;
}

int CTcpSocket::Close(bool reset)
{
    if (!IsOpen()) return -1;
    if (reset) {
        // Lingering on with zero seconds makes close drop unsent data and send a reset. It must be
        // set before the descriptor is closed below.
        linger option{1, 0};
        ::setsockopt(Fd(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    return m_fd.Reset();
}
