/*
 * Builds cache files in chosen states for tests: the current schema, a changed version number, a
 * missing column, or a hand-written early schema with sample rows. CPlainDb opens a file with a
 * key and runs plain SQL, and most of the builders work through it. DumpDatabase turns a whole
 * file into text, so that its state before and after an operation can be compared.
 * CStatementFailure makes SQLite refuse one action on connections opened while it exists. Its
 * settings sit in one global state, so two such objects must not overlap.
 */
#include "tests/cache/support/CacheFile.h"

#include "cache/CacheSchema.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

CTempFolder::CTempFolder()
{
    char tmpl[] = "/tmp/quendra-open-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    m_dir = tmpl;
}

CTempFolder::~CTempFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

CPlainDb::CPlainDb(const std::string& path, bool create, const std::string& key)
{
    HRESULT hr = m_source.Open(path, key, create ? CDataSource::OpenMode::CreateNew : CDataSource::OpenMode::Existing);
    // Throwing here means the destructor body never runs; only the members already built are
    // destroyed.
    if (FAILED(hr)) throw std::runtime_error("cannot open " + path + ": " + m_source.ErrorDescription());
    m_session.Open(m_source);
}

CPlainDb::~CPlainDb()
{
    Close();
}

void CPlainDb::Exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_source.Handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The text must be copied before the buffer is freed, as the failure message is written
        // afterwards.
        std::string text = err ? err : "?";
        sqlite3_free(err);
        ADD_FAILURE() << sql << ": " << text;
    }
}

// Returns the first column of each row as text. NULL becomes "<null>", so a test can tell it from
// an empty string.
std::vector<std::string> CPlainDb::Column(const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_source.Handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_source.Handle());
        return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(s);
    return out;
}

std::string CPlainDb::Text(const std::string& sql)
{
    auto v = Column(sql);
    return v.empty() ? "<none>" : v.front();
}

int64_t CPlainDb::Int(const std::string& sql)
{
    auto v = Column(sql);
    // The number is parsed from text, so a NULL arrives as "<null>" and gives 0, and 12.7 gives
    // 12. INT64_MIN is kept for no row.
    return v.empty() ? INT64_MIN : std::strtoll(v.front().c_str(), nullptr, 10);
}

double CPlainDb::Double(const std::string& sql)
{
    auto v = Column(sql);
    // No row gives -1.0, so this suits values that cannot be -1 themselves.
    return v.empty() ? -1.0 : std::strtod(v.front().c_str(), nullptr);
}

// Lists the columns in table order as "name:type", taken from fields 1 and 2 of table_info; Port
// in Servers gives "Port:INTEGER". Callers split at the first colon. An unknown table gives an
// empty list without a test failure.
std::vector<std::string> CPlainDb::Columns(const std::string& table)
{
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    std::string sql = "PRAGMA table_info(" + table + ")";
    if (sqlite3_prepare_v2(m_source.Handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) + ":" +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    sqlite3_finalize(s);
    return out;
}

// Names every column of the table in the INSERT, so NOT NULL columns are filled even when the
// caller gives only a few values. The values are pasted in as SQL, so text must bring its own
// quotes, as in 'Room 1' with the quote marks. A key that matches no column is ignored.
void InsertRow(CPlainDb& db, const std::string& table, const std::map<std::string, std::string>& values)
{
    std::string names, list;
    for (const std::string& c : db.Columns(table)) {
        const std::string name = c.substr(0, c.find(':'));
        const std::string type = c.substr(c.find(':') + 1);
        auto it = values.find(name);
        // The default follows the declared type: VARCHAR(255) starts with VARCHAR and gets '',
        // TEXT gets '', and INTEGER, DATETIME or BIT gets 0.
        std::string value =
            it != values.end() ? it->second : (type.rfind("VARCHAR", 0) == 0 || type == "TEXT" ? "''" : "0");
        names += (names.empty() ? "" : ", ") + name;
        list += (list.empty() ? "" : ", ") + value;
    }
    db.Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + list + ")");
}

void CreateCurrentFile(const std::string& path, int32_t recordedVersion)
{
    CDataSource source;
    if (FAILED(CreateCacheDatabase(source, path, CPlainDb::kKey)))
        throw std::runtime_error("cannot create " + path + ": " + source.ErrorDescription());
    // Zero keeps the version that CreateCacheDatabase left in the file.
    if (recordedVersion)
        source.ExecuteDirect(("PRAGMA user_version = " + std::to_string(recordedVersion)).c_str());
}

