#include "comm/WorkerHelpers.h"

#include <algorithm>
#include <memory>

#include "cache/ContactRemoval.h"
#include "cache/ReminderRemoval.h"
#include "cache/ScheduleNames.h"
#include "cache/ScheduleServer.h"
#include "comm/SentChanges.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

namespace worker {

IScheduleServer& Service()
{
    return *TheQuendraApp().GetScheduleServer();
}

std::vector<std::string> UserNames(const CIDList& ids)
{
    std::vector<std::string> names;
    for (int32_t id : ids) {
        TAutoPtr<CScheduleName> name;
        name.Reset(Service().GetName(id));
        if (name)
            names.emplace_back(name->GetUser().GetName());
    }
    return names;
}

CIDList NamesOnServer(const CIDList& ids, const std::string& serverName)
{
    CIDList on;
    for (int32_t id : ids) {
        TAutoPtr<CScheduleName> name;
        name.Reset(Service().GetName(id));
        // A name the cache keeps without a server is any server's, as
        // its look-up is.
        const std::string server = name ? name->GetUser().GetServer() : std::string();
        if (name && (server.empty() || server == serverName))
            on.Add(id);
    }
    return on;
}

void RemoveReminder(CAlarm& alarm)
{
    RemoveReminderFromCache(Service(), alarm);
}

namespace {

std::vector<TAutoPtr<CAlarm>> RemindersOfEvent(int32_t eventID)
{
    IDVector ids;
    Service().GetAlarmIDsOfEvent(eventID, ids);
    std::vector<TAutoPtr<CAlarm>> alarms;
    for (uint32_t id : ids) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(Service().GetAlarm(static_cast<int32_t>(id)));
        if (alarm)
            alarms.push_back(std::move(alarm));
    }
    return alarms;
}

}  // namespace

void RemoveRemindersOfEvent(int32_t eventID)
{
    for (TAutoPtr<CAlarm>& alarm : RemindersOfEvent(eventID))
        RemoveReminder(*alarm);
}

void MarkReminderOnEvent(const CAlarm& alarm, bool marked)
{
    const CScheduleName* name = alarm.GetScheduledFor();
    if (alarm.AssociatedItemType != 1 || alarm.AssociatedItemID == 0 || name == nullptr)
        return;
    const int32_t nameID = name->GetID();
    if (!marked) {
        for (const TAutoPtr<CAlarm>& other : RemindersOfEvent(alarm.AssociatedItemID))
            if (other->GetID() != alarm.GetID() && other->GetScheduledFor() != nullptr &&
                other->GetScheduledFor()->GetID() == nameID)
                return;
    }
    IScheduleServer& service = Service();
    // Read, marked and stored whole under the events' lock: a user's edit
    // stored meanwhile lands before the read or after the store.
    const auto hold = service.HoldEvents();
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(alarm.AssociatedItemID));
    if (!event || !event->GetAttendees().Contains(nameID) || event->HasReminderMark(nameID) == marked)
        return;
    event->SetReminderMark(nameID, marked ? 1 : 0);
    event->SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(*event);
}

bool OccurrencesDiffer(const CScheduleEvent& a, const CScheduleEvent& b)
{
    const CScheduleEventInfo& one = a.GetInfo();
    const CScheduleEventInfo& other = b.GetInfo();
    return one.StartIn(CScheduleEventInfo::kUtcTimes) != other.StartIn(CScheduleEventInfo::kUtcTimes) ||
           one.EndIn(CScheduleEventInfo::kUtcTimes) != other.EndIn(CScheduleEventInfo::kUtcTimes) ||
           !(one.GetRecurrence() == other.GetRecurrence());
}

