// The record operations of the cache database: every read and write slot.
//
// Reads run on the read session under the store's lock: a prepared query by
// its index, or a command built here for the queries that are not prepared.
// A text key that does not fit its parameter buffer (or holds a zero byte)
// cannot match any row: the read answers "not found" without a statement, as
// a cut key could match another row. A failed execution or fetch raises; it
// is never taken for "no row".
//
// Writes queue their commands on one CStoreWrite, in the order the kind asks.
#include "cache/OLEDBImpl.h"
#include "cache/SentChangeKinds.h"

#include "cache/commands/EventQueries.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include "cache/commands/EventWrites.h"
#include "cache/commands/NameQueries.h"
#include "cache/commands/NameWrites.h"
#include "cache/commands/NextIdCommands.h"
#include "cache/commands/LockGiveBackCommands.h"
#include "cache/commands/KeptPartCommands.h"
#include "cache/commands/SentChangeCommands.h"
#include "model/StreamText.h"
#include "model/TimeRange.h"
#include "platform/TextEncoding.h"

#include <cstring>
#include <list>

namespace {

// Resource kind of a group: 'Grup'.
constexpr int32_t kGroupType = 0x47727570;
// AssociatedItemType of a reminder that belongs to an event.
constexpr int16_t kItemTypeEvent = 1;

// Copies a key into a parameter buffer; false when it does not fit whole.
template <size_t N>
bool CopyKey(char (&buffer)[N], const std::string& key)
{
    // N - 1 leaves room for the terminator: a char[8] takes a key of 7 bytes and refuses one of 8.
    // A refused key leaves the buffer with what an earlier call put there, so a caller must not
    // run its statement after false.
    if (key.size() > N - 1 || key.find('\0') != std::string::npos) return false;
    std::memcpy(buffer, key.data(), key.size());
    buffer[key.size()] = '\0';
    return true;
}

// Looks a row up by text keys under the bytes rows hold them in
// (TextForOutside), and under no other form: UTF-8 keys of a cache that
// earlier builds wrote are converted once when it is opened, and a second
// try under the key's UTF-8 bytes would find another object whose
// Windows-1252 key holds those bytes ("JOS\xC3\x89" for "JOS\xC9").
template <class Find>
bool FindUnderStoredForm(const std::string& key1, const std::string& key2, Find find)
{
    return find(TextForOutside(key1), TextForOutside(key2));
}

// The one-key form, for lookups by a unique id, a name alone, or a number with a server name. Like
// the form above it returns what find returns, so an id that a failed lookup was to fill keeps its
// value.
template <class Find>
bool FindUnderStoredForm(const std::string& key, Find find)
{
    return find(TextForOutside(key));
}

// Closes the rowset on every way out of Walk, an exception from Raise or from the row callback
// included. The prepared commands outlive the call and are opened again by the next read, which
// must not find the last rowset still open.
struct RowsetCloser {
    CCommandBase& command;
    ~RowsetCloser() { command.CloseRowset(); }
};

// The time's own number, converted but not scaled, as the range queries bind it for both ends of a
// range.
double Seconds(const CDateTime& time) { return static_cast<double>(time.value); }

// ---- statements of the name delete beyond the catalogue ----

// Send-to rows that address the name itself; rows of AddresseeType 2 carry a
// contact id in the same column and belong to another table's row.
QD_KEY_STATEMENT(CDeleteNameSendToAddrByResourceID, ResourceID,
                 "DELETE FROM SendToAddresses WHERE ResourceID = ? AND AddresseeType <> 2")
QD_ID_SET_DELETE(CDeleteContactSendToAddrByContactIDs, IDSet,
                 "DELETE FROM SendToAddresses WHERE AddresseeType = 2 AND ResourceID IN (%s)")

// The reminders scheduled for the name that its delete removes: a reminder
// whose deletion is still to be sent (states 2 and 4) stays until it is sent,
// unless the name's server is gone and nothing can be sent to it.
struct CDeletedNameAlarmIDsAccessor {
    // The result column; ScheduledForID below it is the parameter, set through the accessor before
    // the query runs.
    int32_t AlarmID;
    int32_t ScheduledForID;
    // A reminder in state 2 or 4 is picked only when the join finds no server for the name, which
    // also covers a name whose ServerID matches no row of Servers. The subquery reads the name's
    // own row in Resources, so this must run before that row is deleted; QueueNameDelete deletes
    // it last.
    QD_COMMAND_TEXT("SELECT AlarmID FROM Alarms WHERE ScheduledForID = ? AND (Reconciled NOT IN (2, 4) OR NOT EXISTS "
                    "(SELECT 1 FROM Resources R INNER JOIN Servers S ON S.ServerID = R.ServerID "
                    "WHERE R.ResourceID = Alarms.ScheduledForID))")
    QD_PARAM_MAP(ScheduledForID)
    QD_COLUMN_MAP(AlarmID)
};
// Collects into an IDSet when executed, so the set is empty while the later commands that point to
// it are being queued.
class CDeletedNameAlarmIDs
    : public CIDListQuery<CDeletedNameAlarmIDsAccessor, IDSet, &CDeletedNameAlarmIDsAccessor::AlarmID> {
    using CIDListQuery::CIDListQuery;
};

// Gives the member rows of a new group the id just drawn for it: the name
// object lists them under its id, which is 0 until the insert.
class CStampGroupID : public ITransactedCommand {
public:
    // The row is the caller's and must outlive the write; its id is read in Execute and not here,
    // where a new name does not have one yet.
    explicit CStampGroupID(ResourceRow* row) : m_row(row) {}
    HRESULT Execute(CSession&) override
    {
        // Only a group's list is touched: for another kind of name GetResource fills the same list
        // with the groups it belongs to, where GroupID is the id of another name. A member row
        // that already carries a group id keeps it.
        if (m_row->ResourceType == kGroupType)
            for (GROUPMEMBERSBASE& member : m_row->GroupMembers)
                if (member.GroupID == 0) member.GroupID = m_row->ResourceID;
        // Nothing is asked of the database here, so this step cannot be the one that rolls the
        // write back.
        return S_OK;
    }
    void Close() override {}

private:
    ResourceRow* m_row;
};

// The commands of a write whose number is known only at run time.
class CCommandPool {
public:
    // Builds a command in place and keeps it until the pool goes. The reference stays good while
    // more are made: the vector may move its pointers as it grows, but not the commands they point
    // to.
    template <class C, class... A>
    C& Make(A&&... args)
    {
        auto command = std::make_unique<C>(std::forward<A>(args)...);
        C& ref = *command;
        m_commands.push_back(std::move(command));
        return ref;
    }
    // A set that one command fills and later ones read, handed to them by address.
    IDSet& NewSet() { return m_sets.emplace_back(); }

private:
    // Declared before the commands, so it is destroyed after them: no command is left pointing to
    // a set that has gone.
    std::list<IDSet> m_sets;  // stable addresses for the commands
    std::vector<std::unique_ptr<ITransactedCommand>> m_commands;
};

// Queues the removal of one name with what belongs to it: the events it owns
// or is the only attendee of (with their attendees, contact links and
// exceptions), its attendee, send-to, group, recipient and permission rows,
// the reminders scheduled for it (see CDeletedNameAlarmIDs), and the contacts
// it owns with their links and the send-to rows addressing them.
void QueueNameDelete(CStoreWrite& write, CCommandPool& pool, int32_t resourceID)
{
    // The sets are empty while the steps are queued. They fill as the collecting commands run, so
    // each of these must stand in the list ahead of the deletes that take its set; a delete moved
    // before its collector would find no ids and leave the rows behind.
    IDSet& events = pool.NewSet();
    IDSet& alarms = pool.NewSet();
    IDSet& contacts = pool.NewSet();
    // The id-list queries take their key through the accessor.
    auto& owned = pool.Make<CEventsIDByResourceID>(&events);
    owned.ResourceID = resourceID;
    // Fills the same set as the query above, so an event that the name both owns and alone attends
    // is there once.
    auto& onlyAttendee = pool.Make<CEventsIDSingleAttendee>(&events);
    onlyAttendee.ResourceID = resourceID;
    auto& scheduledFor = pool.Make<CDeletedNameAlarmIDs>(&alarms);
    scheduledFor.ScheduledForID = resourceID;
    auto& ownContacts = pool.Make<CContactIDsByResourceID>(&contacts);
    ownContacts.OwnerID = resourceID;
    // This order is the order of execution. Both event queries come before any attendee row goes,
    // as who attends an event is what the second one asks. Rows that hang on an event, reminder or
    // contact go before the row itself, notifications without recipients after the name's
    // recipient rows, and the name's own row last.
    ITransactedCommand* steps[] = {
        &owned,
        &onlyAttendee,
        &pool.Make<CDeleteNameSendToAddrByResourceID>(resourceID),
        &pool.Make<CDeleteAttendeesByResourceID>(resourceID),
        &pool.Make<CDeleteAttendeesByEventsID>(&events),
        &pool.Make<CDeleteGroupMembersByGroupID>(resourceID),
        &pool.Make<CDeleteGroupMembersByMemberID>(resourceID),
        &pool.Make<CDeleteLinkedEventsByEventIDs>(&events),
        &scheduledFor,
        &pool.Make<CDeleteSendToAddrByAlarmsID>(&alarms),
        &pool.Make<CDeleteAlarmByAlarmsID>(&alarms),
        &pool.Make<CDeleteRecurExceptsByEventsID>(&events),
        &pool.Make<CDeleteEventByEventsID>(&events),
        &pool.Make<CDeleteRecipientsByResourceID>(resourceID),
        &pool.Make<CDeleteNotifWithoutRecip>(),
        &pool.Make<CDeletePermByResourceID>(resourceID),
        &pool.Make<CDeletePermByOwnerID>(resourceID),
        &ownContacts,
        &pool.Make<CDeleteLinkedEventsByContactIDs>(&contacts),
        &pool.Make<CDeleteContactSendToAddrByContactIDs>(&contacts),
        &pool.Make<CDeleteContactsByContactIDs>(&contacts),
        &pool.Make<CDeleteResourceByResourceID>(resourceID),
    };
    // Only queues: the caller runs the write, and must keep the pool until then, since the write
    // holds bare pointers to the commands.
    for (ITransactedCommand* step : steps) write.Add(*step);
}

}  // namespace

// ---- frame helpers ----

template <class C>
C& COLEDBImpl::Prepared(PreparedQuery query)
{
    // The cast is unchecked: C must be the class that stands at this index of the prepared list.
    // The command is shared by all callers, so its parameters may be set and its rows read only
    // under the store's lock.
    return static_cast<C&>(*m_prepared[static_cast<size_t>(query)]);
}

