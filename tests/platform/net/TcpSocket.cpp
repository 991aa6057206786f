// POSIX stream sockets: exact-length transfers bounded by a deadline, waits
// that sleep in poll, errors instead of SIGPIPE, close-on-exec descriptors.
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Gives an absolute point on the steady clock, so a transfer that polls several times is still
// bounded by one limit, and setting the system time does not move it.
Clock::time_point In(int ms)
{
    return Clock::now() + milliseconds(ms);
}

// A connected pair over 127.0.0.1.
struct Pair {
    // Port 0 lets the system choose a free port, which the constructor reads back with Port(), so
    // test runs side by side do not collide.
    CTcpListener listener = CTcpListener::Listen("127.0.0.1", 0);
    CTcpSocket client;
    CTcpSocket server;

    Pair()
    {
        int error = 0;
        // One thread can connect first and accept afterwards: the kernel completes the connection
        // in the listener's queue. A failure shows as a socket that is not open.
        client = CTcpSocket::Connect("127.0.0.1", listener.Port(), milliseconds(1000), &error);
        server = listener.Accept(In(1000));
    }
};

// std::clock counts the processor time of the whole process. A thread asleep in poll adds next to
// nothing, so a low figure beside a long wait rules out a busy loop.
double CpuMs(std::clock_t since)
{
    return 1000.0 * double(std::clock() - since) / CLOCKS_PER_SEC;
}

TEST(TcpSocket, MovesLargeBuffersBothWays)
{
    Pair pair;
    ASSERT_TRUE(pair.client.IsOpen());
    ASSERT_TRUE(pair.server.IsOpen());
    std::vector<uint8_t> sent(4 << 20);
    // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts each 4096-byte block. Byte 0 is
    // 0 and byte 4096 is 1, so swapped or repeated blocks show.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    std::vector<uint8_t> received(sent.size());
    // The reader needs its own thread: 4 MiB can exceed what the socket buffers hold, and SendAll
    // would then wait for a reader that never starts.
    std::thread reader([&] { EXPECT_EQ(pair.server.RecvAll(received.data(), received.size(), In(5000)), NetStatus::Ok); });
    EXPECT_EQ(pair.client.SendAll(sent.data(), sent.size(), In(5000)), NetStatus::Ok);
    reader.join();
    EXPECT_EQ(received, sent);
}

TEST(TcpSocket, WaitsEndAtTheDeadlineWithoutSpinning)
{
    Pair pair;
    uint8_t byte;
    std::clock_t cpu = std::clock();
    auto start = Clock::now();
    EXPECT_EQ(pair.client.RecvAll(&byte, 1, In(300)), NetStatus::Timeout);
    EXPECT_GE(Clock::now() - start, milliseconds(300));
    EXPECT_LT(CpuMs(cpu), 50.0);

    // A peer that does not read: the send buffers fill, then the deadline passes.
    std::vector<uint8_t> big(32 << 20);
    // Both baselines are taken again for the second wait. Its processor limit is higher, because
    // filling the send buffers costs copying before the sleep begins.
    cpu = std::clock();
    start = Clock::now();
    EXPECT_EQ(pair.client.SendAll(big.data(), big.size(), In(300)), NetStatus::Timeout);
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    EXPECT_LT(CpuMs(cpu), 150.0);
}

TEST(TcpSocket, PeerEndingTheStreamWhileBytesAreOwedIsReportedAtOnce)
{
    Pair pair;
    const uint8_t some[3] = {1, 2, 3};
    ASSERT_EQ(pair.server.SendAll(some, 3, In(500)), NetStatus::Ok);
    pair.server.Close();
    uint8_t buffer[8];
    auto start = Clock::now();
    // Three of eight bytes arrive before the stream ends. The answer has to be Closed, and well
    // before the 5 second deadline, so it cannot come from a time-out.
    EXPECT_EQ(pair.client.RecvAll(buffer, 8, In(5000)), NetStatus::Closed);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
}

TEST(TcpSocket, SendToAResetPeerIsAnErrorNotSigpipe)
{
    Pair pair;
    pair.server.Close(true);
    // Leaves time for the reset to reach the client before the first send.
    std::this_thread::sleep_for(milliseconds(50));
    std::vector<uint8_t> data(65536);
    NetStatus status = NetStatus::Ok;
    // A send may still succeed into the local buffer before the error surfaces, so up to 20 are
    // tried and the first status other than Ok ends the loop.
    for (int i = 0; i < 20 && status == NetStatus::Ok; ++i) status = pair.client.SendAll(data.data(), data.size(), In(500));
    EXPECT_EQ(status, NetStatus::Error);
    EXPECT_TRUE(pair.client.LastError() == EPIPE || pair.client.LastError() == ECONNRESET) << pair.client.LastError();
}

TEST(TcpSocket, DescriptorsAreCloseOnExec)
{
    Pair pair;
    // The three descriptors come from listening, connecting and accepting. An accepted descriptor
    // does not take the flag over from its listener, so it needs its own check.
    for (int fd : {pair.listener.Fd(), pair.client.Fd(), pair.server.Fd()}) {
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    }
}

