// Write commands on reminders, addressees, events and their attendees,
// recurrence exceptions and linked contacts, notifications and recipients.
//
// Shapes: record inserts bind the caller's record at Execute; record updates
// copy it at construction; key statements take the values written into the
// command; id-set deletes read their container at Execute; multi-row inserts
// send one INSERT per row and stop at the first failure.
#pragma once

#include "cache/commands/CommandFramework.h"
#include "cache/commands/NextIdCommands.h"
#include "cache/commands/RowRecords.h"

// ---- Reminders ----

struct CInsertAlarmAccessor : ALARMSBASE {
    // Parameters bind by position, so the column list and the map must change together; two
    // integer columns swapped in one of them would be stored without an error.
    QD_COMMAND_TEXT("INSERT INTO Alarms(     AlarmID,    NextOccurance,     LastOccurance,     EventOccurance,     SoundAlarm,     DisplayAlarm,     SendAlarm,     SoundToPlay,     AdvanceNotice,     RepeatInterval,     IgnoreAfter,    MsgToSend,     UniqueID,     ScheduledByID,     ScheduledForID,     ScheduledOn,     Revision,     Reconciled,     AssociatedItemType,     AssociatedItemID) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(AlarmID, NextOccurance, LastOccurance, EventOccurance, AsBool(SoundAlarm), AsBool(DisplayAlarm),
                 AsBool(SendAlarm), SoundToPlay, AdvanceNotice, RepeatInterval, IgnoreAfter, MsgToSend, UniqueID,
                 ScheduledByID, ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType,
                 AssociatedItemID)
};
// Because the record is bound at Execute, it must live until then, and changes made to it after
// construction are still written.
class CInsertAlarm : public CRecordInsert<CInsertAlarmAccessor, ALARMSBASE> {
    using CRecordInsert::CRecordInsert;
};

struct CUpdateAlarmAccessor : ALARMSBASE {
    // The order differs from the insert: SoundAlarm comes before the three occurrence times, and
    // AlarmID goes last because it fills the WHERE. An AlarmID with no row changes nothing and is
    // no SQL error.
    QD_COMMAND_TEXT(" UPDATE Alarms SET     SoundAlarm = ?,     NextOccurance = ?,     LastOccurance = ?,     EventOccurance = ?,     DisplayAlarm = ?,     SendAlarm = ?,     SoundToPlay = ?,     AdvanceNotice = ?,     RepeatInterval = ?,     IgnoreAfter = ?,     MsgToSend = ?,     UniqueID = ?,     ScheduledByID = ?,     ScheduledForID = ?,     ScheduledOn = ?,     Revision = ?,     Reconciled = ?,     AssociatedItemType = ?,     AssociatedItemID = ? WHERE     AlarmID = ?")
    QD_PARAM_MAP(AsBool(SoundAlarm), NextOccurance, LastOccurance, EventOccurance, AsBool(DisplayAlarm),
                 AsBool(SendAlarm), SoundToPlay, AdvanceNotice, RepeatInterval, IgnoreAfter, MsgToSend, UniqueID,
                 ScheduledByID, ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType,
                 AssociatedItemID, AlarmID)
};
// The copy is taken when the command is built, so the record must hold its final values by then;
// later changes are not written.
class CUpdateAlarm : public CRecordUpdate<CUpdateAlarmAccessor, ALARMSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Removes the row outright, whereas an alarm deleted locally and not yet sent stays in the table
// with Reconciled 2 or 4. The statement names Alarms alone; addressees go by the next one, with
// the same AlarmID.
QD_KEY_STATEMENT(CDeleteAlarmByAlarmID, AlarmID, "     DELETE FROM Alarms WHERE AlarmID = ?")
QD_KEY_STATEMENT(CDeleteSendToAddrByAlarmID, AlarmID, "    DELETE FROM SendToAddresses WHERE AlarmID = ?")
QD_KEY_STATEMENT(CDeleteSendToAddrByResourceID, ResourceID, "    DELETE FROM SendToAddresses WHERE ResourceID = ?")

