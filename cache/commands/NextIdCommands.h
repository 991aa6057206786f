// Next-id commands: MAX(id) + 1 inside the writing transaction, written on
// Close into the record and the parent id of its child rows. Ids freed at the
// top of a table are given out again.
#pragma once

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"

// Pairs a MAX query for each table with an Assign that stores the new id in a record, both picked
// at compile time through the accessor. If the highest AlarmID is 41, the next alarm gets 42.
// Assign must have run before the record and its child rows are inserted, because the children
// take their parent id from it. Query and insert belong in one transaction, or two writers could
// read the same maximum.
struct CMaxAlarmIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(AlarmID) FROM     Alarms")
    static void Assign(AlarmRow& r, int32_t id)
    {
        r.AlarmID = id;
        // The loop works by reference; with a copy, the addresses would keep their old AlarmID and
        // not belong to the new alarm.
        for (auto& a : r.SendToAddrs) a.AlarmID = id;
    }
};
class CSetAlarmID : public CNextIDCommand<CMaxAlarmIDAccessor, AlarmRow> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxEventIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(EventID) FROM     Events")
    static void Assign(EventRow& r, int32_t id)
    {
        r.EventID = id;
        // Three child lists refer to the event, and each needs the new id. A further child list in
        // EventRow would need its own loop here.
        for (auto& a : r.Attendees) a.EventID = id;
        for (auto& l : r.LinkedEvents) l.EventID = id;
        for (auto& x : r.RecurExcepts) x.EventID = id;
    }
};
class CSetEventID : public CNextIDCommand<CMaxEventIDAccessor, EventRow> {
    using CNextIDCommand::CNextIDCommand;
};

// A new name's group rows keep the ids the caller put into them.
struct CMaxResourceIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(ResourceID) FROM     Resources")
    static void Assign(RESOURCESBASE& r, int32_t id) { r.ResourceID = id; }
};
class CSetResourceID : public CNextIDCommand<CMaxResourceIDAccessor, RESOURCESBASE> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxPermIDAccessor : CMaxIDAccessorBase {
    // CUpdatePerm writes PermissionID too, so an id assigned here can also replace the one in an
    // existing row.
    QD_COMMAND_TEXT("SELECT     MAX(PermissionID) FROM     Permissions")
    static void Assign(PERMISSIONSBASE& r, int32_t id) { r.PermissionID = id; }
};
class CSetPermID : public CNextIDCommand<CMaxPermIDAccessor, PERMISSIONSBASE> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxServerIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("     SELECT         MAX(ServerID)     FROM         Servers")
    static void Assign(SERVERSBASE& r, int32_t id) { r.ServerID = id; }
};
class CSetServerID : public CNextIDCommand<CMaxServerIDAccessor, SERVERSBASE> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxNotificationIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(NotificationID) FROM     Notifications")
    static void Assign(NotificationRow& r, int32_t id)
    {
        r.NotificationID = id;
        // Each recipient row points back to its notification through this id.
        for (auto& x : r.Recipients) x.NotificationID = id;
    }
};
class CSetNotificationID : public CNextIDCommand<CMaxNotificationIDAccessor, NotificationRow> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxCategoryIDAccessor : CMaxIDAccessorBase {
    // Rows with the Deleted flag set still count towards MAX, so their ids are not reused while
    // the row exists.
    QD_COMMAND_TEXT("SELECT     MAX(CategoryID) FROM     Categories")
    static void Assign(CATEGORIESBASE& r, int32_t id) { r.CategoryID = id; }
};
class CSetCategoryID : public CNextIDCommand<CMaxCategoryIDAccessor, CATEGORIESBASE> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxContactIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(ContactID) FROM     Contacts")
    static void Assign(ContactRow& r, int32_t id)
    {
        r.ContactID = id;
        // Sets just the contact side of each link; the EventID in it stays as the caller left it.
        for (auto& l : r.LinkedEvents) l.ContactID = id;
    }
};
class CSetContactID : public CNextIDCommand<CMaxContactIDAccessor, ContactRow> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxLabelIDAccessor : CMaxIDAccessorBase {
    QD_COMMAND_TEXT("SELECT     MAX(LabelID) FROM     Labels")
    static void Assign(LABELSBASE& r, int32_t id) { r.LabelID = id; }
};
class CSetLabelID : public CNextIDCommand<CMaxLabelIDAccessor, LABELSBASE> {
    using CNextIDCommand::CNextIDCommand;
};

struct CMaxKeywordIDAccessor : CMaxIDAccessorBase {
    // No child rows to follow up: the keyword itself is the one place that takes the id.
    QD_COMMAND_TEXT("SELECT     MAX(KeywordID) FROM     Keywords")
    static void Assign(KEYWORDSBASE& r, int32_t id) { r.KeywordID = id; }
};
class CSetKeywordID : public CNextIDCommand<CMaxKeywordIDAccessor, KEYWORDSBASE> {
    using CNextIDCommand::CNextIDCommand;
};
