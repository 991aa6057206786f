// Read queries on names (Resources), group members, permission slips,
// servers, categories, custom-field definitions, contacts, labels and
// keywords.
//
// Lookups whose names end in "AndServer" join Servers and match its
// ServerName; the forms without server match only rows whose ServerID is
// NULL. Reads by id join Servers with a LEFT JOIN to fill ServerName.
#pragma once

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"

#include <vector>

// ---- Names ----

struct CResourceByIDAccessor : RESOURCESBASE {
    // The LEFT JOIN keeps a resource whose ServerID is NULL or matches no row in Servers; an inner
    // join would make such an id look unknown. In that case S.ServerName is NULL in the result.
    // The server comes back by name alone, as R.ServerID is not selected.
    QD_COMMAND_TEXT("SELECT     R.ResourceID,     R.ResourceName,     R.ResourceType,     R.IsGuest,     R.MailAddress,     R.RealResource,     R.Revision, \tR.MyPassword, \tR.ShowInfo, \tR.Information,     S.ServerName FROM     Resources R LEFT JOIN Servers S ON R.ServerID = S.ServerID WHERE     R.ResourceID = ?")
    QD_PARAM_MAP(ResourceID)
    QD_COLUMN_MAP(ResourceID, ResourceName, ResourceType, IsGuest, MailAddress, RealResource, Revision, MyPassword,
                  ShowInfo, Information, ServerName)
};
class CResourceByID : public CPreparedCommand<CResourceByIDAccessor> {};

// Finds a resource's id by its name under one server, so that an equal name under another server
// is not taken for it. A resource without a server falls out at the inner join; CResourcesIDByName
// finds those.
struct CResourcesIDByNameAndServerAccessor {
    char ServerName[32];
    char ResourceName[64];
    int32_t ResourceID;
    // The first marker takes the resource's name and the second the server's, though the struct
    // declares them the other way round. The parameter map has to follow the markers and not the
    // fields: both are char arrays, so a swap would compile and then look for the wrong pair.
    QD_COMMAND_TEXT("SELECT     R.ResourceID FROM     Resources R INNER JOIN Servers S ON R.ServerID = S.ServerID WHERE     R.ResourceName = ? AND S.ServerName = ?")
    QD_PARAM_MAP(ResourceName, ServerName)
    QD_COLUMN_MAP(ResourceID)
};
class CResourcesIDByNameAndServer : public CPreparedCommand<CResourcesIDByNameAndServerAccessor> {};

// The test is IS NULL because in SQL a comparison with NULL is never true: binding a NULL to
// "ServerID = ?" would match no row. A resource of that name that belongs to a server is not found
// here.
struct CResourcesIDByNameAccessor {
    int32_t ResourceID;
    char ResourceName[64];
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     ResourceName = ? AND ServerID IS NULL ")
    QD_PARAM_MAP(ResourceName)
    QD_COLUMN_MAP(ResourceID)
};
class CResourcesIDByName : public CPreparedCommand<CResourcesIDByNameAccessor> {};

// Narrows a server's resources to those with RealResource set. CResourcesIDByServerID reads the
// same server without that condition, so the two lists can differ for one ServerID.
struct CRealResourcesIDByServerIDAccessor {
    int32_t ResourceID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     ServerID = ? AND RealResource <> 0")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(ResourceID)
};
class CRealResourcesIDByServerID : public CPreparedCommand<CRealResourcesIDByServerIDAccessor> {};

// Takes the real resources of all servers together with those that have none. The rows come in no
// promised order, as the statement has no ORDER BY.
struct CRealResourcesIDAccessor {
    int32_t ResourceID;
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     RealResource <> 0")
    QD_COLUMN_MAP(ResourceID)
};
class CRealResourcesID : public CPreparedCommand<CRealResourcesIDAccessor> {};

// Leaves out one type and keeps the others: with ResourceType set to 2, real resources of types 1
// and 3 come back and those of type 2 do not. A row whose type is NULL would appear neither here
// nor in CRealResourcesIDByType, since both comparisons fail on NULL.
struct CRealResourcesIDByNotTypeAccessor {
    int32_t ResourceID;
    int32_t ResourceType;
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     RealResource <> 0 AND ResourceType <> ?")
    QD_PARAM_MAP(ResourceType)
    QD_COLUMN_MAP(ResourceID)
};
class CRealResourcesIDByNotType : public CPreparedCommand<CRealResourcesIDByNotTypeAccessor> {};

// The counterpart of CRealResourcesIDByNotType: for one bound type, no resource is in both
// results. Both keep the RealResource condition, so a row with 0 there is in neither.
struct CRealResourcesIDByTypeAccessor {
    int32_t ResourceID;
    int32_t ResourceType;
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     RealResource <> 0 AND ResourceType = ?")
    QD_PARAM_MAP(ResourceType)
    QD_COLUMN_MAP(ResourceID)
};
class CRealResourcesIDByType : public CPreparedCommand<CRealResourcesIDByTypeAccessor> {};

