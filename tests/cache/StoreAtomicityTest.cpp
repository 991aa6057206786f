// Failure injected at every statement of every multi-statement write: the
// write raises and the file is exactly as before, row for row.
#include "tests/cache/support/StoreFixture.h"

#include <cstring>
#include <functional>

namespace {

// Makes each listed write fail at its first statement, then its second and so on, and requires an
// identical snapshot after each failure, until a run goes through untouched. SetUp fills the cache
// with rows that refer to one another, so that deletes and updates have to reach several tables.
// After a write has finally succeeded, the tables are emptied and SetUp is called again, so the
// next one starts from the same rows and ids.
class StoreAtomicity : public StoreTest {
protected:
    // A cache with rows of every kind that the writes below touch.
    void SetUp() override
    {
        north = AddServer("north");
        lena = AddName("lena", north);
        kofi = AddName("kofi", north);
        visitor = AddName("visitor", north, 0);
        // The members carry 0 in their first field because the group has no id until
        // InsertResource has written one into group.ResourceID.
        ResourceRow group = NewName("team", north, 1, 0x47727570);
        group.GroupMembers = {{0, lena}, {0, kofi}};
        store.InsertResource(group);
        team = group.ResourceID;
        ev = AddEvent(lena, {lena, kofi, visitor});
        // The visitor also owns an alarm, a contact and a permission and is a recipient of both
        // notifications, which gives DeleteResource(visitor) work in many tables.
        AddEvent(visitor, {visitor});
        // The exception and the link name the event's own id, which is known only after the
        // insert, so they are added by reading the event back and updating it.
        auto e = std::make_unique<EventRow>();
        store.GetEvent(ev, *e);
        e->RecurExcepts = {{kStart, ev}};
        e->LinkedEvents = {{1, ev}};
        store.UpdateEvent(*e);
        auto a = NewAlarm(lena, "a-1");
        // Ties the alarm to ev, so the event that DeleteEvent removes has an alarm pointing at it.
        a->AssociatedItemType = 1;
        a->AssociatedItemID = ev;
        a->SendToAddrs = {{0, kofi, 1}, {0, visitor, 1}};
        store.InsertAlarm(*a);
        alarm = a->AlarmID;
        AddAlarm(visitor);
        contact = AddContact(lena);
        AddContact(visitor);
        PERMISSIONSBASE p{};
        p.OwnerID = lena;
        p.ResourceID = kofi;
        store.InsertPermission(p);
        p.OwnerID = visitor;
        store.InsertPermission(p);
        // As the first category in an empty table this gets id 1, which DeleteCategory(1) below
        // counts on. The label after it is in the same position for DeleteLabel(1).
        CATEGORIESBASE c{};
        c.ServerID = north;
        store.InsertCategory(c);
        LABELSBASE l{};
        l.ServerID = north;
        store.InsertLabel(l);
        ServerRow s{};
        store.GetServer(north, s);
        // Two notifications, so that UpdateServer can drop one and still has one to keep.
        s.Notifications.resize(2);
        s.Notifications[0].Recipients = {{visitor, "v@example.org", 0}, {kofi, "k@example.org", 0}};
        s.Notifications[1].Recipients = {{visitor, "v@example.org", 0}};
        store.UpdateServer(s);
    }

