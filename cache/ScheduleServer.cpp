// The schedule data service over the cache store: the typed gets, adds,
// updates and removes of every kind, and the key and list reads.
#include "cache/ScheduleServer.h"

#include "cache/OLEDBImpl.h"
#include "cache/SentChangeKinds.h"
#include "cache/commands/RowRecords.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/ClockSpan.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Helpers.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/StreamText.h"
#include "model/TimeRange.h"
#include "model/User.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Object words of the error texts.
constexpr const char* kNameWord = "Schedule name";
constexpr const char* kEventWord = "Schedule event";
constexpr const char* kPermissionWord = "Permissions";
constexpr const char* kServerWord = "Server";
constexpr const char* kAlarmWord = "Alarm";
constexpr const char* kCategoryWord = "Category";
constexpr const char* kCustomFieldWord = "CustomField";
constexpr const char* kContactWord = "Contact";
constexpr const char* kLabelWord = "Label";
constexpr const char* kKeywordWord = "Keyword";

// Runs a key or list read; a store failure becomes 33326.
template <class F>
auto ReadStore(F&& read) -> decltype(read())
{
    // The return type is whatever the read returns, so one wrapper serves reads that give a bool,
    // a value or nothing. COledb_error is the one exception translated here; others pass through
    // unchanged, which lets callers tell a database failure from other errors.
    try {
        return read();
    } catch (const COLEDBImpl::COledb_error& e) {
        ThrowFormattedError(33326, std::string(e.what()));
    }
}

// Appends to ids what the read finds, when it reports rows.
template <class F>
void ReadIDs(CIDList& ids, F&& read)
{
    // The read fills a list of its own, so ids stays as it was when the read throws or reports no
    // rows. What ids held before the call is kept: the new ids go in behind it, and a caller that
    // wants just this result must pass an empty list.
    IDVector found;
    if (!ReadStore([&] { return read(found); }))
        return;
    for (uint32_t id : found)
        ids.Add(static_cast<int32_t>(id));
}

IDSet OwnerSet(const CIDList& owners)
{
    // The signed ids go in as their unsigned 32-bit values, the form the store's owner queries
    // take. An empty list gives an empty set, which is passed on to the store like any other.
    IDSet set;
    for (int32_t id : owners)
        set.insert(static_cast<uint32_t>(id));
    return set;
}

// The store keeps event times in UTC; a range of clock times runs from the
// first instant of its start to the first of its end.
TimeRange ToUtc(const TimeRange& range)
{
    // Both ends go through the same conversion, so neighbouring ranges meet exactly: the end of
    // 9:00 to 10:00 and the start of 10:00 to 11:00 become the same instant, even on a day when
    // the clock changes.
    return TimeRange(CDateTime(FirstInstantOf(range.start.value)), CDateTime(FirstInstantOf(range.end.value)));
}

// The batch open on this thread: its service, its kind, and the objects of
// that kind and the names it loaded or stored (it holds the locks of no
// other kind).
struct OpenBatch {
    // Compared in NoteBatchObject, so that work done on this thread through another service is not
    // entered in this batch's list.
    const CScheduleServer* service = nullptr;
    DBObjectType kind = DBOT_Name;
    // Entries are appended without a look for earlier ones: an object read and then updated in the
    // batch stands here twice, and is then forgotten twice when the batch is dropped.
    std::vector<std::pair<DBObjectType, int32_t>> objects;
};
// Points at the m_open of the batch object while that batch is open, and is null otherwise. Commit
// and the destructor compare it with their own m_open, so a batch has to be ended on the thread
// that began it.
thread_local OpenBatch* t_batch = nullptr;

}  // namespace

// ---- batches ----

class CScheduleServer::CServiceBatch : public CStoreBatch {
public:
    // The steps run from the one that can fail to those that only mark the batch as open. If the
    // store refuses to begin, the constructor throws before notices are held or t_batch is set,
    // and since no destructor runs then, nothing is left to undo.
    CServiceBatch(CScheduleServer& service, DBObjectType kind) : m_service(service)
    {
        // There is one pointer per thread, whatever the service, so a second batch cannot be
        // nested in the first. This is tested before the store is touched, which leaves the open
        // batch as it was.
        if (t_batch != nullptr)
            throw std::logic_error("a batch of stores is open on this thread already");
        try {
            m_service.m_store->BeginBatch();
        } catch (const COLEDBImpl::COledb_error& e) {
            ThrowFormattedError(33326, std::string(e.what()));
        }
        // From here on the notices of this thread's stores wait in the document. Posted at once,
        // they could send a view to read rows that the batch may still take back.
        m_service.HoldNotices();
        m_open.service = &service;
        m_open.kind = kind;
        // Set last: from now on Run and the bulk loads enter their objects in m_open.
        t_batch = &m_open;
    }
    // A batch that goes out of scope without Commit, such as when an exception passes through the
    // caller, is taken back here. After Commit, successful or not, t_batch no longer points at
    // m_open and there is nothing to do.
    ~CServiceBatch() override
    {
        if (t_batch != &m_open)
            return;
        // Cleared before the abort and Drop, so that nothing they set off can add to the list of
        // objects while Drop walks through it.
        t_batch = nullptr;
        m_service.m_store->AbortBatch();
        Drop();
    }
    void Commit() override
    {
        if (t_batch != &m_open)
            return;
        // The batch counts as ended before the store is asked to commit. If CommitBatch throws,
        // the clean-up is done in the handler below, and the destructor that follows does not
        // abort a second time.
        t_batch = nullptr;
        try {
            m_service.m_store->CommitBatch();
        } catch (const COLEDBImpl::COledb_error& e) {
            // A failed commit is handled like an abort: the held notices are discarded and the
            // objects forgotten before the error goes to the caller.
            Drop();
            ThrowFormattedError(33326, std::string(e.what()));
        }
        // Posted after the commit, in the order they arose, so a view that reads on receiving one
        // finds the committed rows.
        m_service.ReleaseNotices(true);
    }

private:
    // Shared by the abort and the failed commit. The notices go without being posted, as their
    // changes were not kept, and the service is told to forget each noted object, because it may
    // have been read or stored with contents that the store has since taken back.
    void Drop()
    {
        m_service.ReleaseNotices(false);
        for (const auto& [type, id] : m_open.objects)
            m_service.ForgetBatchObject(type, id);
    }

    // Held by reference: the service has to outlive its batch.
    CScheduleServer& m_service;
    // Its address is what t_batch holds, so the batch object must stay in one place while it is
    // open.
    OpenBatch m_open;
};

std::unique_ptr<CStoreBatch> CScheduleServer::BeginStoreBatch(DBObjectType kind)
{
    // Made on the heap, so the address of m_open does not change when the pointer is handed on.
    // The caller ends the batch with Commit; letting the pointer go without it takes the writes
    // back. RemoveReminderFromCache shows the pattern, with DBOT_Alarm as its kind.
    return std::make_unique<CServiceBatch>(*this, kind);
}

// ---- CDBAction ----

