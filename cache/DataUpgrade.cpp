// The data upgrade.
#include "cache/DataUpgrade.h"

#include "cache/CacheSchema.h"
#include "cache/OLEDBImpl.h"
#include "cache/StepStatement.h"
#include "cache/StructCheck.h"
#include "cache/commands/KeptPartCommands.h"
#include "cache/commands/RowRecords.h"
#include "cache/commands/SentChangeCommands.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/DBObject.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/Quendra.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleEvent.h"
#include "model/StreamText.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "platform/db/Command.h"
#include "platform/db/Statement.h"
#include "res/StringTable.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

bool UpgradePending = false;
int32_t DataVersionMajor = kCurrentDataVersionMajor;
int32_t DataVersionMinor = kCurrentDataVersionMinor;

namespace {

using COledb_error = COLEDBImpl::COledb_error;

constexpr int32_t kGroupKind = 0x47727570;  // 'Grup'
constexpr int16_t kTrue = -1;               // a true BIT, as Jet stored it
constexpr const char* kParagraph = "\r\n\r\n";

std::vector<int32_t> ReadIDs(CSession& session, const char* sql)
{
    std::vector<int32_t> ids;
    CStepStatement query(session, sql);
    while (query.Next()) ids.push_back(static_cast<int32_t>(query.Int(0)));
    return ids;
}

// The first column of the first row as text; empty when there is none.
template <class... V> std::string ReadText(CSession& session, const char* sql, const V&... values)
{
    CStepStatement query(session, sql);
    query.With(values...);
    return query.Next() ? query.Text(0) : std::string();
}

// A text (in memory, UTF-8) cut so that its stored form fits a buffer of that
// many bytes: the limit counts Windows-1252 bytes, the cut falls between
// characters.
std::string CutText(const std::string& text, size_t bufferSize)
{
    return TruncateText(text, bufferSize - 1);
}

std::string Format(uint32_t id, std::initializer_list<FormatArg> args)
{
    std::string text;
    FormatStringResource(text, id, args);
    return text;
}

// A stored time cut to the 32-bit count that older versions kept.
uint32_t Stored32(double value)
{
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// The current user's name id: without an identity server a name bound to no
// server, else the name on that server; 0 when not found.
int32_t CurrentUserID(CSession& session)
{
    const std::string user = COLEDBImpl::GetIdentityNameSetting();
    const std::string server = COLEDBImpl::GetIdentityServerSetting();
    CStepStatement query(session, server.empty()
                                      ? "SELECT ResourceID FROM Resources WHERE ResourceName = ? AND ServerID IS NULL"
                                      : "SELECT R.ResourceID FROM Resources R INNER JOIN Servers S ON R.ServerID = "
                                        "S.ServerID WHERE R.ResourceName = ? AND S.ServerName = ?");
    if (server.empty())
        query.With(user);
    else
        query.With(user, server);
    return query.Next() ? static_cast<int32_t>(query.Int(0)) : 0;
}

// "First MI Last" with a blank only between parts that are there.
std::string ContactName(const std::string& first, const std::string& middle, const std::string& last)
{
    std::string name = first;
    if (!first.empty() && (!middle.empty() || !last.empty())) name += ' ';
    name += middle;
    if (!middle.empty() && !last.empty()) name += ' ';
    return name + last;
}

// ---- texts of earlier builds ----

// How earlier builds read stored bytes: valid UTF-8 beyond ASCII as UTF-8.
// The text, when they would have read the bytes otherwise than Windows-1252.
std::optional<std::string> EarlierReading(const std::string& bytes)
{
    if (!IsValidUtf8(bytes) || TextFromWindows1252(bytes) == bytes) return std::nullopt;
    return bytes;
}

// The text columns of a table that the old reading applies to: unique ids
// and other keys stay as they are; passwords are scrambled and go apart.
std::vector<std::string> GuessedColumns(const char* table)
{
    std::vector<std::string> columns;
    for (const CacheTable& t : CacheSchemaTables()) {
        if (std::strcmp(t.name, table) != 0) continue;
        for (const CacheColumn& c : t.columns) {
            const bool text = std::strcmp(c.type, "VARCHAR") == 0 || std::strcmp(c.type, "MEMO") == 0;
            if (text && !c.noCase && std::strcmp(c.name, "MyPassword") != 0) columns.push_back(c.name);
        }
    }
    return columns;
}

// The scope of a key that is unique in its whole table without an index
// that says so (a reminder's unique id).
constexpr const char* kWholeTable = "";

// Stores the texts of the rows that `where` selects as earlier builds read
// them, in Windows-1252 (a text the code page cannot hold keeps its bytes;
// so does a key that would then collide with another row's under a unique
// index, or, given a scope column, with another row's text of the same
// scope: a name of the same server; kWholeTable: of any row).
void StoreAsEarlierRead(CSession& session, const char* table, const std::vector<std::string>& columns,
                        const char* where, const char* scope = nullptr)
{
    std::string select = "SELECT rowid";
    for (const std::string& column : columns) select += ", " + column;
    select += std::string(" FROM ") + table + where;
    struct Change {
        int64_t row;
        size_t column;
        std::string text;
    };
    std::vector<Change> changes;
    CStepStatement rows(session, select);
    while (rows.Next())
        for (size_t i = 0; i < columns.size(); ++i)
            if (std::optional<std::string> text = EarlierReading(rows.Bytes(static_cast<int>(i) + 1)))
                changes.push_back({rows.Int(0), i, std::move(*text)});
    for (const Change& change : changes) {
        const std::string& column = columns[change.column];
        std::string update = std::string("UPDATE OR IGNORE ") + table + " SET " + column + " = ?1 WHERE rowid = ?2";
        if (scope) {
            update += std::string(" AND NOT EXISTS (SELECT 1 FROM ") + table + " AS other WHERE other." + column +
                      " = ?1 AND other.rowid <> ?2";
            if (*scope != '\0') update += std::string(" AND other.") + scope + " IS " + table + "." + scope;
            update += ")";
        }
        CStepStatement(session, update).With(change.text, change.row).Run();
    }
}

void StoreAsEarlierRead(CSession& session, const char* table, const char* where)
{
    StoreAsEarlierRead(session, table, GuessedColumns(table), where);
}

// The same for scrambled passwords, which must be unscrambled first.
void StoreScrambledAsEarlierRead(CSession& session, const char* table, const char* key, const char* where)
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr) return;
    std::vector<std::pair<int64_t, std::string>> changes;
    CStepStatement rows(session, std::string("SELECT ") + key + ", MyPassword FROM " + table + where);
    while (rows.Next()) {
        const std::optional<std::string> text = EarlierReading(app->UnscrambleText(rows.Bytes(1)));
        if (!text) continue;
        if (std::optional<std::string> bytes = TextToWindows1252(*text))
            changes.emplace_back(rows.Int(0), app->ScrambleText(*bytes));
    }
    for (const auto& [id, scrambled] : changes)
        CStepStatement(session, std::string("UPDATE ") + table + " SET MyPassword = ? WHERE " + key + " = ?")
            .With(scrambled, id)
            .Run();
}

} // namespace

