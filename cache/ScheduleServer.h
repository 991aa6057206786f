// The schedule data service: the one interface through which windows,
// documents and the communication workers read and change the objects of the
// local cache, and CScheduleServer, its implementation over the cache store.
//
// Ownership: a get hands one reference of the object to the caller (keep it in
// a TAutoPtr with Reset); nullptr means the cache does not hold it, which is
// never an error. A server (IRemoteServer) is not reference counted: GetServer
// and GetServerByName return a new object that the caller deletes. Adds and
// updates work on the caller's object and keep no reference of it.
//
// Errors: a failing store statement inside an add, update, remove or get is
// raised as std::runtime_error with the string-table text 33322 (object word,
// action word, object id, description); one inside a key or list read with
// 33326 (description). Any other INativeDB::Cdb_error passes through, except
// in a get (none) and AddPermission (false).
//
// ID lists: the IDVector slots pass the caller's list to the store (which
// appends) and return its answer; the CIDList slots append the ids found, in
// order, and never clear the caller's list.
//
// Threads: every operation may be called from the user-interface thread and
// from the communication workers once Open has succeeded. Change notices are
// posted by the document on whichever thread made the change. An object a
// get hands out is not guarded: the application's service never shares an
// event or contact instance between threads (cache/ScheduleServerCache.h).
// What threads share about an event beyond its stored row, the servers still
// to be told about its change, the service keeps (CServersToSend below).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cache/NativeDB.h"
#include "cache/QuendraDoc.h"
#include "model/AutoPtr.h"
#include "model/IDList.h"
#include "platform/Lock.h"

struct AvailableTimeQuery;
struct DBConnectParams;
class CAlarm;
class COLEDBImpl;
class CCategory;
class CContact;
class CCustomField;
class CDBObject;
class CKeyword;
class CLabel;
class CPermissionSlip;
class CScheduleEvent;
class CScheduleName;
class CUser;
class IRemoteServer;
class TimeRange;

class IScheduleServer;

// Stores of one kind of object made by this thread as one transaction, for
// what one fetch from a server brings. While it is open the thread holds the
// kind's lock, the names' lock and the store's lock, in that order: read the
// objects before (reading resolves names and links to other kinds). A store
// that fails in it raises as ever and spoils the batch. The change notices
// of the batch go out after the COMMIT. When the COMMIT fails, the batch is
// spoilt, or it goes without a commit, nothing of it is kept: its notices
// are dropped and its objects leave the object caches. This base class is
// the batch of a service without a store of its own: every store is kept as
// it comes.
class CStoreBatch {
public:
    virtual ~CStoreBatch() = default;
    // Raises std::runtime_error (33326) when the COMMIT fails or the batch
    // is spoilt.
    virtual void Commit() {}
};

// The servers still to be told about the pending change of each event, by
// the event's unique id: filled from the event's attendees when its change is
// queued, and a server comes off once it has accepted the change. Kept in
// memory only, not with the event: every thread's instance of an event reads
// and changes the same list through the data service. An event that has no
// list yet gets one of its attendees' servers; a list stays while the
// service lives (an empty one: every server has the change), so that a
// second confirmation cannot make it again. No lock of its own: the data
// service calls it under the events' lock.
class CServersToSend {
public:
    // The servers of the event's names that no longer hold it (see
    // kDeletedOnServerKind); none unless given.
    using DeletedOn = std::function<std::vector<std::string>(const CScheduleEvent&)>;
    void SetDeletedOn(DeletedOn deletedOn) { m_deletedOn = std::move(deletedOn); }
    // The servers none of the event's names is on any more that still hold
    // it (see kLeftForm): told of its change too, so that their copy goes.
    void SetLeftOn(DeletedOn leftOn) { m_leftOn = std::move(leftOn); }
    // The event's list becomes its attendees' servers; answers it.
    std::vector<std::string> Reset(const CScheduleEvent& event);
    // The event's list, made of its attendees' servers when it has none yet.
    const std::vector<std::string>& Of(const CScheduleEvent& event);
    // Takes serverName off the event's list; true when no server is left.
    bool Remove(const CScheduleEvent& event, const std::string& serverName);

private:
    std::vector<std::string>& Find(const CScheduleEvent& event);
    // Its attendees' servers, but those that no longer hold it.
    std::vector<std::string> Made(const CScheduleEvent& event) const;

    DeletedOn m_deletedOn;
    DeletedOn m_leftOn;

    std::unordered_map<std::string, std::vector<std::string>> m_lists;
};

// Called for each event of a range; the result is not used.
using EventCallback = bool (*)(IScheduleServer& service, CScheduleEvent& event, void* user);

class IScheduleServer {
public:
    virtual ~IScheduleServer() = default;

    // The document on which hidden views register for change notices.
    virtual CQuendraDoc* GetDocument() = 0;