// The common end of nearly every read. For three rows with all set, onRow runs three times, the
// third MoveNext gives a success code other than S_OK, and the answer is true. The row lives in
// the command's own fields and the next fetch writes over it, so onRow must copy what it wants to
// keep.
template <class C, class OnRow>
bool COLEDBImpl::Walk(C& command, HRESULT opened, bool all, OnRow onRow)
{
    // Set up before the result is looked at, so that a failed execution is closed as well.
    RowsetCloser closer{command};
    if (FAILED(opened)) Raise(opened);
    HRESULT hr = command.MoveFirst();
    if (FAILED(hr)) Raise(hr);
    // A success code other than S_OK means that there is no row: this is the one way to false, as
    // a failure has raised by now.
    if (hr != S_OK) return false;
    while (hr == S_OK) {
        onRow(command);
        // A single-row read leaves with hr still S_OK, so the check after the loop raises nothing.
        // Further rows that match are not fetched.
        if (!all) break;
        hr = command.MoveNext();
    }
    // A list cut short by a failed fetch is not the whole list.
    if (FAILED(hr)) Raise(hr);
    return true;
}

// One name gives both the class and the index, so that the cast in Prepared and the position in
// the list cannot drift apart. The macro is undefined again after the last read.
#define QD_PREPARED(Class) Prepared<Class>(PreparedQuery::Class)

namespace {
// A row callback for Walk that adds the id in one column to the caller's list. It does not clear
// the list first: ids already there stay, and a caller may gather several reads in one list.
template <class C>
auto AppendID(IDVector& ids, int32_t C::*field)
{
    return [&ids, field](C& c) { ids.push_back(static_cast<uint32_t>(c.*field)); };
}
// A row callback for Walk that puts one column into the caller's variable. It runs only for a row,
// so the variable keeps its value when nothing is found.
template <class C>
auto StoreID(int32_t& out, int32_t C::*field)
{
    return [&out, field](C& c) { out = c.*field; };
}

// One read transaction over the statements of a read with child rows, so
// that the connection takes its read lock once rather than per statement
// (each take costs system calls); inside an open transaction (a batch) it
// does nothing. Made under the store's lock.
class CReadTogether {
public:
    // If BEGIN fails the read goes on without it: m_began is false, each statement takes its own
    // read lock, and the destructor commits nothing. SQLite's plain BEGIN takes no lock until the
    // first statement reads.
    CReadTogether(CDataSource& source, CSession& session)
        : m_source(source), m_began(!session.InTransaction() && SUCCEEDED(source.ExecuteDirect("BEGIN")))
    {
    }
    // Also runs when a read raises half-way, so that no transaction is left open on the shared
    // connection, where the next write's BEGIN IMMEDIATE would fail. The result of the COMMIT is
    // not looked at: nothing was written.
    ~CReadTogether()
    {
        if (m_began) m_source.ExecuteDirect("COMMIT");
    }
    // A copy would end the same transaction twice.
    CReadTogether(const CReadTogether&) = delete;
    CReadTogether& operator=(const CReadTogether&) = delete;

private:
    CDataSource& m_source;
    // True only if this object began the transaction; a batch's own must not be ended here.
    bool m_began;
};
}  // namespace

// ---- reminders ----

bool COLEDBImpl::GetAlarm(int32_t alarmID, AlarmRow& row)
{
    // Taken before the command is touched: the parameter fields belong to a command shared by
    // every thread. Enter raises if the read session is not open.
    auto lock = Enter();
    auto& alarm = QD_PREPARED(CAlarmByID);
    alarm.AlarmID = alarmID;
    // Only the columns' base part of row is assigned; its list of addresses is not touched by
    // this.
    if (!Walk(alarm, alarm.Open(m_session), false, [&](CAlarmByID& c) { static_cast<ALARMSBASE&>(row) = c; }))
        return false;
    auto& addresses = QD_PREPARED(CSendToAddrByAlarmID);
    addresses.AlarmID = alarmID;
    // Walk's answer is not used: a reminder without addresses is a complete one. The addresses are
    // added to those already in row, so the caller should pass a row with an empty list.
    Walk(addresses, addresses.Open(m_session), true,
         [&](CSendToAddrByAlarmID& c) { row.SendToAddrs.push_back(static_cast<const SENDTOADDRSBASE&>(c)); });
    return true;
}

// The pattern of all the lookups by text: take the lock, convert the key to its stored bytes, copy
// it into the parameter, run the statement. If the key does not fit, the && stops before the
// statement and the answer is false, with alarmID left as it was.
bool COLEDBImpl::GetAlarmIDByUniqueID(const std::string& uniqueID, int32_t& alarmID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CAlarmIDByUniqueID);
    return FindUnderStoredForm(uniqueID, [&](const std::string& key) {
        return CopyKey(q.UniqueID, key) &&
               Walk(q, q.Open(m_session), false, StoreID(alarmID, &CAlarmIDByUniqueID::AlarmID));
    });
}

// The item's type is bound along with its id, because AssociatedItemID alone does not say what
// kind of item it refers to.
bool COLEDBImpl::GetAlarmIDByItemAndResource(int32_t eventID, int32_t resourceID, int32_t& alarmID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CAlarmIDByItemIDAndResourceID);
    q.AssociatedItemID = eventID;
    q.AssociatedItemType = kItemTypeEvent;
    q.ScheduledForID = resourceID;
    return Walk(q, q.Open(m_session), false, StoreID(alarmID, &CAlarmIDByItemIDAndResourceID::AlarmID));
}

// False when there is no reminder at all, as with every id list that returns Walk's answer;
// compare GetUnreconciledAlarmIDs, which answers true for an empty result.
bool COLEDBImpl::GetAlarmIDs(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CAlarmsID);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CAlarmsID::AlarmID));
}

bool COLEDBImpl::GetAlarmIDsByResource(int32_t resourceID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CAlarmsIDByResourceID);
    q.ScheduledForID = resourceID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CAlarmsIDByResourceID::AlarmID));
}

bool COLEDBImpl::GetAlarmIDsByEvent(int32_t eventID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CAlarmsIDByEventID);
    q.AssociatedItemID = eventID;
    q.AssociatedItemType = kItemTypeEvent;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CAlarmsIDByEventID::AlarmID));
}

namespace {
// Runs an id-set query on the read session and appends the set in order.
template <class C>
HRESULT CollectIDs(CSession& session, IDVector& ids)
{
    // The query fills a set, so an id comes once and the ids are appended in the set's order.
    IDSet found;
    C query(&found);
    HRESULT hr = query.Execute(session);
    // Closed before the result is judged, so that a failed run gives its statement back too. The
    // caller's list is changed only after success.
    query.Close();
    if (SUCCEEDED(hr)) ids.insert(ids.end(), found.begin(), found.end());
    return hr;
}
}  // namespace

// True even when nothing was found: the caller tells by the list, and a failure raises.
bool COLEDBImpl::GetUnreconciledAlarmIDs(IDVector& ids)
{
    auto lock = Enter();
    HRESULT hr = CollectIDs<CAlarmIDsByUnreconciled>(m_session, ids);
    if (FAILED(hr)) Raise(hr);
    return true;
}

bool COLEDBImpl::GetUnreconciledEventIDs(IDVector& ids)
{
    auto lock = Enter();
    HRESULT hr = CollectIDs<CEventIDsByUnreconciled>(m_session, ids);
    if (FAILED(hr)) Raise(hr);
    return true;
}

// ---- events ----

bool COLEDBImpl::GetEvent(int32_t eventID, EventRow& row)
{
    // ReadEvent runs up to four statements, for the event and its three child tables. The read
    // transaction is begun here and not in ReadEvent, which the open procedure also calls inside a
    // transaction of its own.
    auto lock = Enter();
    CReadTogether together(m_dataSource, m_session);
    return ReadEvent(eventID, row);
}

namespace {
// Appends to into the rows of from whose EventID is id (from ascends by it).
template <class Row>
void AppendRowsOf(int32_t id, const std::vector<Row>& from, std::vector<Row>& into)
{
    // With EventIDs 3, 3, 5 in from, id 3 starts at the first row and takes two; id 4 lands on the
    // 5 and takes none. A list that is not in ascending order would make the search miss rows.
    const auto first = std::lower_bound(from.begin(), from.end(), id,
                                        [](const Row& row, int32_t key) { return row.EventID < key; });
    for (auto at = first; at != from.end() && at->EventID == id; ++at)
        into.push_back(*at);
}
}  // namespace

void COLEDBImpl::GetEvents(const IDVector& eventIDs, std::vector<EventRow>& rows)
{
    // Starting at the present end keeps every row that is there: with three rows passed in, the
    // first event found becomes rows[3].
    ReadEventsFrom(eventIDs, rows, rows.size());
}

// Starts at 0, so that the rows of an earlier read are used again as buffers. The result is the
// number of rows that are good: those from there on are left over from before and must not be read
// as this call's.
size_t COLEDBImpl::ReadEvents(const IDVector& eventIDs, std::vector<EventRow>& rows)
{
    return ReadEventsFrom(eventIDs, rows, 0);
}