bool HasTextsMarker(CSession& session)
{
    CStepStatement query(session, "PRAGMA application_id");
    if (!query.Next()) return false;
    const int64_t id = query.Int(0);
    return id == kTextsMarkerApplicationID || id == kLaterStepsApplicationID;
}

void SetTextsMarker(CSession& session)
{
    // A pragma takes no parameter; the value is a constant of the program.
    CStepStatement(session, "PRAGMA application_id = " + std::to_string(kTextsMarkerApplicationID)).Run();
}

void ConvertEarlierTexts(CSession& session)
{
    // What the server holds is fetched again by the next poll: every change
    // counter differs and every sync mark starts over; the reminders in step
    // lose their revision (the server's start at 1), the events and contacts
    // in step are marked to be fetched again (below). They keep their
    // revision: a change made here before the fetch is still known to be
    // made on the server's copy of that revision.
    CStepStatement(session, "UPDATE Servers SET OldChangeCount = -1, OldNameCount = -1, OldPermissionCount = -1, "
                            "OldContactCount = -1, OldCategoryCount = -1, OldCustomFieldCount = -1, "
                            "OldLabelCount = -1, OldKeywordCount = -1, OldAlarmCount = -1, LastPermissionUpdate = 0, "
                            "LastCustomFieldUpdate = 0, LastCategoryUpdate = 0, LastNameUpdate = 0, "
                            "LastLabelUpdate = 0, LastKeywordUpdate = 0")
        .Run();
    CStepStatement(session, "UPDATE Alarms SET Revision = 0 WHERE Reconciled = 0").Run();
    // What only this cache holds is read the old way, once: changes not yet
    // sent, the notices received and the passwords.
    constexpr const char* kUnsent = " WHERE Reconciled <> 0";
    for (const char* table : {"Events", "Contacts", "Alarms"}) StoreAsEarlierRead(session, table, kUnsent);
    StoreAsEarlierRead(session, "Notifications", "");
    StoreAsEarlierRead(session, "Recipients", "");
    // The server's own row and the key of unanswered sends are the cache's
    // alone too: the server's name and address as the user gave them. (The
    // locks to give back of those builds are carried over, keys and all,
    // where they are first used.)
    StoreAsEarlierRead(session, "Servers", {"ServerName", "ServerAddress"}, "");
    if (HasTable(session, "SentChanges")) StoreAsEarlierRead(session, "SentChanges", {"ServerName"}, "");
    // So are the names of no server (their keys follow with the others').
    StoreAsEarlierRead(session, "Resources", " WHERE ServerID IS NULL");
    StoreScrambledAsEarlierRead(session, "Resources", "ResourceID", "");
    StoreScrambledAsEarlierRead(session, "Contacts", "ContactID", kUnsent);
    // The keys by which what comes from the server finds its row again (a
    // name, a label, an event's unique id) are read the old way too, in
    // every row: a lookup then needs the stored form only.
    const struct {
        const char* table;
        const char* column;
        const char* scope;
    } keys[] = {
        {"Resources", "ResourceName", "ServerID"},
        {"Categories", "CategoryName", "ServerID"},
        {"Labels", "LabelName", "ServerID"},
        {"Keywords", "KeywordName", "ServerID"},
        {"Events", "EventUniqueID", nullptr},
        {"Contacts", "UniqueID", nullptr},
        {"Alarms", "UniqueID", kWholeTable},
        {"SentChanges", "UniqueID", nullptr},
    };
    for (const auto& key : keys)
        if (HasTable(session, key.table)) StoreAsEarlierRead(session, key.table, {key.column}, "", key.scope);
    // The marks, under the keys as read now, beside the rows.
    CStepStatement(session, kCreateSentChangesTable).Run();
    const struct {
        int16_t kind;
        const char* select;
    } refetch[] = {
        {kRefetchEventKind, "SELECT ?1, EventUniqueID, '', ?2 FROM Events WHERE Reconciled = 0"},
        {kRefetchContactKind, "SELECT ?1, UniqueID, '', ?2 FROM Contacts WHERE Reconciled = 0"},
    };
    for (const auto& mark : refetch)
        CStepStatement(session, std::string("INSERT INTO SentChanges(Kind, UniqueID, ServerName, Form) ") + mark.select)
            .With(int64_t{mark.kind}, std::string(kRefetchForm))
            .Run();
    SetTextsMarker(session);
}

