/*
 * Opens an IPv4 listening socket and hands out accepted connections as CTcpSocket objects. Listen
 * builds a local listener and returns it only after the last step succeeds; any earlier return
 * destroys it and so closes the descriptor. Accept asks accept4 first and polls only when nothing
 * is queued, so a connection already waiting is taken even when the deadline has passed.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

CTcpListener CTcpListener::Listen(const std::string& address, uint16_t port, int* error)
{
    auto fail = [error](int code) {
        if (error) *error = code;
        return CTcpListener();
    };
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return fail(EINVAL);

    CTcpListener listener;
    listener.m_fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.m_fd.IsValid()) return fail(errno);
    // Lets the port be bound again while connections of an earlier listener are still in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(listener.m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener.m_fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail(errno);
    if (::listen(listener.m_fd.Get(), 8) != 0) return fail(errno);
    // Reads the port back, since with port 0 the kernel chose it during bind.
    socklen_t size = sizeof local;
    if (::getsockname(listener.m_fd.Get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return fail(errno);
    listener.m_port = ntohs(local.sin_port);
    return listener;
}

CTcpSocket CTcpListener::Accept(CTcpSocket::Clock::time_point deadline, int* error)
{
    auto fail = [error](int code) {
        if (error) *error = code;
        return CTcpSocket();
    };
    if (!IsOpen()) return fail(EBADF);
    for (;;) {
        int fd = ::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            if (error) *error = 0;
            return CTcpSocket(CUniqueFd(fd));
        }
        // ECONNABORTED means that one peer gave up while queued; the listener itself still works.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return fail(errno);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CTcpSocket::Clock::now()).count();
        if (left <= 0) return fail(0);
        pollfd entry{m_fd.Get(), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left > 0x7fffffff ? 0x7fffffff : left)) < 0 && errno != EINTR)
            return fail(errno);
    }
}