size_t COLEDBImpl::ReadEventsFrom(const IDVector& eventIDs, std::vector<EventRow>& rows, size_t first)
{
    auto lock = Enter();
    CReadTogether together(m_dataSource, m_session);
    // A row is some 36 KB, most of it the unused rest of its texts: a new one
    // is zeroed and takes what the statement's row holds, each text up to
    // its terminator; one there already takes it over its earlier texts,
    // their bytes past the new terminators cleared.
    rows.reserve(std::max(rows.size(), first + eventIDs.size()));
    // The place of the next event found. It moves on only when a row was fetched, so an id without
    // an event leaves no gap, and positions in rows need not match positions in eventIDs.
    size_t next = first;
    auto& event = QD_PREPARED(CEventByID);
    for (uint32_t id : eventIDs) {
        event.EventID = static_cast<int32_t>(id);
        Walk(event, event.Open(m_session), false, [&](CEventByID& c) {
            // Grows only when no earlier row is left to write over.
            if (next == rows.size()) {
                cmddetail::CopyColumnFields(c, static_cast<EVENTSBASE&>(rows.emplace_back()));
            } else {
                EventRow& row = rows[next];
                // The lists are emptied here because the child rows are appended further down.
                // Kept is reset as well: this read does not fill it, and without the reset the
                // event would show the parts of whichever event used the row before.
                row.Attendees.clear();
                row.LinkedEvents.clear();
                row.RecurExcepts.clear();
                row.Kept.reset();
                cmddetail::CopyColumnFieldsOver(c, static_cast<EVENTSBASE&>(row));
            }
            ++next;
        });
    }
    // The child rows of all the found events in one statement a table.
    IDVector found;
    // Takes the ids from the rows actually read, so that events which were not found cost no place
    // in the child statements.
    for (size_t i = first; i < next; ++i)
        found.push_back(static_cast<uint32_t>(rows[i].EventID));
    // Ascending ids make the chunks ascend too, so the child rows of several statements, joined
    // end to end, keep the order that the search in AppendRowsOf needs.
    std::sort(found.begin(), found.end());
    // An id asked for twice could otherwise fall into two statements, say at places 499 and 500,
    // and its child rows would be read and then handed out twice.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<ATTENDEESBASE> attendees;
    std::vector<LINKEDEVENTSBASE> linked;
    std::vector<RECUREXCEPTSBASE> excepts;
    // Bound a few hundred to a statement (SQLite takes at most 999 parameters).
    constexpr size_t kIDsPerStatement = 500;
    // One reader for the three child tables: the tag carries only the command's type, and the type
    // of the row kept is taken from the vector passed in.
    const auto readChildren = [&](auto tag, auto& into) {
        using C = typename decltype(tag)::type;
        using Row = typename std::decay_t<decltype(into)>::value_type;
        // For 1200 events this runs three statements, over ids 0 to 499, 500 to 999 and 1000 to
        // 1199. With no event found it runs none.
        for (size_t from = 0; from < found.size(); from += kIDsPerStatement) {
            const auto to = std::min(found.size(), from + kIDsPerStatement);
            // A new command for each chunk, as Create builds it for just the ids of that chunk. It
            // must be created before Run.
            C command;
            HRESULT hr = command.Create(m_session, IDVector(found.begin() + static_cast<std::ptrdiff_t>(from),
                                                            found.begin() + static_cast<std::ptrdiff_t>(to)));
            if (FAILED(hr)) Raise(hr);
            Walk(command, command.Run(), true, [&](auto& c) { into.push_back(static_cast<const Row&>(c)); });
        }
    };
    readChildren(std::type_identity<CAttendeesByEventIDs>(), attendees);
    readChildren(std::type_identity<CLinkedEventsByEventIDs>(), linked);
    readChildren(std::type_identity<CRecurExceptsByEventIDs>(), excepts);
    // The child rows are copied and not moved out, so if the caller asked for one event twice,
    // both its rows get the full lists.
    for (size_t i = first; i < next; ++i) {
        EventRow& row = rows[i];
        AppendRowsOf(row.EventID, attendees, row.Attendees);
        AppendRowsOf(row.EventID, linked, row.LinkedEvents);
        AppendRowsOf(row.EventID, excepts, row.RecurExcepts);
    }
    return next;
}

bool COLEDBImpl::ReadEvent(int32_t eventID, EventRow& row)
{
    // Cleared first, so an event that does not exist leaves empty columns and not those of the
    // row's last use. It also gives the copy below zeroed texts to write into, as it takes each
    // text only up to its terminator.
    static_cast<EVENTSBASE&>(row) = EVENTSBASE{};
    auto& event = QD_PREPARED(CEventByID);
    event.EventID = eventID;
    if (!Walk(event, event.Open(m_session), false,
              [&](CEventByID& c) { cmddetail::CopyColumnFields(c, static_cast<EVENTSBASE&>(row)); }))
        return false;
    // Each child rowset is read to its end and closed before the next opens. The rows are
    // appended: unlike ReadEventsFrom this does not empty the three lists, which is up to the
    // caller.
    auto& attendees = QD_PREPARED(CAttendeesByEventID);
    attendees.EventID = eventID;
    Walk(attendees, attendees.Open(m_session), true,
         [&](CAttendeesByEventID& c) { row.Attendees.push_back(static_cast<const ATTENDEESBASE&>(c)); });
    auto& linked = QD_PREPARED(CLinkedEventsByEventID);
    linked.EventID = eventID;
    Walk(linked, linked.Open(m_session), true,
         [&](CLinkedEventsByEventID& c) { row.LinkedEvents.push_back(static_cast<const LINKEDEVENTSBASE&>(c)); });
    auto& excepts = QD_PREPARED(CRecurExceptsByEventID);
    excepts.EventID = eventID;
    Walk(excepts, excepts.Open(m_session), true,
         [&](CRecurExceptsByEventID& c) { row.RecurExcepts.push_back(static_cast<const RECUREXCEPTSBASE&>(c)); });
    return true;
}

bool COLEDBImpl::GetEventIDByUniqueID(const std::string& uniqueID, int32_t& eventID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CEventIDByUniqueID);
    return FindUnderStoredForm(uniqueID, [&](const std::string& key) {
        return CopyKey(q.EventUniqueID, key) &&
               Walk(q, q.Open(m_session), false, StoreID(eventID, &CEventIDByUniqueID::EventID));
    });
}

// Both ends go to the statement as they are; which events lie in the range is decided there and
// not in this code.
bool COLEDBImpl::GetEventIDsStartingInRange(const TimeRange& range, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CEventsIDStartTimeInRange);
    q.m_RangeStart = Seconds(range.start);
    q.m_RangeEnd = Seconds(range.end);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CEventsIDStartTimeInRange::EventID));
}

bool COLEDBImpl::GetEventIDsInRange(const TimeRange& range, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CEventsIDRangeOfEvents);
    q.m_RangeStart = Seconds(range.start);
    q.m_RangeEnd = Seconds(range.end);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CEventsIDRangeOfEvents::EventID));
}

bool COLEDBImpl::GetEventIDsOfResourcesInRange(const TimeRange& range, const IDVector& nameIDs, IDVector& ids)
{
    // Decided before the lock is taken, so an empty list of names gives false even while the store
    // is closed, where any other call would raise.
    if (nameIDs.empty()) return false;
    // The names are bound, a few hundred to a statement (SQLite takes at
    // most 999 parameters); the events of several statements are merged.
    constexpr size_t kNamesPerStatement = 500;
    auto lock = Enter();
    // An event of two names that fall into different statements would be returned by both; the set
    // keeps it once.
    IDSet merged;
    // 1200 names make statements of 500, 500 and 200; the std::min below ends the last one at the
    // end of the list.
    for (size_t first = 0; first < nameIDs.size(); first += kNamesPerStatement) {
        const auto from = nameIDs.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = nameIDs.begin() + static_cast<std::ptrdiff_t>(std::min(nameIDs.size(), first + kNamesPerStatement));
        CEventsIDByResourcesInRange q;
        HRESULT hr = q.Create(m_session, IDVector(from, to));
        if (FAILED(hr)) Raise(hr);
        q.m_RangeStart = Seconds(range.start);
        q.m_RangeEnd = Seconds(range.end);
        // Up to 500 names need one statement, so its rows go straight to the caller in the order
        // it yields them, and the loop ends on its first turn. Only a longer list goes through the
        // set, and then comes out in the set's order.
        if (nameIDs.size() <= kNamesPerStatement)
            return Walk(q, q.Run(), true, AppendID(ids, &CEventsIDByResourcesInRange::EventID));
        Walk(q, q.Run(), true, [&](CEventsIDByResourcesInRange& c) { merged.insert(static_cast<uint32_t>(c.EventID)); });
    }
    // Appended only after every statement has succeeded: a failure in the second one raises with
    // ids unchanged.
    ids.insert(ids.end(), merged.begin(), merged.end());
    return !merged.empty();
}

// The same steps as CollectIDs, written out because the query needs its key set between
// construction and Execute. The answer is true even when the name has no events.
bool COLEDBImpl::GetEventIDsByResource(int32_t resourceID, IDVector& ids)
{
    auto lock = Enter();
    IDSet found;
    CEventsIDByResourceID q(&found);
    q.ResourceID = resourceID;
    HRESULT hr = q.Execute(m_session);
    q.Close();
    if (FAILED(hr)) Raise(hr);
    ids.insert(ids.end(), found.begin(), found.end());
    return true;
}

bool COLEDBImpl::GetAllEventIDs(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CEventIDs);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CEventIDs::EventID));
}

// ---- names ----

bool COLEDBImpl::GetResource(int32_t resourceID, ResourceRow& row)
{
    auto lock = Enter();
    auto& name = QD_PREPARED(CResourceByID);
    // The command is also the row buffer and still holds the last name read. It is cleared before
    // the key is set, so that the clearing cannot wipe the key.
    static_cast<RESOURCESBASE&>(name) = RESOURCESBASE{};
    name.ResourceID = resourceID;
    if (!Walk(name, name.Open(m_session), false, [&](CResourceByID& c) { static_cast<RESOURCESBASE&>(row) = c; }))
        return false;
    // A name without a server may have a record of the one it had, kept in the table of sent
    // changes under a kind of its own, with the name's id as text for its key. GetSentChanges
    // takes the lock again, which the recursive lock allows.
    if (row.ServerName[0] == '\0') {
        std::vector<std::string> former;
        GetSentChanges(kFormerServerOfNameKind, std::to_string(resourceID), std::string(), former);
        // Three outcomes: no record leaves FormerServerNotKnown false and FormerServer as it was;
        // the marker sets the flag alone; any other text is the former server. Only the first
        // record counts.
        row.FormerServerNotKnown = !former.empty() && former.front() == kFormerServerNotKnown;
        if (!former.empty() && !row.FormerServerNotKnown)
            row.FormerServer = former.front();
    }
    auto append = [&](auto& c) { row.GroupMembers.push_back(static_cast<const GROUPMEMBERSBASE&>(c)); };
    // The one list holds two things: for a group its members, for any other name the groups that
    // it is a member of. Code that reads or stores GroupMembers must look at ResourceType first.
    if (row.ResourceType == kGroupType) {
        auto& members = QD_PREPARED(CGroupMembersByGroupID);
        members.GroupID = resourceID;
        Walk(members, members.Open(m_session), true, append);
    } else {
        auto& groups = QD_PREPARED(CGroupsByMemberID);
        groups.MemberID = resourceID;
        Walk(groups, groups.Open(m_session), true, append);
    }
    return true;
}

void COLEDBImpl::GetResources(const IDVector& resourceIDs, std::vector<ResourceRow>& rows)
{
    auto lock = Enter();
    // One read transaction for all: each statement alone would begin and end
    // its own.
    CReadTogether together(m_dataSource, m_session);
    for (uint32_t id : resourceIDs) {
        // A new row for each id, since GetResource appends to the member list and would otherwise
        // pile the groups of one name onto the next. An id without a name is passed over, so rows
        // may get fewer entries than there are ids.
        ResourceRow row{};
        if (GetResource(static_cast<int32_t>(id), row))
            rows.push_back(std::move(row));
    }
}

bool COLEDBImpl::GetResourceIDByNameAndServer(const std::string& name, const std::string& serverName,
                                              int32_t& resourceID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CResourcesIDByNameAndServer);
    return FindUnderStoredForm(name, serverName, [&](const std::string& key1, const std::string& key2) {
        // Both keys must fit before the statement runs. If only the first does, its buffer is
        // already changed, which does not matter, as every call writes both again.
        return CopyKey(q.ResourceName, key1) && CopyKey(q.ServerName, key2) &&
               Walk(q, q.Open(m_session), false, StoreID(resourceID, &CResourcesIDByNameAndServer::ResourceID));
    });
}