namespace {

// Marks beside the rows of a table that where selects, under no server
// name; true when it made any (and so the table that holds them).
bool MarkRows(CSession& session, int16_t kind, const char* form, const char* table, const char* key, const char* where)
{
    const std::string rows = std::string(" FROM ") + table + " R WHERE " + where;
    {
        CStepStatement any(session, "SELECT EXISTS (SELECT 1" + rows + ")");
        if (!any.Next() || any.Int(0) == 0) return false;
    }
    CStepStatement(session, kCreateSentChangesTable).Run();
    CStepStatement(session, std::string("INSERT INTO SentChanges(Kind, UniqueID, ServerName, Form) SELECT ?1, R.") +
                                key + ", '', ?2" + rows +
                                " AND NOT EXISTS (SELECT 1 FROM SentChanges S WHERE S.Kind = ?1 AND S.UniqueID = R." +
                                key + " AND S.ServerName = '')")
        .With(int64_t{kind}, std::string(form))
        .Run();
    return true;
}

// Earlier builds timed reminders in local seconds and stored them converted
// as any local time is: a firing or an occurrence in the first copy of a
// repeated hour was stored an hour late. Each reminder of an event whose
// firing or occurrence is off is timed again from its event (where repeats
// end is no firing: a copy from the server holds the occurrence there, and
// is left alone). The user's own in step goes to the server once the
// server's copy was read, unless a newer one came meanwhile (marked with the
// revision it was timed on); true when it marked any.
bool RetimeReminders(CSession& session, const std::function<bool(int32_t, EventRow&)>& readEvent)
{
    const int32_t me = CurrentUserID(session);
    struct Reminder {
        int64_t id, next, occurrence, notice, repeat, ignoreAfter, reconciled, eventID, by, revision;
        std::string uniqueID;
    };
    std::vector<Reminder> reminders;
    {
        CStepStatement rows(session, "SELECT AlarmID, NextOccurance, EventOccurance, AdvanceNotice, "
                                     "RepeatInterval, IgnoreAfter, Reconciled, AssociatedItemID, ScheduledByID, "
                                     "Revision, UniqueID FROM Alarms WHERE AssociatedItemType = 1");
        while (rows.Next())
            reminders.push_back(Reminder{rows.Int(0), RowInstant(rows.Double(1)), RowInstant(rows.Double(2)),
                                         rows.Int(3), rows.Int(4), rows.Int(5), rows.Int(6), rows.Int(7),
                                         rows.Int(8), rows.Int(9), rows.Bytes(10)});
    }
    CStepStatement update(session, "UPDATE Alarms SET NextOccurance = ?, LastOccurance = ?, EventOccurance = ? "
                                   "WHERE AlarmID = ?");
    bool marked = false;
    for (const Reminder& reminder : reminders) {
        auto row = std::make_unique<EventRow>();
        if (!readEvent(static_cast<int32_t>(reminder.eventID), *row)) continue;
        // Only the times and the rule are wanted: no name is looked up.
        row->ResourceID = 0;
        row->LastModByID = 0;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
        try {
            event->FromEventRow(*row);
        } catch (const ArchiveError&) {
            continue;  // a time outside the calendar: nothing to time from
        }
        CAlarm::OccurrenceInstants at;
        if (!CAlarm::RetimeEarlier(event->GetInfo(), static_cast<int32_t>(reminder.notice),
                                   static_cast<int32_t>(reminder.repeat),
                                   CAlarm::IgnoreAfterSeconds(static_cast<int32_t>(reminder.ignoreAfter)),
                                   reminder.next, reminder.occurrence, at))
            continue;
        if (at.next.utc == reminder.next && at.event.utc == reminder.occurrence)
            continue;
        update.With(static_cast<double>(at.next.utc), static_cast<double>(at.last.utc),
                    static_cast<double>(at.event.utc), reminder.id)
            .Run();
        // The server holds what that build sent; another's goes from its maker.
        if (reminder.reconciled != RS_InStep || reminder.by != me) continue;
        CStepStatement(session, kCreateSentChangesTable).Run();
        CStepStatement(session, "INSERT INTO SentChanges(Kind, UniqueID, ServerName, Form) VALUES (?, ?, '', ?)")
            .With(int64_t{kRetimedReminderKind}, reminder.uniqueID, std::to_string(reminder.revision))
            .Run();
        marked = true;
    }
    return marked;
}

}  // namespace

namespace {

// A contact in step one of whose texts fills its column (to within a
// character's bytes): an earlier build kept it cut without the server's
// whole text, and its sends would carry the cut.
std::string ContactTextsFillingTheirColumns()
{
    const struct {
        const char* column;
        size_t width;
    } texts[] = {
#define QUENDRA_TEXT(field) {#field, sizeof(CONTACTSBASE::field)}
        QUENDRA_TEXT(FirstName),      QUENDRA_TEXT(MiddleInitial), QUENDRA_TEXT(LastName),
        QUENDRA_TEXT(Salutation),     QUENDRA_TEXT(Title),         QUENDRA_TEXT(CompanyName),
        QUENDRA_TEXT(Address1),       QUENDRA_TEXT(Address2),      QUENDRA_TEXT(City),
        QUENDRA_TEXT(State),          QUENDRA_TEXT(Zipcode),       QUENDRA_TEXT(Country),
        QUENDRA_TEXT(FirstNameShip),  QUENDRA_TEXT(MiddleInitialShip), QUENDRA_TEXT(LastNameShip),
        QUENDRA_TEXT(SalutationShip), QUENDRA_TEXT(CompanyNameShip), QUENDRA_TEXT(Address1Ship),
        QUENDRA_TEXT(Address2Ship),   QUENDRA_TEXT(CityShip),      QUENDRA_TEXT(StateShip),
        QUENDRA_TEXT(ZipcodeShip),    QUENDRA_TEXT(CountryShip),   QUENDRA_TEXT(BusinessPh),
        QUENDRA_TEXT(HomePh),         QUENDRA_TEXT(Fax),           QUENDRA_TEXT(MobilePh),
        QUENDRA_TEXT(Email),          QUENDRA_TEXT(Status),        QUENDRA_TEXT(Notes),
        QUENDRA_TEXT(Web),            QUENDRA_TEXT(Info),          QUENDRA_TEXT(ContactNumber),
        QUENDRA_TEXT(Custom1),        QUENDRA_TEXT(Custom2),       QUENDRA_TEXT(Custom3),
        QUENDRA_TEXT(Custom4),        QUENDRA_TEXT(Custom5),       QUENDRA_TEXT(Custom6),
        QUENDRA_TEXT(Custom7),        QUENDRA_TEXT(Custom8),       QUENDRA_TEXT(Custom9),
        QUENDRA_TEXT(Custom10),
#undef QUENDRA_TEXT
    };
    // A column keeps width - 1 bytes, cut on a character boundary (a
    // character is at most 4 bytes); one of a few bytes, full.
    std::string where = "R.Reconciled = 0 AND (0";
    for (const auto& text : texts) {
        const size_t kept = text.width - 1;
        where += std::string(" OR length(CAST(R.") + text.column + " AS BLOB)) >= " +
                 std::to_string(kept >= 8 ? kept - 3 : kept);
    }
    return where + ")";
}

}  // namespace

