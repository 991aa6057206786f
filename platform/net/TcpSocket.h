// A connected TCP stream socket over POSIX sockets.
//
// The descriptor is owned, close-on-exec and non-blocking; every wait is a
// poll on the time that remains before a deadline of the monotonic clock, so
// no call spins. Sends use MSG_NOSIGNAL: a peer that has reset the connection
// gives an error, never SIGPIPE. A peer that ends the stream while bytes are
// still owed is a connection error (NetStatus::Closed), reported at once.
#pragma once

#include "platform/net/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

enum class NetStatus {
    Ok,       // every byte was moved
    Timeout,  // the deadline passed first
    Closed,   // the peer ended the stream, or the socket is not open
    Error,    // a system error; see CTcpSocket::LastError
};

class CTcpSocket {
public:
    using Clock = std::chrono::steady_clock;

    CTcpSocket() = default;
    explicit CTcpSocket(CUniqueFd fd) : m_fd(std::move(fd)) {}

    // Resolves host with getaddrinfo (IPv4 only) and connects to its first
    // address within timeout. On failure the socket returned is not open and
    // *error, when given, holds the errno value (EHOSTUNREACH when the name
    // does not resolve, ETIMEDOUT when the time ran out).
    static CTcpSocket Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                              int* error = nullptr);

    // The dotted IPv4 address of host (a dotted address or a name); empty when
    // it does not resolve.
    static std::string ResolveIPv4(const std::string& host);

    bool IsOpen() const { return m_fd.IsValid(); }
    int Fd() const { return m_fd.Get(); }
    int LastError() const { return m_lastError; }
    uint16_t LocalPort() const;

    // Sends or receives exactly length bytes before the deadline. flags are
    // added to the system call's own (MSG_NOSIGNAL is always set for send).
    NetStatus SendAll(const void* data, size_t length, Clock::time_point deadline, int flags = 0);
    NetStatus RecvAll(void* buffer, size_t length, Clock::time_point deadline, int flags = 0);

    // One attempt that does not wait: Ok with the count moved in done, which
    // is 0 when the call would block; Closed when recv finds the stream ended
    // (length above 0) or the socket is not open; Error with LastError set.
    NetStatus SendSome(const void* data, size_t length, size_t& done, int flags = 0);
    NetStatus RecvSome(void* buffer, size_t length, size_t& done, int flags = 0);

    // Waits until the socket is ready for events (POLLIN, POLLOUT) or the
    // deadline passes: Ok, Timeout or Error. A wait for POLLIN first sends
    // the acknowledgement of what was received, without delay.
    NetStatus WaitFor(short events, Clock::time_point deadline);

    // Closes the socket. With reset, SO_LINGER is set to zero first so that the
    // peer sees a reset instead of an orderly end. Returns -1 when it was not
    // open, else the result of close.
    int Close(bool reset = false);

private:
    CUniqueFd m_fd;
    int m_lastError = 0;
};
