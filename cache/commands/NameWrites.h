// Write commands on names, group members, permission slips, servers,
// categories, custom fields, contacts, labels and keywords.
//
// Optional references: ServerID of names, categories, labels and keywords and
// CategoryID of contacts are written as NULL when the record holds 0.
#pragma once

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"

// Binds cache records to INSERT, UPDATE and DELETE statements. An accessor struct adds SQL text
// and a parameter map to a record, or to a few loose fields, and a thin command class passes it to
// a framework template; statements that need just a key are one-line macros. The ? marks are
// positional: the n-th map entry fills the n-th mark, so text and map must be edited together. The
// macro below adds a status member and a SetStatus that must run after the field has its final
// value and before the parameters are sent. SetStatus has a fixed name, so an accessor can use the
// macro once.
#define QD_NULL_WHEN_ZERO(Field)                                                          \
    int32_t m_##Field##Status;                                                            \
    void SetStatus() { m_##Field##Status = Field == 0 ? DBSTATUS_S_ISNULL : DBSTATUS_S_OK; }

// ---- Names ----

struct CInsertResourceAccessor : RESOURCESBASE {
    // The status has no initial value; SetStatus derives it from the record. ServerID 0 gives
    // DBSTATUS_S_ISNULL, so OLE DB sends NULL and ignores the number, while ServerID 7 gives
    // DBSTATUS_S_OK and 7 is stored.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("INSERT INTO Resources(     ResourceID,     ServerID,     ResourceName,     ResourceType,     IsGuest,     MailAddress,     RealResource,     Revision,     MyPassword, \tShowInfo, \tInformation)VALUES (?,?,?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(ResourceID, WithStatus(ServerID, m_ServerIDStatus), ResourceName, ResourceType, IsGuest, MailAddress,
                 RealResource, Revision, MyPassword, ShowInfo, Information)
};
// The using line inherits the base constructors, so the command is built with the same arguments
// as the template and needs no code of its own.
class CInsertResource : public CRecordInsert<CInsertResourceAccessor, RESOURCESBASE> {
    using CRecordInsert::CRecordInsert;
};

// Replaces every column but the key, so the record must be completely filled in: a field left at a
// default overwrites what the row held.
struct CUpdateResourceAccessor : RESOURCESBASE {
    // Needed here as well as in the insert. Without it, updating a name that has no server would
    // turn its NULL ServerID into 0, a value that looks like a real reference.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("UPDATE Resources SET     ServerID = ?,     ResourceType = ?,     IsGuest = ?,     RealResource = ?,     ResourceName = ?,    MailAddress = ?,     Revision = ?,     MyPassword = ?, \tShowInfo = ?, \tInformation = ? WHERE     ResourceID = ?")
    QD_PARAM_MAP(WithStatus(ServerID, m_ServerIDStatus), ResourceType, IsGuest, RealResource, ResourceName,
                 MailAddress, Revision, MyPassword, ShowInfo, Information, ResourceID)
};
class CUpdateResource : public CRecordUpdate<CUpdateResourceAccessor, RESOURCESBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// When a server goes away, the order of the two ServerID statements matters. The delete of rows
// with RealResource = 0 has to run before the unbind: once ServerID is NULL, the test ServerID = ?
// no longer matches and those rows would stay. Rows with any other RealResource value then survive
// without a server.
QD_KEY_STATEMENT(CDeleteResourceByResourceID, ResourceID, "    DELETE FROM Resources WHERE ResourceID = ?")
QD_KEY_STATEMENT(CDeleteUnrealResourcesByServerID, ServerID, "    DELETE FROM Resources WHERE ServerID = ? AND RealResource = 0")
QD_KEY_STATEMENT(CUnbindResourcesByServerID, ServerID, "    UPDATE Resources SET ServerID = NULL WHERE ServerID = ?")

// ---- Group members ----

QD_KEY_STATEMENT(CDeleteGroupMembersByGroupID, GroupID, "    DELETE FROM GroupMembers WHERE GroupID = ?")
QD_KEY_STATEMENT(CDeleteGroupMembersByMemberID, MemberID, "    DELETE FROM GroupMembers WHERE MemberID = ?")