// Without a server the name may match several rows; the first that the statement yields is taken.
bool COLEDBImpl::GetResourceIDByName(const std::string& name, int32_t& resourceID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CResourcesIDByName);
    return FindUnderStoredForm(name, [&](const std::string& key) {
        return CopyKey(q.ResourceName, key) &&
               Walk(q, q.Open(m_session), false, StoreID(resourceID, &CResourcesIDByName::ResourceID));
    });
}

bool COLEDBImpl::GetRealResourceIDs(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CRealResourcesID);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CRealResourcesID::ResourceID));
}

bool COLEDBImpl::GetRealResourceIDsNotOfType(int32_t resourceType, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CRealResourcesIDByNotType);
    q.ResourceType = resourceType;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CRealResourcesIDByNotType::ResourceID));
}

bool COLEDBImpl::GetRealResourceIDsOfType(int32_t resourceType, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CRealResourcesIDByType);
    q.ResourceType = resourceType;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CRealResourcesIDByType::ResourceID));
}

bool COLEDBImpl::GetRealResourceIDsByServer(int32_t serverID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CRealResourcesIDByServerID);
    q.ServerID = serverID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CRealResourcesIDByServerID::ResourceID));
}

// The query GetResource uses for a group, but giving only the members' ids. False may mean an
// empty group or no such group: the two are not told apart.
bool COLEDBImpl::GetGroupMembers(int32_t groupID, IDVector& memberIDs)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CGroupMembersByGroupID);
    q.GroupID = groupID;
    return Walk(q, q.Open(m_session), true, AppendID(memberIDs, &CGroupMembersByGroupID::MemberID));
}

bool COLEDBImpl::GetGroupsOfMember(int32_t memberID, IDVector& groupIDs)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CGroupsByMemberID);
    q.MemberID = memberID;
    return Walk(q, q.Open(m_session), true, AppendID(groupIDs, &CGroupsByMemberID::GroupID));
}

// ---- permissions ----

bool COLEDBImpl::GetPermission(int32_t permissionID, PERMISSIONSBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CPermByID);
    q.PermissionID = permissionID;
    return Walk(q, q.Open(m_session), false, [&](CPermByID& c) { row = c; });
}

bool COLEDBImpl::GetPermissionIDByOwnerAndResource(int32_t ownerID, int32_t resourceID, int32_t& permissionID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CPermIDByOwnerAndResource);
    q.OwnerID = ownerID;
    q.ResourceID = resourceID;
    return Walk(q, q.Open(m_session), false, StoreID(permissionID, &CPermIDByOwnerAndResource::PermissionID));
}

bool COLEDBImpl::GetPermissionIDsForOwner(int32_t ownerID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CPermIDForOwner);
    q.OwnerID = ownerID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CPermIDForOwner::PermissionID));
}

// One statement takes all three ids, and its rows are added to the caller's list as they come;
// false when there are none.
bool COLEDBImpl::GetPermissionSummaryForUser(int32_t resourceID1, int32_t resourceID2, int32_t resourceID3,
                                             std::vector<PERMSUMMARY>& rows)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CPermSummaryForUser);
    q.m_ResourceID1 = resourceID1;
    q.m_ResourceID2 = resourceID2;
    q.m_ResourceID3 = resourceID3;
    return Walk(q, q.Open(m_session), true,
                [&](CPermSummaryForUser& c) { rows.push_back(static_cast<const PERMSUMMARY&>(c)); });
}

// ---- servers ----

bool COLEDBImpl::GetServer(int32_t serverID, ServerRow& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CServerByID);
    q.ServerID = serverID;
    if (!Walk(q, q.Open(m_session), false, [&](CServerByID& c) { static_cast<SERVERSBASE&>(row) = c; }))
        return false;
    // This helper returns its failure as a code, for the data upgrade's sake, so the code is
    // turned back into an exception here, as the other slots raise theirs.
    HRESULT hr = ReadServerNotifications(serverID, row.Notifications);
    if (FAILED(hr)) Raise(hr);
    return true;
}

// Takes the lock before the try block, so a store that is not open still raises, while a failing
// statement comes back as its code.
HRESULT COLEDBImpl::ReadServerNotifications(int32_t serverID, std::vector<NotificationRow>& notifications)
{
    auto lock = Enter();
    // The notifications are read whole first: the recipient query runs on the
    // same connection and must not interleave with this rowset's fetches.
    std::vector<NotificationRow> found;
    try {
        auto& q = QD_PREPARED(CNotificationsByServerID);
        q.ServerID = serverID;
        // Each row becomes a new entry in found with an empty list of recipients; the loop below
        // fills the lists, once this rowset is closed.
        Walk(q, q.Open(m_session), true, [&](CNotificationsByServerID& c) {
            found.emplace_back();
            static_cast<NOTIFICATIONSBASE&>(found.back()) = c;
        });
        auto& recipients = QD_PREPARED(CRecipientsByNotificationID);
        for (NotificationRow& entry : found) {
            // The same prepared command serves each notification in turn. Walk has closed its
            // rowset before the next id is set.
            recipients.NotificationID = entry.NotificationID;
            Walk(recipients, recipients.Open(m_session), true, [&](CRecipientsByNotificationID& c) {
                entry.Recipients.push_back(static_cast<const RECIPIENTSBASE&>(c));
            });
        }
    } catch (const COledb_error& error) {
        return error.GetResult();
    }
    // Reached only when everything was read: after a failure the caller's list has nothing of this
    // server, not half of it.
    for (NotificationRow& entry : found) notifications.push_back(std::move(entry));
    return S_OK;
}

bool COLEDBImpl::GetServerIDs(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CServersID);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CServersID::ServerID));
}

bool COLEDBImpl::GetServerIDByName(const std::string& serverName, int32_t& serverID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CServerIDByName);
    return FindUnderStoredForm(serverName, [&](const std::string& key) {
        return CopyKey(q.ServerName, key) &&
               Walk(q, q.Open(m_session), false, StoreID(serverID, &CServerIDByName::ServerID));
    });
}

bool COLEDBImpl::CountServers(int32_t& count)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCountServers);
    // Set before the query, so that a count is returned even if no row comes. The answer is true
    // either way, and a failure raises.
    count = 0;
    Walk(q, q.Open(m_session), false, StoreID(count, &CCountServers::m_Count));
    return true;
}

// ---- categories and custom fields ----

bool COLEDBImpl::GetCategory(int32_t categoryID, CATEGORIESBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryByID);
    // The buffer still holds the last category read. Clearing comes before the key is set;
    // GetLabel and GetKeyword do the same.
    static_cast<CATEGORIESBASE&>(q) = CATEGORIESBASE{};
    q.CategoryID = categoryID;
    return Walk(q, q.Open(m_session), false, [&](CCategoryByID& c) { row = c; });
}

bool COLEDBImpl::GetCategoryIDByNameAndServer(const std::string& categoryName, const std::string& serverName,
                                              int32_t& categoryID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryIDByNameAndServer);
    return FindUnderStoredForm(categoryName, serverName, [&](const std::string& key1, const std::string& key2) {
        return CopyKey(q.CategoryName, key1) && CopyKey(q.ServerName, key2) &&
               Walk(q, q.Open(m_session), false, StoreID(categoryID, &CCategoryIDByNameAndServer::CategoryID));
    });
}

bool COLEDBImpl::GetCategoryIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName,
                                                  int32_t& categoryID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryIDByUniqueIDAndServer);
    // A number needs no conversion and cannot fail to fit, so it is set outside the callback; only
    // the server name goes through the key conversion.
    q.UniqueID = uniqueID;
    return FindUnderStoredForm(serverName, [&](const std::string& key) {
        return CopyKey(q.ServerName, key) &&
               Walk(q, q.Open(m_session), false, StoreID(categoryID, &CCategoryIDByUniqueIDAndServer::CategoryID));
    });
}

// With no server given, the same number may stand for categories of several servers; the first row
// is taken. The label and keyword lookups by number alone work the same way.
bool COLEDBImpl::GetCategoryIDByUniqueID(int32_t uniqueID, int32_t& categoryID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryIDByUniqueID);
    q.UniqueID = uniqueID;
    return Walk(q, q.Open(m_session), false, StoreID(categoryID, &CCategoryIDByUniqueID::CategoryID));
}

bool COLEDBImpl::GetCategoryIDsByServer(int32_t serverID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryIDsByServerID);
    q.ServerID = serverID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CCategoryIDsByServerID::CategoryID));
}

bool COLEDBImpl::GetCategoryIDsWithoutServer(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCategoryIDsNoServer);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CCategoryIDsNoServer::CategoryID));
}

// Number, type and server together name a custom field, the same three values that
// DeleteCustomField takes. This form finds the server by its name, the next one by its id.
bool COLEDBImpl::GetCustomFieldByNumberAndServerName(int16_t fieldNumber, int16_t fieldType,
                                                     const std::string& serverName, CUSTOMFIELDSBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCustomFieldByNumberAndServerName);
    q.FieldNumber = fieldNumber;
    q.FieldType = fieldType;
    return FindUnderStoredForm(serverName, [&](const std::string& key) {
        return CopyKey(q.ServerName, key) &&
               Walk(q, q.Open(m_session), false, [&](CCustomFieldByNumberAndServerName& c) { row = c; });
    });
}

bool COLEDBImpl::GetCustomFieldByNumberAndServerID(int16_t fieldNumber, int16_t fieldType, int32_t serverID,
                                                   CUSTOMFIELDSBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CCustomFieldByNumberAndServerID);
    q.FieldNumber = fieldNumber;
    q.FieldType = fieldType;
    q.ServerID = serverID;
    return Walk(q, q.Open(m_session), false, [&](CCustomFieldByNumberAndServerID& c) { row = c; });
}

// ---- contacts ----

bool COLEDBImpl::GetContact(int32_t contactID, ContactRow& row)
{
    auto lock = Enter();
    auto& contact = QD_PREPARED(CContactByID);
    contact.ContactID = contactID;
    // A found row overwrites every column, so the row is cleared only when
    // there is none.
    if (!Walk(contact, contact.Open(m_session), false, [&](CContactByID& c) {
            static_cast<CONTACTSBASE&>(row) = c;
            // A contact without a category has NULL in the column; callers get 0 for it.
            if (c.m_CategoryIDStatus == DBSTATUS_S_ISNULL) row.CategoryID = 0;
        })) {
        static_cast<CONTACTSBASE&>(row) = CONTACTSBASE{};
        return false;
    }
    // Runs only for a contact that exists. The links are added to those already in row, so the
    // caller should pass a row with an empty list.
    auto& linked = QD_PREPARED(CLinkedEventsByContactID);
    linked.ContactID = contactID;
    Walk(linked, linked.Open(m_session), true,
         [&](CLinkedEventsByContactID& c) { row.LinkedEvents.push_back(static_cast<const LINKEDEVENTSBASE&>(c)); });
    return true;
}

