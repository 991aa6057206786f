// Servers with their notifications, categories and custom fields in the
// store, and the server delete.
#include "tests/cache/support/StoreFixture.h"

#include "model/Message.h"

#include <cstring>
#include <string>

namespace {

using StoreServers = StoreTest;

// Fills row structs, passes them to the store and reads them back through the store or by SQL on
// the same database, so both the returned structs and the tables are covered. Inserts write the
// new id into the row passed in, and later steps use it to link rows to their server. Server id 0
// stands for no server, and the lookups without a server name find just such rows. The last test
// deletes a server and checks which rows go with it, which lose their server and which stay as
// they were.
CATEGORIESBASE Category(const char* name, int32_t uniqueID, int32_t serverID)
{
    CATEGORIESBASE c{};
    std::strcpy(c.CategoryName, name);
    c.UniqueID = uniqueID;
    c.ServerID = serverID;
    return c;
}

TEST_F(StoreServers, AServerReadsWithItsNotificationsAndTheUpdateReplacesThem)
{
    // Starts at -1 so that a count that returns true without writing its result cannot pass for 0.
    int32_t count = -1;
    EXPECT_TRUE(store.CountServers(count));
    EXPECT_EQ(count, 0);
    ServerRow s = NewServer("north");
    s.Notifications.resize(1);  // not stored by the insert
    store.InsertServer(s);
    EXPECT_EQ(s.ServerID, 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Notifications"), 0);

    ServerRow read{};
    ASSERT_TRUE(store.GetServer(1, read));
    EXPECT_STREQ(read.ServerAddress, "127.0.0.1");
    // Active comes back as -1, not 1, so a comparison with 1 would miss a set flag.
    EXPECT_EQ(read.Active, -1);
    EXPECT_TRUE(read.Notifications.empty());
    // A failed read must leave the caller's row alone; the name filled in beforehand would show a
    // row that was cleared or half written.
    ServerRow untouched = NewServer("untouched");
    EXPECT_FALSE(store.GetServer(2, untouched));
    EXPECT_STREQ(untouched.ServerName, "untouched");

    // The same server is updated twice with new notifications. If the update added instead of
    // replacing, the second round would leave 4 notifications and 12 recipients; the counts below
    // want 2 and 2 * 3 = 6.
    for (int round = 0; round < 2; ++round) {
        s.Notifications.assign(2, NotificationRow{});
        for (NotificationRow& n : s.Notifications) {
            std::strcpy(n.Subject, "Moved");
            n.ServerID = s.ServerID;
            for (int r = 0; r < 3; ++r) {
                RECIPIENTSBASE rec{};
                rec.ResourceID = r + 1;
                std::snprintf(rec.EmailAddress, sizeof rec.EmailAddress, "n%d@example.org", r);
                n.Recipients.push_back(rec);
            }
        }
        // Gives 41 in the second round, which the read below expects: the server's own columns are
        // written by the same update as its notifications.
        s.OldChangeCount = 40 + round;
        store.UpdateServer(s);
    }
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Notifications"), 2);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Recipients"), 6);
    // The update writes the drawn ids back into the caller's rows, one after the other.
    EXPECT_EQ(s.Notifications[1].NotificationID, s.Notifications[0].NotificationID + 1);
    ServerRow again{};
    ASSERT_TRUE(store.GetServer(1, again));
    EXPECT_EQ(again.OldChangeCount, 41);
    ASSERT_EQ(again.Notifications.size(), 2u);
    EXPECT_EQ(again.Notifications[1].Recipients.size(), 3u);

    int32_t id = 0;
    // The name lookup ignores case, while a key of 32 characters finds nothing.
    EXPECT_TRUE(store.GetServerIDByName("NORTH", id));
    EXPECT_FALSE(store.GetServerIDByName(std::string(32, 'n'), id));
    IDVector ids;
    EXPECT_TRUE(store.GetServerIDs(ids));
    EXPECT_TRUE(store.CountServers(count));
    EXPECT_EQ(count, 1);
}

