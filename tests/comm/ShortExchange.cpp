/*
 * Tests the two short exchanges with a server, the user name query and the handshake, against a
 * test server on the local machine. The server is given names, users or faults first, then the
 * exchange runs, and the tests check the result code, the output arguments and the request the
 * server recorded. Output arguments start with known values, since several cases require them to
 * stay untouched.
 */
#include "comm/ShortExchange.h"

#include <chrono>

#include <gtest/gtest.h>

#include "tests/comm/support/Elapsed.h"

#include "tests/comm/support/TestServer.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

using namespace std::chrono_literals;
using testserver::CTestServer;
using testserver::Fault;

class ShortExchangeTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a server.
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    int Query(const std::string& user, uint8_t& found, std::string& text)
    {
        return m_exchange.QueryName("127.0.0.1", m_server.Port(), "CLIENT", user, found, text);
    }

    int Handshake(std::string& name, int32_t& email)
    {
        CTcpSocket socket = CTcpSocket::Connect("127.0.0.1", m_server.Port(), 2s);
        // EXPECT is used because ASSERT returns without a value, which a function returning int
        // cannot do.
        EXPECT_TRUE(socket.IsOpen());
        return m_exchange.Handshake(socket, "CLIENT", name, email);
    }

    CTestServer m_server;
    CShortExchange m_exchange;
};

TEST_F(ShortExchangeTest, QueryNameRequestAndAnswers)
{
    m_server.SetUser("alice", "pw1");
    uint8_t found = 0;
    std::string text = "before";
    EXPECT_EQ(Query("alice", found, text), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(text, "pw1");

    // Taken before the second query, so it holds one request. Its length of 46 is a 40-byte
    // header, a length byte and five characters.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].totalLength, 46);
    EXPECT_EQ(requests[0].tag, wire::kTagIsName);
    EXPECT_EQ(requests[0].command, 2);
    EXPECT_EQ(requests[0].bodyKind, 1);
    EXPECT_EQ(requests[0].body, Bytes().U8(5).Raw("alice").Get());

    found = 0;
    // An unknown user gives 2, which is distinct from the 0 of a failed exchange, and the text
    // from the first query stays.
    EXPECT_EQ(Query("nobody", found, text), 2);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(text, "pw1");
}

TEST_F(ShortExchangeTest, KnownUserWithEmptyTextLeavesTheTextAlone)
{
    m_server.SetUser("bob", "");
    uint8_t found = 0;
    std::string text = "kept";
    EXPECT_EQ(Query("bob", found, text), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(text, "kept");
}

TEST_F(ShortExchangeTest, QueryNameFailures)
{
    uint8_t found = 0;
    std::string text;
    // An error reply, a broken connection and an impossible length all give the same 0. Times(1)
    // limits each fault to one query.
    m_server.SetFault(2, Fault::Error(4000).Times(1));
    EXPECT_EQ(Query("alice", found, text), 0);
    m_server.SetFault(2, Fault::ResetAfter(8).Times(1));
    EXPECT_EQ(Query("alice", found, text), 0);
    m_server.SetFault(2, Fault::TotalLength(3).Times(1));
    EXPECT_EQ(Query("alice", found, text), 0);

    // A server that never answers: the exchange gives up at the reply limit.
    m_exchange.SetReplyLimit(1s);
    m_server.SetFault(2, Fault::Silent().Times(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Query("alice", found, text), 0);
    // The lower bound shows that the full limit is waited out; the upper one leaves slack for a
    // slow machine.
    EXPECT_GE(SecondsSince(start), 1.0);
    EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(ShortExchangeTest, UnresolvableHostShowsTheMessage)
{
    // Must exist before the query, as it records the message the exchange shows.
    CScriptedPrompt prompt;
    uint8_t found = 0;
    std::string text;
    EXPECT_EQ(m_exchange.QueryName("", m_server.Port(), "CLIENT", "alice", found, text), 0);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "Unrecognizable IP address.");
}

TEST_F(ShortExchangeTest, HandshakeTakesNameAndMailFlag)
{
    m_server.SetServerName("Central");
    m_server.SetEmailConfigured(true);
    std::string name = "old";
    int32_t email = 0;
    EXPECT_EQ(Handshake(name, email), 0);
    EXPECT_EQ(name, "Central");
    EXPECT_EQ(email, 1);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].totalLength, 48);
    EXPECT_EQ(requests[0].body, Bytes().Raw("mNvS").Raw("ppac").Get());

    // name still holds "Central" from the first handshake. An empty server name must not overwrite
    // it, while the mail flag is updated to 0.
    m_server.SetServerName("");
    m_server.SetEmailConfigured(false);
    EXPECT_EQ(Handshake(name, email), 0);
    EXPECT_EQ(name, "Central");
    EXPECT_EQ(email, 0);
}

TEST_F(ShortExchangeTest, HandshakeResults)
{
    struct Case {
        const char* name;
        Fault fault;
        int expected;
    };
    // Codes sent by the server pass through unchanged. The handshake's own results are 1 for a
    // foreign protocol mark, 2 for a missing body and -1 for a lost connection.
    const std::vector<Case> cases = {
        {"another protocol version", Fault::Mark(11), 1},
        {"no body", Fault::TotalLength(0), 2},
        {"too many connections", Fault::Error(3000), 3000},
        {"shutting down", Fault::Error(4000), 4000},
        {"reset", Fault::ResetAfter(25), -1},
    };
    for (const auto& c : cases) {
        m_server.SetFault(1, c.fault);
        std::string name;
        int32_t email = 0;
        EXPECT_EQ(Handshake(name, email), c.expected) << c.name;
    }

    // Shortened so that the silent server costs a second. Running out of time gives -2, apart from
    // the -1 of a reset.
    m_exchange.SetReplyLimit(1s);
    m_server.SetFault(1, Fault::Silent());
    std::string name;
    int32_t email = 0;
    EXPECT_EQ(Handshake(name, email), -2);
}

}  // namespace