void COLEDBImpl::GetContacts(const IDVector& contactIDs, const std::function<void(const ContactRow&)>& onRow)
{
    // Bound a few hundred to a statement (SQLite takes at most 999
    // parameters), each id once.
    constexpr size_t kIDsPerStatement = 500;
    // A copy, as the caller's list must stay as it is. Once it is sorted, onRow gets the contacts
    // in ascending id order and not in the order asked for; ids without a contact are left out
    // without notice.
    IDVector ids(contactIDs);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return;
    auto lock = Enter();
    // The lock and this transaction last through every call of onRow. SQLite does not nest
    // transactions, so outside a batch a write slot called from onRow could not begin its own.
    CReadTogether together(m_dataSource, m_session);
    // The command is its own row buffer (some 100 KB): one for every statement.
    auto contacts = std::make_unique<CContactsByIDs>();
    std::vector<LINKEDEVENTSBASE> links;
    for (size_t first = 0; first < ids.size(); first += kIDsPerStatement) {
        const IDVector chunk(ids.begin() + static_cast<std::ptrdiff_t>(first),
                             ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), first + kIDsPerStatement)));
        // Used again for each chunk: links of an earlier chunk would be given out again if they
        // stayed.
        links.clear();
        // The links of the whole chunk are read and their rowset closed before the contacts'
        // rowset opens, so that the two do not interleave on the one connection.
        CLinkedEventsByContactIDs linked;
        HRESULT hr = linked.Create(m_session, chunk);
        if (FAILED(hr)) Raise(hr);
        Walk(linked, linked.Run(), true,
             [&](CLinkedEventsByContactIDs& c) { links.push_back(static_cast<const LINKEDEVENTSBASE&>(c)); });
        hr = contacts->Create(m_session, chunk);
        if (FAILED(hr)) Raise(hr);
        // Both reads ascend by contact: each row takes the links of its id.
        size_t link = 0;
        // Walks both lists in step. With links for contacts 4, 4, 9 and rows 4, 7, 9, the first
        // row takes two links, the second none, the third the last one. Links of a contact that
        // has no row are stepped over. The position never goes back, so both orders must ascend.
        Walk(*contacts, contacts->Run(), true, [&](CContactsByIDs& c) {
            if (c.m_CategoryIDStatus == DBSTATUS_S_ISNULL) c.CategoryID = 0;
            // The buffer is the same object for every row, so the links of the contact before must
            // go first.
            c.LinkedEvents.clear();
            while (link < links.size() && links[link].ContactID < c.ContactID) ++link;
            for (; link < links.size() && links[link].ContactID == c.ContactID; ++link)
                c.LinkedEvents.push_back(links[link]);
            // What onRow gets is the command's own buffer, and the next fetch writes over it; a
            // contact to be kept must be copied.
            onRow(c);
        });
    }
}

bool COLEDBImpl::GetContactIDByUniqueID(const std::string& uniqueID, int32_t& contactID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CContactIDByUniqueID);
    return FindUnderStoredForm(uniqueID, [&](const std::string& key) {
        return CopyKey(q.UniqueID, key) &&
               Walk(q, q.Open(m_session), false, StoreID(contactID, &CContactIDByUniqueID::ContactID));
    });
}

bool COLEDBImpl::GetUnreconciledContactIDs(IDVector& ids)
{
    auto lock = Enter();
    HRESULT hr = CollectIDs<CContactIDsByUnreconciled>(m_session, ids);
    if (FAILED(hr)) Raise(hr);
    return true;
}

// For the data upgrade; unlike GetUnreconciledContactIDs it answers false when there are no
// contacts.
bool COLEDBImpl::GetAllContactIDs(IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CContactIDs);
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CContactIDs::ContactID));
}

// The IN-list reads: nothing runs for an empty set.
#define QD_CONTACT_SET_READ(Slot, Command)                                                    \
    bool COLEDBImpl::Slot(const IDSet& ownerIDs, IDVector& ids)                               \
    {                                                                                         \
        if (ownerIDs.empty()) return false;                                                   \
        auto lock = Enter();                                                                  \
        Command q(&ownerIDs);                                                                 \
        return Walk(q, q.Execute(m_session), true, AppendID(ids, &Command::ContactID));       \
    }
// The same read with one more parameter, set after the command is built and before it runs. It
// comes first in the slot's argument list.
#define QD_CONTACT_SET_READ_WITH(Slot, Command, Type, Field)                                  \
    bool COLEDBImpl::Slot(Type value, const IDSet& ownerIDs, IDVector& ids)                   \
    {                                                                                         \
        if (ownerIDs.empty()) return false;                                                   \
        auto lock = Enter();                                                                  \
        Command q(&ownerIDs);                                                                 \
        q.Field = value;                                                                      \
        return Walk(q, q.Execute(m_session), true, AppendID(ids, &Command::ContactID));       \
    }

// Each line makes one whole member function. The command keeps a pointer to the caller's set,
// which lasts as long as the call. These statements are built for the set given and so are not in
// the prepared list.
QD_CONTACT_SET_READ(GetContactIDsOfOwners, CAllContactIDsByResourceIDs)
QD_CONTACT_SET_READ(GetPublicContactIDs, CContactIDsByResourceIDs)
QD_CONTACT_SET_READ(GetMarkedPublicContactIDs, CMarkedContactIDsByResourceIDs)
QD_CONTACT_SET_READ(GetPrivateContactIDs, CPrivateContactIDsByResourceIDs)
QD_CONTACT_SET_READ(GetMarkedPrivateContactIDs, CPrivateMarkedContactIDsByResourceIDs)
QD_CONTACT_SET_READ_WITH(GetPublicContactIDsInCategory, CContactIDsInCategoryIDByResourceIDs, int32_t, CategoryID)
QD_CONTACT_SET_READ_WITH(GetPrivateContactIDsInCategory, CPrivateContactIDsInCategoryIDByResourceIDs, int32_t,
                         CategoryID)
QD_CONTACT_SET_READ_WITH(GetUnreconciledContactIDsOfOwners, CUnreconciledContactIDsByResourceIDs, int16_t,
                         Reconciled)

#undef QD_CONTACT_SET_READ
#undef QD_CONTACT_SET_READ_WITH

bool COLEDBImpl::GetContactUIDRevsOfOwners(const IDSet& ownerIDs, std::vector<CONTACTSUIDREV>& rows)
{
    if (ownerIDs.empty()) return false;
    auto lock = Enter();
    // A row is 268 bytes: the vector takes room for all of them at once (by
    // the ids, counted first) instead of copying itself as it grows.
    IDVector ids;
    // Runs a query of ids alone to learn the number of rows. The lock is held over both
    // statements, so no other thread can change the contacts between them; even a wrong count
    // would only cost time, as reserve sets room and not size.
    CAllContactIDsByResourceIDs count(&ownerIDs);
    Walk(count, count.Execute(m_session), true, AppendID(ids, &CAllContactIDsByResourceIDs::ContactID));
    rows.reserve(rows.size() + ids.size());
    CContactUIDRevsByResourceIDs q(&ownerIDs);
    return Walk(q, q.Execute(m_session), true,
                [&](CContactUIDRevsByResourceIDs& c) { rows.push_back(static_cast<const CONTACTSUIDREV&>(c)); });
}

bool COLEDBImpl::GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow)
{
    if (contactIDs.empty()) return false;
    // A run of near ids (none further than kGap from the one before) is read
    // as one range, passing over the rows between, where it is dense: at
    // least kRunIDs ids and at least half the range's rows asked for. Other
    // ids go by an IN-list of up to kListIDs, read before the next range so
    // that the rows still come in id order: a range over scattered ids steps
    // over nearly every row, and one statement per lone id costs far more
    // than a row of a list.
    constexpr uint32_t kGap = 16;
    constexpr size_t kRunIDs = 32;
    constexpr size_t kListIDs = 5000;
    auto lock = Enter();
    bool any = false;
    // The rows are 2 KB each: the caller reads them where they were fetched.
    const auto take = [&](auto& c) {
        // A range also yields the contacts between the wanted ids, and they are dropped here. For
        // the rows of an IN-list the test has no effect.
        if (contactIDs.count(static_cast<uint32_t>(c.ContactID)) == 0) return;
        if (c.m_CategoryIDStatus == DBSTATUS_S_ISNULL) c.CategoryID = 0;
        any = true;
        onRow(c);
    };
    IDSet scattered;
    // Reads the ids gathered so far and empties the set for the next lot. It is called when the
    // set is full, before a range and once at the end; without the last call the ids after the
    // final range would be missing.
    const auto readScattered = [&] {
        if (scattered.empty()) return;
        CContactListInfosByIDs q(&scattered);
        Walk(q, q.Execute(m_session), true, [&](CContactListInfosByIDs& c) { take(c); });
        scattered.clear();
    };
    // One command for all ranges: only its two bounds change, and Walk closes it after each run.
    CContactListInfosInRange range;
    for (auto first = contactIDs.begin(); first != contactIDs.end();) {
        auto last = first;
        size_t count = 1;
        // Extends the run while the next id is near enough. From ids 10, 12, 40 it takes 10 and
        // 12, a step of 2, and stops at 40, a step of 28, with count 2 and last at 12. Ids ascend
        // in the set, so the unsigned difference cannot wrap.
        for (auto next = std::next(last); next != contactIDs.end() && *next - *last <= kGap; ++next, ++count)
            last = next;
        const auto end = std::next(last);
        // 40 ids from 100 to 179 span 80 rows: 2 * 40 reaches 80, so they are read as a range;
        // were the last one 180, the span of 81 would send them to the list. The sums are done in
        // 64 bits because last - first + 1 could wrap to 0 in 32.
        if (count >= kRunIDs && 2 * static_cast<uint64_t>(count) >= uint64_t{*last} - *first + 1) {
            readScattered();
            range.m_First = static_cast<int32_t>(*first);
            range.m_Last = static_cast<int32_t>(*last);
            Walk(range, range.Open(m_session), true, [&](CContactListInfosInRange& c) { take(c); });
        } else {
            // A run that is too short or too thin joins the ids already waiting, so that many
            // small runs share one statement. As ids come in ascending order, the hint at the end
            // spares the search for the place.
            for (auto id = first; id != end; ++id) {
                scattered.insert(scattered.end(), *id);
                if (scattered.size() == kListIDs) readScattered();
            }
        }
        first = end;
    }
    readScattered();
    // Tells whether any contact was handed to onRow, not whether all the ids were found.
    return any;
}

bool COLEDBImpl::GetContactListInfosOfOwners(const IDSet& ownerIDs,
                                             const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow)
{
    if (ownerIDs.empty()) return false;
    auto lock = Enter();
    CContactListInfosByResourceIDs q(&ownerIDs);
    return Walk(q, q.Execute(m_session), true, [&](CContactListInfosByResourceIDs& c) {
        if (c.m_CategoryIDStatus == DBSTATUS_S_ISNULL) c.CategoryID = 0;
        // The row passed is the command's buffer and holds good only during the call. The private
        // flag is a column of this query, given as a separate argument because CONTACTSLISTINFO is
        // all that the callback's row type shows.
        onRow(c, c.m_Private != 0);
    });
}

