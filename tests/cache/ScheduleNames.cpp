// Finding or creating names by user and server name in a real cache store.
#include "cache/ScheduleServerCache.h"

#include <atomic>
#include <thread>

#include "cache/ScheduleNames.h"

#include "settings/Settings.h"
#include "tests/cache/support/ServiceFixture.h"

namespace {

// The guest list is shared by the whole process, so it is emptied before and after each test;
// entries left over would show up in the lists compared here.
class FindOrCreateNameTest : public ServiceTest {
protected:
    FindOrCreateNameTest() { GuestListSettings.Clear(); }
    ~FindOrCreateNameTest() override { GuestListSettings.Clear(); }

    // The caller owns a reference to the name returned, which is why the tests hand the result
    // straight to a TAutoPtr.
    CScheduleName* Find(const std::string& user, const std::string& server, bool guest, bool create)
    {
        return service.FindOrCreateName(user, server, CScheduleName::kKindPerson, guest, create);
    }
    std::string StoredUser(int32_t id)
    {
        // Reads the row directly, past the service's caches, to show what was really written.
        return db.Text("SELECT ResourceName FROM Resources WHERE ResourceID = " + std::to_string(id));
    }
    int64_t NameCount() { return db.Int("SELECT COUNT(*) FROM Resources"); }
};

TEST_F(FindOrCreateNameTest, AGuestIsNotFoundAsAStoredNonGuestNorCreated)
{
    AddName("ann", "north", false);
    const int64_t before = NameCount();
    TAutoPtr<CScheduleName> name;
    // The stored ann is no guest, so asking for a guest finds nothing. Although creating is
    // allowed, no second ann may be added beside her.
    name.Reset(Find("ann", "north", true, true));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(NameCount(), before);
}

TEST_F(FindOrCreateNameTest, AStoredGuestAskedForAsNoGuestLeavesTheGuestList)
{
    const int32_t id = AddName("ann", "north", true);
    GuestListSettings.AddWithDefault(1, "zed");
    GuestListSettings.AddWithDefault(1, "ann");
    GuestListSettings.AddWithDefault(1, "bea");
    TAutoPtr<CScheduleName> name;
    // Finding ann as no guest clears her guest mark and takes her out of the list, while the
    // entries around her keep their order and values.
    name.Reset(Find("ann", "north", false, false));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetID(), id);
    EXPECT_FALSE(name->IsGuest());
    EXPECT_EQ(GuestListSettings.ListNames(), (std::vector<std::string>{"zed", "bea"}));
    EXPECT_EQ(GuestListSettings.Get("zed"), 1);
    EXPECT_EQ(GuestListSettings.Get("bea"), 1);
}

TEST_F(FindOrCreateNameTest, ANameWithoutServerIsBoundOnlyToAStoredServer)
{
    const int32_t id = AddName("cy", "");
    TAutoPtr<CScheduleName> name;
    // The name is found although it has no server, but it is not bound to south, which the store
    // does not know.
    name.Reset(Find("cy", "south", false, false));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetID(), id);
    EXPECT_STREQ(name->GetUser().GetServer(), "") << "south is not a stored server";

    name.Reset(Find("cy", "north", false, false));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetID(), id);
    EXPECT_STREQ(name->GetUser().GetServer(), "north");
    // The look-up by user and server now succeeds too, so the binding was written and not just set
    // on the returned object.
    int32_t found = 0;
    EXPECT_TRUE(service.FindNameID("cy", "north", found));
    EXPECT_EQ(found, id) << "stored bound";
}

TEST_F(FindOrCreateNameTest, LetterCaseFindsTheNameWhichTakesTheGivenSpelling)
{
    const int32_t id = AddName("dora", "north");
    TAutoPtr<CScheduleName> name;
    // The stored dora is found in spite of the capital letter, and the new spelling is written to
    // her row.
    name.Reset(Find("Dora", "north", false, false));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetID(), id);
    EXPECT_STREQ(name->GetUser().GetName(), "Dora");
    EXPECT_EQ(StoredUser(id), "Dora");

    // Creating is allowed here, so a look-up that minded the server's letter case would add a
    // second name instead of finding this one.
    name.Reset(Find("DORA", "NORTH", false, true));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetID(), id) << "no second name for another spelling of the server";
    EXPECT_STREQ(name->GetUser().GetName(), "Dora") << "a server spelt otherwise leaves the name as it is";
}

