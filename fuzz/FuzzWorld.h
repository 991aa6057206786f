// What the readers reach while they read: an application and a data service
// that keep names and events in memory, set up afresh for every input, and
// the process-wide settings every input shares (time zone, coercions).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/support/FakeQuendra.h"

// Answers from its maps; typed gets of what it lacks throw as the cache does,
// look-ups give nullptr or false, and stores do nothing.
class CFuzzScheduleServer : public IScheduleServer {
public:
    // What the readers ask while they read.
    CQuendraDoc* GetDocument() override { return nullptr; }
    // The caller owns one reference to the result. Throws std::runtime_error when the id is not in
    // m_names, so it does not return nullptr.
    CScheduleName* GetName(int32_t id) override;
    // Works like GetName, on m_events: only events passed to KeepEvent can be found.
    CScheduleEvent* GetEvent(int32_t id) override;
    // There is no map for contacts, so this throws for every id, as do the gets for categories,
    // labels, keywords and custom fields below.
    CContact* GetContact(int32_t id) override;
    CCategory* GetCategory(int32_t id) override;
    CLabel* GetLabel(int32_t id) override;
    CKeyword* GetKeyword(int32_t id) override;
    CCustomField* GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName) override;
    // The same search as GetName, but a missing id gives nullptr instead of an exception.
    CScheduleName* FindName(int32_t id) override;
    CScheduleEvent* FindEvent(int32_t id) override;
    // Returns nullptr when no kept event matches, although its name begins with Get. A match
    // carries a reference for the caller.
    CScheduleEvent* GetEventByUniqueID(const std::string& uniqueID) override;
    // Writes id only when it returns true; after false the caller's variable holds what it held
    // before.
    bool FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id) override;
    // Looks for the same user and kind. With create false a miss gives nullptr; with create true
    // it stores a new name holding the pattern's user, kind and mail address, under a fresh id.
    // Either way a returned name carries a reference for the caller.
    CScheduleName* FindOrCreateNameLike(const CScheduleName& name, bool create) override;
    // Builds a pattern from the arguments and passes it to FindOrCreateNameLike, so the same
    // matching rule applies.
    CScheduleName* FindOrCreateName(const std::string& userName, const std::string& serverName, uint32_t kind,
                                    bool guest, bool create) override;

    // Everything else: nothing found, nothing stored.
    bool Open() override { return false; }
    // Leaves the maps alone: names and events stay available after a Close.
    void Close() override {}
    void OnIdle() override {}
    // Does not put the name into m_names; names get there only through FindOrCreateNameLike.
    void AddName(CScheduleName&) override {}
    void UpdateName(CScheduleName&) override {}
    bool RemoveName(int32_t) override { return false; }
    // The caller's list stays as it was passed in, even when m_names has entries. The other
    // list-filling methods here do the same.
    void GetNameIDs(CIDList&) override {}
    void GetNonGroupNameIDs(CIDList&) override {}
    void GetNameIDsOfKind(uint32_t, CIDList&) override {}
    bool GetNameIDsOfServer(int32_t, IDVector&) override { return false; }
    void GetGroupMemberIDs(int32_t, CIDList&) override {}
    void GetGroupIDsOfMember(int32_t, CIDList&) override {}
    // Gives nullptr even for an event that was passed in, and does not keep it.
    CScheduleEvent* FindOrAddEvent(CScheduleEvent*, bool) override { return nullptr; }
    // Reports failure and stores nothing. A harness that wants an event to be found later has to
    // call KeepEvent.
    bool AddEvent(CScheduleEvent&) override { return false; }
    bool UpdateEvent(CScheduleEvent&) override { return false; }
    bool RemoveEvent(int32_t) override { return false; }
    bool RemoveLoadedEvent(CScheduleEvent&) override { return false; }
    // Gives 0 even for an event that GetEventByUniqueID would find. 0 cannot be mistaken for a
    // kept event, since ids start at 100.
    int32_t GetEventIDByUniqueID(const std::string&) override { return 0; }
    // The callback is not called, whatever the range.
    void ForEachEventInRange(const TimeRange&, EventCallback, void*) override {}
    void GetEventIDsOfNamesInRange(const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>&) override {}
    void GetEventIDsInRange(const TimeRange&, CIDList&) override {}
    void GetEventIDsStartingInRange(const TimeRange&, CIDList&) override {}
    // The TimeRange is left untouched, so the caller sees the value it passed in.
    void FindNextAvailableTime(const AvailableTimeQuery&, const CIDList&, TimeRange&) override {}
    void SetEventReconciled(CScheduleEvent&, int16_t) override {}
    void SendUnreconciledEvents() override {}
    void GetEventIDsOfName(int32_t, CIDList&) override {}
    void GetStoredAttendees(int32_t, CIDList&) override {}
    std::vector<std::string> ResetServersToSend(const CScheduleEvent&) override { return {}; }
    std::vector<std::string> GetServersToSend(const CScheduleEvent&) override { return {}; }
    // Answers true, unlike the other removals here, though there is no list to remove from:
    // GetServersToSend is always empty.
    bool RemoveServerToSend(const CScheduleEvent&, const std::string&) override { return true; }
    // Permissions are answered with nullptr rather than the exception that GetContact throws, so
    // callers take the path for no permission.
    CPermissionSlip* GetPermissionFor(int32_t, int32_t) override { return nullptr; }
    CPermissionSlip* GetPermissionForUsers(const CUser&, const CUser&) override { return nullptr; }
    CPermissionSlip* GetPermission(int32_t) override { return nullptr; }
    bool AddPermission(CPermissionSlip&) override { return false; }
    bool UpdatePermission(CPermissionSlip&) override { return false; }
    bool RemovePermission(int32_t) override { return false; }
    bool GetPermissionIDsForUser(const CUser&, IDVector&) override { return false; }
    bool GetPermissionSummary(int32_t, int32_t, int32_t, std::vector<PERMSUMMARY>&) override { return false; }
    // No server is known under any id or name, which agrees with the count of 0 and the false from
    // ServerExists below.
    IRemoteServer* GetServer(int32_t) override { return nullptr; }
    bool LoadServer(int32_t, IRemoteServer&) override { return false; }
    bool AddServer(IRemoteServer&) override { return false; }
    bool UpdateServer(IRemoteServer&) override { return false; }
    bool RemoveServer(int32_t) override { return false; }
    IRemoteServer* GetServerByName(const std::string&) override { return nullptr; }
    void GetServerIDs(CIDList&) override {}
    int32_t CountServers() override { return 0; }
    bool ServerExists(const std::string&) override { return false; }
    bool GetServerIDByName(const std::string&, int32_t&) override { return false; }
    // Gives nullptr where GetContact would throw, so a missing alarm is an ordinary answer here.
    CAlarm* GetAlarm(int32_t) override { return nullptr; }
    CAlarm* GetAlarmByUniqueID(const std::string&) override { return nullptr; }
    // The output id is not written, so it means nothing after the false.
    bool GetAlarmIDByItemAndName(int32_t, int32_t, int32_t&) override { return false; }
    bool AddAlarm(CAlarm&) override { return false; }
    bool UpdateAlarm(CAlarm&) override { return false; }
    bool RemoveAlarm(int32_t) override { return false; }
    bool RemoveLoadedAlarm(CAlarm&) override { return false; }
    bool GetAlarmIDs(IDVector&) override { return false; }
    bool GetAlarmIDsOfName(int32_t, IDVector&) override { return false; }
    bool GetAlarmIDsOfEvent(int32_t, IDVector&) override { return false; }
    void SendUnreconciledAlarms() override {}
    bool RemoveReminderWithoutEvent(CAlarm&) override { return false; }
    void GetUnreconciledAlarmIDs(CIDList&) override {}
    // The row stays as the caller passed it.
    bool GetAlarmRow(int32_t, AlarmRow&) override { return false; }
    bool AddCategory(CCategory&) override { return false; }
    bool UpdateCategory(CCategory&) override { return false; }
    bool RemoveCategory(int32_t) override { return false; }
    bool GetCategoryIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetCategoryIDByUniqueID(int32_t, int32_t&) override { return false; }
    bool GetCategoryIDsOfServer(int32_t, IDVector&) override { return false; }
    bool GetCategoryIDsWithoutServer(IDVector&) override { return false; }
    bool AddCustomField(CCustomField&) override { return false; }
    bool UpdateCustomField(CCustomField&) override { return false; }
    // Like FindOrAddEvent, gives nullptr even for a contact that was passed in.
    CContact* FindOrAddContact(CContact*, bool) override { return nullptr; }
    bool AddContact(CContact&) override { return false; }
    bool UpdateContact(CContact&) override { return false; }
    bool RemoveContact(int32_t) override { return false; }
    CContact* GetContactByUniqueID(const std::string&) override { return nullptr; }
    int32_t GetContactIDByUniqueID(const std::string&) override { return 0; }
    void SetContactReconciled(CContact&, int16_t) override {}
    void SetContactMarked(CContact&, bool) override {}
    // The note is dropped, so the queries for sent changes below stay empty whatever was noted
    // before.
    void NoteChangeSent(int16_t, const std::string&, const std::string&, const std::string&) override {}
    std::vector<std::string> GetChangesSent(int16_t, const std::string&, const std::string&) override { return {}; }
    bool HasChangesSent(int16_t, const std::string&) override { return false; }
    std::vector<std::string> GetServersWithChangesSent(int16_t, const std::string&) override { return {}; }
    void SettleChangesSent(int16_t, const std::string&, const std::string&) override {}
    void ReplaceChangesSent(int16_t, const std::string&, const std::string&, const std::string&) override {}
    std::vector<std::string> GetChangesSentOfKind(int16_t) override { return {}; }
    // Reports success although nothing is recorded: GetLocksToGiveBack still returns an empty list
    // afterwards.
    bool NoteLockToGiveBack(const std::string&, const std::string&) override { return true; }
    std::vector<std::string> GetLocksToGiveBack(const std::string&) override { return {}; }
    void SettleLockToGiveBack(const std::string&, const std::string&) override {}
    void SendUnreconciledContacts() override {}
    void GetContactIDsOfOwners(const CIDList&, CIDList&) override {}
    void GetContactRevisionsOfOwners(const CIDList&, std::vector<CONTACTSUIDREV>&) override {}
    // Returns false without calling the function, so no contact row reaches the caller.
    bool GetContactListInfos(const IDSet&, const std::function<void(const CONTACTSLISTINFO&)>&) override { return false; }
    bool GetContactListInfosOfOwners(const CIDList&, const std::function<void(const CONTACTSLISTINFO&, bool)>&) override
    {
        return false;
    }
    void GetPublicContactIDs(const CIDList&, CIDList&) override {}
    void GetMarkedPublicContactIDs(const CIDList&, CIDList&) override {}
    void GetPublicContactIDsInCategory(int32_t, const CIDList&, CIDList&) override {}
    void GetPrivateContactIDs(const CIDList&, CIDList&) override {}
    void GetMarkedPrivateContactIDs(const CIDList&, CIDList&) override {}
    void GetPrivateContactIDsInCategory(int32_t, const CIDList&, CIDList&) override {}
    void GetUnreconciledContactIDsOfOwners(int16_t, const CIDList&, CIDList&) override {}
    bool AddLabel(CLabel&) override { return false; }
    bool UpdateLabel(CLabel&) override { return false; }
    bool RemoveLabel(int32_t) override { return false; }
    // As with the other id look-ups, the output id is left unwritten when the answer is false.
    bool GetLabelIDByNameAndServer(const std::string&, const std::string&, int32_t&) override { return false; }
    bool GetLabelIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetLabelIDByUniqueID(int32_t, int32_t&) override { return false; }
    bool GetLabelIDsOfServer(int32_t, IDVector&) override { return false; }
    bool AddKeyword(CKeyword&) override { return false; }
    bool UpdateKeyword(CKeyword&) override { return false; }
    bool RemoveKeyword(int32_t) override { return false; }
    bool GetKeywordIDByNameAndServer(const std::string&, const std::string&, int32_t&) override { return false; }
    bool GetKeywordIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetKeywordIDByUniqueID(int32_t, int32_t&) override { return false; }
    bool GetKeywordIDsOfServer(int32_t, IDVector&) override { return false; }
    void ClearContactCache() override {}
    // Kept events survive this call, and so do names after ClearNameCache: ids handed out earlier
    // can still be looked up.
    void ClearEventCache() override {}
    void ClearNameCache() override {}

    // Keeps the event under a new id (set on it), for GetEvent and the unique id look-up.
    void KeepEvent(CScheduleEvent& event);

