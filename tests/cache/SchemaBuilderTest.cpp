// The schema builder on empty, current, partial and early-version files.
#include "cache/CacheSchema.h"
#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"
#include "cache/SchemaBuilder.h"
#include "cache/StructCheck.h"
#include "tests/cache/support/CacheFile.h"

#include <gtest/gtest.h>

namespace {

// Runs CSchemaBuilder on files in different starting states and judges the outcome by structure,
// by queries and by whole dumps. Build hands the builder a session and a data version, and Matches
// then reads the structure back and compares it with GetDBStructTemplate(). Tests that care about
// rows or exact SQL take DumpDatabase before and after, or dump a reference file beside the built
// one. Files come from the fixture's temporary folder, either made current by CreateCurrentFile or
// shaped by hand to look outdated or damaged.
class SchemaBuilder : public ::testing::Test {
protected:
    // The counter is raised before use, giving f1.db, f2.db and so on, so a test that loops over
    // cases starts each one on a fresh file.
    std::string NewCurrentFile()
    {
        const std::string path = folder.File("f" + std::to_string(++files) + ".db");
        CreateCurrentFile(path, 0);
        return path;
    }
    // The structure is read from the session at the moment of the call, so a result taken before
    // Build says nothing about the file after it.
    static bool Matches(CPlainDb& db)
    {
        CDBStructOLEDBImpl actual(db.Session());
        return MatchesStructure(GetDBStructTemplate(), actual);
    }
    // The version is what the caller claims for the data; nothing here reads it from the file. The
    // default 10.0 lies above the 8.2 limit, so a plain Build(db) keeps the rows of CustomFields.
    static void Build(CPlainDb& db, int32_t major = 10, int32_t minor = 0)
    {
        CSchemaBuilder(db.Session(), major, minor).Run();
    }