// ---- labels and keywords ----

bool COLEDBImpl::GetLabel(int32_t labelID, LABELSBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CLabelByID);
    static_cast<LABELSBASE&>(q) = LABELSBASE{};
    q.LabelID = labelID;
    return Walk(q, q.Open(m_session), false, [&](CLabelByID& c) { row = c; });
}

// As with categories, both texts must fit, and labelID is written only when a row is found.
bool COLEDBImpl::GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName,
                                           int32_t& labelID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CLabelIDByNameAndServer);
    return FindUnderStoredForm(labelName, serverName, [&](const std::string& key1, const std::string& key2) {
        return CopyKey(q.LabelName, key1) && CopyKey(q.ServerName, key2) &&
               Walk(q, q.Open(m_session), false, StoreID(labelID, &CLabelIDByNameAndServer::LabelID));
    });
}

bool COLEDBImpl::GetLabelIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName, int32_t& labelID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CLabelIDByUniqueIDAndServer);
    q.UniqueID = uniqueID;
    return FindUnderStoredForm(serverName, [&](const std::string& key) {
        return CopyKey(q.ServerName, key) &&
               Walk(q, q.Open(m_session), false, StoreID(labelID, &CLabelIDByUniqueIDAndServer::LabelID));
    });
}

bool COLEDBImpl::GetLabelIDByUniqueID(int32_t uniqueID, int32_t& labelID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CLabelIDByUniqueID);
    q.UniqueID = uniqueID;
    return Walk(q, q.Open(m_session), false, StoreID(labelID, &CLabelIDByUniqueID::LabelID));
}

bool COLEDBImpl::GetLabelIDsByServer(int32_t serverID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CLabelIDsByServerID);
    q.ServerID = serverID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CLabelIDsByServerID::LabelID));
}

bool COLEDBImpl::GetKeyword(int32_t keywordID, KEYWORDSBASE& row)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CKeywordByID);
    static_cast<KEYWORDSBASE&>(q) = KEYWORDSBASE{};
    q.KeywordID = keywordID;
    return Walk(q, q.Open(m_session), false, [&](CKeywordByID& c) { row = c; });
}

bool COLEDBImpl::GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                             int32_t& keywordID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CKeywordIDByNameAndServer);
    return FindUnderStoredForm(keywordName, serverName, [&](const std::string& key1, const std::string& key2) {
        return CopyKey(q.KeywordName, key1) && CopyKey(q.ServerName, key2) &&
               Walk(q, q.Open(m_session), false, StoreID(keywordID, &CKeywordIDByNameAndServer::KeywordID));
    });
}

// The server name goes through the key conversion, the number as it is; a server name too long for
// the parameter means "not found".
bool COLEDBImpl::GetKeywordIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName, int32_t& keywordID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CKeywordIDByUniqueIDAndServer);
    q.UniqueID = uniqueID;
    return FindUnderStoredForm(serverName, [&](const std::string& key) {
        return CopyKey(q.ServerName, key) &&
               Walk(q, q.Open(m_session), false, StoreID(keywordID, &CKeywordIDByUniqueIDAndServer::KeywordID));
    });
}

bool COLEDBImpl::GetKeywordIDByUniqueID(int32_t uniqueID, int32_t& keywordID)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CKeywordIDByUniqueID);
    q.UniqueID = uniqueID;
    return Walk(q, q.Open(m_session), false, StoreID(keywordID, &CKeywordIDByUniqueID::KeywordID));
}

bool COLEDBImpl::GetKeywordIDsByServer(int32_t serverID, IDVector& ids)
{
    auto lock = Enter();
    auto& q = QD_PREPARED(CKeywordIDsByServerID);
    q.ServerID = serverID;
    return Walk(q, q.Open(m_session), true, AppendID(ids, &CKeywordIDsByServerID::KeywordID));
}

#undef QD_PREPARED

// ---- writes: reminders and events ----

void COLEDBImpl::InsertAlarm(AlarmRow& row)
{
    // The pattern of every insert that draws an id: the write comes first, so it holds the lock
    // and the transaction before any command exists and goes after them all. The first command
    // puts the new id into the caller's row, and the insert then stores the row with it.
    CStoreWrite write(*this);
    CSetAlarmID next(&row);
    CInsertAlarm insert(&row);
    CInsertAddresses addresses(&row.SendToAddrs);
    write.Run({&next, &insert, &addresses});
}

void COLEDBImpl::UpdateAlarm(AlarmRow& row)
{
    CStoreWrite write(*this);
    CDeleteSendToAddrByAlarmID clear(row.AlarmID);
    CInsertAddresses addresses(&row.SendToAddrs);
    CUpdateAlarm update(row);
    // The addresses are replaced as a whole, so the delete must come before the insert, or it
    // would take the new ones too. A row passed with no addresses leaves the reminder without any.
    write.Run({&clear, &addresses, &update});
}

void COLEDBImpl::DeleteAlarm(int32_t alarmID)
{
    CStoreWrite write(*this);
    CDeleteSendToAddrByAlarmID addresses(alarmID);
    CDeleteAlarmByAlarmID alarm(alarmID);
    // Both deletes stand in one transaction: if the second fails, the addresses come back with the
    // reminder.
    write.Run({&addresses, &alarm});
}

void COLEDBImpl::InsertEvent(EventRow& row)
{
    CStoreWrite write(*this);
    // No separate command draws the id here, unlike the other inserts. The event's row goes in
    // before its child rows.
    CInsertNewEvent insert(&row);
    CInsertAttendees attendees(&row.Attendees);
    CInsertLinkedEvents linked(&row.LinkedEvents);
    CInsertRecurExcepts excepts(&row.RecurExcepts);
    // MakeKeptTable runs while this line is evaluated: the transaction has begun, but none of the
    // commands has run. A table made here therefore belongs to the same transaction and goes again
    // with a rollback.
    CReplaceKeptParts kept(kKeptOfEvent, row.EventID, row.Kept, row.Revision, MakeKeptTable(row.Kept), true);
    write.Run({&insert, &attendees, &linked, &excepts, &kept});
}

void COLEDBImpl::SetEventRevision(int32_t eventID, int32_t revision)
{
    CStoreWrite write(*this);
    CUpdateRevision update;
    update.EventID = eventID;
    update.Revision = revision;
    // An optional without a value, as against the empty list that DeleteEvent passes: no new parts
    // are given, only the new revision. GetKeptParts shows only parts stamped with the object's
    // present revision, so the stamps have to follow when it changes.
    const std::optional<std::vector<KeptPart>> same;
    CReplaceKeptParts kept(kKeptOfEvent, eventID, same, revision, m_keptTable, false);
    // The kept parts come first, while the event's row still has its old revision.
    write.Run({&kept, &update});
}

void COLEDBImpl::SetEventReconciled(int32_t eventID, int16_t reconciled)
{
    CStoreWrite write(*this);
    CUpdateReconciled update;
    update.EventID = eventID;
    update.Reconciled = reconciled;
    write.Run({&update});
}

// Attendees, links and exceptions are each deleted and written anew from row, so row must carry
// the full lists: one left empty removes what was stored. Each delete stands before its own
// insert.
void COLEDBImpl::UpdateEvent(EventRow& row)
{
    CStoreWrite write(*this);
    CUpdateEvent update(row);
    CDeleteAttendeesByEventID clearAttendees(row.EventID);
    CInsertAttendees attendees(&row.Attendees);
    CDeleteLinkedEventsByEventID clearLinked(row.EventID);
    CInsertLinkedEvents linked(&row.LinkedEvents);
    CDeleteRecurExceptsByEventID clearExcepts(row.EventID);
    CInsertRecurExcepts excepts(&row.RecurExcepts);
    CReplaceKeptParts kept(kKeptOfEvent, row.EventID, row.Kept, row.Revision, MakeKeptTable(row.Kept), false);
    write.Run({&kept, &update, &clearAttendees, &attendees, &clearLinked, &linked, &clearExcepts, &excepts});
}

void COLEDBImpl::DeleteEvent(int32_t eventID)
{
    CStoreWrite write(*this);
    CDeleteAttendeesByEventID attendees(eventID);
    CDeleteLinkedEventsByEventID linked(eventID);
    CDeleteRecurExceptsByEventID excepts(eventID);
    CDeleteEventByEventID event(eventID);
    // A list that is there but empty: the event's parts are replaced by none. The flag m_keptTable
    // is passed as it is, since a delete has no need to make the table.
    const std::optional<std::vector<KeptPart>> none = std::vector<KeptPart>{};
    const int32_t noRevision = 0;
    CReplaceKeptParts kept(kKeptOfEvent, eventID, none, noRevision, m_keptTable, false);
    write.Run({&attendees, &linked, &excepts, &event, &kept});
}

// ---- writes: names and permissions ----

void COLEDBImpl::InsertResource(ResourceRow& row)
{
    CStoreWrite write(*this);
    CSetResourceID next(&row);
    CInsertResource insert(&row);
    CStampGroupID stamp(&row);
    CInsertGroupMembers members(&row.GroupMembers);
    // The stamp must stand between drawing the id and storing the members: earlier the group has
    // no id to give, later the member rows would already be stored with 0.
    write.Run({&next, &insert, &stamp, &members});
}

void COLEDBImpl::UpdateResource(ResourceRow& row)
{
    CStoreWrite write(*this);
    CUpdateResource update(row);
    CDeleteGroupMembersByGroupID clear(row.ResourceID);
    CInsertGroupMembers members(&row.GroupMembers);
    write.Run({&update, &clear, &members});
}

void COLEDBImpl::DeleteResource(int32_t resourceID)
{
    CStoreWrite write(*this);
    // Declared after the write, so it goes before it: the commands hand back their statements
    // while the write still holds the lock.
    CCommandPool pool;
    QueueNameDelete(write, pool, resourceID);
    write.Run();
}

void COLEDBImpl::InsertPermission(PERMISSIONSBASE& row)
{
    CStoreWrite write(*this);
    CSetPermID next(&row);
    CInsertPerm insert(&row);
    write.Run({&next, &insert});
}

void COLEDBImpl::UpdatePermission(PERMISSIONSBASE& row)
{
    CStoreWrite write(*this);
    CUpdatePerm update(row);
    write.Run({&update});
}

void COLEDBImpl::DeletePermission(int32_t permissionID)
{
    CStoreWrite write(*this);
    CDeletePermByPermID remove(permissionID);
    write.Run({&remove});
}

// ---- writes: servers ----

void COLEDBImpl::InsertServer(ServerRow& row)
{
    CStoreWrite write(*this);
    CSetServerID next(&row);
    CInsertServer insert(&row);
    write.Run({&next, &insert});
}