// Has no RealResource condition, so it also gives the ids that CRealResourcesIDByServerID leaves
// out. ServerID is compared directly without a join, which means the rows are found even if the
// server's own row is gone.
struct CResourcesIDByServerIDAccessor {
    int32_t ResourceID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     ResourceID FROM     Resources WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(ResourceID)
};
// The template arguments name the container and the accessor field that holds each row's id, so
// the result is a list of ids and not rows to walk. An IDVector is used here, while the contact
// lists further down use an IDSet.
class CResourcesIDByServerID
    : public CIDListQuery<CResourcesIDByServerIDAccessor, IDVector, &CResourcesIDByServerIDAccessor::ResourceID> {
    using CIDListQuery::CIDListQuery;
};

// ---- Group members ----

struct CGroupMembersByGroupIDAccessor : GROUPMEMBERSBASE {
    // Gives one row for each direct member of the group. A member that is itself a group is not
    // opened up; its members need another read with its id as GroupID. An unknown group and an
    // empty one look the same: no rows.
    QD_COMMAND_TEXT(" SELECT     MemberID,     GroupID  FROM     GroupMembers WHERE     GroupID = ?")
    QD_PARAM_MAP(GroupID)
    QD_COLUMN_MAP(MemberID, GroupID)
};
class CGroupMembersByGroupID : public CPreparedCommand<CGroupMembersByGroupIDAccessor> {};

// Reads the same table from the other side, giving the groups that hold a member. MemberID comes
// back equal to the parameter in each row, and GroupID is the value that changes. Groups that
// contain those groups are not followed.
struct CGroupsByMemberIDAccessor : GROUPMEMBERSBASE {
    QD_COMMAND_TEXT(" SELECT     MemberID,     GroupID  FROM     GroupMembers WHERE     MemberID = ?")
    QD_PARAM_MAP(MemberID)
    QD_COLUMN_MAP(MemberID, GroupID)
};
class CGroupsByMemberID : public CPreparedCommand<CGroupsByMemberIDAccessor> {};

// ---- Permission slips ----

struct CPermByIDAccessor : PERMISSIONSBASE {
    // PermissionID is both the key bound before the read and the last column read back. The column
    // map repeats the order of the select list, which is not the order one might expect with the
    // id first; a change to one needs the same change to the other.
    QD_COMMAND_TEXT("SELECT     UniqueID,    OwnerID,    ResourceID,    PermissionFlags,    MoreFlags,    LastChanged,    PermissionID FROM     Permissions WHERE     PermissionID = ?")
    QD_PARAM_MAP(PermissionID)
    QD_COLUMN_MAP(UniqueID, OwnerID, ResourceID, PermissionFlags, MoreFlags, LastChanged, PermissionID)
};
class CPermByID : public CPreparedCommand<CPermByIDAccessor> {};

// The pair has a direction: a slip with OwnerID 5 and ResourceID 8 is not found by asking for
// owner 8 and resource 5. No row means that no slip is stored for just this pair; slips reached
// through a group are not looked for.
struct CPermIDByOwnerAndResourceAccessor {
    int32_t PermissionID;
    int32_t OwnerID;
    int32_t ResourceID;
    QD_COMMAND_TEXT("SELECT     PermissionID FROM     Permissions WHERE     OwnerID = ? AND ResourceID = ?")
    QD_PARAM_MAP(OwnerID, ResourceID)
    QD_COLUMN_MAP(PermissionID)
};
class CPermIDByOwnerAndResource : public CPreparedCommand<CPermIDByOwnerAndResourceAccessor> {};

// Leaves out the slip an owner has for itself. For owner 5, a row with ResourceID 8 is returned
// and one with ResourceID 5 is not. The second condition compares two columns of the row, so only
// OwnerID has to be set.
struct CPermIDForOwnerAccessor {
    int32_t PermissionID;
    int32_t OwnerID;
    QD_COMMAND_TEXT("SELECT     PermissionID FROM     Permissions WHERE     OwnerID = ? AND ResourceID <> OwnerID")
    QD_PARAM_MAP(OwnerID)
    QD_COLUMN_MAP(PermissionID)
};
class CPermIDForOwner : public CPreparedCommand<CPermIDForOwnerAccessor> {};

// Finds the slips given to any of three resource ids in one statement. All three fields are bound
// on each run, so each needs a value. Two of them may be equal: the conditions are joined by OR,
// and a row that meets more than one still comes back once.
struct CPermSummaryByResourceIDAccessor : PERMSUMMARY {
    int32_t m_ResourceID1;
    int32_t m_ResourceID2;
    int32_t m_ResourceID3;
    // Reads just the id, the unique id and the change time, not the flags; CPermByID reads the
    // whole slip from the PermissionID found here.
    QD_COMMAND_TEXT("SELECT     PermissionID, \tUniqueID, \tLastChanged FROM     Permissions WHERE     ResourceID = ? OR ResourceID = ? OR ResourceID = ?")
    QD_PARAM_MAP(m_ResourceID1, m_ResourceID2, m_ResourceID3)
    QD_COLUMN_MAP(PermissionID, UniqueID, LastChanged)
};
class CPermSummaryForUser : public CPreparedCommand<CPermSummaryByResourceIDAccessor> {};

// ---- Servers ----

