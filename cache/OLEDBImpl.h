// The cache database over SQLCipher: the one implementation of INativeDB.
//
// One connection (CDataSource) serves the whole store. The 56 most used reads
// are prepared once per open on the read session and found by their index in
// the prepared list (cache/commands/PreparedQueries.h). Every write slot runs
// its commands in one CDBTransaction on a session of its own (a handle on the
// same connection): BEGIN IMMEDIATE, the commands in queue order, COMMIT; the
// first failure rolls the whole write back and raises COledb_error.
//
// Locking: one recursive lock held for the whole of every read and write slot
// and every reading member, also while raising; the same thread may take it
// again. Open, Close and IsOpen take none: the data service opens the store at
// start-up and closes it at shut-down, when no other thread uses it.
//
// A batch (BeginBatch ... CommitBatch) holds the lock from its BEGIN IMMEDIATE
// to its COMMIT; the write slots run meanwhile join its transaction. A write
// that fails there spoils the batch: nothing of it can be committed any more.
// (A SAVEPOINT per write would keep a failed write apart, but SQLCipher
// encrypts every page the savepoint's journal keeps, which doubles the cost
// of a keyed batch; a failed write is rare, and what a batch holds can be
// fetched again.)
//
// States:
//
//   Closed --Open() / OpenFile()--> Open --Close()--> Closed
//
// In Closed the prepared commands exist but are not prepared and the data
// source is closed; the read and write slots raise COledb_error then. They
// serve as soon as the read session is open (OpenReadSession), so that the
// data upgrade can run inside the open procedure, before the flag is set.
#pragma once

#include "cache/NativeDB.h"
#include "cache/commands/CommandFramework.h"
#include "cache/commands/PreparedQueries.h"
#include "platform/db/DataSource.h"

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct NotificationRow;

// The connection settings of the store, filled from the "OLEDB" settings
// section before an open and written back after it. Of these the open uses
// only the data source path.
struct DBConnectParams {
    std::string Provider;
    std::string DataSource;  // path of the cache file
    std::string User;
    std::string Password;
    int32_t InitMode = 0;
};

// The write transaction of one write slot: starts on construction, runs the
// queued commands in order (Execute, then Close), stops at the first failure.
// A transaction neither committed nor aborted is rolled back when it goes.
class CDBTransaction {
public:
    // Joined: runs inside the transaction already open on the session (a
    // batch's), which it neither begins, commits nor rolls back.
    explicit CDBTransaction(CSession& session, bool joined = false);
    ~CDBTransaction();
    CDBTransaction(const CDBTransaction&) = delete;
    CDBTransaction& operator=(const CDBTransaction&) = delete;

    // The commands are not owned and must outlive Run.
    void Add(ITransactedCommand& command) { m_commands.push_back(&command); }

    HRESULT Run();
    HRESULT Commit();
    HRESULT Abort();

    // The result of the start, then of each command run, then of the commit
    // or abort.
    HRESULT Result() const { return m_result; }
    bool Started() const { return SUCCEEDED(m_start); }

private:
    std::list<ITransactedCommand*> m_commands;
    CSession& m_session;
    HRESULT m_start;
    HRESULT m_result;
    bool m_open;
    bool m_joined;
};

class COLEDBImpl;

// One write slot: holds the store's lock, a session of its own and its
// transaction (started on construction; raises when it cannot start). Add the
// commands, then Run: it commits, or rolls back and raises the first failure.
// Make it before the commands it runs: a command hands its statement back to
// the shared connection when it goes, which must happen under the lock.
class CStoreWrite {
public:
    explicit CStoreWrite(COLEDBImpl& store);
    ~CStoreWrite();
    CStoreWrite(const CStoreWrite&) = delete;
    CStoreWrite& operator=(const CStoreWrite&) = delete;

    CSession& Session() { return m_session; }
    void Add(ITransactedCommand& command) { m_transaction->Add(command); }
    void Run();
    void Run(std::initializer_list<ITransactedCommand*> commands);

private:
    COLEDBImpl& m_store;
    std::unique_lock<std::recursive_mutex> m_lock;
    CSession m_session;
    std::optional<CDBTransaction> m_transaction;
    bool m_committed = false;
};