void CDBAction::Run()
{
    // The object does its own reading and writing against the store; this picks which of its four
    // methods runs. Revert is the load: it fills the object from the row of the id it carries.
    switch (m_code) {
    case Add: m_object->AddToDB(*m_store); break;
    case Remove: m_object->DeleteFromDB(*m_store); break;
    case Update: m_object->UpdateInDB(*m_store); break;
    case Revert: m_object->LoadFromDB(*m_store); break;
    }
}

const char* CDBAction::ActionWord(Code code)
{
    // Indexed by the code's value, so the words must stand in the order of the codes. A new code
    // needs its word at the matching place.
    static constexpr const char* kWords[] = {"Add", "Remove", "Update", "Revert"};
    return kWords[code];
}

// ---- CScheduleServer ----

CScheduleServer::CScheduleServer(std::unique_ptr<INativeDB> store, DBConnectParams* connect)
    : m_store(std::move(store)), m_connect(connect)
{
    // The callbacks are set once and look m_store up when they are called, so they need no renewal
    // when lists are made later.
    ListServersThatDeleted();
}

void CScheduleServer::ListServersThatDeleted()
{
    // Both callbacks are called from CServersToSend::Made, when an event's list is first needed or
    // is reset. The service's three list methods do that under EventsLock, so the store is read
    // inside that lock. They capture this, which holds because m_serversToSend is a member of the
    // service.
    m_serversToSend.SetDeletedOn([this](const CScheduleEvent& event) {
        if (!m_store)
            return std::vector<std::string>{};
        const std::string& uniqueID = event.GetInfo().GetUniqueID();
        // The servers come from records kept under the event's unique ID, one or more per server.
        // A server stays in the result while DeleteStands accepts its records.
        std::vector<std::string> servers = GetServersWithChangesSent(kDeletedOnServerKind, uniqueID);
        // One named again by the user's edit is to get the event.
        std::erase_if(servers, [&](const std::string& server) {
            return !DeleteStands(GetChangesSent(kDeletedOnServerKind, uniqueID, server));
        });
        return servers;
    });
    m_serversToSend.SetLeftOn([this](const CScheduleEvent& event) {
        if (!m_store)
            return std::vector<std::string>{};
        const std::string& uniqueID = event.GetInfo().GetUniqueID();
        // The same records serve both callbacks: the one above takes servers off the list, this
        // one names servers to put on it. Here a server counts when its first record is kLeftForm.
        std::vector<std::string> servers = GetServersWithChangesSent(kDeletedOnServerKind, uniqueID);
        std::erase_if(servers, [&](const std::string& server) {
            const std::vector<std::string> notes = GetChangesSent(kDeletedOnServerKind, uniqueID, server);
            // The test for no records comes first, since front() on an empty vector is undefined.
            return notes.empty() || notes.front() != kLeftForm;
        });
        return servers;
    });
}

CScheduleServer::~CScheduleServer() = default;

void CScheduleServer::Run(CDBObject& object, CDBAction::Code code, const char* word)
{
    // The typed gets, adds, updates and removes come through here, so their database failures
    // share one text, 33322, with the object's word, the action's word, the id and the store's
    // reason. Cdb_error is not caught: Revert and LoadServer take it for a missing row,
    // AddPermission for an add that did not take place.
    CDBAction action(*m_store, object, code);
    try {
        action.Run();
    } catch (const COLEDBImpl::COledb_error& e) {
        ThrowFormattedError(33322, word, CDBAction::ActionWord(code), static_cast<uint32_t>(object.GetID()),
                            std::string(e.what()));
    }
    // Reached only when the action succeeded. The id is read afresh, so the number noted is the
    // one the object has after the action, not the one it came with.
    NoteBatchObject(object.GetObjectType(), object.GetID());
}

void CScheduleServer::NoteBatchObject(DBObjectType type, int32_t id)
{
    // Three things must hold: a batch is open on this thread, it belongs to this service, and the
    // object is of its kind or a name. In a batch of DBOT_Alarm, a stored reminder and the name
    // loaded for it are noted, while an event read meanwhile is not.
    if (t_batch != nullptr && t_batch->service == this && (type == t_batch->kind || type == DBOT_Name))
        t_batch->objects.emplace_back(type, id);
}

template <class T>
T* CScheduleServer::Revert(T* fresh, const char* word)
{
    // Takes over the caller's reference to fresh, which must carry the wanted id already. On
    // success that reference passes to the caller of the get; in the other cases it is released
    // here, so the typed gets need no clean-up of their own.
    try {
        Run(*fresh, CDBAction::Revert, word);
    } catch (const INativeDB::Cdb_error&) {
        // Not a database failure: the store has no row for the id.
        fresh->Release();
        // A missing row is an ordinary answer and gives nullptr. A database failure has become
        // another exception in Run and takes the branch below.
        return nullptr;
    } catch (...) {
        // The new object would be lost with the exception, so it is released before the error goes
        // on.
        fresh->Release();
        throw;
    }
    return fresh;
}

template <class T, class Get>
bool CScheduleServer::RemoveLoaded(Get get, const char* word)
{
    // The object is loaded first because the delete is a method of the object itself and works
    // from what it holds. The pointer releases it at the end, also when the delete throws.
    TAutoPtr<T> object;
    object.Reset(get());
    // No row for the id: false, with nothing written and no error.
    if (object == nullptr)
        return false;
    Run(*object, CDBAction::Remove, word);
    return true;
}

void CScheduleServer::GetConnectionSettings(DBConnectParams& params)
{
    params.Provider = OLEDBStringSettings[idxOLEDBProvider];
    params.DataSource = OLEDBStringSettings[idxOLEDBDBPath];
    params.User = OLEDBStringSettings[idxOLEDBUser];
    // The password is not taken from the settings; one that params held before is cleared.
    params.Password.clear();
    params.InitMode = OLEDBDwordSettings[idxOLEDBInitMode];
}

void CScheduleServer::SaveConnectionSettings(const DBConnectParams& params)
{
    OLEDBStringSettings.Write(idxOLEDBProvider, params.Provider);
    OLEDBStringSettings.Write(idxOLEDBDBPath, params.DataSource);
    OLEDBStringSettings.Write(idxOLEDBUser, params.User);
    OLEDBStringSettings.Write(idxOLEDBPassword, params.Password);
    OLEDBDwordSettings.Write(idxOLEDBInitMode, params.InitMode);
}

bool CScheduleServer::Open()
{
    DBConnectParams params;
    GetConnectionSettings(params);
    // m_connect is shared with the side that opens the store: the settings are laid there before
    // Open and written back from there afterwards, so a change made to them during opening is
    // kept. It may be null, and then nothing is passed or saved.
    if (m_connect != nullptr)
        *m_connect = params;
    try {
        const bool opened = m_store->Open();
        // Saved only after the store has opened, so connection values that did not work do not
        // replace the stored ones.
        if (opened && m_connect != nullptr)
            SaveConnectionSettings(*m_connect);
        return opened;
    } catch (const COLEDBImpl::COledb_error& e) {
        // Unlike the reads and writes, opening shows its error and answers false instead of
        // throwing.
        ShowFormattedError(33326, std::string(e.what()));
        return false;
    }
}

void CScheduleServer::Close()
{
    m_store->Close();
}

// ---- names ----