// Changes only the UpgradeSteps table and the application id; user_version and the other tables
// stay as they were. IF EXISTS lets it run on a file that has no such table.
void MakeEarlierBuildsFile(CPlainDb& db, int32_t applicationID)
{
    db.Exec("DROP TABLE IF EXISTS UpgradeSteps");
    db.Exec("PRAGMA application_id = " + std::to_string(applicationID));
}

// Rebuilds the table without one column and keeps its rows. The new table has only names, types
// and NOT NULL: keys, foreign keys, collations and defaults are not carried over, and the indexes
// go with the dropped table.
void RemoveColumn(const std::string& path, const std::string& table, const std::string& column)
{
    CPlainDb db(path, false);
    std::string columns, names;
    for (const std::string& c : db.Columns(table)) {
        const std::string name = c.substr(0, c.find(':'));
        // Skipping the column in both lists keeps them in step, because the INSERT below matches
        // values to columns by position. For columns A, B, C without B, both lists hold A and then
        // C.
        if (name == column) continue;
        columns += std::string(columns.empty() ? "" : ", ") + name + " " + c.substr(c.find(':') + 1) + " NOT NULL";
        names += std::string(names.empty() ? "" : ", ") + name;
    }
    // The rows wait in the Old_ table while the original is dropped and created again under the
    // same name. sqlite3_exec stops at the first error, so a failed copy leaves the Old_ table in
    // place.
    db.Exec("CREATE TABLE Old_" + table + " AS SELECT * FROM " + table + "; DROP TABLE " + table + "; CREATE TABLE " +
            table + " (" + columns + "); INSERT INTO " + table + " SELECT " + names + " FROM Old_" + table +
            "; DROP TABLE Old_" + table);
}

void CreateUnrepairableFile(const std::string& path, int32_t recordedVersion)
{
    // The file has to exist first, since RemoveColumn opens it in Existing mode.
    CreateCurrentFile(path, recordedVersion);
    RemoveColumn(path, "Events", "Custom1Name");
}

