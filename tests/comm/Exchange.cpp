/*
 * Drives an exchange area through real request and reply rounds over a loopback socket against an
 * in-process test server. A test sets counters, contacts, locks or a fault on the server, sends a
 * command built by the wire functions, then decodes the reply body the area holds and compares it
 * with what the server recorded. The area keeps one reply body at a time, so a test reads it
 * before the next command goes out. Failures come back as three exceptions: an error reply from
 * the server, a reply that breaks the format, and a lost connection.
 */
#include "comm/Exchange.h"

#include <chrono>

#include <gtest/gtest.h>

#include "tests/comm/support/Elapsed.h"

#include "comm/QDPSocket.h"
#include "comm/Replies.h"
#include "comm/Requests.h"
#include "model/DateTime.h"
#include "tests/comm/support/ObjectForms.h"
#include "tests/comm/support/TestServer.h"
#include "tests/model/StreamFixture.h"

namespace {

using namespace std::chrono_literals;
using testserver::CTestServer;
using testserver::Fault;

using testforms::EventForm;
using testforms::EventFormSize;
using testforms::LongPerson;
using testforms::ShortName;

// An event as the client sends it, its agenda of agendaSize bytes.
ByteVector EventBytes(const std::string& uniqueID, size_t agendaSize = 2)
{
    // Revision 0 goes out because the server numbers events itself; the names are in the short
    // form.
    return EventForm(uniqueID, 0, ShortName("ann"), ShortName("ann"), agendaSize);
}

// The same as the server keeps it.
ByteVector StoredEventBytes(const std::string& uniqueID, int32_t revision, size_t agendaSize = 2)
{
    // Differs from the sent bytes in the revision and the two names, so a stored event is compared
    // with this form and not with what the client sent.
    return EventForm(uniqueID, revision, LongPerson("ann"), LongPerson("ann"), agendaSize);
}

// The agenda size that makes a create request of total bytes in all.
size_t AgendaForRequest(const std::string& uniqueID, size_t total)
{
    // Solves total = 40 + 4 + form + agenda: 40 is the bare request header, 4 what the create body
    // adds to the event. For 30000 the form and its agenda share 29956 bytes. The arithmetic is
    // unsigned, so a total smaller than the fixed part would wrap to a huge size.
    return total - 40 - 4 - EventFormSize(uniqueID, 0);
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be running before its port is read. A failed assertion here keeps the
        // test body from running.
        ASSERT_TRUE(m_server.Start());
        m_socket = std::make_unique<CQDPClientSocket>("127.0.0.1", m_server.Port(), 2);
        ASSERT_EQ(m_socket->Connect(false), 0);
    }

    void Run(const wire::Command& command, const wire::Body& body = {})
    {
        // Exceptions pass through to the test, so a plain Run also checks that the exchange did
        // not fail.
        m_area.Exchange(*m_socket, command, body, m_clientID);
    }

    // Declared before the socket, so it is destroyed after it: the client end closes while the
    // server still exists.
    CTestServer m_server;
    std::unique_ptr<CQDPClientSocket> m_socket;
    CExchangeArea m_area;
    std::string m_clientID = "00AABBCCDDEE";
};

TEST_F(ExchangeTest, CountersRequestIsFortyEightBytesAndItsReplyDecodes)
{
    m_server.SetCounter(testserver::kEvents, 7);
    m_server.SetCounter(testserver::kReminders, 3);
    Run(wire::kChangeCounters, wire::ChangeCountersBody());
    const wire::ChangeCounters counters = wire::DecodeChangeCounters(m_area.Body());
    EXPECT_EQ(counters.events, 7);
    EXPECT_EQ(counters.reminders, 3);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mark, 2);
    // The 40-byte header plus two four-character codes, "scvs" and "ppac": 40 + 8 = 48.
    EXPECT_EQ(requests[0].totalLength, 48);
    EXPECT_EQ(requests[0].clientID, m_clientID);
    EXPECT_EQ(requests[0].tag, wire::kTagGetData);
    EXPECT_EQ(requests[0].command, 5);
    EXPECT_EQ(requests[0].commandAgain, 5);
    EXPECT_EQ(requests[0].bodyKind, 1);
    EXPECT_EQ(requests[0].body, Bytes().Raw("scvs").Raw("ppac").Get());
}

TEST_F(ExchangeTest, HeartbeatIsABareHeader)
{
    Run(wire::kHeartbeat);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].totalLength, 40);
    EXPECT_TRUE(requests[0].body.empty());
}