CScheduleName* CScheduleServer::GetName(int32_t id)
{
    // The pattern of the typed gets: make an empty object, give it the id, let Revert fill it. The
    // caller receives one reference to release, or nullptr when there is no such row.
    auto* name = new CScheduleName();
    name->SetID(id);
    return Revert(name, kNameWord);
}

void CScheduleServer::AddName(CScheduleName& name)
{
    Run(name, CDBAction::Add, kNameWord);
}

void CScheduleServer::UpdateName(CScheduleName& name)
{
    Run(name, CDBAction::Update, kNameWord);
}

bool CScheduleServer::RemoveName(int32_t id)
{
    return RemoveLoaded<CScheduleName>([&] { return GetName(id); }, kNameWord);
}

bool CScheduleServer::FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id)
{
    // An empty server name chooses the look-up by login name alone. FindOrCreateName uses this for
    // its second attempt, after the login with its server was not found. The id means something
    // only when the result is true.
    return ReadStore([&] {
        return serverName.empty() ? m_store->GetResourceIDByName(loginName, id)
                                  : m_store->GetResourceIDByNameAndServer(loginName, serverName, id);
    });
}

void CScheduleServer::GetNameIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetRealResourceIDs(found); });
}

void CScheduleServer::GetNonGroupNameIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) {
        // Asks for names whose type is not kKindGroup, so kinds other than the group need not be
        // listed here.
        return m_store->GetRealResourceIDsNotOfType(static_cast<int32_t>(CScheduleName::kKindGroup), found);
    });
}

void CScheduleServer::GetNameIDsOfKind(uint32_t kind, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetRealResourceIDsOfType(static_cast<int32_t>(kind), found); });
}

bool CScheduleServer::GetNameIDsOfServer(int32_t serverID, IDVector& ids)
{
    // Fills the store's own id vector and passes on whether rows were found. RemoveServer needs
    // both: the flag to decide and the ids to walk.
    return ReadStore([&] { return m_store->GetRealResourceIDsByServer(serverID, ids); });
}

void CScheduleServer::GetGroupMemberIDs(int32_t groupID, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetGroupMembers(groupID, found); });
}

void CScheduleServer::GetGroupIDsOfMember(int32_t nameID, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetGroupsOfMember(nameID, found); });
}

// ---- events ----

CScheduleEvent* CScheduleServer::FindOrAddEvent(CScheduleEvent* event, bool add)
{
    // The returned pointer tells who holds what. When the unique ID is stored already, a newly
    // loaded event comes back and the one passed in is left as it was, still the caller's to
    // release. The same goes for nullptr with add false.
    if (CScheduleEvent* found = GetEventByUniqueID(event->GetInfo().GetUniqueID()))
        return found;
    if (!add)
        return nullptr;
    try {
        AddEvent(*event);
    } catch (...) {
        // When adding fails the passed event is released here, so after an exception the caller
        // must neither use it nor release it again.
        event->Release();
        throw;
    }
    // The very object passed in comes back, without a further reference: the caller goes on with
    // the one it had.
    return event;
}

CScheduleEvent* CScheduleServer::GetEvent(int32_t id)
{
    auto* event = new CScheduleEvent(CScheduleEventInfo::ToBeRead());
    event->SetID(id);
    return Revert(event, kEventWord);
}

bool CScheduleServer::AddEvent(CScheduleEvent& event)
{
    // A failure leaves as an exception, so a call that returns at all returns true.
    Run(event, CDBAction::Add, kEventWord);
    return true;
}

bool CScheduleServer::UpdateEvent(CScheduleEvent& event)
{
    Run(event, CDBAction::Update, kEventWord);
    return true;
}

bool CScheduleServer::RemoveEvent(int32_t id)
{
    return RemoveLoaded<CScheduleEvent>([&] { return GetEvent(id); }, kEventWord);
}

bool CScheduleServer::RemoveLoadedEvent(CScheduleEvent& event)
{
    // Works on an event the caller has read already, which saves the load that RemoveEvent makes
    // first.
    Run(event, CDBAction::Remove, kEventWord);
    return true;
}

CScheduleEvent* CScheduleServer::GetEventByUniqueID(const std::string& uniqueID)
{
    const int32_t id = GetEventIDByUniqueID(uniqueID);
    // An id of 0 stands for no such event, so no second read is made for it.
    return id != 0 ? GetEvent(id) : nullptr;
}

int32_t CScheduleServer::GetEventIDByUniqueID(const std::string& uniqueID)
{
    int32_t id = 0;
    // The id counts only when the store reports a hit; otherwise 0 is returned whatever the call
    // left in the variable.
    return ReadStore([&] { return m_store->GetEventIDByUniqueID(uniqueID, id); }) ? id : 0;
}

void CScheduleServer::ForEachEventInRange(const TimeRange& range, EventCallback callback, void* user)
{
    // The ids are collected before the first callback, so the list does not shift when a callback
    // changes the store. An event gone by its turn loads as nullptr and is skipped. The event is
    // released after its callback; one that wants to keep it must take a reference.
    CIDList ids;
    GetEventIDsInRange(range, ids);
    for (int32_t id : ids) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(GetEvent(id));
        if (event != nullptr)
            callback(*this, *event, user);
    }
}

void CScheduleServer::GetEventIDsOfNamesInRange(const TimeRange& range, const std::vector<int32_t>& nameIDs,
                                                std::vector<int32_t>& eventIDs)
{
    IDVector names;
    for (int32_t id : nameIDs)
        names.push_back(static_cast<uint32_t>(id));
    IDVector found;
    // The range comes in clock time and is converted for the store. Ids are appended to eventIDs,
    // which is left alone when nothing is found. Events marked as deleted are not sorted out here;
    // FindFirstConflict does that itself.
    if (!ReadStore([&] { return m_store->GetEventIDsOfResourcesInRange(ToUtc(range), names, found); }))
        return;
    for (uint32_t id : found)
        eventIDs.push_back(static_cast<int32_t>(id));
}

void IScheduleServer::GetEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events)
{
    // The result runs parallel to ids: place i belongs to ids[i] and stays null when that event is
    // not found. This form looks the events up one at a time.
    events.clear();
    events.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        events[i].Reset(FindEvent(ids[i]));
}

void CScheduleServer::LoadNames(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleName>>& names)
{
    // One place per id, empty to begin with, so an id without a row keeps a null pointer and the
    // caller can match names to ids by position.
    names.clear();
    names.resize(ids.size());
    IDVector wanted;
    wanted.reserve(ids.size());
    for (int32_t id : ids)
        wanted.push_back(static_cast<uint32_t>(id));
    std::vector<ResourceRow> rows;
    ReadStore([&] {
        m_store->GetResources(wanted, rows);
        return true;
    });
    // The rows keep the order of the ids, less those not found.
    size_t i = 0;
    // Walks rows and ids side by side. For ids 4, 9, 12 and rows 4 and 12, the first row fills
    // place 0; the second steps over 9 and fills place 2, and place 1 stays null.
    for (const ResourceRow& row : rows) {
        while (i < ids.size() && ids[i] != row.ResourceID)
            ++i;
        // A row that matches none of the remaining ids ends the walk, before names is indexed past
        // its end.
        if (i == ids.size())
            break;
        auto* name = new CScheduleName();
        // Handed to its place before it is filled, so it is released properly if reading the row
        // throws.
        names[i].Reset(name);
        name->SetID(row.ResourceID);
        name->FromRow(row);
        // The bulk loads do not pass through Run, so they enter their objects in an open batch
        // themselves.
        NoteBatchObject(DBOT_Name, row.ResourceID);
        // One row fills one place, and the next row is matched from the place after it.
        ++i;
    }
}

