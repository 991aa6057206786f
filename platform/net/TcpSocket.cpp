#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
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
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

}  // namespace

CTcpSocket CTcpSocket::Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                               int* error)
{
    const auto deadline = Clock::now() + timeout;
    auto fail = [error](int code) {
        if (error) *error = code;
        return CTcpSocket();
    };

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return fail(EHOSTUNREACH);
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);

    CUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid()) return fail(errno);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
        CTcpSocket pending{std::move(fd)};
        NetStatus waited = pending.WaitFor(POLLOUT, deadline);
        if (waited == NetStatus::Timeout) return fail(ETIMEDOUT);
        if (waited != NetStatus::Ok) return fail(pending.m_lastError ? pending.m_lastError : ECONNREFUSED);
        int soError = 0;
        socklen_t size = sizeof soError;
        if (::getsockopt(pending.Fd(), SOL_SOCKET, SO_ERROR, &soError, &size) != 0) return fail(errno);
        if (soError != 0) return fail(soError);
        return pending;
    }
    return CTcpSocket(std::move(fd));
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
    for (;;) {
        pollfd entry{Fd(), events, 0};
        int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            m_lastError = errno;
            return NetStatus::Error;
        }
        if (ready == 0) {
            if (RemainingMs(deadline) > 0) continue;
            return NetStatus::Timeout;
        }
        // Errors and hang-ups are left for the next send or recv to report.
        return NetStatus::Ok;
    }
}

NetStatus CTcpSocket::SendAll(const void* data, size_t length, Clock::time_point deadline, int flags)
{
    if (!IsOpen()) return NetStatus::Closed;
    const auto* next = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t sent = ::send(Fd(), next, length, flags | MSG_NOSIGNAL);
        if (sent > 0) {
            next += sent;
            length -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = errno;
            return NetStatus::Error;
        }
        NetStatus waited = WaitFor(POLLOUT, deadline);
        if (waited != NetStatus::Ok) return waited;
    }
    return NetStatus::Ok;
}

NetStatus CTcpSocket::RecvAll(void* buffer, size_t length, Clock::time_point deadline, int flags)
{
    if (!IsOpen()) return NetStatus::Closed;
    auto* next = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ssize_t got = ::recv(Fd(), next, length, flags);
        if (got > 0) {
            next += got;
            length -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return NetStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = errno;
            return NetStatus::Error;
        }
        NetStatus waited = WaitFor(POLLIN, deadline);
        if (waited != NetStatus::Ok) return waited;
    }
    return NetStatus::Ok;
}

int CTcpSocket::Close(bool reset)
{
    if (!IsOpen()) return -1;
    if (reset) {
        linger option{1, 0};
        ::setsockopt(Fd(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    return m_fd.Reset();
}