// A notice is cached as this client holds it, in Windows-1252: 0xD2 and 0xD3
// in the row are the letters Ò and Ó (only the wire's text has another
// platform's quotes made plain), and curly quotes stay curly.
TEST_F(StoreServers, ANoticeComesBackFromTheCacheAsItWasStored)
{
    // The text in memory is UTF-8: Ò is C3 92 and the opening curly quote E2 80 9C. The literals
    // are split after some escapes because a hex escape takes in every hex digit that follows, so
    // "\x92da" would be read as one number.
    const std::string text = "\xC3\x92" "da \xC3\x93la \xE2\x80\x9Cq\xE2\x80\x9D \"p\" JOS\xC3\x89\xE2\x80\x99S";
    CMessage message;
    message.SetText(text);
    message.SetSubject("\xC3\x93pera");
    ServerRow s = NewServer("north");
    // The insert draws the server id but leaves notifications out, so the notice has to be stored
    // by the update further down.
    store.InsertServer(s);
    s.Notifications.resize(1);
    message.ToRow(s.Notifications[0]);
    s.Notifications[0].ServerID = s.ServerID;
    store.UpdateServer(s);
    // Reads the raw bytes of both columns in one query, joined by '|'. Each letter or curly quote
    // is now one byte, for example E2 80 99 has become 92. Checking the round trip alone would
    // miss a wrong encoding that is undone on reading.
    EXPECT_EQ(db.Text("SELECT NotificationText || '|' || Subject FROM Notifications"),
              "\xD2" "da \xD3la \x93q\x94 \"p\" JOS\xC9\x92S|\xD3pera");

    ServerRow read{};
    ASSERT_TRUE(store.GetServer(s.ServerID, read));
    ASSERT_EQ(read.Notifications.size(), 1u);
    CMessage back;
    back.FromRow(read.Notifications[0]);
    EXPECT_EQ(back.GetText(), text);
    EXPECT_EQ(back.GetSubject(), "\xC3\x93pera");
}

TEST_F(StoreServers, CategoriesAndCustomFieldsAreFoundThroughTheirServer)
{
    int32_t north = AddServer("north");
    int32_t south = AddServer("south");
    // Two categories share name and unique id, so just the server can tell them apart; the third
    // belongs to no server.
    CATEGORIESBASE a = Category("Clients", 7, north);
    CATEGORIESBASE b = Category("Clients", 7, south);
    CATEGORIESBASE loose = Category("Own", 8, 0);
    store.InsertCategory(a);
    store.InsertCategory(b);
    store.InsertCategory(loose);
    EXPECT_EQ(a.CategoryID, 1);
    int32_t id = 0;
    EXPECT_TRUE(store.GetCategoryIDByUniqueIDAndServer(7, "south", id));
    EXPECT_EQ(id, b.CategoryID);
    EXPECT_TRUE(store.GetCategoryIDByNameAndServer("clients", "north", id));
    EXPECT_EQ(id, a.CategoryID);
    EXPECT_FALSE(store.GetCategoryIDByNameAndServer(std::string(25, 'c'), "north", id));
    EXPECT_TRUE(store.GetCategoryIDByUniqueID(8, id));
    // Unique id 7 exists twice, but both rows belong to a server, and this lookup finds categories
    // of no server only. The server delete test relies on that.
    EXPECT_FALSE(store.GetCategoryIDByUniqueID(7, id));
    IDVector ids;
    EXPECT_TRUE(store.GetCategoryIDsWithoutServer(ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(loose.CategoryID)}));
    CATEGORIESBASE read{};
    ASSERT_TRUE(store.GetCategory(loose.CategoryID, read));
    EXPECT_STREQ(read.ServerName, "");
    ASSERT_TRUE(store.GetCategory(a.CategoryID, read));
    EXPECT_STREQ(read.ServerName, "north");
    ASSERT_TRUE(store.GetCategory(loose.CategoryID, read));
    EXPECT_STREQ(read.ServerName, "");  // no name left over from the read before

    a.IsDefault = -1;
    store.UpdateCategory(a);
    ASSERT_TRUE(store.GetCategory(a.CategoryID, read));
    EXPECT_EQ(read.IsDefault, -1);
    // Deleting a category must keep the contacts filed under it and reset their category to 0, or
    // they would point at an id that no longer exists.
    auto c = NewContact(1, "c-1");
    c->CategoryID = a.CategoryID;
    store.InsertContact(*c);
    store.DeleteCategory(a.CategoryID);
    auto contact = std::make_unique<ContactRow>();
    ASSERT_TRUE(store.GetContact(c->ContactID, *contact));
    EXPECT_EQ(contact->CategoryID, 0);

    CUSTOMFIELDSBASE f{};
    f.ServerID = north;
    f.FieldNumber = 4;
    f.FieldType = 1;
    std::strcpy(f.FieldName, "Badge");
    store.InsertCustomField(f);
    CUSTOMFIELDSBASE got{};
    EXPECT_TRUE(store.GetCustomFieldByNumberAndServerName(4, 1, "north", got));
    EXPECT_STREQ(got.FieldName, "Badge");
    EXPECT_STREQ(got.ServerName, "north");
    // The type is part of the key: number and server match here, but a field of type 2 is a
    // different one.
    EXPECT_FALSE(store.GetCustomFieldByNumberAndServerID(4, 2, north, got));
    std::strcpy(f.FieldName, "Pass");
    store.UpdateCustomField(f);
    EXPECT_TRUE(store.GetCustomFieldByNumberAndServerID(4, 1, north, got));
    EXPECT_STREQ(got.FieldName, "Pass");
    store.DeleteCustomField(4, 2, north);  // other type: nothing
    EXPECT_TRUE(store.GetCustomFieldByNumberAndServerID(4, 1, north, got));
    store.DeleteCustomField(4, 1, north);
    EXPECT_FALSE(store.GetCustomFieldByNumberAndServerID(4, 1, north, got));
}

