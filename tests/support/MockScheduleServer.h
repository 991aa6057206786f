// Test double of the schedule data service (GoogleMock). GetDocument answers
// the document given at construction unless a test says otherwise.
#pragma once

#include <gmock/gmock.h>

#include "cache/ScheduleServer.h"

class CMockScheduleServer : public IScheduleServer {
public:
    explicit CMockScheduleServer(CQuendraDoc* doc = nullptr)
    {
        ON_CALL(*this, GetDocument()).WillByDefault(::testing::Return(doc));
    }

    MOCK_METHOD(CQuendraDoc*, GetDocument, (), (override));
    MOCK_METHOD(bool, Open, (), (override));
    MOCK_METHOD(CScheduleName*, GetName, (int32_t), (override));
    MOCK_METHOD(CScheduleEvent*, GetEvent, (int32_t), (override));
    MOCK_METHOD(CContact*, GetContact, (int32_t), (override));
    MOCK_METHOD(CCategory*, GetCategory, (int32_t), (override));
    MOCK_METHOD(CLabel*, GetLabel, (int32_t), (override));
    MOCK_METHOD(CKeyword*, GetKeyword, (int32_t), (override));
    MOCK_METHOD(CCustomField*, GetCustomField, (int16_t, int16_t, const std::string&), (override));
    MOCK_METHOD(CScheduleName*, FindName, (int32_t), (override));
    MOCK_METHOD(CScheduleEvent*, FindEvent, (int32_t), (override));
    MOCK_METHOD(CScheduleEvent*, GetEventByUniqueID, (const std::string&), (override));
    MOCK_METHOD(CContact*, GetContactByUniqueID, (const std::string&), (override));
    MOCK_METHOD(bool, GetCategoryIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetServerIDByName, (const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, FindNameID, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(CScheduleName*, FindOrCreateNameLike, (const CScheduleName&, bool), (override));
    MOCK_METHOD(void, AddName, (CScheduleName&), (override));
    MOCK_METHOD(void, UpdateName, (CScheduleName&), (override));
    MOCK_METHOD(void, GetEventIDsOfNamesInRange,
                (const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>&), (override));
    MOCK_METHOD(bool, AddAlarm, (CAlarm&), (override));
    MOCK_METHOD(bool, UpdateAlarm, (CAlarm&), (override));
    MOCK_METHOD(bool, RemoveAlarm, (int32_t), (override));
    MOCK_METHOD(void, SetEventReconciled, (CScheduleEvent&, int16_t), (override));
    MOCK_METHOD(void, SendUnreconciledEvents, (), (override));
};