    // Opens the cache database with the "OLEDB" connection settings and writes
    // them back on success. A database error is shown (33326) and gives false.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Called about once a second while the application is idle; does nothing.
    virtual void OnIdle() = 0;

    // ---- names ----
    // The cached name of that user on that server, bound, renamed or created
    // as needed (see ScheduleNames.cpp); nullptr when not found and not made.
    virtual CScheduleName* FindOrCreateName(const std::string& userName, const std::string& serverName,
                                            uint32_t kind, bool guest, bool create) = 0;
    // FindOrCreateName with the name's user, server, kind and guest flag.
    virtual CScheduleName* FindOrCreateNameLike(const CScheduleName& name, bool create) = 0;
    virtual CScheduleName* GetName(int32_t id) = 0;
    // The same as GetName (kept for references that may be gone).
    virtual CScheduleName* FindName(int32_t id) = 0;
    // Names about to be asked for one at a time: the cache's service reads
    // together those it lacks and has room for, and keeps them. Nothing is
    // reported; a name not read here is read by the GetName that asks.
    virtual void PreloadNames(const std::vector<int32_t>& /*ids*/) {}
    // Always store (no result to report).
    virtual void AddName(CScheduleName& name) = 0;
    virtual void UpdateName(CScheduleName& name) = 0;
    // False when the cache does not hold the id.
    virtual bool RemoveName(int32_t id) = 0;
    // An empty server name finds only a name bound to no server.
    virtual bool FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id) = 0;
    virtual void GetNameIDs(CIDList& ids) = 0;
    virtual void GetNonGroupNameIDs(CIDList& ids) = 0;
    virtual void GetNameIDsOfKind(uint32_t kind, CIDList& ids) = 0;
    virtual bool GetNameIDsOfServer(int32_t serverID, IDVector& ids) = 0;
    virtual void GetGroupMemberIDs(int32_t groupID, CIDList& ids) = 0;
    virtual void GetGroupIDsOfMember(int32_t nameID, CIDList& ids) = 0;

    // ---- events ----
    // The stored event with event's unique id (one new reference); else, with
    // add set, event itself once added (no new reference); else nullptr. When
    // the add raises, the caller's reference of event has been released.
    virtual CScheduleEvent* FindOrAddEvent(CScheduleEvent* event, bool add) = 0;
    virtual CScheduleEvent* GetEvent(int32_t id) = 0;
    // The same as GetEvent (kept for references that may be gone).
    virtual CScheduleEvent* FindEvent(int32_t id) = 0;
    virtual bool AddEvent(CScheduleEvent& event) = 0;
    // What is written depends on the event's store mode.
    virtual bool UpdateEvent(CScheduleEvent& event) = 0;
    virtual bool RemoveEvent(int32_t id) = 0;
    // Removes an event already read: nothing is read, so it may run inside a
    // store batch (reading an event takes locks that come before the store's).
    virtual bool RemoveLoadedEvent(CScheduleEvent& event) = 0;
    // nullptr, or 0, when no event has the unique id.
    virtual CScheduleEvent* GetEventByUniqueID(const std::string& uniqueID) = 0;
    virtual int32_t GetEventIDByUniqueID(const std::string& uniqueID) = 0;
    // Loads each event of GetEventIDsInRange in turn and calls back with it;
    // ids whose event is gone meanwhile are skipped.
    virtual void ForEachEventInRange(const TimeRange& range, EventCallback callback, void* user) = 0;
    // Appends the ids of the events of those names that meet range (in local
    // time) as OccurrenceMeetsRange has it: those that overlap it and those of
    // no length at its start.
    virtual void GetEventIDsOfNamesInRange(const TimeRange& range, const std::vector<int32_t>& nameIDs,
                                           std::vector<int32_t>& eventIDs) = 0;
    // The event of each id (one reference), events[i] that of ids[i], empty
    // when it no longer loads. Here each one by FindEvent; the cache's
    // service reads those it does not hold together.
    virtual void GetEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events);
    virtual void GetEventIDsInRange(const TimeRange& range, CIDList& ids) = 0;
    virtual void GetEventIDsStartingInRange(const TimeRange& range, CIDList& ids) = 0;
    // The first free span that the query asks for among the names' events in
    // the cache; {0, 0} when there is none.
    virtual void FindNextAvailableTime(const AvailableTimeQuery& query, const CIDList& nameIDs,
                                       TimeRange& found) = 0;
    // Any non-zero request keeps state 3, and a request of 1 keeps state 5;
    // widens the unreconciled range kept in the settings for a non-zero
    // request and stores only the event's state column.
    virtual void SetEventReconciled(CScheduleEvent& event, int16_t state) = 0;
    // Sends again every pending event of the stored unreconciled range.
    virtual void SendUnreconciledEvents() = 0;
    virtual void GetEventIDsOfName(int32_t nameID, CIDList& ids) = 0;
    // The names the event's stored row has as attendees: the store's, not a
    // cached instance's (the windows edit theirs in place before storing).
    virtual void GetStoredAttendees(int32_t eventID, CIDList& ids) = 0;
    // The servers still to be told about the event's change (CServersToSend),
    // one list per event for every thread. Reset when a change is queued;
    // RemoveServerToSend answers whether none is left, in the same step, so
    // that of two workers confirming at once exactly one sees the last.
    // ResetServersToSend answers the list it made: a worker confirming an
    // earlier change may take a server off it before the caller reads it.
    virtual std::vector<std::string> ResetServersToSend(const CScheduleEvent& event) = 0;
    virtual std::vector<std::string> GetServersToSend(const CScheduleEvent& event) = 0;
    virtual bool RemoveServerToSend(const CScheduleEvent& event, const std::string& serverName) = 0;
    // Holds the events' lock while the answer lives: an event read, changed
    // and stored in full under it meets no store of another thread in
    // between (their stores wait, and land after). Taken before any lock a
    // store takes, never inside a store batch; under it the holder reads,
    // changes and stores events only, taking no lock that comes before the
    // events' (the application's, the contacts': no streaming of an event).
    // Empty where the service's stores of events take no lock (no object
    // cache).
    virtual std::unique_ptr<CScopedLock> HoldEvents() { return nullptr; }
    // The same for contacts: every get and store of a contact takes this
    // lock, so under it the holder only reads, changes and stores contacts
    // (nothing is queued to a window or a worker).
    virtual std::unique_ptr<CScopedLock> HoldContacts() { return nullptr; }

    // ---- permission slips ----
    virtual CPermissionSlip* GetPermissionFor(int32_t ownerID, int32_t nameID) = 0;
    // nullptr when either user has no name in the cache.
    virtual CPermissionSlip* GetPermissionForUsers(const CUser& owner, const CUser& grantee) = 0;
    virtual CPermissionSlip* GetPermission(int32_t id) = 0;
    // False when the store refuses the slip (not a database failure).
    virtual bool AddPermission(CPermissionSlip& slip) = 0;
    virtual bool UpdatePermission(CPermissionSlip& slip) = 0;
    virtual bool RemovePermission(int32_t id) = 0;
    virtual bool GetPermissionIDsForUser(const CUser& user, IDVector& ids) = 0;
    virtual bool GetPermissionSummary(int32_t nameID1, int32_t nameID2, int32_t nameID3,
                                      std::vector<PERMSUMMARY>& rows) = 0;

    // ---- servers ----
    virtual IRemoteServer* GetServer(int32_t id) = 0;
    // Reads the stored server of that id into server (of the caller's own
    // kind); false when there is none.
    virtual bool LoadServer(int32_t id, IRemoteServer& server) = 0;
    virtual bool AddServer(IRemoteServer& server) = 0;
    virtual bool UpdateServer(IRemoteServer& server) = 0;
    virtual bool RemoveServer(int32_t id) = 0;
    virtual IRemoteServer* GetServerByName(const std::string& serverName) = 0;
    virtual void GetServerIDs(CIDList& ids) = 0;
    virtual int32_t CountServers() = 0;
    virtual bool ServerExists(const std::string& serverName) = 0;
    // True and the id of the stored server of that name; id untouched otherwise.
    virtual bool GetServerIDByName(const std::string& serverName, int32_t& id) = 0;

    // ---- reminders ----
    virtual CAlarm* GetAlarm(int32_t id) = 0;
    virtual CAlarm* GetAlarmByUniqueID(const std::string& uniqueID) = 0;
    virtual bool GetAlarmIDByItemAndName(int32_t eventID, int32_t nameID, int32_t& id) = 0;
    virtual bool AddAlarm(CAlarm& alarm) = 0;
    virtual bool UpdateAlarm(CAlarm& alarm) = 0;
    virtual bool RemoveAlarm(int32_t alarmID) = 0;
    // Removes a reminder already read: nothing is read or made, so it may
    // run inside a store batch (making a reminder takes the application's
    // lock, which comes before the store's).
    virtual bool RemoveLoadedAlarm(CAlarm& alarm) = 0;
    virtual bool GetAlarmIDs(IDVector& ids) = 0;
    virtual bool GetAlarmIDsOfName(int32_t nameID, IDVector& ids) = 0;
    virtual bool GetAlarmIDsOfEvent(int32_t eventID, IDVector& ids) = 0;
    // Queues every pending reminder on the current server once more.
    virtual void SendUnreconciledAlarms() = 0;
    // A reminder of an event the cache no longer holds leaves as the event
    // did: true when it did. One of no event, or whose event is there, stays.
    virtual bool RemoveReminderWithoutEvent(CAlarm& alarm) = 0;
    virtual void GetUnreconciledAlarmIDs(CIDList& ids) = 0;
    // True and the reminder's row with its recipients, into a fresh row;
    // row untouched without it. Nothing is made, so it may run inside a store
    // batch (see RemoveLoadedAlarm).
    virtual bool GetAlarmRow(int32_t alarmID, AlarmRow& row) = 0;

    // ---- categories and custom fields ----
    virtual CCategory* GetCategory(int32_t id) = 0;
    virtual bool AddCategory(CCategory& category) = 0;
    virtual bool UpdateCategory(CCategory& category) = 0;
    virtual bool RemoveCategory(int32_t id) = 0;
    // True and the cache id of the object of that server with that unique id.
    virtual bool GetCategoryIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    // Categories bound to no server only.
    virtual bool GetCategoryIDByUniqueID(int32_t uniqueNumber, int32_t& id) = 0;
    virtual bool GetCategoryIDsOfServer(int32_t serverID, IDVector& ids) = 0;
    virtual bool GetCategoryIDsWithoutServer(IDVector& ids) = 0;
    virtual bool AddCustomField(CCustomField& field) = 0;
    virtual bool UpdateCustomField(CCustomField& field) = 0;
    // The definition of that number, type and server (object word "CustomField").
    virtual CCustomField* GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName) = 0;

    // ---- contacts ----
    // As FindOrAddEvent.
    virtual CContact* FindOrAddContact(CContact* contact, bool add) = 0;
    virtual CContact* GetContact(int32_t id) = 0;
    // As GetEvents: contacts[i] that of ids[i] (one reference), empty when it
    // no longer loads. Here each one by GetContact; the cache's service reads
    // those it does not hold together.
    virtual void GetContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts);
    virtual bool AddContact(CContact& contact) = 0;
    // What is written depends on the contact's update mode.
    virtual bool UpdateContact(CContact& contact) = 0;
    virtual bool RemoveContact(int32_t id) = 0;
    virtual CContact* GetContactByUniqueID(const std::string& uniqueID) = 0;
    virtual int32_t GetContactIDByUniqueID(const std::string& uniqueID) = 0;
    // A non-zero request keeps state 3; stores only the state, no notice.
    virtual void SetContactReconciled(CContact& contact, int16_t state) = 0;
    // Stores only the marked flag and announces the change.
    virtual void SetContactMarked(CContact& contact, bool marked) = 0;
    virtual void SendUnreconciledContacts() = 0;
    // What was sent of an event or contact (kind as DBObjectType) to a
    // server whose answer has not arrived yet: the form of each send, kept
    // in the cache across starts until settled.
    virtual void NoteChangeSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                const std::string& form) = 0;
    virtual std::vector<std::string> GetChangesSent(int16_t kind, const std::string& uniqueID,
                                                    const std::string& serverName) = 0;
    // Whether any server may hold a send of the object that was never answered.
    virtual bool HasChangesSent(int16_t kind, const std::string& uniqueID) = 0;
    // The servers with sends (or marks) of that kind on record for the object,
    // whether or not they are still among its names' servers.
    virtual std::vector<std::string> GetServersWithChangesSent(int16_t kind, const std::string& uniqueID) = 0;
    virtual void SettleChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName) = 0;
    // What the cache keeps for the object and server (a revision, a mark)
    // becomes that one form: settled and noted in one write, so that a
    // program ended there leaves the old or the new, never none.
    virtual void ReplaceChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                    const std::string& form) = 0;
    // The unique ids with unanswered sends (or marks) of that kind.
    virtual std::vector<std::string> GetChangesSentOfKind(int16_t kind) = 0;
    // The parts of an event's or a contact's server copy that its rows cannot
    // hold (KeptPart), as its last store from the server kept them (none once
    // a build that ignores them stored another revision).
    virtual std::vector<KeptPart> GetKeptParts(int16_t /*kind*/, int32_t /*id*/) { return {}; }
    // After the server took a change of ours: the parts its copy has now,
    // those the change carried, stamped with the object's revision as
    // stored (a revision stored after takes them along).
    virtual void ReplaceKeptParts(int16_t /*kind*/, int32_t /*id*/, const std::vector<KeptPart>& /*parts*/) {}
    // The contact locks a server may still hold for this client (a
    // connection went while they were held, or an unlock got no answer), by
    // unique id: kept in the cache across starts until given back. False
    // when the record cannot hold it (a unique id over 255 or a server name
    // over 32 Windows-1252 bytes): the lock is not kept across starts.
    [[nodiscard]] virtual bool NoteLockToGiveBack(const std::string& uniqueID, const std::string& serverName) = 0;
    virtual std::vector<std::string> GetLocksToGiveBack(const std::string& serverName) = 0;
    virtual void SettleLockToGiveBack(const std::string& uniqueID, const std::string& serverName) = 0;
    // The reads over a set of owners: duplicates count once.
    virtual void GetContactIDsOfOwners(const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetContactRevisionsOfOwners(const CIDList& ownerIDs, std::vector<CONTACTSUIDREV>& rows) = 0;
    // Each row as it is read (valid for the call only).
    virtual bool GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow) = 0;
    // The list rows of the owners' contacts that are not deleted, in no set
    // order, each with its private flag (valid for the call only).
    virtual bool GetContactListInfosOfOwners(const CIDList& ownerIDs,
                                             const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow) = 0;
    virtual void GetPublicContactIDs(const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetMarkedPublicContactIDs(const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetPublicContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetMarkedPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetPrivateContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids) = 0;
    virtual void GetUnreconciledContactIDsOfOwners(int16_t state, const CIDList& ownerIDs, CIDList& ids) = 0;
    // The store's write count (INativeDB::GetWriteCount): answers read from
    // the cache hold while it stays the same; -1 when it is not kept.
    virtual int64_t GetStoreWriteCount() { return -1; }
    // Gives back the objects that the calling thread's own object caches
    // hold (a worker's, once its requests are done: what a download stored
    // is not read through them again).
    virtual void ReleaseThreadCaches() {}

    // ---- labels and keywords ----
    virtual CLabel* GetLabel(int32_t id) = 0;
    virtual bool AddLabel(CLabel& label) = 0;
    virtual bool UpdateLabel(CLabel& label) = 0;
    virtual bool RemoveLabel(int32_t id) = 0;
    virtual bool GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName, int32_t& id) = 0;
    virtual bool GetLabelIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    virtual bool GetLabelIDByUniqueID(int32_t uniqueNumber, int32_t& id) = 0;
    virtual bool GetLabelIDsOfServer(int32_t serverID, IDVector& ids) = 0;
    virtual CKeyword* GetKeyword(int32_t id) = 0;
    virtual bool AddKeyword(CKeyword& keyword) = 0;
    virtual bool UpdateKeyword(CKeyword& keyword) = 0;
    virtual bool RemoveKeyword(int32_t id) = 0;
    virtual bool GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                             int32_t& id) = 0;
    virtual bool GetKeywordIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    virtual bool GetKeywordIDByUniqueID(int32_t uniqueNumber, int32_t& id) = 0;
    virtual bool GetKeywordIDsOfServer(int32_t serverID, IDVector& ids) = 0;

    // ---- object caches (nothing without them) ----
    virtual void ClearContactCache() = 0;
    virtual void ClearEventCache() = 0;
    virtual void ClearNameCache() = 0;

    // ---- batches (see CStoreBatch) ----
    // Batches do not nest; a failure to begin raises std::runtime_error.
    virtual std::unique_ptr<CStoreBatch> BeginStoreBatch(DBObjectType /*kind*/)
    {
        return std::make_unique<CStoreBatch>();
    }
};