namespace {

using ReadEventRow = std::function<bool(int32_t, EventRow&)>;

// A server numbers from 1: an event or contact in step at revision 0 has
// the revision the previous release's conversion left it, and its texts are
// that release's reading. It is fetched again as this build's conversion
// has it fetched (reminders in step at 0 are as their server numbers them).
bool MarkRevisionZeroForRefetch(CSession& session, const ReadEventRow&)
{
    bool marked = MarkRows(session, kRefetchEventKind, kRefetchForm, "Events", "EventUniqueID",
                           "R.Reconciled = 0 AND R.Revision = 0");
    marked |= MarkRows(session, kRefetchContactKind, kRefetchForm, "Contacts", "UniqueID",
                       "R.Reconciled = 0 AND R.Revision = 0");
    return marked;
}

// The marks of the events and contacts left at revision 0 note the copy the
// row holds, the one the previous release had fetched: its modified time
// (UTC seconds) and last changer. A change made here before the fetch then
// goes over the server's copy unasked while that is still the copy fetched.
// A row changed here since holds the change's: its mark stays bare.
bool NoteFetchedCopies(CSession& session, const ReadEventRow&)
{
    if (!HasTable(session, "SentChanges")) return false;
    const struct {
        int16_t kind;
        const char* rows;
    } marked[] = {
        {kRefetchEventKind, "SELECT O.EventUniqueID AS ID, CAST(O.ModifiedDate AS INTEGER) AS Modified, "
                            "N.ResourceName AS Changer FROM Events O INNER JOIN Resources N "
                            "ON N.ResourceID = O.LastModByID WHERE O.Reconciled = 0 AND O.Revision = 0 "
                            "AND O.DTStatus = 2"},
        {kRefetchContactKind, "SELECT O.UniqueID AS ID, CAST(O.LastModified AS INTEGER) AS Modified, "
                              "N.ResourceName AS Changer FROM Contacts O INNER JOIN Resources N "
                              "ON N.ResourceID = O.ModifierID WHERE O.Reconciled = 0 AND O.Revision = 0"},
    };
    for (const auto& mark : marked) {
        const std::string copy = std::string("(SELECT ?1 || ' ' || C.Modified || ' ' || C.Changer FROM (") + mark.rows +
                                 ") C WHERE C.ID = SentChanges.UniqueID)";
        CStepStatement(session, "UPDATE SentChanges SET Form = " + copy +
                                    " WHERE Kind = ?2 AND ServerName = '' AND Form = ?1 AND " + copy + " IS NOT NULL")
            .With(std::string(kRefetchForm), int64_t{mark.kind})
            .Run();
    }
    // An event kept in local times holds the local reading of its modified
    // instant: noted as the instant the clock gives it (in a repeated hour,
    // one of its two: a copy of the other is then asked about, as before).
    std::vector<std::pair<std::string, int64_t>> local;
    {
        CStepStatement rows(session, "SELECT O.EventUniqueID, CAST(O.ModifiedDate AS INTEGER) FROM Events O "
                                     "WHERE O.Reconciled = 0 AND O.Revision = 0 AND O.DTStatus <> 2");
        while (rows.Next()) local.emplace_back(rows.Text(0), LocalToUtcSeconds(rows.Int(1)));
    }
    CStepStatement note(session, "UPDATE SentChanges SET Form = ?1 || ' ' || ?2 || ' ' || (SELECT N.ResourceName "
                                 "FROM Events O INNER JOIN Resources N ON N.ResourceID = O.LastModByID "
                                 "WHERE O.EventUniqueID = SentChanges.UniqueID) WHERE Kind = ?3 AND ServerName = '' "
                                 "AND Form = ?1 AND UniqueID = ?4 AND EXISTS (SELECT 1 FROM Events O INNER JOIN "
                                 "Resources N ON N.ResourceID = O.LastModByID WHERE O.EventUniqueID = "
                                 "SentChanges.UniqueID)");
    for (const auto& [uniqueID, modifiedUtc] : local)
        note.With(std::string(kRefetchForm), modifiedUtc, int64_t{kRefetchEventKind}, uniqueID).Run();
    return false;
}

// A contact's create still pending was not made by this build: its unique
// id may be another contact's.
bool MarkEarlierContactCreates(CSession& session, const ReadEventRow&)
{
    return MarkRows(session, kEarlierCreateContactKind, kEarlierCreateForm, "Contacts", "UniqueID",
                    "R.Reconciled = 3");
}

// An event carries the mark of each name one of its reminders is for (the
// bell the views draw; a move finds the reminders to time again by it).
// Earlier builds' files, and this build's where a check took a server's copy
// whole, lack some: the event of each reminder that stays gets its name's
// mark where that name attends it.
bool MarkEventsOfReminders(CSession& session, const ReadEventRow&)
{
    CStepStatement(session, "UPDATE Attendees SET HasAlarm = 1 WHERE HasAlarm = 0 AND EXISTS (SELECT 1 FROM "
                            "Alarms A WHERE A.AssociatedItemType = 1 AND A.AssociatedItemID = Attendees.EventID "
                            "AND A.ScheduledForID = Attendees.ResourceID AND A.Reconciled NOT IN (?, ?))")
        .With(int64_t{RS_Deleted}, int64_t{RS_Removed})
        .Run();
    return false;
}

// Earlier builds unbound the names of a server they removed and kept
// nothing of which server that was: each name bound to no server without a
// former server of its own is noted as one whose server is not known (a copy
// naming its user on a server not stored here later says which). Whether
// any is.
bool MarkNamesOfRemovedServers(CSession& session, const ReadEventRow&)
{
    CStepStatement(session, kCreateSentChangesTable).Run();
    CStepStatement(session, "INSERT INTO SentChanges(Kind, UniqueID, ServerName, Form) SELECT ?1, "
                            "CAST(R.ResourceID AS TEXT), '', ?2 FROM Resources R WHERE R.ServerID IS NULL AND NOT "
                            "EXISTS (SELECT 1 FROM SentChanges S WHERE S.Kind = ?1 AND S.UniqueID = "
                            "CAST(R.ResourceID AS TEXT) AND S.ServerName = '')")
        .With(int64_t{kFormerServerOfNameKind}, std::string(kFormerServerNotKnown))
        .Run();
    CStepStatement marked(session, "SELECT EXISTS (SELECT 1 FROM SentChanges WHERE Kind = ? AND Form = ?)");
    marked.With(int64_t{kFormerServerOfNameKind}, std::string(kFormerServerNotKnown));
    return marked.Next() && marked.Int(0) != 0;
}

struct OnceStep {
    const char* name;
    // Taken by the builds that recorded their steps by application id.
    bool underStampedID;
    bool (*run)(CSession&, const ReadEventRow&);
};

// The names are what files record: never renamed.
constexpr OnceStep kOnceSteps[] = {
    {"refetch at revision 0", true, &MarkRevisionZeroForRefetch},
    {"note fetched copies", false, &NoteFetchedCopies},
    {"earlier contact creates", true, &MarkEarlierContactCreates},
    {"retime reminders", true, &RetimeReminders},
    {"mark events of reminders", false, &MarkEventsOfReminders},
    {"names of removed servers", false, &MarkNamesOfRemovedServers},
};

void RecordStep(CSession& session, const char* name)
{
    CStepStatement(session, "INSERT OR IGNORE INTO UpgradeSteps(Step) VALUES (?)").With(std::string(name)).Run();
}

bool StepRecorded(CSession& session, const char* name)
{
    CStepStatement query(session, "SELECT 1 FROM UpgradeSteps WHERE Step = ?");
    query.With(std::string(name));
    return query.Next();
}

}  // namespace