void COLEDBImpl::UpdateServer(ServerRow& row)
{
    CStoreWrite write(*this);
    // The entries are the server's own: stored under another id they would be
    // lost to it, or shown as another server's.
    for (NotificationRow& entry : row.Notifications) entry.ServerID = row.ServerID;
    IDVector notifications;
    // Collects the ids of the notifications stored now, before they are cleared: the recipients
    // are found only by these ids, and would stay behind without them.
    CNotificationsIDByServerID collect(&notifications);
    collect.ServerID = row.ServerID;
    CDeleteRecipsByNotificationsID recipients(&notifications);
    CDeleteNotificationsByServerID clear(row.ServerID);
    CInsertNotifications insert(&row.Notifications);
    CUpdateServer update(row);
    // Old recipients go first, then old notifications, then the new list goes in, and the server's
    // row is updated last. If any step fails, the server keeps its former notifications.
    write.Run({&collect, &recipients, &clear, &insert, &update});
}

void COLEDBImpl::DeleteServer(ServerRow& row)
{
    // The events, reminders, contacts and group rows of the server's names
    // stay: those of the names kept with names now bound to no server.
    const int32_t serverID = row.ServerID;
    CStoreWrite write(*this);
    IDVector notifications;
    IDVector names;
    CNotificationsIDByServerID collectNotifications(&notifications);
    collectNotifications.ServerID = serverID;
    CDeleteRecipsByNotificationsID recipients(&notifications);
    CDeleteNotificationsByServerID clearNotifications(serverID);
    // The names must be collected while they still carry the server's id; once unbound they could
    // not be found by it.
    CResourcesIDByServerID collectNames(&names);
    collectNames.ServerID = serverID;
    CDeletePermsByResourcesID permissions(&names);
    CDeleteUnrealResourcesByServerID unrealNames(serverID);
    CUnbindResourcesByServerID unbindNames(serverID);
    CUnbindCategoriesByServerID unbindCategories(serverID);
    CUnbindLabelsByServerID unbindLabels(serverID);
    CUnbindKeywordsByServerID unbindKeywords(serverID);
    CDeleteCustomFieldsByServerID customFields(serverID);
    CDeleteServer server(row);
    // The unreal names are deleted before the others are unbound, since both steps find their rows
    // by the server's id. Categories, labels and keywords are unbound and kept, custom fields are
    // deleted, and the server's own row goes last.
    write.Run({&collectNotifications, &recipients, &clearNotifications, &collectNames, &permissions, &unrealNames,
               &unbindNames, &unbindCategories, &unbindLabels, &unbindKeywords, &customFields, &server});
}

// ---- writes: categories and custom fields ----

void COLEDBImpl::InsertCategory(CATEGORIESBASE& row)
{
    CStoreWrite write(*this);
    CSetCategoryID next(&row);
    CInsertCategory insert(&row);
    write.Run({&next, &insert});
}

void COLEDBImpl::UpdateCategory(CATEGORIESBASE& row)
{
    CStoreWrite write(*this);
    CUpdateCategory update(row);
    write.Run({&update});
}

void COLEDBImpl::DeleteCategory(int32_t categoryID)
{
    CStoreWrite write(*this);
    CUnbindContactsByCategoryID unbind(categoryID);
    CDeleteCategoryByCategoryID remove(categoryID);
    // The contacts are released before the category goes, in one transaction, so that none is left
    // with the id of a category that no longer exists.
    write.Run({&unbind, &remove});
}

void COLEDBImpl::InsertCustomField(CUSTOMFIELDSBASE& row)
{
    CStoreWrite write(*this);
    // No id is drawn: a custom field is found by its number, type and server, which the caller has
    // set in row.
    CInsertCustomField insert(&row);
    write.Run({&insert});
}

void COLEDBImpl::UpdateCustomField(CUSTOMFIELDSBASE& row)
{
    CStoreWrite write(*this);
    CUpdateCustomField update(row);
    write.Run({&update});
}

void COLEDBImpl::DeleteCustomField(int16_t fieldNumber, int16_t fieldType, int32_t serverID)
{
    CStoreWrite write(*this);
    CDeleteCustomFieldByNumberAndServerID remove;
    remove.FieldNumber = fieldNumber;
    remove.FieldType = fieldType;
    remove.ServerID = serverID;
    write.Run({&remove});
}

// ---- writes: contacts ----

void COLEDBImpl::InsertContact(ContactRow& row)
{
    CStoreWrite write(*this);
    CSetContactID next(&row);
    CInsertContact insert(&row);
    // As in InsertEvent, the table for kept parts is made here if this contact is the first to
    // need it, inside the write's transaction.
    CReplaceKeptParts kept(kKeptOfContact, row.ContactID, row.Kept, row.Revision, MakeKeptTable(row.Kept), true);
    write.Run({&next, &insert, &kept});
}

void COLEDBImpl::SetContactRevision(int32_t contactID, int32_t revision)
{
    CStoreWrite write(*this);
    CUpdateContactRevision update;
    update.ContactID = contactID;
    update.Revision = revision;
    const std::optional<std::vector<KeptPart>> same;
    CReplaceKeptParts kept(kKeptOfContact, contactID, same, revision, m_keptTable, false);
    // In the same order as SetEventRevision, for the same reason: the parts kept for the contact
    // must follow its new revision to stay visible.
    write.Run({&kept, &update});
}

void COLEDBImpl::SetContactReconciled(int32_t contactID, int16_t reconciled)
{
    CStoreWrite write(*this);
    CUpdateContactReconciled update;
    update.ContactID = contactID;
    update.Reconciled = reconciled;
    write.Run({&update});
}

// State and revision change in one statement, so a reminder cannot be found with the one new and
// the other old.
void COLEDBImpl::SetAlarmState(int32_t alarmID, int16_t reconciled, int32_t revision)
{
    CStoreWrite write(*this);
    CUpdateAlarmState update;
    update.AlarmID = alarmID;
    update.Reconciled = reconciled;
    update.Revision = revision;
    write.Run({&update});
}

void COLEDBImpl::UpdateContact(ContactRow& row)
{
    CStoreWrite write(*this);
    CUpdateContact update(row);
    CDeleteLinkedEventsByContactID clear(row.ContactID);
    CInsertLinkedEvents linked(&row.LinkedEvents);
    CReplaceKeptParts kept(kKeptOfContact, row.ContactID, row.Kept, row.Revision, MakeKeptTable(row.Kept), false);
    // The links are replaced as a whole, the delete before the insert; row must therefore carry
    // all the links that the contact is to keep.
    write.Run({&kept, &update, &clear, &linked});
}

void COLEDBImpl::SetContactMarked(int32_t contactID, int16_t marked)
{
    CStoreWrite write(*this);
    CUpdateContactMarked update;
    update.ContactID = contactID;
    update.Marked = marked;
    write.Run({&update});
}

void COLEDBImpl::DeleteContact(int32_t contactID)
{
    CStoreWrite write(*this);
    CDeleteLinkedEventsByContactID linked(contactID);
    CDeleteContactByContactID contact(contactID);
    const std::optional<std::vector<KeptPart>> none = std::vector<KeptPart>{};
    const int32_t noRevision = 0;
    CReplaceKeptParts kept(kKeptOfContact, contactID, none, noRevision, m_keptTable, false);
    write.Run({&linked, &contact, &kept});
}

// ---- parts of servers' copies kept beside their rows ----

bool COLEDBImpl::MakeKeptTable(const std::optional<std::vector<KeptPart>>& parts)
{
    // The table is made only when there is something to put in it: with no list, or an empty one,
    // the flag is returned unchanged. Call it only while a write's transaction is open, since the
    // table and its flag are undone with that transaction.
    if (!m_keptTable && parts && !parts->empty()) {
        MakeSideTable(m_keptTable, kCreateServerKeptTable);
        const HRESULT hr = m_dataSource.ExecuteDirect(kCreateServerKeptIndex);
        if (FAILED(hr)) Raise(hr);
    }
    return m_keptTable;
}

void COLEDBImpl::AddKeptRevision(CSession& session)
{
    // Does nothing without the table, and nothing if the column is there already, so it may be
    // called again.
    if (!m_keptTable) return;
    CStatement columns;
    // Gives one row for each column of the table, with the column's name at index 1.
    HRESULT hr = columns.Prepare(session, "PRAGMA table_info(ServerKept)");
    if (FAILED(hr)) Raise(hr);
    while ((hr = columns.Step()) == S_OK)
        if (columns.Text(1) == "Revision") return;
    // The loop ends on the last column as well as on a failure; only the failure raises, since
    // adding the column after a failed look could be adding it twice.
    if (FAILED(hr)) Raise(hr);
    CStatement add;
    hr = add.Prepare(session, kAddServerKeptRevision);
    if (SUCCEEDED(hr)) hr = add.Execute();
    if (FAILED(hr)) Raise(hr);
}

void COLEDBImpl::GetKeptParts(int16_t kind, int32_t ownerID, std::vector<KeptPart>& parts)
{
    // Emptied first, so that the caller gets no parts from an earlier call when there is no table
    // or nothing matches.
    parts.clear();
    auto lock = Enter();
    if (!m_keptTable) return;
    CStatement query;
    // Only parts stamped with the revision the object has: others may be of
    // an older copy of the server's.
    HRESULT hr = query.Prepare(m_session, "SELECT Part, Bytes FROM ServerKept WHERE Kind = ? AND OwnerID = ?"
                                          " AND Revision = (" + KeptOwnerRevision(kind) + ") ORDER BY rowid");
    if (FAILED(hr)) Raise(hr);
    // The object's id is bound twice, for the parts and for the inner query of its revision. If
    // the object is gone, that query gives NULL, and in SQL nothing equals NULL, so no part is
    // returned; the same goes for parts that have no stamp.
    query.BindAll(int64_t{kind}, ownerID, ownerID);
    while ((hr = query.Step()) == S_OK) parts.push_back(KeptPart{query.Text(0), query.Text(1)});
    if (FAILED(hr)) Raise(hr);
}

void COLEDBImpl::ReplaceKeptParts(int16_t kind, int32_t ownerID, const std::vector<KeptPart>& parts)
{
    CStoreWrite write(*this);
    int32_t revision = 0;
    {
        // The revision is read inside the write's transaction, so it cannot change before the
        // parts are stamped with it. The block ends the statement before the commands run.
        CStatement owner;
        HRESULT hr = owner.Prepare(write.Session(), KeptOwnerRevision(kind));
        if (FAILED(hr)) Raise(hr);
        owner.BindAll(ownerID);
        hr = owner.Step();
        if (FAILED(hr)) Raise(hr);
        if (hr != S_OK) return;  // gone meanwhile: its parts went with it
        revision = static_cast<int32_t>(owner.Int(0));
    }
    // Always holds a value, so an empty list means that the parts stored now are removed and not
    // that they are left alone.
    const std::optional<std::vector<KeptPart>> kept = parts;
    CReplaceKeptParts replace(kind, ownerID, kept, revision, MakeKeptTable(kept), false);
    write.Run({&replace});
}

