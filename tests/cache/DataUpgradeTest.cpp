// The data upgrade steps on current-structure files that record older data.
#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"
#include "model/DateTime.h"
#include "settings/Settings.h"
#include "tests/cache/support/CacheFile.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlTextBytes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the data upgrade on a real SQLite file in the current structure and compares the stored
// columns with what each step should leave. The fixture builds the file and sets the current
// identity; a test inserts rows in their older form, and Run records a data version in both the
// file and the global upgrade state before starting the upgrade. Results are read back with SQL,
// while the progress log shows which steps ran and in what order. Expected times rest on the zone
// in force, and the identity and version state are global, so they are put back after a test.
constexpr int64_t kPers = 0x50657273;
constexpr int64_t kGrup = 0x47727570;
// 2005-03-15 09:30 as local seconds, and as seconds since 1904.
constexpr int64_t kStartLocal = 1110879000;
// The same wall-clock reading as kStartLocal on the other count: 1110879000 + 2082844800 =
// 3193723800. Both are local seconds, so a UTC expectation still needs the zone's offset added.
constexpr int64_t kStart1904 = 3193723800;
// The distance from 1904 to 1970: 24107 days of 86400 seconds.
constexpr int64_t kOffset1904 = 2082844800;
// New York's standard-time offset, right for March 15, 2005, because daylight time began in April
// that year. A summer date needs four hours instead.
constexpr int64_t kEstHours = 5 * 3600;

// Scrambles into ASCII as the program does, so the stored form shows the
// bytes that were scrambled: "~" and the text, a byte above ASCII as <HH>.
class CScramblingQuendra : public CFakeQuendra {
public:
    std::string ScrambleText(const std::string& text) override
    {
        std::string scrambled = "~";
        // Taken as unsigned, since a signed char would make 0xE9 negative and let it pass the
        // ASCII comparison.
        for (const unsigned char c : text) {
            if (c < 0x80) {
                scrambled += static_cast<char>(c);
                continue;
            }
            static const char digits[] = "0123456789ABCDEF";
            // The high half comes first: 0xE9 gives indexes 14 and 9, written as <E9>.
            scrambled += {'<', digits[c >> 4], digits[c & 15], '>'};
        }
        return scrambled;
    }
};

// A test gets its own temporary folder, file and connection. The zone is the first member, so it
// is in force before the others are built and is destroyed after them.
class DataUpgrade : public ::testing::Test {
protected:
    DataUpgrade() : zone("America/New_York") {}

    void SetUp() override
    {
        // These two names match the server and resource rows of AddNames, which makes resource 1
        // the current user that the upgrade finds.
        IdentityStringSettings.SetAt("alice", idxIdentityName);
        IdentityStringSettings.SetAt("main", idxIdentityServer);
        path = folder.File("qdclient.mdb");
        CreateCurrentFile(path, 0);
        db = std::make_unique<CPlainDb>(path, false);
    }
    void TearDown() override
    {
        // Closes the connection before the folder member is destroyed, so the file is not held
        // open at that point.
        db.reset();
        IdentityStringSettings.SetAt("", idxIdentityName);
        IdentityStringSettings.SetAt("", idxIdentityServer);
        // A recorded 0 stands for version 10.0 with nothing pending, which leaves the globals
        // neutral for the next test.
        SetUpgradeStateFromRecorded(0);
    }

    void Insert(const std::string& table, const std::map<std::string, std::string>& values)
    {
        InsertRow(*db, table, values);
    }

