// Read queries: range bounds, lookups, id sets and the contact set queries.
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"
#include "cache/commands/NameQueries.h"
#include "cache/commands/NameWrites.h"
#include "tests/cache/commands/support/CacheTestDb.h"
#include "tests/support/TimeUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Runs the read queries on a test database and compares the ids they return with rows chosen so
// that a wrong bound or filter would change the answer. Criteria are fields of the query object,
// set before Open, Run or Execute; the rows are then stepped through with MoveFirst and MoveNext,
// each one read from the same object's fields. Some queries run inside RunTransaction instead and
// add their ids to a container passed by pointer. ReadQueries supplies the helpers for events, and
// NameLookups builds on it with names that exist both with and without a server.
constexpr double kNine = 1'700'000'000.0 + 9 * kHour;

// Walks a query's rows and collects one field of each.
template <class Q, class F>
std::vector<int64_t> Collect(Q& q, F field)
{
    std::vector<int64_t> out;
    // Each move overwrites the fields of q, so the value is taken before the next one. The loop
    // stops at the first result other than S_OK, and an empty rowset gives an empty vector.
    for (HRESULT hr = q.MoveFirst(); hr == S_OK; hr = q.MoveNext()) out.push_back(field(q));
    // Ends the rowset so that the same query object can be opened again.
    q.CloseRowset();
    return out;
}

class ReadQueries : public ::testing::Test {
protected:
    // Writes an event and its attendees in one transaction, so a test never sees an event without
    // its names. An empty attendee list is allowed and must also succeed.
    void AddEvent(int32_t id, double start, double end, std::vector<int32_t> attendees, int16_t howOften = 0,
                  double until = 0)
    {
        auto e = std::make_unique<EventRow>();
        CacheTestDb::FillEvent(*e, id, 1, start, end);
        e->HowOften = howOften;
        // An until of 0 means not given: a single event from 09:00 to 10:00 gets 10:00, its own
        // end.
        e->RepeatUntil = until ? until : end;
        for (int32_t a : attendees) e->Attendees.push_back({a, 0, id});
        // Both commands receive pointers into e, which therefore has to live until the transaction
        // has run.
        CInsertEvent insert(e.get());
        CInsertAttendees att(&e->Attendees);
        // A fatal assertion in a helper leaves only the helper; the calling test continues without
        // the event.
        ASSERT_EQ(RunTransaction(db.Session(), {&insert, &att}), S_OK);
    }
    // Opens the query without a Prepare call first, as StartingIn does too; the named queries
    // further down are prepared explicitly.
    std::vector<int64_t> RangeOfEvents(double start, double end)
    {
        CEventsIDRangeOfEvents q;
        q.m_RangeStart = start;
        q.m_RangeEnd = end;
        EXPECT_EQ(q.Open(db.Session()), S_OK);
        return Collect(q, [](auto& r) { return r.EventID; });
    }
    std::vector<int64_t> OfNamesInRange(const IDVector& names, double start, double end)
    {
        CEventsIDByResourcesInRange q;
        // The names go in with Create, and the range is set between Create and Run. If Create does
        // not return S_OK, nothing is run and the answer is empty.
        if (q.Create(db.Session(), names) != S_OK) return {};
        q.m_RangeStart = start;
        q.m_RangeEnd = end;
        EXPECT_EQ(q.Run(), S_OK);
        return Collect(q, [](auto& r) { return r.EventID; });
    }
    std::vector<int64_t> StartingIn(double start, double end)
    {
        CEventsIDStartTimeInRange q;
        q.m_RangeStart = start;
        q.m_RangeEnd = end;
        EXPECT_EQ(q.Open(db.Session()), S_OK);
        return Collect(q, [](auto& r) { return r.EventID; });
    }

    // The framework builds a new fixture for each test, so ids can be reused from test to test.
    CacheTestDb db;
};

using V = std::vector<int64_t>;

// An event that only touches the range at one instant belongs to the first query's answer but not
// to the second's. Code that swaps one query for the other would gain or lose exactly these
// neighbours.
TEST_F(ReadQueries, RangeOfEventsIncludesItsEndsWhereTheNamesQueryIsStrict)
{
    AddEvent(1, kNine, kNine + kHour, {7});  // 09:00 to 10:00
    struct Case {
        double start, end;
        V inclusive, strict;
    } cases[] = {
        {kNine + kHour, kNine + 2 * kHour, {1}, {}},   // starts where the event ends
        {kNine - kHour, kNine, {1}, {}},                // ends where the event starts
        {kNine + 60, kNine + 120, {1}, {1}},            // inside
        {kNine + 2 * kHour, kNine + 3 * kHour, {}, {}}, // after
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RangeOfEvents(c.start, c.end), c.inclusive);
        EXPECT_EQ(OfNamesInRange({7}, c.start, c.end), c.strict);
    }
    // Name 8 does not attend the event, so a matching time alone is not enough.
    EXPECT_EQ(OfNamesInRange({8}, kNine, kNine + kHour), V{});
    EXPECT_EQ(OfNamesInRange({}, kNine, kNine + kHour), V{});
}