struct CInsertSendToAddrAccessor : SENDTOADDRSBASE {
    QD_COMMAND_TEXT("INSERT INTO SendToAddresses(    AlarmID,     ResourceID,     AddresseeType) VALUES (?,?,?)")
    QD_PARAM_MAP(AlarmID, ResourceID, AddresseeType)
};
class CInsertSendToAddr : public CTransactedCommand<CInsertSendToAddrAccessor> {};

// One CInsertSendToAddr per addressee, in vector order.
class CInsertAddresses : public ITransactedCommand {
public:
    // Keeps only the pointer, so the vector must outlive Execute; rows are read there, and an
    // AlarmID filled in after construction still counts.
    explicit CInsertAddresses(std::vector<SENDTOADDRSBASE>* rows) : m_rows(rows) {}
    HRESULT Execute(CSession& session) override;
    // Nothing to release: Execute uses a local command for its rows and keeps no state.
    void Close() override {}

private:
    // Not owned; may be null.
    std::vector<SENDTOADDRSBASE>* m_rows;
};

// ---- Events ----

struct CInsertEventAccessor : EVENTSBASE {
    // DBSTATUS_S_ISNULL: the table numbers the row (CInsertNewEvent).
    int32_t m_EventIDStatus = DBSTATUS_S_OK;
    // ResourceID comes before Revision here but after it in CUpdateEvent and CEventByID, so a map
    // cannot be copied from one to the other. EventID goes through its status, which decides
    // between the record's id and null.
    QD_COMMAND_TEXT("INSERT INTO Events(     EventID,     ResourceID,     Revision,     EventName,     EventLocation,     EventUniqueID,     PrivateEvent,     WebAvailable,     DTStatus,     CreateDate,     ModifiedDate,     EventStart,     EventEnd,     HowOften,     RepeatUntil,     DaylyExceptions,     MonthlyExceptions,     WeeklyExceptions,     EventAgenda,     EventLabel,     Deleted,     Reconciled,      EventScript,     LastModByID,     Link,     Frequency,     TimeZone,     LabelID,     KeywordID,     Custom1,     Custom1Name, \tCustom2, \tMinMaxPeople, \tMinPeople, \tMaxPeople, \tMinMaxContacts, \tMinContacts, \tMaxContacts) VALUES (     ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(WithStatus(EventID, m_EventIDStatus), ResourceID, Revision, EventName, EventLocation, EventUniqueID,
                 PrivateEvent, WebAvailable, DTStatus, CreateDate, ModifiedDate, EventStart, EventEnd, HowOften,
                 RepeatUntil, DaylyExceptions,
                 MonthlyExceptions, WeeklyExceptions, OrEmptyBlob(EventAgenda, EventAgendaEmptyText), EventLabel,
                 Deleted, Reconciled, EventScript,
                 LastModByID, Link, Frequency, TimeZone, LabelID, KeywordID, Custom1, Custom1Name, Custom2,
                 MinMaxPeople, MinPeople, MaxPeople, MinMaxContacts, MinContacts, MaxContacts)
};
// The status stays DBSTATUS_S_OK, so the record's own EventID is written and must be set
// beforehand.
class CInsertEvent : public CRecordInsert<CInsertEventAccessor, EVENTSBASE> {
    using CRecordInsert::CRecordInsert;
};

// A new event numbered by the insert itself: EventID is bound null and, as
// the table's rowid, becomes MAX(EventID) + 1 (1 in an empty table; the top
// id is given out again once its row goes): the numbering of CSetEventID
// without its query. On Close the id goes into the record and its child rows,
// for the inserts queued after it.
class CInsertNewEvent : public CRecordInsert<CInsertEventAccessor, EVENTSBASE> {
public:
    // The base is given the same record but sees only its table columns; m_row keeps the full
    // type, because Close must also reach the child rows.
    explicit CInsertNewEvent(EventRow* row) : CRecordInsert(row), m_row(row) { m_EventIDStatus = DBSTATUS_S_ISNULL; }