TEST_F(ExchangeTest, ErrorReplyCarriesTheServerCodeAndKeepsTheConnection)
{
    // Faults are keyed by command number, here 4 for closing a session; the heartbeat below has
    // another number.
    m_server.SetFault(4, Fault::Error(3000).Times(1));
    try {
        Run(wire::kCloseSession, wire::SessionBody("ann"));
        // Reached if nothing was thrown; without it a missing error would pass unnoticed.
        FAIL();
    } catch (const CServerError& error) {
        EXPECT_EQ(error.Code(), 3000);
    }
    // The caller decides whether to give the connection up; it still works.
    Run(wire::kHeartbeat);
}

TEST_F(ExchangeTest, BrokenRepliesEndTheExchangeAsFailures)
{
    struct Case {
        const char* name;
        Fault fault;
        bool badReply;  // else a lost connection
    };
    // The lengths try both ends of the check: 0 and 12 are too short, while 0x7FFFFFF0
    // (2,147,483,632) is still positive as a signed 32-bit number, so a test for negative lengths
    // would not stop it. The resets cut the reply off after 10 and after 30 bytes.
    const std::vector<Case> cases = {
        {"another reply mark", Fault::Mark(11), true},
        {"total length 0", Fault::TotalLength(0), true},
        {"total length below the header", Fault::TotalLength(12), true},
        {"total length beyond the cap", Fault::TotalLength(0x7FFFFFF0), true},
        {"reset inside the header", Fault::ResetAfter(10), false},
        {"reset inside the body", Fault::ResetAfter(30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new socket for each case, since a failed exchange leaves its socket disconnected. The
        // area is shared, which also shows that one failure does not spoil the next exchange.
        CQDPClientSocket socket("127.0.0.1", m_server.Port(), 2);
        ASSERT_EQ(socket.Connect(false), 0);
        m_server.SetFault(5, c.fault);
        const auto start = std::chrono::steady_clock::now();
        if (c.badReply) {
            EXPECT_THROW(m_area.Exchange(socket, wire::kChangeCounters, wire::ChangeCountersBody(), m_clientID),
                         CBadReply);
        } else {
            EXPECT_THROW(m_area.Exchange(socket, wire::kChangeCounters, wire::ChangeCountersBody(), m_clientID),
                         CConnectionLost);
        }
        // The failure must come from the reply itself, not from waiting until a time-out.
        EXPECT_LT(SecondsSince(start), 1.5);
        EXPECT_FALSE(socket.IsConnected());
        // No part of a broken reply may be left for a caller to decode.
        EXPECT_TRUE(m_area.Body().empty());
    }
}

TEST_F(ExchangeTest, SilenceRunsOutTheTimeOut)
{
    m_server.SetFault(99, Fault::Silent());
    const auto start = std::chrono::steady_clock::now();
    // The last argument sets a time-out of 1 second for this exchange; the bounds below leave up
    // to 2 seconds of slack for a slow machine.
    EXPECT_THROW(m_area.Exchange(*m_socket, wire::kHeartbeat, {}, m_clientID, 0, 1), CConnectionLost);
    EXPECT_GT(SecondsSince(start), 1.0);
    EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(ExchangeTest, LargeRequestsGetABufferOfTheirOwn)
{
    // 26,624 bytes in all still fit the area's buffer.
    const ByteVector fits = EventBytes("fits", AgendaForRequest("fits", wire::kRequestBufferSize));
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, fits));
    // The limit is inclusive: a request of exactly the buffer's size does not get its own.
    EXPECT_FALSE(m_area.LastRequestHadOwnBuffer());
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 0);

    const size_t agenda = AgendaForRequest("large", 30000);
    const ByteVector large = EventBytes("large", agenda);
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, large));
    EXPECT_TRUE(m_area.LastRequestHadOwnBuffer());
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 0);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].totalLength, 26624);
    EXPECT_EQ(requests[1].totalLength, 30000);
    ASSERT_TRUE(m_server.GetEvent("large"));
    // "large" was the last event created, so the server's last revision is the one it carries.
    EXPECT_EQ(m_server.GetEvent("large")->bytes, StoredEventBytes("large", m_server.LastRevision(), agenda));
}

