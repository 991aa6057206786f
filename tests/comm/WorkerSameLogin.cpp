// A second server that names the users it knows its own way, where the
// user's own server has a user of the same login as one of the second's:
// two persons, whichever server's copy the cache meets first.
#include <gtest/gtest.h>

#include <string>

#include "comm/Wire.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

class SameLoginTest : public ServersTest {
protected:
    SameLoginTest() { second.SetOwnNamesFor({"ann", "dave"}); }

    // Another user's event of ann and the second's dave, on both servers,
    // the second's copy as it stores what it is sent (its own names).
    void OthersEventOnBoth(const std::string& id)
    {
        const int32_t bob = AddName("bob");
        TAutoPtr<CScheduleName> by;
        by.Reset(service.GetName(bob));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann, dave}, kDay, 3600, "Theirs"));
        event->SetOwner(by.get());
        event->SetLastModifiedBy(by.get());
        event->GetInfo().SetUniqueID(id);
        event->GetInfo().SetRevision(server.LastRevision() + 1);
        server.SetLastRevision(server.LastRevision() + 1);
        server.PutEvent(*event, "ann");
        event->GetInfo().SetRevision(second.LastRevision() + 1);
        second.SetLastRevision(second.LastRevision() + 1);
        second.PutEvent(*event, "dave");
        ASSERT_TRUE(second.ChangeEvent(id, [](CScheduleEvent&) {}));
    }

    // Forced: every kind fetched, changed or not.
    void PollSecond(bool force = true)
    {
        remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, force, false, false, false,
                      window.GetSafeHwnd());
        ASSERT_TRUE(WaitBothIdle());
    }

    ScopedTimeZone zone{"America/New_York"};
};

// Another user's event of ann and the second's dave (a user it lists), brought
// by the second's poll before the cache holds it: the cache names the
// second's dave, not the first server's user of that login, and our edit
// reaches the first naming him as the second's.
TEST_F(SameLoginTest, TheSecondsUserFetchedFirstThereIsNotTheFirstsUserOfThatLogin)
{
    ListDaveOnSecond();
    const int32_t firstsDave = testobjects::AddPersonName(service, "dave", "TestServer");
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(ConnectSecond());
    const std::string id = "theirs-1";
    OthersEventOnBoth(id);
    PollSecond();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    ASSERT_TRUE(here);
    EXPECT_TRUE(here->GetAttendees().Contains(dave)) << "the second's dave is not in the event";
    EXPECT_FALSE(here->GetAttendees().Contains(firstsDave)) << "the second's dave was taken for the first's";
    EditEventHere(id, "Edited");
    ASSERT_TRUE(WaitBothIdle());
    EXPECT_EQ(EventTitleOn(server, id), "Edited");
    EXPECT_TRUE(CopyNames(server, id, "dave", "Second")) << "the first's copy lost the second's dave";
}

// A session's first poll of the second fetches its names list before the
// events it brings (see above) and once: the poll's names step takes that
// list, and a later poll with the list unchanged asks for none.
TEST_F(SameLoginTest, ASessionsFirstPollFetchesTheSecondsNamesOnce)
{
    ListDaveOnSecond();
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(ConnectSecond());
    OthersEventOnBoth("theirs-1");
    second.ClearRequests();
    PollSecond(false);
    ASSERT_TRUE(Cached("theirs-1"));
    EXPECT_EQ(second.RequestsFor(wire::kFetchNames.number).size(), 1u);
    EXPECT_EQ(remote2->GetListedUsers().count("dave"), 1u) << "the names list not taken";
    PollSecond(false);
    EXPECT_EQ(second.RequestsFor(wire::kFetchNames.number).size(), 1u) << "fetched again, unchanged";
}

}  // namespace
