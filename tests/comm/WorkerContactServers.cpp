// Contacts of two servers in one cache: a contact is on its owner's server.
// After the user changes identity to the other server, a download there
// leaves the first server's contacts alone, and a change made against the
// first server goes there once it is connected, never to the other.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "comm/Wire.h"
#include "model/Contact.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class WorkerContactServersTest : public ServersTest {
protected:
    WorkerContactServersTest()
    {
        SetContactsWindowOpen(true);
        SetLockedContactID(0);
    }
    ~WorkerContactServersTest() override { SetContactsWindowOpen(false); }

    // The user's identity is now dave's on the second server.
    void IdentityOnSecond()
    {
        app.serverName = "Second";
        app.userName = app.identityName = "dave";
    }

    // A contact of owner in state, with the first name given; on the
    // owner's server too unless it is a create.
    std::string Contact(int32_t owner, int16_t state, const std::string& firstName, testserver::CTestServer& on)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, owner));
        contact->FirstName = firstName;
        contact->Revision = state == RS_Created ? 0 : ++revision;
        contact->Reconciled = RS_InStep;
        if (state != RS_Created)
            on.PutContact(*contact);
        contact->Reconciled = state;
        service.AddContact(*contact);
        return contact->UniqueID;
    }

    TAutoPtr<CContact> Cached(const std::string& uniqueID)
    {
        service.ClearContactCache();
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(uniqueID));
        return contact;
    }

    // Every contact request (lock, create, update, delete) a server got.
    static size_t ContactSends(const testserver::CTestServer& on)
    {
        size_t count = 0;
        for (int32_t command : {23, 24, 25, 26})
            count += on.RequestsFor(command).size();
        return count;
    }

    int32_t revision = 10;  // of the contacts put on a server
    ScopedTimeZone zone{"Asia/Kolkata"};
};

// The contacts window shows the first server's owner and the second's: each
// server's summary replaces only its own owners' contacts. The first
// server's contact, in step, stays through the second's download.
TEST_F(WorkerContactServersTest, ASecondServersDownloadLeavesTheFirstServersContacts)
{
    const std::string annsOwn = Contact(ann, RS_InStep, "Ann's", server);
    const std::string davesOwn = Contact(dave, RS_InStep, "Dave's", second);
    // Dave's contact is new to this cache: only the second server has it.
    TAutoPtr<CContact> davesNew;
    davesNew.Reset(testobjects::NewContact(service, dave));
    davesNew->FirstName = "Dave's new";
    davesNew->Revision = ++revision;
    second.PutContact(*davesNew);

    IdentityOnSecond();
    ASSERT_TRUE(ConnectSecond());
    remote2->GetContactSummary(CIDList{ann, dave}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_TRUE(Cached(annsOwn)) << "the first server's contact was dropped by the second's download";
    EXPECT_EQ(Cached(annsOwn)->Reconciled, RS_InStep);
    EXPECT_TRUE(Cached(davesOwn));
    ASSERT_TRUE(Cached(davesNew->UniqueID));
    EXPECT_EQ(Cached(davesNew->UniqueID)->FirstName, "Dave's new");

    // The poll of the second server, with the window's owners, alike; the
    // first server's own poll keeps what is its own.
    remote2->Poll(TimeRange(), CIDList{dave}, "dave", CIDList{ann, dave}, true, false, true, false,
                  window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    EXPECT_TRUE(Cached(annsOwn));
    ASSERT_TRUE(ConnectAndOpen());
    remote->Poll(TimeRange(), CIDList{ann}, "", CIDList{ann, dave}, true, false, true, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    EXPECT_TRUE(Cached(annsOwn));
    EXPECT_TRUE(Cached(davesOwn)) << "the first server's download dropped the second's contact";
}

// A change made against the first server (offline, before the identity
// moved to the second) waits while only the second is connected, and goes
// to the first once it is: a create, an edit, a delete.
TEST_F(WorkerContactServersTest, AChangeForTheFirstServerWaitsForItAndGoesNowhereElse)
{
    struct Case {
        const char* what;
        int16_t state;
    };
    for (const Case& c : {Case{"create", RS_Created}, Case{"edit", RS_Changed}, Case{"delete", RS_Deleted}}) {
        SCOPED_TRACE(c.what);
        app.serverName = "TestServer";
        app.userName = app.identityName = "ann";
        const std::string id = Contact(ann, c.state == RS_Created ? RS_Created : RS_InStep, "Before", server);
        if (c.state != RS_Created) {
            TAutoPtr<CContact> here = Cached(id);
            here->FirstName = "After";
            here->UpdateMode = CContact::UM_Full;
            service.UpdateContact(*here);
            service.SetContactReconciled(*here, c.state);
        }
        IdentityOnSecond();
        ASSERT_TRUE(ConnectSecond());
        const size_t secondBefore = ContactSends(second);
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitBothIdle());
        EXPECT_EQ(ContactSends(second), secondBefore) << "sent to the identity's server, not the contact's";
        ASSERT_TRUE(Cached(id));
        EXPECT_EQ(Cached(id)->Reconciled, c.state) << "the change was taken as sent";
        EXPECT_FALSE(second.GetContact(id));

        // The first server is back: the change goes there.
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitBothIdle());
        EXPECT_EQ(ContactSends(second), secondBefore);
        EXPECT_FALSE(second.GetContact(id));
        if (c.state == RS_Deleted) {
            EXPECT_FALSE(server.GetContact(id));
            EXPECT_FALSE(Cached(id));
        } else {
            ASSERT_TRUE(server.GetContact(id));
            ASSERT_TRUE(Cached(id));
            EXPECT_EQ(Cached(id)->Reconciled, RS_InStep);
            EXPECT_EQ(Cached(id)->FirstName, c.state == RS_Created ? "Before" : "After");
            EXPECT_EQ(server.GetContact(id)->revision, Cached(id)->Revision);
        }
        EXPECT_EQ(server.GetLock(id), std::nullopt) << "a lock of ours left";
        remote->Disconnect();
        remote2->Disconnect();
    }
}

}  // namespace