// Stores the rights a server sent for owner and grantee over the cached slip
// of those two users, creating the slip when the cache has none.
void StorePermissionFromServer(IScheduleServer& service, const CUser& owner, const CUser& grantee,
                               const CPermissionSlip& received);

// Two reads of a reminder's row hold the same reminder: every column and
// recipient alike but the state and the revision (what a worker's answer
// writes). Recipients compare in the order read.
bool SameAlarmContent(const AlarmRow& a, const AlarmRow& b);

// The state an event or a contact in state current takes when marked state
// (see IScheduleServer::SetEventReconciled, SetContactReconciled).
int16_t ReconcileStateAfter(int16_t current, int16_t state);

// One action of a stored object on the store; the object does the work and
// raises its own change notice.
class CDBAction {
public:
    enum Code : int32_t { Add = 0, Remove = 1, Update = 2, Revert = 3 };

    CDBAction(INativeDB& store, CDBObject& object, Code code) : m_store(&store), m_object(&object), m_code(code) {}
    virtual ~CDBAction() = default;
    virtual void Run();

    // "Add", "Remove", "Update", "Revert".
    static const char* ActionWord(Code code);

private:
    INativeDB* m_store;
    CDBObject* m_object;
    Code m_code;
};

// The data service over the cache store, which it owns. It is also the
// document that posts the change notices of the objects it stores.
class CScheduleServer : public CQuendraDocImpl, public IScheduleServer {
public:
    // Makes the object the server gets load into; the communication subsystem
    // provides it (a server with empty name and host, port -1, flag 0).
    using RemoteServerFactory = std::function<IRemoteServer*()>;

