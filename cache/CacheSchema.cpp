// The cache database schema.
#include "cache/CacheSchema.h"

#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// These short builders fill a CacheColumn in the order name, type, length, nullable, noCase. A
// column made by any of them except INull becomes NOT NULL, so an insert must give it a value.
CacheColumn I(const char* n) { return {n, "INTEGER", 0, false, false}; }
// The nullable integer, used for references that may be absent: ServerID in Resources, Categories,
// Labels and Keywords, and CategoryID in Contacts. A NULL there satisfies the declared foreign key
// without a parent row.
CacheColumn INull(const char* n) { return {n, "INTEGER", 0, true, false}; }
CacheColumn S(const char* n) { return {n, "SMALLINT", 0, false, false}; }
CacheColumn D(const char* n) { return {n, "DOUBLE", 0, false, false}; }
CacheColumn B(const char* n) { return {n, "BIT", 0, false, false}; }
// SQLite does not enforce the length. It is kept in the declared type, from which
// OleDbTypeOfDeclaredType reads it back.
CacheColumn V(const char* n, int32_t len) { return {n, "VARCHAR", len, false, false}; }
// With noCase set the column gets COLLATE NOCASE, which its indexes inherit: under a unique index
// "Bench" and "bench" are duplicates. SQLite's NOCASE folds ASCII letters only, so accented
// letters still differ by case.
CacheColumn VKey(const char* n, int32_t len) { return {n, "VARCHAR", len, false, true}; }
// MEMO is this table's own word; CreateTableStatement writes it as TEXT.
CacheColumn M(const char* n) { return {n, "MEMO", 0, false, false}; }

// The column list goes in as written, so a key over several columns is one comma-separated string:
// Pk("Attendees", "EventID, ResourceID") gives CONSTRAINT Attendees_PK PRIMARY KEY (EventID,
// ResourceID). A key of one INTEGER column becomes SQLite's rowid.
std::string Pk(const char* table, const char* cols)
{
    return std::string("CONSTRAINT ") + table + "_PK PRIMARY KEY (" + cols + ")";
}
// Takes the constraint name in full, unlike Pk, because a table can have several foreign keys.
std::string Fk(const char* name, const char* col, const char* ref, const char* refCol)
{
    return std::string("CONSTRAINT ") + name + " FOREIGN KEY (" + col + ") REFERENCES " + ref + " (" + refCol + ")";
}