private:
    // Keyed by the id that is also set on the name. Entries are not removed, so a name stays until
    // the server object goes.
    std::map<int32_t, TAutoPtr<CScheduleName>> m_names;
    // Keyed by the id that KeepEvent sets on the event. Like m_names, it only grows while the
    // server object lives.
    std::map<int32_t, TAutoPtr<CScheduleEvent>> m_events;
    // The next free id, shared by both maps, so a name and an event do not get the same one. If a
    // name is made first it gets 100, an event kept next gets 101, and another name 102.
    int32_t m_nextID = 100;
};

// One input's world, installed as the application while it lives.
class FuzzWorld {
public:
    // Gives the application fixed server, user and identity names, so each input starts from the
    // same ones.
    FuzzWorld();

    // Declared before app, which takes its address: members are built in this order and destroyed
    // in reverse, so the server outlives the application that points to it.
    CFuzzScheduleServer server;
    CFakeQuendra app{&server};
};

// Sets what every input shares, once per process: the time zone (one with
// daylight-saving changes, east of UTC), the standard descriptor coercions, a
// private folder for registry files.
void InitFuzzProcess();

// Another zone for the inputs run while it exists; the process's zone is put
// back when it goes.
class CFuzzZone {
public:
    // Takes a zone name such as "Europe/Berlin", used for both TZ and ICU. The text is read only
    // during construction and the pointer is not kept.
    explicit CFuzzZone(const char* zone);
    // Goes back to the fixed process zone, not to the zone in force before. These objects must
    // therefore not be nested: with UTC outside and Asia/Tokyo inside, the end of the inner one
    // leaves Europe/Berlin.
    ~CFuzzZone();
    // A copy would put the process zone back when it went, while the first object was still in
    // use.
    CFuzzZone(const CFuzzZone&) = delete;
    CFuzzZone& operator=(const CFuzzZone&) = delete;
};
