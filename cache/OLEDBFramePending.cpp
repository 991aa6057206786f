// Temporary definitions of the record operations, until the store's record
// Parts land on this branch: each raises the store's error. Delete this file
// when cache/OLEDBRecords.cpp arrives.
#include "cache/OLEDBImpl.h"

#include "cache/commands/RowRecords.h"
#include "model/TimeRange.h"

// Ends the calling method by throwing COledb_error with E_FAIL. The name must be a string literal,
// because the compiler joins it to the text beside it: "GetAlarm" gives "GetAlarm is not available
// yet". The macro leaves out the closing semicolon, so each use supplies its own. CStoreWrite and
// CommitBatch raise a spoilt batch with E_FAIL too, so a handler can tell the two cases apart only
// by the text, not by the code.
#define QD_PENDING(name) throw COledb_error(name " is not available yet", E_FAIL)

// The body needs no return statement although the method yields a bool, since the throw ends its
// only path. A caller therefore gets an exception here, not false, and must not treat the call as
// a lookup that found nothing. The parameters are unnamed because the body doesn't use them; the
// row passed in keeps whatever it held before the call.
bool COLEDBImpl::GetAlarm(int32_t, AlarmRow&) { QD_PENDING("GetAlarm"); }
// Nothing here calls Enter, so the lock is not taken and the connection is not checked. On a
// closed store the caller sees this E_FAIL text, not the "The cache database is not open" error
// with E_UNEXPECTED that Enter raises.
bool COLEDBImpl::GetAlarmIDByUniqueID(const std::string&, int32_t&) { QD_PENDING("GetAlarmIDByUniqueID"); }
bool COLEDBImpl::GetAlarmIDByItemAndResource(int32_t, int32_t, int32_t&) { QD_PENDING("GetAlarmIDByItemAndResource"); }
// The list is neither cleared nor filled before the throw. A caller that reuses a vector and
// catches the error still holds the ids of its earlier call.
bool COLEDBImpl::GetAlarmIDs(IDVector&) { QD_PENDING("GetAlarmIDs"); }
bool COLEDBImpl::GetAlarmIDsByResource(int32_t, IDVector&) { QD_PENDING("GetAlarmIDsByResource"); }
bool COLEDBImpl::GetAlarmIDsByEvent(int32_t, IDVector&) { QD_PENDING("GetAlarmIDsByEvent"); }
bool COLEDBImpl::GetUnreconciledAlarmIDs(IDVector&) { QD_PENDING("GetUnreconciledAlarmIDs"); }
bool COLEDBImpl::GetEvent(int32_t, EventRow&) { QD_PENDING("GetEvent"); }
bool COLEDBImpl::GetEventIDByUniqueID(const std::string&, int32_t&) { QD_PENDING("GetEventIDByUniqueID"); }
bool COLEDBImpl::GetEventIDsStartingInRange(const TimeRange&, IDVector&) { QD_PENDING("GetEventIDsStartingInRange"); }
bool COLEDBImpl::GetEventIDsInRange(const TimeRange&, IDVector&) { QD_PENDING("GetEventIDsInRange"); }
// Two id lists stand side by side here: the const one is input, the last one receives the result.
// Keep that order in any definition that replaces this one, as the signature has to match the
// class declaration exactly.
bool COLEDBImpl::GetEventIDsOfResourcesInRange(const TimeRange&, const IDVector&, IDVector&) { QD_PENDING("GetEventIDsOfResourcesInRange"); }
bool COLEDBImpl::GetEventIDsByResource(int32_t, IDVector&) { QD_PENDING("GetEventIDsByResource"); }
bool COLEDBImpl::GetResource(int32_t, ResourceRow&) { QD_PENDING("GetResource"); }
bool COLEDBImpl::GetResourceIDByNameAndServer(const std::string&, const std::string&, int32_t&) { QD_PENDING("GetResourceIDByNameAndServer"); }
bool COLEDBImpl::GetResourceIDByName(const std::string&, int32_t&) { QD_PENDING("GetResourceIDByName"); }
bool COLEDBImpl::GetRealResourceIDs(IDVector&) { QD_PENDING("GetRealResourceIDs"); }
bool COLEDBImpl::GetRealResourceIDsNotOfType(int32_t, IDVector&) { QD_PENDING("GetRealResourceIDsNotOfType"); }
bool COLEDBImpl::GetRealResourceIDsOfType(int32_t, IDVector&) { QD_PENDING("GetRealResourceIDsOfType"); }
bool COLEDBImpl::GetRealResourceIDsByServer(int32_t, IDVector&) { QD_PENDING("GetRealResourceIDsByServer"); }
bool COLEDBImpl::GetGroupMembers(int32_t, IDVector&) { QD_PENDING("GetGroupMembers"); }
bool COLEDBImpl::GetGroupsOfMember(int32_t, IDVector&) { QD_PENDING("GetGroupsOfMember"); }
bool COLEDBImpl::GetPermission(int32_t, PERMISSIONSBASE&) { QD_PENDING("GetPermission"); }
bool COLEDBImpl::GetPermissionIDByOwnerAndResource(int32_t, int32_t, int32_t&) { QD_PENDING("GetPermissionIDByOwnerAndResource"); }
bool COLEDBImpl::GetPermissionIDsForOwner(int32_t, IDVector&) { QD_PENDING("GetPermissionIDsForOwner"); }
bool COLEDBImpl::GetPermissionSummaryForUser(int32_t, int32_t, int32_t, std::vector<PERMSUMMARY>&) { QD_PENDING("GetPermissionSummaryForUser"); }
bool COLEDBImpl::GetServer(int32_t, ServerRow&) { QD_PENDING("GetServer"); }
bool COLEDBImpl::GetServerIDs(IDVector&) { QD_PENDING("GetServerIDs"); }
bool COLEDBImpl::GetServerIDByName(const std::string&, int32_t&) { QD_PENDING("GetServerIDByName"); }
// The counter is not set to zero before the throw, so after a caught error its value says nothing
// about how many servers exist.
bool COLEDBImpl::CountServers(int32_t&) { QD_PENDING("CountServers"); }
bool COLEDBImpl::GetCategory(int32_t, CATEGORIESBASE&) { QD_PENDING("GetCategory"); }
bool COLEDBImpl::GetCategoryIDByNameAndServer(const std::string&, const std::string&, int32_t&) { QD_PENDING("GetCategoryIDByNameAndServer"); }
bool COLEDBImpl::GetCategoryIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) { QD_PENDING("GetCategoryIDByUniqueIDAndServer"); }
bool COLEDBImpl::GetCategoryIDByUniqueID(int32_t, int32_t&) { QD_PENDING("GetCategoryIDByUniqueID"); }
bool COLEDBImpl::GetCategoryIDsByServer(int32_t, IDVector&) { QD_PENDING("GetCategoryIDsByServer"); }
bool COLEDBImpl::GetCategoryIDsWithoutServer(IDVector&) { QD_PENDING("GetCategoryIDsWithoutServer"); }
// This lookup and the next share their first two int16_t arguments and differ in the third: a
// server name here, a numeric server id there.
bool COLEDBImpl::GetCustomFieldByNumberAndServerName(int16_t, int16_t, const std::string&, CUSTOMFIELDSBASE&) { QD_PENDING("GetCustomFieldByNumberAndServerName"); }
bool COLEDBImpl::GetCustomFieldByNumberAndServerID(int16_t, int16_t, int32_t, CUSTOMFIELDSBASE&) { QD_PENDING("GetCustomFieldByNumberAndServerID"); }
bool COLEDBImpl::GetContact(int32_t, ContactRow&) { QD_PENDING("GetContact"); }
bool COLEDBImpl::GetContactIDByUniqueID(const std::string&, int32_t&) { QD_PENDING("GetContactIDByUniqueID"); }
bool COLEDBImpl::GetUnreconciledContactIDs(IDVector&) { QD_PENDING("GetUnreconciledContactIDs"); }
bool COLEDBImpl::GetContactIDsOfOwners(const IDSet&, IDVector&) { QD_PENDING("GetContactIDsOfOwners"); }
bool COLEDBImpl::GetContactUIDRevsOfOwners(const IDSet&, std::vector<CONTACTSUIDREV>&) { QD_PENDING("GetContactUIDRevsOfOwners"); }
// No statement runs on the data source, so its stored error description is not updated. A handler
// has to take the text from the exception; GetOLEDBErrorText would return an older error or its
// fallback text.
bool COLEDBImpl::GetContactListInfos(const IDSet&, std::vector<CONTACTSLISTINFO>&) { QD_PENDING("GetContactListInfos"); }
bool COLEDBImpl::GetPublicContactIDs(const IDSet&, IDVector&) { QD_PENDING("GetPublicContactIDs"); }
bool COLEDBImpl::GetMarkedPublicContactIDs(const IDSet&, IDVector&) { QD_PENDING("GetMarkedPublicContactIDs"); }
bool COLEDBImpl::GetPublicContactIDsInCategory(int32_t, const IDSet&, IDVector&) { QD_PENDING("GetPublicContactIDsInCategory"); }
bool COLEDBImpl::GetPrivateContactIDs(const IDSet&, IDVector&) { QD_PENDING("GetPrivateContactIDs"); }
bool COLEDBImpl::GetMarkedPrivateContactIDs(const IDSet&, IDVector&) { QD_PENDING("GetMarkedPrivateContactIDs"); }
bool COLEDBImpl::GetPrivateContactIDsInCategory(int32_t, const IDSet&, IDVector&) { QD_PENDING("GetPrivateContactIDsInCategory"); }
bool COLEDBImpl::GetUnreconciledContactIDsOfOwners(int16_t, const IDSet&, IDVector&) { QD_PENDING("GetUnreconciledContactIDsOfOwners"); }
bool COLEDBImpl::GetLabel(int32_t, LABELSBASE&) { QD_PENDING("GetLabel"); }
bool COLEDBImpl::GetLabelIDByNameAndServer(const std::string&, const std::string&, int32_t&) { QD_PENDING("GetLabelIDByNameAndServer"); }
bool COLEDBImpl::GetLabelIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) { QD_PENDING("GetLabelIDByUniqueIDAndServer"); }
bool COLEDBImpl::GetLabelIDByUniqueID(int32_t, int32_t&) { QD_PENDING("GetLabelIDByUniqueID"); }
bool COLEDBImpl::GetLabelIDsByServer(int32_t, IDVector&) { QD_PENDING("GetLabelIDsByServer"); }
bool COLEDBImpl::GetKeyword(int32_t, KEYWORDSBASE&) { QD_PENDING("GetKeyword"); }
bool COLEDBImpl::GetKeywordIDByNameAndServer(const std::string&, const std::string&, int32_t&) { QD_PENDING("GetKeywordIDByNameAndServer"); }
bool COLEDBImpl::GetKeywordIDByUniqueIDAndServer(int32_t, const std::string&, int32_t&) { QD_PENDING("GetKeywordIDByUniqueIDAndServer"); }
bool COLEDBImpl::GetKeywordIDByUniqueID(int32_t, int32_t&) { QD_PENDING("GetKeywordIDByUniqueID"); }
bool COLEDBImpl::GetKeywordIDsByServer(int32_t, IDVector&) { QD_PENDING("GetKeywordIDsByServer"); }
// The throw comes before any CStoreWrite exists, so no transaction starts and m_batchSpoilt stays
// as it was. If a caller catches this error inside a batch, a later CommitBatch can still succeed
// and keep the batch's other writes. The record is passed by non-const reference but comes back
// unchanged, so no id may be expected in it.
void COLEDBImpl::InsertAlarm(AlarmRow&) { QD_PENDING("InsertAlarm"); }
void COLEDBImpl::UpdateAlarm(AlarmRow&) { QD_PENDING("UpdateAlarm"); }
void COLEDBImpl::DeleteAlarm(int32_t) { QD_PENDING("DeleteAlarm"); }
void COLEDBImpl::InsertEvent(EventRow&) { QD_PENDING("InsertEvent"); }
// When this throws between BeginBatch and CommitBatch, the batch stays open and its thread still
// holds the store's lock. The caller has to end the batch with AbortBatch or CommitBatch on that
// same thread, or other threads keep waiting in Enter.
void COLEDBImpl::SetEventRevision(int32_t, int32_t) { QD_PENDING("SetEventRevision"); }
void COLEDBImpl::SetEventReconciled(int32_t, int16_t) { QD_PENDING("SetEventReconciled"); }
void COLEDBImpl::UpdateEvent(EventRow&) { QD_PENDING("UpdateEvent"); }
void COLEDBImpl::DeleteEvent(int32_t) { QD_PENDING("DeleteEvent"); }
void COLEDBImpl::InsertResource(ResourceRow&) { QD_PENDING("InsertResource"); }
void COLEDBImpl::UpdateResource(ResourceRow&) { QD_PENDING("UpdateResource"); }
void COLEDBImpl::DeleteResource(int32_t) { QD_PENDING("DeleteResource"); }
void COLEDBImpl::InsertPermission(PERMISSIONSBASE&) { QD_PENDING("InsertPermission"); }
void COLEDBImpl::UpdatePermission(PERMISSIONSBASE&) { QD_PENDING("UpdatePermission"); }
void COLEDBImpl::DeletePermission(int32_t) { QD_PENDING("DeletePermission"); }
void COLEDBImpl::InsertServer(ServerRow&) { QD_PENDING("InsertServer"); }
void COLEDBImpl::UpdateServer(ServerRow&) { QD_PENDING("UpdateServer"); }
// Takes the whole server row, where the other deletes take ids or numbers, so a caller must have a
// ServerRow at hand.
void COLEDBImpl::DeleteServer(ServerRow&) { QD_PENDING("DeleteServer"); }
void COLEDBImpl::InsertCategory(CATEGORIESBASE&) { QD_PENDING("InsertCategory"); }
void COLEDBImpl::UpdateCategory(CATEGORIESBASE&) { QD_PENDING("UpdateCategory"); }
void COLEDBImpl::DeleteCategory(int32_t) { QD_PENDING("DeleteCategory"); }
void COLEDBImpl::InsertCustomField(CUSTOMFIELDSBASE&) { QD_PENDING("InsertCustomField"); }
void COLEDBImpl::UpdateCustomField(CUSTOMFIELDSBASE&) { QD_PENDING("UpdateCustomField"); }
// A custom field is addressed by three values together, with the same types and order as the
// inputs of GetCustomFieldByNumberAndServerID, and not by a single id.
void COLEDBImpl::DeleteCustomField(int16_t, int16_t, int32_t) { QD_PENDING("DeleteCustomField"); }
void COLEDBImpl::InsertContact(ContactRow&) { QD_PENDING("InsertContact"); }
void COLEDBImpl::SetContactRevision(int32_t, int32_t) { QD_PENDING("SetContactRevision"); }
void COLEDBImpl::SetContactReconciled(int32_t, int16_t) { QD_PENDING("SetContactReconciled"); }
void COLEDBImpl::UpdateContact(ContactRow&) { QD_PENDING("UpdateContact"); }
void COLEDBImpl::SetContactMarked(int32_t, int16_t) { QD_PENDING("SetContactMarked"); }
void COLEDBImpl::DeleteContact(int32_t) { QD_PENDING("DeleteContact"); }
void COLEDBImpl::InsertLabel(LABELSBASE&) { QD_PENDING("InsertLabel"); }
void COLEDBImpl::UpdateLabel(LABELSBASE&) { QD_PENDING("UpdateLabel"); }
void COLEDBImpl::DeleteLabel(int32_t) { QD_PENDING("DeleteLabel"); }
void COLEDBImpl::InsertKeyword(KEYWORDSBASE&) { QD_PENDING("InsertKeyword"); }
void COLEDBImpl::UpdateKeyword(KEYWORDSBASE&) { QD_PENDING("UpdateKeyword"); }
void COLEDBImpl::DeleteKeyword(int32_t) { QD_PENDING("DeleteKeyword"); }
bool COLEDBImpl::GetAllEventIDs(IDVector&) { QD_PENDING("GetAllEventIDs"); }
bool COLEDBImpl::GetAllContactIDs(IDVector&) { QD_PENDING("GetAllContactIDs"); }
// Returns an HRESULT by its signature, yet the failure arrives as an exception. A caller that only
// tests the result with FAILED doesn't catch it and needs a handler for COledb_error as well.
HRESULT COLEDBImpl::ReadServerNotifications(int32_t, std::vector<NotificationRow>&) { QD_PENDING("ReadServerNotifications"); }
