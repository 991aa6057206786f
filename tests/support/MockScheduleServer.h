// Test double of the schedule data service (GoogleMock). GetDocument answers
// the document given at construction unless a test says otherwise.
#pragma once

#include <gmock/gmock.h>

#include "cache/AvailableTime.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/RemoteServerOps.h"
#include "model/TimeRange.h"
#include "model/User.h"

// Apart from GetDocument, a method that is not programmed answers with GoogleMock's own default:
// false, 0, a null pointer or an empty vector, with reference arguments untouched. The methods
// know nothing of each other: after AddEvent, GetEvent still returns null until a test says
// otherwise. Objects handed out with Return(pointer) stay the test's own and must live as long as
// the code under test uses them.
class CMockScheduleServer : public IScheduleServer {
public:
    // Out of line, so that the mock's many methods and its vtable are compiled
    // once, in MockScheduleServer.cpp, not in every test that uses it.
    explicit CMockScheduleServer(CQuendraDoc* doc = nullptr);
    ~CMockScheduleServer() override;

    // A later ON_CALL in a test takes precedence over the constructor's, and an EXPECT_CALL
    // without an action of its own falls back to whichever default is in force.
    MOCK_METHOD(CQuendraDoc*, GetDocument, (), (override));
    // Reports failure unless programmed, so a test of code that opens the service and goes on must
    // return true.
    MOCK_METHOD(bool, Open, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(void, OnIdle, (), (override));
    // Returns null by default, although its name suggests that a name always comes back. The two
    // strings and the two bools are each told apart only by position.
    MOCK_METHOD(CScheduleName*, FindOrCreateName, (const std::string&, const std::string&, uint32_t, bool, bool), (override));
    MOCK_METHOD(CScheduleName*, FindOrCreateNameLike, (const CScheduleName&, bool), (override));
    // GetName and FindName take and return the same types but are programmed separately; a test
    // has to set the one its code really calls. The same holds for GetEvent and FindEvent.
    MOCK_METHOD(CScheduleName*, GetName, (int32_t), (override));
    MOCK_METHOD(CScheduleName*, FindName, (int32_t), (override));
    MOCK_METHOD(void, AddName, (CScheduleName&), (override));
    MOCK_METHOD(void, UpdateName, (CScheduleName&), (override));
    MOCK_METHOD(bool, RemoveName, (int32_t), (override));
    // Success and ID are separate: returning true without setting argument 2 leaves the caller
    // with the ID it started with.
    MOCK_METHOD(bool, FindNameID, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(void, GetNameIDs, (CIDList&), (override));
    MOCK_METHOD(void, GetNonGroupNameIDs, (CIDList&), (override));
    MOCK_METHOD(void, GetNameIDsOfKind, (uint32_t, CIDList&), (override));
    // Reports success and fills an IDVector, unlike the surrounding queries, which return nothing
    // and fill a CIDList.
    MOCK_METHOD(bool, GetNameIDsOfServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(void, GetGroupMemberIDs, (int32_t, CIDList&), (override));
    MOCK_METHOD(void, GetGroupIDsOfMember, (int32_t, CIDList&), (override));
    // ReturnArg<0>() makes it answer with the very event passed in, the case of an event taken as
    // it is; the unprogrammed answer is null.
    MOCK_METHOD(CScheduleEvent*, FindOrAddEvent, (CScheduleEvent*, bool), (override));
    MOCK_METHOD(CScheduleEvent*, GetEvent, (int32_t), (override));
    MOCK_METHOD(CScheduleEvent*, FindEvent, (int32_t), (override));
    // The event is passed by non-const reference, so an action can change it as part of the add.
    // Ref(event) as matcher checks that it is the same object, not merely an equal one.
    MOCK_METHOD(bool, AddEvent, (CScheduleEvent&), (override));
    MOCK_METHOD(bool, UpdateEvent, (CScheduleEvent&), (override));
    MOCK_METHOD(bool, RemoveEvent, (int32_t), (override));
    // Takes the object where RemoveEvent takes its ID, so an expectation on one does not see
    // removals made through the other.
    MOCK_METHOD(bool, RemoveLoadedEvent, (CScheduleEvent&), (override));
    // Null by default, and the next method, which gives just the ID, answers 0. Code that uses
    // both for one event needs both programmed.
    MOCK_METHOD(CScheduleEvent*, GetEventByUniqueID, (const std::string&), (override));
    MOCK_METHOD(int32_t, GetEventIDByUniqueID, (const std::string&), (override));
    // The callback is not run by default, so the code under test sees a range without events. The
    // last argument is an untyped pointer passed along with the callback.
    MOCK_METHOD(void, ForEachEventInRange, (const TimeRange&, EventCallback, void*), (override));
    // The wanted names are the const vector at index 1 and the result is the one at index 2; both
    // are plain int32_t vectors here, not CIDList.
    MOCK_METHOD(void, GetEventIDsOfNamesInRange, (const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>&), (override));
    MOCK_METHOD(void, GetEventIDsInRange, (const TimeRange&, CIDList&), (override));
    MOCK_METHOD(void, GetEventIDsStartingInRange, (const TimeRange&, CIDList&), (override));
    // The answer goes into argument 2 and there is no result to check, so an unprogrammed call
    // leaves the caller with the range it passed in.
    MOCK_METHOD(void, FindNextAvailableTime, (const AvailableTimeQuery&, const CIDList&, TimeRange&), (override));
    MOCK_METHOD(void, SetEventReconciled, (CScheduleEvent&, int16_t), (override));
    MOCK_METHOD(void, SendUnreconciledEvents, (), (override));
    MOCK_METHOD(void, GetEventIDsOfName, (int32_t, CIDList&), (override));
    MOCK_METHOD(void, GetStoredAttendees, (int32_t, CIDList&), (override));
    // This list and that of GetServersToSend come back by value, empty by default, which reads as
    // no server left to send to. RemoveServerToSend does not shorten what a test programmed for
    // them.
    MOCK_METHOD(std::vector<std::string>, ResetServersToSend, (const CScheduleEvent&), (override));
    MOCK_METHOD(std::vector<std::string>, GetServersToSend, (const CScheduleEvent&), (override));
    MOCK_METHOD(bool, RemoveServerToSend, (const CScheduleEvent&, const std::string&), (override));
    // Looks up by two IDs, the next method by two users; both default to null, so code sees no
    // permission slip by either way.
    MOCK_METHOD(CPermissionSlip*, GetPermissionFor, (int32_t, int32_t), (override));
    MOCK_METHOD(CPermissionSlip*, GetPermissionForUsers, (const CUser&, const CUser&), (override));
    MOCK_METHOD(CPermissionSlip*, GetPermission, (int32_t), (override));
    MOCK_METHOD(bool, AddPermission, (CPermissionSlip&), (override));
    MOCK_METHOD(bool, UpdatePermission, (CPermissionSlip&), (override));
    MOCK_METHOD(bool, RemovePermission, (int32_t), (override));
    MOCK_METHOD(bool, GetPermissionIDsForUser, (const CUser&, IDVector&), (override));
    MOCK_METHOD(bool, GetPermissionSummary, (int32_t, int32_t, int32_t, std::vector<PERMSUMMARY>&), (override));
    MOCK_METHOD(IRemoteServer*, GetServer, (int32_t), (override));
    // Fills an object the caller already has, at argument 1, where GetServer returns a pointer.
    // True alone leaves that object as it was.
    MOCK_METHOD(bool, LoadServer, (int32_t, IRemoteServer&), (override));
    MOCK_METHOD(bool, AddServer, (IRemoteServer&), (override));
    MOCK_METHOD(bool, UpdateServer, (IRemoteServer&), (override));
    MOCK_METHOD(bool, RemoveServer, (int32_t), (override));
    // GetServerByName, ServerExists and GetServerIDByName all ask about a name but do not agree by
    // themselves: setting ServerExists to true still leaves the other two finding nothing.
    MOCK_METHOD(IRemoteServer*, GetServerByName, (const std::string&), (override));
    MOCK_METHOD(void, GetServerIDs, (CIDList&), (override));
    // Returns the count directly, whereas CMockNativeDB gives it through a reference next to a
    // bool.
    MOCK_METHOD(int32_t, CountServers, (), (override));
    MOCK_METHOD(bool, ServerExists, (const std::string&), (override));
    MOCK_METHOD(bool, GetServerIDByName, (const std::string&, int32_t&), (override));
    MOCK_METHOD(CAlarm*, GetAlarm, (int32_t), (override));
    MOCK_METHOD(CAlarm*, GetAlarmByUniqueID, (const std::string&), (override));
    // Two numeric keys of one type come before the output at index 2, so distinct test values are
    // needed to notice an exchange.
    MOCK_METHOD(bool, GetAlarmIDByItemAndName, (int32_t, int32_t, int32_t&), (override));
    MOCK_METHOD(bool, AddAlarm, (CAlarm&), (override));
    MOCK_METHOD(bool, UpdateAlarm, (CAlarm&), (override));
    MOCK_METHOD(bool, RemoveAlarm, (int32_t), (override));
    MOCK_METHOD(bool, RemoveLoadedAlarm, (CAlarm&), (override));
    MOCK_METHOD(bool, GetAlarmIDs, (IDVector&), (override));
    MOCK_METHOD(bool, GetAlarmIDsOfName, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetAlarmIDsOfEvent, (int32_t, IDVector&), (override));
    MOCK_METHOD(void, SendUnreconciledAlarms, (), (override));
    MOCK_METHOD(bool, RemoveReminderWithoutEvent, (CAlarm&), (override));
    MOCK_METHOD(void, GetUnreconciledAlarmIDs, (CIDList&), (override));
    // Fills a plain AlarmRow, the record type CMockNativeDB::GetAlarm uses as well, instead of
    // returning a CAlarm.
    MOCK_METHOD(bool, GetAlarmRow, (int32_t, AlarmRow&), (override));
    MOCK_METHOD(CCategory*, GetCategory, (int32_t), (override));
    MOCK_METHOD(bool, AddCategory, (CCategory&), (override));
    MOCK_METHOD(bool, UpdateCategory, (CCategory&), (override));
    MOCK_METHOD(bool, RemoveCategory, (int32_t), (override));
    MOCK_METHOD(bool, GetCategoryIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetCategoryIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetCategoryIDsOfServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(bool, GetCategoryIDsWithoutServer, (IDVector&), (override));
    MOCK_METHOD(bool, AddCustomField, (CCustomField&), (override));
    MOCK_METHOD(bool, UpdateCustomField, (CCustomField&), (override));
    // Returns the field itself or null, by two numbers and a string; there is no bool to program
    // beside it.
    MOCK_METHOD(CCustomField*, GetCustomField, (int16_t, int16_t, const std::string&), (override));
    MOCK_METHOD(CContact*, FindOrAddContact, (CContact*, bool), (override));
    MOCK_METHOD(CContact*, GetContact, (int32_t), (override));
    MOCK_METHOD(bool, AddContact, (CContact&), (override));
    MOCK_METHOD(bool, UpdateContact, (CContact&), (override));
    MOCK_METHOD(bool, RemoveContact, (int32_t), (override));
    MOCK_METHOD(CContact*, GetContactByUniqueID, (const std::string&), (override));
    MOCK_METHOD(int32_t, GetContactIDByUniqueID, (const std::string&), (override));
    MOCK_METHOD(void, SetContactReconciled, (CContact&, int16_t), (override));
    // The mark is a bool here, while CMockNativeDB::SetContactMarked takes an int16_t, so a test
    // spanning both layers matches true on one side and a number on the other.
    MOCK_METHOD(void, SetContactMarked, (CContact&, bool), (override));
    // Returns nothing, so that a change was noted shows only through an expectation;
    // GetChangesSent does not pick it up.
    MOCK_METHOD(void, NoteChangeSent, (int16_t, const std::string&, const std::string&, const std::string&),
                (override));
    MOCK_METHOD(std::vector<std::string>, GetChangesSent, (int16_t, const std::string&, const std::string&),
                (override));
    // Independent of GetChangesSent: a test that returns changes there must also return true here,
    // or code that asks first will skip them.
    MOCK_METHOD(bool, HasChangesSent, (int16_t, const std::string&), (override));
    MOCK_METHOD(std::vector<std::string>, GetServersWithChangesSent, (int16_t, const std::string&), (override));
    MOCK_METHOD(void, SettleChangesSent, (int16_t, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, ReplaceChangesSent, (int16_t, const std::string&, const std::string&, const std::string&),
                (override));
    MOCK_METHOD(std::vector<std::string>, GetChangesSentOfKind, (int16_t), (override));
    // Unlike NoteChangeSent this reports success, false by default, so callers that check it
    // behave as if the note had failed.
    MOCK_METHOD(bool, NoteLockToGiveBack, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<std::string>, GetLocksToGiveBack, (const std::string&), (override));
    MOCK_METHOD(void, SettleLockToGiveBack, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, SendUnreconciledContacts, (), (override));
    // The owners and the result are both CIDList, the first const. An action can therefore fill
    // only argument 1.
    MOCK_METHOD(void, GetContactIDsOfOwners, (const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetContactRevisionsOfOwners, (const CIDList&, std::vector<CONTACTSUIDREV>&), (override));
    // Takes the owners as an IDSet, whereas the next method takes a CIDList and a callback with a
    // further bool.
    MOCK_METHOD(bool, GetContactListInfos, (const IDSet&, const std::function<void(const CONTACTSLISTINFO&)>&),
                (override));
    MOCK_METHOD(bool, GetContactListInfosOfOwners,
                (const CIDList&, (const std::function<void(const CONTACTSLISTINFO&, bool)>&)), (override));
    MOCK_METHOD(void, GetPublicContactIDs, (const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetMarkedPublicContactIDs, (const CIDList&, CIDList&), (override));
    // As in the cache mock, the leading category ID moves the result from index 1 to index 2.
    MOCK_METHOD(void, GetPublicContactIDsInCategory, (int32_t, const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetPrivateContactIDs, (const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetMarkedPrivateContactIDs, (const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetPrivateContactIDsInCategory, (int32_t, const CIDList&, CIDList&), (override));
    MOCK_METHOD(void, GetUnreconciledContactIDsOfOwners, (int16_t, const CIDList&, CIDList&), (override));
    MOCK_METHOD(CLabel*, GetLabel, (int32_t), (override));
    MOCK_METHOD(bool, AddLabel, (CLabel&), (override));
    MOCK_METHOD(bool, UpdateLabel, (CLabel&), (override));
    MOCK_METHOD(bool, RemoveLabel, (int32_t), (override));
    // Labels and keywords can be looked up by name and server here; the category methods above
    // offer only the unique ID and the server.
    MOCK_METHOD(bool, GetLabelIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetLabelIDsOfServer, (int32_t, IDVector&), (override));
    MOCK_METHOD(CKeyword*, GetKeyword, (int32_t), (override));
    MOCK_METHOD(bool, AddKeyword, (CKeyword&), (override));
    MOCK_METHOD(bool, UpdateKeyword, (CKeyword&), (override));
    MOCK_METHOD(bool, RemoveKeyword, (int32_t), (override));
    MOCK_METHOD(bool, GetKeywordIDByNameAndServer, (const std::string&, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDByUniqueIDAndServer, (int32_t, const std::string&, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDByUniqueID, (int32_t, int32_t&), (override));
    MOCK_METHOD(bool, GetKeywordIDsOfServer, (int32_t, IDVector&), (override));
    // The three clear calls do nothing in the mock, which keeps no cache, and answers programmed
    // before stay in force. Use an expectation with Times to check that a clear was asked for.
    MOCK_METHOD(void, ClearContactCache, (), (override));
    MOCK_METHOD(void, ClearEventCache, (), (override));
    MOCK_METHOD(void, ClearNameCache, (), (override));
};

// The usual wrappers are made once, in MockScheduleServer.cpp.
extern template class ::testing::NiceMock<CMockScheduleServer>;
// Tests that use the mock must link MockScheduleServer.cpp, which holds these definitions and the
// constructor. A wrapper not named here, such as NaggyMock, is still instantiated in the test that
// uses it.
extern template class ::testing::StrictMock<CMockScheduleServer>;
