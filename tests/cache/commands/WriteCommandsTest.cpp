// Write commands and next ids on a real cache file.
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"
#include "cache/commands/NameQueries.h"
#include "cache/commands/NameWrites.h"
#include "cache/commands/NextIdCommands.h"
#include "tests/cache/commands/support/CacheTestDb.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr double kWriteTime = 1'700'000'000.0;  // a whole second, UTC

// An id of 0 is meant for InsertEvent, which assigns the real one. A test that stores a second
// event beside the first gives it an EventUniqueID of its own.
std::unique_ptr<EventRow> NewEvent(int32_t id, int32_t owner, double start, double end)
{
    auto e = std::make_unique<EventRow>();
    CacheTestDb::FillEvent(*e, id, owner, start, end);
    return e;
}

// The commands hold pointers into the event, so the id set by the first command is in the event
// and its child rows by the time the inserts read them. The id must therefore come first. Empty
// child lists insert nothing, and a failure in any command undoes the whole event.
HRESULT InsertEvent(CacheTestDb& db, EventRow& e)
{
    CSetEventID next(&e);
    CInsertEvent insert(&e);
    CInsertAttendees attendees(&e.Attendees);
    CInsertLinkedEvents linked(&e.LinkedEvents);
    CInsertRecurExcepts excepts(&e.RecurExcepts);
    return RunTransaction(db.Session(), {&next, &insert, &attendees, &linked, &excepts});
}

TEST(NextID, EmptyTableGivesOneAndTheHighestPlusOneOtherwiseWithEveryChildRowRenumbered)
{
    CacheTestDb db;
    // With no event stored there is no highest id, and numbering starts at 1.
    auto first = NewEvent(0, 1, kWriteTime, kWriteTime + 3600);
    ASSERT_EQ(InsertEvent(db, *first), S_OK);
    EXPECT_EQ(first->EventID, 1);

    // Lower ids are free; only the highest counts.
    db.Exec("UPDATE Events SET EventID = 41");
    auto e = NewEvent(0, 1, kWriteTime, kWriteTime + 3600);
    std::strcpy(e->EventUniqueID, "uid-new");
    // The 99 stands for a stale event id in each child row. It must be replaced by 42, the highest
    // id 41 plus one, both in memory and in the tables.
    e->Attendees = {{7, 0, 99}, {8, 1, 99}, {9, 0, 99}};
    e->LinkedEvents = {{3, 99}, {4, 99}};
    e->RecurExcepts = {{kWriteTime + 86400, 99}};
    ASSERT_EQ(InsertEvent(db, *e), S_OK);
    EXPECT_EQ(e->EventID, 42);
    for (auto& a : e->Attendees) EXPECT_EQ(a.EventID, 42);
    for (auto& l : e->LinkedEvents) EXPECT_EQ(l.EventID, 42);
    EXPECT_EQ(e->RecurExcepts[0].EventID, 42);
    // The counts show that the child inserts ran after the renumbering: had they taken the rows
    // earlier, these would be stored under 99.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees WHERE EventID = 42"), 3);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM LinkedEvents WHERE EventID = 42"), 2);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM RecurringExceptions WHERE EventID = 42"), 1);
}

TEST(NextID, ReminderAndContactRenumberTheirChildRowsANameKeepsItsGroupRows)
{
    CacheTestDb db;
    db.Exec("INSERT INTO Alarms (AlarmID, NextOccurance, LastOccurance, EventOccurance, SoundAlarm, DisplayAlarm,"
            " SendAlarm, SoundToPlay, MsgToSend, AdvanceNotice, RepeatInterval, IgnoreAfter, UniqueID, ScheduledByID,"
            " ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType, AssociatedItemID)"
            " VALUES (6,0,0,0,0,0,0,'','',0,0,0,'a6',2,2,0,0,0,1,1)");
    db.Exec("INSERT INTO Resources VALUES (9, 'n', NULL, 0, 0, '', 0, 0, '', 0, NULL)");
    auto alarm = std::make_unique<AlarmRow>();
    // The first number is the alarm id to be filled in; the other two must come through unchanged.
    alarm->SendToAddrs = {{0, 4, 1}, {0, 5, 2}};
    auto contact = std::make_unique<ContactRow>();
    contact->LinkedEvents = {{0, 11}, {0, 12}};
    auto name = std::make_unique<ResourceRow>();
    // The group id is already set and refers to group 3, so the new name's id 10 must not be
    // written over it.
    name->GroupMembers = {{3, 4}};
    CSetAlarmID nextAlarm(alarm.get());
    CSetContactID nextContact(contact.get());
    CSetResourceID nextName(name.get());
    // No insert is queued, so only the ids are worked out: 7 after alarm 6, 1 for the empty
    // contact table, and 10 after name 9.
    ASSERT_EQ(RunTransaction(db.Session(), {&nextAlarm, &nextContact, &nextName}), S_OK);
    EXPECT_EQ(alarm->AlarmID, 7);
    for (const auto& a : alarm->SendToAddrs) EXPECT_EQ(a.AlarmID, 7);
    EXPECT_EQ(alarm->SendToAddrs[1].ResourceID, 5);
    EXPECT_EQ(contact->ContactID, 1);
    for (const auto& l : contact->LinkedEvents) EXPECT_EQ(l.ContactID, 1);
    EXPECT_EQ(contact->LinkedEvents[1].EventID, 12);
    EXPECT_EQ(name->ResourceID, 10);
    EXPECT_EQ(name->GroupMembers[0].GroupID, 3);
    EXPECT_EQ(name->GroupMembers[0].MemberID, 4);
}