    // Over a new cache store (COLEDBImpl).
    CScheduleServer();
    // Over the given store; connect, when given, are the store's connection
    // parameters that Open fills from the settings and writes back.
    explicit CScheduleServer(std::unique_ptr<INativeDB> store, DBConnectParams* connect = nullptr);
    ~CScheduleServer() override;

    void SetRemoteServerFactory(RemoteServerFactory factory) { m_serverFactory = std::move(factory); }

    INativeDB& GetStore() { return *m_store; }
    // The connection settings of the "OLEDB" section; the password is left
    // empty (the setting is not read).
    static void GetConnectionSettings(DBConnectParams& params);
    static void SaveConnectionSettings(const DBConnectParams& params);

    // The span that holds every event with a pending change (0: unset).
    int64_t GetOldestUnreconciled() const { return m_oldestUnreconciled.load(); }
    int64_t GetNewestUnreconciled() const { return m_newestUnreconciled.load(); }
    // Sets the span and its two settings.
    void SetUnreconciledSpan(int64_t oldest, int64_t newest);

    // Every event with a pending change, found by its state, in id order.
    void GetUnreconciledEventIDs(CIDList& ids);
    void GetUnreconciledContactIDs(CIDList& ids);
    // The event (one reference) whose instance is the earliest to overlap
    // [from, until] among the names' events, with that instance in found;
    // nullptr and found {until, until} when none.
    CScheduleEvent* FindFirstConflict(int64_t from, int64_t until, const CIDList& nameIDs, TimeRange& found);
    // True when every repetition of span by the query's rule is free; else
    // false and resume.end the time after which the search goes on.
    bool CheckRecurringAvailability(const TimeRange& span, const CIDList& nameIDs, const AvailableTimeQuery& query,
                                    TimeRange& resume);