TEST_F(FindOrCreateNameTest, NothingFoundCreatesOnlyWhenAsked)
{
    // Drops the notices of the set-up, so that the one compared below can come only from the
    // creation.
    ForgetMessages();
    TAutoPtr<CScheduleName> name;
    name.Reset(Find("eve", "north", false, false));
    EXPECT_EQ(name, nullptr);

    const std::string longName(70, 'x');
    name.Reset(Find(longName, "north", true, true));
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->GetID(), 0);
    EXPECT_TRUE(name->IsGuest());
    EXPECT_EQ(name->GetKind(), CScheduleName::kKindPerson);
    // The row keeps the first 63 of the 70 characters.
    EXPECT_EQ(StoredUser(name->GetID()), std::string(63, 'x'));
    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{"QD_ObjectAdded", DBOT_Name, name->GetID()}}));
    EXPECT_EQ(name->GetRefCount(), 2) << "the caller's and the names cache's";
}

TEST_F(FindOrCreateNameTest, OverlongNamesAreFoundAgainAsTheyWereStored)
{
    // The stored name holds 63 characters of the user and 31 of the server:
    // the look-up compares those, so a second call finds the first's name.
    AddServer(std::string(31, 's'));
    struct Case {
        const char* what;
        std::string user, server;
    };
    // Each case goes over a limit by a different amount. In the last, 64 and 32 characters are cut
    // to 63 and 31, one too many each.
    const Case cases[] = {
        {"user over 63", std::string(70, 'u'), "north"},
        {"server over 31", "vic", std::string(40, 's')},
        {"both", std::string(64, 'w'), std::string(32, 's')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAutoPtr<CScheduleName> first;
        first.Reset(Find(c.user, c.server, false, true));
        ASSERT_NE(first, nullptr);
        const int64_t names = NameCount();
        // With creating allowed, a look-up that compared the uncut texts would add another name,
        // which the count shows. Without it, the same mistake would give null.
        for (bool create : {true, false}) {
            TAutoPtr<CScheduleName> again;
            again.Reset(Find(c.user, c.server, false, create));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->GetID(), first->GetID());
        }
        EXPECT_EQ(NameCount(), names);
        EXPECT_EQ(StoredUser(first->GetID()), c.user.substr(0, 63));
    }
}

TEST_F(FindOrCreateNameTest, LikeUsesTheFieldsOfTheGivenName)
{
    CScheduleName like;
    like.SetUser(CUser("fay", "north"));
    // The Find helper asks for a person each time, so the group kind can come only from the given
    // name.
    like.SetKind(CScheduleName::kKindGroup);
    TAutoPtr<CScheduleName> name;
    name.Reset(service.FindOrCreateNameLike(like, true));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->IsGroup());
}