// Event 1 starts exactly at the lower bound and is found; event 2 starts exactly at the upper
// bound and is not. Adjoining ranges therefore report a start time once.
TEST_F(ReadQueries, StartTimeRangeIsHalfOpen)
{
    AddEvent(1, kNine, kNine + kHour, {});
    AddEvent(2, kNine + kHour, kNine + 2 * kHour, {});
    EXPECT_EQ(StartingIn(kNine, kNine + kHour), V{1});
}

// The until value is the start of the last occurrence, so the event reaches one duration further,
// to until plus one hour. The queries compare this whole span and do not work out single
// occurrences.
TEST_F(ReadQueries, RecurringEventReachesToItsLastOccurrenceWhateverItsExceptions)
{
    const double until = kNine + 10 * 24 * kHour;
    AddEvent(1, kNine, kNine + kHour, {7}, 1, until);
    EXPECT_EQ(RangeOfEvents(until + kHour, until + 2 * kHour), V{1});       // last occurrence ends here
    // One second past the end of the last occurrence is enough to lose the event.
    EXPECT_EQ(RangeOfEvents(until + kHour + 1, until + 2 * kHour), V{});
    EXPECT_EQ(RangeOfEvents(kNine - 2 * kHour, kNine - kHour), V{});       // before the first start
    // One matching name in the list suffices: 3 attends nothing, 7 does.
    EXPECT_EQ(OfNamesInRange({3, 7}, until, until + 1), V{1});
    // This range starts at the very moment the last occurrence ends, which the strict comparison
    // leaves out.
    EXPECT_EQ(OfNamesInRange({7}, until + kHour, until + 2 * kHour), V{});
}

// Event 5 has both names and would come twice if rows were returned per attendee. It is also
// inserted first, so the order 2, 5 cannot come from insertion.
TEST_F(ReadQueries, EventsOfSeveralNamesComeOnceAndAscending)
{
    AddEvent(5, kNine, kNine + kHour, {7, 8});
    AddEvent(2, kNine, kNine + kHour, {8});
    EXPECT_EQ(OfNamesInRange({8, 7}, kNine, kNine + kHour), (V{2, 5}));
}

TEST_F(ReadQueries, SingleAttendeeSetHoldsOnlyEventsWhoseOneAttendeeIsTheName)
{
    AddEvent(3, kNine, kNine + kHour, {7});
    // Has the wanted name but a second attendee as well, which is what keeps it out of the result.
    AddEvent(1, kNine, kNine + kHour, {7, 8});
    AddEvent(2, kNine, kNine + kHour, {7});
    IDSet ids;
    CEventsIDSingleAttendee q(&ids);
    q.ResourceID = 7;
    ASSERT_EQ(RunTransaction(db.Session(), {&q}), S_OK);
    EXPECT_EQ(ids, (IDSet{2, 3}));
}