struct CServerByServerIDAccessor : SERVERSBASE {
    // The Old and Last columns stand in mixed order, and the column map matches them by position.
    // A new column has to go to the same place in both lists; otherwise the values after it land
    // in the wrong fields.
    QD_COMMAND_TEXT("SELECT     ServerID,     ServerName,     ServerAddress,     Port,     OldChangeCount,     LastPermissionUpdate,     OldNameCount,     OldPermissionCount,     OldNotifyCount,     Active, \tOldContactCount, \tOldCategoryCount, \tOldCustomFieldCount, \tLastCustomFieldUpdate, \tLastCategoryUpdate, \tLastNameUpdate, \tDefaultCategoryID, \tOldLabelCount, \tOldKeywordCount, \tLastLabelUpdate, \tLastKeywordUpdate, \tOldAlarmCount, \tEmailConfigured FROM     Servers WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(ServerID, ServerName, ServerAddress, Port, OldChangeCount, LastPermissionUpdate, OldNameCount,
                  OldPermissionCount, OldNotifyCount, Active, OldContactCount, OldCategoryCount, OldCustomFieldCount,
                  LastCustomFieldUpdate, LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, OldLabelCount,
                  OldKeywordCount, LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured)
};
class CServerByID : public CPreparedCommand<CServerByServerIDAccessor> {};

// Turns a server's name into the local id that the ByServerID queries in this header expect.
// Active is not looked at, so a server marked inactive is found as well.
struct CServerIDByServerNameAccessor {
    int32_t ServerID;
    char ServerName[32];
    QD_COMMAND_TEXT("    SELECT ServerID FROM Servers WHERE ServerName = ?")
    QD_PARAM_MAP(ServerName)
    QD_COLUMN_MAP(ServerID)
};
class CServerIDByName : public CPreparedCommand<CServerIDByServerNameAccessor> {};

// Lists servers whether active or not. A caller that wants only active ones has to read Active
// through CServerByID.
struct CServersIDAccessor {
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     ServerID FROM     Servers")
    QD_COLUMN_MAP(ServerID)
};
class CServersID : public CPreparedCommand<CServersIDAccessor> {};

// An aggregate without GROUP BY gives exactly one row: with an empty table the count is 0, not an
// empty result. Inactive servers are counted too.
struct CCountServersAccessor {
    int32_t m_Count;
    QD_COMMAND_TEXT("     SELECT         COUNT(*)     FROM         Servers")
    QD_COLUMN_MAP(m_Count)
};
class CCountServers : public CPreparedCommand<CCountServersAccessor> {};

// ---- Categories ----

struct CCategoryByIDAccessor : CATEGORIESBASE {
    // Deleted is returned and not filtered on, so a category marked deleted is still found by its
    // id and the caller has to look at the flag. A category without a server is kept by the LEFT
    // JOIN, with a NULL server name.
    QD_COMMAND_TEXT("SELECT     C.CategoryID,     C.UniqueID,     C.CategoryName, \tC.IsDefault, \tC.Revision, \tC.Deleted,     S.ServerName FROM     Categories C LEFT JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.CategoryID = ?")
    QD_PARAM_MAP(CategoryID)
    QD_COLUMN_MAP(CategoryID, UniqueID, CategoryName, IsDefault, Revision, Deleted, ServerName)
};
class CCategoryByID : public CPreparedCommand<CCategoryByIDAccessor> {};

// A category marked deleted can be the one found, as the statement does not test Deleted. If that
// matters, the id has to be read again through CCategoryByID, which returns the flag.
struct CCategoryIDByNameAndServerAccessor {
    char ServerName[32];
    char CategoryName[25];
    int32_t CategoryID;
    QD_COMMAND_TEXT("SELECT     C.CategoryID FROM     Categories C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.CategoryName = ? AND S.ServerName = ?")
    QD_PARAM_MAP(CategoryName, ServerName)
    QD_COLUMN_MAP(CategoryID)
};
class CCategoryIDByNameAndServer : public CPreparedCommand<CCategoryIDByNameAndServerAccessor> {};

// UniqueID is a number here, unlike the text UniqueID of contacts, and is matched together with
// the server's name. If servers A and B both have a category 7, asking for 7 and A gives the local
// id of A's row alone.
struct CCategoryIDByUniqueIDAndServerAccessor {
    int32_t CategoryID;
    int32_t UniqueID;
    char ServerName[32];
    QD_COMMAND_TEXT("SELECT     C.CategoryID FROM     Categories C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.UniqueID = ? AND S.ServerName = ?")
    QD_PARAM_MAP(UniqueID, ServerName)
    QD_COLUMN_MAP(CategoryID)
};
class CCategoryIDByUniqueIDAndServer : public CPreparedCommand<CCategoryIDByUniqueIDAndServerAccessor> {};

// Looks only among categories without a server. A miss here does not show that the number is
// unused, since a row with that UniqueID may belong to a server.
struct CCategoryIDByUniqueIDAccessor {
    int32_t CategoryID;
    int32_t UniqueID;
    QD_COMMAND_TEXT("SELECT     CategoryID FROM     Categories WHERE     UniqueID = ? AND ServerID IS NULL ")
    QD_PARAM_MAP(UniqueID)
    QD_COLUMN_MAP(CategoryID)
};
class CCategoryIDByUniqueID : public CPreparedCommand<CCategoryIDByUniqueIDAccessor> {};