void RetimeRemindersOfEvent(int32_t eventID)
{
    IScheduleServer& service = Service();
    IDVector ids;
    service.GetAlarmIDsOfEvent(eventID, ids);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(eventID));
    if (!event)
        return;
    const CDateTime now;
    for (uint32_t id : ids) {
        // Read before the write (reading takes locks that come before the
        // store's): the row, then the reminder, so that an edit stored after
        // the row was read leaves the row changed from it, and the reminder
        // is not stored over it.
        const auto read = std::make_unique<AlarmRow>();
        if (!service.GetAlarmRow(static_cast<int32_t>(id), *read))
            continue;
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarm(static_cast<int32_t>(id)));
        if (!alarm || alarm->PendingAction != CAlarm::PA_Update || alarm->Reconciled == RS_Deleted)
            continue;
        const int64_t next = alarm->NextOccuranceUtc();
        const int64_t occurrence = alarm->EventOccuranceUtc();
        const int64_t last = alarm->LastOccuranceUtc();
        alarm->ComputeNextOccurrence(event->GetInfo(), now);
        if (alarm->PendingAction != CAlarm::PA_Update)
            continue;
        if (alarm->NextOccuranceUtc() != next || alarm->EventOccuranceUtc() != occurrence ||
            alarm->LastOccuranceUtc() != last) {
            bool send = false;
            {
                // Stored only over the row as read, in one write with the
                // check: an edit the user stored meanwhile stays.
                const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Alarm);
                const auto stored = std::make_unique<AlarmRow>();
                if (service.GetAlarmRow(alarm->GetID(), *stored) && SameAlarmContent(*stored, *read) &&
                    stored->Reconciled == read->Reconciled && stored->Revision == read->Revision) {
                    send = alarm->Reconciled == RS_InStep;
                    if (send)
                        alarm->Reconciled = RS_Changed;
                    service.UpdateAlarm(*alarm);
                }
                write->Commit();
            }
            if (send)
                alarm->SendPendingChange();
        }
        MarkReminderOnEvent(*alarm, true);
    }
}

void RemoveEventAndAlarms(int32_t eventID)
{
    IScheduleServer& service = Service();
    // Read before the write: reading a reminder or an event takes locks that
    // come before the store's.
    std::vector<TAutoPtr<CAlarm>> alarms = RemindersOfEvent(eventID);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(eventID));
    // One write: a program ended between the reminders' removal and the
    // event's would leave reminders whose event is gone.
    const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Event);
    for (TAutoPtr<CAlarm>& alarm : alarms)
        RemoveReminderRows(service, *alarm);
    if (event)
        service.RemoveLoadedEvent(*event);
    write->Commit();
}

void IfStillFiled(int32_t eventID, const std::string& uniqueID, const std::function<void(CScheduleEvent&)>& act)
{
    IScheduleServer& service = Service();
    const auto hold = service.HoldEvents();
    TAutoPtr<CScheduleEvent> still;
    still.Reset(service.GetEvent(eventID));
    if (still && still->GetInfo().GetUniqueID() == uniqueID)
        act(*still);
}

void LetEventGo(int32_t eventID, const std::string& uniqueID)
{
    IfStillFiled(eventID, uniqueID, [eventID](CScheduleEvent& event) {
        ForgetDeletes(event);
        RemoveEventAndAlarms(eventID);
    });
}

void RemoveContactFromCache(int32_t contactID)
{
    IScheduleServer& service = Service();
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(contactID));
    if (contact)
        ::RemoveContactFromCache(service, *contact);
}

void BindReceivedCategory(CContact& contact, const std::string& serverName)
{
    CCategory* received = contact.ReceivedCategory.get();
    if (received == nullptr)
        return;
    IScheduleServer& service = Service();
    int32_t id = 0;
    if (!service.GetCategoryIDByUniqueIDAndServer(received->GetUniqueID(), serverName, id) || id == 0) {
        received->SetServerName(serverName);
        if (!service.AddCategory(*received))
            return;
        id = received->GetID();
    }
    contact.CategoryID = id;
}

void KeepLocalColumns(CContact& fetched, const CContact& cached)
{
    fetched.Marked = cached.Marked;
}

void KeepLocalColumns(CScheduleEvent& fetched, const CScheduleEvent& cached)
{
    for (int32_t id : fetched.GetAttendees())
        if (cached.HasReminderMark(id))
            fetched.SetReminderMark(id, 1);
}

void StoreRevision(CScheduleEvent& event, int32_t revision, const std::string& serverName)
{
    // An event on several servers keeps each server's revision beside it and
    // its field as it was: a field another server's answer changed would
    // read as an edit here to the worker that compares what it sent.
    if (OnSeveralServers(event)) {
        NoteRevisionOn(event, serverName, revision);
        return;
    }
    event.GetInfo().SetRevision(revision);
    TAutoPtr<CScheduleEvent> revisionOnly;
    revisionOnly.Reset(new CScheduleEvent());
    revisionOnly->SetID(event.GetID());
    revisionOnly->GetInfo().SetRevision(revision);
    revisionOnly->SetStoreMode(CScheduleEvent::SM_Revision);
    Service().UpdateEvent(*revisionOnly);
    NoteRevisionOn(event, serverName, revision);
}