TEST_F(ReadQueries, IDSetQueryGivesEachIDOnceAscendingAndAVectorQueryKeepsStatementOrder)
{
    // The inner SELECT yields the ids 9, 4 and 12 in that order, all with Reconciled 1, so the
    // ascending result below is not the order of insertion.
    db.Exec("INSERT INTO Contacts (ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName,"
            " Address1, Address2, City, State, Country, Zipcode, SalutationShip, FirstNameShip, MiddleInitialShip,"
            " LastNameShip, TitleShip, CompanyNameShip, Address1Ship, Address2Ship, CityShip, StateShip, CountryShip,"
            " ZipcodeShip, BusinessPh, HomePh, Fax, MobilePh, Email, Status, CategoryID, ContactDate, Notes, Private,"
            " Web, Info, ContactNumber, Custom1, Custom2, Custom3, Custom4, Custom5, Custom6, Custom7, Custom8, Custom9,"
            " Custom10, ResourceID, CreatedOn, LastModified, UniqueID, Reconciled, Revision, Marked, OwnerID,"
            " ModifierID, OwnerChangedOn, MyPassword, EnableLogin) SELECT id, '', '', '', '', '', '', '', '', '', '',"
            " '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', NULL, 0, '', 0, '', '',"
            " '', '', '', '', '', '', '', '', '', '', '', 1, 0, 0, 'c' || id, 1, 0, 0, 3, 0, 0, '', 0 FROM"
            " (SELECT 9 AS id UNION ALL SELECT 4 UNION ALL SELECT 12)");
    // Already holds 12, which the query returns too: results are added to what is there, and the
    // set keeps the id once.
    IDSet ids{12};
    CContactIDsByUnreconciled q(&ids);
    ASSERT_EQ(RunTransaction(db.Session(), {&q}), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{4, 9, 12}));

    db.Exec("INSERT INTO Servers (ServerID, ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate,"
            " OldNameCount, OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount,"
            " OldCustomFieldCount, LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID,"
            " OldLabelCount, OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured)"
            " VALUES (1, 'alpha', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    // Without a column list the values follow the table's own column order, so a change to the
    // Resources schema has to be repeated here.
    db.Exec("INSERT INTO Resources VALUES (1, 'a', 1, 0, 0, '', 0, 0, '', 0, NULL)");
    // The 5 put in beforehand must stay in front, which shows that the query appends to the vector
    // and neither clears nor sorts it.
    IDVector names{5};
    CResourcesIDByServerID byServer(&names);
    byServer.ServerID = 1;
    ASSERT_EQ(RunTransaction(db.Session(), {&byServer}), S_OK);
    EXPECT_EQ(names, (IDVector{5, 1}));
}

// Sets up twins: two resources with one name, and two labels with one name and one UniqueID, each
// pair with one row on server 1 and one on none. A lookup that ignored the server could return the
// wrong twin, and the id would show it.
class NameLookups : public ReadQueries {
protected:
    void SetUp() override
    {
        SERVERSBASE s{};
        s.ServerID = 1;
        std::strcpy(s.ServerName, "Alpha");
        CInsertServer insert(&s);
        ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
        AddResource(10, "Meeting Room", 1);
        AddResource(11, "Meeting Room", 0);
        LABELSBASE l{};
        l.LabelID = 1;
        l.ServerID = 1;
        l.UniqueID = 77;
        std::strcpy(l.LabelName, "Urgent");
        CInsertLabel onServer(&l);
        // A copy, so that l stays as onServer was given it; only the id and the server differ.
        LABELSBASE free = l;
        free.LabelID = 2;
        free.ServerID = 0;
        CInsertLabel noServer(&free);
        ASSERT_EQ(RunTransaction(db.Session(), {&onServer, &noServer}), S_OK);
    }
    void AddResource(int32_t id, const char* name, int32_t server)
    {
        RESOURCESBASE r{};
        r.ResourceID = id;
        r.ServerID = server;
        r.RealResource = 1;
        std::strcpy(r.ResourceName, name);
        CInsertResource insert(&r);
        ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    }
    // Prepares, opens and returns the chosen id of the first row, or -1 if there is none. It may
    // be called again on the same object, in which case Prepare must succeed a second time.
    template <class Q>
    int64_t First(Q& q, int32_t Q::Accessor::*id)
    {
        EXPECT_EQ(q.Prepare(db.Session()), S_OK);
        EXPECT_EQ(q.Open(db.Session()), S_OK);
        HRESULT hr = q.MoveFirst();
        // The id is read before the rowset is closed.
        int64_t v = hr == S_OK ? q.*id : -1;
        q.CloseRowset();
        return v;
    }
};

TEST_F(NameLookups, NamesMatchWithoutLetterCaseAndTheFormWithoutServerFindsOnlyUnboundRows)
{
    CServerIDByName server;
    std::strcpy(server.ServerName, "ALPHA");
    EXPECT_EQ(First(server, &CServerIDByServerNameAccessor::ServerID), 1);

    CResourcesIDByNameAndServer byBoth;
    std::strcpy(byBoth.ResourceName, "meeting room");
    std::strcpy(byBoth.ServerName, "alpha");
    EXPECT_EQ(First(byBoth, &CResourcesIDByNameAndServerAccessor::ResourceID), 10);

    CResourcesIDByName byName;
    std::strcpy(byName.ResourceName, "MEETING ROOM");
    // Resource 10 has the same name but belongs to a server, so the form without a server must
    // pass it over.
    EXPECT_EQ(First(byName, &CResourcesIDByNameAccessor::ResourceID), 11);

    CLabelIDByNameAndServer label;
    std::strcpy(label.LabelName, "urgent");
    std::strcpy(label.ServerName, "Alpha");
    EXPECT_EQ(First(label, &CLabelIDByNameAndServerAccessor::LabelID), 1);
    // The label name still matches; the server name alone makes the lookup come up empty.
    std::strcpy(label.ServerName, "Beta");
    EXPECT_EQ(First(label, &CLabelIDByNameAndServerAccessor::LabelID), -1);

    CLabelIDByUniqueID labelNoServer;
    labelNoServer.UniqueID = 77;
    // Labels 1 and 2 share the UniqueID 77, and only label 2 has no server.
    EXPECT_EQ(First(labelNoServer, &CLabelIDByUniqueIDAccessor::LabelID), 2);
}