TEST_F(FindOrCreateNameTest, ThreadsResolvingOneNewNameCreateItOnce)
{
    const int64_t before = NameCount();
    int32_t ids[4] = {};
    std::vector<std::thread> threads;
    for (int32_t& id : ids) {
        // Each thread writes its own element of `ids`, so the array needs no lock, and it is read
        // only after the joins.
        threads.emplace_back([this, &id] {
            for (int i = 0; i < 20; ++i) {
                TAutoPtr<CScheduleName> name;
                name.Reset(Find("user" + std::to_string(i), "north", false, true));
                if (i == 19)
                    id = name->GetID();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads ask for the same 20 names, so 20 rows are added and not 80.
    EXPECT_EQ(NameCount(), before + 20);
    for (int32_t id : ids)
        EXPECT_EQ(id, ids[0]);
}

// A worker binds an unbound name while the user-interface thread writes an
// instance it got earlier: the bind must not write that shared instance.
TEST_F(FindOrCreateNameTest, BindingANameLeavesTheInstancesOthersHoldAsTheyWere)
{
    const int32_t id = AddName("cy", "");
    TAutoPtr<CScheduleName> held;
    // This reference is kept across the binding, so a write to the shared instance would change
    // what is read through it.
    held.Reset(service.GetName(id));
    ASSERT_NE(held, nullptr);
    std::atomic<bool> bound{false};
    std::thread worker([&] {
        TAutoPtr<CScheduleName> name;
        name.Reset(Find("cy", "north", false, false));
        // The check must not leave the lambda when it fails: `bound` would stay false and the loop
        // below would never end.
        EXPECT_NE(name, nullptr);
        bound = true;
    });
    std::string server;
    // Reads the held instance over and over while the worker binds the name, so that a write to it
    // would meet a read.
    while (!bound)
        server = held->GetUser().GetServer();
    worker.join();
    EXPECT_STREQ(held->GetUser().GetServer(), "");
    TAutoPtr<CScheduleName> again;
    again.Reset(service.GetName(id));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetUser().GetServer(), "north") << "the cache hands out the bound name";
    int32_t found = 0;
    EXPECT_TRUE(service.FindNameID("cy", "north", found));
    EXPECT_EQ(found, id);
}

// ---- look-ups in a name scope ----

TEST_F(FindOrCreateNameTest, AScopeAsksTheStoreOncePerNameOnItsOwnThread)
{
    const int32_t id = AddName("ann", "north");
    const std::string longUser(70, 'u');
    TAutoPtr<CScheduleName> name;
    {
        const CNameLookupScope scope(service);
        name.Reset(Find("ann", "north", false, false));
        ASSERT_NE(name, nullptr);
        // Creates the name, so the scope has to remember new names as well as found ones, and
        // under the shortened user.
        name.Reset(Find(longUser, "north", false, true));
        ASSERT_NE(name, nullptr);
        const int32_t longID = name->GetID();
        // Gone from the store behind the service's back: only a look-up
        // that asks the store notices.
        db.Exec("DELETE FROM Resources");
        name.Reset(Find("ann", "north", false, false));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetID(), id);
        name.Reset(Find(longUser, "north", false, false));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetID(), longID);

        // The rows are gone, so a thread that does not share the scope must ask the store and find
        // nothing.
        std::thread other([&] {
            TAutoPtr<CScheduleName> unscoped;
            unscoped.Reset(Find("ann", "north", false, false));
            EXPECT_EQ(unscoped, nullptr) << "another thread has no scope";
        });
        other.join();
    }
    name.Reset(Find("ann", "north", false, false));
    EXPECT_EQ(name, nullptr) << "the scope has ended";
}

TEST_F(FindOrCreateNameTest, AScopeDoesNotRecallANameRenamedOrRemovedMeanwhile)
{
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "renamed" : "removed");
        const int32_t id = AddName("ann", "north");
        // A fresh scope for each round: what the first round looked up is not carried into the
        // second.
        const CNameLookupScope scope(service);
        TAutoPtr<CScheduleName> name;
        name.Reset(Find("ann", "north", false, false));
        ASSERT_NE(name, nullptr);
        if (rename) {
            // Changes the name through the service while the scope still remembers it as ann.
            name->SetUser(CUser("anna", "north"));
            service.UpdateName(*name);
        } else {
            name.Reset();
            ASSERT_TRUE(service.RemoveName(id));
        }
        name.Reset(Find("ann", "north", false, false));
        EXPECT_EQ(name, nullptr);
        // Ann is free again, so a new name must be made. After the rename it needs an id of its
        // own, and the old row goes on holding anna.
        name.Reset(Find("ann", "north", false, true));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->GetUser().GetName(), "ann");
        EXPECT_EQ(StoredUser(name->GetID()), "ann");
        if (rename) {
            EXPECT_NE(name->GetID(), id);
            EXPECT_EQ(StoredUser(id), "anna");
        }
        // The next round adds ann again, so both the new name and the renamed one have to go.
        ASSERT_TRUE(service.RemoveName(name->GetID()));
        if (rename) {
            ASSERT_TRUE(service.RemoveName(id));
        }
    }
}

}  // namespace