// Writes made on this thread while one of these exists store what a poll
// fetched from a server: they may be lost in a power cut (it can be fetched
// again), so they commit with synchronous=NORMAL. Every other write is a
// user's own change and commits with synchronous=FULL.
class CFetchedDataScope {
public:
    CFetchedDataScope();
    ~CFetchedDataScope();
    CFetchedDataScope(const CFetchedDataScope&) = delete;
    CFetchedDataScope& operator=(const CFetchedDataScope&) = delete;

    static bool Active();

private:
    bool m_previous;
};

class COLEDBImpl : public INativeDB {
public:
    // A failing statement: the database's description, its result code in
    // OLE DB numbering, and SQLite's own extended code (0 when the failure
    // did not come from SQLite).
    class COledb_error : public INativeDB::Cdb_error {
    public:
        COledb_error(std::string message, int32_t result, int32_t sqliteCode = 0)
            : Cdb_error(std::move(message)), m_result(result), m_sqliteCode(sqliteCode)
        {
        }
        int32_t GetResult() const { return m_result; }
        int32_t GetSqliteCode() const { return m_sqliteCode; }

    private:
        int32_t m_result;
        int32_t m_sqliteCode;
    };

    // ExecuteSQL's stage codes.
    enum ExecuteStage : int32_t {
        ExecOK = 0,
        ExecFailed = 1,
        PrepareFailed = 2,
        CreateFailed = 3,
    };

    COLEDBImpl();
    ~COLEDBImpl() override;
    COLEDBImpl(const COLEDBImpl&) = delete;
    COLEDBImpl& operator=(const COLEDBImpl&) = delete;

    // ---- INativeDB ----
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    int64_t GetWriteCount() override;

    bool GetAlarm(int32_t alarmID, AlarmRow& row) override;
    bool GetAlarmIDByUniqueID(const std::string& uniqueID, int32_t& alarmID) override;
    bool GetAlarmIDByItemAndResource(int32_t eventID, int32_t resourceID, int32_t& alarmID) override;
    bool GetAlarmIDs(IDVector& ids) override;
    bool GetAlarmIDsByResource(int32_t resourceID, IDVector& ids) override;
    bool GetAlarmIDsByEvent(int32_t eventID, IDVector& ids) override;
    bool GetUnreconciledAlarmIDs(IDVector& ids) override;
    bool GetUnreconciledEventIDs(IDVector& ids) override;

    bool GetEvent(int32_t eventID, EventRow& row) override;
    void GetEvents(const IDVector& eventIDs, std::vector<EventRow>& rows) override;
    size_t ReadEvents(const IDVector& eventIDs, std::vector<EventRow>& rows) override;
    bool GetEventIDByUniqueID(const std::string& uniqueID, int32_t& eventID) override;
    bool GetEventIDsStartingInRange(const TimeRange& range, IDVector& ids) override;
    bool GetEventIDsInRange(const TimeRange& range, IDVector& ids) override;
    bool GetEventIDsOfResourcesInRange(const TimeRange& range, const IDVector& nameIDs, IDVector& ids) override;
    bool GetEventIDsByResource(int32_t resourceID, IDVector& ids) override;

    bool GetResource(int32_t resourceID, ResourceRow& row) override;
    void GetResources(const IDVector& resourceIDs, std::vector<ResourceRow>& rows) override;
    bool GetResourceIDByNameAndServer(const std::string& name, const std::string& serverName,
                                      int32_t& resourceID) override;
    bool GetResourceIDByName(const std::string& name, int32_t& resourceID) override;
    bool GetRealResourceIDs(IDVector& ids) override;
    bool GetRealResourceIDsNotOfType(int32_t resourceType, IDVector& ids) override;
    bool GetRealResourceIDsOfType(int32_t resourceType, IDVector& ids) override;
    bool GetRealResourceIDsByServer(int32_t serverID, IDVector& ids) override;
    bool GetGroupMembers(int32_t groupID, IDVector& memberIDs) override;
    bool GetGroupsOfMember(int32_t memberID, IDVector& groupIDs) override;

    bool GetPermission(int32_t permissionID, PERMISSIONSBASE& row) override;
    bool GetPermissionIDByOwnerAndResource(int32_t ownerID, int32_t resourceID, int32_t& permissionID) override;
    bool GetPermissionIDsForOwner(int32_t ownerID, IDVector& ids) override;
    bool GetPermissionSummaryForUser(int32_t resourceID1, int32_t resourceID2, int32_t resourceID3,
                                     std::vector<PERMSUMMARY>& rows) override;

