// The local cache database as the domain objects and the data service see it.
//
// Every read and write runs under the database's own lock (Open, Close and
// IsOpen take none). Reads answer false when the row is missing ("found"), or
// when a list query yields no row ("any"); ID lists are appended to, never
// cleared. A key read leaves its out argument untouched when nothing is found;
// a text key longer than its column finds nothing. A failing statement raises
// COLEDBImpl::COledb_error (cache/OLEDBImpl.h). Writes run all their statements
// in one transaction: everything is stored or nothing; inserts leave the new
// id in the caller's record.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cache/commands/RowRecords.h"

struct AlarmRow;
struct EventRow;
struct ContactRow;
struct ResourceRow;
struct ServerRow;
struct PERMISSIONSBASE;
struct PERMSUMMARY;
struct CATEGORIESBASE;
struct LABELSBASE;
struct KEYWORDSBASE;
struct CUSTOMFIELDSBASE;
struct CONTACTSUIDREV;
struct CONTACTSLISTINFO;
class TimeRange;

// The same id containers as the command catalogue's.
using IDVector = std::vector<uint32_t>;
using IDSet = std::set<uint32_t>;

class INativeDB {
public:
    // The cache's error. Domain objects raise it themselves with an empty text
    // when a load by id finds no row.
    class Cdb_error : public std::exception {
    public:
        explicit Cdb_error(std::string message = std::string()) : m_message(std::move(message)) {}
        const char* what() const noexcept override { return m_message.c_str(); }
        const std::string& Message() const { return m_message; }

    private:
        std::string m_message;
    };

    virtual ~INativeDB() = default;

    // True when the store is open and ready; false when it was open already or
    // could not be opened.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // A number that changes whenever the store writes a row (and with each
    // opening), so that a caller may keep an answer until it does; -1 when
    // the store keeps no such count.
    virtual int64_t GetWriteCount() { return -1; }

    // ---- reminders ----
    virtual bool GetAlarm(int32_t alarmID, AlarmRow& row) = 0;
    virtual bool GetAlarmIDByUniqueID(const std::string& uniqueID, int32_t& alarmID) = 0;
    // The first live reminder (reconcile state not 2 or 4) of that event for
    // that name, in id order.
    virtual bool GetAlarmIDByItemAndResource(int32_t eventID, int32_t resourceID, int32_t& alarmID) = 0;
    virtual bool GetAlarmIDs(IDVector& ids) = 0;
    virtual bool GetAlarmIDsByResource(int32_t resourceID, IDVector& ids) = 0;
    virtual bool GetAlarmIDsByEvent(int32_t eventID, IDVector& ids) = 0;
    // True whenever the query ran, also when nothing was appended.
    virtual bool GetUnreconciledAlarmIDs(IDVector& ids) = 0;

    // ---- events ----
    // Every event whose reconcile state is not 0, in id order. True whenever
    // the query ran, also when nothing was appended.
    virtual bool GetUnreconciledEventIDs(IDVector& ids) = 0;
    // Clears the row part of the record first; the child lists are appended to.
    virtual bool GetEvent(int32_t eventID, EventRow& row) = 0;
    // GetEvent of each id in one read, rows appended in the order of ids (one
    // for each id the store holds; the others are left out).
    virtual void GetEvents(const IDVector& eventIDs, std::vector<EventRow>& rows) = 0;
    // As GetEvents, in place of what rows held (rows that a read filled, or
    // zeroed ones): rows begins with the rows read (their number returned),
    // each the same to the byte as a row GetEvents appends; a row already
    // there is written over rather than made and zeroed anew (some 36 KB
    // each), and those past the rows read are left for a later read.
    virtual size_t ReadEvents(const IDVector& eventIDs, std::vector<EventRow>& rows) = 0;
    virtual bool GetEventIDByUniqueID(const std::string& uniqueID, int32_t& eventID) = 0;
    // start <= EventStart < end.
    virtual bool GetEventIDsStartingInRange(const TimeRange& range, IDVector& ids) = 0;
    // Events that meet the range, its bounds included.
    virtual bool GetEventIDsInRange(const TimeRange& range, IDVector& ids) = 0;
    // Events of any of the names that meet the range, its bounds excluded;
    // false without a statement when nameIDs is empty.
    virtual bool GetEventIDsOfResourcesInRange(const TimeRange& range, const IDVector& nameIDs, IDVector& ids) = 0;
    // Events the name owns; true whenever the query ran.
    virtual bool GetEventIDsByResource(int32_t resourceID, IDVector& ids) = 0;

