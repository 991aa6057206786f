// The local cache database as the domain objects and the data service see it.
//
// Every operation runs under the database's own lock. Reads answer false when
// the row is missing; a failing statement raises COLEDBImpl::COledb_error
// (cache/OLEDBImpl.h). Writes run all their statements in one transaction and
// leave a new id in the caller's record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct AlarmRow;
struct EventRow;
struct ContactRow;
struct ResourceRow;
struct ServerRow;
struct PERMISSIONSBASE;
struct CATEGORIESBASE;
struct LABELSBASE;
struct KEYWORDSBASE;
struct CUSTOMFIELDSBASE;
class TimeRange;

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

    virtual void Open() = 0;
    virtual void Close() = 0;

    // One-record reads with their child rows; false when there is no such row.
    virtual bool GetEvent(int32_t eventID, EventRow& row) = 0;
    virtual bool GetAlarm(int32_t alarmID, AlarmRow& row) = 0;
    virtual bool GetContact(int32_t contactID, ContactRow& row) = 0;
    virtual bool GetResource(int32_t resourceID, ResourceRow& row) = 0;
    virtual bool GetServer(int32_t serverID, ServerRow& row) = 0;
    virtual bool GetPermission(int32_t permissionID, PERMISSIONSBASE& row) = 0;
    virtual bool GetCategory(int32_t categoryID, CATEGORIESBASE& row) = 0;
    virtual bool GetLabel(int32_t labelID, LABELSBASE& row) = 0;
    virtual bool GetKeyword(int32_t keywordID, KEYWORDSBASE& row) = 0;
    virtual bool GetCustomFieldByNumberAndServerName(int16_t fieldNumber, int16_t fieldType,
                                                     const std::string& serverName, CUSTOMFIELDSBASE& row) = 0;
    // False without a statement when nameIDs is empty.
    virtual bool GetEventIDsOfResourcesInRange(const std::vector<int32_t>& nameIDs, const TimeRange& range,
                                               std::vector<int32_t>& eventIDs) = 0;

    virtual void InsertAlarm(AlarmRow& row) = 0;
    virtual void UpdateAlarm(AlarmRow& row) = 0;
    virtual void DeleteAlarm(int32_t alarmID) = 0;

    virtual void InsertEvent(EventRow& row) = 0;
    virtual void UpdateEvent(EventRow& row) = 0;
    virtual void SetEventReconciled(int32_t eventID, int16_t reconciled) = 0;
    virtual void SetEventRevision(int32_t eventID, int32_t revision) = 0;
    virtual void DeleteEvent(int32_t eventID) = 0;

    virtual void InsertResource(ResourceRow& row) = 0;
    virtual void UpdateResource(ResourceRow& row) = 0;
    virtual void DeleteResource(int32_t resourceID) = 0;

    virtual void InsertPermission(PERMISSIONSBASE& row) = 0;
    // Finds the row by its owner and resource ids.
    virtual void UpdatePermission(PERMISSIONSBASE& row) = 0;
    virtual void DeletePermission(int32_t permissionID) = 0;

    virtual void InsertServer(ServerRow& row) = 0;
    virtual void UpdateServer(ServerRow& row) = 0;
    virtual void DeleteServer(ServerRow& row) = 0;

    virtual void InsertCategory(CATEGORIESBASE& row) = 0;
    virtual void UpdateCategory(CATEGORIESBASE& row) = 0;
    virtual void DeleteCategory(int32_t categoryID) = 0;

    virtual void InsertCustomField(CUSTOMFIELDSBASE& row) = 0;
    virtual void UpdateCustomField(CUSTOMFIELDSBASE& row) = 0;
    virtual void DeleteCustomField(CUSTOMFIELDSBASE& row) = 0;

    virtual void InsertContact(ContactRow& row) = 0;
    virtual void UpdateContact(ContactRow& row) = 0;
    virtual void SetContactReconciled(int32_t contactID, int16_t reconciled) = 0;
    virtual void SetContactRevision(int32_t contactID, int32_t revision) = 0;
    virtual void SetContactMarked(int32_t contactID, int16_t marked) = 0;
    virtual void DeleteContact(int32_t contactID) = 0;

    virtual void InsertLabel(LABELSBASE& row) = 0;
    virtual void UpdateLabel(LABELSBASE& row) = 0;
    virtual void DeleteLabel(int32_t labelID) = 0;

    virtual void InsertKeyword(KEYWORDSBASE& row) = 0;
    virtual void UpdateKeyword(KEYWORDSBASE& row) = 0;
    virtual void DeleteKeyword(int32_t keywordID) = 0;
};