    // The usual cast: server "main", alice (me), bob and a group.
    void AddNames()
    {
        // The counters start at values other than -1 and 0.0, so a reset by the servers step can
        // be told from a column left alone.
        Insert("Servers", {{"ServerID", "1"}, {"ServerName", "'main'"}, {"OldLabelCount", "9"},
                           {"OldContactCount", "8"}, {"OldCustomFieldCount", "7"}, {"LastCustomFieldUpdate", "5.5"}});
        // The password is longer than what the upgrade keeps, so the names test can see it cut.
        Insert("Resources", {{"ResourceID", "1"}, {"ResourceName", "'alice'"}, {"ServerID", "1"},
                             {"ResourceType", std::to_string(kPers)}, {"RealResource", "-1"}, {"Revision", "4"},
                             {"MyPassword", "'" + std::string(150, 'p') + "'"}});
        Insert("Resources", {{"ResourceID", "2"}, {"ResourceName", "'bob'"}, {"ServerID", "1"},
                             {"ResourceType", std::to_string(kPers)}, {"RealResource", "-1"}, {"MyPassword", "'pw'"}});
        Insert("Resources", {{"ResourceID", "3"}, {"ResourceName", "'team'"}, {"ServerID", "1"},
                             {"ResourceType", std::to_string(kGrup)}, {"RealResource", "-1"}});
        // The pair (1, 2) names a person as the group; it is there for the upgrade to remove,
        // while both members of group 3 stay.
        db->Exec("INSERT INTO GroupMembers VALUES (3, 1), (3, 2), (1, 2)");
        // One permission is alice's on herself and the other is hers on bob. Older data versions
        // end up with one row of the two.
        Insert("Permissions", {{"PermissionID", "1"}, {"OwnerID", "1"}, {"ResourceID", "1"}});
        Insert("Permissions", {{"PermissionID", "2"}, {"OwnerID", "1"}, {"ResourceID", "2"}});
    }

    bool Run(int32_t major, int32_t minor)
    {
        // The version is packed as major * 100 + minor, so 6.5 becomes 605. File and globals must
        // get the same number, or the upgrade would start from two different versions.
        db->Exec("PRAGMA user_version = " + std::to_string(major * 100 + minor));
        SetUpgradeStateFromRecorded(major * 100 + minor);
        return CDataUpgrade(db->Session()).Run();
    }

    // The tables the progress dialog named, each once, in order.
    std::vector<std::string> TablesShown() const
    {
        std::vector<std::string> tables;
        for (const std::string& line : prompt.progressLog) {
            size_t at = line.find("Upgrading table: ");
            if (at == std::string::npos) continue;
            // 17 is the length of "Upgrading table: ", so the rest of the line is the table name.
            std::string table = line.substr(at + 17);
            // Only neighbouring repeats are merged. A table whose step came back later would be
            // listed twice and fail the comparison.
            if (tables.empty() || tables.back() != table) tables.push_back(table);
        }
        return tables;
    }

    ScopedTimeZone zone;
    CTempFolder folder;
    std::string path;
    std::unique_ptr<CPlainDb> db;
    CScramblingQuendra app;
    CScriptedPrompt prompt;
};

TEST_F(DataUpgrade, AtTheCurrentVersionNothingRunsAndNoDialogShows)
{
    AddNames();
    db->Exec("PRAGMA user_version = 1000");
    // The dump opens the file by its path, so the connection is closed first and a new one made
    // for the runs.
    db->Close();
    const std::string before = DumpDatabase(path);
    db = std::make_unique<CPlainDb>(path, false);
    EXPECT_TRUE(Run(10, 0));
    EXPECT_TRUE(Run(11, 2));
    EXPECT_TRUE(prompt.progressTitles.empty());
    // The run as 11.2 left 1102 in the file; the number goes back to 1000 so that only changes
    // made by the upgrade could make the dumps differ.
    db->Exec("PRAGMA user_version = 1000");
    db->Close();
    EXPECT_EQ(DumpDatabase(path), before);
}