// Takes the local ServerID and needs no join, so categories are listed even where Servers has no
// row for that id. Those marked deleted are in the list too.
struct CCategoryIDsByServerIDAccessor {
    int32_t CategoryID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     CategoryID FROM     Categories WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(CategoryID)
};
class CCategoryIDsByServerID : public CPreparedCommand<CCategoryIDsByServerIDAccessor> {};

// Lists the categories that CCategoryIDsByServerID cannot reach with any ServerID, because
// "ServerID = ?" is not true for a NULL.
struct CCategoryIDsNoServerAccessor {
    int32_t CategoryID;
    QD_COMMAND_TEXT("SELECT     CategoryID FROM     Categories WHERE     ServerID IS NULL")
    QD_COLUMN_MAP(CategoryID)
};
class CCategoryIDsNoServer : public CPreparedCommand<CCategoryIDsNoServerAccessor> {};

// ---- Custom-field definitions ----

struct CCustomFieldByNumberAndServerNameAccessor : CUSTOMFIELDSBASE {
    // A definition is found by number and type together: number 1 of one type and number 1 of
    // another are two definitions. ServerName is both a parameter and a column, so a fetched row
    // puts the stored name in the field that held the name asked for.
    QD_COMMAND_TEXT("SELECT     C.FieldName,     C.Revision,     C.FieldNumber,     C.FieldType,     S.ServerName FROM     CustomFields C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.FieldNumber = ? AND C.FieldType = ? AND S.ServerName = ?")
    QD_PARAM_MAP(FieldNumber, FieldType, ServerName)
    QD_COLUMN_MAP(FieldName, Revision, FieldNumber, FieldType, ServerName)
};
class CCustomFieldByNumberAndServerName : public CPreparedCommand<CCustomFieldByNumberAndServerNameAccessor> {};

// Does the same lookup by local server id. The inner join is still there to fill ServerName, so a
// definition whose server has no row in Servers is not returned, although its own ServerID
// matches.
struct CCustomFieldByNumberAndServerIDAccessor : CUSTOMFIELDSBASE {
    QD_COMMAND_TEXT("SELECT     C.FieldName,     C.Revision,     C.FieldNumber,     C.FieldType,     S.ServerName FROM     CustomFields C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.FieldNumber = ? AND C.FieldType = ? AND C.ServerID = ?")
    QD_PARAM_MAP(FieldNumber, FieldType, ServerID)
    QD_COLUMN_MAP(FieldName, Revision, FieldNumber, FieldType, ServerName)
};
class CCustomFieldByNumberAndServerID : public CPreparedCommand<CCustomFieldByNumberAndServerIDAccessor> {};

// ---- Contacts ----

// The columns of a whole contact row, as ContactColumns reads them.
#define QD_CONTACT_COLUMNS                                                                                        \
    "ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2, City, "   \
    "State, Country, Zipcode, SalutationShip, FirstNameShip, MiddleInitialShip, LastNameShip, TitleShip, "        \
    "CompanyNameShip, Address1Ship, Address2Ship, CityShip, StateShip, CountryShip, ZipcodeShip, BusinessPh, "    \
    "HomePh, Fax, MobilePh, Email, Status, CategoryID, ContactDate, Notes, Private, Web, Info, ContactNumber, "    \
    "Custom1, Custom2, Custom3, Custom4, Custom5, Custom6, Custom7, Custom8, Custom9, Custom10, ResourceID, "      \
    "CreatedOn, LastModified, UniqueID, Reconciled, Revision, Marked, OwnerID, ModifierID, OwnerChangedOn, "      \
    "MyPassword, EnableLogin"

// Every column of the row; the category's status tells a NULL.
template <class B>
void ContactColumns(B& b, CONTACTSBASE& r, int32_t& categoryStatus)
{
    // The fields follow QD_CONTACT_COLUMNS one for one, as columns are matched by position. A new
    // column goes into both at the same place, or the later ones shift into the wrong fields.
    // CategoryID is the one field wrapped with a status, so this function reports a NULL for no
    // other column.
    b.Columns(r.ContactID, r.Salutation, r.FirstName, r.MiddleInitial, r.LastName, r.Title, r.CompanyName,
              r.Address1, r.Address2, r.City, r.State, r.Country, r.Zipcode, r.SalutationShip, r.FirstNameShip,
              r.MiddleInitialShip, r.LastNameShip, r.TitleShip, r.CompanyNameShip, r.Address1Ship, r.Address2Ship,
              r.CityShip, r.StateShip, r.CountryShip, r.ZipcodeShip, r.BusinessPh, r.HomePh, r.Fax, r.MobilePh,
              r.Email, r.Status, WithStatus(r.CategoryID, categoryStatus), r.ContactDate, r.Notes, r.Private, r.Web,
              r.Info, r.ContactNumber, r.Custom1, r.Custom2, r.Custom3, r.Custom4, r.Custom5, r.Custom6, r.Custom7,
              r.Custom8, r.Custom9, r.Custom10, r.ResourceID, r.CreatedOn, r.LastModified, r.UniqueID, r.Reconciled,
              r.Revision, r.Marked, r.OwnerID, r.ModifierID, r.OwnerChangedOn, r.MyPassword, r.EnableLogin);
}

