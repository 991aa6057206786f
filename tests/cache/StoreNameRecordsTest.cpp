// Names, groups and permission slips in the store, and the name delete that
// removes everything belonging to a name.
#include "tests/cache/support/StoreFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kGroup = 0x47727570;  // 'Grup'

using StoreNames = StoreTest;

TEST_F(StoreNames, ANameReadsWithItsServerNameAndAGroupWithItsMembers)
{
    int32_t north = AddServer("north");
    int32_t lena = AddName("lena", north);
    int32_t kofi = AddName("kofi");
    ResourceRow group = NewName("team", north, 1, kGroup);
    group.GroupMembers = {{0, lena}, {0, kofi}};  // a new group lists its members under id 0
    store.InsertResource(group);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM GroupMembers WHERE GroupID = " + std::to_string(group.ResourceID)), 2);

    ResourceRow read{};
    ASSERT_TRUE(store.GetResource(lena, read));
    EXPECT_STREQ(read.ResourceName, "lena");
    EXPECT_STREQ(read.ServerName, "north");
    EXPECT_EQ(read.GroupMembers.size(), 1u);  // the groups lena is in
    EXPECT_EQ(read.GroupMembers[0].GroupID, group.ResourceID);
    ResourceRow unbound{};
    ASSERT_TRUE(store.GetResource(kofi, unbound));
    EXPECT_STREQ(unbound.ServerName, "");
    ResourceRow team{};
    ASSERT_TRUE(store.GetResource(group.ResourceID, team));
    EXPECT_EQ(team.GroupMembers.size(), 2u);
    EXPECT_FALSE(store.GetResource(99, team));

    IDVector ids;
    EXPECT_TRUE(store.GetGroupMembers(group.ResourceID, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(lena), uint32_t(kofi)}));
    ids.clear();
    EXPECT_FALSE(store.GetGroupMembers(lena, ids));
    EXPECT_TRUE(store.GetGroupsOfMember(kofi, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(group.ResourceID)}));

    // The update replaces the members.
    team.GroupMembers = {{team.ResourceID, kofi}};
    store.UpdateResource(team);
    ids.clear();
    store.GetGroupMembers(team.ResourceID, ids);
    EXPECT_EQ(ids, (IDVector{uint32_t(kofi)}));
}

TEST_F(StoreNames, NameKeysTellServersApartAndRefuseOverlongKeys)
{
    int32_t north = AddServer("north");
    int32_t bound = AddName("lena", north);
    int32_t unbound = AddName("lena");
    int32_t id = 0;
    EXPECT_TRUE(store.GetResourceIDByName("lena", id));
    EXPECT_EQ(id, unbound);
    EXPECT_TRUE(store.GetResourceIDByNameAndServer("LENA", "North", id));
    EXPECT_EQ(id, bound);
    id = -1;
    EXPECT_FALSE(store.GetResourceIDByNameAndServer("lena", "south", id));
    EXPECT_EQ(id, -1);

    std::string name63(63, 'n');
    int32_t longName = AddName(name63.c_str());
    EXPECT_TRUE(store.GetResourceIDByName(name63, id));
    EXPECT_EQ(id, longName);
    EXPECT_FALSE(store.GetResourceIDByName(name63 + "n", id));
    EXPECT_FALSE(store.GetResourceIDByNameAndServer("lena", std::string(32, 's'), id));
}

