// The launcher's connection: exact-length sends and receives within a
// time-out, and -1 for every failure.
#include "launcher/ServerSocket.h"

#include "platform/net/TcpListener.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long ElapsedMsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A peer on 127.0.0.1 that accepts one connection and runs a script on it
// once the client has sent its ready byte (ConnectedTo): a script that resets
// the connection at once could otherwise fail the client's connect, which may
// still be completing when the accept returns.
class Peer {
public:
    explicit Peer(std::function<void(CTcpSocket&)> script)
        : m_listener(CTcpListener::Listen("127.0.0.1", 0)),
          m_thread([this, script = std::move(script)] {
              CTcpSocket socket = m_listener.Accept(Clock::now() + milliseconds(5000));
              uint8_t ready = 0;
              if (socket.IsOpen() && socket.RecvAll(&ready, 1, Clock::now() + milliseconds(5000)) == NetStatus::Ok)
                  script(socket);
          })
    {
    }
    ~Peer() { m_thread.join(); }
    uint16_t Port() const { return m_listener.Port(); }

private:
    CTcpListener m_listener;
    std::thread m_thread;
};

std::unique_ptr<CServerSocket> ConnectedTo(const Peer& peer, uint32_t defaultTimeoutMs = 1000)
{
    auto socket = std::make_unique<CServerSocket>();
    socket->SetAddress("127.0.0.1", peer.Port());
    socket->SetDefaultTimeout(defaultTimeoutMs);
    EXPECT_TRUE(socket->Connect());
    const uint8_t ready = 0;
    EXPECT_EQ(socket->Send(&ready, 1, 0, 0), 1);
    return socket;
}

const uint8_t kReply[28] = {'h', 'e', 'a', 'd', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                            0x2a, 0, 0, 0, 1, 0, 0, 0};

TEST(ServerSocket, ReceivesExactLengthsFromAReplyInPieces)
{
    Peer peer([](CTcpSocket& s) {
        for (uint8_t byte : kReply) {
            s.SendAll(&byte, 1, Clock::now() + milliseconds(1000));
            std::this_thread::sleep_for(milliseconds(3));
        }
        uint8_t end;
        s.RecvAll(&end, 1, Clock::now() + milliseconds(2000));
    });
    auto socket = ConnectedTo(peer);
    uint8_t header[20] = {};
    uint8_t body[8] = {};
    EXPECT_EQ(socket->Recv(header, 20, 0, 0), 0);
    EXPECT_EQ(socket->Recv(body, 8, 0, 0), 0);
    EXPECT_EQ(std::memcmp(header, kReply, 20), 0);
    EXPECT_EQ(std::memcmp(body, kReply + 20, 8), 0);
    EXPECT_EQ(socket->Send(kReply, 28, 0, 0), 28);
    socket->Close();
}

TEST(ServerSocket, FailuresAreMinusOneWithinTheirTime)
{
    struct Case {
        const char* name;
        std::function<void(CTcpSocket&)> peer;
        uint32_t timeoutMs;
        long long atLeastMs;
        long long atMostMs;
    };
    const Case cases[] = {
        // The peer waits long enough that a late wake-up on a loaded machine is not taken for its doing.
        {"nothing arrives", [](CTcpSocket&) { std::this_thread::sleep_for(milliseconds(2000)); }, 200, 190, 1500},
        {"arrives after the time-out",
         [](CTcpSocket& s) {
             std::this_thread::sleep_for(milliseconds(2000));
             s.SendAll(kReply, 28, Clock::now() + milliseconds(500));
         },
         200, 190, 1500},
        {"peer closes without a reply", [](CTcpSocket& s) { s.Close(); }, 5000, 0, 500},
        {"peer closes half-way",
         [](CTcpSocket& s) {
             s.SendAll(kReply, 10, Clock::now() + milliseconds(500));
             s.Close();
         },
         5000, 0, 500},
        {"peer resets", [](CTcpSocket& s) { s.Close(true); }, 5000, 0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(c.peer);
        auto socket = ConnectedTo(peer);
        uint8_t buffer[20];
        const auto start = Clock::now();
        EXPECT_EQ(socket->Recv(buffer, 20, c.timeoutMs, 0), -1);
        EXPECT_GE(ElapsedMsSince(start), c.atLeastMs);
        EXPECT_LT(ElapsedMsSince(start), c.atMostMs);
    }
}

TEST(ServerSocket, DefaultTimeOutAppliesWhenZeroIsGiven)
{
    Peer peer([](CTcpSocket&) { std::this_thread::sleep_for(milliseconds(2000)); });
    auto socket = ConnectedTo(peer, 150);
    uint8_t buffer[8];
    const auto start = Clock::now();
    EXPECT_EQ(socket->Recv(buffer, 8, 0, 0), -1);
    EXPECT_GE(ElapsedMsSince(start), 140);
    EXPECT_LT(ElapsedMsSince(start), 1500);
}

TEST(ServerSocket, SendToAResetPeerFailsWithoutKillingTheProcess)
{
    std::promise<void> reset;
    Peer peer([&reset](CTcpSocket& s) {
        s.Close(true);
        reset.set_value();
    });
    auto socket = ConnectedTo(peer);
    // On a busy machine the peer may accept late; all of the sends below
    // would then fit into the socket buffers before the reset arrives.
    ASSERT_EQ(reset.get_future().wait_for(milliseconds(5000)), std::future_status::ready);
    std::this_thread::sleep_for(milliseconds(20));
    std::vector<uint8_t> data(65536, 0x55);
    int result = 0;
    // The first send may still be taken by the kernel; a later one meets the reset.
    for (int i = 0; i < 20 && result != -1; ++i) result = socket->Send(data.data(), static_cast<int>(data.size()), 500, 0);
    EXPECT_EQ(result, -1);
}

TEST(ServerSocket, ClosedSocketFailsAtOnceAndClosesOnce)
{
    Peer peer([](CTcpSocket& s) {
        uint8_t byte;
        // The launcher's close resets the connection.
        EXPECT_EQ(s.RecvAll(&byte, 1, Clock::now() + milliseconds(2000)), NetStatus::Error);
        EXPECT_EQ(s.LastError(), ECONNRESET);
    });
    auto socket = ConnectedTo(peer);
    EXPECT_TRUE(socket->IsConnected());
    EXPECT_EQ(socket->Close(), 0);
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_EQ(socket->Close(), -1);

    uint8_t buffer[8] = {};
    const auto start = Clock::now();
    EXPECT_EQ(socket->Send(buffer, 8, 5000, 0), -1);
    EXPECT_EQ(socket->Recv(buffer, 8, 5000, 0), -1);
    EXPECT_LT(ElapsedMsSince(start), 50);
    EXPECT_EQ(socket->Send(buffer, 0, 0, 0), 0);  // nothing to move
    EXPECT_EQ(socket->Recv(buffer, -1, 0, 0), 0);
}

TEST(ServerSocket, ConnectFailsQuicklyWhenNothingListens)
{
    uint16_t port;
    {
        CTcpListener probe = CTcpListener::Listen("127.0.0.1", 0);
        port = probe.Port();
    }
    CServerSocket socket;
    socket.SetAddress("127.0.0.1", port);
    const auto start = Clock::now();
    EXPECT_FALSE(socket.Connect());
    EXPECT_LT(ElapsedMsSince(start), 500);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_EQ(socket.HostName(), "127.0.0.1");
}

}  // namespace