    bool GetServer(int32_t serverID, ServerRow& row) override;
    bool GetServerIDs(IDVector& ids) override;
    bool GetServerIDByName(const std::string& serverName, int32_t& serverID) override;
    bool CountServers(int32_t& count) override;

    bool GetCategory(int32_t categoryID, CATEGORIESBASE& row) override;
    bool GetCategoryIDByNameAndServer(const std::string& categoryName, const std::string& serverName,
                                      int32_t& categoryID) override;
    bool GetCategoryIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName,
                                          int32_t& categoryID) override;
    bool GetCategoryIDByUniqueID(int32_t uniqueID, int32_t& categoryID) override;
    bool GetCategoryIDsByServer(int32_t serverID, IDVector& ids) override;
    bool GetCategoryIDsWithoutServer(IDVector& ids) override;
    bool GetCustomFieldByNumberAndServerName(int16_t fieldNumber, int16_t fieldType, const std::string& serverName,
                                             CUSTOMFIELDSBASE& row) override;
    bool GetCustomFieldByNumberAndServerID(int16_t fieldNumber, int16_t fieldType, int32_t serverID,
                                           CUSTOMFIELDSBASE& row) override;

    bool GetContact(int32_t contactID, ContactRow& row) override;
    void GetContacts(const IDVector& contactIDs, const std::function<void(const ContactRow&)>& onRow) override;
    bool GetContactIDByUniqueID(const std::string& uniqueID, int32_t& contactID) override;
    bool GetUnreconciledContactIDs(IDVector& ids) override;
    bool GetContactIDsOfOwners(const IDSet& ownerIDs, IDVector& ids) override;
    bool GetContactUIDRevsOfOwners(const IDSet& ownerIDs, std::vector<CONTACTSUIDREV>& rows) override;
    bool GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow) override;
    bool GetContactListInfosOfOwners(const IDSet& ownerIDs,
                                     const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow) override;
    bool GetPublicContactIDs(const IDSet& ownerIDs, IDVector& ids) override;
    bool GetMarkedPublicContactIDs(const IDSet& ownerIDs, IDVector& ids) override;
    bool GetPublicContactIDsInCategory(int32_t categoryID, const IDSet& ownerIDs, IDVector& ids) override;
    bool GetPrivateContactIDs(const IDSet& ownerIDs, IDVector& ids) override;
    bool GetMarkedPrivateContactIDs(const IDSet& ownerIDs, IDVector& ids) override;
    bool GetPrivateContactIDsInCategory(int32_t categoryID, const IDSet& ownerIDs, IDVector& ids) override;
    bool GetUnreconciledContactIDsOfOwners(int16_t reconciled, const IDSet& ownerIDs, IDVector& ids) override;

    bool GetLabel(int32_t labelID, LABELSBASE& row) override;
    bool GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName,
                                   int32_t& labelID) override;
    bool GetLabelIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName, int32_t& labelID) override;
    bool GetLabelIDByUniqueID(int32_t uniqueID, int32_t& labelID) override;
    bool GetLabelIDsByServer(int32_t serverID, IDVector& ids) override;
    bool GetKeyword(int32_t keywordID, KEYWORDSBASE& row) override;
    bool GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                     int32_t& keywordID) override;
    bool GetKeywordIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName,
                                         int32_t& keywordID) override;
    bool GetKeywordIDByUniqueID(int32_t uniqueID, int32_t& keywordID) override;
    bool GetKeywordIDsByServer(int32_t serverID, IDVector& ids) override;

    void InsertAlarm(AlarmRow& row) override;
    void UpdateAlarm(AlarmRow& row) override;
    void DeleteAlarm(int32_t alarmID) override;

    void InsertEvent(EventRow& row) override;
    void SetEventRevision(int32_t eventID, int32_t revision) override;
    void SetEventReconciled(int32_t eventID, int16_t reconciled) override;
    void UpdateEvent(EventRow& row) override;
    void DeleteEvent(int32_t eventID) override;

    void InsertResource(ResourceRow& row) override;
    void UpdateResource(ResourceRow& row) override;
    void DeleteResource(int32_t resourceID) override;

    void InsertPermission(PERMISSIONSBASE& row) override;
    void UpdatePermission(PERMISSIONSBASE& row) override;
    void DeletePermission(int32_t permissionID) override;

    void InsertServer(ServerRow& row) override;
    void UpdateServer(ServerRow& row) override;
    void DeleteServer(ServerRow& row) override;

    void InsertCategory(CATEGORIESBASE& row) override;
    void UpdateCategory(CATEGORIESBASE& row) override;
    void DeleteCategory(int32_t categoryID) override;

    void InsertCustomField(CUSTOMFIELDSBASE& row) override;
    void UpdateCustomField(CUSTOMFIELDSBASE& row) override;
    void DeleteCustomField(int16_t fieldNumber, int16_t fieldType, int32_t serverID) override;

    void InsertContact(ContactRow& row) override;
    void SetContactRevision(int32_t contactID, int32_t revision) override;
    void SetContactReconciled(int32_t contactID, int16_t reconciled) override;
    void SetAlarmState(int32_t alarmID, int16_t reconciled, int32_t revision) override;
    void UpdateContact(ContactRow& row) override;
    void SetContactMarked(int32_t contactID, int16_t marked) override;
    void DeleteContact(int32_t contactID) override;
    bool AddSentChange(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                       const std::string& form) override;
    void GetKeptParts(int16_t kind, int32_t ownerID, std::vector<KeptPart>& parts) override;
    void ReplaceKeptParts(int16_t kind, int32_t ownerID, const std::vector<KeptPart>& parts) override;
    void GetSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                        std::vector<std::string>& forms) override;
    void GetSentChangeServers(int16_t kind, const std::string& uniqueID, std::vector<std::string>& servers) override;
    void DeleteSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName) override;
    bool ReplaceSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                            const std::string& form) override;
    void GetSentChangeIDs(int16_t kind, std::vector<std::string>& uniqueIDs) override;
    bool AddLockToGiveBack(const std::string& uniqueID, const std::string& serverName) override;
    void GetLocksToGiveBack(const std::string& serverName, std::vector<std::string>& uniqueIDs) override;
    void DeleteLockToGiveBack(const std::string& uniqueID, const std::string& serverName) override;

    void InsertLabel(LABELSBASE& row) override;
    void UpdateLabel(LABELSBASE& row) override;
    void DeleteLabel(int32_t labelID) override;

    void InsertKeyword(KEYWORDSBASE& row) override;
    void UpdateKeyword(KEYWORDSBASE& row) override;
    void DeleteKeyword(int32_t keywordID) override;

    // Batches do not nest; each raises COledb_error on failure (BeginBatch
    // then holds no lock, CommitBatch has rolled everything back). A write
    // that failed inside the batch makes CommitBatch fail.
    void BeginBatch() override;
    void CommitBatch() override;
    void AbortBatch() override;

    // ---- members beside the slots ----

    // The read session: the prepared queries and the list queries run on it.
    CSession* GetSession() { return &m_session; }
    CDataSource& GetDataSource() { return m_dataSource; }
    // The store's lock: while it is held no other thread uses the connection,
    // so a hook may be set on its handle (the handle is opened unserialized).
    std::unique_lock<std::recursive_mutex> HoldConnection() const
    {
        return std::unique_lock<std::recursive_mutex>(m_lock);
    }
    DBConnectParams& ConnectParams() { return m_connect; }
    const DBConnectParams& ConnectParams() const { return m_connect; }

    // Prepares every query of the list on the read session, in list order;
    // stops at the first failure and returns its code (S_OK otherwise).
    HRESULT PrepareQueries();
    // Unprepares every query, whatever each answers.
    void UnprepareQueries();

    // Opens the keyed file: the key first, then the page size of 4096, the
    // page cache, WAL (CDataSource::Open). Failure leaves the source closed and
    // its description in GetOLEDBErrorText; nothing is raised.
    HRESULT OpenDataSource(const std::string& path, const std::string& key);
    // Opens the read session on the open data source and prepares the queries.
    // Raises COledb_error; a failed preparation carries "Error preparing
    // queries. " followed by the description.
    void OpenReadSession();
    // Opens a file whose structure is known to be right and sets the open
    // flag: OpenDataSource, OpenReadSession. Raises COledb_error (the data
    // source released) on failure; false when the store was open already.
    bool OpenFile(const std::string& path, const std::string& key);
    // Unprepares the queries, closes the read session and the data source;
    // the open flag is left as it is (for an open that fails part-way).
    void ReleaseDataSource();

    // Structure check, schema builder and data upgrade of an open data source.
    bool VerifyStructure();
    bool BuildStructure();
    bool UpgradeDB();

    // Runs one statement without parameters on the session; takes no lock and
    // opens no transaction. Returns an ExecuteStage; *result receives the code
    // of the last step attempted.
    int32_t ExecuteSQL(CSession session, std::string sql, HRESULT* result);

    // Reads used by the data upgrade.
    bool GetAllEventIDs(IDVector& ids);
    bool GetAllContactIDs(IDVector& ids);
    // Appends the server's notifications, each with its recipients; returns
    // the failing code, or S_OK (also when there is none).
    HRESULT ReadServerNotifications(int32_t serverID, std::vector<NotificationRow>& notifications);

    // The description of the last failure on the data source, or "Error
    // description unavailable" when there is none.
    std::string GetOLEDBErrorText() const;

    // Copies of the identity settings "Name" and "Server".
    static std::string GetIdentityNameSetting();
    static std::string GetIdentityServerSetting();