// The order of the push_back calls is the creation order, and a table must come after those its
// foreign keys name. Each entry gives the name, columns, constraints and indexes; an index gives
// its name, whether it is unique, and its columns.
std::vector<CacheTable> BuildTables()
{
    std::vector<CacheTable> t;
    // Depends on no other table, so it comes first. The unique index on ServerName allows one row
    // per server name, whatever its letter case.
    t.push_back({"Servers",
                 {I("ServerID"), VKey("ServerName", 32), V("ServerAddress", 255), I("Port"), I("OldChangeCount"),
                  D("LastPermissionUpdate"), I("OldNameCount"), I("OldPermissionCount"), I("OldNotifyCount"),
                  B("Active"), I("OldContactCount"), I("OldCategoryCount"), I("OldCustomFieldCount"),
                  D("LastCustomFieldUpdate"), D("LastCategoryUpdate"), D("LastNameUpdate"), I("DefaultCategoryID"),
                  I("OldLabelCount"), I("OldKeywordCount"), D("LastLabelUpdate"), D("LastKeywordUpdate"),
                  I("OldAlarmCount"), B("EmailConfigured")},
                 {Pk("Servers", "ServerID")},
                 {{"Servers_ServerID_IDX", true, {"ServerID"}}, {"Servers_ServerName_IDX", true, {"ServerName"}}}});
    // Information is spelled out because no builder makes a nullable VARCHAR; V would make it NOT
    // NULL.
    t.push_back({"Resources",
                 {I("ResourceID"), VKey("ResourceName", 64), INull("ServerID"), I("ResourceType"), B("IsGuest"),
                  M("MailAddress"), B("RealResource"), D("Revision"), V("MyPassword", 100), B("ShowInfo"),
                  {"Information", "VARCHAR", 255, true, false}},
                 {Pk("Resources", "ResourceID"), Fk("Resources_FK0", "ServerID", "Servers", "ServerID")},
                 {{"Resources_ResourceID_IDX", true, {"ResourceID"}}, {"Resources_ServerID_IDX", false, {"ServerID"}}}});
    // Both the owner and the other party are rows of Resources, hence two foreign keys to the same
    // table and an index for looking up from either side.
    t.push_back({"Permissions",
                 {I("PermissionID"), I("UniqueID"), I("OwnerID"), I("ResourceID"), I("PermissionFlags"),
                  I("MoreFlags"), D("LastChanged")},
                 {Pk("Permissions", "PermissionID"), Fk("Permissions_FK0", "OwnerID", "Resources", "ResourceID"),
                  Fk("Permissions_FK1", "ResourceID", "Resources", "ResourceID")},
                 {{"Permissions_PermissionID_IDX", true, {"PermissionID"}},
                  {"Permissions_OwnerID_IDX", false, {"OwnerID"}},
                  {"Permissions_ResourceID_IDX", false, {"ResourceID"}}}});
    // LabelID and KeywordID carry no foreign key; Labels and Keywords are created later. SQLite
    // uses the expression index on length only for a query that contains the same expression,
    // EventEnd - EventStart, so a change here must be matched in the range query. Both range
    // indexes lead with HowOften, so a read fixes that value first and then walks a range of
    // starts or lengths.
    t.push_back({"Events",
                 {I("EventID"), I("Revision"), I("ResourceID"), V("EventName", 255), V("EventLocation", 64),
                  VKey("EventUniqueID", 255), B("PrivateEvent"), B("WebAvailable"), S("DTStatus"), D("CreateDate"),
                  D("ModifiedDate"), D("EventStart"), D("EventEnd"), S("HowOften"), D("RepeatUntil"),
                  I("DaylyExceptions"), I("MonthlyExceptions"), I("WeeklyExceptions"), M("EventAgenda"),
                  M("EventLabel"), B("Deleted"), S("Reconciled"), M("EventScript"), I("LastModByID"),
                  V("Link", 255), I("Frequency"), V("TimeZone", 255), I("LabelID"), I("KeywordID"),
                  V("Custom1", 255), V("Custom1Name", 255), V("Custom2", 255), B("MinMaxPeople"), I("MinPeople"),
                  I("MaxPeople"), B("MinMaxContacts"), I("MinContacts"), I("MaxContacts")},
                 {Pk("Events", "EventID"), Fk("Events_FK0", "ResourceID", "Resources", "ResourceID")},
                 {{"Events_EventID_IDX", true, {"EventID"}}, {"Events_EventUniqueID_IDX", true, {"EventUniqueID"}},
                  // The range reads: one-off events by start among those no
                  // longer than the longest, series by start.
                  {"Events_Start_IDX", false, {"HowOften", "EventStart", "EventEnd", "RepeatUntil"}},
                  {"Events_Length_IDX", false, {"HowOften", "(EventEnd - EventStart)"}}}});
    // The two-column key allows a name once per event. It begins with EventID, so finding the
    // events of a name needs the separate index on ResourceID.
    t.push_back({"Attendees",
                 {I("EventID"), I("ResourceID"), B("HasAlarm")},
                 {Pk("Attendees", "EventID, ResourceID"), Fk("Attendees_FK0", "EventID", "Events", "EventID"),
                  Fk("Attendees_FK1", "ResourceID", "Resources", "ResourceID")},
                 {{"Attendees_EventID_IDX", false, {"EventID"}}, {"Attendees_ResourceID_IDX", false, {"ResourceID"}}}});
    // Alarms_ResourceID_IDX covers ScheduledForID, as the table has no ResourceID column.
    // AssociatedItemID has no foreign key, so the schema does not tie it to one table.
    t.push_back({"Alarms",
                 {I("AlarmID"), D("NextOccurance"), D("LastOccurance"), D("EventOccurance"), B("SoundAlarm"),
                  B("DisplayAlarm"), B("SendAlarm"), M("SoundToPlay"), M("MsgToSend"), I("AdvanceNotice"),
                  I("RepeatInterval"), I("IgnoreAfter"), VKey("UniqueID", 255), I("ScheduledByID"),
                  I("ScheduledForID"), D("ScheduledOn"), I("Revision"), S("Reconciled"), S("AssociatedItemType"),
                  I("AssociatedItemID")},
                 {Pk("Alarms", "AlarmID"), Fk("Alarms_FK0", "ScheduledByID", "Resources", "ResourceID"),
                  Fk("Alarms_FK1", "ScheduledForID", "Resources", "ResourceID")},
                 // The index on AlarmID is called Alarms_EventID_IDX.
                 {{"Alarms_EventID_IDX", true, {"AlarmID"}}, {"Alarms_ResourceID_IDX", false, {"ScheduledForID"}}}});
    // AddresseeType is part of the key, so one resource may appear several times for an alarm,
    // once per type. ResourceID is indexed but has no foreign key here.
    t.push_back({"SendToAddresses",
                 {I("AlarmID"), I("ResourceID"), S("AddresseeType")},
                 {Pk("SendToAddresses", "AlarmID, ResourceID, AddresseeType"),
                  Fk("SendToAddresses_FK0", "AlarmID", "Alarms", "AlarmID")},
                 {{"SendToAddresses_AlarmID_IDX", false, {"AlarmID"}},
                  {"SendToAddresses_ResourceID_IDX", false, {"ResourceID"}}}});
    // The sender is held as text of the same length as ResourceName, not as a reference to
    // Resources.
    t.push_back({"Notifications",
                 {I("NotificationID"), I("ServerID"), M("NotificationText"), V("Subject", 32), D("Created"),
                  D("Modified"), V("SenderResourceName", 64), D("Received"), B("UseEmail")},
                 {Pk("Notifications", "NotificationID"), Fk("Notifications_FK0", "ServerID", "Servers", "ServerID")},
                 {{"Notifications_NotificationID_IDX", true, {"NotificationID"}},
                  {"Notifications_ServerID_IDX", false, {"ServerID"}}}});
    // The address is part of the key, so a resource can have several addresses for one
    // notification. It is made with V, not VKey, so two addresses that differ only in letter case
    // are two rows.
    t.push_back({"Recipients",
                 {I("ResourceID"), V("EmailAddress", 255), I("NotificationID")},
                 {Pk("Recipients", "ResourceID, EmailAddress, NotificationID"),
                  Fk("Recipients_FK0", "NotificationID", "Notifications", "NotificationID"),
                  Fk("Recipients_FK1", "ResourceID", "Resources", "ResourceID")},
                 {{"Recipients_ResourceID_IDX", false, {"ResourceID"}},
                  {"Recipients_NotificationID_IDX", false, {"NotificationID"}}}});
    // A group is itself a row of Resources, so both columns refer there. The second index finds
    // the groups of a member, which the key, led by GroupID, does not serve.
    t.push_back({"GroupMembers",
                 {I("GroupID"), I("MemberID")},
                 {Pk("GroupMembers", "GroupID, MemberID"), Fk("GroupMembers_FK0", "GroupID", "Resources", "ResourceID"),
                  Fk("GroupMembers_FK1", "MemberID", "Resources", "ResourceID")},
                 {{"GroupMembers_GroupID_IDX", false, {"GroupID"}}, {"GroupMembers_MemberID_IDX", false, {"MemberID"}}}});
    // The index on UniqueID is not unique, so the same UniqueID may occur in more than one row;
    // only CategoryID identifies a row. CategoryName ignores case in comparisons, but nothing here
    // forbids duplicates.
    t.push_back({"Categories",
                 {I("CategoryID"), I("UniqueID"), INull("ServerID"), VKey("CategoryName", 25), B("IsDefault"),
                  D("Revision"), B("Deleted")},
                 {Pk("Categories", "CategoryID"), Fk("Categories_FK0", "ServerID", "Servers", "ServerID")},
                 {{"Categories_CategoryID_IDX", true, {"CategoryID"}}, {"Categories_UniqueID_IDX", false, {"UniqueID"}},
                  {"Categories_ServerID_IDX", false, {"ServerID"}}}});
    // The unique index holds the same three columns as the primary key but starts with FieldNumber
    // and FieldType, so a lookup by those two works without a ServerID.
    t.push_back({"CustomFields",
                 {I("ServerID"), S("FieldNumber"), V("FieldName", 15), D("Revision"), S("FieldType")},
                 {Pk("CustomFields", "ServerID, FieldNumber, FieldType"),
                  Fk("CustomFields_FK0", "ServerID", "Servers", "ServerID")},
                 {{"CustomFields_ServerIDFieldNumber_IDX", true, {"FieldNumber", "FieldType", "ServerID"}},
                  {"CustomFields_ServerID_IDX", false, {"ServerID"}}}});
    // Comes after Categories, which it refers to. Of its four references only CategoryID may be
    // NULL; ResourceID, OwnerID and ModifierID must be given. UniqueID is unique without regard to
    // letter case, as in Events.
    t.push_back({"Contacts",
                 {I("ContactID"), V("Salutation", 10), V("FirstName", 100), V("MiddleInitial", 3), V("LastName", 100),
                  V("Title", 255), V("CompanyName", 255), V("Address1", 255), V("Address2", 255), V("City", 100),
                  V("State", 32), V("Country", 100), V("Zipcode", 32), V("SalutationShip", 10),
                  V("FirstNameShip", 100), V("MiddleInitialShip", 3), V("LastNameShip", 100), V("TitleShip", 255),
                  V("CompanyNameShip", 255), V("Address1Ship", 255), V("Address2Ship", 255), V("CityShip", 100),
                  V("StateShip", 32), V("CountryShip", 100), V("ZipcodeShip", 32), V("BusinessPh", 20),
                  V("HomePh", 20), V("Fax", 30), V("MobilePh", 20), V("Email", 255), V("Status", 255),
                  INull("CategoryID"), D("ContactDate"), M("Notes"), B("Private"), V("Web", 255), V("Info", 255),
                  V("ContactNumber", 21), V("Custom1", 255), V("Custom2", 255), V("Custom3", 255), V("Custom4", 255),
                  V("Custom5", 255), V("Custom6", 255), V("Custom7", 255), V("Custom8", 255), M("Custom9"),
                  M("Custom10"), I("ResourceID"), D("CreatedOn"), D("LastModified"), VKey("UniqueID", 255),
                  S("Reconciled"), I("Revision"), B("Marked"), I("OwnerID"), I("ModifierID"), D("OwnerChangedOn"),
                  V("MyPassword", 100), B("EnableLogin")},
                 {Pk("Contacts", "ContactID"), Fk("Contacts_FK0", "ResourceID", "Resources", "ResourceID"),
                  Fk("Contacts_FK1", "CategoryID", "Categories", "CategoryID"),
                  Fk("Contacts_FK2", "OwnerID", "Resources", "ResourceID"),
                  Fk("Contacts_FK3", "ModifierID", "Resources", "ResourceID")},
                 {{"Contacts_ContactID_IDX", true, {"ContactID"}},
                  {"Contacts_ContactUniqueID_IDX", true, {"UniqueID"}},
                  {"Contacts_ResourceID_IDX", false, {"ResourceID"}},
                  {"Contacts_OwnerID_IDX", false, {"OwnerID"}},
                  {"Contacts_ModifierID_IDX", false, {"ModifierID"}},
                  {"Contacts_CategoryID_IDX", false, {"CategoryID"}}}});
    // Joins contacts and events, so it must follow both tables. The pair is the key, which allows
    // each link once.
    t.push_back({"LinkedEvents",
                 {I("ContactID"), I("EventID")},
                 {Pk("LinkedEvents", "ContactID, EventID"), Fk("LinkedEvents_FK0", "ContactID", "Contacts", "ContactID"),
                  Fk("LinkedEvents_FK1", "EventID", "Events", "EventID")},
                 {{"LinkedEvents_EventID_IDX", false, {"EventID"}}, {"LinkedEvents_ContactID_IDX", false, {"ContactID"}}}});
    // The key begins with the date, so reading the exceptions of one event relies on the index on
    // EventID.
    t.push_back({"RecurringExceptions",
                 {D("ExceptDate"), I("EventID")},
                 {Pk("RecurringExceptions", "ExceptDate, EventID"),
                  Fk("RecurringExceptions_FK1", "EventID", "Events", "EventID")},
                 {{"RecurringExceptions_EventID_IDX", false, {"EventID"}}}});
    // The colour is stored as three separate integers. As in Categories, UniqueID may repeat and
    // ServerID may be NULL.
    t.push_back({"Labels",
                 {I("LabelID"), I("UniqueID"), INull("ServerID"), VKey("LabelName", 255), I("ColorRed"),
                  I("ColorGreen"), I("ColorBlue"), D("Revision"), B("Deleted")},
                 {Pk("Labels", "LabelID"), Fk("Labels_FK0", "ServerID", "Servers", "ServerID")},
                 {{"Labels_LabelID_IDX", true, {"LabelID"}}, {"Labels_UniqueID_IDX", false, {"UniqueID"}},
                  {"Labels_ServerID_IDX", false, {"ServerID"}}}});
    t.push_back({"Keywords",
                 {I("KeywordID"), I("UniqueID"), INull("ServerID"), VKey("KeywordName", 255), D("Revision"),
                  B("Deleted")},
                 {Pk("Keywords", "KeywordID"), Fk("Keywords_FK0", "ServerID", "Servers", "ServerID")},
                 {{"Keywords_KeywordID_IDX", true, {"KeywordID"}}, {"Keywords_UniqueID_IDX", false, {"UniqueID"}},
                  {"Keywords_ServerID_IDX", false, {"ServerID"}}}});
    return t;
}

}  // namespace