    // ---- names ----
    virtual bool GetResource(int32_t resourceID, ResourceRow& row) = 0;
    // GetResource of each id in one read, rows appended in the order of ids
    // (one for each id the store holds; the others are left out).
    virtual void GetResources(const IDVector& resourceIDs, std::vector<ResourceRow>& rows) = 0;
    virtual bool GetResourceIDByNameAndServer(const std::string& name, const std::string& serverName,
                                              int32_t& resourceID) = 0;
    // Names bound to no server only.
    virtual bool GetResourceIDByName(const std::string& name, int32_t& resourceID) = 0;
    virtual bool GetRealResourceIDs(IDVector& ids) = 0;
    virtual bool GetRealResourceIDsNotOfType(int32_t resourceType, IDVector& ids) = 0;
    virtual bool GetRealResourceIDsOfType(int32_t resourceType, IDVector& ids) = 0;
    virtual bool GetRealResourceIDsByServer(int32_t serverID, IDVector& ids) = 0;
    virtual bool GetGroupMembers(int32_t groupID, IDVector& memberIDs) = 0;
    virtual bool GetGroupsOfMember(int32_t memberID, IDVector& groupIDs) = 0;

    // ---- permissions ----
    virtual bool GetPermission(int32_t permissionID, PERMISSIONSBASE& row) = 0;
    virtual bool GetPermissionIDByOwnerAndResource(int32_t ownerID, int32_t resourceID, int32_t& permissionID) = 0;
    // The owner's slips on other names than itself.
    virtual bool GetPermissionIDsForOwner(int32_t ownerID, IDVector& ids) = 0;
    virtual bool GetPermissionSummaryForUser(int32_t resourceID1, int32_t resourceID2, int32_t resourceID3,
                                             std::vector<PERMSUMMARY>& rows) = 0;

    // ---- servers ----
    virtual bool GetServer(int32_t serverID, ServerRow& row) = 0;
    virtual bool GetServerIDs(IDVector& ids) = 0;
    virtual bool GetServerIDByName(const std::string& serverName, int32_t& serverID) = 0;
    // Always true; count receives the number of servers.
    virtual bool CountServers(int32_t& count) = 0;