std::vector<std::string> LaterUpgradeStepNames()
{
    std::vector<std::string> names;
    for (const OnceStep& step : kOnceSteps) names.emplace_back(step.name);
    return names;
}

bool RunLaterUpgradeSteps(CSession& session, const ReadEventRow& readEvent)
{
    CStepStatement(session, kCreateUpgradeStepsTable).Run();
    bool stamped = false;
    {
        CStepStatement query(session, "PRAGMA application_id");
        stamped = query.Next() && query.Int(0) == kLaterStepsApplicationID;
    }
    if (stamped) {
        for (const OnceStep& step : kOnceSteps)
            if (step.underStampedID) RecordStep(session, step.name);
        SetTextsMarker(session);
    }
    bool marked = false;
    for (const OnceStep& step : kOnceSteps) {
        if (StepRecorded(session, step.name)) continue;
        marked |= step.run(session, readEvent);
        RecordStep(session, step.name);
    }
    return marked;
}

void RecordNewFileUpgraded(CSession& session)
{
    SetTextsMarker(session);
    CStepStatement(session, kCreateUpgradeStepsTable).Run();
    for (const OnceStep& step : kOnceSteps) RecordStep(session, step.name);
}

bool MarkContactsKeptCut(CSession& session)
{
    if (!HasTable(session, "ServerKept")) {
        CStepStatement(session, kCreateServerKeptTable).Run();
        CStepStatement(session, kCreateServerKeptIndex).Run();
    } else {
        bool stamped = false;
        {
            CStepStatement columns(session, "PRAGMA table_info(ServerKept)");
            while (columns.Next())
                if (columns.Text(1) == "Revision") stamped = true;
        }
        if (stamped) {
            CStepStatement unstamped(session, "SELECT EXISTS (SELECT 1 FROM ServerKept WHERE Revision IS NULL)");
            if (unstamped.Next() && unstamped.Int(0) == 0) return false;
        } else {
            CStepStatement(session, kAddServerKeptRevision).Run();
        }
        CStepStatement(session, "DELETE FROM ServerKept WHERE Revision IS NULL").Run();
    }
    return MarkRows(session, kRefetchContactKind, kRefetchForm, "Contacts", "UniqueID",
                    ContactTextsFillingTheirColumns().c_str());
}

bool DataVersionBelow(int32_t major, int32_t minor)
{
    return DataVersionMajor < major || (DataVersionMajor == major && DataVersionMinor < minor);
}

void SetUpgradeStateFromRecorded(int32_t recorded)
{
    if (recorded <= 0) {
        DataVersionMajor = kCurrentDataVersionMajor;
        DataVersionMinor = kCurrentDataVersionMinor;
    } else {
        DataVersionMajor = recorded / 100;
        DataVersionMinor = recorded % 100;
    }
    UpgradePending = DataVersionBelow(kCurrentDataVersionMajor, kCurrentDataVersionMinor);
}

int32_t ReadRecordedDataVersion(CSession& session)
{
    CStepStatement query(session, "PRAGMA user_version");
    return query.Next() ? static_cast<int32_t>(query.Int(0)) : 0;
}

void WriteRecordedDataVersion(CSession& session)
{
    // A pragma takes no parameter; the value is a constant of the program.
    CStepStatement(session, "PRAGMA user_version = " + std::to_string(kCurrentRecordedDataVersion)).Run();
}

