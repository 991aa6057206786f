// The application's services over a started client with a real cache:
// permission slip search, person names, names lists.
#include <gtest/gtest.h>

#include "app/NamesList.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "comm/RemoteServer.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/app/support/AppFixture.h"

namespace {
// The default kind in Name, and the kind that GetPersonName gives to a name it creates.
constexpr uint32_t kPers = 0x50657273;
constexpr uint32_t kGrup = 0x47727570;

// A started client whose cache knows two servers, Main and Branch. Names are stored under one of
// them, which lets the tests compare users on the same server with users on different ones.
class ServicesTest : public AppTest {
protected:
    ServicesTest()
    {
        MakeApp();
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed start is reported with EXPECT and the constructor goes on.
        EXPECT_TRUE(app->InitInstance(""));
        service = app->GetScheduleServer();
        for (const char* server : {"Main", "Branch"}) {
            CRemoteServer stored(server, "127.0.0.1", 1, 60);
            EXPECT_TRUE(service->AddServer(stored));
        }
    }

    // Stores a name and returns its id. A group of 0 means none; otherwise the name becomes a
    // member of that group.
    int32_t Name(const std::string& user, const std::string& server, uint32_t kind = kPers, int32_t group = 0)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser(user, server));
        name->SetKind(kind);
        if (group != 0)
            name->GetGroupIDs().Add(group);
        service->AddName(*name);
        // The id is read after AddName from the same object, since the service fills it in while
        // storing.
        return name->GetID();
    }
    void Slip(int32_t owner, int32_t grantee, uint32_t rights)
    {
        testobjects::GrantSlip(*service, owner, grantee, rights);
    }
    // Looks both names up again by id and asks the application, not the cache, so the whole search
    // with its fallbacks is run.
    uint32_t Rights(int32_t owner, int32_t grantee)
    {
        TAutoPtr<CScheduleName> o, g;
        o.Reset(service->GetName(owner));
        g.Reset(service->GetName(grantee));
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(app->GetPermissionSlip(*o, *g));
        // 0xDEAD marks a missing slip. Returning 0 would look the same as a slip that grants
        // nothing.
        return slip ? slip->GetRights() : 0xDEAD;
    }

    IScheduleServer* service = nullptr;
};
}  // namespace

TEST_F(ServicesTest, FallbackSlipsCarryTheDefaultRights)
{
    ASSERT_NE(app->GetEveryoneSlip(), nullptr);
    EXPECT_EQ(app->GetEveryoneSlip()->GetRights(), 0x317u);
    EXPECT_EQ(std::string(app->GetGuestSlip()->GetGrantee().GetName()), "Guest");
    EXPECT_EQ(std::string(app->GetEveryoneSlip()->GetOwner().GetName()), "*");
}

// Slips are added from the weakest to the strongest, and each has its own value, so the number
// returned names the slip that won. The order of the steps matters: a stronger slip stored early
// would hide the weaker ones.
TEST_F(ServicesTest, SlipSearchOrder)
{
    const int32_t team = Name("team", "Main", kGrup);
    // Ann belongs to team, so a slip owned by team can answer for her. Bob has no group.
    const int32_t ann = Name("ann", "Main", kPers, team);
    const int32_t bob = Name("bob", "Main");
    const int32_t everyone = Name("Everyone", "Main");
    const int32_t carl = Name("carl", "Branch");
    const int32_t guest = Name("Guest", "Main");

    // Nothing stored: the Everyone fallback, also on one's own name (the
    // constructor's owner bits do not survive).
    EXPECT_EQ(Rights(ann, bob), 0x317u);
    EXPECT_EQ(Rights(bob, bob), 0x317u);
    // Different servers: the Guest fallback, then the owner's slip for Guest.
    EXPECT_EQ(Rights(ann, carl), 0x317u);
    Slip(ann, guest, 0x1);
    EXPECT_EQ(Rights(ann, carl), 0x1u);

    // Same server: (E, E) before the fallback; (O, E) before that; the
    // owner's group before any Everyone slip; a stored slip first of all.
    Slip(everyone, everyone, 0x2);
    EXPECT_EQ(Rights(ann, bob), 0x2u);
    Slip(ann, everyone, 0x4);
    EXPECT_EQ(Rights(ann, bob), 0x4u);
    Slip(team, bob, 0x8);
    // The slips worth 0x2 and 0x4 are still stored; 0x8 is returned because the group's slip for
    // bob is looked at before the owner's slip for Everyone.
    EXPECT_EQ(Rights(ann, bob), 0x8u);
    Slip(ann, bob, 0x10);
    EXPECT_EQ(Rights(ann, bob), 0x10u);
}

