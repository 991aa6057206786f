// Requests that carry domain objects, and those objects travelling to the
// test server and back in their own stream forms.
#include <gtest/gtest.h>

#include "comm/Exchange.h"
#include "comm/QDPSocket.h"
#include "comm/Replies.h"
#include "comm/RequestQueue.h"
#include "comm/Requests.h"
#include "model/DateTime.h"
#include "tests/comm/support/TestServer.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/ScheduleEventFixture.h"

namespace {

constexpr int32_t kAlice = 1;
constexpr int32_t kBob = 2;

// The members are built in the order they are declared, so the zone is already UTC when the
// constructor body calls MakeLocalSeconds, and world already exists when its names are looked up.
// On teardown the event goes before the world whose names it was given.
class ObjectRequestTest : public ::testing::Test {
protected:
    ObjectRequestTest()
    {
        world.AddName(kAlice, "alice");
        world.AddName(kBob, "bob");
        event.Reset(new CScheduleEvent);
        event->GetInfo().SetTitle("Review");
        event->GetInfo().SetTimes(MakeLocalSeconds(2026, 1, 15, 10, 0, 0), MakeLocalSeconds(2026, 1, 15, 11, 0, 0));
        event->GetInfo().GetRecurrence().SetTimeZoneID("UTC");
        event->GetInfo().SetUniqueID("ev-1");
        event->SetOwner(world.names[kAlice]);
        event->SetLastModifiedBy(world.names[kAlice]);
        // Attendees are kept as name ids, whereas the owner and the last modifier are set from the
        // entries of world.names.
        event->GetAttendees() = {kBob};
    }

    ScopedTimeZone zone{"UTC"};
    EventWorld world;
    TAutoPtr<CScheduleEvent> event;
};

TEST_F(ObjectRequestTest, SendRequestsCopyTheBytesAtOnce)
{
    // The reference bytes have to be taken before the title and the id change below. A request
    // that kept only a reference to the event and wrote it out later would give different bytes
    // from these.
    const ByteVector before = WriteToBytes(*event);
    CRequestSendCreateEvent create(*event);
    CRequestSendUpdateEvent update(*event);
    event->GetInfo().SetTitle("Changed afterwards");
    event->GetInfo().SetUniqueID("ev-2");

    EXPECT_EQ(create.GetType(), RK_CreateEvent);
    EXPECT_EQ(update.GetType(), RK_UpdateEvent);
    EXPECT_EQ(create.GetData(), before);
    EXPECT_EQ(create.GetLength(), before.size());
    // The event is called "ev-2" by now, so the request must hold its own copy of the id as well.
    EXPECT_EQ(create.GetUniqueID(), "ev-1");
    EXPECT_EQ(update.GetData(), before);
}

TEST_F(ObjectRequestTest, EventsTravelToTheServerAndBack)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    CQDPClientSocket socket("127.0.0.1", server.Port(), 2);
    ASSERT_EQ(socket.Connect(false), 0);
    CExchangeArea area;

    // The client's create: the server decodes the real stream and hands the
    // event back in the form the client reads, with a revision of its own.
    CRequestSendCreateEvent create(*event);
    area.Exchange(socket, wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, create.GetData()), "C");
    EXPECT_EQ(wire::DecodeResult(area.Body()), 0);
    ASSERT_TRUE(server.GetEvent("ev-1"));
    // The event was given its owner as an entry of world.names, and the server reports that owner
    // by the login text.
    EXPECT_EQ(server.GetEvent("ev-1")->owner, "alice");
    {
        area.Exchange(socket, wire::kFetchEvent, wire::FetchOneBody(wire::kClassEvent, "ev-1"), "C");
        const wire::BodyView data = wire::FetchData(area.Body());
        MemoryArchive archive(data.data(), data.size());
        CQDStream stream(&archive);
        TAutoPtr<CScheduleEvent> back;
        back.Reset(new CScheduleEvent);
        back->Read(stream);
        EXPECT_EQ(back->GetInfo().GetRevision(), server.GetEvent("ev-1")->revision);
        // The server gave the stored event its own revision, checked just above. Putting the
        // original's revision back keeps that expected difference out of the comparison, which
        // then covers what the stream carried.
        back->GetInfo().SetRevision(event->GetInfo().GetRevision());
        EXPECT_TRUE(*back == *event);
    }

    // A server-side event, written in the form the client reads.
    TAutoPtr<CScheduleEvent> other;
    other.Reset(new CScheduleEvent);
    other->GetInfo().SetTitle("Planning");
    other->GetInfo().SetTimes(MakeLocalSeconds(2026, 2, 1, 9, 0, 0), MakeLocalSeconds(2026, 2, 1, 10, 0, 0));
    other->GetInfo().SetUniqueID("ev-9");
    other->GetInfo().SetRevision(4);
    other->SetOwner(world.names[kBob]);
    other->SetLastModifiedBy(world.names[kBob]);
    server.PutEvent(*other, "bob");

    area.Exchange(socket, wire::kFetchEvent, wire::FetchOneBody(wire::kClassEvent, "ev-9"), "C");
    const wire::BodyView data = wire::FetchData(area.Body());
    MemoryArchive archive(data.data(), data.size());
    CQDStream stream(&archive);
    TAutoPtr<CScheduleEvent> fetched;
    fetched.Reset(new CScheduleEvent);
    fetched->Read(stream);
    EXPECT_EQ(fetched->GetInfo().GetTitle(), "Planning");
    EXPECT_EQ(fetched->GetInfo().GetUniqueID(), "ev-9");
    // An event put on the server directly keeps the revision it was written with, unlike the
    // created one above.
    EXPECT_EQ(fetched->GetInfo().GetRevision(), 4);

    // Three ids are asked for and "gone" is on no event, so the count is 2: an unknown id is left
    // out and does not fail the request.
    area.Exchange(socket, wire::kFetchEvents, wire::FetchManyBody(wire::kClassEvent, {"ev-9", "gone", "ev-1"}), "C");
    EXPECT_EQ(wire::DecodeCountedObjects(area.Body()).count, 2);
}

}  // namespace
