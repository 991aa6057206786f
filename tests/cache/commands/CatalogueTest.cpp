// Every statement of the catalogue against the real schema: it compiles, and
// its parameter and column maps bind exactly as many values as it has markers
// and result columns.
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"
#include "cache/commands/NameQueries.h"
#include "cache/commands/NameWrites.h"
#include "cache/commands/NextIdCommands.h"
#include "cache/commands/PreparedQueries.h"
#include "tests/cache/commands/support/CacheTestDb.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <functional>
#include <memory>

namespace {

// Turns each accessor class of the catalogue into a name, its SQL text and two counts, then has
// SQLite compile the text and compares the counts with its own. Describe builds one such record
// with MapCounter standing in for a real binder, and AllStatements gathers the records for the
// first test. The other tests take the prepared queries as objects: their position in the list,
// Prepare and Unprepare on a live session, and the error text left behind when a table is gone.
// Each test opens its own CacheTestDb, so a dropped table does not reach the next test.
struct MapCounter {
    int count = -1;
    template <class... F> void Params(F&&...) { count = sizeof...(F); }
    template <class... F> void Columns(F&&...) { count = sizeof...(F); }
};

struct StatementInfo {
    // Points at the string literal made by the # operator in CMD or ACC, so it stays valid for the
    // whole run.
    const char* name;
    std::string text;
    int params;   // bound by the map
    int columns;  // read by the map
};

// Reads what an accessor declares without touching a database. The maps run against a counter that
// ignores the values and keeps only how many were passed, so the accessor's fields need no
// meaningful contents.
template <class A>
StatementInfo Describe(const char* name)
{
    auto a = std::make_unique<A>();
    // One counter per map, because both methods write the same field and a shared counter would
    // keep only the later number.
    MapCounter p, c;
    // An accessor without this map still compiles, since the branch is dropped at compile time;
    // its counter then stays at -1.
    if constexpr (dbdetail::HasParams<A, MapCounter>) a->BindParams(p);
    if constexpr (dbdetail::HasColumns<A, MapCounter>) a->BindColumns(c);
    std::string text = A::CommandText();
    // The raw %s is not valid SQL, so an IN-list text is completed before it is compiled. The ids
    // go in as literals: IN (%s) becomes IN (1,2) and adds no bound marker to the count.
    if (text.find("%s") != std::string::npos) text = FormatInList(text, "1,2");
    // A map that does not exist counts as 0, the number SQLite reports for a statement without
    // markers or without result columns.
    return {name, text, p.count < 0 ? 0 : p.count, c.count < 0 ? 0 : c.count};
}

// CMD serves classes that expose their accessor as the nested type Accessor; ACC names the
// accessor explicitly. A class with two statements, such as CInsertNotifications, is listed twice
// with ACC, and both entries carry the same name in a failure message.
#define CMD(Class) Describe<Class::Accessor>(#Class)
#define ACC(Class, Accessor) Describe<Accessor>(#Class)

// The list is kept by hand: a statement is checked by the first test only if it is entered here.
// The order has no effect on that test, as every entry is compiled on its own.
std::vector<StatementInfo> AllStatements()
{
    return {
        // prepared list, in list order
        CMD(CAlarmByID), CMD(CAlarmsID), CMD(CAlarmsIDByResourceID), CMD(CAlarmsIDByEventID),
        CMD(CAlarmIDByUniqueID), CMD(CAlarmIDByItemIDAndResourceID), CMD(CAttendeesByEventID), CMD(CEventByID),
        CMD(CEventIDByUniqueID), CMD(CEventsIDRangeOfEvents), CMD(CEventsIDStartTimeInRange), CMD(CEventIDs),
        CMD(CNotificationsByServerID), CMD(CPermByID), CMD(CPermIDByOwnerAndResource), CMD(CPermIDForOwner),
        CMD(CPermSummaryForUser), CMD(CRealResourcesIDByServerID), CMD(CRealResourcesID),
        CMD(CRealResourcesIDByNotType), CMD(CRealResourcesIDByType), CMD(CRecipientsByNotificationID),
        CMD(CResourceByID), CMD(CResourcesIDByNameAndServer), CMD(CResourcesIDByName), CMD(CGroupMembersByGroupID),
        CMD(CGroupsByMemberID), CMD(CSendToAddrByAlarmID), CMD(CServerByID), CMD(CServerIDByName), CMD(CServersID),
        CMD(CCountServers), CMD(CCategoryByID), CMD(CCategoryIDByNameAndServer), CMD(CCategoryIDByUniqueIDAndServer),
        CMD(CCategoryIDByUniqueID), CMD(CCategoryIDsByServerID), CMD(CCategoryIDsNoServer),
        CMD(CCustomFieldByNumberAndServerName), CMD(CCustomFieldByNumberAndServerID), CMD(CContactByID),
        CMD(CContactIDByUniqueID), CMD(CContactIDs), CMD(CLinkedEventsByEventID), CMD(CLinkedEventsByContactID),
        CMD(CRecurExceptsByEventID), CMD(CLabelByID), CMD(CLabelIDByNameAndServer), CMD(CLabelIDByUniqueIDAndServer),
        CMD(CLabelIDByUniqueID), CMD(CLabelIDsByServerID), CMD(CKeywordByID), CMD(CKeywordIDByNameAndServer),
        CMD(CKeywordIDByUniqueIDAndServer), CMD(CKeywordIDByUniqueID), CMD(CKeywordIDsByServerID),
        // transacted and IN-list reads
        CMD(CAlarmIDsByResourceID), CMD(CAlarmIDsByUnreconciled), CMD(CEventIDsByUnreconciled),
        CMD(CEventsIDByResourceID), CMD(CEventsIDSingleAttendee), CMD(CEventsIDByResourcesInRange), CMD(CNotificationsIDByServerID),
        CMD(CResourcesIDByServerID), CMD(CContactIDsByResourceID), CMD(CContactIDsByUnreconciled),
        CMD(CContactUIDRevsByResourceIDs), CMD(CContactListInfosInRange), CMD(CContactListInfosByIDs), CMD(CContactsByIDs),
        CMD(CLinkedEventsByContactIDs), CMD(CAllContactIDsByResourceIDs), CMD(CAttendeesByEventIDs),
        CMD(CRecurExceptsByEventIDs), CMD(CLinkedEventsByEventIDs),
        CMD(CContactIDsByResourceIDs), CMD(CMarkedContactIDsByResourceIDs), CMD(CContactIDsInCategoryIDByResourceIDs),
        CMD(CPrivateContactIDsByResourceIDs), CMD(CPrivateMarkedContactIDsByResourceIDs),
        CMD(CPrivateContactIDsInCategoryIDByResourceIDs), CMD(CUnreconciledContactIDsByResourceIDs),
        // next ids
        CMD(CSetAlarmID), CMD(CSetEventID), CMD(CSetResourceID), CMD(CSetPermID), CMD(CSetServerID),
        CMD(CSetNotificationID), CMD(CSetCategoryID), CMD(CSetContactID), CMD(CSetLabelID), CMD(CSetKeywordID),
        // writes on events, reminders and notifications
        CMD(CInsertAlarm), CMD(CUpdateAlarm), CMD(CDeleteAlarmByAlarmID), CMD(CInsertSendToAddr),
        CMD(CDeleteSendToAddrByAlarmID), CMD(CDeleteSendToAddrByResourceID), CMD(CUpdateReconciled), CMD(CUpdateAlarmState),
        CMD(CUpdateRevision), CMD(CDeleteEventByEventID), CMD(CUnbindEventsByLabelID), CMD(CUnbindEventsByKeywordID),
        CMD(CDeleteAttendeesByEventID), CMD(CDeleteAttendeesByResourceID), CMD(CDeleteRecurExceptsByEventID),
        CMD(CDeleteLinkedEventsByEventID), CMD(CDeleteLinkedEventsByContactID), CMD(CDeleteNotificationsByServerID),
        CMD(CDeleteRecipientsByResourceID), CMD(CInsertEvent), CMD(CUpdateEvent), CMD(CDeleteAlarmByAlarmsID),
        CMD(CDeleteSendToAddrByAlarmsID), CMD(CDeleteEventByEventsID), CMD(CDeleteAttendeesByEventsID),
        CMD(CDeleteLinkedEventsByEventIDs), CMD(CDeleteLinkedEventsByContactIDs), CMD(CDeleteRecipsByNotificationsID),
        CMD(CDeleteRecurExceptsByEventsID), CMD(CDeleteNotifWithoutRecip),
        ACC(CInsertAttendees, CInsertAttendeesAccessor), ACC(CInsertLinkedEvents, CInsertLinkedEventsAccessor),
        ACC(CInsertRecurExcepts, CInsertRecurExceptsAccessor),
        ACC(CInsertNotifications, CInsertNotificationAccessor), ACC(CInsertNotifications, CInsertRecipientAccessor),
        // writes on names and reference data
        CMD(CInsertResource), CMD(CUpdateResource), CMD(CDeleteResourceByResourceID),
        CMD(CDeleteUnrealResourcesByServerID), CMD(CUnbindResourcesByServerID), CMD(CDeleteGroupMembersByGroupID),
        CMD(CDeleteGroupMembersByMemberID), ACC(CInsertGroupMembers, CInsertGroupMembersAccessor), CMD(CInsertPerm),
        CMD(CUpdatePerm), CMD(CDeletePermByPermID), CMD(CDeletePermByOwnerID), CMD(CDeletePermByResourceID),
        CMD(CDeletePermsByResourcesID), CMD(CInsertServer), CMD(CUpdateServer), CMD(CDeleteServer),
        CMD(CInsertCategory), CMD(CUpdateCategory), CMD(CUnbindContactsByCategoryID),
        CMD(CDeleteCategoryByCategoryID), CMD(CUnbindCategoriesByServerID), CMD(CInsertCustomField),
        CMD(CUpdateCustomField), CMD(CDeleteCustomFieldByNumberAndServerID), CMD(CDeleteCustomFieldsByServerID),
        CMD(CInsertContact), CMD(CUpdateContact), CMD(CUpdateContactReconciled), CMD(CUpdateContactRevision),
        CMD(CUpdateContactMarked), CMD(CDeleteContactByContactID), CMD(CDeleteContactsByContactIDs),
        CMD(CInsertLabel), CMD(CUpdateLabel), CMD(CDeleteLabelByLabelID), CMD(CUnbindLabelsByServerID),
        CMD(CInsertKeyword), CMD(CUpdateKeyword), CMD(CDeleteKeywordByKeywordID), CMD(CUnbindKeywordsByServerID),
    };
}

TEST(Catalogue, EveryStatementCompilesAndItsMapsMatchItsMarkersAndColumns)
{
    CacheTestDb db;
    auto all = AllStatements();
    for (const StatementInfo& s : all) {
        // Adds the class name to any failure in this pass of the loop, which the bare counts would
        // not identify.
        SCOPED_TRACE(s.name);
        sqlite3_stmt* stmt = nullptr;
        // Preparing resolves tables and columns against the schema but runs nothing, so the
        // deletes and updates in the list leave the database as it was. The length -1 means the
        // text is read up to its terminating zero.
        int rc = sqlite3_prepare_v2(db.Source().Handle(), s.text.c_str(), -1, &stmt, nullptr);
        // A failed prepare leaves stmt null, and the counts below would say nothing about it, so
        // the test stops here. A wrong count only records a failure, and the loop goes on to the
        // next statement.
        ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db.Source().Handle());
        // SQLite returns the highest parameter index, which for plain ? markers equals their
        // number.
        EXPECT_EQ(sqlite3_bind_parameter_count(stmt), s.params);
        EXPECT_EQ(sqlite3_column_count(stmt), s.columns);
        // An unfinalized statement would keep its connection from closing completely.
        sqlite3_finalize(stmt);
    }
}