// SQLite stops the running statement with an interrupt error when a progress handler returns
// anything but 0.
int Interrupt(void*) { return 1; }

TEST(NextID, AFailedFetchIsReportedAndHandsOutNoID)
{
    CacheTestDb db;
    // With label 7 stored, a working query would hand out 8. The 0 expected at the end therefore
    // shows that the record was not touched.
    db.Exec("INSERT INTO Labels VALUES (7, 1, NULL, 'x', 0, 0, 0, 0, 0)");
    LABELSBASE label{};
    CSetLabelID next(&label);
    // Started before the handler is set, because the handler would interrupt the start of the
    // transaction too.
    ASSERT_EQ(db.Session().StartTransaction(), S_OK);
    // Every step of the MAX query is interrupted.
    sqlite3_progress_handler(db.Source().Handle(), 1, Interrupt, nullptr);
    HRESULT hr = next.Execute(db.Session());
    // Taken off before Abort, so that the rollback is not interrupted as well.
    sqlite3_progress_handler(db.Source().Handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(db.Session().ErrorDescription().empty());
    db.Session().Abort();
    next.Close();
    EXPECT_EQ(label.LabelID, 0);
}

// Interrupts one statement, found by its text, once it runs; every other
// statement of the connection goes on.
struct StatementTrap {
    // The connection whose statements are searched. The text must equal the SQL the statement was
    // prepared with, character for character.
    sqlite3* handle;
    const char* text;
};

// Walks all statements prepared on the connection. A statement counts as busy once it has been
// stepped and has neither finished nor been reset, so a trapped query that is prepared but not yet
// running lets the commands before it through.
int InterruptTrapped(void* arg)
{
    auto* trap = static_cast<StatementTrap*>(arg);
    for (sqlite3_stmt* s = sqlite3_next_stmt(trap->handle, nullptr); s; s = sqlite3_next_stmt(trap->handle, s))
        if (sqlite3_stmt_busy(s) && std::strcmp(sqlite3_sql(s), trap->text) == 0) return 1;
    return 0;
}

// The query opens fine and fails on its first fetch: the name delete that
// queued it must fail as a whole, not go on with an empty list of events.
TEST(IDListQuery, AFetchThatFailsFailsTheTransactionInsteadOfLeavingTheListShort)
{
    CacheTestDb db;
    const int32_t name = 2;
    db.Exec("INSERT INTO Resources VALUES (2, 'a', NULL, 0, 0, '', 0, 0, '', 0, NULL)");
    // Name 2 owns both events and attends the first, so each of the three deletes below would have
    // a row to remove.
    auto first = NewEvent(0, name, kWriteTime, kWriteTime + 60);
    first->Attendees = {{name, 0, 0}};
    ASSERT_EQ(InsertEvent(db, *first), S_OK);
    auto second = NewEvent(0, name, kWriteTime, kWriteTime + 60);
    std::strcpy(second->EventUniqueID, "second");
    ASSERT_EQ(InsertEvent(db, *second), S_OK);

    // The query fills this set during the transaction, and the two deletes after it read it
    // through the same pointer.
    IDSet events;
    CEventsIDByResourceID ownedIDs(&events);
    ownedIDs.ResourceID = name;
    CDeleteAttendeesByEventsID attendees(&events);
    CDeleteEventByEventsID owned(&events);
    CDeleteResourceByResourceID resource(name);
    // Built from the query's own command text, so the comparison goes on matching if the SQL of
    // the query changes.
    StatementTrap trap{db.Source().Handle(), CEventsIDByResourceID::Accessor::CommandText()};
    sqlite3_progress_handler(trap.handle, 1, InterruptTrapped, &trap);
    HRESULT hr = RunTransaction(db.Session(), {&ownedIDs, &attendees, &owned, &resource});
    // The checks below use the same connection, so the handler is taken off first.
    sqlite3_progress_handler(trap.handle, 0, nullptr, nullptr);

    EXPECT_TRUE(FAILED(hr));
    // The message must be the one for the interrupt, to show that the trapped fetch failed and not
    // something else in the queue.
    EXPECT_NE(db.Session().ErrorDescription().find("interrupt"), std::string::npos)
        << db.Session().ErrorDescription();
    // If the failed fetch were taken for the end of the list, the set would be empty, the two
    // deletes would remove nothing, and the name would go while its events stayed behind without
    // an owner.
    EXPECT_EQ(db.Ints("SELECT EventID FROM Events ORDER BY EventID"), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Resources WHERE ResourceID = 2"), 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees"), 1);
}

TEST(NextID, NoIDBeyondTheLargest32BitValue)
{
    CacheTestDb db;
    // The highest id is already 2147483647, so adding one leaves the range of int32_t. The command
    // must report this instead of wrapping to a negative id, and must leave the record at 0.
    db.Exec("INSERT INTO Labels VALUES (2147483647, 1, NULL, 'x', 0, 0, 0, 0, 0)");
    LABELSBASE label{};
    CSetLabelID next(&label);
    EXPECT_EQ(RunTransaction(db.Session(), {&next}), DB_E_DATAOVERFLOW);
    EXPECT_EQ(label.LabelID, 0);
}

