// The protocol sockets every connection of the client runs over: a connected
// IPv4 stream with send-all, receive and receive-exact bounded by a time-out
// in whole seconds, a client socket that connects by host name or dotted
// address, and a server socket that listens and accepts one peer.
//
// Time-outs: 0 means the socket's default, kNoTimeLimit none. An operation
// gives up once more whole seconds than the time-out have passed since it
// started, checked after an attempt that could not complete, never before the
// first. Waits are polls on the time that remains, cut into slices after each
// of which OnIdle runs; a derived OnIdle may clear the connected flag to
// abandon the call.
//
// A reset, a broken pipe, a bad descriptor or a peer that ends the stream
// while bytes are owed is a connection error: the connected flag is cleared,
// the socket closed and the call returns -1 at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

class CQDPSocket {
public:
    static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;
    // How long one wait lasts before OnIdle runs.
    static constexpr std::chrono::milliseconds kIdleSlice{50};

    CQDPSocket(int32_t port, uint32_t timeout);
    virtual ~CQDPSocket();
    CQDPSocket(const CQDPSocket&) = delete;
    CQDPSocket& operator=(const CQDPSocket&) = delete;

    // Runs whenever a send, receive or accept has to wait.
    virtual void OnIdle() {}

    // Abortive close of the data socket (unsent data is dropped). The result
    // of close, -1 when there was no socket. The connected flag is untouched.
    int Close();

    // Sends all length bytes: -1 on failure, else a non-negative value. A
    // length of 0 or less returns 0 at once.
    int Send(const void* data, int32_t length, uint32_t timeout = 0, int flags = 0);
    // One read of at most size bytes: the count read, 0 when kNoTimeLimit was
    // given and nothing is there yet, -1 on failure (also when the peer ended
    // the stream).
    int Receive(void* buffer, int32_t size, uint32_t timeout = 0, int flags = 0);
    // Reads exactly size bytes: 0, or -1 on failure. kNoTimeLimit waits
    // without limit but still ends when the peer goes away.
    int ReceiveExact(void* buffer, int32_t size, uint32_t timeout = 0, int flags = 0);

    bool IsConnected() const { return m_connected.load(); }
    void SetConnected(bool connected) { m_connected.store(connected); }
    uint32_t GetTimeout() const { return m_timeout; }
    void SetTimeout(uint32_t timeout) { m_timeout = timeout; }
    int32_t GetPort() const { return m_port; }
    bool HasSocket() const { return m_socket.IsOpen(); }
    // errno of the last failed system call.
    int LastError() const { return m_socket.LastError() ? m_socket.LastError() : m_lastError; }

protected:
    using Clock = CTcpSocket::Clock;

    // The moment at which an operation started now with timeout gives up;
    // Clock::time_point::max() for no limit.
    Clock::time_point Deadline(uint32_t timeout) const;
    // Clears the connected flag and closes the socket.
    void Drop();
    // Reads what is there, waiting until the deadline for at least one byte:
    // the count, -1 on failure, 0 when once is set and nothing is there.
    int ReceiveSome(void* buffer, size_t size, Clock::time_point deadline, int flags, bool once);
    // Drops the connection when status says it is gone; true then.
    bool LostConnection(NetStatus status);
    // Waits for events (none: just pauses) until the next idle slice or the
    // deadline, then runs OnIdle. False when the call is to give up: the deadline passed, the
    // connected flag is clear, or the wait failed.
    bool WaitThenIdle(short events, Clock::time_point deadline);

    CTcpSocket m_socket;
    std::atomic<bool> m_connected{false};
    int32_t m_port;
    uint32_t m_timeout;
    int m_lastError = 0;
};

class CQDPClientSocket : public CQDPSocket {
public:
    CQDPClientSocket(std::string host, int32_t port, uint32_t timeout);
    ~CQDPClientSocket() override;

    // Connects to host:port (waiting at most the time-out, 30 s without
    // one): 0, or -1 on failure. A host that does not resolve calls only
    // HandleConnect. Otherwise, with withWaiter, a thread runs
    // WaitForConnect during the attempt and SignalConnect runs after it; a
    // failed connect calls SignalConnect in either case. The waiter has ended
    // when Connect returns.
    int Connect(bool withWaiter);
    // Closes the socket when connected or a connect is pending and clears
    // both flags. Returns 0.
    virtual int Disconnect();
    virtual int WaitForConnect() { return 0; }
    virtual void SignalConnect() {}
    virtual void HandleConnect() {}

    bool IsConnectPending() const { return m_connectPending.load(); }
    void SetConnectPending(bool pending) { m_connectPending.store(pending); }
    const std::string& GetHost() const { return m_host; }

private:
    std::atomic<bool> m_connectPending{false};
    std::string m_host;
};

class CQDPServerSocket : public CQDPSocket {
public:
    // Port 0 picks a free one (see GetPort after Listen). The listener binds
    // every interface unless bindAddress names one.
    CQDPServerSocket(int32_t port, uint32_t timeout, std::string bindAddress = "0.0.0.0");
    ~CQDPServerSocket() override;

    // True when the listening socket is bound, listening and non-blocking.
    bool Listen();
    // True when a peer was accepted within the time-out; it becomes the data
    // socket.
    bool Accept();
    int CloseListener();

private:
    CTcpListener m_listener;
    std::string m_bindAddress;
};
