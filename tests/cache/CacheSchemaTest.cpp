// The cache schema as built in a new keyed file, and the structure template.
#include "cache/CacheSchema.h"
#include "cache/DBStructTemplate.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <algorithm>

namespace {

// Gives each test its own newly created database in a private temporary directory, with helpers
// that run SQL straight on the connection's SQLite handle.
class CacheSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/quendra-schema-XXXXXX";
        dir = mkdtemp(tmpl);
        file = (dir / "qdclient.db").string();
        // A fatal failure here skips the test body, but TearDown still runs and removes the
        // directory.
        ASSERT_EQ(CreateCacheDatabase(ds, file, "tepzo83"), S_OK) << ds.ErrorDescription();
    }
    void TearDown() override
    {
        // Closed before the directory goes, so the file isn't deleted under an open connection.
        // One test has closed ds already, so Close has to accept a second call.
        ds.Close();
        std::filesystem::remove_all(dir);
    }
    // Runs one query and returns its rows as text, numbers included, which is why the tests
    // compare with "0" and "1". If the statement doesn't compile, the expectation fails and the
    // result is empty; the null statement is skipped by the loop and ignored by sqlite3_finalize.
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(ds.Handle(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                auto t = sqlite3_column_text(s, i);
                // NULL becomes an empty string, the same as empty text. The text is copied because
                // SQLite's pointer holds only until the next step.
                row.push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    // False on any SQL error, so a test that expects a refusal should pair it with a similar
    // statement that succeeds.
    bool Exec(const std::string& sql) { return sqlite3_exec(ds.Handle(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    std::filesystem::path dir;
    std::string file;
    CDataSource ds;
};

// The tables of the file format; this build's record of its upgrade steps
// stands beside them.
constexpr const char* kFormatTables = " AND name <> 'UpgradeSteps'";

// Compares the live tables with the template in one direction only: with equal column counts and
// distinct names, finding each live column in the template leaves no template column over.
TEST_F(CacheSchema, SeventeenTablesWhoseColumnsMatchTheTemplateByNameTypeAndLength)
{
    // kFormatTables begins with AND, so it must follow a WHERE condition. The std::string wrapper
    // is needed because two character pointers can't be added.
    auto tables = Rows(std::string("SELECT name FROM sqlite_master WHERE type = 'table'") + kFormatTables + " ORDER BY name");
    ASSERT_EQ(tables.size(), 17u);
    const CDBStructTemplate& tmpl = GetDBStructTemplate();
    ASSERT_EQ(tmpl.Tables().size(), 17u);
    for (const DBTableDesc& t : tmpl.Tables()) {
        SCOPED_TRACE(t.name);
        // table_info gives one row per column: [1] is the name, [2] the declared type, [3] the
        // not-null flag and [5] the place in the primary key.
        auto cols = Rows("PRAGMA table_info(" + t.name + ")");
        ASSERT_EQ(cols.size(), t.columns.size());
        for (const auto& c : cols) {
            const DBColumnDesc* d = FindColumn(t, c[1]);
            ASSERT_NE(d, nullptr) << c[1];
            // Starts at -1 so that a call which leaves the length unset can't pass for the 0 of a
            // type without one.
            int32_t length = -1;
            EXPECT_EQ(OleDbTypeOfDeclaredType(c[2], &length), d->type) << c[1] << " " << c[2];
            EXPECT_EQ(length, d->length) << c[1];
        }
    }
}

// The tables as the file format fixes them, written out by hand: each column
// "Name:type" in creation order; I INTEGER, S SMALLINT, D DOUBLE, B BIT,
// M MEMO (declared TEXT), Vn VARCHAR(n); "?" null allowed, "~" compared
// without letter case.
const std::vector<std::pair<std::string, std::string>> kExpectedTables = {
    {"Servers", "ServerID:I ServerName:V32~ ServerAddress:V255 Port:I OldChangeCount:I LastPermissionUpdate:D "
                "OldNameCount:I OldPermissionCount:I OldNotifyCount:I Active:B OldContactCount:I OldCategoryCount:I "
                "OldCustomFieldCount:I LastCustomFieldUpdate:D LastCategoryUpdate:D LastNameUpdate:D "
                "DefaultCategoryID:I OldLabelCount:I OldKeywordCount:I LastLabelUpdate:D LastKeywordUpdate:D "
                "OldAlarmCount:I EmailConfigured:B"},
    {"Resources", "ResourceID:I ResourceName:V64~ ServerID:I? ResourceType:I IsGuest:B MailAddress:M "
                  "RealResource:B Revision:D MyPassword:V100 ShowInfo:B Information:V255?"},
    {"Permissions", "PermissionID:I UniqueID:I OwnerID:I ResourceID:I PermissionFlags:I MoreFlags:I LastChanged:D"},
    {"Events", "EventID:I Revision:I ResourceID:I EventName:V255 EventLocation:V64 EventUniqueID:V255~ "
               "PrivateEvent:B WebAvailable:B DTStatus:S CreateDate:D ModifiedDate:D EventStart:D EventEnd:D "
               "HowOften:S RepeatUntil:D DaylyExceptions:I MonthlyExceptions:I WeeklyExceptions:I EventAgenda:M "
               "EventLabel:M Deleted:B Reconciled:S EventScript:M LastModByID:I Link:V255 Frequency:I "
               "TimeZone:V255 LabelID:I KeywordID:I Custom1:V255 Custom1Name:V255 Custom2:V255 MinMaxPeople:B "
               "MinPeople:I MaxPeople:I MinMaxContacts:B MinContacts:I MaxContacts:I"},
    {"Attendees", "EventID:I ResourceID:I HasAlarm:B"},
    {"Alarms", "AlarmID:I NextOccurance:D LastOccurance:D EventOccurance:D SoundAlarm:B DisplayAlarm:B SendAlarm:B "
               "SoundToPlay:M MsgToSend:M AdvanceNotice:I RepeatInterval:I IgnoreAfter:I UniqueID:V255~ "
               "ScheduledByID:I ScheduledForID:I ScheduledOn:D Revision:I Reconciled:S AssociatedItemType:S "
               "AssociatedItemID:I"},
    {"SendToAddresses", "AlarmID:I ResourceID:I AddresseeType:S"},
    {"Notifications", "NotificationID:I ServerID:I NotificationText:M Subject:V32 Created:D Modified:D "
                      "SenderResourceName:V64 Received:D UseEmail:B"},
    {"Recipients", "ResourceID:I EmailAddress:V255 NotificationID:I"},
    {"GroupMembers", "GroupID:I MemberID:I"},
    {"Categories", "CategoryID:I UniqueID:I ServerID:I? CategoryName:V25~ IsDefault:B Revision:D Deleted:B"},
    {"CustomFields", "ServerID:I FieldNumber:S FieldName:V15 Revision:D FieldType:S"},
    {"Contacts", "ContactID:I Salutation:V10 FirstName:V100 MiddleInitial:V3 LastName:V100 Title:V255 "
                 "CompanyName:V255 Address1:V255 Address2:V255 City:V100 State:V32 Country:V100 Zipcode:V32 "
                 "SalutationShip:V10 FirstNameShip:V100 MiddleInitialShip:V3 LastNameShip:V100 TitleShip:V255 "
                 "CompanyNameShip:V255 Address1Ship:V255 Address2Ship:V255 CityShip:V100 StateShip:V32 "
                 "CountryShip:V100 ZipcodeShip:V32 BusinessPh:V20 HomePh:V20 Fax:V30 MobilePh:V20 Email:V255 "
                 "Status:V255 CategoryID:I? ContactDate:D Notes:M Private:B Web:V255 Info:V255 ContactNumber:V21 "
                 "Custom1:V255 Custom2:V255 Custom3:V255 Custom4:V255 Custom5:V255 Custom6:V255 Custom7:V255 "
                 "Custom8:V255 Custom9:M Custom10:M ResourceID:I CreatedOn:D LastModified:D UniqueID:V255~ "
                 "Reconciled:S Revision:I Marked:B OwnerID:I ModifierID:I OwnerChangedOn:D MyPassword:V100 "
                 "EnableLogin:B"},
    {"LinkedEvents", "ContactID:I EventID:I"},
    {"RecurringExceptions", "ExceptDate:D EventID:I"},
    {"Labels", "LabelID:I UniqueID:I ServerID:I? LabelName:V255~ ColorRed:I ColorGreen:I ColorBlue:I Revision:D "
               "Deleted:B"},
    {"Keywords", "KeywordID:I UniqueID:I ServerID:I? KeywordName:V255~ Revision:D Deleted:B"},
};

// One column of the fixture as "Name:TYPE[ NULL][ NOCASE]".
std::string Expected(const std::string& code)
{
    // "ServerName:V32~" becomes "ServerName:VARCHAR(32) NOCASE", and "ServerID:I?" becomes
    // "ServerID:INTEGER NULL". Both flags must be read before the type is cut at the first of
    // them. A code with neither flag is kept whole, as find_first_of then returns npos.
    size_t colon = code.find(':');
    std::string name = code.substr(0, colon), t = code.substr(colon + 1);
    bool null = t.find('?') != std::string::npos, nocase = t.find('~') != std::string::npos;
    t = t.substr(0, t.find_first_of("?~"));
    // Any letter not listed falls through to VARCHAR with the rest of the code as its length.
    std::string type = t == "I" ? "INTEGER" : t == "S" ? "SMALLINT" : t == "D" ? "DOUBLE" : t == "B" ? "BIT"
                     : t == "M" ? "TEXT" : "VARCHAR(" + t.substr(1) + ")";
    return name + ":" + type + (null ? " NULL" : "") + (nocase ? " NOCASE" : "");
}

// Order counts here, for tables and for columns: both sides are compared as sequences, unlike in
// the template tests, which look up by name or sort first.
TEST_F(CacheSchema, TablesAndColumnsAreThoseOfTheFileFormatInCreationOrder)
{
    std::vector<std::string> created;
    // The rowid of sqlite_master follows the order in which the tables were created.
    for (const auto& r : Rows(std::string("SELECT name FROM sqlite_master WHERE type = 'table'") + kFormatTables + " ORDER BY rowid"))
        created.push_back(r[0]);
    std::vector<std::string> expectedNames;
    for (const auto& [table, columns] : kExpectedTables) expectedNames.push_back(table);
    EXPECT_EQ(created, expectedNames);

    for (const auto& [table, columns] : kExpectedTables) {
        SCOPED_TRACE(table);
        std::vector<std::string> want;
        std::istringstream in(columns);
        for (std::string code; in >> code;) want.push_back(Expected(code));
        // at() throws when the table is missing, which fails the test instead of reading past an
        // empty result.
        const std::string sql = Rows("SELECT sql FROM sqlite_master WHERE name = '" + table + "'").at(0).at(0);
        std::vector<std::string> got;
        for (const auto& c : Rows("PRAGMA table_info(" + table + ")")) {
            // The column's own clause of the CREATE statement, for its collation.
            size_t at = sql.find(c[1] + " " + c[2]);
            // table_info doesn't report a collation, so it is read from the SQL text between the
            // column's name and the next comma. None of the expected types has a comma inside, so
            // the cut falls at the end of the clause. A column that isn't found gives an empty
            // clause and counts as case-sensitive.
            std::string clause = at == std::string::npos ? "" : sql.substr(at, sql.find(',', at) - at);
            bool nocase = clause.find("COLLATE NOCASE") != std::string::npos;
            // SQLite reports an ordinary rowid table's key column as nullable unless NOT NULL is
            // written out, so key columns without "?" in the fixture must declare it.
            got.push_back(c[1] + ":" + c[2] + (c[3] == "0" ? " NULL" : "") + (nocase ? " NOCASE" : ""));
        }
        EXPECT_EQ(got, want);
    }
}

// Checks the template against the handwritten fixture and not against the database, so an error
// shared by the template and the created tables still shows.
TEST_F(CacheSchema, TemplateHoldsEveryColumnWithTheTypeCodeAndLengthOfItsType)
{
    const CDBStructTemplate& tmpl = GetDBStructTemplate();
    for (const auto& [table, columns] : kExpectedTables) {
        SCOPED_TRACE(table);
        const DBTableDesc* t = tmpl.FindTable(table);
        ASSERT_NE(t, nullptr);
        std::vector<std::string> want, got;
        std::istringstream in(columns);
        for (std::string code; in >> code;) {
            std::string name = code.substr(0, code.find(':'));
            std::string ty = code.substr(code.find(':') + 1, 1);
            // For "ServerName:V32~" the colon is at 10 and the mark at 14, so 14 - 10 - 2 = 2
            // characters give "32". Without a mark, as in "ServerAddress:V255", npos makes the
            // count huge and substr stops at the end of the string.
            std::string len = ty == "V" ? code.substr(code.find(':') + 2, code.find_first_of("?~", code.find(':')) -
                                                                               code.find(':') - 2)
                                        : "0";
            // M and V share code 129, so just the length tells them apart: EventAgenda gives 129
            // with 0, EventName 129 with 255.
            int type = ty == "I" ? 3 : ty == "S" ? 2 : ty == "D" ? 5 : ty == "B" ? 11 : 129;
            want.push_back(name + ":" + std::to_string(type) + ":" + len);
        }
        for (const DBColumnDesc& c : t->columns)
            got.push_back(c.name + ":" + std::to_string(c.type) + ":" + std::to_string(c.length));
        // The template lists some columns in another order than the tables do, so both sides are
        // sorted. A missing, extra or duplicated column still makes them differ.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(CacheSchema, KeysAndIndexesAreThoseOfTheFileFormat)
{
    // table: primary key columns | foreign keys column>table.column | indexes (! unique)
    const std::vector<std::string> expected = {
        "Servers: ServerID | | !Servers_ServerID_IDX(ServerID) !Servers_ServerName_IDX(ServerName)",
        "Resources: ResourceID | ServerID>Servers.ServerID | !Resources_ResourceID_IDX(ResourceID) "
        "Resources_ServerID_IDX(ServerID)",
        "Permissions: PermissionID | OwnerID>Resources.ResourceID ResourceID>Resources.ResourceID | "
        "!Permissions_PermissionID_IDX(PermissionID) Permissions_OwnerID_IDX(OwnerID) "
        "Permissions_ResourceID_IDX(ResourceID)",
        "Events: EventID | ResourceID>Resources.ResourceID | !Events_EventID_IDX(EventID) "
        "!Events_EventUniqueID_IDX(EventUniqueID) Events_Start_IDX(HowOften,EventStart,EventEnd,RepeatUntil) "
        "Events_Length_IDX(HowOften,)",  // the second column is the length, an expression
        "Attendees: EventID,ResourceID | EventID>Events.EventID ResourceID>Resources.ResourceID | "
        "Attendees_EventID_IDX(EventID) Attendees_ResourceID_IDX(ResourceID)",
        "Alarms: AlarmID | ScheduledByID>Resources.ResourceID ScheduledForID>Resources.ResourceID | "
        "!Alarms_EventID_IDX(AlarmID) Alarms_ResourceID_IDX(ScheduledForID)",
        "SendToAddresses: AlarmID,ResourceID,AddresseeType | AlarmID>Alarms.AlarmID | "
        "SendToAddresses_AlarmID_IDX(AlarmID) SendToAddresses_ResourceID_IDX(ResourceID)",
        "Notifications: NotificationID | ServerID>Servers.ServerID | "
        "!Notifications_NotificationID_IDX(NotificationID) Notifications_ServerID_IDX(ServerID)",
        "Recipients: ResourceID,EmailAddress,NotificationID | NotificationID>Notifications.NotificationID "
        "ResourceID>Resources.ResourceID | Recipients_ResourceID_IDX(ResourceID) "
        "Recipients_NotificationID_IDX(NotificationID)",
        "GroupMembers: GroupID,MemberID | GroupID>Resources.ResourceID MemberID>Resources.ResourceID | "
        "GroupMembers_GroupID_IDX(GroupID) GroupMembers_MemberID_IDX(MemberID)",
        "Categories: CategoryID | ServerID>Servers.ServerID | !Categories_CategoryID_IDX(CategoryID) "
        "Categories_UniqueID_IDX(UniqueID) Categories_ServerID_IDX(ServerID)",
        "CustomFields: ServerID,FieldNumber,FieldType | ServerID>Servers.ServerID | "
        "!CustomFields_ServerIDFieldNumber_IDX(FieldNumber,FieldType,ServerID) CustomFields_ServerID_IDX(ServerID)",
        "Contacts: ContactID | ResourceID>Resources.ResourceID CategoryID>Categories.CategoryID "
        "OwnerID>Resources.ResourceID ModifierID>Resources.ResourceID | !Contacts_ContactID_IDX(ContactID) "
        "!Contacts_ContactUniqueID_IDX(UniqueID) Contacts_ResourceID_IDX(ResourceID) Contacts_OwnerID_IDX(OwnerID) "
        "Contacts_ModifierID_IDX(ModifierID) Contacts_CategoryID_IDX(CategoryID)",
        "LinkedEvents: ContactID,EventID | ContactID>Contacts.ContactID EventID>Events.EventID | "
        "LinkedEvents_EventID_IDX(EventID) LinkedEvents_ContactID_IDX(ContactID)",
        "RecurringExceptions: ExceptDate,EventID | EventID>Events.EventID | RecurringExceptions_EventID_IDX(EventID)",
        "Labels: LabelID | ServerID>Servers.ServerID | !Labels_LabelID_IDX(LabelID) Labels_UniqueID_IDX(UniqueID) "
        "Labels_ServerID_IDX(ServerID)",
        "Keywords: KeywordID | ServerID>Servers.ServerID | !Keywords_KeywordID_IDX(KeywordID) "
        "Keywords_UniqueID_IDX(UniqueID) Keywords_ServerID_IDX(ServerID)",
    };
    // Each table is rendered from the live schema into one line of the format above, so a mismatch
    // prints readable text. Attendees, for instance, starts as "Attendees: EventID,ResourceID |".
    std::vector<std::string> got;
    for (const auto& [table, columns] : kExpectedTables) {
        // Keyed by the 1-based position within the primary key, so a compound key is printed in
        // key order even if its columns stand elsewhere in the table.
        std::map<int, std::string> pk;
        for (const auto& c : Rows("PRAGMA table_info(" + table + ")"))
            if (c[5] != "0") pk[std::stoi(c[5])] = c[1];
        std::string line = table + ":";
        for (const auto& [pos, name] : pk) line += (pos == 1 ? " " : ",") + name;
        line += " |";
        // foreign_key_list lists the last declared first.
        auto fks = Rows("PRAGMA foreign_key_list(" + table + ")");
        // In each row [3] is the referencing column, [2] the parent table and [4] the parent
        // column. Walking backwards restores declaration order. A reference that names no parent
        // column would leave [4] empty and fail the comparison.
        for (auto it = fks.rbegin(); it != fks.rend(); ++it) line += " " + (*it)[3] + ">" + (*it)[2] + "." + (*it)[4];
        line += " |";
        // The indexes SQLite makes itself for key constraints have no SQL text, so this condition
        // leaves just those created by a statement.
        auto indexes = Rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table +
                            "' AND sql IS NOT NULL ORDER BY rowid");
        for (const auto& ix : indexes) {
            // LIKE yields 1 or 0, and Rows returns it as text.
            bool unique = Rows("SELECT sql LIKE 'CREATE UNIQUE%' FROM sqlite_master WHERE name = '" + ix[0] + "'")
                              .at(0).at(0) == "1";
            line += std::string(" ") + (unique ? "!" : "") + ix[0] + "(";
            auto cols = Rows("PRAGMA index_info(" + ix[0] + ")");
            // An index column that is an expression has no name; Rows turns that NULL into an
            // empty string, which is why Events_Length_IDX is expected as "(HowOften,)".
            for (size_t i = 0; i < cols.size(); ++i) line += (i ? "," : "") + cols[i][2];
            line += ")";
        }
        got.push_back(line);
    }
    EXPECT_EQ(got, expected);
    // The constraints keep their names.
    const std::string contacts = Rows("SELECT sql FROM sqlite_master WHERE name = 'Contacts'").at(0).at(0);
    for (const char* name : {"CONSTRAINT Contacts_PK PRIMARY KEY", "CONSTRAINT Contacts_FK3 FOREIGN KEY (ModifierID)"})
        EXPECT_NE(contacts.find(name), std::string::npos) << name;
    EXPECT_NE(Rows("SELECT sql FROM sqlite_master WHERE name = 'RecurringExceptions'").at(0).at(0).find(
                  "CONSTRAINT RecurringExceptions_FK1 FOREIGN KEY"),
              std::string::npos);
}

// Walks the tables without the kFormatTables filter, so a nullable column in UpgradeSteps would
// fail this test too.
TEST_F(CacheSchema, OnlyTheSixOptionalReferencesAcceptNull)
{
    // A set, so the order in which tables and columns are visited doesn't matter.
    std::set<std::string> nullable;
    for (const auto& t : Rows("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (const auto& c : Rows("PRAGMA table_info(" + t[0] + ")"))
            if (c[3] == "0") nullable.insert(t[0] + "." + c[1]);
    EXPECT_EQ(nullable, (std::set<std::string>{"Resources.Information", "Resources.ServerID", "Categories.ServerID",
                                               "Labels.ServerID", "Keywords.ServerID", "Contacts.CategoryID"}));
}

TEST_F(CacheSchema, KeysAndIndexesKeepTheirNames)
{
    auto alarmsIdx = Rows("PRAGMA index_list(Alarms)");
    std::map<std::string, std::string> unique;
    // index_list gives the name in [1] and the unique flag in [2]. A missing index reads as an
    // empty string from the map, which fails the check below.
    for (const auto& r : alarmsIdx) unique[r[1]] = r[2];
    EXPECT_EQ(unique["Alarms_EventID_IDX"], "1");
    // Despite its name, this index covers AlarmID.
    EXPECT_EQ(Rows("PRAGMA index_info(Alarms_EventID_IDX)").at(0).at(2), "AlarmID");
    // 43 is the sum over the tables of the list in the previous index test: 2 for Servers, 2 for
    // Resources, 3 for Permissions, 4 for Events and so on. A new index must be added there and
    // counted here. SQLite's automatic indexes don't end in _IDX and stay out.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '%_IDX'").at(0).at(0), "43");
    // A duplicate primary key is refused; a server name differing only in case is a duplicate.
    EXPECT_TRUE(Exec("INSERT INTO GroupMembers VALUES (1, 2)"));
    // The same pair again; it is the compound key that refuses it, as neither column is unique
    // alone.
    EXPECT_FALSE(Exec("INSERT INTO GroupMembers VALUES (1, 2)"));
    const std::string server = "INSERT INTO Servers (ServerID, ServerName, ServerAddress, Port, OldChangeCount,"
                               " LastPermissionUpdate, OldNameCount, OldPermissionCount, OldNotifyCount, Active,"
                               " OldContactCount, OldCategoryCount, OldCustomFieldCount, LastCustomFieldUpdate,"
                               " LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, OldLabelCount, OldKeywordCount,"
                               " LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured) VALUES ";
    // Supplies a value for each column after ServerName, since none of them accepts NULL.
    const std::string zeros = "'', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)";
    EXPECT_TRUE(Exec(server + "(1, 'alpha', " + zeros));
    // The ServerID is new, so the refusal comes from the name: the NOCASE collation carries over
    // to the unique index on ServerName.
    EXPECT_FALSE(Exec(server + "(2, 'ALPHA', " + zeros));
    // Shows that a second server is accepted when its name differs by more than case.
    EXPECT_TRUE(Exec(server + "(3, 'beta', " + zeros));
}

// SQLite derives a column's affinity from its declared type. A type spelled MEMO would get numeric
// affinity and store '0012' as the number 12; TEXT keeps the leading zeros. VARCHAR contains CHAR,
// so Subject has text affinity as well.
TEST_F(CacheSchema, MemoColumnsKeepDigitTextsAsText)
{
    ASSERT_TRUE(Exec("INSERT INTO Notifications VALUES (1, 1, '0012', '0012', 0, 0, '', 0, 0)"));
    auto r = Rows("SELECT NotificationText, typeof(NotificationText), Subject FROM Notifications");
    EXPECT_EQ(r.at(0), (std::vector<std::string>{"0012", "text", "0012"}));
}

TEST_F(CacheSchema, AnExistingSchemaIsNotBuiltTwiceAndAFailedCreateLeavesNoFile)
{
    // The second build must fail as a whole and leave the table count at 17.
    EXPECT_TRUE(FAILED(CreateCacheSchema(ds)));
    EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'") + kFormatTables).at(0).at(0),
              "17");
    // Closed first, so that a lock held by ds can't be what makes the second create fail.
    ds.Close();
    CDataSource again;
    EXPECT_TRUE(FAILED(CreateCacheDatabase(again, file, "tepzo83")));
    EXPECT_TRUE(std::filesystem::exists(file));  // the existing cache is untouched
}

TEST(DBStructTemplate, TablesAreFoundByExactNameInTemplateOrder)
{
    const CDBStructTemplate& t = GetDBStructTemplate();
    // Template lookups are case-sensitive, unlike table names in SQL.
    EXPECT_EQ(t.FindTable("alarms"), nullptr);
    // Compares addresses: FindTable returns a pointer to the template's own entry, not to a copy.
    // Alarms comes first here, whereas the database creates Servers first.
    ASSERT_EQ(t.FindTable("Alarms"), &t.Tables().front());
    EXPECT_EQ(t.Tables().back().name, "Keywords");
    const DBTableDesc* events = t.FindTable("Events");
    ASSERT_NE(events, nullptr);
    // In the created table Revision comes before ResourceID; the template has them the other way
    // round, so a position in one can't be used in the other.
    EXPECT_EQ(events->columns[1].name, "ResourceID");
    EXPECT_EQ(events->columns[2].name, "Revision");
    EXPECT_EQ(t.FindTable("Resources")->columns[1].name, "ServerID");
    const DBColumnDesc* agenda = FindColumn(*events, "EventAgenda");
    ASSERT_NE(agenda, nullptr);
    EXPECT_EQ(agenda->type, 129);
    // A memo has no fixed length and is held as 0.
    EXPECT_EQ(agenda->length, 0);
    EXPECT_EQ(FindColumn(*events, "EventName")->length, 255);
    EXPECT_EQ(FindColumn(*events, "PrivateEvent")->type, 11);
    // Column lookup is case-sensitive too.
    EXPECT_EQ(FindColumn(*events, "eventname"), nullptr);
}

}  // namespace