// Reads one whole contact whatever its state: a deleted contact (Reconciled 2 or 4) or a private
// one is returned like any other, and the caller has to look at those fields.
struct CContactByIDAccessor : CONTACTSBASE {
    // Tells whether the row had a category. Look at it before using CategoryID, which has no
    // meaning of its own when the column was NULL.
    int32_t m_CategoryIDStatus;
    QD_COMMAND_TEXT("SELECT " QD_CONTACT_COLUMNS " FROM Contacts WHERE ContactID = ?")
    QD_PARAM_MAP(ContactID)
    template <class B> void BindColumns(B& b) { ContactColumns(b, *this, m_CategoryIDStatus); }
};
class CContactByID : public CPreparedCommand<CContactByIDAccessor> {};

// Searches the whole table by the text UniqueID, with no condition on owner, server or state. The
// id found may therefore belong to a contact in one of the deleted states.
struct CContactIDByUniqueIDAccessor {
    int32_t ContactID;
    char UniqueID[255];
    QD_COMMAND_TEXT("SELECT     ContactID FROM     Contacts WHERE     UniqueID = ?")
    QD_PARAM_MAP(UniqueID)
    QD_COLUMN_MAP(ContactID)
};
class CContactIDByUniqueID : public CPreparedCommand<CContactIDByUniqueIDAccessor> {};

// Lists the whole table, deleted and private contacts included, in no promised order.
struct CContactIDsAccessor {
    int32_t ContactID;
    QD_COMMAND_TEXT("SELECT     ContactID FROM     Contacts")
    QD_COLUMN_MAP(ContactID)
};
class CContactIDs : public CPreparedCommand<CContactIDsAccessor> {};

// The condition is on OwnerID, not on the contact's own ResourceID column, in spite of the
// ByResourceID in the name. Contacts in the deleted states are included; for one owner this is the
// same choice of rows that CAllContactIDsByResourceIDs makes for a set.
struct CContactIDsByResourceIDAccessor {
    int32_t ContactID;
    int32_t OwnerID;
    QD_COMMAND_TEXT("SELECT     ContactID FROM     Contacts WHERE     OwnerID = ? ORDER BY ContactID")
    QD_PARAM_MAP(OwnerID)
    QD_COLUMN_MAP(ContactID)
};
// Collects the ids into an IDSet through the given member pointer, so the caller gets a finished
// set and does not walk rows.
class CContactIDsByResourceID
    : public CIDListQuery<CContactIDsByResourceIDAccessor, IDSet, &CContactIDsByResourceIDAccessor::ContactID> {
    using CIDListQuery::CIDListQuery;
};

// Takes contacts of all owners whose Reconciled is anything but 0. That includes the deleted
// states 2 and 4, which the window's list leaves out. A caller that wants a single state for some
// owners uses CUnreconciledContactIDsByResourceIDs.
struct CContactIDsByUnreconciledAccessor {
    int32_t ContactID;
    QD_COMMAND_TEXT("SELECT     ContactID FROM     Contacts WHERE     Reconciled <> 0 ORDER BY ContactID")
    QD_COLUMN_MAP(ContactID)
};
class CContactIDsByUnreconciled
    : public CIDListQuery<CContactIDsByUnreconciledAccessor, IDSet, &CContactIDsByUnreconciledAccessor::ContactID> {
    using CIDListQuery::CIDListQuery;
};

// Contact queries over a set of owner ids; the caller walks the rows.
// Nothing runs for an empty set.

struct CContactUIDRevsByResourceIDsAccessor : CONTACTSUIDREV {
    // The %s stands for the owner ids and is filled in before the statement can be prepared.
    // Reconciled is returned and not tested, so deleted contacts come back as well and the caller
    // can tell them by states 2 and 4.
    QD_COMMAND_TEXT("SELECT     ContactID, \tUniqueID, \tReconciled, \tRevision FROM     Contacts WHERE     OwnerID IN (%s) ORDER BY ContactID")
    QD_COLUMN_MAP(ContactID, UniqueID, Reconciled, Revision)
};
class CContactUIDRevsByResourceIDs : public CCreateTransactedCommand<CContactUIDRevsByResourceIDsAccessor, IDSet> {
    using CCreateTransactedCommand::CCreateTransactedCommand;
};