TEST_F(ServicesTest, PersonNameIsCreatedWhenMissing)
{
    TAutoPtr<CScheduleName> name;
    // The server comes first here, while FindNameID below takes the user first. Nobody stored
    // dora, so the look-up has to create her and leave her in the cache.
    name.Reset(app->GetPersonName("Main", "dora"));
    ASSERT_TRUE(name);
    EXPECT_NE(name->GetID(), 0);
    EXPECT_EQ(name->GetKind(), kPers);
    int32_t id = 0;
    EXPECT_TRUE(service->FindNameID("dora", "Main", id));
}

TEST_F(ServicesTest, SlipFromTheServerIsAddedThenUpdated)
{
    Name("ann", "Main");
    Name("bob", "Main");
    IdentityInfo identity;
    identity.serverName = "Main";
    app->SetIdentity(identity);
    // The users inside the slip are placeholders. The stored slip is found under the users passed
    // to UpdatePermissionFromServer, not under x and y.
    CPermissionSlip received(CUser("x"), CUser("y"));
    received.SetRights(0x55);
    received.SetUniqueID(9);
    // A server the client does not know: nothing is stored.
    app->UpdatePermissionFromServer(CUser("ann", "Elsewhere"), CUser("bob", "Elsewhere"), received);
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(service->GetPermissionForUsers(CUser("bob", "Elsewhere"), CUser("ann", "Elsewhere")));
    EXPECT_FALSE(slip);
    // The grantee is passed first and the owner second, the reverse of GetPermissionForUsers,
    // which is why ann and bob change places in the next call.
    app->UpdatePermissionFromServer(CUser("ann", "Main"), CUser("bob", "Main"), received);
    slip.Reset(service->GetPermissionForUsers(CUser("bob", "Main"), CUser("ann", "Main")));
    ASSERT_TRUE(slip);
    EXPECT_EQ(slip->GetRights(), 0x55u);
    EXPECT_EQ(slip->GetUniqueID(), 9);
    received.SetRights(0x66);
    // The pair already has a slip, so this call must replace its rights: 0x55 becomes 0x66.
    app->UpdatePermissionFromServer(CUser("ann", "Main"), CUser("bob", "Main"), received);
    slip.Reset(service->GetPermissionForUsers(CUser("bob", "Main"), CUser("ann", "Main")));
    EXPECT_EQ(slip->GetRights(), 0x66u);
}

TEST_F(ServicesTest, NamesListsKeepEachIdOnceAndFilterByServer)
{
    CNamesList list;
    CIDList repeated{1, 2, 2, 3};
    list.Add(CIDListAsNamesSource(repeated));
    list.Add(CIDListAsNamesSource(repeated));
    // Duplicates are dropped both within one source and between two calls, and the first-seen
    // order is kept. The cast picks the plain list comparison.
    EXPECT_EQ(static_cast<CIDList&>(list), (CIDList{1, 2, 3}));
    CIDList other{3, 9};
    // 3 is removed and 9, which is not in the list, is ignored.
    list.Delete(CIDListAsNamesSource(other));
    EXPECT_EQ(static_cast<CIDList&>(list), (CIDList{1, 2}));
    // Feeding a list to itself changes nothing.
    list.Add(list);
    EXPECT_EQ(list.GetCount(), 2);

    const int32_t a = Name("a", "Main"), b = Name("b", "Branch"), c = Name("c", "Main");
    // Besides a name on the other server, the source holds 999, an id without a stored name; both
    // are filtered out.
    CIDList mixed{a, b, c, 999};
    CNamesOnServerList onMain("Main");
    onMain.Add(CIDListAsNamesSource(mixed));
    EXPECT_EQ(static_cast<CIDList&>(onMain), (CIDList{a, c}));
}