struct CInsertGroupMembersAccessor : GROUPMEMBERSBASE {
    // MemberID comes first in both the column list and the map. Swapping it in one of them alone
    // would store the group as the member and the member as the group.
    QD_COMMAND_TEXT("INSERT INTO GroupMembers(     MemberID,     GroupID) VALUES (?,?)")
    QD_PARAM_MAP(MemberID, GroupID)
};
// This header has no UPDATE for GroupMembers, so changing a pair takes one of the two deletes
// above followed by this insert.
class CInsertGroupMembers : public CMultiRowInsert<CInsertGroupMembersAccessor, GROUPMEMBERSBASE> {
    using CMultiRowInsert::CMultiRowInsert;
};

// ---- Permission slips ----

struct CInsertPermAccessor : PERMISSIONSBASE {
    // PermissionID is the last column here, not the first as ResourceID is for names, so the new
    // id travels as the seventh parameter.
    QD_COMMAND_TEXT("INSERT INTO Permissions(    UniqueID,    OwnerID,    ResourceID,    PermissionFlags,    MoreFlags,    LastChanged,    PermissionID) VALUES(    ?,?,?,?,?,?,?)")
    QD_PARAM_MAP(UniqueID, OwnerID, ResourceID, PermissionFlags, MoreFlags, LastChanged, PermissionID)
};
class CInsertPerm : public CRecordInsert<CInsertPermAccessor, PERMISSIONSBASE> {
    using CRecordInsert::CRecordInsert;
};

// The row is found by owner and grantee; its id and unique id are rewritten.
struct CUpdatePermAccessor : PERMISSIONSBASE {
    // The five SET values come first in the map and the two search keys last. If the stored row
    // for owner 5 and grantee 9 has PermissionID 31 and the record says 40, the row ends up as 40.
    // Two rows for one pair would both receive that id, so the pair must be unique. A pair that is
    // not found changes no row, which SQL does not report as an error.
    QD_COMMAND_TEXT("UPDATE Permissions SET     PermissionFlags = ?,    MoreFlags = ?,    LastChanged = ?,    PermissionID = ?,    UniqueID = ?WHERE     OwnerID = ? AND ResourceID = ?")
    QD_PARAM_MAP(PermissionFlags, MoreFlags, LastChanged, PermissionID, UniqueID, OwnerID, ResourceID)
};
class CUpdatePerm : public CRecordUpdate<CUpdatePermAccessor, PERMISSIONSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// One slip can be removed by its own id, or all slips that a name gave or received. A name that is
// being deleted can stand in either column, so clearing its slips takes both the OwnerID and the
// ResourceID statement. The last form has a %s slot for a list of grantee ids in place of a ?
// parameter.
QD_KEY_STATEMENT(CDeletePermByPermID, PermissionID, "    DELETE FROM Permissions WHERE PermissionID = ?")
QD_KEY_STATEMENT(CDeletePermByOwnerID, OwnerID, "    DELETE FROM Permissions WHERE OwnerID = ?")
QD_KEY_STATEMENT(CDeletePermByResourceID, ResourceID, "    DELETE FROM Permissions WHERE ResourceID = ?")
QD_ID_SET_DELETE(CDeletePermsByResourcesID, IDVector, "    DELETE FROM Permissions WHERE ResourceID IN (%s)")

// ---- Servers ----

struct CInsertServerAccessor : SERVERSBASE {
    // Binds 23 values. DefaultCategoryID goes in without a status, so a 0 is stored as 0 and not
    // as NULL, unlike the optional references of other tables.
    QD_COMMAND_TEXT("INSERT INTO Servers(     ServerID,     ServerName,     ServerAddress,     Port,     OldChangeCount,     LastPermissionUpdate,     OldNameCount,     OldPermissionCount,     OldNotifyCount,     Active,     OldContactCount,     OldCategoryCount,     OldCustomFieldCount,     LastCustomFieldUpdate,     LastCategoryUpdate,     LastNameUpdate,     DefaultCategoryID,     OldLabelCount,     OldKeywordCount,     LastLabelUpdate,     LastKeywordUpdate,     OldAlarmCount, \tEmailConfigured) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(ServerID, ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate, OldNameCount,
                 OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount, OldCustomFieldCount,
                 LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, OldLabelCount,
                 OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured)
};
class CInsertServer : public CRecordInsert<CInsertServerAccessor, SERVERSBASE> {
    using CRecordInsert::CRecordInsert;
};