    // Inserts first and learns the id afterwards: with 41 as the highest EventID the new row gets
    // 42, kept in m_newID. The record still has its old EventID until Close.
    HRESULT Execute(CSession& session) override
    {
        // Cleared before the insert, so that after a failed second run Close cannot hand out the
        // id of the first.
        m_haveID = false;
        const HRESULT hr = CRecordInsert::Execute(session);
        if (FAILED(hr)) return hr;
        // Past the 32-bit ids the write fails and its rollback takes the row.
        const int64_t id = session.LastInsertRowID();
        // Rowids are 64-bit in SQLite: after 2147483647 the next would be 2147483648, which does
        // not fit the int32_t below. INT32_MAX itself still passes.
        if (id > INT32_MAX || id < 1) return FailNoFreeID(&session);
        m_newID = static_cast<int32_t>(id);
        m_haveID = true;
        return hr;
    }

    void Close() override
    {
        // After a failed Execute there is no id, and the record and its child rows stay as they
        // were; the rowset is closed either way.
        if (m_haveID) CMaxEventIDAccessor::Assign(*m_row, m_newID);
        CloseRowset();
    }

private:
    // Not owned; must live until Close, which writes to it.
    EventRow* m_row;
    int32_t m_newID = 0;
    // Tells whether m_newID belongs to the latest Execute.
    bool m_haveID = false;
};

struct CUpdateEventAccessor : EVENTSBASE {
    // Overwrites every column the insert writes except the key, so the record must be complete: a
    // field left unset replaces the stored value. EventID comes last, for the WHERE.
    QD_COMMAND_TEXT(" UPDATE Events SET     Revision = ?,     ResourceID = ?,     EventName = ?,     EventLocation = ?,     EventUniqueID = ?,     PrivateEvent = ?,     WebAvailable = ?,     DTStatus = ?,     CreateDate = ?,     ModifiedDate = ?,     EventStart = ?,     EventEnd = ?,     HowOften = ?,     RepeatUntil = ?,     DaylyExceptions = ?,     MonthlyExceptions = ?,     WeeklyExceptions = ?,     EventAgenda = ?,     EventLabel = ?,     Deleted = ?,     Reconciled = ?,     EventScript = ?,     LastModByID = ?,     Link = ?,     Frequency = ?,     TimeZone = ?,     LabelID = ?,     KeywordID = ?,     Custom1 = ?,     Custom1Name = ?,     Custom2 = ?, \tMinMaxPeople = ?, \tMinPeople = ?, \tMaxPeople = ?,\tMinMaxContacts = ?, \tMinContacts = ?, \tMaxContacts = ? WHERE     EventID = ?")
    QD_PARAM_MAP(Revision, ResourceID, EventName, EventLocation, EventUniqueID, PrivateEvent, WebAvailable, DTStatus,
                 CreateDate, ModifiedDate, EventStart, EventEnd, HowOften, RepeatUntil, DaylyExceptions,
                 MonthlyExceptions, WeeklyExceptions, OrEmptyBlob(EventAgenda, EventAgendaEmptyText), EventLabel,
                 Deleted, Reconciled, EventScript,
                 LastModByID, Link, Frequency, TimeZone, LabelID, KeywordID, Custom1, Custom1Name, Custom2,
                 MinMaxPeople, MinPeople, MaxPeople, MinMaxContacts, MinContacts, MaxContacts, EventID)
};
class CUpdateEvent : public CRecordUpdate<CUpdateEventAccessor, EVENTSBASE> {
    using CRecordUpdate::CRecordUpdate;
};

// Touches two columns only, so the alarm's times and texts stay as stored, which CUpdateAlarm
// would overwrite from its record.
struct CUpdateAlarmStateAccessor {
    int32_t AlarmID;
    int32_t Revision;
    // Any value but 0 lets CAlarmIDsByUnreconciled find the alarm; 2 and 4 also hide it from reads
    // of live rows such as CAlarmsIDByResourceID, though CAlarmByID still returns it.
    int16_t Reconciled;
    QD_COMMAND_TEXT(" UPDATE Alarms SET     Revision = ?,     Reconciled = ? WHERE     AlarmID = ?")
    QD_PARAM_MAP(Revision, Reconciled, AlarmID)
};
// The caller sets all three fields before Execute; there is no record to take them from.
class CUpdateAlarmState : public CTransactedCommand<CUpdateAlarmStateAccessor> {};