// The list is built on the first call and kept until the program ends, so references and the name
// pointers in it stay valid. C++ makes the initialisation of a local static run once even when
// threads race to it.
const std::vector<CacheTable>& CacheSchemaTables()
{
    static const std::vector<CacheTable> tables = BuildTables();
    return tables;
}

// Writes each column as name, type, NOT NULL, collation. For example VKey("ServerName", 32)
// becomes ServerName VARCHAR(32) NOT NULL COLLATE NOCASE, and M("Notes") becomes Notes TEXT NOT
// NULL.
std::string CreateTableStatement(const CacheTable& table)
{
    std::string sql = std::string("CREATE TABLE ") + table.name + " (";
    bool first = true;
    for (const CacheColumn& c : table.columns) {
        if (!first) sql += ", ";
        first = false;
        sql += c.name;
        sql += ' ';
        // The type is a C string, so it is compared by content. Only VARCHAR and MEMO are
        // rewritten; other types pass through unchanged.
        if (std::strcmp(c.type, "VARCHAR") == 0)
            sql += "VARCHAR(" + std::to_string(c.length) + ")";
        else if (std::strcmp(c.type, "MEMO") == 0)
            sql += "TEXT";
        else
            sql += c.type;
        if (!c.nullable) sql += " NOT NULL";
        if (c.noCase) sql += " COLLATE NOCASE";
    }
    // SQLite's grammar wants table constraints after the last column.
    for (const std::string& k : table.constraints) sql += ", " + k;
    sql += ")";
    return sql;
}