struct CUpdateServerAccessor : SERVERSBASE {
    // ServerID moves from first place in the insert to last place here, because its mark stands in
    // the WHERE clause. The other 22 values are all rewritten together, so a record with outdated
    // Old... counts or Last... times puts those older values back into the row.
    QD_COMMAND_TEXT(" UPDATE Servers SET     ServerName = ?,     ServerAddress = ?,     Port = ?,     OldChangeCount = ?,     LastPermissionUpdate = ?,     OldNameCount = ?,     OldPermissionCount = ?,     OldNotifyCount = ?,     Active = ?,     OldContactCount = ?,     OldCategoryCount = ?,     OldCustomFieldCount = ?,     LastCustomFieldUpdate = ?,     LastCategoryUpdate = ?,     LastNameUpdate = ?,     DefaultCategoryID = ?,     OldLabelCount = ?,     OldKeywordCount = ?,     LastLabelUpdate = ?,     LastKeywordUpdate = ?,     OldAlarmCount = ?, \tEmailConfigured = ? WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate, OldNameCount,
                 OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount, OldCustomFieldCount,
                 LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, OldLabelCount,
                 OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured, ServerID)
};
class CUpdateServer : public CRecordUpdate<CUpdateServerAccessor, SERVERSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Binds only the ServerID of the record copied at construction.
struct CDeleteServerAccessor : SERVERSBASE {
    // The accessor inherits the whole server record, but the statement has one mark and so the map
    // has one entry; the other fields may hold anything.
    QD_COMMAND_TEXT("     DELETE FROM Servers WHERE ServerID = ?")
    QD_PARAM_MAP(ServerID)
};
// Built on the update template although it deletes: the template takes its statement from the
// accessor, and a delete needs an existing ServerID just as an update does.
class CDeleteServer : public CRecordUpdate<CDeleteServerAccessor, SERVERSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// ---- Categories ----

struct CInsertCategoryAccessor : CATEGORIESBASE {
    // A category with ServerID 0 is stored with NULL. A later search with ServerID = 0 does not
    // find it, since NULL never equals a value in SQL.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("INSERT INTO Categories(     CategoryID,     UniqueID,     ServerID,     CategoryName, \tIsDefault, \tRevision, \tDeleted) VALUES (?,?,?,?,?,?,?)")
    QD_PARAM_MAP(CategoryID, UniqueID, WithStatus(ServerID, m_ServerIDStatus), CategoryName, IsDefault, Revision,
                 Deleted)
};
class CInsertCategory : public CRecordInsert<CInsertCategoryAccessor, CATEGORIESBASE> {
    using CRecordInsert::CRecordInsert;
};

// Deleted is an ordinary column here. Writing it keeps the row and its CategoryID in the table,
// while CDeleteCategoryByCategoryID removes the row itself.
struct CUpdateCategoryAccessor : CATEGORIESBASE {
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("UPDATE Categories SET     UniqueID = ?,     ServerID = ?,     CategoryName = ?,\tIsDefault = ?,\tRevision = ?, \tDeleted = ? WHERE     CategoryID = ?")
    QD_PARAM_MAP(UniqueID, WithStatus(ServerID, m_ServerIDStatus), CategoryName, IsDefault, Revision, Deleted,
                 CategoryID)
};
class CUpdateCategory : public CRecordUpdate<CUpdateCategoryAccessor, CATEGORIESBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Contacts should be unbound before their category is deleted. Category ids are reused from the
// top: if 12 is the highest and is deleted, the next new category is 12 again, and contacts still
// holding 12 would turn up in it. The ServerID statement keeps the categories of a server and
// clears their reference.
QD_KEY_STATEMENT(CUnbindContactsByCategoryID, CategoryID, "    UPDATE Contacts SET CategoryID = NULL WHERE CategoryID = ?")
QD_KEY_STATEMENT(CDeleteCategoryByCategoryID, CategoryID, "    DELETE FROM Categories WHERE CategoryID = ?")
QD_KEY_STATEMENT(CUnbindCategoriesByServerID, ServerID, "    UPDATE Categories SET ServerID = NULL WHERE ServerID = ?")

// ---- Custom fields (keyed by server, number and type) ----

struct CInsertCustomFieldAccessor : CUSTOMFIELDSBASE {
    // ServerID is bound without a status because it is part of the key: a row stored with NULL
    // there could not be found by the ServerID = ? tests below.
    QD_COMMAND_TEXT("INSERT INTO CustomFields(     ServerID,     FieldNumber,     FieldName,     FieldType, \tRevision) VALUES (?,?,?,?,?)")
    QD_PARAM_MAP(ServerID, FieldNumber, FieldName, FieldType, Revision)
};
class CInsertCustomField : public CRecordInsert<CInsertCustomFieldAccessor, CUSTOMFIELDSBASE> {
    using CRecordInsert::CRecordInsert;
};

