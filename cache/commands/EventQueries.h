// Read queries on reminders and their addressees, events with their attendees,
// recurrence exceptions and linked contacts, and notifications with their
// recipients.
//
// Live rows: "Reconciled <> 2 AND Reconciled <> 4" leaves out rows deleted
// locally and not yet sent. Dates compare as seconds since 1970 (doubles).
#pragma once

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"

#include <vector>

// ---- Reminders (Alarms) ----

struct CAlarmByIDAccessor : ALARMSBASE {
    QD_COMMAND_TEXT("SELECT     AlarmID,    NextOccurance,     LastOccurance,     EventOccurance,     SoundAlarm,     DisplayAlarm,     SendAlarm,     SoundToPlay,     AdvanceNotice,     RepeatInterval,     IgnoreAfter,     MsgToSend,     UniqueID,     ScheduledByID,     ScheduledForID,     ScheduledOn,     Revision,     Reconciled,     AssociatedItemType,     AssociatedItemID FROM     Alarms WHERE     AlarmID = ?")
    QD_PARAM_MAP(AlarmID)
    QD_COLUMN_MAP(AlarmID, NextOccurance, LastOccurance, EventOccurance, SoundAlarm, DisplayAlarm, SendAlarm,
                  SoundToPlay, AdvanceNotice, RepeatInterval, IgnoreAfter, MsgToSend, UniqueID, ScheduledByID,
                  ScheduledForID, ScheduledOn, Revision, Reconciled, AssociatedItemType, AssociatedItemID)
};
class CAlarmByID : public CPreparedCommand<CAlarmByIDAccessor> {};