// The query is prepared once and opened for each id, with the rowset closed in between.
TEST_F(NameLookups, ReadByIDFillsTheServerNameOnlyForABoundRow)
{
    CLabelByID read;
    ASSERT_EQ(read.Prepare(db.Session()), S_OK);
    for (auto [id, server] : {std::pair{1, "Alpha"}, std::pair{2, ""}}) {
        read.LabelID = id;
        // Filled in advance so that a read which left the buffer alone would be noticed: label 2
        // has no server and must come back with an empty name, not with this text.
        std::strcpy(read.ServerName, "stale");
        ASSERT_EQ(read.Open(db.Session()), S_OK);
        ASSERT_EQ(read.MoveFirst(), S_OK);
        EXPECT_STREQ(read.LabelName, "Urgent");
        EXPECT_STREQ(read.ServerName, server);
        read.CloseRowset();
    }
}

TEST_F(ReadQueries, ContactSetQueriesSelectOwnersLiveStateAndCategory)
{
    // id, owner, category (0 = NULL), reconciled, private, marked
    struct Row { int id, owner, category, reconciled, priv, marked; } rows[] = {
        {1, 3, 5, 0, 0, 0}, {2, 9, 5, 1, 0, 1}, {3, 3, 5, 2, 0, 0}, {4, 3, 0, 0, 0, 0},
        {5, 4, 5, 0, 0, 0}, {6, 9, 5, 0, -1, 1}, {7, 3, 6, 4, 0, 0},
    };
    // A category of 0 in the table above is stored as NULL, which the last part of the test relies
    // on.
    for (const Row& r : rows) {
        auto c = std::make_unique<CONTACTSBASE>();
        c->ContactID = r.id;
        c->OwnerID = r.owner;
        c->CategoryID = r.category;
        c->Reconciled = static_cast<int16_t>(r.reconciled);
        c->Private = static_cast<int16_t>(r.priv);
        c->Marked = static_cast<int16_t>(r.marked);
        std::snprintf(c->UniqueID, sizeof c->UniqueID, "c%d", r.id);
        CInsertContact insert(c.get());
        ASSERT_EQ(RunTransaction(db.Session(), {&insert}), S_OK);
    }
    // Contact 5 belongs to owner 4 and is the one row that no query below may return.
    const IDSet owners{9, 3};
    auto run = [&](auto& q) {
        EXPECT_EQ(q.Execute(db.Session()), S_OK);
        return Collect(q, [](auto& r) { return r.ContactID; });
    };
    CAllContactIDsByResourceIDs all(&owners);
    // Asks for the owner alone, so the private contact 6 and the contacts with Reconciled 2 and 4
    // are included.
    EXPECT_EQ(run(all), (V{1, 2, 3, 4, 6, 7}));
    CContactIDsByResourceIDs pub(&owners);
    // Drops contact 6 as private and contacts 3 and 7 for their Reconciled values 2 and 4; the
    // values 0 and 1 pass.
    EXPECT_EQ(run(pub), (V{1, 2, 4}));
    CMarkedContactIDsByResourceIDs marked(&owners);
    // Contact 6 is marked as well, but private.
    EXPECT_EQ(run(marked), V{2});
    CContactIDsInCategoryIDByResourceIDs inCategory(&owners);
    inCategory.CategoryID = 5;
    // Contact 4 has no category and contact 3 fails on its Reconciled value, although its category
    // is 5.
    EXPECT_EQ(run(inCategory), (V{1, 2}));
    CPrivateContactIDsByResourceIDs priv(&owners);
    EXPECT_EQ(run(priv), V{6});
    CUnreconciledContactIDsByResourceIDs state(&owners);
    state.Reconciled = 2;
    EXPECT_EQ(run(state), V{3});

    const IDSet none;
    // With no owners there is no command to run, yet Execute reports success and the first move
    // reports the end of the rows, so a caller can loop as usual.
    CAllContactIDsByResourceIDs empty(&none);
    EXPECT_EQ(empty.Execute(db.Session()), S_OK);
    EXPECT_FALSE(empty.HasCommand());
    EXPECT_EQ(empty.MoveFirst(), DB_S_ENDOFROWSET);

    // A NULL category reads with its status and as 0.
    CContactListInfosInRange infos;
    // Both bounds are inclusive, so equal values select just contact 4.
    infos.m_First = infos.m_Last = 4;
    ASSERT_EQ(infos.Open(db.Session()), S_OK);
    ASSERT_EQ(infos.MoveFirst(), S_OK);
    EXPECT_EQ(infos.m_CategoryIDStatus, DBSTATUS_S_ISNULL);
    EXPECT_EQ(infos.CategoryID, 0);
    EXPECT_EQ(infos.OwnerID, 3);
}

