/*
 * Runs the client and server sockets over real loopback TCP connections and checks their return
 * codes, their connected state and how long a blocked call lasts. The SocketPair fixture connects
 * a client and accepts its peer, and a test then makes that peer send, close, reset or stay
 * silent. Small subclasses override the socket's hooks to count calls or to break off a wait.
 * Elapsed times are checked against bounds, so a call that fails for the wrong reason, such as a
 * time-out in place of a lost connection, is noticed. The last test draws sequence numbers from
 * two threads.
 */
#include "comm/QDPSocket.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/comm/support/Elapsed.h"

#include "model/SequenceNumber.h"
#include "platform/net/TcpListener.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A listener on 127.0.0.1 and a client socket connected to it.
class SocketPair : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which the client then reads from the listener.
    // Connect can finish before Accept is called because the listening socket queues the
    // connection, so one thread is enough for both ends.
    void SetUp() override
    {
        m_listener = CTcpListener::Listen("127.0.0.1", 0);
        ASSERT_TRUE(m_listener.IsOpen());
        m_client = std::make_unique<CountingClient>("127.0.0.1", m_listener.Port(), 1);
        ASSERT_EQ(m_client->Connect(false), 0);
        m_peer = m_listener.Accept(Clock::now() + 5s);
        ASSERT_TRUE(m_peer.IsOpen());
    }

    struct CountingClient : CQDPClientSocket {
        using CQDPClientSocket::CQDPClientSocket;
        void OnIdle() override { ++idles; }
        std::atomic<int> idles{0};
    };

    CTcpListener m_listener;
    std::unique_ptr<CountingClient> m_client;
    CTcpSocket m_peer;
};

// With a length of 0 the buffer may even be null. The idle count of 0 shows that none of the three
// calls entered the waiting loop.
TEST_F(SocketPair, EmptySendAndReceiveReturnAtOnce)
{
    EXPECT_EQ(m_client->Send("x", 0), 0);
    EXPECT_EQ(m_client->ReceiveExact(nullptr, 0), 0);
    EXPECT_EQ(m_client->Receive(nullptr, 0), 0);
    EXPECT_EQ(m_client->idles.load(), 0);
}

TEST_F(SocketPair, BytesTravelBothWays)
{
    const char request[] = "hello";
    ASSERT_GE(m_client->Send(request, 5), 0);
    char got[5];
    ASSERT_EQ(m_peer.RecvAll(got, 5, Clock::now() + 5s), NetStatus::Ok);
    EXPECT_EQ(std::string(got, 5), "hello");

    ASSERT_EQ(m_peer.SendAll("world!", 6, Clock::now() + 5s), NetStatus::Ok);
    char reply[6];
    EXPECT_EQ(m_client->ReceiveExact(reply, 6, 5), 0);
    EXPECT_EQ(std::string(reply, 6), "world!");
}

TEST_F(SocketPair, ResetByPeerIsAConnectionError)
{
    m_peer.Close(true);
    char buffer[4];
    EXPECT_EQ(m_client->ReceiveExact(buffer, 4, 5), -1);
    EXPECT_FALSE(m_client->IsConnected());
    EXPECT_FALSE(m_client->HasSocket());
    // The failed receive has already dropped the socket, so there is nothing left to close and
    // Close reports -1.
    EXPECT_EQ(m_client->Close(), -1);
}

// Two of the four bytes arrive and then the stream ends. The missing two can never come, so the
// call must fail on the end of the stream: with kNoTimeLimit no time-out would ever end the wait.
TEST_F(SocketPair, OrderlyCloseWhileBytesAreOwedFailsAtOnceEvenWithoutLimit)
{
    ASSERT_EQ(m_peer.SendAll("ab", 2, Clock::now() + 5s), NetStatus::Ok);
    m_peer.Close();
    char buffer[4];
    const auto start = Clock::now();
    EXPECT_EQ(m_client->ReceiveExact(buffer, 4, CQDPSocket::kNoTimeLimit), -1);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_FALSE(m_client->IsConnected());
}

