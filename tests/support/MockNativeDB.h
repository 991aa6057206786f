// Test double of the cache database (GoogleMock).
#pragma once

#include <gmock/gmock.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/TimeRange.h"

// No default actions are set, so a call that a test has not programmed gets GoogleMock's own
// answer: false for bool, 0 for a number, and reference arguments left as the caller passed them.
// To deliver a row a test must set both the argument and the result, as in
// DoAll(SetArgReferee<1>(row), Return(true)). The override on each method makes a changed
// signature in INativeDB fail to compile here.
class CMockNativeDB : public INativeDB {
public:
    // Out of line, so that the mock's many methods and its vtable are compiled
    // once, in MockNativeDB.cpp, not in every test that uses it.
    CMockNativeDB();
    ~CMockNativeDB() override;

    // Returns false unless told otherwise, so code that checks the result takes its failure path.
    // Open, Close and IsOpen share no state: programming Open to succeed does not make IsOpen
    // true.
    MOCK_METHOD(bool, Open, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    // The const qualifier must be repeated here, or the mock method would not override the const
    // one of the interface.
    MOCK_METHOD(bool, IsOpen, (), (const, override));
    MOCK_METHOD(bool, GetAlarm, (int32_t, AlarmRow&), (override));
    // The key comes first and the found ID goes out through the last argument, index 1 here but 2
    // in the next method, which has two keys.
    MOCK_METHOD(bool, GetAlarmIDByUniqueID, (const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetAlarmIDByItemAndResource, (int32_t, int32_t, int32_t&), (override));
    // With no key in front, the list to fill is argument 0; the per-resource and per-event forms
    // below have it at 1.
    MOCK_METHOD(bool, GetAlarmIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetAlarmIDsByResource, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetAlarmIDsByEvent, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetUnreconciledAlarmIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetUnreconciledEventIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetEvent, (int32_t, EventRow&), (override));
    // Without a result to check, a call that is not programmed looks to the caller like one that
    // found no rows, provided its vector was empty.
    MOCK_METHOD(void, GetEvents, (const IDVector&, std::vector<EventRow>&), (override));
    // The count returned and the rows put in the vector are programmed separately, so a test has
    // to keep the two in agreement.
    MOCK_METHOD(size_t, ReadEvents, (const IDVector&, std::vector<EventRow>&), (override));
    MOCK_METHOD(bool, GetEventIDByUniqueID, (const std::string&, int32_t&), (override));
    // This method and the next have the same parameters, so mixing them up still compiles; only
    // the method named in the expectation tells which query the code made.
    MOCK_METHOD(bool, GetEventIDsStartingInRange, (const TimeRange&, IDVector&), (override));
    MOCK_METHOD(bool, GetEventIDsInRange, (const TimeRange&, IDVector&), (override));
    // The resource IDs are the const list at index 1, and the result goes to the list at index 2.
    MOCK_METHOD(bool, GetEventIDsOfResourcesInRange, (const TimeRange&, const IDVector&, IDVector&), (override));
    MOCK_METHOD(bool, GetEventIDsByResource, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetResource, (int32_t, ResourceRow&), (override));
    MOCK_METHOD(void, GetResources, (const IDVector&, std::vector<ResourceRow>&), (override));
    // Two string keys stand side by side, so swapped arguments compile. Matching both with
    // different values, rather than with a wildcard, catches a swap.
    MOCK_METHOD(bool, GetResourceIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetResourceIDByName, (const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetRealResourceIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetRealResourceIDsNotOfType, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetRealResourceIDsOfType, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetRealResourceIDsByServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetGroupMembers, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetGroupsOfMember, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetPermission, (int32_t, PERMISSIONSBASE&), (override));
    MOCK_METHOD(bool, GetPermissionIDByOwnerAndResource, (int32_t, int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetPermissionIDsForOwner, (int32_t, IDVector&), (override));
    // Three numbers of the same type precede the output, which is argument 3; give them distinct
    // values in a test so that a wrong order shows.
    MOCK_METHOD(bool, GetPermissionSummaryForUser, (int32_t, int32_t, int32_t, std::vector<PERMSUMMARY>&), (override));
    MOCK_METHOD(bool, GetServer, (int32_t, ServerRow&), (override));
    MOCK_METHOD(bool, GetServerIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetServerIDByName, (const std::string&, int32_t&), (override));
    // The count comes through the reference and the bool tells success, so "no servers" is 0
    // together with true, not the unprogrammed false.
    MOCK_METHOD(bool, CountServers, (int32_t&), (override));
    MOCK_METHOD(bool, GetCategory, (int32_t, CATEGORIESBASE&), (override));
    MOCK_METHOD(bool, GetCategoryIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    // The unique ID is a number here, as for labels and keywords below, but a string for alarms,
    // events and contacts.
    MOCK_METHOD(bool, GetCategoryIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetCategoryIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetCategoryIDsByServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetCategoryIDsWithoutServer, (IDVector&), (override));
    // Differs from the next method only in the third key, a server name here and a numeric ID
    // there. An expectation on one does not cover calls to the other.
    MOCK_METHOD(bool, GetCustomFieldByNumberAndServerName, (int16_t, int16_t, const std::string&, CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(bool, GetCustomFieldByNumberAndServerID, (int16_t, int16_t, int32_t, CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(bool, GetContact, (int32_t, ContactRow&), (override));
    // Rows arrive through the callback, which an unprogrammed call never runs. A test supplies
    // rows with an action that calls argument 1 once for each.
    MOCK_METHOD(void, GetContacts, (const IDVector&, const std::function<void(const ContactRow&)>&), (override));
    MOCK_METHOD(bool, GetContactIDByUniqueID, (const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetUnreconciledContactIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetContactIDsOfOwners, (const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetContactUIDRevsOfOwners, (const IDSet&, std::vector<CONTACTSUIDREV>&), (override));
    // The callback and the bool are independent: returning true alone reports success with no
    // entries delivered.
    MOCK_METHOD(bool, GetContactListInfos, (const IDSet&, const std::function<void(const CONTACTSLISTINFO&)>&),
                (override));
    // The callback takes a further bool beside each entry. MOCK_METHOD strips the extra
    // parentheses round its type, so the signature still matches the interface.
    MOCK_METHOD(bool, GetContactListInfosOfOwners,
                (const IDSet&, (const std::function<void(const CONTACTSLISTINFO&, bool)>&)), (override));
    MOCK_METHOD(bool, GetPublicContactIDs, (const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetMarkedPublicContactIDs, (const IDSet&, IDVector&), (override));
    // The category ID in front moves the owner set to index 1 and the output to index 2, against 0
    // and 1 in the two methods above.
    MOCK_METHOD(bool, GetPublicContactIDsInCategory, (int32_t, const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetPrivateContactIDs, (const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetMarkedPrivateContactIDs, (const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetPrivateContactIDsInCategory, (int32_t, const IDSet&, IDVector&), (override));
    MOCK_METHOD(bool, GetUnreconciledContactIDsOfOwners, (int16_t, const IDSet&, IDVector&), (override));
    // The label lookups and the keyword lookups below have matching parameter lists apart from the
    // record type, so an action written for one group mostly serves the other.
    MOCK_METHOD(bool, GetLabel, (int32_t, LABELSBASE&), (override));
    MOCK_METHOD(bool, GetLabelIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDsByServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetKeyword, (int32_t, KEYWORDSBASE&), (override));
    MOCK_METHOD(bool, GetKeywordIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDsByServer, (int32_t, IDVector&), (override));
    // The row is a non-const reference, so an action can write to it, for example a new ID. The
    // mock does not do so itself: code that reads an ID back after the insert sees the value it
    // passed in.
    MOCK_METHOD(void, InsertAlarm, (AlarmRow&), (override));
    MOCK_METHOD(void, UpdateAlarm, (AlarmRow&), (override));
    MOCK_METHOD(void, DeleteAlarm, (int32_t), (override));
    MOCK_METHOD(void, InsertEvent, (EventRow&), (override));
    // Both arguments are int32_t, so distinct values are needed to show that ID and revision were
    // not exchanged.
    MOCK_METHOD(void, SetEventRevision, (int32_t, int32_t), (override));
    MOCK_METHOD(void, SetEventReconciled, (int32_t, int16_t), (override));
    MOCK_METHOD(void, UpdateEvent, (EventRow&), (override));
    MOCK_METHOD(void, DeleteEvent, (int32_t), (override));
    MOCK_METHOD(void, InsertResource, (ResourceRow&), (override));
    MOCK_METHOD(void, UpdateResource, (ResourceRow&), (override));
    MOCK_METHOD(void, DeleteResource, (int32_t), (override));
    MOCK_METHOD(void, InsertPermission, (PERMISSIONSBASE&), (override));
    MOCK_METHOD(void, UpdatePermission, (PERMISSIONSBASE&), (override));
    MOCK_METHOD(void, DeletePermission, (int32_t), (override));
    MOCK_METHOD(void, InsertServer, (ServerRow&), (override));
    MOCK_METHOD(void, UpdateServer, (ServerRow&), (override));
    // Takes the row, while the neighbouring deletes take an ID. A matcher here has to look at a
    // field of the row or use Ref for identity.
    MOCK_METHOD(void, DeleteServer, (ServerRow&), (override));
    MOCK_METHOD(void, InsertCategory, (CATEGORIESBASE&), (override));
    MOCK_METHOD(void, UpdateCategory, (CATEGORIESBASE&), (override));
    MOCK_METHOD(void, DeleteCategory, (int32_t), (override));
    MOCK_METHOD(void, InsertCustomField, (CUSTOMFIELDSBASE&), (override));
    MOCK_METHOD(void, UpdateCustomField, (CUSTOMFIELDSBASE&), (override));
    // A custom field is removed by the same three keys that GetCustomFieldByNumberAndServerID
    // looks it up with, not by a single ID.
    MOCK_METHOD(void, DeleteCustomField, (int16_t, int16_t, int32_t), (override));
    MOCK_METHOD(void, InsertContact, (ContactRow&), (override));
    MOCK_METHOD(void, SetContactRevision, (int32_t, int32_t), (override));
    MOCK_METHOD(void, SetContactReconciled, (int32_t, int16_t), (override));
    MOCK_METHOD(void, SetAlarmState, (int32_t, int16_t, int32_t), (override));
    MOCK_METHOD(void, UpdateContact, (ContactRow&), (override));
    MOCK_METHOD(void, SetContactMarked, (int32_t, int16_t), (override));
    // Returns false unless programmed, so code that checks the result acts as if the change was
    // not stored. The three strings have one type and are told apart by position alone.
    MOCK_METHOD(bool, AddSentChange, (int16_t, const std::string&, const std::string&, const std::string&),
                (override));
    // The output moves with the number of keys: argument 3 here, 2 in GetSentChangeServers and 1
    // in GetSentChangeIDs.
    MOCK_METHOD(void, GetSentChanges,
                (int16_t, const std::string&, const std::string&, std::vector<std::string>&), (override));
    MOCK_METHOD(void, GetSentChangeServers, (int16_t, const std::string&, std::vector<std::string>&), (override));
    MOCK_METHOD(void, DeleteSentChanges, (int16_t, const std::string&, const std::string&), (override));
    // Has the same parameters and result as AddSentChange, yet nothing is remembered between them:
    // a later GetSentChanges returns only what the test programs.
    MOCK_METHOD(bool, ReplaceSentChanges, (int16_t, const std::string&, const std::string&, const std::string&),
                (override));
    MOCK_METHOD(void, GetSentChangeIDs, (int16_t, std::vector<std::string>&), (override));
    // The add reports success by a bool, while the delete below returns nothing and can be checked
    // only by an expectation on the call.
    MOCK_METHOD(bool, AddLockToGiveBack, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, GetLocksToGiveBack, (const std::string&, std::vector<std::string>&), (override));
    MOCK_METHOD(void, DeleteLockToGiveBack, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, DeleteContact, (int32_t), (override));
    MOCK_METHOD(void, InsertLabel, (LABELSBASE&), (override));
    MOCK_METHOD(void, UpdateLabel, (LABELSBASE&), (override));
    MOCK_METHOD(void, DeleteLabel, (int32_t), (override));
    MOCK_METHOD(void, InsertKeyword, (KEYWORDSBASE&), (override));
    MOCK_METHOD(void, UpdateKeyword, (KEYWORDSBASE&), (override));
    MOCK_METHOD(void, DeleteKeyword, (int32_t), (override));
};

// The usual wrappers are made once, in MockNativeDB.cpp.
extern template class ::testing::NiceMock<CMockNativeDB>;
// A test using either wrapper must link MockNativeDB.cpp, where the definitions are, as must one
// using the plain mock for its constructor. A nice mock is silent on calls without an expectation;
// a strict one fails the test.
extern template class ::testing::StrictMock<CMockNativeDB>;