struct CUpdateCustomFieldAccessor : CUSTOMFIELDSBASE {
    // FieldNumber, FieldType and ServerID serve to find the row and are not changed. Moving a
    // field to another number or type therefore takes a delete and an insert.
    QD_COMMAND_TEXT("UPDATE CustomFields SET     FieldName = ?,\tRevision = ? WHERE     FieldNumber = ? AND FieldType = ? AND ServerID = ?")
    QD_PARAM_MAP(FieldName, Revision, FieldNumber, FieldType, ServerID)
};
class CUpdateCustomField : public CRecordUpdate<CUpdateCustomFieldAccessor, CUSTOMFIELDSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Holds its own three parameters instead of extending a record. They have no defaults, so all
// three must be set before the command runs. FieldType belongs to the key: number 3 of one type
// and number 3 of another are separate rows.
struct CDeleteCustomFieldByNumberAndServerIDAccessor {
    int16_t FieldNumber;
    int16_t FieldType;
    int32_t ServerID;
    QD_COMMAND_TEXT("    DELETE FROM CustomFields WHERE FieldNumber = ? AND FieldType = ? AND ServerID = ? ")
    QD_PARAM_MAP(FieldNumber, FieldType, ServerID)
};
class CDeleteCustomFieldByNumberAndServerID : public CTransactedCommand<CDeleteCustomFieldByNumberAndServerIDAccessor> {};

// Uses one part of the key, so it removes the fields of a server whatever their number and type.
QD_KEY_STATEMENT(CDeleteCustomFieldsByServerID, ServerID, "    DELETE FROM CustomFields WHERE ServerID = ? ")

// ---- Contacts ----

struct CInsertContactAccessor : CONTACTSBASE {
    // CategoryID is the 32nd of 60 parameters and the one with a status. ResourceID, OwnerID and
    // ModifierID are sent as they are, so a 0 in them is stored as 0. A new column has to go into
    // the column list, the row of marks and the map, at the same position in each.
    QD_NULL_WHEN_ZERO(CategoryID)
    QD_COMMAND_TEXT("INSERT INTO Contacts(     ContactID,     Salutation,     FirstName,     MiddleInitial,     LastName,     Title,     CompanyName,     Address1,     Address2,     City,     State,     Country,     Zipcode,     SalutationShip,     FirstNameShip,     MiddleInitialShip,     LastNameShip,     TitleShip,     CompanyNameShip,     Address1Ship,     Address2Ship,     CityShip,     StateShip,     CountryShip,     ZipcodeShip,     BusinessPh,     HomePh,     Fax,     MobilePh,     Email,     Status,     CategoryID,     ContactDate, \tNotes, \tPrivate, \tWeb, \tInfo, \tContactNumber, \tCustom1, \tCustom2, \tCustom3, \tCustom4, \tCustom5, \tCustom6, \tCustom7, \tCustom8, \tCustom9, \tCustom10, \tResourceID, \tCreatedOn, \tLastModified, \tUniqueID, \tReconciled, \tRevision, \tMarked, \tOwnerID, \tModifierID, \tOwnerChangedOn, \tMyPassword, \tEnableLogin) VALUES (     ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2,
                 City, State, Country, Zipcode, SalutationShip, FirstNameShip, MiddleInitialShip, LastNameShip,
                 TitleShip, CompanyNameShip, Address1Ship, Address2Ship, CityShip, StateShip, CountryShip,
                 ZipcodeShip, BusinessPh, HomePh, Fax, MobilePh, Email, Status,
                 WithStatus(CategoryID, m_CategoryIDStatus), ContactDate, Notes, Private, Web, Info, ContactNumber,
                 Custom1, Custom2, Custom3, Custom4, Custom5, Custom6, Custom7, Custom8, Custom9, Custom10,
                 ResourceID, CreatedOn, LastModified, UniqueID, Reconciled, Revision, Marked, OwnerID, ModifierID,
                 OwnerChangedOn, MyPassword, EnableLogin)
};
class CInsertContact : public CRecordInsert<CInsertContactAccessor, CONTACTSBASE> {
    using CRecordInsert::CRecordInsert;
};