// The structure of an early version, written out by hand.
void CreateVersion5File(const std::string& path)
{
    CPlainDb db(path, true);
    // Rows go in parents first: servers, resources, then what refers to them, and events before
    // their attendees, exceptions and alarms. New rows must keep that order for the foreign keys
    // to hold. The sample values also agree with each other: the alarm's NextOccurance is 900
    // below the start of event 10, the same figure as its AdvanceNotice. The version is set last,
    // so a script that stops at an error never marks the file as 500.
    db.Exec(R"(
CREATE TABLE Servers (ServerID INTEGER NOT NULL, ServerName VARCHAR(32) NOT NULL COLLATE NOCASE,
  ServerAddress VARCHAR(255) NOT NULL, Port INTEGER NOT NULL, OldChangeCount INTEGER NOT NULL,
  LastPermissionUpdate DATETIME NOT NULL, OldNameCount INTEGER NOT NULL, OldPermissionCount INTEGER NOT NULL,
  OldNotifyCount INTEGER NOT NULL, Active BIT NOT NULL, CONSTRAINT Servers_PK PRIMARY KEY (ServerID));
CREATE UNIQUE INDEX Servers_ServerID_IDX ON Servers (ServerID);
CREATE UNIQUE INDEX Servers_ServerName_IDX ON Servers (ServerName);
CREATE TABLE Resources (ResourceID INTEGER NOT NULL, ResourceName VARCHAR(64) NOT NULL COLLATE NOCASE,
  ServerID INTEGER, ResourceType INTEGER NOT NULL, IsGuest BIT NOT NULL, MailAddress TEXT NOT NULL,
  RealResource BIT NOT NULL, CONSTRAINT Resources_PK PRIMARY KEY (ResourceID),
  CONSTRAINT Resources_FK0 FOREIGN KEY (ServerID) REFERENCES Servers (ServerID));
CREATE UNIQUE INDEX Resources_ResourceID_IDX ON Resources (ResourceID);
CREATE INDEX Resources_ServerID_IDX ON Resources (ServerID);
CREATE TABLE Permissions (PermissionID INTEGER NOT NULL, OwnerID INTEGER NOT NULL, ResourceID INTEGER NOT NULL,
  PermissionFlags INTEGER NOT NULL, MoreFlags INTEGER NOT NULL, LastChanged DATETIME NOT NULL,
  PermissionPassword VARCHAR(32) NOT NULL, CONSTRAINT Permissions_PK PRIMARY KEY (PermissionID),
  CONSTRAINT Permissions_FK0 FOREIGN KEY (OwnerID) REFERENCES Resources (ResourceID),
  CONSTRAINT Permissions_FK1 FOREIGN KEY (ResourceID) REFERENCES Resources (ResourceID));
CREATE UNIQUE INDEX Permissions_PermissionID_IDX ON Permissions (PermissionID);
CREATE INDEX Permissions_OwnerID_IDX ON Permissions (OwnerID);
CREATE INDEX Permissions_ResourceID_IDX ON Permissions (ResourceID);
CREATE TABLE Events (EventID INTEGER NOT NULL, Revision INTEGER NOT NULL, ResourceID INTEGER NOT NULL,
  EventName VARCHAR(255) NOT NULL, EventLocation VARCHAR(64) NOT NULL,
  EventUniqueID VARCHAR(64) NOT NULL COLLATE NOCASE, PrivateEvent BIT NOT NULL, DTStatus SMALLINT NOT NULL,
  CreateDate DATETIME NOT NULL, ModifiedDate DATETIME NOT NULL, EventStart DATETIME NOT NULL,
  EventEnd DATETIME NOT NULL, HowOften SMALLINT NOT NULL, RepeatUntil DATETIME NOT NULL,
  DaylyExceptions INTEGER NOT NULL, MonthlyExceptions INTEGER NOT NULL, WeeklyExceptions INTEGER NOT NULL,
  EventAgenda TEXT NOT NULL, EventLabel TEXT NOT NULL, Deleted BIT NOT NULL, Reconciled SMALLINT NOT NULL,
  EventScript TEXT NOT NULL, RequestedBy VARCHAR(64) NOT NULL, SequenceNo INTEGER NOT NULL,
  SingInOut BIT NOT NULL, CONSTRAINT Events_PK PRIMARY KEY (EventID),
  CONSTRAINT Events_FK0 FOREIGN KEY (ResourceID) REFERENCES Resources (ResourceID));
CREATE UNIQUE INDEX Events_EventID_IDX ON Events (EventID);
CREATE UNIQUE INDEX Events_EventUniqueID_IDX ON Events (EventUniqueID);
CREATE TABLE Attendees (EventID INTEGER NOT NULL, ResourceID INTEGER NOT NULL,
  CONSTRAINT Attendees_PK PRIMARY KEY (EventID, ResourceID),
  CONSTRAINT Attendees_FK0 FOREIGN KEY (EventID) REFERENCES Events (EventID),
  CONSTRAINT Attendees_FK1 FOREIGN KEY (ResourceID) REFERENCES Resources (ResourceID));
CREATE INDEX Attendees_EventID_IDX ON Attendees (EventID);
CREATE INDEX Attendees_ResourceID_IDX ON Attendees (ResourceID);
CREATE TABLE Alarms (AlarmID INTEGER NOT NULL, NextOccurance DATETIME NOT NULL, LastOccurance DATETIME NOT NULL,
  EventOccurance DATETIME NOT NULL, SoundAlarm BIT NOT NULL, DisplayAlarm BIT NOT NULL, SendAlarm BIT NOT NULL,
  SoundToPlay TEXT NOT NULL, MsgToSend TEXT NOT NULL, AdvanceNotice INTEGER NOT NULL,
  RepeatInterval INTEGER NOT NULL, IgnoreAfter INTEGER NOT NULL, CONSTRAINT Alarms_PK PRIMARY KEY (AlarmID),
  CONSTRAINT Alarms_FK0 FOREIGN KEY (AlarmID) REFERENCES Events (EventID));
CREATE UNIQUE INDEX Alarms_EventID_IDX ON Alarms (AlarmID);
CREATE TABLE SendToAddresses (AlarmID INTEGER NOT NULL, ResourceID INTEGER NOT NULL,
  CONSTRAINT SendToAddresses_PK PRIMARY KEY (AlarmID, ResourceID),
  CONSTRAINT SendToAddresses_FK0 FOREIGN KEY (AlarmID) REFERENCES Alarms (AlarmID),
  CONSTRAINT SendToAddresses_FK1 FOREIGN KEY (ResourceID) REFERENCES Resources (ResourceID));
CREATE INDEX SendToAddresses_AlarmID_IDX ON SendToAddresses (AlarmID);
CREATE INDEX SendToAddresses_ResourceID_IDX ON SendToAddresses (ResourceID);
CREATE TABLE Notifications (NotificationID INTEGER NOT NULL, ServerID INTEGER NOT NULL, NotificationText TEXT NOT NULL,
  Subject VARCHAR(32) NOT NULL, Created DATETIME NOT NULL, Modified DATETIME NOT NULL,
  SenderResourceName VARCHAR(64) NOT NULL, Received DATETIME NOT NULL,
  CONSTRAINT Notifications_PK PRIMARY KEY (NotificationID),
  CONSTRAINT Notifications_FK0 FOREIGN KEY (ServerID) REFERENCES Servers (ServerID));
CREATE UNIQUE INDEX Notifications_NotificationID_IDX ON Notifications (NotificationID);
CREATE INDEX Notifications_ServerID_IDX ON Notifications (ServerID);
CREATE TABLE Recipients (ResourceID INTEGER NOT NULL, NotificationID INTEGER NOT NULL,
  CONSTRAINT Recipients_PK PRIMARY KEY (ResourceID, NotificationID),
  CONSTRAINT Recipients_FK0 FOREIGN KEY (NotificationID) REFERENCES Notifications (NotificationID),
  CONSTRAINT Recipients_FK1 FOREIGN KEY (ResourceID) REFERENCES Resources (ResourceID));
CREATE INDEX Recipients_ResourceID_IDX ON Recipients (ResourceID);
CREATE INDEX Recipients_NotificationID_IDX ON Recipients (NotificationID);
CREATE TABLE GroupMembers (GroupID INTEGER NOT NULL, MemberID INTEGER NOT NULL,
  CONSTRAINT GroupMembers_PK PRIMARY KEY (GroupID, MemberID),
  CONSTRAINT GroupMembers_FK0 FOREIGN KEY (GroupID) REFERENCES Resources (ResourceID),
  CONSTRAINT GroupMembers_FK1 FOREIGN KEY (MemberID) REFERENCES Resources (ResourceID));
CREATE INDEX GroupMembers_GroupID_IDX ON GroupMembers (GroupID);
CREATE INDEX GroupMembers_MemberID_IDX ON GroupMembers (MemberID);
CREATE TABLE CustomFields (ServerID INTEGER NOT NULL, FieldNumber SMALLINT NOT NULL, FieldName VARCHAR(15) NOT NULL,
  Revision INTEGER NOT NULL, CONSTRAINT CustomFields_PK PRIMARY KEY (ServerID, FieldNumber));
CREATE TABLE RecurringExceptions (ExceptDate DATETIME NOT NULL, EventID INTEGER NOT NULL,
  CONSTRAINT RecurringExceptions_PK PRIMARY KEY (ExceptDate, EventID),
  CONSTRAINT RecurringExceptions_FK1 FOREIGN KEY (EventID) REFERENCES Events (EventID));
CREATE INDEX RecurringExceptions_EventID_IDX ON RecurringExceptions (EventID);

INSERT INTO Servers VALUES (1, 'main', 'host.example', 4300, 5, 3193718400, 3, 4, 2, -1);
INSERT INTO Resources VALUES (1, 'alice', 1, 1348825715, 0, 'alice@example.com', -1);
INSERT INTO Resources VALUES (2, 'bob', 1, 1348825715, 0, 'bob@example.com', -1);
INSERT INTO Resources VALUES (3, 'team', 1, 1198683504, 0, '', -1);
INSERT INTO GroupMembers VALUES (3, 1), (3, 2), (1, 2);
INSERT INTO Permissions VALUES (1, 1, 1, 6, 0, 3193718400, 'old');
INSERT INTO Permissions VALUES (2, 1, 2, 2, 0, 3193718400, 'old');
INSERT INTO Notifications VALUES (1, 1, 'hello', 'Hi', 3193718400, 3193718400, 'bob', 3193718400);
INSERT INTO Recipients VALUES (1, 1);
INSERT INTO Events VALUES (10, 1, 1, 'Board meeting', 'Room 1', 'uid-10', 0, 1, 3193718400, 3193718400,
  3193723800, 3193727400, 4, 3202934400, 62, 0, 0, 'Bring figures', '', 0, 0, '', 'carol', 7, 0);
INSERT INTO Attendees VALUES (10, 1), (10, 2);
INSERT INTO RecurringExceptions VALUES (3194294400, 10);
INSERT INTO Alarms VALUES (10, 3193722900, 0, 3193723800, -1, -1, 0, '', '', 900, 0, 0);
INSERT INTO SendToAddresses VALUES (10, 2);
INSERT INTO CustomFields VALUES (1, 1, 'Old', 1);
PRAGMA user_version = 500;
)");
}