void CDataUpgrade::ShowProgress(int percent, uint32_t tableNameId)
{
    m_progress->Update(percent, Format(33469, {percent}), Format(33470, {LoadStringResource(tableNameId)}));
}

void CDataUpgrade::ShowRow(size_t row, size_t rows, uint32_t tableNameId)
{
    ShowProgress(static_cast<int>(static_cast<double>(row) * 100.0 / static_cast<double>(rows)), tableNameId);
}

void CDataUpgrade::EachRow(uint32_t tableNameId, const char* idsQuery, bool fullWhenEmpty,
                           const std::function<void(int32_t)>& perRow)
{
    ShowProgress(0, tableNameId);
    const std::vector<int32_t> ids = ReadIDs(m_session, idsQuery);
    if (ids.empty()) {
        if (fullWhenEmpty) ShowProgress(100, tableNameId);
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        perRow(ids[i]);
        ShowRow(i, ids.size(), tableNameId);
    }
    ShowProgress(100, tableNameId);
}

bool CDataUpgrade::Run()
{
    if (!DataVersionBelow(kCurrentDataVersionMajor, kCurrentDataVersionMinor)) return true;

    // Called on its own, the upgrade is one transaction of its own.
    const bool ownTransaction = !m_session.InTransaction();
    if (ownTransaction) {
        HRESULT hr = m_session.StartTransaction();
        if (FAILED(hr)) RaiseSessionError(m_session, hr);
    }

    std::unique_ptr<IProgressPrompt> dialog = GetPrompt().CreateProgress("Upgrading Database");
    m_progress = dialog.get();
    m_progress->Show();

    struct Step {
        bool due;
        void (CDataUpgrade::*run)();
    };
    const Step steps[] = {
        {DataVersionBelow(8, 0), &CDataUpgrade::PermissionCleanup},
        {DataVersionBelow(8, 1), &CDataUpgrade::Servers},
        {DataVersionBelow(9, 5), &CDataUpgrade::Reminders},
        {DataVersionBelow(9, 5), &CDataUpgrade::Names},
        {DataVersionBelow(10, 0), &CDataUpgrade::Events},
        {DataVersionBelow(10, 0), &CDataUpgrade::Contacts},
    };
    bool complete = true;
    for (const Step& step : steps) {
        if (!step.due) continue;
        try {
            (this->*step.run)();
        } catch (const COledb_error& e) {
            ShowFormattedError(33326, e.Message());
            complete = false;
            // Some errors (a full disk, an I/O error) end the whole
            // transaction: later steps would run outside it and be saved on
            // their own, and the next open would convert the same rows again.
            if (!m_session.InTransaction())
                break;
        }
    }

    m_progress->Hide();
    m_progress = nullptr;
    dialog.reset();

    if (ownTransaction) {
        if (!complete) {
            m_session.Abort();
        } else {
            HRESULT hr = m_session.Commit();
            if (FAILED(hr)) RaiseSessionError(m_session, hr);
        }
    }
    return complete;
}

void CDataUpgrade::PermissionCleanup()
{
    CStepStatement(m_session, "DELETE FROM PERMISSIONS WHERE OwnerID <> ResourceID").Run();
}

void CDataUpgrade::Servers()
{
    std::string sets = "LastCustomFieldUpdate = 0, OldCustomFieldCount = -1";
    if (DataVersionBelow(6, 0))
        sets += ", LastCategoryUpdate = 0, LastNameUpdate = 0, OldCategoryCount = -1, OldContactCount = -1, "
                "DefaultCategoryID = 0";
    if (DataVersionBelow(7, 0))
        sets += ", LastLabelUpdate = 0, LastKeywordUpdate = 0, OldLabelCount = -1, OldKeywordCount = -1, "
                "OldAlarmCount = -1";
    CStepStatement update(m_session, "UPDATE Servers SET " + sets + " WHERE ServerID = ?");
    EachRow(33471, "SELECT ServerID FROM Servers ORDER BY ServerID", false, [&](int32_t id) { update.With(id).Run(); });
}