struct CUpdateContactAccessor : CONTACTSBASE {
    // Without ContactID in front, CategoryID is the 31st parameter here, and ContactID follows as
    // the 60th. CreatedOn and UniqueID are among the rewritten columns, so the record must carry
    // the stored values if they are to stay the same.
    QD_NULL_WHEN_ZERO(CategoryID)
    QD_COMMAND_TEXT(" UPDATE Contacts SET \tSalutation = ?, \tFirstName = ?, \tMiddleInitial = ?, \tLastName = ?, \tTitle = ?, \tCompanyName = ?, \tAddress1 = ?, \tAddress2 = ?, \tCity = ?, \tState = ?, \tCountry = ?, \tZipcode = ?, \tSalutationShip = ?, \tFirstNameShip = ?, \tMiddleInitialShip = ?, \tLastNameShip = ?, \tTitleShip = ?, \tCompanyNameShip = ?, \tAddress1Ship = ?, \tAddress2Ship = ?, \tCityShip = ?, \tStateShip = ?, \tCountryShip = ?, \tZipcodeShip = ?, \tBusinessPh = ?, \tHomePh = ?, \tFax = ?, \tMobilePh = ?, \tEmail = ?, \tStatus = ?, \tCategoryID = ?, \tContactDate = ?, \tNotes = ?, \tPrivate = ?,\tWeb = ?, \tInfo = ?, \tContactNumber = ?, \tCustom1 = ?, \tCustom2 = ?, \tCustom3 = ?, \tCustom4 = ?, \tCustom5 = ?, \tCustom6 = ?, \tCustom7 = ?, \tCustom8 = ?, \tCustom9 = ?, \tCustom10 = ?, \tResourceID = ?, \tCreatedOn = ?, \tLastModified = ?, \tUniqueID = ?, \tReconciled = ?, \tRevision = ?,     Marked = ?,     OwnerID = ?,     ModifierID = ?,     OwnerChangedOn = ?,     MyPassword = ?,     EnableLogin = ? WHERE     ContactID = ?")
    QD_PARAM_MAP(Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2, City, State,
                 Country, Zipcode, SalutationShip, FirstNameShip, MiddleInitialShip, LastNameShip, TitleShip,
                 CompanyNameShip, Address1Ship, Address2Ship, CityShip, StateShip, CountryShip, ZipcodeShip,
                 BusinessPh, HomePh, Fax, MobilePh, Email, Status, WithStatus(CategoryID, m_CategoryIDStatus),
                 ContactDate, Notes, Private, Web, Info, ContactNumber, Custom1, Custom2, Custom3, Custom4, Custom5,
                 Custom6, Custom7, Custom8, Custom9, Custom10, ResourceID, CreatedOn, LastModified, UniqueID,
                 Reconciled, Revision, Marked, OwnerID, ModifierID, OwnerChangedOn, MyPassword, EnableLogin,
                 ContactID)
};
class CUpdateContact : public CRecordUpdate<CUpdateContactAccessor, CONTACTSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Changes one flag without needing a full contact record. Members are declared key first, but the
// map follows the statement: Reconciled, then ContactID. Revision and LastModified are not
// touched.
struct CUpdateContactReconciledAccessor {
    int32_t ContactID;
    int16_t Reconciled;
    QD_COMMAND_TEXT(" UPDATE Contacts SET     Reconciled = ? WHERE     ContactID = ?")
    QD_PARAM_MAP(Reconciled, ContactID)
};
class CUpdateContactReconciled : public CTransactedCommand<CUpdateContactReconciledAccessor> {};

// Sets the number the caller supplies; the statement does not count up from the stored Revision,
// so the new value must be worked out beforehand.
struct CUpdateContactRevisionAccessor {
    int32_t ContactID;
    int32_t Revision;
    QD_COMMAND_TEXT(" UPDATE Contacts SET     Revision = ? WHERE     ContactID = ?")
    QD_PARAM_MAP(Revision, ContactID)
};
class CUpdateContactRevision : public CTransactedCommand<CUpdateContactRevisionAccessor> {};

// Same pattern as the Reconciled command: both members must be set before running, and an unknown
// ContactID matches no row.
struct CUpdateContactMarkedAccessor {
    int32_t ContactID;
    int16_t Marked;
    QD_COMMAND_TEXT(" UPDATE Contacts SET     Marked = ? WHERE     ContactID = ?")
    QD_PARAM_MAP(Marked, ContactID)
};
class CUpdateContactMarked : public CTransactedCommand<CUpdateContactMarkedAccessor> {};