TEST_F(ExchangeTest, EventLifecycleThroughTheServer)
{
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, EventBytes("e1")));
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 0);
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, EventBytes("e1")));
    // A second create under the same id is refused with 2000 in an ordinary reply, not by an
    // exception. It leaves the counter at 1 and uses up no revision, which is why the update below
    // gets 1002.
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 2000);
    EXPECT_EQ(m_server.GetCounter(testserver::kEvents), 1);

    Run(wire::kUpdateEvent, wire::UpdateBody(wire::kClassEvent, "e1", EventBytes("e1", 4)));
    const wire::UpdateEventReply updated = wire::DecodeUpdateEvent(m_area.Body());
    EXPECT_EQ(updated.result, 0);
    EXPECT_EQ(updated.revision, 1002);  // the server's own: created at 1001

    // The event runs 01:00 to 02:00 UTC on the first day of 1970.
    const TimeRange firstDay(CDateTime(UtcToLocalSeconds(0)), CDateTime(UtcToLocalSeconds(86400)));
    // The range is built from local seconds, so the day matches the event's UTC hours in any time
    // zone.
    Run(wire::kEventSummary, wire::EventSummaryBody(firstDay, {"ann"}));
    const auto summary = wire::DecodeRevisionSummary(m_area.Body());
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].uniqueID, "e1");
    EXPECT_EQ(summary[0].revision, 1002);

    Run(wire::kFetchEvent, wire::FetchOneBody(wire::kClassEvent, "e1"));
    const wire::BodyView data = wire::FetchData(m_area.Body());
    EXPECT_EQ(ByteVector(data.begin(), data.end()), StoredEventBytes("e1", 1002, 4));

    Run(wire::kDeleteEvent, wire::DeleteBody(wire::kClassEvent, "e1"));
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 0);
    Run(wire::kFetchEvent, wire::FetchOneBody(wire::kClassEvent, "e1"));
    // Fetching a deleted event is no error: the reply arrives with no data, whereas an update of
    // it gets a nonzero result.
    EXPECT_TRUE(wire::FetchData(m_area.Body()).empty());
    Run(wire::kUpdateEvent, wire::UpdateBody(wire::kClassEvent, "e1", EventBytes("e1")));
    EXPECT_NE(wire::DecodeUpdateEvent(m_area.Body()).result, 0);
}

TEST_F(ExchangeTest, ForcedResultReplacesTheServersOwn)
{
    // Unlike an error fault, a forced result travels in a normal reply, so Run does not throw and
    // the code is read by decoding. It applies once.
    m_server.SetFault(8, Fault::Result(3000).Times(1));
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, EventBytes("e9")));
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 3000);
    // Another id, so the answer cannot be the duplicate's 2000, whatever became of "e9".
    Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, EventBytes("e10")));
    EXPECT_EQ(wire::DecodeResult(m_area.Body()), 0);
}

TEST_F(ExchangeTest, ContactLocksAndTransfer)
{
    m_server.PutContact("c1", {Bytes().Raw("contact"), 4, "ann"});
    // "c2" needs no contact behind it: the lock alone is enough for the refusal, which names the
    // holder.
    m_server.SetLock("c2", "bob");
    Run(wire::kLockContact, wire::LockBody("c1", true));
    wire::LockReply lock = wire::DecodeLock(m_area.Body(), true);
    EXPECT_TRUE(lock.granted);
    EXPECT_EQ(lock.revision, 4);
    Run(wire::kLockContact, wire::LockBody("c2", true));
    lock = wire::DecodeLock(m_area.Body(), true);
    EXPECT_FALSE(lock.granted);
    EXPECT_EQ(lock.code, 1000);
    EXPECT_EQ(lock.holder, "bob");
    Run(wire::kLockContact, wire::LockBody("c1", false));
    // The unlock is checked on the server's side; its reply is not decoded.
    EXPECT_FALSE(m_server.GetLock("c1"));

    Run(wire::kTransferContacts, wire::TransferBody("bo", {{"c1", 4}}));
    const wire::TransferReply moved = wire::DecodeTransfer(m_area.Body());
    ASSERT_EQ(moved.contacts.size(), 1u);
    // A transfer gives the contact a new revision, and the reply must carry the same one the
    // server stored, or the client's copy would be out of date at once.
    EXPECT_GT(moved.contacts[0].revision, 4);
    EXPECT_EQ(moved.contacts[0].revision, m_server.GetContact("c1")->revision);
    EXPECT_EQ(m_server.GetContact("c1")->owner, "bo");
}

TEST_F(ExchangeTest, SessionsPasswordAndAddressChangeServerState)
{
    // These replies are not decoded: what counts is the state each command leaves on the server.
    Run(wire::kOpenSession, wire::SessionBody("ann"));
    EXPECT_EQ(m_server.OpenSessions().count("ann"), 1u);
    Run(wire::kCloseSession, wire::SessionBody("ann"));
    EXPECT_TRUE(m_server.OpenSessions().empty());
    Run(wire::kChangePassword, wire::PasswordBody("ann", "secret"));
    EXPECT_EQ(m_server.GetUserText("ann"), "secret");
    Run(wire::kContactAddress, wire::ContactAddressBody("ann", "ann@example.org"));
    EXPECT_EQ(m_server.ContactAddresses().at("ann"), "ann@example.org");
}

TEST_F(ExchangeTest, UnknownCommandIsAnErrorReply)
{
    // An unknown command number is answered, so it surfaces as a server error and not as a lost
    // connection or a time-out.
    EXPECT_THROW(Run(wire::Command{77, FourCC("what"), 1}), CServerError);
}

}  // namespace