namespace {
// The chooser is installed as a plain function and cannot capture, so its answer and the mode it
// was given travel through these globals.
CIDList g_choice;
bool g_chooserCancels = false;
int g_chooserMode = -1;
bool Choose(CWnd*, const std::string&, int mode, const CIDList&, CIDList& chosen)
{
    g_chooserMode = mode;
    chosen = g_choice;
    return !g_chooserCancels;
}

// Counts the calls made by Edit and then forwards them, so the list still changes as usual.
class CountingList : public CNamesList {
public:
    void Add(const INamesSource& source) override
    {
        ++adds;
        CNamesList::Add(source);
    }
    void Delete(const INamesSource& source) override
    {
        ++deletes;
        CNamesList::Delete(source);
    }
    int adds = 0;
    int deletes = 0;
};
}  // namespace

TEST(NamesEditorTest, AddsAndDeletesOnlyTheDifference)
{
    CNamesContainer::SetChooser(&Choose);
    CountingList list;
    // The qualified call skips the counting override, so both counters are still 0 when Edit runs.
    list.CIDList::Add(1);
    list.CIDList::Add(2);

    g_choice = {1, 2};
    EXPECT_TRUE(list.Edit(nullptr));
    // The choice equals the contents, so Edit must touch nothing.
    EXPECT_EQ(list.adds + list.deletes, 0);
    EXPECT_EQ(g_chooserMode, CNamesContainer::kShownNames);

    g_choice = {2, 5};
    EXPECT_TRUE(list.Edit(nullptr));
    // Going from {1, 2} to {2, 5} takes one Add for 5 and one Delete for 1; 2 stays where it is.
    EXPECT_EQ(list.adds, 1);
    EXPECT_EQ(list.deletes, 1);
    EXPECT_EQ(static_cast<CIDList&>(list), (CIDList{2, 5}));

    g_chooserCancels = true;
    g_choice = {};
    // The chooser also hands back an empty choice. Had Edit used it despite the cancel, the list
    // would be empty instead of keeping its two ids.
    EXPECT_FALSE(list.Edit(nullptr));
    EXPECT_EQ(list.GetCount(), 2);
    // The chooser is shared by the process, so it is taken out again for later tests.
    CNamesContainer::SetChooser(nullptr);
}

TEST(DateDocTest, StepsThroughSetDate)
{
    struct Doc : CDateDoc {
        CDateTime date{0};
        int sets = 0;
        CDateTime GetDate() const override { return date; }
        void SetDate(const CDateTime& value) override
        {
            date = value;
            ++sets;
        }
    } doc;
    doc.date = CDateTime(86400 * 30);  // 31 January 1970
    doc.NextMonth();
    // February has no 31st. The expected date comes from AddMonths itself, so the test ties
    // NextMonth to that rule without fixing the day.
    CDateTime expected(86400 * 30);
    expected.AddMonths(1);
    EXPECT_EQ(doc.date, expected);
    doc.date = CDateTime(1000000);
    doc.NextWeek();
    doc.PreviousDay();
    EXPECT_EQ(doc.date, CDateTime(1000000 + 604800 - 86400));
    // One call for each step. The direct assignments to date do not count, which shows that the
    // steps go through SetDate.
    EXPECT_EQ(doc.sets, 3);
}

TEST(ShownNamesListTest, KeepsOnlyTheNamesTheDocumentShows)
{
    struct Doc : CNamesDoc {
        void Enumerate(INamesReceiver& receiver) const override
        {
            // 4 is sent twice and 5 is reported as hidden, so one pass covers both the duplicate
            // and the filter: {4, 5, 6, 4} becomes {4, 6}.
            for (int32_t id : {4, 5, 6, 4})
                receiver.Receive(id);
        }
        void RemoveAll() override {}
        void Add(const INamesSource&) override {}
        void Delete(const INamesSource&) override {}
        bool IsNameShown(int32_t id) const override { return id != 5; }
        void SetNamesShown(const CIDList&, bool) override {}
    } doc;
    CShownNamesList shown(doc);
    doc.Enumerate(shown);
    EXPECT_EQ(shown, (CIDList{4, 6}));
}