void CDataUpgrade::Reminders()
{
    const int32_t me = CurrentUserID(m_session);
    const std::string identityServer = COLEDBImpl::GetIdentityServerSetting();
    const bool below7 = DataVersionBelow(7, 0);
    const bool below91 = DataVersionBelow(9, 1);

    CStepStatement alarm(m_session, "SELECT NextOccurance, LastOccurance, EventOccurance, UniqueID, ScheduledByID, "
                                    "ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType, "
                                    "AssociatedItemID FROM Alarms WHERE AlarmID = ?");
    CStepStatement event(m_session, "SELECT EventName, ResourceID, KeywordID, LabelID, Link, Custom1, Custom2, "
                                    "EventAgenda FROM Events WHERE EventID = ?");
    CStepStatement attendees(m_session, "SELECT A.ResourceID, R.ResourceName FROM Attendees A LEFT JOIN Resources R "
                                        "ON R.ResourceID = A.ResourceID WHERE A.EventID = ? ORDER BY A.rowid");
    CStepStatement markAttendee(m_session, "UPDATE Attendees SET HasAlarm = ? WHERE EventID = ? AND ResourceID = ?");
    CStepStatement contacts(m_session, "SELECT C.FirstName, C.MiddleInitial, C.LastName FROM LinkedEvents L "
                                       "INNER JOIN Contacts C ON C.ContactID = L.ContactID WHERE L.EventID = ? "
                                       "ORDER BY L.rowid");
    CStepStatement addressees(m_session, "UPDATE SendToAddresses SET AddresseeType = 1 WHERE AlarmID = ?");
    CStepStatement addresseeOfMe(m_session, "SELECT 1 FROM SendToAddresses WHERE AlarmID = ? AND ResourceID = ?");
    CStepStatement addMe(m_session, "INSERT INTO SendToAddresses (AlarmID, ResourceID, AddresseeType) VALUES (?, ?, 1)");
    CStepStatement update(m_session, "UPDATE Alarms SET NextOccurance = ?, LastOccurance = ?, EventOccurance = ?, "
                                     "UniqueID = ?, ScheduledByID = ?, ScheduledForID = ?, ScheduledOn = ?, "
                                     "Revision = ?, Reconciled = ?, AssociatedItemType = ?, AssociatedItemID = ?, "
                                     "MsgToSend = ? WHERE AlarmID = ?");

    EachRow(33484, "SELECT AlarmID FROM Alarms ORDER BY AlarmID", false, [&](int32_t id) {
        alarm.With(id);
        double next = 0, last = 0, occurrence = 0, scheduledOn = 0;
        std::string uniqueID;
        int64_t by = 0, forID = 0, revision = 0, reconciled = 0, itemType = 0, itemID = 0;
        if (alarm.Next()) {
            next = alarm.Double(0);
            last = alarm.Double(1);
            occurrence = alarm.Double(2);
            uniqueID = alarm.Text(3);
            by = alarm.Int(4);
            forID = alarm.Int(5);
            scheduledOn = alarm.Double(6);
            revision = alarm.Int(7);
            reconciled = alarm.Int(8);
            itemType = alarm.Int(9);
            itemID = alarm.Int(10);
        }

        if (below7) {
            // The cache holds reminder times in UTC: the wall-clock times of
            // those versions are converted as the events step converts its own.
            next = static_cast<double>(SecondsSince1904ToUtc(Stored32(next)));
            last = static_cast<double>(SecondsSince1904ToUtc(Stored32(last)));
            occurrence = static_cast<double>(SecondsSince1904ToUtc(Stored32(occurrence)));
            uniqueID = CutText(GenerateUniqueID(), kBoundedStringSize);
            by = forID = me;
            scheduledOn = static_cast<double>(std::time(nullptr));
            revision = 0;
            reconciled = 3;
            // Reminders of those versions shared their event's id.
            itemType = 1;
            itemID = id;
            addressees.With(id).Run();
            if (!addresseeOfMe.With(id, me).Next()) addMe.With(id, me).Run();
        } else if (below91) {
            scheduledOn = static_cast<double>(LocalToUtcSeconds(static_cast<int32_t>(Stored32(scheduledOn))));
        }

        // The event the reminder belongs to; a reminder of no event is
        // described from an empty event.
        std::string title, link, custom1, custom2, agenda;
        int64_t owner = 0, keyword = 0, label = 0;
        const bool ofEvent = itemType == 1;
        if (ofEvent && event.With(static_cast<int32_t>(itemID)).Next()) {
            title = event.Text(0);
            owner = event.Int(1);
            keyword = event.Int(2);
            label = event.Int(3);
            link = event.Text(4);
            custom1 = event.Text(5);
            custom2 = event.Text(6);
            agenda = event.Text(7);
        }

        std::string text = LoadStringResource(213);
        text += title.empty() ? LoadStringResource(293) : title;
        text += LoadStringResource(214);
        text += LoadStringResource(385);
        if (ofEvent) {
            attendees.With(static_cast<int32_t>(itemID));
            bool first = true;
            while (attendees.Next()) {
                if (!first) text += ", ";
                first = false;
                text += attendees.Text(1);
            }
            if (below7) markAttendee.With(static_cast<int32_t>(kTrue), static_cast<int32_t>(itemID), me).Run();
        }
        text += kParagraph + LoadStringResource(66) +
                ReadText(m_session, "SELECT ResourceName FROM Resources WHERE ResourceID = ?", owner);
        if (keyword != 0)
            text += kParagraph + LoadStringResource(92) +
                    ReadText(m_session, "SELECT KeywordName FROM Keywords WHERE KeywordID = ?", keyword);
        if (label != 0)
            text += kParagraph + LoadStringResource(94) +
                    ReadText(m_session, "SELECT LabelName FROM Labels WHERE LabelID = ?", label);
        std::string names;
        if (ofEvent) {
            contacts.With(static_cast<int32_t>(itemID));
            while (contacts.Next()) {
                if (!names.empty()) names += ", ";
                names += ContactName(contacts.Text(0), contacts.Text(1), contacts.Text(2));
            }
        }
        if (!names.empty()) text += kParagraph + LoadStringResource(272) + names;
        if (!link.empty()) text += kParagraph + LoadStringResource(273) + link;
        const char* fieldName = "SELECT C.FieldName FROM CustomFields C INNER JOIN Servers S ON C.ServerID = "
                                "S.ServerID WHERE C.FieldNumber = ? AND C.FieldType = 1 AND S.ServerName = ?";
        if (!custom1.empty())
            text += kParagraph + ReadText(m_session, fieldName, 1, identityServer) + ": " + custom1;
        if (!custom2.empty())
            text += kParagraph + ReadText(m_session, fieldName, 2, identityServer) + ": " + custom2;
        if (!agenda.empty()) text += kParagraph + LoadStringResource(95) + agenda;

        update.With(next, last, occurrence, uniqueID, by, forID, scheduledOn, revision, reconciled, itemType, itemID,
                    CutText(text, 32768), id)
            .Run();
    });
}

void CDataUpgrade::Names()
{
    CStepStatement name(m_session, "SELECT R.Revision, R.ServerID, R.MyPassword, R.ResourceType, S.ServerName "
                                   "FROM Resources R LEFT JOIN Servers S ON R.ServerID = S.ServerID "
                                   "WHERE R.ResourceID = ?");
    CStepStatement serverByName(m_session, "SELECT ServerID FROM Servers WHERE ServerName = ?");
    CStepStatement dropMembers(m_session, "DELETE FROM GroupMembers WHERE GroupID = ?");
    CStepStatement update(m_session, "UPDATE Resources SET Revision = ?, MyPassword = ? WHERE ResourceID = ?");
    CStepStatement updateServer(m_session, "UPDATE Resources SET ServerID = ? WHERE ResourceID = ?");
    CQuendra& app = TheQuendraApp();
    const char* ids = "SELECT ResourceID FROM Resources WHERE RealResource <> 0 ORDER BY ResourceID";
    // Only this step shows 100 also when there is no row.
    EachRow(33472, ids, true, [&](int32_t id) {
        if (!name.With(id).Next()) return;
        double revision = name.Double(0);
        // Scrambled as stored: the bytes, not the text read from them.
        const std::string password = name.Bytes(2);
        const int64_t kind = name.Int(3);
        const std::string serverName = name.Text(4);
        if (DataVersionBelow(6, 0)) revision = 0;
        if (!serverName.empty() && serverByName.With(serverName).Next())
            updateServer.With(serverByName.Int(0), id).Run();
        if (kind != kGroupKind) dropMembers.With(id).Run();
        // MyPassword holds at most 99 characters.
        update.With(revision, CutText(app.ScrambleText(password), 100), id).Run();
    });
}