TEST_F(DataUpgrade, TheStepsThatRunFollowTheDataVersion)
{
    struct Case {
        int32_t major, minor;
        std::vector<std::string> tables;
        int64_t permissions;
        const char* serverCounters;  // OldCustomFieldCount/LastCustomFieldUpdate/OldLabelCount/OldContactCount
    };
    // Going down the cases, older data gets more work: 9.7 leaves the server row alone, 8.0 resets
    // the custom field columns, 6.5 also the label count and drops a permission, 5.0 also the
    // contact count. Events and Contacts are named although both tables are empty.
    const Case cases[] = {
        {9, 7, {"Events", "Contacts"}, 2, "7/5.5/9/8"},
        {8, 0, {"Servers", "Alarms", "Resources", "Events", "Contacts"}, 2, "-1/0.0/9/8"},
        {6, 5, {"Servers", "Alarms", "Resources", "Events", "Contacts"}, 1, "-1/0.0/-1/8"},
        {5, 0, {"Servers", "Alarms", "Resources", "Events", "Contacts"}, 1, "-1/0.0/-1/-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // AddNames inserts fixed ids, so the rows of the previous case must go before it can run
        // again.
        db->Exec("DELETE FROM Servers; DELETE FROM Resources; DELETE FROM GroupMembers; DELETE FROM Permissions");
        AddNames();
        // The log grows over the whole test; without this, TablesShown would also list the tables
        // of earlier cases.
        prompt.progressLog.clear();
        EXPECT_TRUE(Run(c.major, c.minor));
        EXPECT_EQ(TablesShown(), c.tables);
        EXPECT_EQ(db->Int("SELECT count(*) FROM Permissions"), c.permissions);
        EXPECT_EQ(db->Text("SELECT OldCustomFieldCount || '/' || LastCustomFieldUpdate || '/' || OldLabelCount || '/' "
                           "|| OldContactCount FROM Servers"),
                  c.serverCounters);
    }
}

TEST_F(DataUpgrade, ProgressCountsRowsAndAnEmptyTableEndsItsStepAtOnce)
{
    AddNames();
    Insert("Servers", {{"ServerID", "2"}, {"ServerName", "'second'"}});
    db->Exec("DELETE FROM Resources");
    EXPECT_TRUE(Run(8, 0));
    // Servers has two rows: after the opening line come 0, 1 and 2 rows done of 2, shown as 0, 50
    // and 100. Empty Alarms, Events and Contacts show just their opening line, whereas emptied
    // Resources still reports 100. One show and one hide enclose all the steps.
    const std::vector<std::string> expected = {
        "show",
        "0|Percent complete: 0|Upgrading table: Servers",
        "0|Percent complete: 0|Upgrading table: Servers",
        "50|Percent complete: 50|Upgrading table: Servers",
        "100|Percent complete: 100|Upgrading table: Servers",
        "0|Percent complete: 0|Upgrading table: Alarms",
        "0|Percent complete: 0|Upgrading table: Resources",
        "100|Percent complete: 100|Upgrading table: Resources",
        "0|Percent complete: 0|Upgrading table: Events",
        "0|Percent complete: 0|Upgrading table: Contacts",
        "hide",
    };
    EXPECT_EQ(prompt.progressLog, expected);
    EXPECT_EQ(prompt.progressTitles, std::vector<std::string>{"Upgrading Database"});
}

TEST_F(DataUpgrade, OldRemindersGetAnOwnerAnIdentityAndTheCurrentUserAsRecipient)
{
    // The cache holds reminder times in UTC: 09:30 on the wall clock is 14:30
    // UTC in New York and 08:30 UTC in Berlin.
    struct Zone {
        const char* id;
        int64_t utcMinusLocal;
    };
    for (const Zone z : {Zone{"America/New_York", kEstHours}, Zone{"Europe/Berlin", -3600}}) {
        SCOPED_TRACE(z.id);
        ScopedTimeZone here(z.id);
        // The first pass has already upgraded the file, so each zone starts from a new one. The
        // connection must be closed before the file is removed.
        db.reset();
        std::filesystem::remove(path);
        CreateCurrentFile(path, 0);
        db = std::make_unique<CPlainDb>(path, false);

        AddNames();
        Insert("Events", {{"EventID", "10"}, {"ResourceID", "1"}, {"EventName", "'Lunch'"}, {"EventUniqueID", "'e10'"},
                          {"EventStart", std::to_string(kStart1904)}, {"EventEnd", std::to_string(kStart1904 + 3600)}});
        Insert("Events", {{"EventID", "11"}, {"ResourceID", "2"}, {"EventUniqueID", "'e11'"}});
        db->Exec("INSERT INTO Attendees VALUES (10, 1, 0), (10, 2, 0)");
        // In data this old a reminder shares its event's id and has no associated item yet. Its
        // next time is 900 seconds, or 15 minutes, before the event.
        Insert("Alarms", {{"AlarmID", "10"}, {"NextOccurance", std::to_string(kStart1904 - 900)},
                          {"EventOccurance", std::to_string(kStart1904)}, {"Reconciled", "0"}});
        Insert("Alarms", {{"AlarmID", "11"}});
        // Reminder 10 goes to bob alone and reminder 11 to alice already, so the first must gain
        // alice and the second must not get her twice.
        db->Exec("INSERT INTO SendToAddresses VALUES (10, 2, 0), (11, 1, 0)");
        EXPECT_TRUE(Run(6, 0));

        // The type of the existing recipients changes from 0 to 1 as well. The inner query fixes
        // the order in which the rows are joined.
        EXPECT_EQ(db->Text("SELECT group_concat(AlarmID || ':' || ResourceID || ':' || AddresseeType, ' ') FROM "
                           "(SELECT * FROM SendToAddresses ORDER BY AlarmID, ResourceID)"),
                  "10:1:1 10:2:1 11:1:1");
        // Owner and recipient are both alice, Reconciled moves from 0 to 3, and the shared id is
        // now written out as an association with event 10.
        EXPECT_EQ(db->Text("SELECT ScheduledByID || ' ' || ScheduledForID || ' ' || Revision || ' ' || Reconciled || "
                           "' ' || AssociatedItemType || ' ' || AssociatedItemID FROM Alarms WHERE AlarmID = 10"),
                  "1 1 0 3 1 10");
        // In New York this is 1110879000 - 900 + 18000 = 1110896100; in Berlin the offset is
        // -3600, giving 1110874500.
        EXPECT_EQ(db->Int("SELECT NextOccurance FROM Alarms WHERE AlarmID = 10"), kStartLocal - 900 + z.utcMinusLocal);
        EXPECT_EQ(db->Int("SELECT EventOccurance FROM Alarms WHERE AlarmID = 10"), kStartLocal + z.utcMinusLocal);
        EXPECT_EQ(db->Int("SELECT EventOccurance FROM Alarms WHERE AlarmID = 10"),
                  db->Int("SELECT EventStart FROM Events WHERE EventID = 10"))
            << "the reminder and its event agree";
        EXPECT_EQ(db->Int("SELECT LastOccurance FROM Alarms WHERE AlarmID = 10"), 0);
        // Each of the two reminders gets its own identifier, 36 characters long as a UUID is in
        // text form.
        EXPECT_EQ(db->Int("SELECT count(DISTINCT UniqueID) FROM Alarms WHERE length(UniqueID) = 36"), 2);
        // The scheduling time is the moment of the upgrade, so the check allows five seconds for
        // the test's own running time.
        EXPECT_LE(std::abs(db->Int("SELECT ScheduledOn FROM Alarms WHERE AlarmID = 10") - time(nullptr)), 5);
        // The reminders step marks the current user's attendee row; the
        // events step, later, clears every mark.
        EXPECT_EQ(db->Int("SELECT count(*) FROM Attendees WHERE HasAlarm <> 0"), 0);
        EXPECT_NE(db->Text("SELECT MsgToSend FROM Alarms WHERE AlarmID = 10").find("Lunch"), std::string::npos);
    }
}

TEST_F(DataUpgrade, TheReminderTextDescribesTheEventTheReminderBelongsTo)
{
    AddNames();
    Insert("Keywords", {{"KeywordID", "4"}, {"KeywordName", "'Finance'"}});
    Insert("Labels", {{"LabelID", "5"}, {"LabelName", "'Urgent'"}});
    Insert("CustomFields", {{"ServerID", "1"}, {"FieldNumber", "1"}, {"FieldType", "1"}, {"FieldName", "'Budget'"}});
    Insert("CustomFields", {{"ServerID", "1"}, {"FieldNumber", "2"}, {"FieldType", "1"}, {"FieldName", "'Code'"}});
    Insert("Events", {{"EventID", "3"}, {"ResourceID", "2"}, {"EventName", "'Board meeting'"},
                      {"EventUniqueID", "'e3'"}, {"KeywordID", "4"}, {"LabelID", "5"},
                      {"Link", "'http://example.com'"}, {"Custom1", "'100'"}, {"Custom2", "'X9'"},
                      {"EventAgenda", "'Figures'"}});
    // An event that happens to have the reminder's id.
    Insert("Events", {{"EventID", "7"}, {"ResourceID", "1"}, {"EventName", "'Wrong event'"}, {"EventUniqueID", "'e7'"}});
    db->Exec("INSERT INTO Attendees VALUES (3, 1, 0), (3, 2, 0)");
    Insert("Contacts", {{"ContactID", "1"}, {"FirstName", "'John'"}, {"MiddleInitial", "'Q'"}, {"LastName", "'Public'"},
                        {"UniqueID", "'c1'"}});
    Insert("Contacts", {{"ContactID", "2"}, {"LastName", "'Smith'"}, {"UniqueID", "'c2'"}});
    db->Exec("INSERT INTO LinkedEvents VALUES (1, 3), (2, 3)");
    // Here the association decides, not the reminder's own id: reminder 7 belongs to event 3,
    // although an event 7 exists.
    Insert("Alarms", {{"AlarmID", "7"}, {"AssociatedItemType", "1"}, {"AssociatedItemID", "3"},
                      {"ScheduledOn", std::to_string(kStartLocal)}, {"UniqueID", "'a7'"}, {"Reconciled", "1"}});
    // A reminder of no event.
    Insert("Alarms", {{"AlarmID", "8"}, {"AssociatedItemType", "0"}, {"AssociatedItemID", "3"}, {"UniqueID", "'a8'"}});
    EXPECT_TRUE(Run(9, 0));

    // Both %s stay in the stored text as placeholders. The ids of attendees, keyword, label and
    // contacts appear as names, custom fields under their defined names, and Smith's missing name
    // parts leave no extra spaces.
    EXPECT_EQ(db->Text("SELECT MsgToSend FROM Alarms WHERE AlarmID = 7"),
              "This is a reminder for the following event:\r\n\r\nBoard meeting"
              "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\nFor: alice, bob"
              "\r\n\r\nCreated by: bob\r\n\r\nKeyword: Finance\r\n\r\nLabel: Urgent"
              "\r\n\r\nContacts: John Q Public, Smith\r\n\r\nWeb Link: http://example.com"
              "\r\n\r\nBudget: 100\r\n\r\nCode: X9\r\n\r\nAgenda/Notes: Figures");
    // With no event the name falls back to "This event", the two people lines stay but are empty,
    // and the optional sections are left out.
    EXPECT_EQ(db->Text("SELECT MsgToSend FROM Alarms WHERE AlarmID = 8"),
              "This is a reminder for the following event:\r\n\r\nThis event"
              "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\nFor: \r\n\r\nCreated by: ");
    // Below 9.1 the scheduling time moves from local to UTC seconds; the
    // reminder keeps its identity and state.
    EXPECT_EQ(db->Text("SELECT ScheduledOn || ' ' || UniqueID || ' ' || Reconciled FROM Alarms WHERE AlarmID = 7"),
              std::to_string(kStartLocal + kEstHours) + ".0 a7 1");
}

TEST_F(DataUpgrade, NamesGetTheirPasswordScrambledAndOnlyGroupsKeepMembers)
{
    AddNames();
    EXPECT_TRUE(Run(5, 0));
    const std::string scrambled = db->Text("SELECT MyPassword FROM Resources WHERE ResourceID = 1");
    // 150 characters come back as 99, the leading "~" included.
    EXPECT_EQ(scrambled, "~" + std::string(98, 'p'));
    EXPECT_EQ(db->Text("SELECT MyPassword || ' ' || Revision || ' ' || ServerID FROM Resources WHERE ResourceID = 2"),
              "~pw 0.0 1");
    EXPECT_EQ(db->Text("SELECT group_concat(GroupID || '>' || MemberID, ' ') FROM GroupMembers"), "3>1 3>2");
}

// The steps write Windows-1252 as the cache holds it: a password is
// scrambled as its stored bytes, and the reminder text is cut where its
// stored form reaches 32,767 bytes, between characters ("\xC9\x92" is "É’",
// two characters and two bytes, though it reads as one UTF-8 character).
TEST_F(DataUpgrade, TextsAreWrittenAndCutAsWindows1252Bytes)
{
    AddNames();
    db->Exec("UPDATE Resources SET MyPassword = " + SqlTextBytes("p\xE9\xC9\x92") + " WHERE ResourceID = 2");
    std::string agenda;
    while (agenda.size() < 32767) agenda += "\xC9\x92";
    // The name holds the same byte pair as the agenda, so reading it as UTF-8 would change the
    // text near its start too.
    Insert("Events", {{"EventID", "3"}, {"ResourceID", "2"}, {"EventName", SqlTextBytes("JOS\xC9\x92S")},
                      {"EventUniqueID", "'e3'"}, {"EventAgenda", SqlTextBytes(agenda)}});
    Insert("Alarms", {{"AlarmID", "7"}, {"AssociatedItemType", "1"}, {"AssociatedItemID", "3"}, {"UniqueID", "'a7'"}});
    EXPECT_TRUE(Run(8, 0));

    EXPECT_EQ(db->Text("SELECT MyPassword FROM Resources WHERE ResourceID = 2"), "~p<E9><C9><92>");
    const std::string text = db->Text("SELECT MsgToSend FROM Alarms WHERE AlarmID = 7");
    EXPECT_EQ(text.size(), 32767u);
    // The heading is 43 bytes, the name 6 and the two blank-line breaks 4 each, 57 together.
    EXPECT_EQ(text.substr(0, 57), "This is a reminder for the following event:\r\n\r\nJOS\xC9\x92S\r\n\r\n");
    const std::string notes = "Agenda/Notes: ";
    const size_t at = text.find(notes);
    ASSERT_NE(at, std::string::npos);
    // The agenda alone would exceed the limit, so it fills whatever the earlier sections leave,
    // and its kept part must match byte for byte.
    EXPECT_EQ(text.substr(at + notes.size()), agenda.substr(0, 32767 - at - notes.size()));
}

TEST_F(DataUpgrade, EventsKeepTheirDayAndTakeUtcTimesFrom1904)
{
    AddNames();
    const int64_t until1904 = 3202934400;  // 2005-06-30 00:00
    // Label, keyword, custom field and people limit are filled on purpose: this old a version has
    // them overwritten with defaults.
    Insert("Events", {{"EventID", "1"}, {"ResourceID", "2"}, {"EventUniqueID", "'e1'"}, {"HowOften", "4"},
                      {"DTStatus", "1"}, {"CreateDate", std::to_string(kStart1904)},
                      {"ModifiedDate", std::to_string(kStart1904)}, {"EventStart", std::to_string(kStart1904)},
                      {"EventEnd", std::to_string(kStart1904 + 3600)}, {"RepeatUntil", std::to_string(until1904)},
                      {"LabelID", "5"}, {"KeywordID", "6"}, {"Custom1", "'x'"}, {"MaxPeople", "3"}});
    // A daily rule with its weekday mask in the daily column; the upgrade turns it into a weekly
    // one.
    Insert("Events", {{"EventID", "2"}, {"ResourceID", "2"}, {"EventUniqueID", "'e2'"}, {"HowOften", "1"},
                      {"DaylyExceptions", "31"}, {"Link", "'l'"}});
    db->Exec("INSERT INTO RecurringExceptions VALUES (3194294400, 1)");
    db->Exec("INSERT INTO Attendees VALUES (1, 1, -1)");
    EXPECT_TRUE(Run(5, 0));

    // Marked UTC (time basis 2), the converted times are UTC seconds.
    EXPECT_EQ(db->Int("SELECT DTStatus FROM Events WHERE EventID = 1"), 2);
    EXPECT_EQ(db->Int("SELECT EventStart FROM Events WHERE EventID = 1"), kStartLocal + kEstHours);
    EXPECT_EQ(db->Int("SELECT EventStart FROM Events WHERE EventID = 1"),
              SecondsSince1904ToUtc(static_cast<uint32_t>(kStart1904)));
    // The exception is midnight on March 22: 1111449600 local, 1111467600 in UTC. Unlike the
    // repeat end, it does not take the start's time of day.
    EXPECT_EQ(db->Int("SELECT ExceptDate FROM RecurringExceptions"), 3194294400 - kOffset1904 + kEstHours);
    // Monthly on the 15th; the repeat end keeps its day (June 30, EDT) and
    // takes the start's 09:30.
    EXPECT_EQ(db->Int("SELECT MonthlyExceptions FROM Events WHERE EventID = 1"), 16384);
    // 1120089600 + 34200 + 14400 = 1120138200. The offset is that of June 30, four hours; using
    // the start's five would shift the end to 10:30.
    EXPECT_EQ(db->Int("SELECT RepeatUntil FROM Events WHERE EventID = 1"),
              until1904 - kOffset1904 + 9 * 3600 + 1800 + 4 * 3600);
    // The joined values are label 0, keyword 0, an empty custom field, 999 people, frequency 1 and
    // modifier 2, the event's own resource.
    EXPECT_EQ(db->Text("SELECT LabelID || KeywordID || Custom1 || MaxPeople || Frequency || LastModByID FROM Events "
                       "WHERE EventID = 1"),
              "0099912");
    EXPECT_EQ(db->Text("SELECT HowOften || ' ' || WeeklyExceptions || ' ' || Link FROM Events WHERE EventID = 2"),
              "2 31 ");
    EXPECT_EQ(db->Int("SELECT HasAlarm FROM Attendees"), 0);
}

TEST_F(DataUpgrade, RecentEventsAndContactsOnlyGetTheirNewerFields)
{
    AddNames();
    // Stored in UTC: 09:30 EST on the 15th, repeating until the 22nd at 00:00.
    const int64_t start = kStartLocal + kEstHours;
    // Takes 09:30 off the start to reach midnight on the 15th, then adds seven days and the UTC
    // offset.
    const int64_t until = kStartLocal - 9 * 3600 - 1800 + 7 * 86400 + kEstHours;
    Insert("Events", {{"EventID", "1"}, {"ResourceID", "2"}, {"EventUniqueID", "'e1'"}, {"HowOften", "2"},
                      {"DTStatus", "2"}, {"EventStart", std::to_string(start)}, {"RepeatUntil", std::to_string(until)},
                      {"LabelID", "5"}, {"MaxPeople", "3"}});
    Insert("Contacts", {{"ContactID", "1"}, {"ResourceID", "2"}, {"CreatedOn", "1234.0"}, {"OwnerID", "1"},
                        {"UniqueID", "'c1'"}});
    EXPECT_TRUE(Run(9, 7));
    // The repeat end moves from midnight to 09:30 on the same day, exactly seven days after the
    // start.
    EXPECT_EQ(db->Int("SELECT RepeatUntil FROM Events"), start + 7 * 86400);
    EXPECT_EQ(db->Text("SELECT LabelID || ' ' || MaxPeople || ' ' || EventStart FROM Events"),
              "5 3 " + std::to_string(start) + ".0");
    // The owner is replaced by the contact's resource, which also becomes the modifier, and the
    // ownership date is taken from CreatedOn.
    EXPECT_EQ(db->Text("SELECT OwnerID || ' ' || ModifierID || ' ' || OwnerChangedOn FROM Contacts"), "2 2 1234.0");
}

TEST_F(DataUpgrade, ADatabaseErrorEndsItsStepTheOthersStillRunAndNothingIsKept)
{
    AddNames();
    Insert("Servers", {{"ServerID", "2"}, {"ServerName", "'b'"}});
    Insert("Servers", {{"ServerID", "3"}, {"ServerName", "'c'"}});
    Insert("Servers", {{"ServerID", "4"}, {"ServerName", "'d'"}});
    // Refusing the third of four rows makes the step fail after two updates have succeeded, so the
    // test can tell that those are undone as well.
    db->Exec("CREATE TRIGGER refuse BEFORE UPDATE ON Servers WHEN OLD.ServerID = 3 "
             "BEGIN SELECT RAISE(ABORT, 'third row refused'); END");
    // Run writes this same number itself, so it must be in the file before the first dump for the
    // two dumps to be comparable.
    db->Exec("PRAGMA user_version = 800");
    db->Close();
    const std::string before = DumpDatabase(path);
    db = std::make_unique<CPlainDb>(path, false);

    EXPECT_FALSE(Run(8, 0));
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "An internal database error occured.\nDescription: third row refused.");
    EXPECT_EQ(TablesShown(), (std::vector<std::string>{"Servers", "Alarms", "Resources", "Events", "Contacts"}));
    // The failed step must not claim completion, although the later steps still report theirs.
    EXPECT_EQ(std::count(prompt.progressLog.begin(), prompt.progressLog.end(),
                         "100|Percent complete: 100|Upgrading table: Servers"),
              0);
    EXPECT_FALSE(db->Session().InTransaction());
    db->Close();
    EXPECT_EQ(DumpDatabase(path), before);
}

TEST(DataVersion, RecordedVersionsAndTheirUpgradeState)
{
    struct Case {
        int32_t recorded, major, minor;
        bool pending;
    };
    // The minor part is the last two digits, so 950 is 9.50 and 905 is 9.5. Versions above 10.0,
    // such as 1101, are not pending either.
    for (const Case c : {Case{0, 10, 0, false}, Case{1000, 10, 0, false}, Case{950, 9, 50, true},
                         Case{905, 9, 5, true}, Case{1101, 11, 1, false}}) {
        SetUpgradeStateFromRecorded(c.recorded);
        EXPECT_EQ(DataVersionMajor, c.major) << c.recorded;
        EXPECT_EQ(DataVersionMinor, c.minor) << c.recorded;
        EXPECT_EQ(UpgradePending, c.pending) << c.recorded;
    }
    SetUpgradeStateFromRecorded(0);
}

} // namespace