    // ---- categories and custom fields ----
    virtual bool GetCategory(int32_t categoryID, CATEGORIESBASE& row) = 0;
    virtual bool GetCategoryIDByNameAndServer(const std::string& categoryName, const std::string& serverName,
                                              int32_t& categoryID) = 0;
    virtual bool GetCategoryIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName,
                                                  int32_t& categoryID) = 0;
    // Categories bound to no server only.
    virtual bool GetCategoryIDByUniqueID(int32_t uniqueID, int32_t& categoryID) = 0;
    virtual bool GetCategoryIDsByServer(int32_t serverID, IDVector& ids) = 0;
    virtual bool GetCategoryIDsWithoutServer(IDVector& ids) = 0;
    virtual bool GetCustomFieldByNumberAndServerName(int16_t fieldNumber, int16_t fieldType,
                                                     const std::string& serverName, CUSTOMFIELDSBASE& row) = 0;
    virtual bool GetCustomFieldByNumberAndServerID(int16_t fieldNumber, int16_t fieldType, int32_t serverID,
                                                   CUSTOMFIELDSBASE& row) = 0;

    // ---- contacts ----
    // Clears the row part of the record first; a NULL category reads as 0.
    virtual bool GetContact(int32_t contactID, ContactRow& row) = 0;
    // GetContact of each id, a few hundred ids to a statement: each row the
    // store holds is handed to onRow in ascending id order, once, and is valid
    // only during the call. onRow runs under the database's lock: it must not
    // reach the database, nor take a lock that is taken before it.
    virtual void GetContacts(const IDVector& contactIDs, const std::function<void(const ContactRow&)>& onRow) = 0;
    virtual bool GetContactIDByUniqueID(const std::string& uniqueID, int32_t& contactID) = 0;
    // True whenever the query ran.
    virtual bool GetUnreconciledContactIDs(IDVector& ids) = 0;
    // The reads over a set of owners (contact ids for GetContactListInfos)
    // answer false without a statement for an empty set. Rows ascend by
    // ContactID. "Public" and "private" reads leave out reconcile states 2, 4.
    virtual bool GetContactIDsOfOwners(const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetContactUIDRevsOfOwners(const IDSet& ownerIDs, std::vector<CONTACTSUIDREV>& rows) = 0;
    // Each row as it is read, straight from the statement's buffer (valid
    // for the call only); a category that is NULL reads as 0.
    virtual bool GetContactListInfos(const IDSet& contactIDs, const std::function<void(const CONTACTSLISTINFO&)>& onRow) = 0;
    // The list rows of the owners' contacts but the deleted, each with its
    // private flag, as GetContactListInfos hands them.
    virtual bool GetContactListInfosOfOwners(const IDSet& ownerIDs,
                                             const std::function<void(const CONTACTSLISTINFO&, bool)>& onRow) = 0;
    virtual bool GetPublicContactIDs(const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetMarkedPublicContactIDs(const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetPublicContactIDsInCategory(int32_t categoryID, const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetPrivateContactIDs(const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetMarkedPrivateContactIDs(const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetPrivateContactIDsInCategory(int32_t categoryID, const IDSet& ownerIDs, IDVector& ids) = 0;
    virtual bool GetUnreconciledContactIDsOfOwners(int16_t reconciled, const IDSet& ownerIDs, IDVector& ids) = 0;

    // ---- labels and keywords ----
    virtual bool GetLabel(int32_t labelID, LABELSBASE& row) = 0;
    virtual bool GetLabelIDByNameAndServer(const std::string& labelName, const std::string& serverName,
                                           int32_t& labelID) = 0;
    virtual bool GetLabelIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName, int32_t& labelID) = 0;
    // Labels bound to no server only.
    virtual bool GetLabelIDByUniqueID(int32_t uniqueID, int32_t& labelID) = 0;
    virtual bool GetLabelIDsByServer(int32_t serverID, IDVector& ids) = 0;
    virtual bool GetKeyword(int32_t keywordID, KEYWORDSBASE& row) = 0;
    virtual bool GetKeywordIDByNameAndServer(const std::string& keywordName, const std::string& serverName,
                                             int32_t& keywordID) = 0;
    virtual bool GetKeywordIDByUniqueIDAndServer(int32_t uniqueID, const std::string& serverName,
                                                 int32_t& keywordID) = 0;
    virtual bool GetKeywordIDByUniqueID(int32_t uniqueID, int32_t& keywordID) = 0;
    virtual bool GetKeywordIDsByServer(int32_t serverID, IDVector& ids) = 0;

    // ---- writes ----
    virtual void InsertAlarm(AlarmRow& row) = 0;
    virtual void UpdateAlarm(AlarmRow& row) = 0;
    virtual void DeleteAlarm(int32_t alarmID) = 0;

    virtual void InsertEvent(EventRow& row) = 0;
    virtual void SetEventRevision(int32_t eventID, int32_t revision) = 0;
    virtual void SetEventReconciled(int32_t eventID, int16_t reconciled) = 0;
    virtual void UpdateEvent(EventRow& row) = 0;
    virtual void DeleteEvent(int32_t eventID) = 0;

    virtual void InsertResource(ResourceRow& row) = 0;
    virtual void UpdateResource(ResourceRow& row) = 0;
    // Removes the name with everything in the cache that belongs to it.
    virtual void DeleteResource(int32_t resourceID) = 0;

    virtual void InsertPermission(PERMISSIONSBASE& row) = 0;
    // Finds the row by its owner and resource ids.
    virtual void UpdatePermission(PERMISSIONSBASE& row) = 0;
    virtual void DeletePermission(int32_t permissionID) = 0;

    // The insert stores the server row only; the update replaces its
    // notifications with those of the record.
    virtual void InsertServer(ServerRow& row) = 0;
    virtual void UpdateServer(ServerRow& row) = 0;
    // Only the record's ServerID is used.
    virtual void DeleteServer(ServerRow& row) = 0;

    virtual void InsertCategory(CATEGORIESBASE& row) = 0;
    virtual void UpdateCategory(CATEGORIESBASE& row) = 0;
    virtual void DeleteCategory(int32_t categoryID) = 0;

    virtual void InsertCustomField(CUSTOMFIELDSBASE& row) = 0;
    virtual void UpdateCustomField(CUSTOMFIELDSBASE& row) = 0;
    virtual void DeleteCustomField(int16_t fieldNumber, int16_t fieldType, int32_t serverID) = 0;

    // The insert stores the contact row only; the update replaces its links.
    virtual void InsertContact(ContactRow& row) = 0;
    virtual void SetContactRevision(int32_t contactID, int32_t revision) = 0;
    virtual void SetContactReconciled(int32_t contactID, int16_t reconciled) = 0;
    // A reminder's revision and reconcile state, nothing else.
    virtual void SetAlarmState(int32_t alarmID, int16_t reconciled, int32_t revision) = 0;
    virtual void UpdateContact(ContactRow& row) = 0;
    virtual void SetContactMarked(int32_t contactID, int16_t marked) = 0;
    virtual void DeleteContact(int32_t contactID) = 0;

    // The changes of events and contacts (kind as DBObjectType) sent to a
    // server without its answer: each the form of what was sent. False from
    // the add when a key does not fit.
    virtual bool AddSentChange(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                               const std::string& form) = 0;
    virtual void GetSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                std::vector<std::string>& forms) = 0;
    // The servers that have unanswered sends of the object, each once.
    virtual void GetSentChangeServers(int16_t kind, const std::string& uniqueID,
                                      std::vector<std::string>& servers) = 0;
    virtual void DeleteSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName) = 0;
    // The rows of the key give way to the one form, in one write. False when
    // a key does not fit (the rows stay).
    virtual bool ReplaceSentChanges(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                    const std::string& form) = 0;
    // The unique ids that have rows of that kind, each once.
    virtual void GetSentChangeIDs(int16_t kind, std::vector<std::string>& uniqueIDs) = 0;
    // The contact locks a server may still hold for this client, by unique
    // id. False from the add when a key does not fit.
    virtual bool AddLockToGiveBack(const std::string& uniqueID, const std::string& serverName) = 0;
    virtual void GetLocksToGiveBack(const std::string& serverName, std::vector<std::string>& uniqueIDs) = 0;
    virtual void DeleteLockToGiveBack(const std::string& uniqueID, const std::string& serverName) = 0;
    // The parts of an event's or contact's (kind as DBObjectType) server copy
    // kept beside its row (RowRecords.h), in the order stored.
    virtual void GetKeptParts(int16_t /*kind*/, int32_t /*ownerID*/, std::vector<KeptPart>& parts) { parts.clear(); }
    // Replaces them with the parts of the server's copy as it is now, at the
    // object's revision as stored, as a store of that copy would.
    virtual void ReplaceKeptParts(int16_t /*kind*/, int32_t /*ownerID*/, const std::vector<KeptPart>& /*parts*/) {}

    virtual void InsertLabel(LABELSBASE& row) = 0;
    virtual void UpdateLabel(LABELSBASE& row) = 0;
    virtual void DeleteLabel(int32_t labelID) = 0;

    virtual void InsertKeyword(KEYWORDSBASE& row) = 0;
    virtual void UpdateKeyword(KEYWORDSBASE& row) = 0;
    virtual void DeleteKeyword(int32_t keywordID) = 0;

    // ---- beside the slots ----
    // Many writes of this thread as one transaction: from BeginBatch to
    // CommitBatch or AbortBatch no other thread reaches the store. A write
    // that fails inside raises as ever and spoils the batch. CommitBatch
    // raises when the commit fails or the batch is spoilt, and nothing of the
    // batch is kept. A store without transactions of its own commits each
    // write as it comes.
    virtual void BeginBatch() {}
    virtual void CommitBatch() {}
    virtual void AbortBatch() {}
};