void CDataUpgrade::Events()
{
    const bool below6 = DataVersionBelow(6, 0);
    const bool below7 = DataVersionBelow(7, 0);
    const bool below81 = DataVersionBelow(8, 1);
    const bool below95 = DataVersionBelow(9, 5);

    CStepStatement event(m_session, "SELECT HowOften, DaylyExceptions, WeeklyExceptions, MonthlyExceptions, "
                                    "ResourceID, CreateDate, ModifiedDate, EventStart, EventEnd, RepeatUntil, "
                                    "DTStatus FROM Events WHERE EventID = ?");
    CStepStatement exceptions(m_session, "SELECT ExceptDate FROM RecurringExceptions WHERE EventID = ?");
    CStepStatement dropExceptions(m_session, "DELETE FROM RecurringExceptions WHERE EventID = ?");
    CStepStatement addException(m_session, "INSERT OR IGNORE INTO RecurringExceptions (ExceptDate, EventID) "
                                           "VALUES (?, ?)");
    CStepStatement clearAlarmMarks(m_session, "UPDATE Attendees SET HasAlarm = 0 WHERE EventID = ?");
    CStepStatement update(m_session, "UPDATE Events SET HowOften = ?, WeeklyExceptions = ?, MonthlyExceptions = ?, "
                                     "CreateDate = ?, ModifiedDate = ?, EventStart = ?, EventEnd = ?, "
                                     "RepeatUntil = ?, DTStatus = ? WHERE EventID = ?");

    std::string sets;
    auto add = [&sets](const char* s) { sets += sets.empty() ? s : std::string(", ") + s; };
    if (below6) add("Frequency = CASE WHEN HowOften = 4 THEN 1 ELSE 0 END, Link = '', LastModByID = ResourceID");
    if (below7) add("TimeZone = '', LabelID = 0, KeywordID = 0");
    if (below81) add("Custom1 = '', Custom1Name = '', Custom2 = ''");
    if (below95)
        add("MinMaxPeople = 0, MinMaxContacts = 0, MinPeople = 0, MinContacts = 0, MaxPeople = 999, "
            "MaxContacts = 999, WebAvailable = 0");
    // Runs before the recurrence fields change: Frequency reads the old HowOften.
    std::unique_ptr<CStepStatement> fixed;
    if (!sets.empty()) fixed = std::make_unique<CStepStatement>(m_session, "UPDATE Events SET " + sets + " WHERE EventID = ?");

    EachRow(33473, "SELECT EventID FROM Events ORDER BY EventID", false, [&](int32_t id) {
        if (!event.With(id).Next()) return;
        int64_t howOften = event.Int(0);
        const int64_t daily = event.Int(1);
        int64_t weekly = event.Int(2);
        int64_t monthly = event.Int(3);
        double created = event.Double(5), modified = event.Double(6), start = event.Double(7), end = event.Double(8),
               until = event.Double(9);
        int64_t basis = event.Int(10);
        if (fixed) fixed->With(id).Run();

        if (below6 && howOften == 1) {
            weekly = 31;
            if (daily != 62) howOften = 2;
        }
        if (below7) {
            // The converted times are stored as UTC seconds, which is what
            // time basis 2 says they are.
            auto convert = [](double t) { return static_cast<double>(SecondsSince1904ToUtc(Stored32(t))); };
            created = convert(created);
            modified = convert(modified);
            start = convert(start);
            end = convert(end);
            until = convert(until);
            std::vector<double> dates;
            exceptions.With(id);
            while (exceptions.Next()) dates.push_back(convert(exceptions.Double(0)));
            dropExceptions.With(id).Run();
            for (double date : dates) addException.With(date, id).Run();
            basis = 2;
            clearAlarmMarks.With(id).Run();
        }

        // Day arithmetic runs on the wall clock the user saw.
        const bool utc = basis == 2;
        const int64_t localStart = utc ? UtcToLocalSeconds(static_cast<int64_t>(start)) : static_cast<int64_t>(start);
        if (howOften == 4) {
            int32_t year = 0, month = 0, day = 1, hour = 0, minute = 0, second = 0;
            SplitLocalSeconds(localStart, year, month, day, hour, minute, second);
            monthly = int64_t(1) << (day - 1);
        }
        if (howOften != 0) {
            const int64_t localUntil = utc ? UtcToLocalSeconds(static_cast<int64_t>(until)) : static_cast<int64_t>(until);
            int64_t newUntil = localStart + 86400 * (localUntil / 86400 - localStart / 86400);
            until = static_cast<double>(utc ? LocalToUtcSeconds(newUntil) : newUntil);
        }
        update.With(howOften, weekly, monthly, created, modified, start, end, until, basis, id).Run();
    });
}

void CDataUpgrade::Contacts()
{
    CStepStatement update(m_session, "UPDATE Contacts SET OwnerID = ResourceID, ModifierID = ResourceID, "
                                     "OwnerChangedOn = CreatedOn WHERE ContactID = ?");
    EachRow(33485, "SELECT ContactID FROM Contacts ORDER BY ContactID", false,
            [&](int32_t id) { update.With(id).Run(); });
}

bool COLEDBImpl::UpgradeDB()
{
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (FAILED(hr)) Raise(hr);
    return CDataUpgrade(session).Run();
}