namespace {

// The event rows a thread read last, kept for its next load: a new row is
// zeroed whole (36 KB, fresh pages that fault in), an old one is written over
// only as far as its texts reached. Taken out while a load uses them, so a
// load inside another starts with none.
thread_local std::vector<EventRow> t_keptEventRows;

class CEventRowsLease {
public:
    // The exchange leaves an empty vector behind, so two loads at work on one thread cannot write
    // into the same rows.
    CEventRowsLease() : m_rows(std::exchange(t_keptEventRows, {})) {}
    // Runs on an exception too, so the rows are kept for the next load even when this one fails.
    // After a nested load the outer lease returns last, and its rows replace those the inner one
    // gave back.
    ~CEventRowsLease() { t_keptEventRows = std::move(m_rows); }
    CEventRowsLease(const CEventRowsLease&) = delete;
    CEventRowsLease& operator=(const CEventRowsLease&) = delete;
    std::vector<EventRow>& Rows() { return m_rows; }

private:
    std::vector<EventRow> m_rows;
};

}  // namespace

void CScheduleServer::LoadEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events)
{
    // A row holds its texts in full (some 36 KB): a few dozen at a time, the
    // reads made even so that no more rows are kept than a read needs.
    constexpr size_t kMostRowsPerRead = 64;
    // Rounded up: 64 ids need 1 read, 65 need 2.
    const size_t reads = (ids.size() + kMostRowsPerRead - 1) / kMostRowsPerRead;
    // Rounded up as well: 65 ids in 2 reads make 33 per read, so 33 and 32 rather than 64 and 1.
    // With no ids both numbers are 0; the division is avoided and the loop below does not start,
    // so its step of 0 does no harm.
    const size_t rowsPerRead = reads == 0 ? 0 : (ids.size() + reads - 1) / reads;
    events.clear();
    events.resize(ids.size());
    CEventRowsLease lease;
    std::vector<EventRow>& rows = lease.Rows();
    for (size_t first = 0; first < ids.size(); first += rowsPerRead) {
        const size_t end = std::min(ids.size(), first + rowsPerRead);
        IDVector chunk;
        for (size_t i = first; i < end; ++i)
            chunk.push_back(static_cast<uint32_t>(ids[i]));
        // The rows of the last read are written over: a new row is zeroed
        // whole, an old one only as far as its texts reached.
        size_t read = 0;
        ReadStore([&] {
            // The count is what tells fresh rows from old ones: the vector may be longer than this
            // read's result and still hold events of an earlier read behind it.
            read = m_store->ReadEvents(chunk, rows);
            return true;
        });
        // Limits the rest of the pass to the rows just read.
        const std::span<const EventRow> found(rows.data(), read);
        // Each event looks up its owner, its last editor and its attendees.
        std::vector<int32_t> names;
        for (const EventRow& row : found) {
            names.push_back(row.ResourceID);
            names.push_back(row.LastModByID);
            for (const ATTENDEESBASE& attendee : row.Attendees)
                names.push_back(attendee.ResourceID);
        }
        // 0 means no name. It is dropped before the look-up, as it would be asked for in vain.
        std::erase(names, 0);
        // Sorting comes first because unique removes only equal neighbours: 7, 3, 7 becomes 3, 7,
        // 7 and then 3, 7. People who appear in many of the events are thus asked for once per
        // read.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // Must come before the loop below, where FromEventRow needs these names; fetched together
        // here, they need not be read one by one there.
        PreloadNames(names);
        // The rows keep the order of the ids, less those not found.
        size_t i = first;
        // The same walk as in LoadNames, but kept within this read's part of the ids, from first
        // to end.
        for (const EventRow& row : found) {
            while (i < end && ids[i] != row.EventID)
                ++i;
            if (i == end)
                break;
            auto* event = new CScheduleEvent(CScheduleEventInfo::ToBeRead());
            events[i].Reset(event);
            event->SetID(row.EventID);
            event->FromEventRow(row);
            NoteBatchObject(DBOT_Event, row.EventID);
            ++i;
        }
    }
}

void CScheduleServer::GetEventIDsInRange(const TimeRange& range, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetEventIDsInRange(ToUtc(range), found); });
}

void CScheduleServer::GetEventIDsStartingInRange(const TimeRange& range, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetEventIDsStartingInRange(ToUtc(range), found); });
}

void CScheduleServer::GetEventIDsOfName(int32_t nameID, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetEventIDsByResource(nameID, found); });
}

void CScheduleServer::GetStoredAttendees(int32_t eventID, CIDList& ids)
{
    // Takes the attendee ids straight from the stored row, so neither an event nor its names are
    // built. For an unknown event nothing is added to ids.
    EventRow row;
    if (!ReadStore([&] { return m_store->GetEvent(eventID, row); }))
        return;
    for (const ATTENDEESBASE& attendee : row.Attendees)
        ids.Add(attendee.ResourceID);
}

// ---- servers still to be told about an event's change ----

std::vector<std::string> CServersToSend::Made(const CScheduleEvent& event) const
{
    // Starts from the servers of the attendees, takes off those where the event was deleted, then
    // puts on those that were left. From north and south, with a deletion on south and west left,
    // the list becomes north and west. The order matters: a server named by both callbacks ends up
    // on the list.
    std::vector<std::string> servers = event.AttendeeServerNames();
    // When the attendees are on a single server, the deletions are not asked for and that server
    // stays on the list.
    if (m_deletedOn && servers.size() > 1)
        for (const std::string& gone : m_deletedOn(event))
            std::erase(servers, gone);
    if (m_leftOn)
        for (const std::string& left : m_leftOn(event))
            if (std::find(servers.begin(), servers.end(), left) == servers.end())
                servers.push_back(left);
    // Its server is still to be told once the name is bound again (a later
    // list names it): meanwhile no answer of the others lets the change go.
    if (event.NamesAServerNotKnown())
        servers.emplace_back();
    return servers;
}

std::vector<std::string>& CServersToSend::Find(const CScheduleEvent& event)
{
    // Whether the entry is new decides if the list is made, not whether it is empty: a list that
    // Remove has emptied means that everyone was told, and it must not be filled again.
    const auto [it, added] = m_lists.try_emplace(event.GetInfo().GetUniqueID());
    if (added)
        it->second = Made(event);
    return it->second;
}

std::vector<std::string> CServersToSend::Reset(const CScheduleEvent& event)
{
    // Replaces the list even when servers were still waiting or none were left, for a new change
    // that has to reach them all again.
    return m_lists[event.GetInfo().GetUniqueID()] = Made(event);
}