    // Assigned anew by each SetUp. The writes read them when they run, not when the list is made,
    // so they see the ids of the latest refill.
    int32_t north = 0, lena = 0, kofi = 0, visitor = 0, team = 0, ev = 0, alarm = 0, contact = 0;
};

TEST_F(StoreAtomicity, AFailureAtAnyStatementOfAWriteLeavesTheFileAsItWas)
{
    struct Write {
        const char* name;
        std::function<void()> run;
    };
    const Write writes[] = {
        {"InsertEvent",
         [&] {
             // Built inside the lambda so that each attempt starts with a clean row, whatever an
             // earlier failed insert has written into its own.
             auto e = NewEvent(lena, kStart, kStart + 60, "new");
             e->Attendees = {{lena, 0, 0}, {kofi, 0, 0}, {team, 0, 0}};
             e->LinkedEvents = {{contact, 0}};
             e->RecurExcepts = {{kStart, 0}, {kStart + 60, 0}};
             store.InsertEvent(*e);
         }},
        {"UpdateEvent",
         [&] {
             auto e = std::make_unique<EventRow>();
             store.GetEvent(ev, *e);
             std::strcpy(e->EventName, "changed");
             // Dropping an attendee makes the update change the event's dependent rows as well as
             // its own. The pop_back calls in the other updates serve the same end.
             e->Attendees.pop_back();
             store.UpdateEvent(*e);
         }},
        {"DeleteEvent", [&] { store.DeleteEvent(ev); }},
        {"InsertAlarm",
         [&] {
             auto a = NewAlarm(kofi, "new");
             a->SendToAddrs = {{0, lena, 1}, {0, contact, 2}};
             store.InsertAlarm(*a);
         }},
        {"UpdateAlarm",
         [&] {
             auto a = std::make_unique<AlarmRow>();
             store.GetAlarm(alarm, *a);
             a->SendToAddrs.pop_back();
             a->Reconciled = 1;
             store.UpdateAlarm(*a);
         }},
        {"DeleteAlarm", [&] { store.DeleteAlarm(alarm); }},
        {"InsertResource",
         [&] {
             ResourceRow g = NewName("crew", north, 1, 0x47727570);
             g.GroupMembers = {{0, lena}, {0, kofi}};
             store.InsertResource(g);
         }},
        {"UpdateResource",
         [&] {
             ResourceRow g{};
             store.GetResource(team, g);
             g.GroupMembers.pop_back();
             store.UpdateResource(g);
         }},
        {"DeleteResource", [&] { store.DeleteResource(visitor); }},
        {"InsertPermission",
         [&] {
             PERMISSIONSBASE p{};
             p.OwnerID = kofi;
             p.ResourceID = lena;
             store.InsertPermission(p);
         }},
        {"UpdateServer",
         [&] {
             ServerRow s{};
             store.GetServer(north, s);
             s.Notifications.pop_back();
             s.OldNameCount = 5;
             store.UpdateServer(s);
         }},
        {"DeleteServer",
         [&] {
             ServerRow s{};
             s.ServerID = north;
             store.DeleteServer(s);
         }},
        {"DeleteCategory", [&] { store.DeleteCategory(1); }},
        {"UpdateContact",
         [&] {
             auto c = std::make_unique<ContactRow>();
             store.GetContact(contact, *c);
             std::strcpy(c->FirstName, "Ada");
             // ev + 1 is the visitor's event, added straight after ev in SetUp. The contact thus
             // ends with two links, which takes the write beyond a single row.
             c->LinkedEvents = {{contact, ev}, {contact, ev + 1}};
             store.UpdateContact(*c);
         }},
        {"DeleteContact", [&] { store.DeleteContact(contact); }},
        {"DeleteLabel", [&] { store.DeleteLabel(1); }},
    };
    for (const Write& write : writes) {
        const std::string before = Snapshot();
        // Both the position of the next failure and the count of those already seen. A write of
        // three statements fails at 0, 1 and 2, then passes at 3, leaving the value 3.
        int statements = 0;
        for (;; ++statements) {
            // Ends the loop if a write keeps failing however late the failure is set.
            ASSERT_LT(statements, 200) << write.name;
            store.GetDataSource().InjectFailure(statements);
            bool failed = false;
            try {
                write.run();
            } catch (const COLEDBImpl::COledb_error& error) {
                failed = true;
                // Checks the text so that a real database error is not taken for the injected one.
                EXPECT_STREQ(error.what(), "injected failure") << write.name << " at " << statements;
            }
            // Switched off before anything else runs, as a successful write leaves the failure
            // still pending and it would hit a later statement.
            store.GetDataSource().InjectFailure(-1);
            if (!failed) break;  // every statement has failed once; this run went through
            // Stops the test at once, because further attempts would start from rows that are no
            // longer those in before.
            ASSERT_EQ(Snapshot(), before) << write.name << " failing at statement " << statements;
        }
        // Guards against an empty success: a write that did nothing would pass all the comparisons
        // above.
        EXPECT_NE(Snapshot(), before) << write.name << " changed nothing";
        // With fewer than two statements there would be no half-done state for the test to rule
        // out.
        EXPECT_GE(statements, 2) << write.name;
        // Back to the starting rows for the next write.
        store.Close();
        // Done through the fixture's own connection while the store is closed. Empty tables let
        // ids begin at 1 again, which the writes with fixed ids need.
        db.Exec("DELETE FROM Servers; DELETE FROM Resources; DELETE FROM Events; DELETE FROM Attendees;"
                "DELETE FROM Alarms; DELETE FROM SendToAddresses; DELETE FROM Contacts; DELETE FROM LinkedEvents;"
                "DELETE FROM RecurringExceptions; DELETE FROM Permissions; DELETE FROM Categories;"
                "DELETE FROM Labels; DELETE FROM Notifications; DELETE FROM Recipients; DELETE FROM GroupMembers;"
                "DELETE FROM CustomFields; DELETE FROM Keywords");
        store.OpenFile(db.Path().string(), CacheTestDb::kKey);
        SetUp();
    }
}

}  // namespace