TEST(NextID, NotificationsOfOneCallGetConsecutiveIDsAndTheirRecipientsFollow)
{
    CacheTestDb db;
    std::vector<NotificationRow> rows(3);
    // Clears the record part of each row and leaves its list of recipients alone.
    for (auto& n : rows) static_cast<NOTIFICATIONSBASE&>(n) = NOTIFICATIONSBASE{};
    rows[0].ServerID = rows[1].ServerID = rows[2].ServerID = 1;
    rows[0].Recipients = {{5, "a@x", 0}, {6, "b@x", 0}};
    rows[1].Recipients = {{5, "c@x", 0}};
    // rows[2] has no recipient and is inserted alone.
    CInsertNotifications insert(&rows);
    // No separate command sets the ids here: the insert works out the first one and counts on from
    // it for the rows after.
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    EXPECT_EQ(rows[0].NotificationID, 1);
    EXPECT_EQ(rows[1].NotificationID, 2);
    EXPECT_EQ(rows[2].NotificationID, 3);
    EXPECT_EQ(rows[0].Recipients[1].NotificationID, 1);
    EXPECT_EQ(rows[1].Recipients[0].NotificationID, 2);
    // Sorted by address, the recipients are a@x and b@x of notification 1 and c@x of notification
    // 2, hence 1, 1, 2.
    EXPECT_EQ(db.Ints("SELECT NotificationID FROM Recipients ORDER BY EmailAddress"), (std::vector<int64_t>{1, 1, 2}));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Notifications"), 3);
}

TEST(WriteTransaction, SecondOfThreeRowsFailingLeavesNothingOfTheWholeTransaction)
{
    CacheTestDb db;
    auto e = NewEvent(0, 1, kWriteTime, kWriteTime + 3600);
    // The second attendee repeats the first: the primary key refuses it.
    e->Attendees = {{7, 0, 0}, {7, 0, 0}, {9, 0, 0}};
    // The event and the first attendee are already written when the second attendee fails, so
    // there is something to undo.
    HRESULT hr = InsertEvent(db, *e);
    EXPECT_EQ(hr, DB_E_INTEGRITYVIOLATION);
    // SQLite names the broken constraint in its message, and this text must survive the rollback
    // to reach the caller.
    EXPECT_NE(db.Session().ErrorDescription().find("UNIQUE"), std::string::npos);
    // A failure must also end the transaction, or the next one could not be started on this
    // session.
    EXPECT_FALSE(db.Session().InTransaction());
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees"), 0);
}

TEST(WriteTransaction, MultiRowInsertStopsAtTheFailingRowAndSendsNoLaterRow)
{
    CacheTestDb db;
    std::vector<GROUPMEMBERSBASE> rows = {{1, 10}, {1, 10}, {1, 12}};
    CInsertGroupMembers insert(&rows);
    // The transaction is started by hand, because RunTransaction would roll back before the
    // partial state could be looked at.
    ASSERT_EQ(db.Session().StartTransaction(), S_OK);
    EXPECT_EQ(insert.Execute(db.Session()), DB_E_INTEGRITYVIOLATION);
    // Inside the transaction the first row is there, the third never sent.
    EXPECT_EQ(db.Ints("SELECT MemberID FROM GroupMembers"), std::vector<int64_t>{10});
    db.Session().Abort();
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM GroupMembers"), 0);

    // An empty list is no error: the command succeeds without a row to send.
    std::vector<GROUPMEMBERSBASE> none;
    CInsertGroupMembers empty(&none);
    EXPECT_EQ(RunTransaction(db.Session(), {&empty}), S_OK);
}