const std::vector<std::string>& CServersToSend::Of(const CScheduleEvent& event)
{
    // The reference points into the map, so it may be used only while the lock is held;
    // GetServersToSend copies it before letting go.
    return Find(event);
}

bool CServersToSend::Remove(const CScheduleEvent& event, const std::string& serverName)
{
    std::vector<std::string>& servers = Find(event);
    // True means that no server is left to tell, also when the list was empty before. A server not
    // on the list changes nothing. If no list exists yet, Find makes it first, so the answer rests
    // on the full set.
    std::erase(servers, serverName);
    return servers.empty();
}

std::vector<std::string> CScheduleServer::ResetServersToSend(const CScheduleEvent& event)
{
    // The lists are shared between threads, so the three methods here take the same lock and
    // return values, not references, that stay good after it is released.
    CScopedLock lock(EventsLock());
    return m_serversToSend.Reset(event);
}

std::vector<std::string> CScheduleServer::GetServersToSend(const CScheduleEvent& event)
{
    CScopedLock lock(EventsLock());
    return m_serversToSend.Of(event);
}

bool CScheduleServer::RemoveServerToSend(const CScheduleEvent& event, const std::string& serverName)
{
    CScopedLock lock(EventsLock());
    return m_serversToSend.Remove(event, serverName);
}

// ---- permission slips ----

CPermissionSlip* CScheduleServer::GetPermissionFor(int32_t ownerID, int32_t nameID)
{
    int32_t id = 0;
    if (!ReadStore([&] { return m_store->GetPermissionIDByOwnerAndResource(ownerID, nameID, id); }))
        return nullptr;
    return GetPermission(id);
}

CPermissionSlip* CScheduleServer::GetPermissionForUsers(const CUser& owner, const CUser& grantee)
{
    int32_t ownerID = 0;
    int32_t granteeID = 0;
    // Both users must be known to the cache; no name is created for this. The second look-up is
    // skipped when the first finds nothing, and either miss gives nullptr, just as a missing slip
    // does.
    if (!FindNameID(owner.GetName(), owner.GetServer(), ownerID) ||
        !FindNameID(grantee.GetName(), grantee.GetServer(), granteeID))
        return nullptr;
    return GetPermissionFor(ownerID, granteeID);
}

CPermissionSlip* CScheduleServer::GetPermission(int32_t id)
{
    auto* slip = new CPermissionSlip();
    slip->SetID(id);
    return Revert(slip, kPermissionWord);
}

bool CScheduleServer::AddPermission(CPermissionSlip& slip)
{
    try {
        Run(slip, CDBAction::Add, kPermissionWord);
    } catch (const INativeDB::Cdb_error&) {
        // Cdb_error is answered with false instead of being passed on. A database failure still
        // throws, as Run has turned it into another exception by then.
        return false;
    }
    return true;
}

bool CScheduleServer::UpdatePermission(CPermissionSlip& slip)
{
    Run(slip, CDBAction::Update, kPermissionWord);
    return true;
}

bool CScheduleServer::RemovePermission(int32_t id)
{
    return RemoveLoaded<CPermissionSlip>([&] { return GetPermission(id); }, kPermissionWord);
}

bool CScheduleServer::GetPermissionIDsForUser(const CUser& user, IDVector& ids)
{
    int32_t nameID = 0;
    // False has two causes that the caller cannot tell apart: the user is not in the cache, or the
    // store reports no slips for that owner.
    if (!FindNameID(user.GetName(), user.GetServer(), nameID))
        return false;
    return ReadStore([&] { return m_store->GetPermissionIDsForOwner(nameID, ids); });
}

bool CScheduleServer::GetPermissionSummary(int32_t nameID1, int32_t nameID2, int32_t nameID3,
                                           std::vector<PERMSUMMARY>& rows)
{
    return ReadStore([&] { return m_store->GetPermissionSummaryForUser(nameID1, nameID2, nameID3, rows); });
}

// ---- servers ----

IRemoteServer* CScheduleServer::GetServer(int32_t id)
{
    // The service knows remote servers only by their interface, so the factory must be set before
    // the first GetServer or RemoveServer.
    if (!m_serverFactory)
        throw std::logic_error("no remote-server factory");
    std::unique_ptr<IRemoteServer> server(m_serverFactory());
    // Remote servers are owned by plain pointer, not by reference count: on success the caller has
    // to delete the object, and when there is no row it is destroyed here.
    return LoadServer(id, *server) ? server.release() : nullptr;
}

bool CScheduleServer::LoadServer(int32_t id, IRemoteServer& server)
{
    // Fills an object the caller already has. After false it carries the id, but no row was found
    // for it.
    server.SetID(id);
    try {
        Run(server, CDBAction::Revert, kServerWord);
    } catch (const INativeDB::Cdb_error&) {
        return false;
    }
    return true;
}

bool CScheduleServer::AddServer(IRemoteServer& server)
{
    Run(server, CDBAction::Add, kServerWord);
    return true;
}

bool CScheduleServer::UpdateServer(IRemoteServer& server)
{
    Run(server, CDBAction::Update, kServerWord);
    return true;
}

bool CScheduleServer::RemoveServer(int32_t id)
{
    // Loaded first, as the removal runs on the object; an unknown id ends here with nothing noted.
    std::unique_ptr<IRemoteServer> server(GetServer(id));
    if (server == nullptr)
        return false;
    // Its names stay, bound to no server: each keeps the server it was on,
    // whose copies of their events wait for it (a record of a name still
    // bound, left by an end before the removal, is never read).
    ServerRow row{};
    IDVector names;
    // The server's name and the ids of its names are read while its row still exists; after the
    // removal below they could no longer be found this way. Without names on the server there is
    // nothing to note.
    if (ReadStore([&] { return m_store->GetServer(id, row); }) && GetNameIDsOfServer(id, names)) {
        const std::string serverName = TextOfBuffer(row.ServerName, sizeof row.ServerName);
        // The record's key is the name's id with an empty server name, and the former server
        // stands in the form. FindOrCreateName settles it under the same key when the name is
        // bound again. Replacing leaves one record per name, however often it changes servers.
        for (const uint32_t name : names)
            ReplaceChangesSent(kFormerServerOfNameKind, std::to_string(name), std::string(), serverName);
    }
    Run(*server, CDBAction::Remove, kServerWord);
    return true;
}

IRemoteServer* CScheduleServer::GetServerByName(const std::string& serverName)
{
    int32_t id = 0;
    return GetServerIDByName(serverName, id) ? GetServer(id) : nullptr;
}

void CScheduleServer::GetServerIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetServerIDs(found); });
}

int32_t CScheduleServer::CountServers()
{
    int32_t count = 0;
    return ReadStore([&] { return m_store->CountServers(count); }) ? count : 0;
}

bool CScheduleServer::ServerExists(const std::string& serverName)
{
    // Needed for the call; only whether a row was found matters.
    int32_t id = 0;
    return GetServerIDByName(serverName, id);
}

bool CScheduleServer::GetServerIDByName(const std::string& serverName, int32_t& id)
{
    return ReadStore([&] { return m_store->GetServerIDByName(serverName, id); });
}

// ---- reminders ----