// Both statements address Contacts alone. Rows elsewhere that carry the ContactID, such as the
// LinkedEvents of a contact, are not named by them.
QD_KEY_STATEMENT(CDeleteContactByContactID, ContactID, "    DELETE FROM Contacts WHERE ContactID = ?")
QD_ID_SET_DELETE(CDeleteContactsByContactIDs, IDSet, "    DELETE FROM Contacts WHERE ContactID IN (%s)")

// ---- Labels ----

struct CInsertLabelAccessor : LABELSBASE {
    // The three colour parts are separate columns, so the map lists them singly in the order red,
    // green, blue.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("INSERT INTO Labels(     LabelID,     UniqueID,     ServerID,     LabelName, \tColorRed, \tColorGreen, \tColorBlue, \tRevision, \tDeleted) VALUES (?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(LabelID, UniqueID, WithStatus(ServerID, m_ServerIDStatus), LabelName, ColorRed, ColorGreen, ColorBlue,
                 Revision, Deleted)
};
class CInsertLabel : public CRecordInsert<CInsertLabelAccessor, LABELSBASE> {
    using CRecordInsert::CRecordInsert;
};

// Clearing ServerID in the record and updating gives the row the same NULL as
// CUnbindLabelsByServerID, but for one label and with the other columns rewritten too.
struct CUpdateLabelAccessor : LABELSBASE {
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("UPDATE Labels SET     UniqueID = ?,     ServerID = ?,     LabelName = ?,\tColorRed = ?,\tColorGreen = ?,\tColorBlue = ?,\tRevision = ?, \tDeleted = ? WHERE     LabelID = ?")
    QD_PARAM_MAP(UniqueID, WithStatus(ServerID, m_ServerIDStatus), LabelName, ColorRed, ColorGreen, ColorBlue, Revision,
                 Deleted, LabelID)
};
class CUpdateLabel : public CRecordUpdate<CUpdateLabelAccessor, LABELSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Deleting takes one label by its own id. Unbinding takes all labels of a server and leaves them
// in the table, looking just like labels inserted with ServerID 0.
QD_KEY_STATEMENT(CDeleteLabelByLabelID, LabelID, "    DELETE FROM Labels WHERE LabelID = ?")
QD_KEY_STATEMENT(CUnbindLabelsByServerID, ServerID, "    UPDATE Labels SET ServerID = NULL WHERE ServerID = ?")

// ---- Keywords ----

struct CInsertKeywordAccessor : KEYWORDSBASE {
    // ServerID is the third parameter; its status is paired with it inside the map, so moving the
    // entry moves both.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("INSERT INTO Keywords(     KeywordID,     UniqueID,     ServerID,     KeywordName, \tRevision, \tDeleted) VALUES (?,?,?,?,?,?)")
    QD_PARAM_MAP(KeywordID, UniqueID, WithStatus(ServerID, m_ServerIDStatus), KeywordName, Revision, Deleted)
};
class CInsertKeyword : public CRecordInsert<CInsertKeywordAccessor, KEYWORDSBASE> {
    using CRecordInsert::CRecordInsert;
};

struct CUpdateKeywordAccessor : KEYWORDSBASE {
    // ServerID is second here, since KeywordID has moved to the end for the WHERE clause.
    QD_NULL_WHEN_ZERO(ServerID)
    QD_COMMAND_TEXT("UPDATE Keywords SET     UniqueID = ?,     ServerID = ?,     KeywordName = ?,\tRevision = ?, \tDeleted = ? WHERE     KeywordID = ?")
    QD_PARAM_MAP(UniqueID, WithStatus(ServerID, m_ServerIDStatus), KeywordName, Revision, Deleted, KeywordID)
};
class CUpdateKeyword : public CRecordUpdate<CUpdateKeywordAccessor, KEYWORDSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// After the unbind, keywords of the server can no longer be selected by its id, so work that needs
// that selection has to come first.
QD_KEY_STATEMENT(CDeleteKeywordByKeywordID, KeywordID, "    DELETE FROM Keywords WHERE KeywordID = ?")
QD_KEY_STATEMENT(CUnbindKeywordsByServerID, ServerID, "    UPDATE Keywords SET ServerID = NULL WHERE ServerID = ?")

#undef QD_NULL_WHEN_ZERO
