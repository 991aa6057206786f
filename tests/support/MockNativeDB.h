// Test double of the cache database (GoogleMock).
#pragma once

#include <gmock/gmock.h>

#include "cache/NativeDB.h"

class CMockNativeDB : public INativeDB {
public:
    MOCK_METHOD(void, Open, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(bool, GetEvent, (int32_t, EventRow&), (override));
    MOCK_METHOD(bool, GetAlarm, (int32_t, AlarmRow&), (override));
    MOCK_METHOD(bool, GetContact, (int32_t, ContactRow&), (override));
    MOCK_METHOD(bool, GetResource, (int32_t, ResourceRow&), (override));
    MOCK_METHOD(bool, GetServer, (int32_t, ServerRow&), (override));
    MOCK_METHOD(bool, GetPermission, (int32_t, PERMISSIONSBASE&), (override));
    MOCK_METHOD(bool, GetCategory, (int32_t, CATEGORIESBASE&), (override));
    MOCK_METHOD(bool, GetLabel, (int32_t, LABELSBASE&), (override));
    MOCK_METHOD(bool, GetKeyword, (int32_t, KEYWORDSBASE&), (override));
    MOCK_METHOD(bool, GetCustomFieldByNumberAndServerName, (int16_t, int16_t, const std::string&, CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(bool, GetEventIDsOfResourcesInRange, (const std::vector<int32_t>&, const TimeRange&, std::vector<int32_t>&), (override));
    MOCK_METHOD(void, InsertAlarm, (AlarmRow&), (override));
    MOCK_METHOD(void, UpdateAlarm, (AlarmRow&), (override));
    MOCK_METHOD(void, DeleteAlarm, (int32_t), (override));
    MOCK_METHOD(void, InsertEvent, (EventRow&), (override));
    MOCK_METHOD(void, UpdateEvent, (EventRow&), (override));
    MOCK_METHOD(void, SetEventReconciled, (int32_t, int16_t), (override));
    MOCK_METHOD(void, SetEventRevision, (int32_t, int32_t), (override));
    MOCK_METHOD(void, DeleteEvent, (int32_t), (override));
    MOCK_METHOD(void, InsertResource, (ResourceRow&), (override));
    MOCK_METHOD(void, UpdateResource, (ResourceRow&), (override));
    MOCK_METHOD(void, DeleteResource, (int32_t), (override));
    MOCK_METHOD(void, InsertPermission, (PERMISSIONSBASE&), (override));
    MOCK_METHOD(void, UpdatePermission, (PERMISSIONSBASE&), (override));
    MOCK_METHOD(void, DeletePermission, (int32_t), (override));
    MOCK_METHOD(void, InsertServer, (ServerRow&), (override));
    MOCK_METHOD(void, UpdateServer, (ServerRow&), (override));
    MOCK_METHOD(void, DeleteServer, (ServerRow&), (override));
    MOCK_METHOD(void, InsertCategory, (CATEGORIESBASE&), (override));
    MOCK_METHOD(void, UpdateCategory, (CATEGORIESBASE&), (override));
    MOCK_METHOD(void, DeleteCategory, (int32_t), (override));
    MOCK_METHOD(void, InsertCustomField, (CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(void, UpdateCustomField, (CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(void, DeleteCustomField, (CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(void, InsertContact, (ContactRow&), (override));
    MOCK_METHOD(void, UpdateContact, (ContactRow&), (override));
    MOCK_METHOD(void, SetContactReconciled, (int32_t, int16_t), (override));
    MOCK_METHOD(void, SetContactRevision, (int32_t, int32_t), (override));
    MOCK_METHOD(void, SetContactMarked, (int32_t, int16_t), (override));
    MOCK_METHOD(void, DeleteContact, (int32_t), (override));
    MOCK_METHOD(void, InsertLabel, (LABELSBASE&), (override));
    MOCK_METHOD(void, UpdateLabel, (LABELSBASE&), (override));
    MOCK_METHOD(void, DeleteLabel, (int32_t), (override));
    MOCK_METHOD(void, InsertKeyword, (KEYWORDSBASE&), (override));
    MOCK_METHOD(void, UpdateKeyword, (KEYWORDSBASE&), (override));
    MOCK_METHOD(void, DeleteKeyword, (int32_t), (override));
};