// The list rows of the contacts whose ids lie from m_First to m_Last, in id
// order: a set of ids is read as runs of near ids, each run by this one
// statement, which stays prepared (an IN-list of thousands of ids costs its
// parse and a kept statement's memory on every read).
struct CContactListInfosInRangeAccessor : CONTACTSLISTINFO {
    // Set with CategoryID on each row, to tell a contact without a category from one whose
    // CategoryID holds a value.
    int32_t m_CategoryIDStatus;
    // Both ends belong to the range. For the wanted ids 10, 11 and 14 a run from 10 to 14 also
    // returns 12 and 13 if they exist, so the caller has to pass over rows it did not ask for.
    // With m_First above m_Last no row comes back.
    int32_t m_First;
    int32_t m_Last;
    // Nothing but the id is tested: contacts of other owners, deleted ones and private ones inside
    // the range are returned too. Private and Reconciled are not among the columns, so the caller
    // cannot tell these from the row itself.
    QD_COMMAND_TEXT("SELECT     ContactID,     Salutation,     FirstName,     MiddleInitial,     LastName,     Title,     CompanyName,     Address1,     Address2,     City,     State,     Country,     Zipcode,     BusinessPh,     HomePh,     Fax,     MobilePh,     Email,     Status,     CategoryID,     ContactDate, \tMarked, \tOwnerID FROM     Contacts WHERE     ContactID BETWEEN ? AND ? ORDER BY ContactID")
    QD_PARAM_MAP(m_First, m_Last)
    QD_COLUMN_MAP(ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2,
                  City, State, Country, Zipcode, BusinessPh, HomePh, Fax, MobilePh, Email, Status,
                  WithStatus(CategoryID, m_CategoryIDStatus), ContactDate, Marked, OwnerID)
};
class CContactListInfosInRange : public CCommand<CContactListInfosInRangeAccessor> {};

// The list rows of scattered contact ids, in id order: where a range would
// step over far more rows than were asked for.
struct CContactListInfosByIDsAccessor : CONTACTSLISTINFO {
    int32_t m_CategoryIDStatus;
    // The select list is the same as in CContactListInfosInRange, so both fill a list row alike.
    // Here only the ids asked for come back. An id without a contact gives no row, so rows have to
    // be matched by ContactID and not by counting.
    QD_COMMAND_TEXT("SELECT     ContactID,     Salutation,     FirstName,     MiddleInitial,     LastName,     Title,     CompanyName,     Address1,     Address2,     City,     State,     Country,     Zipcode,     BusinessPh,     HomePh,     Fax,     MobilePh,     Email,     Status,     CategoryID,     ContactDate, \tMarked, \tOwnerID FROM     Contacts WHERE     ContactID IN (%s) ORDER BY ContactID")
    QD_COLUMN_MAP(ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2,
                  City, State, Country, Zipcode, BusinessPh, HomePh, Fax, MobilePh, Email, Status,
                  WithStatus(CategoryID, m_CategoryIDStatus), ContactDate, Marked, OwnerID)
};
class CContactListInfosByIDs : public CCreateTransactedCommand<CContactListInfosByIDsAccessor, IDSet> {
    using CCreateTransactedCommand::CCreateTransactedCommand;
};

// The list rows of the owners' contacts that are not deleted (reconcile
// states 2 and 4), with their private flag: the contacts window's list in one
// pass over the owners' rows. The rows come owner by owner through the owner
// index; ordered by id here, SQLite would gather and sort the whole rows
// before the first came (a scan in id order reads every owner's rows).
struct CContactListInfosByResourceIDsAccessor : CONTACTSLISTINFO {
    int32_t m_CategoryIDStatus;
    // Stands outside the shared list row because this query alone among the list reads selects
    // Private. Both private and other contacts are returned; the caller decides by this value
    // which to show.
    int16_t m_Private;
    // The column map has Private last, as the select list does. With no ORDER BY, a caller that
    // needs id order has to sort the rows itself. A row with a NULL in Reconciled would be
    // dropped, since neither comparison is true for it.
    QD_COMMAND_TEXT("SELECT     ContactID,     Salutation,     FirstName,     MiddleInitial,     LastName,     Title,     CompanyName,     Address1,     Address2,     City,     State,     Country,     Zipcode,     BusinessPh,     HomePh,     Fax,     MobilePh,     Email,     Status,     CategoryID,     ContactDate, \tMarked, \tOwnerID, \tPrivate FROM     Contacts WHERE     OwnerID IN (%s) AND Reconciled <> 2 AND Reconciled <> 4")
    QD_COLUMN_MAP(ContactID, Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2,
                  City, State, Country, Zipcode, BusinessPh, HomePh, Fax, MobilePh, Email, Status,
                  WithStatus(CategoryID, m_CategoryIDStatus), ContactDate, Marked, OwnerID, m_Private)
};
class CContactListInfosByResourceIDs
    : public CCreateTransactedCommand<CContactListInfosByResourceIDsAccessor, IDSet> {
    using CCreateTransactedCommand::CCreateTransactedCommand;
};

// Whole rows of the contacts of the ids, in id order; the linked events are
// read apart (CLinkedEventsByContactIDs). A row of its own as the buffer.
struct CContactsByIDsAccessor : ContactRow {
    int32_t m_CategoryIDStatus;
    // The ids to read, which have to be set before the parameters are bound. Their order does not
    // carry over to the rows, which come by ContactID, and an id given twice still brings its
    // contact once.
    std::vector<int32_t> m_IDs;
    QD_COMMAND_TEXT("SELECT " QD_CONTACT_COLUMNS " FROM Contacts WHERE ContactID IN (%s) ORDER BY ContactID")
    template <class B>
    void BindParams(B& b)
    {
        // Supplies one parameter for each id: for 3, 7 and 9 there are three calls, so the text
        // needs three markers in place of %s. If the number of ids changes, the text has to change
        // with it.
        for (int32_t& id : m_IDs) b.Params(id);
    }
    // Written out because the column list is shared with CContactByID: both go through
    // ContactColumns, which also needs this accessor's status field.
    template <class B> void BindColumns(B& b) { ContactColumns(b, *this, m_CategoryIDStatus); }
};
class CContactsByIDs : public CBoundInListCommand<CContactsByIDsAccessor> {};

