// The schedule data service as the domain objects see it: typed loads from the
// local cache, id look-ups, a few stores, and the schedule document.
//
// Every typed get hands one reference of the object to the caller (keep it in
// a TAutoPtr with Reset). Database failures are raised as std::runtime_error
// with the string-table text 33322 (object, action, id, description) or 33326
// (description); a typed get of an id the cache lacks raises 33322 with the
// object's word and the action "Revert".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAlarm;
class CCategory;
class CContact;
class CCustomField;
class CKeyword;
class CLabel;
class CQuendraDoc;
class CScheduleEvent;
class CScheduleName;
class TimeRange;

class IScheduleServer {
public:
    virtual ~IScheduleServer() = default;

    virtual CQuendraDoc* GetDocument() = 0;

    // Opens the cache database with the connection settings and writes them back
    // on success; false when the cache does not open.
    virtual bool Open() = 0;

    virtual CScheduleName* GetName(int32_t id) = 0;
    virtual CScheduleEvent* GetEvent(int32_t id) = 0;
    virtual CContact* GetContact(int32_t id) = 0;
    virtual CCategory* GetCategory(int32_t id) = 0;
    virtual CLabel* GetLabel(int32_t id) = 0;
    virtual CKeyword* GetKeyword(int32_t id) = 0;
    // The definition of that number, type and server (object word "CustomField").
    virtual CCustomField* GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName) = 0;

    // Like GetName and GetEvent, but nullptr when the cache lacks the id (for
    // references that may be gone: owners, modifiers, members, attendees).
    virtual CScheduleName* FindName(int32_t id) = 0;
    virtual CScheduleEvent* FindEvent(int32_t id) = 0;

    // nullptr when no object has the unique id (at most 255 characters).
    virtual CScheduleEvent* GetEventByUniqueID(const std::string& uniqueID) = 0;
    virtual CContact* GetContactByUniqueID(const std::string& uniqueID) = 0;

    // True and the cache id of the object of that server with that unique id.
    virtual bool GetCategoryIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    virtual bool GetLabelIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    virtual bool GetKeywordIDByUniqueIDAndServer(int32_t uniqueNumber, const std::string& serverName, int32_t& id) = 0;
    // True and the id of the stored server of that name; id untouched otherwise.
    virtual bool GetServerIDByName(const std::string& serverName, int32_t& id) = 0;

    // True and the id of the name with that login name on that server.
    virtual bool FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id) = 0;
    // The cache's name matching name's user, server, kind and flag; created when
    // missing and create is set (nullptr otherwise).
    virtual CScheduleName* FindOrCreateNameLike(const CScheduleName& name, bool create) = 0;
    virtual void AddName(CScheduleName& name) = 0;
    virtual void UpdateName(CScheduleName& name) = 0;

    // Appends the ids of the events of those names that overlap range.
    virtual void GetEventIDsOfNamesInRange(const TimeRange& range, const std::vector<int32_t>& nameIDs,
                                           std::vector<int32_t>& eventIDs) = 0;

    virtual bool AddAlarm(CAlarm& alarm) = 0;
    virtual bool UpdateAlarm(CAlarm& alarm) = 0;
    // True when the reminder was found and deleted.
    virtual bool RemoveAlarm(int32_t alarmID) = 0;

    // Any non-zero request keeps state 3, and a request of 1 keeps state 5;
    // widens the unreconciled range kept in the settings for a non-zero result
    // and stores only the event's state column.
    virtual void SetEventReconciled(CScheduleEvent& event, int16_t state) = 0;
    // Sends again every pending event of the stored unreconciled range.
    virtual void SendUnreconciledEvents() = 0;
};