    // ---- IScheduleServer ----
    CQuendraDoc* GetDocument() override { return this; }
    bool Open() override;
    void Close() override;
    void OnIdle() override {}

    CScheduleName* FindOrCreateName(const std::string& userName, const std::string& serverName, uint32_t kind,
                                    bool guest, bool create) override;
    CScheduleName* FindOrCreateNameLike(const CScheduleName& name, bool create) override;
    CScheduleName* GetName(int32_t id) override;
    CScheduleName* FindName(int32_t id) override { return GetName(id); }
    void AddName(CScheduleName& name) override;
    void UpdateName(CScheduleName& name) override;
    bool RemoveName(int32_t id) override;
    bool FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id) override;
    void GetNameIDs(CIDList& ids) override;
    void GetNonGroupNameIDs(CIDList& ids) override;
    void GetNameIDsOfKind(uint32_t kind, CIDList& ids) override;
    bool GetNameIDsOfServer(int32_t serverID, IDVector& ids) override;
    void GetGroupMemberIDs(int32_t groupID, CIDList& ids) override;
    void GetGroupIDsOfMember(int32_t nameID, CIDList& ids) override;

    CScheduleEvent* FindOrAddEvent(CScheduleEvent* event, bool add) override;
    CScheduleEvent* GetEvent(int32_t id) override;
    CScheduleEvent* FindEvent(int32_t id) override { return GetEvent(id); }
    bool AddEvent(CScheduleEvent& event) override;
    bool UpdateEvent(CScheduleEvent& event) override;
    bool RemoveEvent(int32_t id) override;
    bool RemoveLoadedEvent(CScheduleEvent& event) override;
    CScheduleEvent* GetEventByUniqueID(const std::string& uniqueID) override;
    int32_t GetEventIDByUniqueID(const std::string& uniqueID) override;
    void ForEachEventInRange(const TimeRange& range, EventCallback callback, void* user) override;
    void GetEventIDsOfNamesInRange(const TimeRange& range, const std::vector<int32_t>& nameIDs,
                                   std::vector<int32_t>& eventIDs) override;
    // Through LoadEvents.
    void GetEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events) override
    {
        LoadEvents(ids, events);
    }
    void GetEventIDsInRange(const TimeRange& range, CIDList& ids) override;
    void GetEventIDsStartingInRange(const TimeRange& range, CIDList& ids) override;
    void FindNextAvailableTime(const AvailableTimeQuery& query, const CIDList& nameIDs, TimeRange& found) override;
    void SetEventReconciled(CScheduleEvent& event, int16_t state) override;
    void SendUnreconciledEvents() override;
    void GetEventIDsOfName(int32_t nameID, CIDList& ids) override;
    void GetStoredAttendees(int32_t eventID, CIDList& ids) override;
    // Under EventsLock; a new list resolves the attendees' names under it
    // (the written lock order: events, names, store).
    std::vector<std::string> ResetServersToSend(const CScheduleEvent& event) override;
    std::vector<std::string> GetServersToSend(const CScheduleEvent& event) override;
    bool RemoveServerToSend(const CScheduleEvent& event, const std::string& serverName) override;

    CPermissionSlip* GetPermissionFor(int32_t ownerID, int32_t nameID) override;
    CPermissionSlip* GetPermissionForUsers(const CUser& owner, const CUser& grantee) override;
    CPermissionSlip* GetPermission(int32_t id) override;
    bool AddPermission(CPermissionSlip& slip) override;
    bool UpdatePermission(CPermissionSlip& slip) override;
    bool RemovePermission(int32_t id) override;
    bool GetPermissionIDsForUser(const CUser& user, IDVector& ids) override;
    bool GetPermissionSummary(int32_t nameID1, int32_t nameID2, int32_t nameID3,
                              std::vector<PERMSUMMARY>& rows) override;

    IRemoteServer* GetServer(int32_t id) override;
    bool LoadServer(int32_t id, IRemoteServer& server) override;
    bool AddServer(IRemoteServer& server) override;
    bool UpdateServer(IRemoteServer& server) override;
    bool RemoveServer(int32_t id) override;
    IRemoteServer* GetServerByName(const std::string& serverName) override;
    void GetServerIDs(CIDList& ids) override;
    int32_t CountServers() override;
    bool ServerExists(const std::string& serverName) override;
    bool GetServerIDByName(const std::string& serverName, int32_t& id) override;

    CAlarm* GetAlarm(int32_t id) override;
    CAlarm* GetAlarmByUniqueID(const std::string& uniqueID) override;
    bool GetAlarmIDByItemAndName(int32_t eventID, int32_t nameID, int32_t& id) override;
    bool AddAlarm(CAlarm& alarm) override;
    bool UpdateAlarm(CAlarm& alarm) override;
    bool RemoveAlarm(int32_t alarmID) override;
    bool RemoveLoadedAlarm(CAlarm& alarm) override;
    bool GetAlarmIDs(IDVector& ids) override;
    bool GetAlarmIDsOfName(int32_t nameID, IDVector& ids) override;
    bool GetAlarmIDsOfEvent(int32_t eventID, IDVector& ids) override;
    void SendUnreconciledAlarms() override;
    bool RemoveReminderWithoutEvent(CAlarm& alarm) override;
    void GetUnreconciledAlarmIDs(CIDList& ids) override;
    bool GetAlarmRow(int32_t alarmID, AlarmRow& row) override;

    CCategory* GetCategory(int32_t id) override;
    bool AddCategory(CCategory& category) override;
    bool UpdateCategory(CCategory& category) override;
    bool RemoveCategory(int32_t id) override;
    bool GetCategoryIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) override;
    bool GetCategoryIDByUniqueID(int32_t uniqueNumber, int32_t& id) override;
    bool GetCategoryIDsOfServer(int32_t serverID, IDVector& ids) override;
    bool GetCategoryIDsWithoutServer(IDVector& ids) override;
    bool AddCustomField(CCustomField& field) override;
    bool UpdateCustomField(CCustomField& field) override;
    CCustomField* GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName) override;

    CContact* FindOrAddContact(CContact* contact, bool add) override;
    CContact* GetContact(int32_t id) override;
    // Through LoadContacts.
    void GetContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts) override
    {
        LoadContacts(ids, contacts);
    }
    bool AddContact(CContact& contact) override;
    bool UpdateContact(CContact& contact) override;
    bool RemoveContact(int32_t id) override;
    CContact* GetContactByUniqueID(const std::string& uniqueID) override;
    int32_t GetContactIDByUniqueID(const std::string& uniqueID) override;
    void SetContactReconciled(CContact& contact, int16_t state) override;
    void SetContactMarked(CContact& contact, bool marked) override;
    void SendUnreconciledContacts() override;
    void NoteChangeSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                        const std::string& form) override;
    std::vector<std::string> GetChangesSent(int16_t kind, const std::string& uniqueID,
                                            const std::string& serverName) override;
    bool HasChangesSent(int16_t kind, const std::string& uniqueID) override;
    std::vector<std::string> GetServersWithChangesSent(int16_t kind, const std::string& uniqueID) override;
    void SettleChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName) override;
    void ReplaceChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                            const std::string& form) override;
    std::vector<std::string> GetChangesSentOfKind(int16_t kind) override;
    std::vector<KeptPart> GetKeptParts(int16_t kind, int32_t id) override;
    void ReplaceKeptParts(int16_t kind, int32_t id, const std::vector<KeptPart>& parts) override;
    bool NoteLockToGiveBack(const std::string& uniqueID, const std::string& serverName) override;
    std::vector<std::string> GetLocksToGiveBack(const std::string& serverName) override;
    void SettleLockToGiveBack(const std::string& uniqueID, const std::string& serverName) override;
    void GetContactIDsOfOwners(const CIDList& ownerIDs, CIDList& ids) override;
    void GetContactRevisionsOfOwners(const CIDList& ownerIDs, std::vector<CONTACTSUIDREV>& rows) override;
    bool GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow) override;
    bool GetContactListInfosOfOwners(const CIDList& ownerIDs,
                                     const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow) override;
    void GetPublicContactIDs(const CIDList& ownerIDs, CIDList& ids) override;
    void GetMarkedPublicContactIDs(const CIDList& ownerIDs, CIDList& ids) override;
    void GetPublicContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids) override;
    void GetPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids) override;
    void GetMarkedPrivateContactIDs(const CIDList& ownerIDs, CIDList& ids) override;
    void GetPrivateContactIDsInCategory(int32_t categoryID, const CIDList& ownerIDs, CIDList& ids) override;
    void GetUnreconciledContactIDsOfOwners(int16_t state, const CIDList& ownerIDs, CIDList& ids) override;
    int64_t GetStoreWriteCount() override;

    CLabel* GetLabel(int32_t id) override;
    bool AddLabel(CLabel& label) override;
    bool UpdateLabel(CLabel& label) override;
    bool RemoveLabel(int32_t id) override;
    bool GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName, int32_t& id) override;
    bool GetLabelIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) override;
    bool GetLabelIDByUniqueID(int32_t uniqueNumber, int32_t& id) override;
    bool GetLabelIDsOfServer(int32_t serverID, IDVector& ids) override;
    CKeyword* GetKeyword(int32_t id) override;
    bool AddKeyword(CKeyword& keyword) override;
    bool UpdateKeyword(CKeyword& keyword) override;
    bool RemoveKeyword(int32_t id) override;
    bool GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                     int32_t& id) override;
    bool GetKeywordIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) override;
    bool GetKeywordIDByUniqueID(int32_t uniqueNumber, int32_t& id) override;
    bool GetKeywordIDsOfServer(int32_t serverID, IDVector& ids) override;

    void ClearContactCache() override {}
    void ClearEventCache() override {}
    void ClearNameCache() override {}

    std::unique_ptr<CStoreBatch> BeginStoreBatch(DBObjectType kind) override;