TEST(TcpSocket, ConnectReportsRefusalAndClosedSocketsRefuseWork)
{
    uint16_t port;
    {
        // The probe finds a free port and is destroyed with the block, so the connect below meets
        // a port without a listener.
        CTcpListener probe = CTcpListener::Listen("127.0.0.1", 0);
        port = probe.Port();
    }
    int error = 0;
    CTcpSocket socket = CTcpSocket::Connect("127.0.0.1", port, milliseconds(500), &error);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(error, ECONNREFUSED);
    uint8_t byte = 0;
    EXPECT_EQ(socket.SendAll(&byte, 1, In(100)), NetStatus::Closed);
    EXPECT_EQ(socket.RecvAll(&byte, 1, In(100)), NetStatus::Closed);
    EXPECT_EQ(socket.Close(), -1);
}

}  // namespace

namespace {

// A peer that writes its answer in two small writes (a header, then a body)
// holds the second until the first is acknowledged (Nagle's algorithm). The
// reader acknowledges what came before it waits for the rest, so the answer
// does not wait out its delayed acknowledgement (40 ms or more) each time.
TEST(TcpSocket, AnAnswerWrittenInPiecesDoesNotWaitForADelayedAcknowledgement)
{
    Pair pair;
    ASSERT_TRUE(pair.client.IsOpen());
    ASSERT_TRUE(pair.server.IsOpen());
    const uint8_t request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t header[20] = {9};
    const uint8_t body[8] = {7};
    int slow = 0;
    std::string times;
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(pair.client.SendAll(request, sizeof request, In(1000)), NetStatus::Ok);
        uint8_t got[sizeof request];
        ASSERT_EQ(pair.server.RecvAll(got, sizeof got, In(1000)), NetStatus::Ok);
        const auto start = Clock::now();
        // Neither write waits: the kernel holds the body back.
        ASSERT_EQ(pair.server.SendAll(header, sizeof header, In(1000)), NetStatus::Ok);
        ASSERT_EQ(pair.server.SendAll(body, sizeof body, In(1000)), NetStatus::Ok);
        uint8_t answer[sizeof header + sizeof body];
        // The header is read alone so that the second RecvAll has to wait for the body, the wait a
        // delayed acknowledgement would lengthen.
        ASSERT_EQ(pair.client.RecvAll(answer, sizeof header, In(1000)), NetStatus::Ok);
        ASSERT_EQ(pair.client.RecvAll(answer + sizeof header, sizeof body, In(1000)), NetStatus::Ok);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        times += std::to_string(took) + " ";
        // 30 ms lies well above a loopback exchange and below the 40 ms delay, so a round counts
        // as slow only when something held it up.
        slow += took >= 30 ? 1 : 0;
    }
    // A busy machine may hold a round up now and then, never most of them.
    EXPECT_LE(slow, 3) << "rounds' times in ms: " << times;
}

TEST(TcpSocketSingleAttempts, ReportWouldBlockDataAndTheEndOfTheStream)
{
    Pair pair;
    ASSERT_TRUE(pair.client.IsOpen());
    ASSERT_TRUE(pair.server.IsOpen());
    char buffer[8];
    // Starts at a value no call here yields, so the 0 below proves that RecvSome wrote it.
    size_t done = 99;
    EXPECT_EQ(pair.client.RecvSome(buffer, sizeof buffer, done), NetStatus::Ok);
    EXPECT_EQ(done, 0u);  // nothing yet: would block

    EXPECT_EQ(pair.server.SendSome("abc", 3, done), NetStatus::Ok);
    EXPECT_EQ(done, 3u);
    ASSERT_EQ(pair.client.WaitFor(POLLIN, In(1000)), NetStatus::Ok);
    EXPECT_EQ(pair.client.RecvSome(buffer, sizeof buffer, done), NetStatus::Ok);
    EXPECT_EQ(done, 3u);

    pair.server.Close();
    // The end of the stream also makes a socket readable, so this wait returns Ok. RecvSome then
    // tells it from "nothing yet", which is Ok with a count of 0.
    ASSERT_EQ(pair.client.WaitFor(POLLIN, In(1000)), NetStatus::Ok);
    EXPECT_EQ(pair.client.RecvSome(buffer, sizeof buffer, done), NetStatus::Closed);
}

TEST(TcpSocketResolve, DottedAddressesStandAndEmptyNamesResolveNowhere)
{
    EXPECT_EQ(CTcpSocket::ResolveIPv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(CTcpSocket::ResolveIPv4(""), "");
}

TEST(TcpListenerAccept, TimeOutAndFailureAreToldApart)
{
    CTcpListener listener = CTcpListener::Listen("127.0.0.1", 0);
    // Starts at -1 so that the 0 after the time-out proves Accept stored it; that 0 in turn makes
    // the non-zero value after Close meaningful.
    int error = -1;
    EXPECT_FALSE(listener.Accept(In(20), &error).IsOpen());
    EXPECT_EQ(error, 0);
    listener.Close();
    EXPECT_FALSE(listener.Accept(In(20), &error).IsOpen());
    EXPECT_NE(error, 0);
}

}  // namespace