// Returns one statement per index, in the order of table.indexes; CreateIndexStatement relies on
// the equal positions.
std::vector<std::string> CreateIndexStatements(const CacheTable& table)
{
    std::vector<std::string> list;
    for (const CacheIndex& ix : table.indexes) {
        std::string sql = ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
        sql += std::string(ix.name) + " ON " + table.name + " (";
        for (size_t i = 0; i < ix.columns.size(); ++i) {
            if (i) sql += ", ";
            // The text is copied unquoted, which lets an expression through: Events_Length_IDX
            // ends in (HowOften, (EventEnd - EventStart)).
            sql += ix.columns[i];
        }
        sql += ")";
        list.push_back(std::move(sql));
    }
    return list;
}

// Searches the tables in order and compares names exactly, letter case included.
std::string CreateIndexStatement(const char* indexName)
{
    for (const CacheTable& table : CacheSchemaTables()) {
        const std::vector<std::string> statements = CreateIndexStatements(table);
        for (size_t i = 0; i < table.indexes.size(); ++i)
            if (std::strcmp(table.indexes[i].name, indexName) == 0) return statements[i];
    }
    return std::string();
}

// Each name must be spelled as in BuildTables, since CreateIndexStatement returns an empty string
// for one it does not find.
const std::vector<const char*>& LaterCacheIndexes()
{
    static const std::vector<const char*> names = {"Events_Start_IDX", "Events_Length_IDX"};
    return names;
}