CAlarm* CScheduleServer::GetAlarm(int32_t id)
{
    auto* alarm = new CAlarm();
    alarm->SetID(id);
    return Revert(alarm, kAlarmWord);
}

CAlarm* CScheduleServer::GetAlarmByUniqueID(const std::string& uniqueID)
{
    int32_t id = 0;
    return ReadStore([&] { return m_store->GetAlarmIDByUniqueID(uniqueID, id); }) ? GetAlarm(id) : nullptr;
}

bool CScheduleServer::GetAlarmIDByItemAndName(int32_t eventID, int32_t nameID, int32_t& id)
{
    return ReadStore([&] { return m_store->GetAlarmIDByItemAndResource(eventID, nameID, id); });
}

bool CScheduleServer::AddAlarm(CAlarm& alarm)
{
    Run(alarm, CDBAction::Add, kAlarmWord);
    return true;
}

bool CScheduleServer::UpdateAlarm(CAlarm& alarm)
{
    Run(alarm, CDBAction::Update, kAlarmWord);
    return true;
}

bool CScheduleServer::RemoveAlarm(int32_t alarmID)
{
    return RemoveLoaded<CAlarm>([&] { return GetAlarm(alarmID); }, kAlarmWord);
}

bool CScheduleServer::RemoveLoadedAlarm(CAlarm& alarm)
{
    // Nothing is read here, which RemoveReminderRows depends on: it may run in a batch of the
    // caller's, where loading a reminder would take locks in the wrong order.
    Run(alarm, CDBAction::Remove, kAlarmWord);
    return true;
}

bool CScheduleServer::GetAlarmIDs(IDVector& ids)
{
    return ReadStore([&] { return m_store->GetAlarmIDs(ids); });
}

bool CScheduleServer::GetAlarmIDsOfName(int32_t nameID, IDVector& ids)
{
    return ReadStore([&] { return m_store->GetAlarmIDsByResource(nameID, ids); });
}

bool CScheduleServer::GetAlarmIDsOfEvent(int32_t eventID, IDVector& ids)
{
    return ReadStore([&] { return m_store->GetAlarmIDsByEvent(eventID, ids); });
}

void CScheduleServer::GetUnreconciledAlarmIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetUnreconciledAlarmIDs(found); });
}

bool CScheduleServer::GetAlarmRow(int32_t alarmID, AlarmRow& row)
{
    return ReadStore([&] { return m_store->GetAlarm(alarmID, row); });
}

bool SameAlarmContent(const AlarmRow& a, const AlarmRow& b)
{
    // Texts end at their first zero byte; the buffer past it is not the row's.
    const auto text = [](const char* buffer, size_t size) { return std::string_view(buffer, strnlen(buffer, size)); };
    // Two buffers holding "bell" are equal even if one has remains of a longer text behind the
    // zero. A buffer filled to its last byte has no zero, and is then compared over its full size.
    const auto same = [&](const char* x, const char* y, size_t size) { return text(x, size) == text(y, size); };
    const auto sameAddress = [](const SENDTOADDRSBASE& x, const SENDTOADDRSBASE& y) {
        return x.AlarmID == y.AlarmID && x.ResourceID == y.ResourceID && x.AddresseeType == y.AddresseeType;
    };
    // The addresses are compared in order, so the same ones in another order count as a
    // difference. The form of equal with both ends also answers false for lists of different
    // length, without reading past the shorter one.
    return a.AlarmID == b.AlarmID && a.NextOccurance == b.NextOccurance && a.LastOccurance == b.LastOccurance &&
           a.EventOccurance == b.EventOccurance && a.SoundAlarm == b.SoundAlarm && a.DisplayAlarm == b.DisplayAlarm &&
           a.SendAlarm == b.SendAlarm && same(a.SoundToPlay, b.SoundToPlay, sizeof a.SoundToPlay) &&
           a.AdvanceNotice == b.AdvanceNotice && a.RepeatInterval == b.RepeatInterval &&
           a.IgnoreAfter == b.IgnoreAfter && same(a.MsgToSend, b.MsgToSend, sizeof a.MsgToSend) &&
           same(a.UniqueID, b.UniqueID, sizeof a.UniqueID) && a.ScheduledByID == b.ScheduledByID &&
           a.ScheduledForID == b.ScheduledForID && a.ScheduledOn == b.ScheduledOn &&
           a.AssociatedItemType == b.AssociatedItemType && a.AssociatedItemID == b.AssociatedItemID &&
           std::equal(a.SendToAddrs.begin(), a.SendToAddrs.end(), b.SendToAddrs.begin(), b.SendToAddrs.end(),
                      sameAddress);
}

// ---- categories and custom fields ----

CCategory* CScheduleServer::GetCategory(int32_t id)
{
    auto* category = new CCategory();
    category->SetID(id);
    return Revert(category, kCategoryWord);
}

bool CScheduleServer::AddCategory(CCategory& category)
{
    Run(category, CDBAction::Add, kCategoryWord);
    return true;
}

bool CScheduleServer::UpdateCategory(CCategory& category)
{
    Run(category, CDBAction::Update, kCategoryWord);
    return true;
}

bool CScheduleServer::RemoveCategory(int32_t id)
{
    return RemoveLoaded<CCategory>([&] { return GetCategory(id); }, kCategoryWord);
}

bool CScheduleServer::GetCategoryIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id)
{
    return ReadStore([&] { return m_store->GetCategoryIDByUniqueIDAndServer(uniqueNumber, serverName, id); });
}

bool CScheduleServer::GetCategoryIDByUniqueID(int32_t uniqueNumber, int32_t& id)
{
    return ReadStore([&] { return m_store->GetCategoryIDByUniqueID(uniqueNumber, id); });
}

bool CScheduleServer::GetCategoryIDsOfServer(int32_t serverID, IDVector& ids)
{
    return ReadStore([&] { return m_store->GetCategoryIDsByServer(serverID, ids); });
}

bool CScheduleServer::GetCategoryIDsWithoutServer(IDVector& ids)
{
    return ReadStore([&] { return m_store->GetCategoryIDsWithoutServer(ids); });
}

bool CScheduleServer::AddCustomField(CCustomField& field)
{
    Run(field, CDBAction::Add, kCustomFieldWord);
    return true;
}

bool CScheduleServer::UpdateCustomField(CCustomField& field)
{
    Run(field, CDBAction::Update, kCustomFieldWord);
    return true;
}

CCustomField* CScheduleServer::GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName)
{
    // A custom field is found by number, type and server name together, which the constructor
    // takes. The number also serves as its id, for the error text and the batch's list.
    auto* field = new CCustomField(fieldNumber, fieldType, serverName);
    field->SetID(fieldNumber);
    return Revert(field, kCustomFieldWord);
}

// ---- contacts ----

CContact* CScheduleServer::FindOrAddContact(CContact* contact, bool add)
{
    // Ownership is as in FindOrAddEvent: a contact found is a new object and the passed one stays
    // the caller's; after a failed add the passed one has been released.
    if (CContact* found = GetContactByUniqueID(contact->UniqueID))
        return found;
    if (!add)
        return nullptr;
    try {
        AddContact(*contact);
    } catch (...) {
        contact->Release();
        throw;
    }
    return contact;
}