// Rows hold Windows-1252 keys (an earlier build's UTF-8 ones are converted
// when its file is opened): a name in memory (UTF-8) is looked up under its
// Windows-1252 bytes only, and a name of 63 accented letters fits its 64-byte
// column. Its UTF-8 bytes are another name's Windows-1252 key ("Jos\xC3\xA9" is
// "JosÃ©"), which it must not find.
TEST_F(StoreNames, NameKeysAreFoundUnderTheirWindows1252BytesOnly)
{
    const int32_t cafe = AddServer("Caf\xE9");
    const int32_t mojibake = AddServer("Gen\xC3\xA8ve");  // "GenÃ¨ve"
    std::string accents63;
    for (int i = 0; i < 63; ++i)
        accents63 += "\xC3\xA9";
    const struct {
        const char* stored;
        int32_t serverID;  // 0: a name of no server
    } rows[] = {
        {"Ren\xE9" "e", cafe},                 // 0 "Renée"
        {"Jos\xC3\xA9", cafe},                  // 1 "JosÃ©"
        {"Zo\xEB", mojibake},                   // 2 "Zoë" of "GenÃ¨ve"
        {"No\xEBl", 0},                         // 3 "Noël"
        {"A\xC3\xAF" "da", 0},                  // 4 "AÃ¯da"
        {nullptr, cafe},                        // 5 63 accents
    };
    std::vector<int32_t> ids;
    for (const auto& row : rows)
        ids.push_back(AddName(row.stored ? row.stored : std::string(63, '\xE9').c_str(), row.serverID));
    const struct {
        std::string name;    // in memory
        std::string server;  // in memory; empty: of no server
        int found;           // the row, or -1
    } lookups[] = {
        {"Ren\xC3\xA9" "e", "Caf\xC3\xA9", 0},
        {"Jos\xC3\x83\xC2\xA9", "Caf\xC3\xA9", 1},
        {"Jos\xC3\xA9", "Caf\xC3\xA9", -1},                  // "José" is not "JosÃ©"
        {"Zo\xC3\xAB", "Gen\xC3\x83\xC2\xA8ve", 2},
        {"Zo\xC3\xAB", "Gen\xC3\xA8ve", -1},                   // nor "Genève" "GenÃ¨ve"
        {"No\xC3\xAB" "l", "", 3},
        {"A\xC3\x83\xC2\xAF" "da", "", 4},
        {"A\xC3\xAF" "da", "", -1},
        {accents63, "Caf\xC3\xA9", 5},
        {accents63 + "\xC3\xA9", "Caf\xC3\xA9", -1},
        {"Ren\xC3\xA9", "Caf\xC3\xA9", -1},                    // no prefix
        {"Ren\xC3\xA9" "e", "Gen\xC3\x83\xC2\xA8ve", -1},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.name + " / " + l.server);
        int32_t id = -1;
        const bool found = l.server.empty() ? store.GetResourceIDByName(l.name, id)
                                            : store.GetResourceIDByNameAndServer(l.name, l.server, id);
        EXPECT_EQ(found, l.found >= 0);
        EXPECT_EQ(id, l.found >= 0 ? ids[static_cast<size_t>(l.found)] : -1);
    }
    int32_t id = -1;
    EXPECT_TRUE(store.GetServerIDByName("Gen\xC3\x83\xC2\xA8ve", id));
    EXPECT_EQ(id, mojibake);
    EXPECT_FALSE(store.GetServerIDByName("Gen\xC3\xA8ve", id));
}

TEST_F(StoreNames, RealNameListsSelectByKindAndServer)
{
    int32_t north = AddServer("north");
    int32_t a = AddName("a", north);
    int32_t b = AddName("b");
    AddName("guest", north, 0);
    ResourceRow g = NewName("team", north, 1, kGroup);
    store.InsertResource(g);
    IDVector ids;
    EXPECT_TRUE(store.GetRealResourceIDs(ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(a), uint32_t(b), uint32_t(g.ResourceID)}));
    ids.clear();
    EXPECT_TRUE(store.GetRealResourceIDsOfType(kGroup, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(g.ResourceID)}));
    ids.clear();
    EXPECT_TRUE(store.GetRealResourceIDsNotOfType(kGroup, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(a), uint32_t(b)}));
    ids.clear();
    EXPECT_TRUE(store.GetRealResourceIDsByServer(north, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(a), uint32_t(g.ResourceID)}));
    ids.clear();
    EXPECT_FALSE(store.GetRealResourceIDsByServer(north + 1, ids));
}