// Events have separate statements for Reconciled and Revision, so one can be changed without
// knowing the other. Writing 0 here takes the event out of CEventIDsByUnreconciled.
struct CUpdateReconciledAccessor {
    int32_t EventID;
    int16_t Reconciled;
    QD_COMMAND_TEXT(" UPDATE Events SET     Reconciled = ? WHERE     EventID = ?")
    QD_PARAM_MAP(Reconciled, EventID)
};
class CUpdateReconciled : public CTransactedCommand<CUpdateReconciledAccessor> {};

// Leaves Reconciled alone, so an event still waiting to be sent goes on being found as such.
struct CUpdateRevisionAccessor {
    int32_t EventID;
    int32_t Revision;
    QD_COMMAND_TEXT(" UPDATE Events SET     Revision = ? WHERE     EventID = ?")
    QD_PARAM_MAP(Revision, EventID)
};
class CUpdateRevision : public CTransactedCommand<CUpdateRevisionAccessor> {};

// Names the Events row alone; attendees, exceptions and links have their own statements below. Ids
// come back: if 42 was the highest and is deleted, the next new event is 42 again and would pick
// up child rows left under that id.
QD_KEY_STATEMENT(CDeleteEventByEventID, EventID, "    DELETE FROM Events WHERE EventID = ?")
// These write 0, not NULL.
QD_KEY_STATEMENT(CUnbindEventsByLabelID, LabelID, "    UPDATE Events SET LabelID = 0 WHERE LabelID = ?")
QD_KEY_STATEMENT(CUnbindEventsByKeywordID, KeywordID, "    UPDATE Events SET KeywordID = 0 WHERE KeywordID = ?")
QD_KEY_STATEMENT(CDeleteAttendeesByEventID, EventID, "    DELETE FROM Attendees WHERE EventID = ?")
QD_KEY_STATEMENT(CDeleteAttendeesByResourceID, ResourceID, "    DELETE FROM Attendees WHERE ResourceID = ?")
QD_KEY_STATEMENT(CDeleteRecurExceptsByEventID, EventID, "    DELETE FROM RecurringExceptions WHERE EventID = ?")
QD_KEY_STATEMENT(CDeleteLinkedEventsByEventID, EventID, "    DELETE FROM LinkedEvents WHERE EventID = ?")
QD_KEY_STATEMENT(CDeleteLinkedEventsByContactID, ContactID, "    DELETE FROM LinkedEvents WHERE ContactID = ?")
QD_KEY_STATEMENT(CDeleteNotificationsByServerID, ServerID, "    DELETE FROM Notifications WHERE ServerID = ? ")
QD_KEY_STATEMENT(CDeleteRecipientsByResourceID, ResourceID, "    DELETE FROM Recipients WHERE ResourceID = ?")

QD_ID_SET_DELETE(CDeleteAlarmByAlarmsID, IDSet, "     DELETE FROM Alarms WHERE AlarmID IN (%s)")
QD_ID_SET_DELETE(CDeleteSendToAddrByAlarmsID, IDSet, "    DELETE FROM SendToAddresses WHERE AlarmID IN (%s)")
QD_ID_SET_DELETE(CDeleteEventByEventsID, IDSet, "    DELETE FROM Events WHERE EventID IN (%s)")
QD_ID_SET_DELETE(CDeleteAttendeesByEventsID, IDSet, "    DELETE FROM Attendees WHERE EventID IN (%s)")
QD_ID_SET_DELETE(CDeleteLinkedEventsByEventIDs, IDSet, "    DELETE FROM LinkedEvents WHERE EventID IN (%s)")
QD_ID_SET_DELETE(CDeleteLinkedEventsByContactIDs, IDSet, "    DELETE FROM LinkedEvents WHERE ContactID IN (%s)")
QD_ID_SET_DELETE(CDeleteRecipsByNotificationsID, IDVector, "    DELETE FROM Recipients WHERE NotificationID IN (%s)")
// The recurrence exceptions of the events a name's delete removes, so that
// none is left behind for a later event that reuses the id.
QD_ID_SET_DELETE(CDeleteRecurExceptsByEventsID, IDSet, "    DELETE FROM RecurringExceptions WHERE EventID IN (%s)")