CContact* CScheduleServer::GetContact(int32_t id)
{
    auto* contact = new CContact(CContact::ForLoading{});
    contact->SetID(id);
    return Revert(contact, kContactWord);
}

void IScheduleServer::GetContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts)
{
    contacts.clear();
    contacts.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        contacts[i].Reset(GetContact(ids[i]));
}

void CScheduleServer::LoadContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts)
{
    contacts.clear();
    contacts.resize(ids.size());
    if (ids.empty())
        return;
    // The rows come in id order: the places of each id, in that order.
    std::vector<std::pair<int32_t, size_t>> places;
    // Pairs of id and position, sorted so that they can be walked along with the rows. For ids 9,
    // 4, 9 they become (4,1), (9,0), (9,2), and the original positions survive the sorting.
    places.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        places.emplace_back(ids[i], i);
    std::sort(places.begin(), places.end());
    const IDVector wanted(ids.begin(), ids.end());
    // A contact together with the ids of its three names, kept until the store has finished
    // reading, since the names can be resolved only after that.
    struct Read {
        TAutoPtr<CContact> contact;
        int32_t creatorID, ownerID, modifierID;
    };
    std::vector<Read> read;
    ReadStore([&] {
        m_store->GetContacts(wanted, [&](const ContactRow& row) {
            Read one{TAutoPtr<CContact>(), row.ResourceID, row.OwnerID, row.ModifierID};
            one.contact.Reset(new CContact(CContact::ForLoading{}));
            one.contact->SetID(row.ContactID);
            // Fills everything but the names; ResolveNames completes the contact below.
            one.contact->FromContactRowFields(row);
            read.push_back(std::move(one));
        });
        return true;
    });
    // Out of the store's lock: the names are looked up through the service.
    size_t place = 0;
    for (Read& one : read) {
        const int32_t id = one.contact->GetID();
        one.contact->ResolveNames(one.creatorID, one.ownerID, one.modifierID);
        NoteBatchObject(DBOT_Contact, id);
        // Steps over ids for which no row came; their places in contacts stay null.
        while (place < places.size() && places[place].first < id)
            ++place;
        // An id asked for more than once is read once, and its places share the object. With the
        // ids 9, 4, 9, places 0 and 2 point at the same contact, so a change made through one
        // shows in the other.
        for (; place < places.size() && places[place].first == id; ++place)
            contacts[places[place].second] = one.contact;
    }
}

bool CScheduleServer::AddContact(CContact& contact)
{
    Run(contact, CDBAction::Add, kContactWord);
    return true;
}

bool CScheduleServer::UpdateContact(CContact& contact)
{
    Run(contact, CDBAction::Update, kContactWord);
    return true;
}

bool CScheduleServer::RemoveContact(int32_t id)
{
    return RemoveLoaded<CContact>([&] { return GetContact(id); }, kContactWord);
}

CContact* CScheduleServer::GetContactByUniqueID(const std::string& uniqueID)
{
    const int32_t id = GetContactIDByUniqueID(uniqueID);
    return id != 0 ? GetContact(id) : nullptr;
}

int32_t CScheduleServer::GetContactIDByUniqueID(const std::string& uniqueID)
{
    int32_t id = 0;
    // As with events, 0 stands for no such contact, and GetContactByUniqueID relies on it.
    return ReadStore([&] { return m_store->GetContactIDByUniqueID(uniqueID, id); }) ? id : 0;
}

void CScheduleServer::GetUnreconciledEventIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetUnreconciledEventIDs(found); });
}

void CScheduleServer::GetUnreconciledContactIDs(CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetUnreconciledContactIDs(found); });
}

void CScheduleServer::NoteChangeSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                     const std::string& form)
{
    ReadStore([&] { return m_store->AddSentChange(kind, uniqueID, serverName, form); });
}

std::vector<KeptPart> CScheduleServer::GetKeptParts(int16_t kind, int32_t id)
{
    std::vector<KeptPart> parts;
    // An id of 0 belongs to an object not stored yet: it has no parts, and the store is not asked.
    if (id != 0)
        ReadStore([&] { m_store->GetKeptParts(kind, id, parts); });
    return parts;
}

void CScheduleServer::ReplaceKeptParts(int16_t kind, int32_t id, const std::vector<KeptPart>& parts)
{
    // Nothing is written for an object without an id, as the parts would have no owner. The object
    // has to be added before its parts are kept.
    if (id != 0)
        ReadStore([&] { m_store->ReplaceKeptParts(kind, id, parts); });
}

std::vector<std::string> CScheduleServer::GetChangesSent(int16_t kind, const std::string& uniqueID,
                                                         const std::string& serverName)
{
    std::vector<std::string> forms;
    ReadStore([&] { m_store->GetSentChanges(kind, uniqueID, serverName, forms); });
    return forms;
}

bool CScheduleServer::HasChangesSent(int16_t kind, const std::string& uniqueID)
{
    // True when a record exists for at least one server, whatever its form.
    return !GetServersWithChangesSent(kind, uniqueID).empty();
}

std::vector<std::string> CScheduleServer::GetServersWithChangesSent(int16_t kind, const std::string& uniqueID)
{
    std::vector<std::string> servers;
    ReadStore([&] { m_store->GetSentChangeServers(kind, uniqueID, servers); });
    return servers;
}

void CScheduleServer::SettleChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    // Removes the records of this one server; those of the same object for other servers stay.
    // RemoveReminderRows calls it with a reminder's unique ID and its owner's server.
    ReadStore([&] { m_store->DeleteSentChanges(kind, uniqueID, serverName); });
}

void CScheduleServer::ReplaceChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                         const std::string& form)
{
    // Afterwards the given form stands in place of what was noted for this kind, unique ID and
    // server, where NoteChangeSent adds to it. That suits facts with one current value, such as a
    // name's former server.
    ReadStore([&] { return m_store->ReplaceSentChanges(kind, uniqueID, serverName, form); });
}

std::vector<std::string> CScheduleServer::GetChangesSentOfKind(int16_t kind)
{
    std::vector<std::string> uniqueIDs;
    ReadStore([&] { m_store->GetSentChangeIDs(kind, uniqueIDs); });
    return uniqueIDs;
}

bool CScheduleServer::NoteLockToGiveBack(const std::string& uniqueID, const std::string& serverName)
{
    return ReadStore([&] { return m_store->AddLockToGiveBack(uniqueID, serverName); });
}

std::vector<std::string> CScheduleServer::GetLocksToGiveBack(const std::string& serverName)
{
    std::vector<std::string> uniqueIDs;
    ReadStore([&] { m_store->GetLocksToGiveBack(serverName, uniqueIDs); });
    return uniqueIDs;
}

void CScheduleServer::SettleLockToGiveBack(const std::string& uniqueID, const std::string& serverName)
{
    ReadStore([&] { m_store->DeleteLockToGiveBack(uniqueID, serverName); });
}

void CScheduleServer::GetContactIDsOfOwners(const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetContactIDsOfOwners(OwnerSet(ownerIDs), found); });
}

