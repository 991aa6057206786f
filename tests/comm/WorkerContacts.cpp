// The contact summary against the test server: what it tells the contacts
// module (the locked contact changed elsewhere, the download's completion)
// and how a contact the server dropped leaves the cache.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

constexpr int64_t kDay = 86400;

class WorkerContactsTest : public WorkerTest {
protected:
    WorkerContactsTest()
    {
        ann = AddName("ann");
        SetContactsWindowOpen(true);
        SetLockedContactID(0);
        SetContactDownloadComplete(false);
    }
    ~WorkerContactsTest() override
    {
        SetContactsWindowOpen(false);
        SetLockedContactID(0);
    }

    // The server's copy of contact at revision (the cached one is left as
    // it was).
    void PutRevision(CContact& contact, int32_t revision)
    {
        const int32_t cached = contact.Revision;
        contact.Revision = revision;
        server.PutContact(contact);
        contact.Revision = cached;
    }

    void Summary()
    {
        CIDList owners;
        owners.Add(ann);
        remote->GetContactSummary(owners, window.GetSafeHwnd());
    }

    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerContactsTest, TheLockedContactChangedOnTheServerIsReportedNotFetched)
{
    TAutoPtr<CContact> locked;
    locked.Reset(AddContact(ann, 1));
    TAutoPtr<CContact> other;
    other.Reset(AddContact(ann, 1));
    PutRevision(*locked, 2);
    PutRevision(*other, 2);
    SetLockedContactID(locked->GetID());
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("The currently locked contact was updated by another user"),
              std::string::npos);
    EXPECT_EQ(prompt.Questions()[0].style & MB_ICONSTOP, static_cast<uint32_t>(MB_ICONSTOP));
    const auto fetches = server.RequestsFor(27);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_NE(std::string(fetches[0].body.begin(), fetches[0].body.end()).find(other->UniqueID), std::string::npos);
    EXPECT_EQ(std::string(fetches[0].body.begin(), fetches[0].body.end()).find(locked->UniqueID), std::string::npos);
    EXPECT_TRUE(IsContactDownloadComplete());
}

TEST_F(WorkerContactsTest, ASummaryWithNothingToFetchReportsTheDownloadComplete)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann, 3));
    PutRevision(*contact, 3);
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(server.RequestsFor(27).empty());
    EXPECT_TRUE(IsContactDownloadComplete());

    // A download whose fetch fails is not complete.
    TAutoPtr<CContact> newer;
    newer.Reset(AddContact(ann, 1));
    PutRevision(*newer, 2);
    server.SetFault(27, testserver::Fault::Error(5000).Times(1));
    Summary();
    WaitIdle(std::chrono::milliseconds(2000));
    EXPECT_FALSE(IsContactDownloadComplete());
}

TEST_F(WorkerContactsTest, AContactTheServerDroppedLeavesAndItsEventsGoAgain)
{
    TAutoPtr<CContact> dropped;
    dropped.Reset(AddContact(ann, 1));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600, "Visit"));
    event->GetLinkedContacts().Add(dropped->GetID());
    event->SetReconcileState(RS_InStep);
    service.AddEvent(*event);
    {
        CIDList linked;
        linked.Add(event->GetID());
        dropped->SetLinkedEvents(linked);
        dropped->UpdateMode = CContact::UM_FullQuiet;
        service.UpdateContact(*dropped);
    }
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CContact> gone;
    gone.Reset(service.GetContactByUniqueID(dropped->UniqueID));
    EXPECT_FALSE(gone);
    EXPECT_EQ(Cached(event->GetInfo().GetUniqueID())->GetReconcileState(), RS_Changed);
}

}  // namespace