// ---- changes sent without an answer ----

namespace {
// The key of a record kept beside the rows (an unanswered send, a lock to
// give back): the bytes the rows hold (TextForOutside), as other text columns.
template <class Key>
bool CopyOutsideKey(Key& key, const std::string& uniqueID, const std::string& serverName)
{
    // For any command with both key fields, so that reading, adding and deleting a record use the
    // same bytes. False when either part does not fit; the record can then be neither stored nor
    // found.
    return CopyKey(key.UniqueID, TextForOutside(uniqueID)) && CopyKey(key.ServerName, TextForOutside(serverName));
}

bool CopySentChangeKey(CSentChangeKey& key, int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    key.Kind = kind;
    return CopyOutsideKey(key, uniqueID, serverName);
}

// A key buffer's bytes, as they are.
std::string BytesOfKey(const char* key, size_t size)
{
    // Stops at the terminator or at the buffer's end, so a key that fills its buffer completely is
    // not read past it.
    return std::string(key, strnlen(key, size));
}
}  // namespace

bool COLEDBImpl::AddSentChange(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                               const std::string& form)
{
    // Adds to the records that the key already has; ReplaceSentChanges leaves just the new one.
    return WriteSentChange(kind, uniqueID, serverName, form, false);
}

bool COLEDBImpl::ReplaceSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                    const std::string& form)
{
    return WriteSentChange(kind, uniqueID, serverName, form, true);
}

bool COLEDBImpl::WriteSentChange(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                 const std::string& form, bool replace)
{
    CStoreWrite write(*this);
    CInsertSentChange insert;
    // Tested before the table is made, so a key or form that does not fit changes nothing and
    // gives false. The form is stored as it is, without the conversion that the keys get.
    if (!CopySentChangeKey(insert, kind, uniqueID, serverName) || !CopyKey(insert.Form, form)) return false;
    // The first record of all makes the table, in the same transaction that stores the record.
    MakeSideTable(m_sentChangesTable, kCreateSentChangesTable);
    if (!replace) {
        write.Run({&insert});
        return true;
    }
    // One transaction: an end between the two would leave the key with no row.
    CDeleteSentChanges remove;
    // The answer need not be tested: the same key has just fitted the insert, which has the same
    // key fields.
    CopySentChangeKey(remove, kind, uniqueID, serverName);
    write.Run({&remove, &insert});
    return true;
}

void COLEDBImpl::MakeSideTable(bool& made, const char* create)
{
    if (made) return;
    // Runs on the connection itself and so inside whatever transaction is open there. The flag is
    // set only after success.
    const HRESULT hr = m_dataSource.ExecuteDirect(create);
    if (FAILED(hr)) Raise(hr);
    SetTableFlag(made, true);
}

void COLEDBImpl::SetTableFlag(bool& flag, bool value)
{
    // The old value is noted before it is overwritten; the flag itself counts at once, so that
    // later steps of the same transaction use the new table.
    m_madeUncommitted.emplace_back(&flag, flag);
    flag = value;
}

void COLEDBImpl::SettleMadeTables(bool committed)
{
    // Undone from the last change to the first: a flag that went false, true, false is put back to
    // true and then to its first value, false. In the other order it would end as true.
    if (!committed)
        for (auto it = m_madeUncommitted.rbegin(); it != m_madeUncommitted.rend(); ++it) *it->first = it->second;
    m_madeUncommitted.clear();
}

void COLEDBImpl::GetSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                std::vector<std::string>& forms)
{
    auto lock = Enter();
    // Without the table nothing was ever recorded, and a statement naming it would fail. The forms
    // found are added to the caller's list.
    if (!m_sentChangesTable) return;
    CSentChangesByKey q;
    if (!CopySentChangeKey(q, kind, uniqueID, serverName)) return;
    Walk(q, q.Execute(m_session), true, [&forms](CSentChangesByKey& c) { forms.emplace_back(c.Form); });
}

void COLEDBImpl::GetSentChangeServers(int16_t kind, const std::string& uniqueID, std::vector<std::string>& servers)
{
    auto lock = Enter();
    if (!m_sentChangesTable) return;
    CSentChangeServers q;
    q.Kind = kind;
    if (!CopyKey(q.UniqueID, TextForOutside(uniqueID))) return;
    Walk(q, q.Execute(m_session), true, [&servers](CSentChangeServers& c) {
        std::string server = TextOfBuffer(c.ServerName, sizeof c.ServerName);
        // Keeps each server once, also against those already in the caller's list; the servers
        // stay in the order in which they were first met.
        if (std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(std::move(server));
    });
}

void COLEDBImpl::DeleteSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    CStoreWrite write(*this);
    // The flag is read only now because the write above holds the lock that guards it.
    if (!m_sentChangesTable) return;
    CDeleteSentChanges remove;
    if (!CopySentChangeKey(remove, kind, uniqueID, serverName)) return;
    write.Run({&remove});
}

void COLEDBImpl::GetSentChangeIDs(int16_t kind, std::vector<std::string>& uniqueIDs)
{
    auto lock = Enter();
    if (!m_sentChangesTable) return;
    CSentChangeIDsByKind q;
    q.Kind = kind;
    Walk(q, q.Execute(m_session), true, [&uniqueIDs](CSentChangeIDsByKind& c) {
        // The stored bytes are turned back into the program's text, so an id from here can be
        // passed to the other calls as it is.
        uniqueIDs.push_back(TextFromOutside(std::string_view(c.UniqueID, strnlen(c.UniqueID, sizeof c.UniqueID))));
    });
}

// ---- contact locks to give back ----

bool COLEDBImpl::AddLockToGiveBack(const std::string& uniqueID, const std::string& serverName)
{
    // Before this call's own write begins, because the carrying over is a write with a transaction
    // of its own. Otherwise the lock added now would stand in the new table while the earlier ones
    // were still in the old.
    CarryOverEarlierLocks();
    CStoreWrite write(*this);
    CInsertLockToGiveBack insert;
    if (!CopyOutsideKey(insert, uniqueID, serverName)) return false;
    MakeSideTable(m_locksTable, kCreateLocksToGiveBackTable);
    write.Run({&insert});
    return true;
}

void COLEDBImpl::GetLocksToGiveBack(const std::string& serverName, std::vector<std::string>& uniqueIDs)
{
    CarryOverEarlierLocks();
    auto lock = Enter();
    // Looked at after the carrying over, which may just have made the table.
    if (!m_locksTable) return;
    CLocksToGiveBack q;
    if (!CopyKey(q.ServerName, TextForOutside(serverName))) return;
    Walk(q, q.Execute(m_session), true, [&uniqueIDs](CLocksToGiveBack& c) {
        uniqueIDs.push_back(TextOfBuffer(c.UniqueID, sizeof c.UniqueID));
    });
}

void COLEDBImpl::DeleteLockToGiveBack(const std::string& uniqueID, const std::string& serverName)
{
    CarryOverEarlierLocks();
    CStoreWrite write(*this);
    if (!m_locksTable) return;
    CDeleteLockToGiveBack remove;
    if (!CopyOutsideKey(remove, uniqueID, serverName)) return;
    write.Run({&remove});
}

void COLEDBImpl::CarryOverEarlierLocks()
{
    // Held from the look at the flag to the end of the write, so that two threads cannot both
    // carry the rows over. The write takes the recursive lock a second time.
    auto lock = Enter();
    if (!m_earlierLocksTable) return;
    CStoreWrite write(*this);
    // Those builds wrote the keys' UTF-8 bytes; a cache converted from yet
    // earlier ones by the builds just before this one may hold Windows-1252
    // rows there, which are not valid UTF-8 (TextFromSystem's reading).
    struct Key {
        std::string uniqueID;
        std::string serverName;
    };
    std::vector<Key> earlier;
    CEarlierLocksToGiveBack rows;
    // All rows are read and the rowset closed before anything is queued: SQLite refuses to drop a
    // table that a running statement still reads.
    Walk(rows, rows.Execute(write.Session()), true, [&earlier](CEarlierLocksToGiveBack& c) {
        earlier.push_back({TextFromSystem(BytesOfKey(c.UniqueID, sizeof c.UniqueID)),
                           TextFromSystem(BytesOfKey(c.ServerName, sizeof c.ServerName))});
    });
    // Made at its full size at once: the write keeps the address of each element, and a vector
    // that grew would move them. A key that does not fit the new table's field is not queued.
    std::vector<CInsertLockToGiveBack> inserts(earlier.size());
    for (size_t i = 0; i < earlier.size(); ++i)
        if (CopyOutsideKey(inserts[i], earlier[i].uniqueID, earlier[i].serverName)) write.Add(inserts[i]);
    // The table must exist before Run, which executes the inserts. With no rows to carry over it
    // is not made, and only the old table goes.
    if (!earlier.empty()) MakeSideTable(m_locksTable, kCreateLocksToGiveBackTable);
    CDropEarlierLocksToGiveBack drop;
    // Queued last, so the old rows go only after the copies are in; if an insert fails, the
    // rollback keeps the old table.
    write.Add(drop);
    write.Run();
    // Inside a batch given up, the drop goes back: the next use carries over.
    SetTableFlag(m_earlierLocksTable, false);
}

// ---- writes: labels and keywords ----

void COLEDBImpl::InsertLabel(LABELSBASE& row)
{
    CStoreWrite write(*this);
    CSetLabelID next(&row);
    CInsertLabel insert(&row);
    write.Run({&next, &insert});
}

void COLEDBImpl::UpdateLabel(LABELSBASE& row)
{
    CStoreWrite write(*this);
    CUpdateLabel update(row);
    write.Run({&update});
}

void COLEDBImpl::DeleteLabel(int32_t labelID)
{
    CStoreWrite write(*this);
    CUnbindEventsByLabelID unbind(labelID);
    CDeleteLabelByLabelID remove(labelID);
    // Events are released from the label before it goes, as contacts are in DeleteCategory, so
    // that none keeps the id of a deleted label.
    write.Run({&unbind, &remove});
}

void COLEDBImpl::InsertKeyword(KEYWORDSBASE& row)
{
    CStoreWrite write(*this);
    CSetKeywordID next(&row);
    CInsertKeyword insert(&row);
    write.Run({&next, &insert});
}

void COLEDBImpl::UpdateKeyword(KEYWORDSBASE& row)
{
    CStoreWrite write(*this);
    CUpdateKeyword update(row);
    write.Run({&update});
}

void COLEDBImpl::DeleteKeyword(int32_t keywordID)
{
    CStoreWrite write(*this);
    CUnbindEventsByKeywordID unbind(keywordID);
    CDeleteKeywordByKeywordID remove(keywordID);
    // The same order as for a label: both steps succeed or neither does, and no event is left
    // pointing to a keyword that has gone.
    write.Run({&unbind, &remove});
}