TEST(OptionalReferences, ZeroIsStoredAsNullAndAnyOtherValueAsItself)
{
    CacheTestDb db;
    struct Case {
        const char* table;
        const char* key;
        // The second argument is the optional reference: the server for four of the tables, the
        // category for Contacts. Insert takes the id of a new row, update that of an existing one.
        std::function<HRESULT(int32_t id, int32_t server)> insert;
        std::function<HRESULT(int32_t id, int32_t server)> update;
    };
    // Runs each command in a transaction of its own, so every step is committed before its column
    // is read.
    auto run = [&](ITransactedCommand& c) { return RunTransaction(db.Session(), {&c}); };
    // Each lambda builds its record from zero and sets little more than the key and the reference.
    // Names and contacts also get a text made from the id, so that rows 1 and 2 differ in it.
    std::vector<Case> cases = {
        {"Resources", "ResourceID",
         [&](int32_t id, int32_t s) { RESOURCESBASE r{}; r.ResourceID = id; r.ServerID = s; std::snprintf(r.ResourceName, 64, "n%d", id); CInsertResource c(&r); return run(c); },
         [&](int32_t id, int32_t s) { RESOURCESBASE r{}; r.ResourceID = id; r.ServerID = s; CUpdateResource c(r); return run(c); }},
        {"Categories", "CategoryID",
         [&](int32_t id, int32_t s) { CATEGORIESBASE r{}; r.CategoryID = id; r.ServerID = s; CInsertCategory c(&r); return run(c); },
         [&](int32_t id, int32_t s) { CATEGORIESBASE r{}; r.CategoryID = id; r.ServerID = s; CUpdateCategory c(r); return run(c); }},
        {"Labels", "LabelID",
         [&](int32_t id, int32_t s) { LABELSBASE r{}; r.LabelID = id; r.ServerID = s; CInsertLabel c(&r); return run(c); },
         [&](int32_t id, int32_t s) { LABELSBASE r{}; r.LabelID = id; r.ServerID = s; CUpdateLabel c(r); return run(c); }},
        {"Keywords", "KeywordID",
         [&](int32_t id, int32_t s) { KEYWORDSBASE r{}; r.KeywordID = id; r.ServerID = s; CInsertKeyword c(&r); return run(c); },
         [&](int32_t id, int32_t s) { KEYWORDSBASE r{}; r.KeywordID = id; r.ServerID = s; CUpdateKeyword c(r); return run(c); }},
        {"Contacts", "ContactID",
         [&](int32_t id, int32_t s) { auto r = std::make_unique<CONTACTSBASE>(); r->ContactID = id; r->CategoryID = s; std::snprintf(r->UniqueID, 255, "c%d", id); CInsertContact c(r.get()); return run(c); },
         [&](int32_t id, int32_t s) { auto r = std::make_unique<CONTACTSBASE>(); r->ContactID = id; r->CategoryID = s; std::snprintf(r->UniqueID, 255, "c%d", id); auto c = std::make_unique<CUpdateContact>(*r); return run(*c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::string ref = std::string(c.table) == "Contacts" ? "CategoryID" : "ServerID";
        // quote() turns a null into the text NULL and the number 0 into 0, so the two cannot be
        // mistaken for each other.
        auto stored = [&](int id) {
            return db.Text("SELECT quote(" + ref + ") FROM " + c.table + " WHERE " + c.key + " = " + std::to_string(id));
        };
        // No server or category is stored in this test, so the references 5 and 6 must be accepted
        // without a matching row.
        ASSERT_EQ(c.insert(1, 0), S_OK);
        ASSERT_EQ(c.insert(2, 5), S_OK);
        EXPECT_EQ(stored(1), "NULL");
        EXPECT_EQ(stored(2), "5");
        // The updates go both ways: row 2 from 5 to null, and row 1 from null to 6.
        ASSERT_EQ(c.update(2, 0), S_OK);
        ASSERT_EQ(c.update(1, 6), S_OK);
        EXPECT_EQ(stored(2), "NULL");
        EXPECT_EQ(stored(1), "6");
    }
}

TEST(RecordCommands, InsertTakesTheRecordAtExecuteUpdateAtConstruction)
{
    CacheTestDb db;
    auto e = NewEvent(5, 1, kWriteTime, kWriteTime + 60);
    // Holds only the pointer. The name written on the next line is therefore the one stored, and
    // the event must live until the command has run.
    CInsertEvent insert(e.get());
    std::strcpy(e->EventName, "at execute");
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    EXPECT_EQ(db.Text("SELECT EventName FROM Events WHERE EventID = 5"), "at execute");

    // Takes its copy here, so "too late" reaches the record but not the row.
    auto update = std::make_unique<CUpdateEvent>(*e);
    std::strcpy(e->EventName, "too late");
    ASSERT_EQ(RunTransaction(db.Session(), {update.get()}), S_OK);
    EXPECT_EQ(db.Text("SELECT EventName FROM Events WHERE EventID = 5"), "at execute");

    SERVERSBASE s{};
    s.ServerID = 3;
    std::strcpy(s.ServerName, "alpha");
    CInsertServer insertServer(&s);
    ASSERT_EQ(RunTransaction(db.Session(), {&insertServer}), S_OK);
    // The delete copies its key as well: changing the id to 99 afterwards must not stop server 3
    // from being removed.
    CDeleteServer del(s);
    s.ServerID = 99;
    ASSERT_EQ(RunTransaction(db.Session(), {&del}), S_OK);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Servers"), 0);
}

// Inserts and updates take from the record only what they bind: a text up
// to its terminator, whatever the buffer holds after it, and a buffer full to
// its end cut to one byte less, as binding cuts it.
TEST(RecordCommands, TextsAreTakenUpToTheirTerminatorWhateverFollows)
{
    CacheTestDb db;
    auto e = NewEvent(5, 1, kWriteTime, kWriteTime + 60);
    // Fills the whole buffer and leaves no terminator. The buffer has 64 bytes, so 63 characters
    // are expected in the table.
    std::memset(e->EventLocation, 'x', sizeof e->EventLocation);
    std::memset(e->EventAgenda, 'y', sizeof e->EventAgenda);
    // Five bytes are copied, the zero in the middle included. Behind them the buffer still holds
    // "zz" and a run of y, none of which may be stored.
    std::memcpy(e->EventAgenda, "ab\0zz", 5);
    CInsertEvent insert(e.get());
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    EXPECT_EQ(db.Text("SELECT EventLocation FROM Events WHERE EventID = 5"), std::string(63, 'x'));
    EXPECT_EQ(db.Text("SELECT EventAgenda FROM Events WHERE EventID = 5"), "ab");

    // Nine bytes: six of text, the terminator and two that must be ignored. The x characters from
    // before still follow them.
    std::memcpy(e->EventLocation, "Room 1\0qq", 9);
    // Only the first byte is cleared; the rest of the old text stays in the buffer and must not
    // come back.
    e->EventAgenda[0] = '\0';
    // Built after both texts have changed, since the update takes them at this point.
    CUpdateEvent update(*e);
    ASSERT_EQ(RunTransaction(db.Session(), {&update}), S_OK);
    EXPECT_EQ(db.Text("SELECT EventLocation FROM Events WHERE EventID = 5"), "Room 1");
    EXPECT_EQ(db.Text("SELECT EventAgenda FROM Events WHERE EventID = 5"), "");
}

TEST(RecordCommands, FlagsAndLongTextsReadBackAsJetGaveThem)
{
    CacheTestDb db;
    auto e = NewEvent(1, 1, kWriteTime, kWriteTime + 60);
    e->PrivateEvent = 1;  // a BIT written as a 16-bit value
    // As a number this would become 12 and lose its zeros, so it shows whether the column keeps
    // text as text.
    std::strcpy(e->EventAgenda, "0012");
    e->Attendees = {{4, 1, 0}};
    ASSERT_EQ(InsertEvent(db, *e), S_OK);
    EXPECT_EQ(db.Text("SELECT typeof(EventAgenda) FROM Events"), "text");
    EXPECT_EQ(db.Int("SELECT HasAlarm FROM Attendees"), -1);  // written as DBTYPE_BOOL

    CEventByID read;
    ASSERT_EQ(read.Prepare(db.Session()), S_OK);
    // Set between Prepare and Open: the value must be taken when the query is opened, so one
    // prepared query can serve several ids.
    read.EventID = 1;
    ASSERT_EQ(read.Open(db.Session()), S_OK);
    ASSERT_EQ(read.MoveFirst(), S_OK);
    EXPECT_STREQ(read.EventAgenda, "0012");
    // Written as 1 and read back as -1: a BIT holds -1 for true. Code that compares a flag with 1
    // would miss it.
    EXPECT_EQ(read.PrivateEvent, -1);
    EXPECT_EQ(read.WebAvailable, 0);
    EXPECT_EQ(read.EventStart, kWriteTime);
    // DB_S_ENDOFROWSET is a success code, so a test with FAILED would not notice the end; the
    // exact value is compared.
    EXPECT_EQ(read.MoveNext(), DB_S_ENDOFROWSET);
    read.CloseRowset();

    CAttendeesByEventID att;
    ASSERT_EQ(att.Prepare(db.Session()), S_OK);
    att.EventID = 1;
    ASSERT_EQ(att.Open(db.Session()), S_OK);
    ASSERT_EQ(att.MoveFirst(), S_OK);
    EXPECT_EQ(att.HasAlarm, -1);
}

TEST(RecordCommands, ReminderFlagsAreWrittenAsTrueOrFalseByInsertAndUpdate)
{
    CacheTestDb db;
    auto a = std::make_unique<AlarmRow>();
    a->AlarmID = 1;
    a->SoundAlarm = 1;
    a->DisplayAlarm = 0;
    // Any value other than 0 counts as true, so 2 must be stored as -1 just like 1.
    a->SendAlarm = 2;
    std::strcpy(a->UniqueID, "a1");
    CInsertAlarm insert(a.get());
    ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    EXPECT_EQ(db.Text("SELECT SoundAlarm || ',' || DisplayAlarm || ',' || SendAlarm FROM Alarms"), "-1,0,-1");
    a->SoundAlarm = 0;
    // SendAlarm is left at 2, so the update has to turn it into -1 by itself, as the insert did.
    a->DisplayAlarm = 5;
    auto update = std::make_unique<CUpdateAlarm>(*a);
    ASSERT_EQ(RunTransaction(db.Session(), {update.get()}), S_OK);
    EXPECT_EQ(db.Text("SELECT SoundAlarm || ',' || DisplayAlarm || ',' || SendAlarm FROM Alarms"), "0,-1,-1");
}

TEST(KeyStatements, UnbindsWriteZeroForEventsAndNullElsewhereTouchingOnlyTheirRows)
{
    CacheTestDb db;
    // The label id is v % 2 + 1: events 1 and 3 get label 2, and event 2 gets label 1.
    db.Exec("INSERT INTO Events (EventID, Revision, ResourceID, EventName, EventLocation, EventUniqueID, PrivateEvent,"
            " WebAvailable, DTStatus, CreateDate, ModifiedDate, EventStart, EventEnd, HowOften, RepeatUntil,"
            " DaylyExceptions, MonthlyExceptions, WeeklyExceptions, EventAgenda, EventLabel, Deleted, Reconciled,"
            " EventScript, LastModByID, Link, Frequency, TimeZone, LabelID, KeywordID, Custom1, Custom1Name, Custom2,"
            " MinMaxPeople, MinPeople, MaxPeople, MinMaxContacts, MinContacts, MaxContacts)"
            " SELECT v, 0, 1, '', '', 'u' || v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '', 0, 0, '', 0, '', 0, '',"
            " v % 2 + 1, 3, '', '', '', 0, 0, 0, 0, 0, 0 FROM (SELECT 1 AS v UNION SELECT 2 UNION SELECT 3)");
    // Label 2 is taken from events 1 and 3, which leaves 0, 1, 0. Events use 0 for no label, while
    // the server reference below becomes null.
    CUnbindEventsByLabelID unbind(2);
    ASSERT_EQ(RunTransaction(db.Session(), {&unbind}), S_OK);
    EXPECT_EQ(db.Ints("SELECT LabelID FROM Events ORDER BY EventID"), (std::vector<int64_t>{0, 1, 0}));

    db.Exec("INSERT INTO Labels VALUES (1, 1, 4, 'a', 0, 0, 0, 0, 0), (2, 2, 5, 'b', 0, 0, 0, 0, 0)");
    // Only the first label is on server 4; the second keeps its server 5.
    CUnbindLabelsByServerID unbindServer(4);
    ASSERT_EQ(RunTransaction(db.Session(), {&unbindServer}), S_OK);
    EXPECT_EQ(db.Text("SELECT group_concat(quote(ServerID)) FROM Labels"), "NULL,5");
}

// The name delete, queued as the cache database object queues it, with the
// recurrence exceptions of the deleted events removed as well.
TEST(NameDelete, RemovesEverythingOfTheNameAndLeavesNoExceptionForAReusedEventID)
{
    CacheTestDb db;
    const int32_t name = 2;
    // Becomes event 1, owned by the name and therefore deleted with all its attendees and its two
    // exceptions.
    auto owned = NewEvent(0, name, kWriteTime, kWriteTime + 60);
    owned->HowOften = 1;
    owned->Attendees = {{name, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    owned->RecurExcepts = {{kWriteTime + 86400, 0}, {kWriteTime + 2 * 86400, 0}};
    ASSERT_EQ(InsertEvent(db, *owned), S_OK);
    // Becomes event 2. It belongs to name 3, but the deleted name is its sole attendee, so it has
    // to go too.
    auto onlyAttendee = NewEvent(0, 3, kWriteTime, kWriteTime + 60);
    std::strcpy(onlyAttendee->EventUniqueID, "only");
    onlyAttendee->Attendees = {{name, 0, 0}};
    ASSERT_EQ(InsertEvent(db, *onlyAttendee), S_OK);
    // Becomes event 3 and stays, because name 4 still attends it. It loses only the attendee row
    // of the deleted name.
    auto shared = NewEvent(0, 3, kWriteTime, kWriteTime + 60);
    std::strcpy(shared->EventUniqueID, "shared");
    shared->Attendees = {{name, 0, 0}, {4, 0, 0}};
    shared->RecurExcepts = {{kWriteTime + 86400, 0}};
    ASSERT_EQ(InsertEvent(db, *shared), S_OK);
    // The expected values below are written with fixed event ids, so the numbering is made certain
    // first.
    ASSERT_EQ(shared->EventID, 3);
    db.Exec("INSERT INTO Alarms (AlarmID, NextOccurance, LastOccurance, EventOccurance, SoundAlarm, DisplayAlarm,"
            " SendAlarm, SoundToPlay, MsgToSend, AdvanceNotice, RepeatInterval, IgnoreAfter, UniqueID, ScheduledByID,"
            " ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType, AssociatedItemID)"
            " VALUES (1,0,0,0,0,0,0,'','',0,0,0,'a1',2,2,0,0,0,1,1), (2,0,0,0,0,0,0,'','',0,0,0,'a2',2,2,0,0,2,1,1)");

    // The queries fill these sets while the transaction runs, and the deletes queued after them
    // read them through pointers. A delete placed ahead of its query would find an empty set.
    IDSet events, alarms, contacts;
    CEventsIDByResourceID ownedIDs(&events);
    ownedIDs.ResourceID = name;
    // Adds event 2 to the same set that already holds the owned event 1. It must run before c4,
    // which removes the attendee rows by which such an event is recognised.
    CEventsIDSingleAttendee single(&events);
    single.ResourceID = name;
    CDeleteSendToAddrByResourceID c3(name);
    CDeleteAttendeesByResourceID c4(name);
    // Clears the attendees of the deleted events that are other names, such as 3 and 4 on event 1,
    // which c4 does not touch.
    CDeleteAttendeesByEventsID c5(&events);
    CDeleteGroupMembersByGroupID c6(name);
    CDeleteGroupMembersByMemberID c7(name);
    CDeleteLinkedEventsByEventIDs c8(&events);
    // Must be queued ahead of c10 and c11, which work from the ids it collects.
    CAlarmIDsByResourceID alarmIDs(&alarms);
    alarmIDs.ScheduledForID = name;
    CDeleteSendToAddrByAlarmsID c10(&alarms);
    CDeleteAlarmByAlarmsID c11(&alarms);
    CDeleteRecurExceptsByEventsID c12(&events);
    CDeleteEventByEventsID c13(&events);
    CDeleteRecipientsByResourceID c14(name);
    // Must follow c14, since it looks for notifications whose last recipient has just been
    // removed.
    CDeleteNotifWithoutRecip c15;
    CDeletePermByResourceID c16(name);
    CDeletePermByOwnerID c17(name);
    // The name has no contacts here, so the set stays empty and the two deletes that use it must
    // succeed without removing anything.
    CContactIDsByResourceID contactIDs(&contacts);
    contactIDs.OwnerID = name;
    CDeleteLinkedEventsByContactIDs c19(&contacts);
    CDeleteContactsByContactIDs c20(&contacts);
    CDeleteResourceByResourceID c21(name);
    ASSERT_EQ(RunTransaction(db.Session(), {&ownedIDs, &single, &c3, &c4, &c5, &c6, &c7, &c8, &alarmIDs, &c10, &c11,
                                            &c12, &c13, &c14, &c15, &c16, &c17, &contactIDs, &c19, &c20, &c21}),
              S_OK);
    EXPECT_EQ(events, (IDSet{1, 2}));
    EXPECT_EQ(db.Ints("SELECT EventID FROM Events"), std::vector<int64_t>{3});
    // Of all attendees only name 4 on event 3 is left: the rows of event 1 went with the event,
    // and those of the deleted name went by its id.
    EXPECT_EQ(db.Ints("SELECT ResourceID FROM Attendees"), std::vector<int64_t>{4});
    EXPECT_EQ(db.Ints("SELECT EventID FROM RecurringExceptions"), std::vector<int64_t>{3});
    // The reminder deleted locally (state 2) stays.
    EXPECT_EQ(db.Ints("SELECT AlarmID FROM Alarms"), std::vector<int64_t>{2});

    // Once the last event goes, a new one takes id 1 again and finds no
    // exception of the old event 1.
    CDeleteAttendeesByEventID d1(3);
    CDeleteLinkedEventsByEventID d2(3);
    CDeleteRecurExceptsByEventID d3(3);
    CDeleteEventByEventID d4(3);
    ASSERT_EQ(RunTransaction(db.Session(), {&d1, &d2, &d3, &d4}), S_OK);
    auto reused = NewEvent(0, 3, kWriteTime, kWriteTime + 60);
    std::strcpy(reused->EventUniqueID, "reused");
    ASSERT_EQ(InsertEvent(db, *reused), S_OK);
    EXPECT_EQ(reused->EventID, 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM RecurringExceptions WHERE EventID = 1"), 0);
}

}  // namespace

namespace {

// The columns are named, so the value lists that follow depend on this order and not on the order
// in the table.
const char* kServerColumns =
    "INSERT INTO Servers (ServerID, ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate,"
    " OldNameCount, OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount,"
    " OldCustomFieldCount, LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID,"
    " OldLabelCount, OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured) VALUES ";

TEST(NameDelete, NotificationLeftWithoutRecipientsGoesTheOthersStay)
{
    CacheTestDb db;
    // Notification 1 has name 5 as its only recipient, while notification 2 also has name 6.
    // Removing name 5 leaves only the first without one.
    db.Exec("INSERT INTO Notifications VALUES (1, 1, 't', 's', 0, 0, '', 0, 0), (2, 1, 't', 's', 0, 0, '', 0, 0)");
    db.Exec("INSERT INTO Recipients VALUES (5, 'a', 1), (5, 'a', 2), (6, 'b', 2)");
    CDeleteRecipientsByResourceID recipients(5);
    CDeleteNotifWithoutRecip orphans;
    ASSERT_EQ(RunTransaction(db.Session(), {&recipients, &orphans}), S_OK);
    EXPECT_EQ(db.Ints("SELECT NotificationID FROM Notifications"), std::vector<int64_t>{2});
    // Run again with nothing left to remove: it must succeed and leave notification 2 alone.
    CDeleteNotifWithoutRecip none;
    ASSERT_EQ(RunTransaction(db.Session(), {&none}), S_OK);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Notifications"), 1);
}

// The server delete, queued as the cache database object queues it: the id
// vectors are filled inside the transaction by the queries ahead of the
// deletes that read them.
TEST(ServerDelete, RemovesTheServersRowsAndUnbindsWhatOutlivesIt)
{
    CacheTestDb db;
    // The values for every column after the id and name: an empty address, twenty zeros and the
    // closing bracket.
    const std::string zeros = "'', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)";
    db.Exec(std::string(kServerColumns) + "(1, 'alpha', " + zeros + ", (2, 'beta', " + zeros);
    // Names 4 and 2 are on the server to be deleted. Name 4 must outlive it without a server, and
    // name 2 must go; name 9 is on the other server.
    db.Exec("INSERT INTO Resources VALUES (4, 'real', 1, 0, 0, '', -1, 0, '', 0, NULL),"
            " (2, 'unreal', 1, 0, 0, '', 0, 0, '', 0, NULL), (9, 'other', 2, 0, 0, '', -1, 0, '', 0, NULL)");
    // The third value is the owner and the fourth the grantee. Slips 1 and 2 are granted to names
    // of server 1 and go. Slip 3 is owned by name 4 but granted to name 9, so it stays.
    db.Exec("INSERT INTO Permissions VALUES (1, 0, 9, 4, 0, 0, 0), (2, 0, 9, 2, 0, 0, 0), (3, 0, 4, 9, 0, 0, 0)");
    db.Exec("INSERT INTO Notifications VALUES (1, 1, '', '', 0, 0, '', 0, 0), (2, 2, '', '', 0, 0, '', 0, 0)");
    db.Exec("INSERT INTO Recipients VALUES (4, 'a', 1), (9, 'b', 2)");
    db.Exec("INSERT INTO Categories VALUES (1, 1, 1, 'c', 0, 0, 0)");
    db.Exec("INSERT INTO Labels VALUES (1, 1, 1, 'l', 0, 0, 0, 0, 0)");
    db.Exec("INSERT INTO Keywords VALUES (1, 1, 1, 'k', 0, 0), (2, 2, 2, 'k', 0, 0)");
    db.Exec("INSERT INTO CustomFields VALUES (1, 1, 'f', 0, 1), (2, 1, 'f', 0, 1)");

    SERVERSBASE server{};
    server.ServerID = 1;
    IDVector notifications, names;
    // Collects the ids while the notifications still exist: the recipients have no server of their
    // own and are found only through them, so c3 has to wait.
    CNotificationsIDByServerID c1(&notifications);
    c1.ServerID = 1;
    CDeleteRecipsByNotificationsID c2(&notifications);
    CDeleteNotificationsByServerID c3(1);
    // Must come before c6 and c7, which delete or unbind the names of the server. After them no
    // name would lead to server 1 any more, and its slips would stay.
    CResourcesIDByServerID c4(&names);
    c4.ServerID = 1;
    CDeletePermsByResourcesID c5(&names);
    // Runs ahead of the unbinding, since it still finds its names by the server id.
    CDeleteUnrealResourcesByServerID c6(1);
    CUnbindResourcesByServerID c7(1);
    CUnbindCategoriesByServerID c8(1);
    CUnbindLabelsByServerID c9(1);
    CUnbindKeywordsByServerID c10(1);
    CDeleteCustomFieldsByServerID c11(1);
    // Queued last, after the rows that refer to the server have been deleted or unbound.
    CDeleteServer c12(server);
    ASSERT_EQ(RunTransaction(db.Session(), {&c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8, &c9, &c10, &c11, &c12}), S_OK);

    EXPECT_EQ(db.Ints("SELECT ServerID FROM Servers"), std::vector<int64_t>{2});
    EXPECT_EQ(db.Ints("SELECT NotificationID FROM Recipients"), std::vector<int64_t>{2});
    EXPECT_EQ(db.Ints("SELECT NotificationID FROM Notifications"), std::vector<int64_t>{2});
    EXPECT_EQ(db.Ints("SELECT PermissionID FROM Permissions"), std::vector<int64_t>{3});
    // Name 2 is gone, name 4 has lost its server, and name 9 keeps server 2.
    EXPECT_EQ(db.Text("SELECT group_concat(ResourceID || ':' || quote(ServerID)) FROM Resources"), "4:NULL,9:2");
    EXPECT_EQ(db.Text("SELECT quote(ServerID) FROM Categories"), "NULL");
    EXPECT_EQ(db.Text("SELECT group_concat(quote(ServerID)) FROM Keywords"), "NULL,2");
    EXPECT_EQ(db.Ints("SELECT ServerID FROM CustomFields"), std::vector<int64_t>{2});
}

TEST(RecordCommands, UpdatesByCompositeKeysTouchOnlyTheirRow)
{
    CacheTestDb db;
    db.Exec("INSERT INTO Permissions VALUES (1, 10, 5, 6, 1, 1, 0)");
    PERMISSIONSBASE p{};
    // Owner and grantee are the stored pair the other way round, so an update that mixed up the
    // two would change the row. Matching no row is not an error.
    p.OwnerID = 6;  // no slip for this pair
    p.ResourceID = 5;
    p.PermissionFlags = 99;
    CUpdatePerm missing(p);
    ASSERT_EQ(RunTransaction(db.Session(), {&missing}), S_OK);
    EXPECT_EQ(db.Int("SELECT PermissionFlags FROM Permissions"), 1);
    p.OwnerID = 5;
    p.ResourceID = 6;
    // Neither of the two ids is part of the key: the slip is found by owner 5 and grantee 6, and
    // both ids are overwritten.
    p.PermissionID = 8;
    p.UniqueID = 80;
    CUpdatePerm found(p);
    ASSERT_EQ(RunTransaction(db.Session(), {&found}), S_OK);
    EXPECT_EQ(db.Text("SELECT PermissionID || ',' || UniqueID || ',' || PermissionFlags FROM Permissions"), "8,80,99");

    // Both fields have server 1 and number 3 and differ only in their type, so an update that left
    // the type out of its condition would rename both.
    db.Exec("INSERT INTO CustomFields VALUES (1, 3, 'text', 0, 1), (1, 3, 'date', 0, 2)");
    CUSTOMFIELDSBASE f{};
    f.ServerID = 1;
    f.FieldNumber = 3;
    f.FieldType = 2;
    std::strcpy(f.FieldName, "renamed");
    CUpdateCustomField update(f);
    ASSERT_EQ(RunTransaction(db.Session(), {&update}), S_OK);
    // The inner query sorts by type, so the untouched field of type 1 comes first in the joined
    // text.
    EXPECT_EQ(db.Text("SELECT group_concat(FieldName) FROM (SELECT FieldName FROM CustomFields ORDER BY FieldType)"),
              "text,renamed");
}

}  // namespace