private:
    friend class CStoreWrite;

    // Takes the lock; raises when the read session is not open.
    std::unique_lock<std::recursive_mutex> Enter() const;
    template <class C> C& Prepared(PreparedQuery query);
    // Walks the rows of a command already executed (`opened` is the result
    // of that): calls onRow for the first row, or for every row when `all`.
    // Closes the rowset. False when there was no row; a failed execution or
    // fetch raises.
    template <class C, class OnRow> bool Walk(C& command, HRESULT opened, bool all, OnRow onRow);
    // The event's row and child rows; the caller holds the lock.
    bool ReadEvent(int32_t eventID, EventRow& row);
    // GetEvents into rows from first on: the rows there are written over, as
    // ReadEvents has it, and those left over kept. The end of the rows read.
    size_t ReadEventsFrom(const IDVector& eventIDs, std::vector<EventRow>& rows, size_t first);
    // Raises the data source's last failure with the given result code.
    [[noreturn]] void Raise(HRESULT hr) const;
    [[noreturn]] void Raise(HRESULT hr, std::string text, int32_t sqliteCode = 0) const;

    // Whether the file has the table of unanswered sends (files made before
    // it lack it until the first send), and that of locks to give back.
    bool m_sentChangesTable = false;
    bool m_locksTable = false;
    // Whether the file has the table of servers' parts kept beside rows.
    bool m_keptTable = false;
    // Makes that table when parts are to be kept; whether it is there.
    bool MakeKeptTable(const std::optional<std::vector<KeptPart>>& parts);
    // Gives a table of kept parts made before they were stamped its column,
    // on the open transaction (the parts it holds stay unstamped).
    void AddKeptRevision(CSession& session);
    // Whether it holds the locks to give back as earlier builds kept them
    // (UTF-8 keys), to carry over before the first use of the records.
    bool m_earlierLocksTable = false;
    // Makes a table of those, once.
    void MakeSideTable(bool& made, const char* create);
    // The table flags the transaction in hand changed (a side table made,
    // the earlier builds' locks' table dropped), each with the value it had:
    // a rollback takes the change with it, and the flag must say so.
    std::vector<std::pair<bool*, bool>> m_madeUncommitted;
    // Sets a table flag, to be put back should the transaction roll back.
    void SetTableFlag(bool& flag, bool value);
    // At the end of a write or batch: keeps those flags, or puts them back.
    void SettleMadeTables(bool committed);
    // Adds a sent change's row; with replace, the key's rows go first, in
    // the same transaction.
    bool WriteSentChange(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                         const std::string& form, bool replace);
    // Moves the earlier builds' locks to give back into the table of this
    // one, once, and drops their table.
    void CarryOverEarlierLocks();

    // Ends the batch (committed or not): gives back the lock BeginBatch kept.
    void EndBatch(bool committed);

    bool m_open = false;
    // Times the store was opened, a part of the write count.
    int64_t m_openings = 0;
    mutable std::recursive_mutex m_lock;
    // The open batch's session; used only by the thread holding the lock.
    CSession m_batchSession;
    bool m_inBatch = false;
    bool m_batchSpoilt = false;
    std::vector<std::unique_ptr<IPreparedCommand>> m_prepared;
    CDataSource m_dataSource;
    DBConnectParams m_connect;
    CSession m_session;
};