// The enum value doubles as the index into the list, so inserting or moving a query in one without
// the other would hand out the wrong object.
TEST(Catalogue, PreparedListHasItsFiftySixQueriesInOrderAndAllPrepare)
{
    CacheTestDb db;
    // Declared after db, so the queries are destroyed before the session they were prepared on.
    auto list = CreatePreparedQueries();
    // Fatal on a mismatch, because the fixed indexes 7 and 43 below would run past the end of a
    // shorter list.
    ASSERT_EQ(list.size(), 56u);
    // Sample positions along the enum; the final one, 55, is the last index of a list of 56.
    EXPECT_EQ(static_cast<int>(PreparedQuery::CAlarmByID), 0);
    EXPECT_EQ(static_cast<int>(PreparedQuery::CEventByID), 7);
    EXPECT_EQ(static_cast<int>(PreparedQuery::CServerByID), 28);
    EXPECT_EQ(static_cast<int>(PreparedQuery::CContactByID), 40);
    EXPECT_EQ(static_cast<int>(PreparedQuery::CKeywordIDsByServerID), 55);
    EXPECT_STREQ(PreparedQueryName(PreparedQuery::CRecurExceptsByEventID), "CRecurExceptsByEventID");
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->Prepare(db.Session()), S_OK) << PreparedQueryName(static_cast<PreparedQuery>(i));
    // The list's objects are the classes of their index.
    EXPECT_NE(dynamic_cast<CEventByID*>(list[7].get()), nullptr);
    EXPECT_NE(dynamic_cast<CLinkedEventsByEventID*>(list[43].get()), nullptr);
    // Every query is released explicitly while the session is still open, and the release itself
    // must report success.
    for (auto& q : list) EXPECT_EQ(q->Unprepare(), S_OK);
}

// A missing table shows up at Prepare already, before any parameter is set or any row is asked
// for.
TEST(Catalogue, PrepareOnADatabaseWithoutTheTableFailsWithTheProvidersText)
{
    CacheTestDb db;
    db.Exec("DROP TABLE Keywords");
    CKeywordByID q;
    HRESULT hr = q.Prepare(db.Session());
    EXPECT_TRUE(FAILED(hr));
    // The HRESULT tells only that the call failed; the session keeps the message, and that has to
    // name the missing table.
    EXPECT_NE(db.Session().ErrorDescription().find("Keywords"), std::string::npos);
}

}  // namespace