TEST_F(StoreServers, DeletingAServerUnbindsWhatStaysAndLeavesTheObjectsOfItsNames)
{
    int32_t north = AddServer("north");
    int32_t real = AddName("lena", north);
    // The last argument makes the visitor a name that is not real. The server delete removes such
    // a name, while lena, a real one, stays and loses her server.
    int32_t unreal = AddName("visitor", north, 0);
    int32_t other = AddName("kofi");
    CATEGORIESBASE cat = Category("Clients", 7, north);
    store.InsertCategory(cat);
    LABELSBASE label{};
    label.UniqueID = 3;
    label.ServerID = north;
    store.InsertLabel(label);
    KEYWORDSBASE keyword{};
    keyword.UniqueID = 4;
    keyword.ServerID = north;
    store.InsertKeyword(keyword);
    CUSTOMFIELDSBASE f{};
    f.ServerID = north;
    store.InsertCustomField(f);
    PERMISSIONSBASE p{};
    p.OwnerID = unreal;  // a slip the visitor owns on another name
    p.ResourceID = other;
    store.InsertPermission(p);
    // Both names attend both events, so the visitor has two attendee rows that must outlive the
    // delete.
    int32_t visitorsEvent = AddEvent(unreal, {unreal, other});
    int32_t kofisEvent = AddEvent(other, {other, unreal});
    AddAlarm(unreal, visitorsEvent);
    AddContact(unreal);
    ServerRow s{};
    // Reads the full row first, because the update and the delete below both take it.
    ASSERT_TRUE(store.GetServer(north, s));
    s.Notifications.resize(1);
    s.Notifications[0].Recipients = {{other, "kofi@example.org", 0}};
    store.UpdateServer(s);

    store.DeleteServer(s);

    int32_t id = 0;
    // This lookup finds names of no server, so success shows that lena was kept and also unbound
    // from north.
    EXPECT_TRUE(store.GetResourceIDByName("lena", id));
    EXPECT_EQ(id, real);
    EXPECT_FALSE(store.GetResourceIDByName("visitor", id));
    // Found without a server name now, though the category was stored under north: it was unbound,
    // not deleted.
    EXPECT_TRUE(store.GetCategoryIDByUniqueID(7, id));
    EXPECT_TRUE(store.GetLabelIDByUniqueID(3, id));
    EXPECT_TRUE(store.GetKeywordIDByUniqueID(4, id));
    EXPECT_FALSE(store.GetServerIDByName("north", id));
    auto count = [&](const std::string& sql) { return db.Int("SELECT COUNT(*) FROM " + sql); };
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(count("CustomFields") + count("Notifications") + count("Recipients"), 0);
    // The events, reminders, contacts and slips of the removed name stay:
    // kofi still attends his event with the visitor, and the visitor's event
    // is not taken from kofi.
    const std::string u = std::to_string(unreal);
    EXPECT_EQ(db.Ints("SELECT EventID FROM Events ORDER BY EventID"),
              (std::vector<int64_t>{visitorsEvent, kofisEvent}));
    EXPECT_EQ(count("Attendees WHERE ResourceID = " + u), 2);
    // One reminder and one contact were added for the visitor, which makes 1 + 1 = 2.
    EXPECT_EQ(count("Alarms WHERE ScheduledForID = " + u) + count("Contacts WHERE OwnerID = " + u), 2);
    EXPECT_EQ(count("Permissions WHERE OwnerID = " + u), 1) << "its slip is on a name of no server";
}

}  // namespace
