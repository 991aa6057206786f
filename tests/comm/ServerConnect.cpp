// Connecting to a server by the address the user typed.
#include "comm/ServerConnect.h"

#include <gtest/gtest.h>

#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "tests/comm/support/WorkerFixture.h"

namespace {

using testserver::Fault;

// Adds an empty list of contacted servers to the worker fixture, which supplies the test server
// and the service used below.
class ServerConnectTest : public WorkerTest {
protected:
    CContactedServerList list;
};

TEST_F(ServerConnectTest, AKnownAddressAnswersWithoutAConnection)
{
    list.AddTail(std::make_unique<CContactedServer>(new CRemoteServer("Known", "known.example", 4300, 0)));
    // The address and port match the stored entry, so the answer comes from the list: the name is
    // returned, nothing is added, and the test server sees no connection.
    const ServerConnectResult result = ConnectToServerAddress(list, "known.example", 4300);
    EXPECT_EQ(result.kind, ServerConnectResult::Connected);
    EXPECT_EQ(result.serverName, "Known");
    EXPECT_FALSE(result.added);
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(ServerConnectTest, ASuccessfulHandshakeStoresTheServerAndItsStandardNames)
{
    // Set before connecting, because the handshake is where the client learns the name it stores.
    server.SetServerName("Central");
    const ServerConnectResult result = ConnectToServerAddress(list, "127.0.0.1", server.Port());
    ASSERT_EQ(result.kind, ServerConnectResult::Connected);
    EXPECT_EQ(result.serverName, "Central");
    EXPECT_TRUE(result.added);
    ASSERT_EQ(list.GetCount(), 1u);
    int32_t id = 0;
    EXPECT_TRUE(service.GetServerIDByName("Central", id));
    // The standard names are looked up under the new server's name, so both must have been stored
    // together with the server.
    EXPECT_TRUE(service.FindNameID("Everyone", "Central", id));
    EXPECT_TRUE(service.FindNameID("Guest", "Central", id));
    // Typing the same address again makes no second entry.
    ConnectToServerAddress(list, "127.0.0.1", server.Port());
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(ServerConnectTest, FailuresAddNothingAndNameTheirCause)
{
    struct Case {
        const char* what;
        std::optional<Fault> fault;
        bool listening;
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"nothing listens", std::nullopt, false, -1, "Can't contact the IP address"},
        {"shutting down", Fault::Error(4000), true, 4000, "Quendra was not able to connect to the Quendra Server"},
        {"full", Fault::Error(3000), true, 3000, "maximum number of client connections"},
        {"other version", Fault::Mark(5), true, 1, "not compatible"},
        {"odd code", Fault::Error(77), true, 77, "Unknown error code from server: 77"},
    };
    for (const Case& c : cases) {
        // Clears the previous row's fault, which could otherwise decide this row's result.
        server.ClearFaults();
        if (c.fault)
            server.SetFault(1, *c.fault);
        // The first row relies on nothing listening on port 1 of the local machine, so the
        // connection is refused and the error is -1.
        const int32_t port = c.listening ? server.Port() : 1;
        const ServerConnectResult result = ConnectToServerAddress(list, "127.0.0.1", port);
        EXPECT_EQ(result.kind, ServerConnectResult::Failed) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        // Only a fragment of the message is compared, so the wording around it may change.
        EXPECT_NE(ServerConnectErrorText(result.error).find(c.text), std::string::npos) << c.what;
        EXPECT_EQ(list.GetCount(), 0u) << c.what;
    }
    // Failed attempts must leave the service's stored servers alone as well as the list.
    EXPECT_EQ(service.CountServers(), 1);  // the fixture's own
}

TEST_F(ServerConnectTest, AnUnresolvableNameIsToldApart)
{
    // The .invalid domain is reserved and never resolves, so the attempt ends at the name lookup
    // and the port is not used.
    const ServerConnectResult result = ConnectToServerAddress(list, "no-such-host.invalid", 4300);
    EXPECT_EQ(result.kind, ServerConnectResult::Unresolved);
}

}  // namespace