TEST_F(ReadQueries, AlarmQueriesDifferInTheirReconcileFilter)
{
    // The two alarms agree in item, type and the name they are scheduled for; alarm 3 has
    // Reconciled 0 and alarm 1 has 4.
    db.Exec("INSERT INTO Alarms (AlarmID, NextOccurance, LastOccurance, EventOccurance, SoundAlarm, DisplayAlarm,"
            " SendAlarm, SoundToPlay, MsgToSend, AdvanceNotice, RepeatInterval, IgnoreAfter, UniqueID, ScheduledByID,"
            " ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType, AssociatedItemID) VALUES"
            " (3,0,0,0,0,0,0,'','',0,0,0,'a3',2,2,0,0,0,1,8), (1,0,0,0,0,0,0,'','',0,0,0,'a1',2,2,0,0,4,1,8)");
    CAlarmsIDByEventID byEvent;
    ASSERT_EQ(byEvent.Prepare(db.Session()), S_OK);
    byEvent.AssociatedItemID = 8;
    byEvent.AssociatedItemType = 1;
    ASSERT_EQ(byEvent.Open(db.Session()), S_OK);
    EXPECT_EQ(Collect(byEvent, [](auto& r) { return r.AlarmID; }), (V{1, 3}));

    CAlarmIDByItemIDAndResourceID live;
    ASSERT_EQ(live.Prepare(db.Session()), S_OK);
    live.AssociatedItemID = 8;
    live.AssociatedItemType = 1;
    live.ScheduledForID = 2;
    ASSERT_EQ(live.Open(db.Session()), S_OK);
    // All three criteria fit both alarms, so only the Reconciled filter can have removed alarm 1.
    EXPECT_EQ(Collect(live, [](auto& r) { return r.AlarmID; }), V{3});
}

TEST_F(ReadQueries, PermissionQueries)
{
    // Row 1 has 5 in both name columns, row 2 has 5 then 6, and row 3 has 6 then 5.
    db.Exec("INSERT INTO Permissions VALUES (1, 10, 5, 5, 0, 0, 0), (2, 11, 5, 6, 0, 0, 0), (3, 12, 6, 5, 0, 0, 0)");
    CPermIDForOwner forOwner;
    ASSERT_EQ(forOwner.Prepare(db.Session()), S_OK);
    forOwner.OwnerID = 5;
    ASSERT_EQ(forOwner.Open(db.Session()), S_OK);
    // Row 1 also has 5 as its owner, but a permission of a name on itself is left out.
    EXPECT_EQ(Collect(forOwner, [](auto& r) { return r.PermissionID; }), V{2});

    CPermSummaryForUser summary;
    ASSERT_EQ(summary.Prepare(db.Session()), S_OK);
    // The statement takes the same user's id through three parameters, and all of them have to be
    // set before Open.
    summary.m_ResourceID1 = summary.m_ResourceID2 = summary.m_ResourceID3 = 5;
    ASSERT_EQ(summary.Open(db.Session()), S_OK);
    auto ids = Collect(summary, [](auto& r) { return r.UniqueID; });
    // Sorted here so that the check does not depend on the order of the rows. The values are the
    // UniqueIDs of rows 1 and 3, not their PermissionIDs.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (V{10, 12}));

    CCountServers count;
    ASSERT_EQ(count.Prepare(db.Session()), S_OK);
    ASSERT_EQ(count.Open(db.Session()), S_OK);
    // A count returns one row even for an empty table, so the move succeeds and the value is 0.
    ASSERT_EQ(count.MoveFirst(), S_OK);
    EXPECT_EQ(count.m_Count, 0);
}

}  // namespace