protected:
    // The lock of the events: the object cache's, when there is one.
    virtual CSyncObject& EventsLock() { return m_eventsLock; }

    // An object of the batch's kind, or a name, that a batch loaded or
    // stored, when the batch is not kept; the batch's locks are still held.
    virtual void ForgetBatchObject(DBObjectType /*type*/, int32_t /*id*/) {}

    // Over that store, whose connection parameters Open fills and writes back.
    explicit CScheduleServer(std::unique_ptr<COLEDBImpl> store);

    // Runs one action of object on the store; a store failure becomes 33322
    // with the object's word.
    void Run(CDBObject& object, CDBAction::Code code, const char* word);
    // The names of ids from the store in one read (names[i] that of ids[i],
    // one reference, empty when not stored); a store failure becomes 33326.
    void LoadNames(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleName>>& names);
    // GetEvents from the store, a few dozen rows to a read; a store failure
    // becomes 33326.
    virtual void LoadEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events);
    // GetContacts from the store in a few reads; a store failure becomes
    // 33326.
    virtual void LoadContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts);
    // Loads fresh (one reference, id set) by id: fresh, or nullptr (fresh
    // released) when the store does not hold it.
    template <class T>
    T* Revert(T* fresh, const char* word);
    // Loads the object through get, then removes it; false when not found.
    template <class T, class Get>
    bool RemoveLoaded(Get get, const char* word);

private:
    class CServiceBatch;

    // Notes an object a batch of this service loaded or stored.
    void NoteBatchObject(DBObjectType type, int32_t id);
    // Widens the span to [start, end] (0 ends count as unset).
    void WidenUnreconciledSpan(int64_t start, int64_t end);
    // Sets the span and its settings; the caller holds m_spanLock.
    void StoreUnreconciledSpan(int64_t oldest, int64_t newest);
    // Leaves the servers that deleted an event off its lists of servers to
    // send to.
    void ListServersThatDeleted();

    std::atomic<int64_t> m_oldestUnreconciled{0};
    std::atomic<int64_t> m_newestUnreconciled{0};
    // Serialises the widening of the span and the writes of its settings
    // between the user-interface thread and the workers; taken last.
    std::mutex m_spanLock;
    std::unique_ptr<INativeDB> m_store;
    DBConnectParams* m_connect = nullptr;
    CMutex m_eventsLock;
    // Guarded by EventsLock.
    CServersToSend m_serversToSend;
    RemoteServerFactory m_serverFactory;
};

// The "DBPath" setting of the "OLEDB" section.
std::string GetOLEDBDBPathSetting();
void SetOLEDBDBPathSetting(const std::string& path);