struct CDeleteNotifWithoutRecipAccessor {
    // Works on the whole table, whatever the server: of notification 5 with two recipients and 6
    // with none, only 6 goes. It belongs after statements that delete recipients, and it also
    // removes a notification that was stored with no recipients.
    QD_COMMAND_TEXT("DELETE FROM     Notifications WHERE     NotificationID IN (         SELECT NotificationID         FROM Notifications AS N         WHERE 0 = (             SELECT COUNT(*)             FROM                 Recipients AS R             WHERE                 R.NotificationID = N.NotificationID         )     )")
};
class CDeleteNotifWithoutRecip : public CTransactedCommand<CDeleteNotifWithoutRecipAccessor> {};

// ---- Multi-row inserts of child rows ----

struct CInsertAttendeesAccessor : ATTENDEESBASE {
    QD_COMMAND_TEXT("INSERT INTO Attendees(     ResourceID,     EventID, \tHasAlarm) VALUES (?,?,?)")
    QD_PARAM_MAP(ResourceID, EventID, AsBool(HasAlarm))
};
// For a new event the rows get their EventID when CInsertNewEvent closes, so this must run after
// it. The order of the rows matters too, since CAttendeesByEventIDs reads them back by rowid.
class CInsertAttendees : public CMultiRowInsert<CInsertAttendeesAccessor, ATTENDEESBASE> {
    using CMultiRowInsert::CMultiRowInsert;
};

struct CInsertLinkedEventsAccessor : LINKEDEVENTSBASE {
    // ContactID comes first here, while the reads of this table list EventID first. Both are ids,
    // so a swap would link the wrong pair without an error.
    QD_COMMAND_TEXT("INSERT INTO LinkedEvents(     ContactID,     EventID) VALUES (?,?)")
    QD_PARAM_MAP(ContactID, EventID)
};
class CInsertLinkedEvents : public CMultiRowInsert<CInsertLinkedEventsAccessor, LINKEDEVENTSBASE> {
    using CMultiRowInsert::CMultiRowInsert;
};

struct CInsertRecurExceptsAccessor : RECUREXCEPTSBASE {
    // ExceptDate is in seconds since 1970, like the event's own dates; each exception is a row of
    // its own.
    QD_COMMAND_TEXT("INSERT INTO RecurringExceptions(     ExceptDate,     EventID) VALUES (?,?)")
    QD_PARAM_MAP(ExceptDate, EventID)
};
class CInsertRecurExcepts : public CMultiRowInsert<CInsertRecurExceptsAccessor, RECUREXCEPTSBASE> {
    using CMultiRowInsert::CMultiRowInsert;
};

// ---- Notifications ----

struct CInsertNotificationAccessor : NOTIFICATIONSBASE {
    // SenderResourceName is next to last here but third in CNotificationsByServerID; the map
    // follows this statement's order.
    QD_COMMAND_TEXT("INSERT INTO Notifications (     NotificationID,     ServerID,     NotificationText,     Subject,     Created,     Modified,     Received,     SenderResourceName, \tUseEmail) VALUES (     ?,?,?,?,?,?,?,?,?)")
    QD_PARAM_MAP(NotificationID, ServerID, NotificationText, Subject, Created, Modified, Received, SenderResourceName,
                 UseEmail)
};

// NotificationID ties the row to its notification and must already hold the new id when the
// recipient is copied in.
struct CInsertRecipientAccessor : RECIPIENTSBASE {
    QD_COMMAND_TEXT("INSERT INTO Recipients(     ResourceID, \tEmailAddress,     NotificationID) VALUES (?,?,?)")
    QD_PARAM_MAP(ResourceID, EmailAddress, NotificationID)
};

// For each notification: a new id (consecutive within one call), the
// notification, then its recipients; stops at the first failure.
class CInsertNotifications : public ITransactedCommand {
public:
    // The pointer is not const because the id step works on the caller's own rows; the vector must
    // stay alive and unchanged in size until Execute returns.
    explicit CInsertNotifications(std::vector<NotificationRow>* rows) : m_rows(rows) {}
    // If the third notification fails, the first two have already been inserted; nothing is undone
    // here, so that is left to the surrounding transaction.
    HRESULT Execute(CSession& session) override;
    // Unlike CInsertNewEvent, no id waits for Close: recipients need theirs within the same
    // Execute.
    void Close() override {}

private:
    std::vector<NotificationRow>* m_rows;
};