    CTempFolder folder;
    int files = 0;
};

TEST_F(SchemaBuilder, BuildsAnEmptyFileExactlyAsTheSchemaCreatesIt)
{
    const std::string built = folder.File("built.db");
    {
        CPlainDb db(built, true);
        Build(db);
        EXPECT_TRUE(Matches(db));
    }
    const std::string reference = NewCurrentFile();
    // The builder makes the format's tables; the open records the upgrade
    // steps beside them.
    CPlainDb(reference, false).Exec("DROP TABLE UpgradeSteps");
    // Stricter than Matches: the dump also carries the SQL text of the tables, so a constraint
    // worded or named differently shows up here. Both connections are gone by now, the first with
    // its scope and the second with its statement.
    EXPECT_EQ(DumpDatabase(built), DumpDatabase(reference));
}

TEST_F(SchemaBuilder, RunningOnAFullFileChangesNothingButTheRecipientsKey)
{
    const std::string path = NewCurrentFile();
    {
        CPlainDb db(path, false);
        // Nearly all columns get a value of their own, so a rebuild that swapped two of them would
        // change the dump. The halves, such as 2.5 and 9.5, would show a fraction lost on the way.
        db.Exec("INSERT INTO Servers (ServerID, ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate, "
                "OldNameCount, OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount, "
                "OldCustomFieldCount, LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, "
                "OldLabelCount, OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured) "
                "VALUES (1, 'main', 'h', 4300, 1, 2.5, 3, 4, 5, -1, 6, 7, 8, 9.5, 10.5, 11.5, 12, 13, 14, 15.5, 16.5, "
                "17, 0)");
        db.Exec("INSERT INTO Recipients VALUES (1, 'a@example.com', 2)");
        db.Exec("INSERT INTO CustomFields VALUES (1, 1, 'Budget', 3, 1)");
    }
    const std::string before = DumpDatabase(path);
    // The second pass meets a Recipients table the first has already given its new key, so the
    // builder must cope with its own result as well as with the older form.
    for (int run = 0; run < 2; ++run) {
        CPlainDb db(path, false);
        Build(db);
        EXPECT_TRUE(Matches(db));
        EXPECT_EQ(db.Column("SELECT sql FROM sqlite_master WHERE name = 'Recipients'").size(), 1u);
    }
    // Takes its own copy because erase changes it, and cuts from the start of the table's entry up
    // to the line end. If the entry were absent, erase would throw on the npos position, so the
    // comparison cannot pass by finding nothing to cut.
    auto withoutRecipientsKey = [](std::string dump) {
        size_t at = dump.find("table | Recipients | Recipients | ");
        size_t end = dump.find('\n', at);
        return dump.erase(at, end - at);
    };
    EXPECT_EQ(withoutRecipientsKey(DumpDatabase(path)), withoutRecipientsKey(before));
    CPlainDb db(path, false);
    EXPECT_EQ(db.Text("SELECT EmailAddress FROM Recipients"), "a@example.com");
    // The part of the dump cut out above is checked here by itself: the key must span all three
    // columns, and the row read just before must have survived the change.
    EXPECT_NE(db.Text("SELECT sql FROM sqlite_master WHERE name = 'Recipients'")
                  .find("CONSTRAINT Recipients_PK PRIMARY KEY (ResourceID, EmailAddress, NotificationID)"),
              std::string::npos);
}

TEST_F(SchemaBuilder, AGroupIsAddedOnlyWhenItsProbeColumnIsMissing)
{
    const std::string path = folder.File("servers.db");
    {
        CPlainDb db(path, true);
        // The first build supplies all the other tables, so that Servers alone is out of date when
        // the second one runs.
        Build(db);
        // Servers as it stood with the first group but before labels and keywords.
        db.Exec("DROP TABLE Servers");
        db.Exec("CREATE TABLE Servers (ServerID INTEGER NOT NULL, ServerName VARCHAR(32) NOT NULL, ServerAddress "
                "VARCHAR(255) NOT NULL, Port INTEGER NOT NULL, OldChangeCount INTEGER NOT NULL, LastPermissionUpdate "
                "DOUBLE NOT NULL, OldNameCount INTEGER NOT NULL, OldPermissionCount INTEGER NOT NULL, OldNotifyCount "
                "INTEGER NOT NULL, Active BIT NOT NULL, OldContactCount INTEGER NOT NULL, OldCategoryCount INTEGER NOT "
                "NULL, OldCustomFieldCount INTEGER NOT NULL, LastCustomFieldUpdate DOUBLE NOT NULL, LastCategoryUpdate "
                "DOUBLE NOT NULL, LastNameUpdate DOUBLE NOT NULL, DefaultCategoryID INTEGER NOT NULL, "
                "CONSTRAINT Servers_PK PRIMARY KEY (ServerID))");
        db.Exec("INSERT INTO Servers VALUES (1, 'main', 'h', 4300, 1, 2, 3, 4, 5, -1, 6, 7, 8, 9, 10, 11, 12)");
        Build(db);
        EXPECT_TRUE(Matches(db));
        const std::vector<std::string> columns = db.Columns("Servers");
        // The table made by hand has 17 columns, so index 17 is the first one the builder
        // appended. The order is compared too, since added columns land at the end in the order of
        // their statements.
        const std::vector<std::string> added(columns.begin() + 17, columns.end());
        EXPECT_EQ(added, (std::vector<std::string>{"OldLabelCount:INTEGER", "OldKeywordCount:INTEGER",
                                                   "LastLabelUpdate:DOUBLE", "LastKeywordUpdate:DOUBLE",
                                                   "OldAlarmCount:INTEGER", "EmailConfigured:BIT"}));
        // The 6 is the old row's OldContactCount, proof that the group already present was not
        // added again over its data. The new columns must be filled with zero for existing rows,
        // and the 0.0 shows that the DOUBLE one holds a real number.
        EXPECT_EQ(db.Text("SELECT OldContactCount || '/' || OldLabelCount || '/' || LastKeywordUpdate FROM Servers"),
                  "6/0/0.0");
    }
}

TEST_F(SchemaBuilder, CustomFieldsAreMadeAnewOnlyForDataBelow8_2)
{
    struct Case {
        int32_t major, minor;
        int64_t rowsAfter;
    };
    // The pairs fix how versions compare. 7.9 counts as below 8.2 although its minor 9 exceeds 2,
    // and 10.0 counts as above although its minor 0 is less, so the minor number matters only when
    // the major is 8.
    for (const Case c : {Case{8, 1, 0}, Case{7, 9, 0}, Case{8, 2, 1}, Case{10, 0, 1}}) {
        const std::string path = NewCurrentFile();
        CPlainDb db(path, false);
        db.Exec("INSERT INTO CustomFields VALUES (1, 1, 'Budget', 3, 1)");
        Build(db, c.major, c.minor);
        EXPECT_EQ(db.Int("SELECT count(*) FROM CustomFields"), c.rowsAfter) << c.major << "." << c.minor;
        EXPECT_TRUE(Matches(db));
    }
}

TEST_F(SchemaBuilder, ARefusedStatementThatMustSucceedStopsTheBuildAndLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::string change;
        int32_t major, minor;
    };
    // In the first case version 8.1 makes the builder replace CustomFields, which is refused when
    // the table is not there. An empty change marks the second case, whose Events table takes two
    // statements and is made in the loop.
    const Case cases[] = {
        {"no custom fields below 8.2", "DROP TABLE CustomFields", 8, 1},
        // Custom1 missing but Custom1Name there: the probe adds Custom1, the
        // next statement is refused.
        {"second column of a group there", "", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = NewCurrentFile();
        {
            CPlainDb db(path, false);
            if (!c.change.empty()) {
                db.Exec(c.change);
            } else {
                db.Exec("DROP TABLE Events");
                db.Exec("CREATE TABLE Events (EventID INTEGER NOT NULL, Custom1Name VARCHAR(255) NOT NULL)");
            }
        }
        // Taken after the damage is done and its connection closed, so the comparison below is
        // with the damaged file, not with the current one it came from.
        const std::string before = DumpDatabase(path);
        CPlainDb db(path, false);
        // In the second case Custom1 has already been added when the refusal comes. An unchanged
        // dump therefore proves that earlier successful statements are rolled back too, not merely
        // that the refused one had no effect.
        EXPECT_THROW(Build(db, c.major, c.minor), COLEDBImpl::COledb_error);
        EXPECT_FALSE(db.Session().InTransaction());
        // Closed first so that the dump shows what is in the file, independent of this connection.
        db.Close();
        EXPECT_EQ(DumpDatabase(path), before);
    }
}

TEST_F(SchemaBuilder, AGroupWhoseProbeExistsIsLeftShortAndTheCheckThenFails)
{
    const std::string path = NewCurrentFile();
    CPlainDb db(path, false);
    // Events with Custom1 but without Custom1Name: rebuilt by hand without it.
    db.Exec("DROP TABLE Events");
    std::string columns;
    // Derives the column list from the schema itself, so the test follows later changes to Events.
    // A VARCHAR column of length 255 is written as VARCHAR(255), MEMO as TEXT, and other types
    // under their own names.
    for (const CacheTable& t : CacheSchemaTables())
        if (std::string(t.name) == "Events")
            for (const CacheColumn& col : t.columns)
                if (std::string(col.name) != "Custom1Name")
                    columns += std::string(columns.empty() ? "" : ", ") + col.name + " " +
                               (std::string(col.type) == "VARCHAR" ? "VARCHAR(" + std::to_string(col.length) + ")"
                                                                   : std::string(col.type) == "MEMO" ? "TEXT" : col.type);
    db.Exec("CREATE TABLE Events (" + columns + ")");
    // No exception is expected: with Custom1 present the builder passes over the whole group, so
    // the gap is noticed by the structure check alone. Callers must therefore verify after
    // building.
    Build(db);
    EXPECT_FALSE(Matches(db));
}

TEST_F(SchemaBuilder, BringsAnEarlyVersionFileUpToDateKeepingItsRows)
{
    const std::string path = folder.File("v5.db");
    CreateVersion5File(path);
    CPlainDb db(path, false);
    Build(db, 5, 0);
    EXPECT_TRUE(Matches(db));
    // Converted and added columns keep or default the values.
    EXPECT_EQ(db.Text("SELECT typeof(EventStart) || ' ' || EventStart || ' ' || EventUniqueID || ' ' || Link || ' ' "
                      "|| MaxPeople FROM Events"),
              "real 3193723800.0 uid-10  0");
    EXPECT_EQ(db.Text("SELECT typeof(LastPermissionUpdate) FROM Servers"), "real");
    EXPECT_EQ(db.Columns("Events").size(), 38u);
    // Dropped columns and keys are gone, new keys and indexes made.
    EXPECT_EQ(db.Int("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%PermissionPassword%' OR sql LIKE "
                     "'%RequestedBy%' OR sql LIKE '%SingInOut%' OR sql LIKE '%SequenceNo%'"),
              0);
    const std::string alarms = db.Text("SELECT sql FROM sqlite_master WHERE name = 'Alarms'");
    EXPECT_NE(alarms.find("Alarms_FK0 FOREIGN KEY (ScheduledByID) REFERENCES Resources(ResourceID)"), std::string::npos);
    EXPECT_NE(alarms.find("Alarms_FK1 FOREIGN KEY (ScheduledForID)"), std::string::npos);
    EXPECT_EQ(alarms.find("REFERENCES Events"), std::string::npos);
    EXPECT_NE(db.Text("SELECT sql FROM sqlite_master WHERE name = 'SendToAddresses'")
                  .find("PRIMARY KEY (AlarmID, ResourceID, AddresseeType)"),
              std::string::npos);
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name = 'SendToAddresses'").find("SendToAddresses_FK1"),
              std::string::npos);
    // SQLite stores no SQL for the indexes it makes itself for primary keys and unique
    // constraints; the null test leaves those out and keeps the ones created by name.
    const std::vector<std::string> indexes =
        db.Column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN "
                  "('Alarms', 'Events', 'Permissions', 'Recipients') ORDER BY name");
    EXPECT_EQ(indexes, (std::vector<std::string>{"Alarms_EventID_IDX", "Alarms_ResourceID_IDX", "Events_EventID_IDX",
                                                 "Events_EventUniqueID_IDX", "Permissions_OwnerID_IDX",
                                                 "Permissions_PermissionID_IDX", "Permissions_ResourceID_IDX",
                                                 "Recipients_NotificationID_IDX", "Recipients_ResourceID_IDX"}));
    // The custom-field definitions of that version are dropped; new tables empty.
    EXPECT_EQ(db.Int("SELECT count(*) FROM CustomFields"), 0);
    EXPECT_EQ(db.Int("SELECT count(*) FROM Contacts"), 0);
    // Both attendee rows of the old file must be there with the added column at 0; a null would
    // not be counted.
    EXPECT_EQ(db.Int("SELECT count(*) FROM Attendees WHERE HasAlarm = 0"), 2);
    // Information, added late, accepts null as in a file built new.
    db.Exec("UPDATE Resources SET Information = NULL WHERE ResourceID = 1");
    EXPECT_EQ(db.Int("SELECT count(*) FROM Resources WHERE Information IS NULL"), 1);
    // The widened unique id still compares without letter case.
    EXPECT_EQ(db.Int("SELECT count(*) FROM Events WHERE EventUniqueID = 'UID-10'"), 1);
}

TEST_F(SchemaBuilder, BuildStructureOfTheStoreBuildsItsOpenFile)
{
    const std::string path = folder.File("store.db");
    { CPlainDb db(path, true); }
    COLEDBImpl store;
    // Opened with the key CPlainDb uses, since both must be able to read the same file.
    // BuildStructure takes no path or version and works on whatever file the store has open.
    ASSERT_EQ(store.OpenDataSource(path, CPlainDb::kKey), S_OK);
    EXPECT_FALSE(store.VerifyStructure());
    EXPECT_TRUE(store.BuildStructure());
    EXPECT_TRUE(store.VerifyStructure());
}

} // namespace