TEST_F(StoreNames, PermissionSlipsAreFoundByOwnerAndNameAndSummarised)
{
    int32_t lena = AddName("lena");
    int32_t kofi = AddName("kofi");
    int32_t mia = AddName("mia");
    auto slip = [&](int32_t owner, int32_t resource, int32_t unique) {
        PERMISSIONSBASE p{};
        p.OwnerID = owner;
        p.ResourceID = resource;
        p.UniqueID = unique;
        p.PermissionFlags = 5;
        p.LastChanged = kStart;
        store.InsertPermission(p);
        return p.PermissionID;
    };
    EXPECT_EQ(slip(lena, kofi, 11), 1);
    int32_t self = slip(lena, lena, 12);
    int32_t onMia = slip(kofi, mia, 13);

    PERMISSIONSBASE read{};
    ASSERT_TRUE(store.GetPermission(1, read));
    EXPECT_EQ(read.UniqueID, 11);
    EXPECT_FALSE(store.GetPermission(9, read));
    EXPECT_EQ(read.UniqueID, 11);
    int32_t id = 0;
    EXPECT_TRUE(store.GetPermissionIDByOwnerAndResource(lena, lena, id));
    EXPECT_EQ(id, self);
    IDVector ids;
    EXPECT_TRUE(store.GetPermissionIDsForOwner(lena, ids));
    EXPECT_EQ(ids, (IDVector{1}));
    std::vector<PERMSUMMARY> summary;
    EXPECT_TRUE(store.GetPermissionSummaryForUser(kofi, mia, mia, summary));
    EXPECT_EQ(summary.size(), 2u);
    summary.clear();
    EXPECT_FALSE(store.GetPermissionSummaryForUser(99, 98, 97, summary));

    // The update finds its row by owner and name and may renumber it.
    read.PermissionID = 40;
    read.MoreFlags = 3;
    store.UpdatePermission(read);
    EXPECT_TRUE(store.GetPermission(40, read));
    EXPECT_EQ(read.MoreFlags, 3);
    store.DeletePermission(onMia);
    EXPECT_FALSE(store.GetPermission(onMia, read));
}