// The statements have no IF NOT EXISTS, so a table already present makes the creation fail and the
// transaction roll back. SQLite undoes CREATE statements like other changes.
HRESULT CreateCacheSchema(CDataSource& source)
{
    CSession session(source);
    HRESULT hr = session.StartTransaction();
    if (FAILED(hr)) return hr;
    for (const CacheTable& table : CacheSchemaTables()) {
        hr = source.ExecuteDirect(CreateTableStatement(table).c_str());
        // After a failure the remaining indexes are skipped, so hr keeps the first error for the
        // check below.
        for (const std::string& ix : CreateIndexStatements(table))
            if (SUCCEEDED(hr)) hr = source.ExecuteDirect(ix.c_str());
        if (FAILED(hr)) {
            session.Abort();
            return hr;
        }
    }
    // A new file holds nothing of the builds that wrote UTF-8 or of those
    // the later upgrade steps mend.
    try {
        // Done before the commit, so the tables and this record arrive together or not at all. It
        // reports failure by throwing, unlike ExecuteDirect, hence the handler.
        RecordNewFileUpgraded(session);
    } catch (const COLEDBImpl::COledb_error& e) {
        session.Abort();
        // An exception may carry a code that does not count as failure; E_FAIL then keeps the
        // caller from taking an aborted creation for a success.
        return FAILED(e.GetResult()) ? e.GetResult() : E_FAIL;
    }
    hr = session.Commit();
    return hr;
}

