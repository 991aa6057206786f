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
    CQuendraDoc* GetDocument() override { return nullptr; }
    bool Open() override { return false; }
    CScheduleName* GetName(int32_t id) override;
    CScheduleEvent* GetEvent(int32_t id) override;
    CContact* GetContact(int32_t id) override;
    CCategory* GetCategory(int32_t id) override;
    CLabel* GetLabel(int32_t id) override;
    CKeyword* GetKeyword(int32_t id) override;
    CCustomField* GetCustomField(int16_t fieldNumber, int16_t fieldType, const std::string& serverName) override;
    CScheduleName* FindName(int32_t id) override;
    CScheduleEvent* FindEvent(int32_t id) override;
    CScheduleEvent* GetEventByUniqueID(const std::string& uniqueID) override;
    CContact* GetContactByUniqueID(const std::string&) override { return nullptr; }
    bool GetCategoryIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetLabelIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetKeywordIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) override { return false; }
    bool GetServerIDByName(const std::string&, int32_t&) override { return false; }
    bool FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id) override;
    CScheduleName* FindOrCreateNameLike(const CScheduleName& name, bool create) override;
    void AddName(CScheduleName&) override {}
    void UpdateName(CScheduleName&) override {}
    void GetEventIDsOfNamesInRange(const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>&) override {}
    bool AddAlarm(CAlarm&) override { return false; }
    bool UpdateAlarm(CAlarm&) override { return false; }
    bool RemoveAlarm(int32_t) override { return false; }
    void SetEventReconciled(CScheduleEvent&, int16_t) override {}
    void SendUnreconciledEvents() override {}

    // Keeps the event under a new id (set on it), for GetEvent and the unique id look-up.
    void AddEvent(CScheduleEvent& event);

private:
    std::map<int32_t, TAutoPtr<CScheduleName>> m_names;
    std::map<int32_t, TAutoPtr<CScheduleEvent>> m_events;
    int32_t m_nextID = 100;
};

// One input's world, installed as the application while it lives.
class FuzzWorld {
public:
    FuzzWorld();

    CFuzzScheduleServer server;
    CFakeQuendra app{&server};
};

// Sets what every input shares, once per process: the time zone (one with
// daylight-saving changes), the standard descriptor coercions, a private
// folder for registry files.
void InitFuzzProcess();