TEST_F(StoreNames, DeletingANameRemovesEverythingThatPointsAtIt)
{
    int32_t kofi = AddName("kofi");
    int32_t lena = AddName("lena");
    ResourceRow group = NewName("team", 0, 1, kGroup);
    group.GroupMembers = {{0, kofi}, {0, lena}};
    store.InsertResource(group);
    int32_t mia = AddName("mia");  // the highest id: a new name draws it again

    int32_t owned = AddEvent(mia, {mia, kofi, lena});
    int32_t shared = AddEvent(kofi, {kofi, mia});
    AddEvent(kofi, {mia});  // mia its only attendee
    {
        auto e = std::make_unique<EventRow>();
        ASSERT_TRUE(store.GetEvent(owned, *e));
        e->RecurExcepts = {{kStart + 7 * 86400, owned}};
        e->LinkedEvents = {{1, owned}};
        store.UpdateEvent(*e);
    }
    AddAlarm(mia);
    AddAlarm(mia, 0, 2);  // deleted, not yet sent, but mia has no server to send it to
    int32_t ofEventThatGoes = AddAlarm(kofi, owned);  // kofi's: stays
    int32_t kofisReminder = AddAlarm(kofi, shared);
    auto sendTo = NewAlarm(kofi, "send-to");
    int32_t miasContact = AddContact(mia);
    // Addressees: mia as a name, and a contact whose id happens to equal mia's.
    int32_t kofisContact = AddContact(kofi);
    db.Exec("UPDATE Contacts SET ContactID = " + std::to_string(mia) + " WHERE ContactID = " +
            std::to_string(kofisContact));
    sendTo->SendToAddrs = {{0, mia, 1}, {0, mia, 2}, {0, miasContact, 2}};
    store.InsertAlarm(*sendTo);
    PERMISSIONSBASE p{};
    p.OwnerID = mia;
    p.ResourceID = kofi;
    store.InsertPermission(p);
    p.OwnerID = kofi;
    p.ResourceID = mia;
    store.InsertPermission(p);
    ServerRow server = NewServer("north");
    store.InsertServer(server);
    server.Notifications.resize(2);
    server.Notifications[0].Recipients = {{mia, "mia@example.org", 0}};
    server.Notifications[1].Recipients = {{mia, "mia@example.org", 0}, {kofi, "kofi@example.org", 0}};
    store.UpdateServer(server);

    store.DeleteResource(mia);

    auto count = [&](const std::string& sql) { return db.Int("SELECT COUNT(*) FROM " + sql); };
    const std::string m = std::to_string(mia);
    EXPECT_EQ(count("Resources WHERE ResourceID = " + m), 0);
    EXPECT_EQ(count("Events"), 1);  // shared stays, without mia
    EXPECT_EQ(db.Ints("SELECT ResourceID FROM Attendees"), (std::vector<int64_t>{kofi}));
    EXPECT_EQ(db.Int("SELECT EventID FROM Events"), shared);
    EXPECT_EQ(count("RecurringExceptions") + count("LinkedEvents"), 0);
    EXPECT_EQ(db.Ints("SELECT AlarmID FROM Alarms ORDER BY AlarmID"),
              (std::vector<int64_t>{ofEventThatGoes, kofisReminder, sendTo->AlarmID}));
    // The send-to rows of mia as a name go; the contact addressee rows only
    // when their contact was mia's.
    EXPECT_EQ(db.Ints("SELECT ResourceID FROM SendToAddresses WHERE AddresseeType = 2"),
              (std::vector<int64_t>{mia}));
    EXPECT_EQ(count("SendToAddresses WHERE AddresseeType = 1"), 0);
    EXPECT_EQ(count("Permissions"), 0);
    EXPECT_EQ(db.Ints("SELECT ContactID FROM Contacts"), (std::vector<int64_t>{mia}));  // kofi's contact
    EXPECT_EQ(count("Notifications"), 1);
    EXPECT_EQ(count("Recipients"), 1);
    EXPECT_EQ(count("GroupMembers"), 2);

    // A new name draws mia's id and inherits nothing.
    int32_t next = AddName("noor");
    EXPECT_EQ(next, mia);
    IDVector ids;
    EXPECT_FALSE(store.GetAlarmIDsByResource(next, ids));
    EXPECT_FALSE(store.GetContactIDsOfOwners({uint32_t(next)}, ids));
    EXPECT_TRUE(store.GetEventIDsByResource(next, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(store.GetPermissionIDsForOwner(next, ids));
    EXPECT_EQ(count("Alarms WHERE ScheduledForID = " + m), 0);
}

TEST_F(StoreNames, RemindersWhoseDeletionIsStillToBeSentStayWhileTheNamesServerDoes)
{
    const int32_t north = AddServer("north");
    const int32_t south = AddServer("south");
    const int32_t lena = AddName("lena", north);
    const int32_t kofi = AddName("kofi", south);
    for (int32_t name : {lena, kofi})
        for (int16_t state = 0; state <= 5; ++state) AddAlarm(name, 0, state);
    // Deleting the server leaves kofi bound to none, with his reminders.
    ServerRow s{};
    ASSERT_TRUE(store.GetServer(south, s));
    store.DeleteServer(s);
    const std::string alarmsOf = "SELECT Reconciled FROM Alarms WHERE ScheduledForID = ";
    EXPECT_EQ(db.Ints(alarmsOf + std::to_string(kofi)).size(), 6u);

    store.DeleteResource(lena);
    store.DeleteResource(kofi);
    // States 2 and 4 wait for their deletion to reach north; nothing can be
    // sent for kofi any more.
    EXPECT_EQ(db.Ints(alarmsOf + std::to_string(lena) + " ORDER BY Reconciled"), (std::vector<int64_t>{2, 4}));
    EXPECT_TRUE(db.Ints(alarmsOf + std::to_string(kofi)).empty());
}

TEST_F(StoreNames, DeletingAGroupRemovesItsMembershipsAndKeepsTheMembers)
{
    int32_t kofi = AddName("kofi");
    ResourceRow group = NewName("team", 0, 1, kGroup);
    group.GroupMembers = {{0, kofi}};
    store.InsertResource(group);
    store.DeleteResource(group.ResourceID);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM GroupMembers"), 0);
    ResourceRow read{};
    EXPECT_TRUE(store.GetResource(kofi, read));
}

}  // namespace