// The text holds the version, then each schema entry, then the rows of each table. The file is
// opened in Existing mode with the given key, so dumping does not create one.
std::string DumpDatabase(const std::string& path, const std::string& key)
{
    CPlainDb db(path, false, key);
    std::string dump = "version " + db.Text("PRAGMA user_version") + "\n";
    sqlite3* h = db.Source().Handle();
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    // The fixed order makes dumps comparable and also sets the order of the tables below. Indexes
    // that SQLite makes itself for a key have no SQL text and show "<null>".
    sqlite3_prepare_v2(h, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", -1, &s, nullptr);
    // If the prepare fails, s is null: the loop is skipped, and sqlite3_finalize accepts a null
    // pointer. The table loop below relies on the same.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < 4; ++i) {
            const unsigned char* t = sqlite3_column_text(s, i);
            dump += t ? reinterpret_cast<const char*>(t) : "<null>";
            dump += i < 3 ? " | " : "\n";
        }
        // Only tables have rows to dump; indexes appear just in the schema part.
        if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "table")
            tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    for (const std::string& table : tables) {
        std::vector<std::string> rows;
        sqlite3_prepare_v2(h, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* t = sqlite3_column_text(s, i);
                // Column names are written with the values, so a row of Attendees reads
                // "EventID=10;ResourceID=1;".
                row += std::string(sqlite3_column_name(s, i)) + "=" +
                       (t ? reinterpret_cast<const char*>(t) : "<null>") + ";";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        // A SELECT without ORDER BY promises no order, so sorting keeps equal contents from giving
        // different dumps.
        std::sort(rows.begin(), rows.end());
        dump += "[" + table + "]\n";
        for (const std::string& row : rows) dump += row + "\n";
    }
    return dump;
}