// Whether the cache's event still is the one read: no store of its fields,
// its state or its revision came between. Beside what == compares, the
// plain fields an edit here may change: an edit of a flag alone (the event
// already changed here, so its state stays) is a store between as well.
bool SameStoredEvent(const CScheduleEvent& now, const CScheduleEvent& read)
{
    const CScheduleEventInfo& a = now.GetInfo();
    const CScheduleEventInfo& b = read.GetInfo();
    return now == read && now.GetReconcileState() == read.GetReconcileState() &&
           a.GetRevision() == b.GetRevision() && a.GetKeywordText() == b.GetKeywordText() &&
           a.IsPrivate() == b.IsPrivate() &&
           a.GetCustom1() == b.GetCustom1() && a.GetCustom1Name() == b.GetCustom1Name() &&
           a.GetCustom2() == b.GetCustom2() && a.HasPeopleLimits() == b.HasPeopleLimits() &&
           a.GetMinPeople() == b.GetMinPeople() && a.GetMaxPeople() == b.GetMaxPeople() &&
           a.HasContactLimits() == b.HasContactLimits() && a.GetMinContacts() == b.GetMinContacts() &&
           a.GetMaxContacts() == b.GetMaxContacts();
}

void KeepOurNames(CScheduleEvent& fetched, const std::string& serverName, const std::set<std::string>& serversUsers)
{
    // The names of the server the user logs on to are the cache's own.
    const std::string ownServer = TheQuendraApp().GetServerName();
    if (SameNameText(ownServer.c_str(), serverName))
        return;
    IScheduleServer& service = Service();
    // The cache's persons to match: the cached event's, then those of the
    // user's own server (for an event the cache does not hold yet).
    std::vector<TAutoPtr<CScheduleName>> ours;
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(service.GetEventByUniqueID(fetched.GetInfo().GetUniqueID()));
    if (cached) {
        CIDList ourIDs = cached->GetAttendees();
        for (CScheduleName* name : {cached->GetOwner(), cached->GetLastModifiedBy()})
            if (name != nullptr)
                ourIDs.Add(name->GetID());
        for (int32_t id : ourIDs) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service.FindName(id));
            if (name && name->IsPerson())
                ours.push_back(name);
        }
    }
    // The cache's name for a person the server named as its own; none when
    // the cached event names that very person, or the cache has none of
    // that login elsewhere.
    const auto ourNameFor = [&](const CScheduleName* name) -> CScheduleName* {
        if (name == nullptr || !name->IsPerson() || !SameNameText(name->GetUser().GetServer(), serverName))
            return nullptr;
        const std::string login = name->GetUser().GetName();
        for (const auto& our : ours)
            if (our->GetID() == name->GetID())
                return nullptr;
        for (const auto& our : ours)
            if (SameNameText(our->GetUser().GetName(), login) && !SameNameText(our->GetUser().GetServer(), serverName))
                return our.get();
        // A user the server lists as its own is its person, another than the
        // own server's user of that login; the user herself excepted.
        const auto listed = std::find_if(serversUsers.begin(), serversUsers.end(),
                                         [&](const std::string& user) { return SameNameText(user.c_str(), login); });
        if (listed != serversUsers.end() && !SameNameText(TheQuendraApp().GetUserName().c_str(), login))
            return nullptr;
        int32_t id = 0;
        if (!service.FindNameID(login, ownServer, id) || id == name->GetID())
            return nullptr;
        TAutoPtr<CScheduleName> own;
        own.Reset(service.FindName(id));
        if (!own || !own->IsPerson() || !SameNameText(own->GetUser().GetServer(), ownServer))
            return nullptr;
        ours.push_back(own);
        return own.get();
    };
    for (int32_t& id : fetched.GetAttendees()) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.FindName(id));
        if (CScheduleName* our = ourNameFor(name.get()))
            id = our->GetID();
    }
    if (CScheduleName* our = ourNameFor(fetched.GetOwner()))
        fetched.SetOwner(our);
    if (CScheduleName* our = ourNameFor(fetched.GetLastModifiedBy()))
        fetched.SetLastModifiedBy(our);
}

}  // namespace worker