void CScheduleServer::GetContactRevisionsOfOwners(const CIDList& ownerIDs, std::vector<CONTACTSUIDREV>& rows)
{
    ReadStore([&] { return m_store->GetContactUIDRevsOfOwners(OwnerSet(ownerIDs), rows); });
}

bool CScheduleServer::GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow)
{
    // The rows go to onRow one by one while the read is under way, so nothing is gathered here
    // first. Since the callback runs inside ReadStore, a COledb_error thrown in it is reported as
    // 33326 too.
    return ReadStore([&] { return m_store->GetContactListInfos(contactIDs, onRow); });
}

bool CScheduleServer::GetContactListInfosOfOwners(const CIDList& ownerIDs,
                                                  const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow)
{
    return ReadStore([&] { return m_store->GetContactListInfosOfOwners(OwnerSet(ownerIDs), onRow); });
}

void CScheduleServer::GetPublicContactIDs(const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetPublicContactIDs(OwnerSet(ownerIDs), found); });
}

int64_t CScheduleServer::GetStoreWriteCount()
{
    // -1 says that there is no store to count for, and so cannot be mistaken for a count of zero
    // writes.
    return m_store ? m_store->GetWriteCount() : -1;
}

void CScheduleServer::GetMarkedPublicContactIDs(const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetMarkedPublicContactIDs(OwnerSet(ownerIDs), found); });
}

void CScheduleServer::GetPublicContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) {
        return m_store->GetPublicContactIDsInCategory(categoryID, OwnerSet(ownerIDs), found);
    });
}

void CScheduleServer::GetPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetPrivateContactIDs(OwnerSet(ownerIDs), found); });
}

void CScheduleServer::GetMarkedPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) { return m_store->GetMarkedPrivateContactIDs(OwnerSet(ownerIDs), found); });
}

void CScheduleServer::GetPrivateContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) {
        return m_store->GetPrivateContactIDsInCategory(categoryID, OwnerSet(ownerIDs), found);
    });
}

void CScheduleServer::GetUnreconciledContactIDsOfOwners(int16_t state, const CIDList& ownerIDs, CIDList& ids)
{
    ReadIDs(ids, [&](IDVector& found) {
        // The state is handed to the store as it is; the owners narrow the result further.
        return m_store->GetUnreconciledContactIDsOfOwners(state, OwnerSet(ownerIDs), found);
    });
}

// ---- labels and keywords ----

CLabel* CScheduleServer::GetLabel(int32_t id)
{
    auto* label = new CLabel();
    label->SetID(id);
    return Revert(label, kLabelWord);
}

bool CScheduleServer::AddLabel(CLabel& label)
{
    Run(label, CDBAction::Add, kLabelWord);
    return true;
}

bool CScheduleServer::UpdateLabel(CLabel& label)
{
    Run(label, CDBAction::Update, kLabelWord);
    return true;
}

bool CScheduleServer::RemoveLabel(int32_t id)
{
    return RemoveLoaded<CLabel>([&] { return GetLabel(id); }, kLabelWord);
}

bool CScheduleServer::GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName, int32_t& id)
{
    return ReadStore([&] { return m_store->GetLabelIDByNameAndServer(labelName, serverName, id); });
}

bool CScheduleServer::GetLabelIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id)
{
    return ReadStore([&] { return m_store->GetLabelIDByUniqueIDAndServer(uniqueNumber, serverName, id); });
}

bool CScheduleServer::GetLabelIDByUniqueID(int32_t uniqueNumber, int32_t& id)
{
    return ReadStore([&] { return m_store->GetLabelIDByUniqueID(uniqueNumber, id); });
}

bool CScheduleServer::GetLabelIDsOfServer(int32_t serverID, IDVector& ids)
{
    return ReadStore([&] { return m_store->GetLabelIDsByServer(serverID, ids); });
}

CKeyword* CScheduleServer::GetKeyword(int32_t id)
{
    auto* keyword = new CKeyword();
    keyword->SetID(id);
    return Revert(keyword, kKeywordWord);
}

bool CScheduleServer::AddKeyword(CKeyword& keyword)
{
    Run(keyword, CDBAction::Add, kKeywordWord);
    return true;
}

bool CScheduleServer::UpdateKeyword(CKeyword& keyword)
{
    Run(keyword, CDBAction::Update, kKeywordWord);
    return true;
}

bool CScheduleServer::RemoveKeyword(int32_t id)
{
    return RemoveLoaded<CKeyword>([&] { return GetKeyword(id); }, kKeywordWord);
}

bool CScheduleServer::GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                                  int32_t& id)
{
    return ReadStore([&] { return m_store->GetKeywordIDByNameAndServer(keywordName, serverName, id); });
}

bool CScheduleServer::GetKeywordIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id)
{
    return ReadStore([&] { return m_store->GetKeywordIDByUniqueIDAndServer(uniqueNumber, serverName, id); });
}

bool CScheduleServer::GetKeywordIDByUniqueID(int32_t uniqueNumber, int32_t& id)
{
    return ReadStore([&] { return m_store->GetKeywordIDByUniqueID(uniqueNumber, id); });
}

bool CScheduleServer::GetKeywordIDsOfServer(int32_t serverID, IDVector& ids)
{
    return ReadStore([&] { return m_store->GetKeywordIDsByServer(serverID, ids); });
}

// ---- the "DBPath" setting ----

std::string GetOLEDBDBPathSetting()
{
    return OLEDBStringSettings[idxOLEDBDBPath];
}

void SetOLEDBDBPathSetting(const std::string& path)
{
    // This is the setting that Open reads as its data source, so a new path takes effect the next
    // time the service is opened; a store already open is not touched.
    OLEDBStringSettings.Write(idxOLEDBDBPath, path);
}

void StorePermissionFromServer(IScheduleServer& service, const CUser& owner, const CUser& grantee,
                               const CPermissionSlip& received)
{
    TAutoPtr<CPermissionSlip> slip;
    // Empty in two cases, handled alike below: one of the users is not in the cache yet, or both
    // are but no slip links them.
    slip.Reset(service.GetPermissionForUsers(owner, grantee));
    if (!slip) {
        slip.Reset(new CPermissionSlip(owner, grantee));
        // The unique ID is taken over for a new slip only; one already in the cache keeps its own,
        // even if the received slip has another.
        slip->SetUniqueID(received.GetUniqueID());
    } else if (slip->GetRights() == received.GetRights() && slip->GetMoreFlags() == received.GetMoreFlags() &&
               slip->GetLastChanged() == received.GetLastChanged()) {
        // Unchanged: no store and no notice. A poll may fetch slips it cannot
        // compare beforehand, and every notice reloads the windows that show
        // their owner.
        return;
    }
    // Reached by a new slip and by one that differs in at least one of the three values. They are
    // copied together, so that the next comparison with the same slip finds it unchanged.
    slip->SetRights(received.GetRights());
    slip->SetMoreFlags(received.GetMoreFlags());
    slip->SetLastChanged(received.GetLastChanged());
    // An id of 0 marks the slip made above, which has no row yet; one loaded from the cache
    // carries its row's id and is updated.
    if (slip->GetID() == 0)
        service.AddPermission(*slip);
    else
        service.UpdatePermission(*slip);
}