HRESULT CreateCacheDatabase(CDataSource& source, const std::string& path, const std::string& key)
{
    // A failure here returns before the unlink below, so a file that already stood at the path is
    // not deleted.
    HRESULT hr = source.Open(path, key, CDataSource::OpenMode::CreateNew);
    if (FAILED(hr)) return hr;
    hr = CreateCacheSchema(source);
    if (FAILED(hr)) {
        // The error text is fetched before Close and put back with Fail after the file is gone, so
        // the caller can still read why the schema failed on the closed source.
        std::string text = source.ErrorDescription();
        source.Close();
        ::unlink(path.c_str());  // no half-built cache is left behind
        source.Fail(hr, text);
    }
    return hr;
}

// Letter case does not matter, but spacing does: "VARCHAR (64)" is unknown and gives 0.
int32_t OleDbTypeOfDeclaredType(const std::string& declared, int32_t* length)
{
    std::string t;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char ch : declared) t += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int32_t len = 0;
    int32_t code = 0;
    if (t == "INTEGER") code = 3;
    else if (t == "SMALLINT") code = 2;
    else if (t == "DOUBLE") code = 5;
    else if (t == "BIT") code = 11;
    else if (t == "TEXT" || t == "MEMO") code = 129;
    else if (t.rfind("VARCHAR(", 0) == 0 && t.back() == ')') {
        // For "VARCHAR(64)" the number starts at offset 8, just past the bracket, and strtol stops
        // at the closing one, giving 64.
        code = 129;
        len = static_cast<int32_t>(std::strtol(t.c_str() + 8, nullptr, 10));
    }
    // The caller may pass null when it wants only the code. For types other than VARCHAR(n) the
    // length is set to 0.
    if (length) *length = len;
    return code;
}