namespace {

// Shared by the authoriser hook and CStatementFailure. It is global because SQLite calls the
// installer with no pointer to the object that registered it.
struct FailureState {
    int count = 0;
    // Counted from 1, because count is raised before the comparison; 0 therefore never matches.
    int failAt = 0;
    // Once set, nothing more is refused until the state is reset.
    bool fired = false;
    std::string failArg;
};
FailureState g_failure;

// SQLite calls this while it compiles a statement, once for each action in it, so one statement
// can raise the count several times. SQLITE_DENY makes that prepare fail. With failAt 3, the third
// counted action is refused, and the fourth and later ones pass but are still counted.
int Authorise(void*, int action, const char* arg1, const char*, const char*, const char*)
{
    // Column reads and function calls are neither counted nor refused, so they do not shift the
    // positions that failAt refers to.
    if (action == SQLITE_READ || action == SQLITE_FUNCTION) return SQLITE_OK;
    ++g_failure.count;
    // Allowing everything after the one refusal lets the code under test still run its rollback or
    // other recovery.
    if (g_failure.fired) return SQLITE_OK;
    bool fail = g_failure.count == g_failure.failAt;
    // The first argument depends on the action: the table name for an INSERT, or the word COMMIT
    // for a transaction end. The whole string must match, and some actions pass null.
    if (!g_failure.failArg.empty() && arg1 && g_failure.failArg == arg1) fail = true;
    if (!fail) return SQLITE_OK;
    g_failure.fired = true;
    return SQLITE_DENY;
}

// Has the form of an extension entry point, which SQLite runs for each new connection. Any result
// but SQLITE_OK would make the opening fail.
int InstallAuthoriser(sqlite3* db, const char**, const void*)
{
    sqlite3_set_authorizer(db, Authorise, nullptr);
    return SQLITE_OK;
}

using AutoEntry = void (*)(void);

} // namespace

CStatementFailure::CStatementFailure(int failAt)
{
    // The state is cleared before the hook is registered, so counts from an earlier object cannot
    // leak into this one.
    g_failure = FailureState{};
    g_failure.failAt = failAt;
    // Reaches only connections opened from now on, so create this object before the code under
    // test opens its file. The cast is needed because SQLite takes entry points as plain void
    // functions.
    sqlite3_auto_extension(reinterpret_cast<AutoEntry>(&InstallAuthoriser));
}

CStatementFailure::~CStatementFailure()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<AutoEntry>(&InstallAuthoriser));
    // Cancelling affects only future connections; those still open keep the authoriser. With
    // failAt 0 and an empty failArg, it then allows everything on them.
    g_failure = FailureState{};
}

// After a run with failAt 0 and no text, this is the number of positions at which a failure can be
// tried, from 1 up to the count.
int CStatementFailure::Count() const { return g_failure.count; }

bool CStatementFailure::Fired() const { return g_failure.fired; }

// Works beside failAt, and whichever matches first uses up the single refusal. An empty text turns
// the match off.
void CStatementFailure::FailText(const std::string& text) { g_failure.failArg = text; }

// Replaces an existing target and throws on failure. Only the named file is copied, not a journal
// or WAL file beside it, so connections to the source should be closed first.
void CopyFile(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