struct CAlarmsIDAccessor {
    int32_t AlarmID;
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms")
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmsID : public CPreparedCommand<CAlarmsIDAccessor> {};

struct CAlarmsIDByResourceIDAccessor {
    int32_t AlarmID;
    int32_t ScheduledForID;
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms WHERE     ScheduledForID = ? AND Reconciled <> 2 AND Reconciled <> 4 ORDER BY AlarmID")
    QD_PARAM_MAP(ScheduledForID)
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmsIDByResourceID : public CPreparedCommand<CAlarmsIDByResourceIDAccessor> {};
// The same statement inside a write transaction, into a set.
class CAlarmIDsByResourceID
    : public CIDListQuery<CAlarmsIDByResourceIDAccessor, IDSet, &CAlarmsIDByResourceIDAccessor::AlarmID> {
    using CIDListQuery::CIDListQuery;
};

struct CAlarmsIDByItemIDAccessor {
    int32_t AlarmID;
    int32_t AssociatedItemID;
    int16_t AssociatedItemType;
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms WHERE     AssociatedItemID = ?  AND AssociatedItemType = ? ORDER BY AlarmID")
    QD_PARAM_MAP(AssociatedItemID, AssociatedItemType)
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmsIDByEventID : public CPreparedCommand<CAlarmsIDByItemIDAccessor> {};

struct CAlarmIDByUniqueIDAccessor {
    int32_t AlarmID;
    char UniqueID[255];
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms WHERE     UniqueID = ?")
    QD_PARAM_MAP(UniqueID)
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmIDByUniqueID : public CPreparedCommand<CAlarmIDByUniqueIDAccessor> {};

struct CAlarmIDByItemIDAndResourceIDAccessor {
    int32_t AlarmID;
    int32_t AssociatedItemID;
    int16_t AssociatedItemType;
    int32_t ScheduledForID;
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms WHERE     AssociatedItemID = ? AND AssociatedItemType = ? AND ScheduledForID = ? AND Reconciled <> 2 AND Reconciled <> 4 ORDER BY AlarmID")
    QD_PARAM_MAP(AssociatedItemID, AssociatedItemType, ScheduledForID)
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmIDByItemIDAndResourceID : public CPreparedCommand<CAlarmIDByItemIDAndResourceIDAccessor> {};

struct CAlarmIDsByUnreconciledAccessor {
    int32_t AlarmID;
    QD_COMMAND_TEXT("SELECT     AlarmID FROM     Alarms WHERE     Reconciled <> 0 ORDER BY AlarmID")
    QD_COLUMN_MAP(AlarmID)
};
class CAlarmIDsByUnreconciled
    : public CIDListQuery<CAlarmIDsByUnreconciledAccessor, IDSet, &CAlarmIDsByUnreconciledAccessor::AlarmID> {
    using CIDListQuery::CIDListQuery;
};

struct CEventIDsByUnreconciledAccessor {
    int32_t EventID;
    QD_COMMAND_TEXT("SELECT     EventID FROM     Events WHERE     Reconciled <> 0 ORDER BY EventID")
    QD_COLUMN_MAP(EventID)
};
class CEventIDsByUnreconciled
    : public CIDListQuery<CEventIDsByUnreconciledAccessor, IDSet, &CEventIDsByUnreconciledAccessor::EventID> {
    using CIDListQuery::CIDListQuery;
};

struct CSendToAddrByAlarmIDAccessor : SENDTOADDRSBASE {
    QD_COMMAND_TEXT("SELECT     AlarmID,     ResourceID, \tAddresseeType FROM     SendToAddresses WHERE     AlarmID = ?")
    QD_PARAM_MAP(AlarmID)
    QD_COLUMN_MAP(AlarmID, ResourceID, AddresseeType)
};
class CSendToAddrByAlarmID : public CPreparedCommand<CSendToAddrByAlarmIDAccessor> {};

// ---- Events ----

struct CEventByIDAccessor : EVENTSBASE {
    QD_COMMAND_TEXT("SELECT     EventID,     Revision,     ResourceID,     EventName,     EventLocation,     EventUniqueID,     PrivateEvent,     WebAvailable,     DTStatus,     CreateDate,     ModifiedDate,     EventStart,     EventEnd,     HowOften,     RepeatUntil,     DaylyExceptions,     MonthlyExceptions,     WeeklyExceptions,     Deleted,     Reconciled,     EventAgenda,     EventLabel,     EventScript,     LastModByID,     Link,     Frequency,     TimeZone,     LabelID,     KeywordID,     Custom1, \tCustom1Name,     Custom2, \tMinMaxPeople, \tMinPeople, \tMaxPeople, \tMinMaxContacts, \tMinContacts, \tMaxContacts FROM     Events WHERE     EventID = ?")
    QD_PARAM_MAP(EventID)
    QD_COLUMN_MAP(EventID, Revision, ResourceID, EventName, EventLocation, EventUniqueID, PrivateEvent, WebAvailable,
                  DTStatus, CreateDate, ModifiedDate, EventStart, EventEnd, HowOften, RepeatUntil, DaylyExceptions,
                  MonthlyExceptions, WeeklyExceptions, Deleted, Reconciled,
                  OrEmptyBlob(EventAgenda, EventAgendaEmptyText), EventLabel, EventScript, LastModByID, Link, Frequency, TimeZone, LabelID, KeywordID, Custom1, Custom1Name, Custom2,
                  MinMaxPeople, MinPeople, MaxPeople, MinMaxContacts, MinContacts, MaxContacts)
};
class CEventByID : public CPreparedCommand<CEventByIDAccessor> {};

struct CEventIDByUniqueIDAccessor {
    int32_t EventID;
    char EventUniqueID[255];
    QD_COMMAND_TEXT("SELECT     EventID FROM     Events WHERE     EventUniqueID = ?")
    QD_PARAM_MAP(EventUniqueID)
    QD_COLUMN_MAP(EventID)
};
class CEventIDByUniqueID : public CPreparedCommand<CEventIDByUniqueIDAccessor> {};

// Events that touch the range, both ends included; a recurring event's last
// occurrence is taken as starting at RepeatUntil.
struct CEventsIDRangeOfEventsAccessor {
    int32_t EventID;
    double m_RangeStart;
    double m_RangeEnd;
    QD_COMMAND_TEXT("SELECT     EventID FROM     Events WHERE EventStart <= ? AND ((HowOften = 0 AND EventEnd >= ?) OR (HowOften <> 0 AND (RepeatUntil + (EventEnd - EventStart)) >= ?)) ORDER BY EventID")
    QD_PARAM_MAP(m_RangeEnd, m_RangeStart, m_RangeStart)
    QD_COLUMN_MAP(EventID)
};
class CEventsIDRangeOfEvents : public CPreparedCommand<CEventsIDRangeOfEventsAccessor> {};

// Events starting in the half-open range [start, end).
struct CEventsIDStartTimeInRangeAccessor {
    int32_t EventID;
    double m_RangeStart;
    double m_RangeEnd;
    QD_COMMAND_TEXT(" SELECT     EventID FROM     Events WHERE     EventStart >= ? AND EventStart < ? ORDER BY EventID")
    QD_PARAM_MAP(m_RangeStart, m_RangeEnd)
    QD_COLUMN_MAP(EventID)
};
class CEventsIDStartTimeInRange : public CPreparedCommand<CEventsIDStartTimeInRangeAccessor> {};

struct CEventIDsAccessor {
    int32_t EventID;
    QD_COMMAND_TEXT("SELECT     EventID FROM     Events")
    QD_COLUMN_MAP(EventID)
};
class CEventIDs : public CPreparedCommand<CEventIDsAccessor> {};

struct CEventsIDByResourceIDAccessor {
    int32_t EventID;
    int32_t ResourceID;
    QD_COMMAND_TEXT("SELECT     EventID FROM     Events WHERE     ResourceID = ? ORDER BY EventID")
    QD_PARAM_MAP(ResourceID)
    QD_COLUMN_MAP(EventID)
};
class CEventsIDByResourceID
    : public CIDListQuery<CEventsIDByResourceIDAccessor, IDSet, &CEventsIDByResourceIDAccessor::EventID> {
    using CIDListQuery::CIDListQuery;
};

struct CEventsIDSingleAttendeeAccessor {
    int32_t EventID;
    int32_t ResourceID;
    QD_COMMAND_TEXT("SELECT     Ev.EventID FROM     Events Ev INNER JOIN Attendees Attn ON Ev.EventID = Attn.EventID WHERE     Attn.ResourceID = ? AND (SELECT COUNT(*) FROM Attendees WHERE EventID = Ev.EventID) = 1 ORDER BY Ev.EventID")
    QD_PARAM_MAP(ResourceID)
    QD_COLUMN_MAP(EventID)
};
class CEventsIDSingleAttendee
    : public CIDListQuery<CEventsIDSingleAttendeeAccessor, IDSet, &CEventsIDSingleAttendeeAccessor::EventID> {
    using CIDListQuery::CIDListQuery;
};

// Events of several names that meet the range as OccurrenceMeetsRange
// (model/RangeRule.h) has it: an event ending exactly at the range
// start, or starting at its end, is not found; one of no length at the range
// start is. A series is found when its last occurrence (starting at
// RepeatUntil at the latest) could still meet the range.
// The range start is parameter 1, its end 2, the name ids the rest, all
// bound. Found through the index on start: a one-off event among those that
// start at or after the range start less the longest one-off event, so that
// the read keeps to the events near the range; a series among all series
// that start before its end. Each candidate's attendees are read by the event's
// key ("+" keeps SQLite from a look-up per name).
// Not prepared: Create builds the text for the number of names, then the
// caller sets the range and calls Run.
struct CEventsIDByResourcesInRangeAccessor {
    int32_t EventID;
    double m_RangeStart;
    double m_RangeEnd;
    std::vector<int32_t> m_ResourceIDs;
    QD_COMMAND_TEXT("SELECT Ev.EventID FROM (SELECT EventID FROM Events INDEXED BY Events_Start_IDX WHERE HowOften = 0 "
                    "AND EventStart >= ?1 - (SELECT EventEnd - EventStart FROM Events WHERE HowOften = 0 ORDER BY "
                    "EventEnd - EventStart DESC LIMIT 1) AND EventStart < ?2 "
                    "AND (EventEnd > ?1 OR (EventEnd = EventStart AND EventStart = ?1)) "
                    "UNION ALL SELECT EventID FROM Events INDEXED BY Events_Start_IDX WHERE HowOften > 0 "
                    "AND EventStart < ?2 AND ((RepeatUntil + (EventEnd - EventStart)) > ?1 "
                    "OR (EventEnd <= EventStart AND RepeatUntil >= ?1)) "
                    "UNION ALL SELECT EventID FROM Events INDEXED BY Events_Start_IDX WHERE HowOften < 0 "
                    "AND EventStart < ?2 AND ((RepeatUntil + (EventEnd - EventStart)) > ?1 "
                    "OR (EventEnd <= EventStart AND RepeatUntil >= ?1))) Ev "
                    "WHERE EXISTS (SELECT 1 FROM Attendees Attn WHERE Attn.EventID = Ev.EventID "
                    "AND +Attn.ResourceID IN (%s)) ORDER BY Ev.EventID")
    // The range, then one parameter per name.
    template <class B>
    void BindParams(B& b)
    {
        b.Params(m_RangeStart, m_RangeEnd);
        for (int32_t& id : m_ResourceIDs) b.Params(id);
    }
    QD_COLUMN_MAP(EventID)
};
class CEventsIDByResourcesInRange : public CCommand<CEventsIDByResourcesInRangeAccessor> {
public:
    // An empty vector creates nothing and answers S_FALSE: run no statement.
    HRESULT Create(CSession& session, const IDVector& resourceIDs);
};

// ---- Child rows of an event or a contact ----

struct CAttendeesByEventIDAccessor : ATTENDEESBASE {
    QD_COMMAND_TEXT(" SELECT     ResourceID,     EventID,  \tHasAlarm FROM     Attendees WHERE     EventID = ?")
    QD_PARAM_MAP(EventID)
    QD_COLUMN_MAP(ResourceID, EventID, HasAlarm)
};
class CAttendeesByEventID : public CPreparedCommand<CAttendeesByEventIDAccessor> {};

struct CRecurExceptsByEventIDAccessor : RECUREXCEPTSBASE {
    QD_COMMAND_TEXT(" SELECT     ExceptDate,     EventID  FROM     RecurringExceptions WHERE     EventID = ?")
    QD_PARAM_MAP(EventID)
    QD_COLUMN_MAP(ExceptDate, EventID)
};
class CRecurExceptsByEventID : public CPreparedCommand<CRecurExceptsByEventIDAccessor> {};

struct CLinkedEventsByEventIDAccessor : LINKEDEVENTSBASE {
    QD_COMMAND_TEXT("SELECT     EventID,     ContactID FROM     LinkedEvents WHERE     EventID = ?")
    QD_PARAM_MAP(EventID)
    QD_COLUMN_MAP(EventID, ContactID)
};
class CLinkedEventsByEventID : public CPreparedCommand<CLinkedEventsByEventIDAccessor> {};

// The child rows of several events, in event order and, within an event, in
// the order of the one-event reads above (the index on EventID: insertion).
// Not prepared: Create builds the text for the number of events.
struct CEventIDsParams {
    std::vector<int32_t> m_IDs;
    template <class B>
    void BindParams(B& b)
    {
        for (int32_t& id : m_IDs) b.Params(id);
    }
};

struct CAttendeesByEventIDsAccessor : ATTENDEESBASE, CEventIDsParams {
    QD_COMMAND_TEXT("SELECT ResourceID, EventID, HasAlarm FROM Attendees WHERE EventID IN (%s) ORDER BY EventID, rowid")
    QD_COLUMN_MAP(ResourceID, EventID, HasAlarm)
};
class CAttendeesByEventIDs : public CBoundInListCommand<CAttendeesByEventIDsAccessor> {};

struct CRecurExceptsByEventIDsAccessor : RECUREXCEPTSBASE, CEventIDsParams {
    QD_COMMAND_TEXT("SELECT ExceptDate, EventID FROM RecurringExceptions WHERE EventID IN (%s) ORDER BY EventID, rowid")
    QD_COLUMN_MAP(ExceptDate, EventID)
};
class CRecurExceptsByEventIDs : public CBoundInListCommand<CRecurExceptsByEventIDsAccessor> {};

struct CLinkedEventsByEventIDsAccessor : LINKEDEVENTSBASE, CEventIDsParams {
    QD_COMMAND_TEXT("SELECT EventID, ContactID FROM LinkedEvents WHERE EventID IN (%s) ORDER BY EventID, rowid")
    QD_COLUMN_MAP(EventID, ContactID)
};
class CLinkedEventsByEventIDs : public CBoundInListCommand<CLinkedEventsByEventIDsAccessor> {};

struct CLinkedEventsByContactIDAccessor : LINKEDEVENTSBASE {
    QD_COMMAND_TEXT("SELECT     EventID,     ContactID FROM     LinkedEvents WHERE     ContactID = ?")
    QD_PARAM_MAP(ContactID)
    QD_COLUMN_MAP(EventID, ContactID)
};
class CLinkedEventsByContactID : public CPreparedCommand<CLinkedEventsByContactIDAccessor> {};

// Those of several contacts, in contact order (each contact's in event order,
// as CLinkedEventsByContactID reads them).
struct CLinkedEventsByContactIDsAccessor : LINKEDEVENTSBASE {
    std::vector<int32_t> m_IDs;
    QD_COMMAND_TEXT("SELECT EventID, ContactID FROM LinkedEvents WHERE ContactID IN (%s) ORDER BY ContactID, EventID")
    template <class B>
    void BindParams(B& b)
    {
        for (int32_t& id : m_IDs) b.Params(id);
    }
    QD_COLUMN_MAP(EventID, ContactID)
};
class CLinkedEventsByContactIDs : public CBoundInListCommand<CLinkedEventsByContactIDsAccessor> {};

// ---- Notifications and recipients ----

struct CNotificationsByServerIDAccessor : NOTIFICATIONSBASE {
    QD_COMMAND_TEXT("SELECT     NotificationID,     ServerID,     SenderResourceName,     NotificationText,     Subject,     Created,     Modified,     Received,      UseEmail  FROM     Notifications WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(NotificationID, ServerID, SenderResourceName, NotificationText, Subject, Created, Modified, Received,
                  UseEmail)
};
class CNotificationsByServerID : public CPreparedCommand<CNotificationsByServerIDAccessor> {};

struct CRecipientsByNotificationIDAccessor : RECIPIENTSBASE {
    QD_COMMAND_TEXT("SELECT     ResourceID, \tEmailAddress,     NotificationID FROM     Recipients WHERE     NotificationID = ?")
    QD_PARAM_MAP(NotificationID)
    QD_COLUMN_MAP(ResourceID, EmailAddress, NotificationID)
};
class CRecipientsByNotificationID : public CPreparedCommand<CRecipientsByNotificationIDAccessor> {};

struct CNotificationsIDByServerIDAccessor {
    int32_t NotificationID;
    int32_t ServerID;
    QD_COMMAND_TEXT("SELECT     NotificationID FROM     Notifications WHERE     ServerID = ?")
    QD_PARAM_MAP(ServerID)
    QD_COLUMN_MAP(NotificationID)
};
class CNotificationsIDByServerID
    : public CIDListQuery<CNotificationsIDByServerIDAccessor, IDVector, &CNotificationsIDByServerIDAccessor::NotificationID> {
    using CIDListQuery::CIDListQuery;
};