TEST_F(SocketPair, SilentPeerRunsOutTheWholeSecondTimeOut)
{
    char buffer[4];
    const auto start = Clock::now();
    EXPECT_EQ(m_client->ReceiveExact(buffer, 4, 1), -1);
    const double elapsed = SecondsSince(start);
    EXPECT_GT(elapsed, 1.0);
    EXPECT_LE(elapsed, 2.5);
    // A time-out is not a lost connection.
    EXPECT_TRUE(m_client->IsConnected());
    // Waiting polls in slices and idles between them; it does not spin.
    EXPECT_GT(m_client->idles.load(), 5);
    // A wait of at least one second with fewer than 200 idles means that the slices average more
    // than 5 ms.
    EXPECT_LT(m_client->idles.load(), 200);
}

// kNoTimeLimit works differently here than in ReceiveExact: Receive looks once, idles once and
// returns 0 when nothing is there, while ReceiveExact goes on waiting for its full length.
TEST_F(SocketPair, NoWaitReceiveOnAnIdleConnectionIdlesOnceAndReturnsZero)
{
    char buffer[4];
    EXPECT_EQ(m_client->Receive(buffer, 4, CQDPSocket::kNoTimeLimit), 0);
    EXPECT_EQ(m_client->idles.load(), 1);
    ASSERT_EQ(m_peer.SendAll("xy", 2, Clock::now() + 5s), NetStatus::Ok);
    // Receive returns what has arrived, here 2 bytes, and does not wait to fill the 4 asked for.
    EXPECT_EQ(m_client->Receive(buffer, 4, 5), 2);
}

TEST_F(SocketPair, SendToAClosedPeerFailsAsAConnectionError)
{
    m_peer.Close(true);
    std::vector<char> data(1 << 20, 'x');
    const auto start = Clock::now();
    int result = 0;
    // The system may take early data into its own buffers before the reset shows, so one
    // successful Send proves nothing. Up to ten blocks of 1 MiB are sent until one fails.
    for (int i = 0; i < 10 && result != -1; ++i)
        result = m_client->Send(data.data(), static_cast<int32_t>(data.size()), 5);
    EXPECT_EQ(result, -1);
    // Staying under the 5 second limit of a single Send shows that the failure came from the
    // connection and not from a time-out.
    EXPECT_LT(SecondsSince(start), 4.0);
    EXPECT_FALSE(m_client->IsConnected());
    // Nothing left to send on.
    EXPECT_EQ(m_client->Send("x", 1, 5), -1);
}

TEST_F(SocketPair, IdleHookMayAbandonAWait)
{
    struct Abandoning : CQDPClientSocket {
        using CQDPClientSocket::CQDPClientSocket;
        void OnIdle() override { SetConnected(false); }
    };
    // This second client connects to the fixture's listener and is never accepted. It stays in the
    // listener's queue, so no byte arrives and only the idle hook can end the wait.
    Abandoning client("127.0.0.1", m_listener.Port(), 30);
    ASSERT_EQ(client.Connect(false), 0);
    char buffer[4];
    const auto start = Clock::now();
    EXPECT_EQ(client.ReceiveExact(buffer, 4, CQDPSocket::kNoTimeLimit), -1);
    EXPECT_LT(SecondsSince(start), 1.0);
}

// Counts the connect hooks in place of their usual work. WaitForConnect returns 0 at once, so
// Connect(true) can run on a single thread without anyone there to wake it.
struct ConnectRecorder : CQDPClientSocket {
    using CQDPClientSocket::CQDPClientSocket;
    int WaitForConnect() override
    {
        ++waits;
        return 0;
    }
    void SignalConnect() override { ++signals; }
    void HandleConnect() override { ++handles; }
    std::atomic<int> waits{0}, signals{0}, handles{0};
};