#undef QD_CONTACT_COLUMNS

// Makes an accessor and its command class from a name and a statement, for queries that return
// nothing but ContactID. The text must hold one %s for the owner ids, and ContactID must be its
// only column. The accessor's name is the class name with Accessor joined to it.
#define QD_CONTACT_ID_SET_QUERY(Class, Text)                       \
    struct Class##Accessor {                                       \
        int32_t ContactID;                                         \
        QD_COMMAND_TEXT(Text)                                      \
        QD_COLUMN_MAP(ContactID)                                   \
    };                                                             \
    class Class : public CCreateTransactedCommand<Class##Accessor, IDSet> { \
        using CCreateTransactedCommand::CCreateTransactedCommand;  \
    };

// This one takes the owners' contacts in any state. The four after it leave out states 2 and 4 and
// divide the rest by Private, so a contact in a plain list is not in a private one. For example, a
// contact with Marked 1, Private 0 and Reconciled 0 is in the first three lists; with Reconciled 2
// it is in this one alone.
QD_CONTACT_ID_SET_QUERY(CAllContactIDsByResourceIDs, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) ORDER BY ContactID")
QD_CONTACT_ID_SET_QUERY(CContactIDsByResourceIDs, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND Reconciled <> 2 AND Reconciled <> 4 AND Private = 0 ORDER BY ContactID")
QD_CONTACT_ID_SET_QUERY(CMarkedContactIDsByResourceIDs, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND Marked <> 0 AND Reconciled <> 2 AND Reconciled <> 4 AND Private = 0 ORDER BY ContactID")
QD_CONTACT_ID_SET_QUERY(CPrivateContactIDsByResourceIDs, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND Reconciled <> 2 AND Reconciled <> 4 AND Private <> 0 ORDER BY ContactID")
QD_CONTACT_ID_SET_QUERY(CPrivateMarkedContactIDsByResourceIDs, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND Marked <> 0 AND Reconciled <> 2 AND Reconciled <> 4 AND Private <> 0 ORDER BY ContactID")

// The caller sets the wanted CategoryID (or reconcile state) before Execute.
#define QD_CONTACT_ID_SET_QUERY_WITH(Class, Field, Text)           \
    struct Class##Accessor {                                       \
        int32_t ContactID;                                         \
        int32_t Field;                                             \
        QD_COMMAND_TEXT(Text)                                      \
        QD_PARAM_MAP(Field)                                        \
        QD_COLUMN_MAP(ContactID)                                   \
    };                                                             \
    class Class : public CCreateTransactedCommand<Class##Accessor, IDSet> { \
        using CCreateTransactedCommand::CCreateTransactedCommand;  \
    };

QD_CONTACT_ID_SET_QUERY_WITH(CContactIDsInCategoryIDByResourceIDs, CategoryID, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND CategoryID = ? AND Reconciled <> 2 AND Reconciled <> 4 AND Private = 0 ORDER BY ContactID")
QD_CONTACT_ID_SET_QUERY_WITH(CPrivateContactIDsInCategoryIDByResourceIDs, CategoryID, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND CategoryID = ? AND Reconciled <> 2 AND Reconciled <> 4 AND Private <> 0 ORDER BY ContactID")
// The wanted reconcile state is bound as a 32-bit value.
QD_CONTACT_ID_SET_QUERY_WITH(CUnreconciledContactIDsByResourceIDs, Reconciled, "SELECT     ContactID FROM     Contacts WHERE     OwnerID IN (%s) AND Reconciled = ? ORDER BY ContactID")

#undef QD_CONTACT_ID_SET_QUERY
#undef QD_CONTACT_ID_SET_QUERY_WITH

// ---- Labels ----

struct CLabelByIDAccessor : LABELSBASE {
    // The colour is kept as three separate columns. Deleted is returned for the caller to test,
    // and the LEFT JOIN keeps labels that belong to no server.
    QD_COMMAND_TEXT("SELECT     C.LabelID,     C.UniqueID,     C.LabelName, \tC.ColorRed, \tC.ColorGreen, \tC.ColorBlue, \tC.Revision, \tC.Deleted,     S.ServerName FROM     Labels C LEFT JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.LabelID = ?")
    QD_PARAM_MAP(LabelID)
    QD_COLUMN_MAP(LabelID, UniqueID, LabelName, ColorRed, ColorGreen, ColorBlue, Revision, Deleted, ServerName)
};
class CLabelByID : public CPreparedCommand<CLabelByIDAccessor> {};

// The name is bound first and the server second, against the order of the fields. A label marked
// deleted can be found, since Deleted is not tested.
struct CLabelIDByNameAndServerAccessor {
    char ServerName[32];
    char LabelName[255];
    int32_t LabelID;
    QD_COMMAND_TEXT("SELECT     C.LabelID FROM     Labels C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.LabelName = ? AND S.ServerName = ?")
    QD_PARAM_MAP(LabelName, ServerName)
    QD_COLUMN_MAP(LabelID)
};
class CLabelIDByNameAndServer : public CPreparedCommand<CLabelIDByNameAndServerAccessor> {};

// Translates a server's number for a label into the local LabelID. The server's name is part of
// the key, so the same number under another server is not mistaken for it.
struct CLabelIDByUniqueIDAndServerAccessor {
    int32_t LabelID;
    int32_t UniqueID;
    char ServerName[32];
    QD_COMMAND_TEXT("SELECT     C.LabelID FROM     Labels C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.UniqueID = ? AND S.ServerName = ?")
    QD_PARAM_MAP(UniqueID, ServerName)
    QD_COLUMN_MAP(LabelID)
};
class CLabelIDByUniqueIDAndServer : public CPreparedCommand<CLabelIDByUniqueIDAndServerAccessor> {};

// The form for labels without a server; one that belongs to a server is not found here even when
// its UniqueID is equal.
struct CLabelIDByUniqueIDAccessor {
    int32_t LabelID;
    int32_t UniqueID;
    QD_COMMAND_TEXT("SELECT     LabelID FROM     Labels WHERE     UniqueID = ? AND ServerID IS NULL ")
    QD_PARAM_MAP(UniqueID)
    QD_COLUMN_MAP(LabelID)
};
class CLabelIDByUniqueID : public CPreparedCommand<CLabelIDByUniqueIDAccessor> {};

// Includes labels marked deleted. Those with a NULL ServerID are not reached by any value bound
// here.
struct CLabelIDsByServerIDAccessor {
    int32_t LabelID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     LabelID FROM     Labels WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(LabelID)
};
class CLabelIDsByServerID : public CPreparedCommand<CLabelIDsByServerIDAccessor> {};

// ---- Keywords ----

struct CKeywordByIDAccessor : KEYWORDSBASE {
    // Reads a keyword by its local id, whether or not it is marked deleted or has a server. The
    // caller tells the first by Deleted and the second by the server's name.
    QD_COMMAND_TEXT("SELECT     C.KeywordID,     C.UniqueID,     C.KeywordName, \tC.Revision, \tC.Deleted,     S.ServerName FROM     Keywords C LEFT JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.KeywordID = ?")
    QD_PARAM_MAP(KeywordID)
    QD_COLUMN_MAP(KeywordID, UniqueID, KeywordName, Revision, Deleted, ServerName)
};
class CKeywordByID : public CPreparedCommand<CKeywordByIDAccessor> {};

// Finds the local id from a keyword's name on one server. Keywords without a server drop out at
// the inner join, and this header has no lookup by name for them, only the one by UniqueID.
struct CKeywordIDByNameAndServerAccessor {
    char ServerName[32];
    char KeywordName[255];
    int32_t KeywordID;
    QD_COMMAND_TEXT("SELECT     C.KeywordID FROM     Keywords C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.KeywordName = ? AND S.ServerName = ?")
    QD_PARAM_MAP(KeywordName, ServerName)
    QD_COLUMN_MAP(KeywordID)
};
class CKeywordIDByNameAndServer : public CPreparedCommand<CKeywordIDByNameAndServerAccessor> {};

// UniqueID is the number matched together with the server, and KeywordID is the local id that
// CKeywordByID takes. The two are both int32_t, so nothing but the field names keeps them apart.
struct CKeywordIDByUniqueIDAndServerAccessor {
    int32_t KeywordID;
    int32_t UniqueID;
    char ServerName[32];
    QD_COMMAND_TEXT("SELECT     C.KeywordID FROM     Keywords C INNER JOIN Servers S ON C.ServerID = S.ServerID WHERE     C.UniqueID = ? AND S.ServerName = ?")
    QD_PARAM_MAP(UniqueID, ServerName)
    QD_COLUMN_MAP(KeywordID)
};
class CKeywordIDByUniqueIDAndServer : public CPreparedCommand<CKeywordIDByUniqueIDAndServerAccessor> {};

// Looks among keywords with a NULL ServerID, so it gives no row for a number that only a server's
// keyword has.
struct CKeywordIDByUniqueIDAccessor {
    int32_t KeywordID;
    int32_t UniqueID;
    QD_COMMAND_TEXT("SELECT     KeywordID FROM     Keywords WHERE     UniqueID = ? AND ServerID IS NULL ")
    QD_PARAM_MAP(UniqueID)
    QD_COLUMN_MAP(KeywordID)
};
class CKeywordIDByUniqueID : public CPreparedCommand<CKeywordIDByUniqueIDAccessor> {};

// Selects by the keyword's own ServerID without looking into Servers; an id that no keyword
// carries gives an empty result and not an error. Keywords marked deleted are listed too.
struct CKeywordIDsByServerIDAccessor {
    int32_t KeywordID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     KeywordID FROM     Keywords WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(KeywordID)
};
class CKeywordIDsByServerID : public CPreparedCommand<CKeywordIDsByServerIDAccessor> {};