TEST(QDPClientSocket, UnresolvableHostIsReportedThroughHandleConnect)
{
    ConnectRecorder socket("", 1, 2);  // resolves nowhere, without asking a name server
    EXPECT_EQ(socket.Connect(false), -1);
    EXPECT_EQ(socket.handles.load(), 1);
    EXPECT_EQ(socket.signals.load(), 0);
    EXPECT_FALSE(socket.IsConnected());
}

TEST(QDPClientSocket, RefusedConnectWithWaiterSignalsOnce)
{
    // The probe listener closes at the end of the inner block, which leaves a port number that was
    // just free and has no listener, so connecting to it is refused.
    uint16_t port = 0;
    {
        CTcpListener probe = CTcpListener::Listen("127.0.0.1", 0);
        port = probe.Port();
    }
    ConnectRecorder socket("127.0.0.1", port, 2);
    EXPECT_EQ(socket.Connect(true), -1);
    EXPECT_EQ(socket.signals.load(), 1);
    EXPECT_EQ(socket.waits.load(), 1);
    // With Connect(true) the failure is passed on by the signal and the wait alone; HandleConnect
    // belongs to the Connect(false) case tested above.
    EXPECT_EQ(socket.handles.load(), 0);
}

TEST(QDPClientSocket, DisconnectIsIdempotent)
{
    CTcpListener listener = CTcpListener::Listen("127.0.0.1", 0);
    ConnectRecorder socket("127.0.0.1", listener.Port(), 2);
    ASSERT_EQ(socket.Connect(true), 0);
    EXPECT_EQ(socket.signals.load(), 1);
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_EQ(socket.Disconnect(), 0);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_FALSE(socket.HasSocket());
    // A second Disconnect still returns 0, whereas Close on a socket already lost returns -1.
    EXPECT_EQ(socket.Disconnect(), 0);
}

TEST(QDPServerSocket, AcceptWithoutPeerGivesUpAfterTheTimeOut)
{
    CQDPServerSocket server(0, 1, "127.0.0.1");
    ASSERT_TRUE(server.Listen());
    const auto start = Clock::now();
    EXPECT_FALSE(server.Accept());
    const double elapsed = SecondsSince(start);
    EXPECT_GT(elapsed, 1.0);
    EXPECT_LE(elapsed, 2.5);
}

TEST(QDPServerSocket, AcceptedPeerBecomesTheDataSocket)
{
    CQDPServerSocket server(0, 5, "127.0.0.1");
    ASSERT_TRUE(server.Listen());
    // The server was made with port 0, so GetPort must give the port the system chose; the client
    // below depends on it.
    ASSERT_NE(server.GetPort(), 0);
    CQDPClientSocket client("127.0.0.1", server.GetPort(), 5);
    ASSERT_EQ(client.Connect(false), 0);
    ASSERT_TRUE(server.Accept());
    EXPECT_TRUE(server.IsConnected());
    ASSERT_GE(client.Send("ping", 4), 0);
    char buffer[4];
    EXPECT_EQ(server.ReceiveExact(buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(server.CloseListener(), 0);
    EXPECT_EQ(server.CloseListener(), -1);
}

TEST(SequenceNumberAcrossThreads, TwoThreadsGetDistinctConsecutiveValues)
{
    // The base is drawn before the threads start, so the 2000 values they draw must be base + 1 to
    // base + 2000. Once sorted, a duplicate or a gap puts some value out of its place. This holds
    // only while nothing else in the process draws a number.
    const uint32_t base = NextSequenceNumber();
    std::vector<uint32_t> a, b;
    std::thread first([&] {
        for (int i = 0; i < 1000; ++i)
            a.push_back(NextSequenceNumber());
    });
    std::thread second([&] {
        for (int i = 0; i < 1000; ++i)
            b.push_back(NextSequenceNumber());
    });
    // Each thread fills a vector of its own without a lock, so both must be joined before the
    // vectors are read.
    first.join();
    second.join();
    std::vector<uint32_t> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], base + 1 + i);
}

}  // namespace
