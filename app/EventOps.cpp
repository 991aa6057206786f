// The application's event and reminder operations: every change a user makes
// to an event or a reminder is stored through the data service here and
// queued on the servers concerned.
#include "app/EventOps.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>
#include <optional>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerHelpers.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/Message.h"
#include "model/OccurrenceInstants.h"
#include "model/PermissionSlip.h"
#include "model/RuleClock.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

int64_t Now()
{
    return CDateTime().value;
}

void ShowOutOfMemory()
{
    AfxMessageBox(LoadStringResource(52), MB_ICONSTOP);
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string Plural(int64_t count, uint32_t one, uint32_t many)
{
    return std::to_string(count) + " " + LoadStringResource(count == 1 ? one : many) + " ";
}

}  // namespace

std::string FormatNoticeDuration(int64_t seconds)
{
    const int64_t days = seconds / 86400;
    const int64_t hours = seconds / 3600 - 24 * days;
    const int64_t minutes = seconds / 60 - 60 * (seconds / 3600);
    const std::string andWord = LoadStringResource(233) + " ";
    const std::string untilWord = LoadStringResource(234) + " ";
    std::string text;
    if (days > 0)
        text += Plural(days, 122, 33431);
    if (hours > 0) {
        if (minutes == 0 && days > 0)
            text += andWord;
        text += Plural(hours, 235, 236);
    }
    if (minutes == 0) {
        text += untilWord;
    } else if (minutes > 0) {
        if (days > 0 || hours > 0)
            text += andWord;
        text += Plural(minutes, 237, 238) + untilWord;
    }
    return text;
}

std::string FormatConflictPrefix(int64_t startUtc, int64_t endUtc)
{
    const CDateTime from(UtcToLocalSeconds(startUtc));
    const CDateTime to(UtcToLocalSeconds(endUtc));
    const std::string startDate = from.FormatShortDate();
    const std::string endDate = to.FormatShortDate();
    std::string text = startDate + " " + from.FormatTime() + RepeatedTimeMark(startUtc) + " - ";
    text += endDate == startDate ? std::string() : endDate + " ";
    return text + to.FormatTime() + RepeatedTimeMark(endUtc) + " : ";
}

CScheduleName* CQuendraApp::GetActingName()
{
    const std::string& person = m_identity.identityName.empty() ? m_identity.userName : m_identity.identityName;
    return GetPersonName(m_identity.serverName, person);
}

namespace {

// Locks each unchanged contact on the server and releases it again, so that
// the server sees the contact touched before the event's links change. The
// contact the contacts window holds locked is left alone: all our connections
// share one lock, and the release would take the window's.
void TouchContactLocks(CQuendraApp& app, const std::string& server, const CIDList& contacts)
{
    if (contacts.empty() || !app.IsServerConnected(server))
        return;
    CContactedServer* entry = app.FindContactedServer(server);
    CRemoteServer* remote = entry->GetRemoteServer();
    const int32_t windowHolds = entry == app.FindContactedServer(app.GetServerName()) ? GetLockedContactID() : 0;
    IScheduleServer& service = *app.GetScheduleServer();
    for (int32_t id : contacts) {
        if (id == windowHolds)
            continue;
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        if (contact && contact->Reconciled == RS_InStep)
            remote->TouchContact(*contact);
    }
}

// A contact in step takes the change time and the acting name as its last
// change and goes to its server as an update.
void StampContact(CQuendraApp& app, const std::string& server, int32_t id, int64_t changed, bool onlyInStep)
{
    IScheduleServer& service = *app.GetScheduleServer();
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(id));
    if (!contact)
        return;
    if (onlyInStep ? contact->Reconciled != RS_InStep
                   : contact->Reconciled == RS_Deleted || contact->Reconciled == RS_Removed)
        return;
    TAutoPtr<CScheduleName> acting;
    acting.Reset(app.GetActingName());
    contact->LastModified = changed;
    contact->SetModifier(acting.get());
    // The stamp is kept in the cache too: a contact sent later, after a
    // reconnection, must carry it. Written with its pending state, in one
    // write (see UpdateEvent).
    contact->Reconciled = ReconcileStateAfter(contact->Reconciled, RS_Changed);
    contact->UpdateMode = CContact::UM_FullQuiet;
    service.UpdateContact(*contact);
    app.ContactChangeStored(*contact);
    contact->UpdateMode = CContact::UM_Full;
    service.SetContactReconciled(*contact, RS_Changed);
    if (app.IsServerConnected(server))
        contact->SendPendingChange();
}

void StampContacts(CQuendraApp& app, const std::string& server, const CIDList& ids, int64_t changed)
{
    for (int32_t id : ids)
        StampContact(app, server, id, changed, true);
}

}  // namespace

void CQuendraApp::AddEvent(const std::string& server, int32_t owner, CScheduleEvent& event, bool changed)
{
    TouchContactLocks(*this, server, event.GetLinkedContacts());
    // Written as a create in the write that adds it: a view's summary
    // meeting it in step before its state is stored would take it for an
    // event the server dropped.
    event.SetReconcileState(RS_Created);
    AddEventToCache(event);
    if (m_hooks.eventChangeStored)
        m_hooks.eventChangeStored(event);
    CommitNewEvent(server, event);
    NotifyAttendees(owner, event, changed ? kNoticeChanged : kNoticeScheduled);
}

void CQuendraApp::AddEventToCache(CScheduleEvent& event)
{
    event.GetInfo().RoundTimesToMinutes();
    for (;;) {
        TAutoPtr<CScheduleEvent> same;
        same.Reset(m_service->GetEventByUniqueID(event.GetInfo().GetUniqueID()));
        if (!same)
            break;
        event.GetInfo().SetUniqueID(GenerateUniqueID());
    }
    m_service->AddEvent(event);
}

void CQuendraApp::CommitNewEvent(const std::string& server, CScheduleEvent& event)
{
    m_service->SetEventReconciled(event, RS_Created);
    if (IsServerConnected(server))
        event.SendPendingChange(true);
    if (!event.GetLinkedContacts().empty())
        m_service->ClearContactCache();
    StampContacts(*this, server, event.GetLinkedContacts(), event.GetInfo().GetModified());
    event.GetRemovedContacts().clear();
    IDVector alarms;
    m_service->GetAlarmIDsOfEvent(event.GetID(), alarms);
    for (int32_t id : alarms) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(m_service->GetAlarm(id));
        if (!alarm || alarm->Reconciled != RS_InStep)
            continue;
        alarm->Reconciled = RS_Changed;
        alarm->ApplyToDataService();
        alarm->SendPendingChange();
    }
}

void CQuendraApp::UpdateEvent(const std::string& server, int32_t owner, CScheduleEvent& event, bool notify)
{
    event.GetInfo().RoundTimesToMinutes();
    TouchContactLocks(*this, server, event.GetRemovedContacts());
    TouchContactLocks(*this, server, event.GetAddedContacts());
    worker::NoteNamedAgain(event);
    {
        // The change is written with its pending state, in one write: a worker
        // storing a fetched copy in between would find the change in step and
        // put the server's copy over it. The state follows the one stored, read
        // under the same hold: the caller's object may be a view's, read while
        // the create travelled, whose "created" sent again would be refused as
        // a taken id and the event made anew under another.
        const auto hold = m_service->HoldEvents();
        TAutoPtr<CScheduleEvent> stored;
        if (event.GetID() != 0)
            stored.Reset(m_service->GetEvent(event.GetID()));
        // Nor need its unique id be the event's: the server may have refused
        // the create's as another's, and the event was made anew under a new
        // one. Sent under the old, the change would reach the other's event.
        if (stored)
            event.GetInfo().SetUniqueID(stored->GetInfo().GetUniqueID());
        const int16_t current = stored ? stored->GetReconcileState() : event.GetReconcileState();
        // Such an object lacks the revision the create's answer stored, which
        // the change is made over: without it the send would take the
        // server's copy for another's change.
        if (stored && event.GetReconcileState() == RS_Created && current != RS_Created)
            event.GetInfo().SetRevision(stored->GetInfo().GetRevision());
        event.SetReconcileState(ReconcileStateAfter(current, RS_Changed));
        m_service->UpdateEvent(event);
    }
    if (m_hooks.eventChangeStored)
        m_hooks.eventChangeStored(event);
    CommitChangedEvent(server, event);
    if (notify)
        NotifyAttendees(owner, event, kNoticeChanged);
}

void CQuendraApp::CommitChangedEvent(const std::string& server, CScheduleEvent& event)
{
    m_service->SetEventReconciled(event, RS_Changed);
    if (IsServerConnected(server))
        event.SendPendingChange(true);
    if (!event.GetRemovedContacts().empty() || !event.GetAddedContacts().empty())
        m_service->ClearContactCache();
    const int64_t changed = event.GetInfo().GetModified();
    StampContacts(*this, server, event.GetRemovedContacts(), changed);
    event.GetRemovedContacts().clear();
    StampContacts(*this, server, event.GetAddedContacts(), changed);
    event.GetAddedContacts().clear();
}

void CQuendraApp::DeleteEvent(const std::string& server, int32_t owner, CScheduleEvent& event)
{
    TouchContactLocks(*this, server, event.GetLinkedContacts());
    worker::RemoveRemindersOfEvent(event.GetID());
    // A create never sent leaves the cache; one that may be on a server is
    // kept as a delete.
    if (worker::RemoveCreateNeverSent(event))
        UnlinkRemovedEvent(event);
    MarkEventDeleted(server, event);
    NotifyAttendees(owner, event, kNoticeDeleted);
}

void CQuendraApp::RemoveEventFromCache(CScheduleEvent& event)
{
    worker::RemoveRemindersOfEvent(event.GetID());
    m_service->RemoveEvent(event.GetID());
    UnlinkRemovedEvent(event);
}

void CQuendraApp::ContactChangeStored(const CContact& contact) const
{
    if (m_hooks.contactChangeStored)
        m_hooks.contactChangeStored(contact);
}

void CQuendraApp::UnlinkRemovedEvent(const CScheduleEvent& event)
{
    if (event.GetLinkedContacts().empty())
        return;
    m_service->ClearContactCache();
    if (event.GetReconcileState() == RS_Removed)
        return;
    const int64_t now = Now();
    for (int32_t id : event.GetLinkedContacts())
        StampContact(*this, GetServerName(), id, now, false);
}

void CQuendraApp::MarkEventDeleted(const std::string& server, CScheduleEvent& event)
{
    (void)server;
    event.SetDeleted(true);
    if (event.GetReconcileState() == RS_Created)
        return;
    // With its state, as a change is (see UpdateEvent).
    event.SetReconcileState(ReconcileStateAfter(event.GetReconcileState(), RS_Deleted));
    m_service->UpdateEvent(event);
    if (m_hooks.eventChangeStored)
        m_hooks.eventChangeStored(event);
    m_service->SetEventReconciled(event, RS_Deleted);
    event.SendPendingChange(true);
}

CEventOccurance OccurrenceIn(const CScheduleEvent& event, const CEventOccurance& occurrence)
{
    if (occurrence.IsEmpty() || occurrence.atInstants)
        return occurrence;
    const RecurInstance found = event.GetInfo().OccurrenceAt(occurrence.start, occurrence.end);
    return {occurrence.start, occurrence.end, true, found.startUtc, found.endUtc};
}

namespace {
// later, the series of series' occurrence and the ones after it, keeps the
// series' own place in the rule where the occurrence stands elsewhere (a
// skipped hour moved it later, a yearly 29 February fell on the 28th, a
// skipped day moved it to the next): it starts at an earlier occurrence at
// that place, on the rule's steps, and exception dates leave out that one's
// day and the days of the occurrences passed over.
void KeepSeriesPlace(const CScheduleEventInfo& series, const CEventOccurance& occurrence, CScheduleEventInfo& later)
{
    const CRecurringInfo& rule = series.GetRecurrence();
    const int64_t seriesStart = series.StartIn(CScheduleEventInfo::kUtcTimes);
    if (!later.IsRecurring() || AtSeriesPlace(rule, seriesStart, occurrence.startUtc))
        return;
    // An earlier occurrence at the series' place, on the rule's steps.
    RecurInstance anchor{occurrence.start, occurrence.end, occurrence.startUtc, occurrence.endUtc};
    std::vector<int64_t> passed;
    for (int tries = 0; tries < 8; ++tries) {
        RecurInstance previous;
        series.GetPreviousInstance(CDateTime(anchor.start), previous);
        if (previous.startUtc >= anchor.startUtc)
            return;
        anchor = previous;
        passed.push_back(anchor.start);
        if (AtSeriesPlace(rule, seriesStart, anchor.startUtc))
            break;
    }
    if (!AtSeriesPlace(rule, seriesStart, anchor.startUtc))
        return;
    const int64_t length = later.EndIn(CScheduleEventInfo::kUtcTimes) - later.StartIn(CScheduleEventInfo::kUtcTimes);
    later.SetTimesAt(anchor.startUtc, anchor.startUtc + length);
    std::vector<int64_t>& dates = later.GetRecurrence().GetExceptionDates();
    for (int64_t date : rule.GetExceptionDates()) {
        if (date >= anchor.start && date < occurrence.start)
            dates.push_back(date);
    }
    for (int64_t start : passed)
        dates.push_back(later.ExceptionDateFor(CDateTime(start)));
}

CScheduleEvent* ReturnSplit(TAutoPtr<CScheduleEvent>& split)
{
    if (!split)
        return nullptr;
    CScheduleEvent* result = split.get();
    result->AddRef();
    return result;
}
}  // namespace

CScheduleEvent* CQuendraApp::SplitRecurringEvent(const std::string& server, int32_t owner, CScheduleEvent& event,
                                                 const CEventOccurance& given, bool copy, bool future)
{
    // By the reminder itself, not the event's mark, which may have been lost.
    TAutoPtr<CAlarm> alarm;
    int32_t alarmID = 0;
    if (m_service->GetAlarmIDByItemAndName(event.GetID(), owner, alarmID))
        alarm.Reset(m_service->GetAlarm(alarmID));
    TAutoPtr<CScheduleName> ownerName;
    ownerName.Reset(m_service->GetName(owner));
    if (ownerName)
        event.SetLastModifiedBy(ownerName.get());
    event.GetInfo().SetModifiedAt(std::time(nullptr));

    const CEventOccurance occurrence = OccurrenceIn(event, given);
    TAutoPtr<CScheduleEvent> split;
    if (copy) {
        split.Reset(new CScheduleEvent());
        split->CopyScheduleFrom(event, false);
        split->GetInfo().SetTimesAt(occurrence.startUtc, occurrence.endUtc);
        CRecurringInfo& rule = split->GetInfo().GetRecurrence();
        if (future) {
            std::vector<int64_t>& dates = rule.GetExceptionDates();
            dates.erase(std::remove_if(dates.begin(), dates.end(),
                                       [&](int64_t date) { return date < occurrence.start; }),
                        dates.end());
            KeepSeriesPlace(event.GetInfo(), occurrence, split->GetInfo());
        } else {
            rule.SetType(CRecurringInfo::none);
            rule.SetUntil(0);
            rule.GetExceptionDates().clear();
        }
    }

    CScheduleEventInfo& info = event.GetInfo();
    CRecurringInfo& rule = info.GetRecurrence();
    RecurInstance next;
    const bool later = info.GetInstances(CDateTime(occurrence.end + 1), CDateTime(CRecurringInfo::kNoLimit), next) &&
                       next.start > occurrence.start;
    const int64_t seriesStart = info.StartIn(CScheduleEventInfo::kUtcTimes);
    if (later && !future) {
        // The series moves to its next occurrence, unless that one stands off
        // the series' place (AtSeriesPlace): then the start stays, left out
        // by an exception date, and the later ones keep their time and date.
        if (occurrence.startUtc == seriesStart && AtSeriesPlace(rule, seriesStart, next.startUtc)) {
            // (A create no server has confirmed stays one: an update of it
            // would be refused as of an event the server does not hold.)
            info.SetTimesAt(next.startUtc, next.endUtc);
            event.SetReconcileState(ReconcileStateAfter(event.GetReconcileState(), RS_OccurrenceChanged));
        } else {
            rule.AddExceptionDate(info.ExceptionDateFor(CDateTime(occurrence.start)));
        }
    } else {
        // With no occurrence before the cut nothing is left: the series goes.
        RecurInstance first;
        if (!info.GetInstances(CDateTime(info.GetStart() - 86400), CDateTime(CRecurringInfo::kNoLimit), first) ||
            first.startUtc >= occurrence.startUtc) {
            DeleteEvent(server, owner, event);
            return ReturnSplit(split);
        }
        RecurInstance previous;
        info.GetPreviousInstance(CDateTime(occurrence.start), previous);
        // Instances start before until plus the length: an occurrence of no
        // length needs an until past its start, to the minute it is kept to.
        rule.SetUntil(info.GetDuration() > 0 ? previous.start : previous.start + 60);
        event.SetReconcileState(ReconcileStateAfter(event.GetReconcileState(), RS_OccurrenceChanged));
        std::vector<int64_t>& dates = rule.GetExceptionDates();
        dates.erase(std::remove_if(dates.begin(), dates.end(), [&](int64_t date) { return date > previous.start; }),
                    dates.end());
    }
    UpdateEvent(server, owner, event, false);
    if (alarm) {
        // Stored as changed, so that the server's copy fires for the series'
        // occurrence too, not for the one split off.
        alarm->RebuildRecipients(event, true);
        StoreAlarm(*alarm);
    }
    return ReturnSplit(split);
}

bool CQuendraApp::RemoveNameFromEvent(const std::string& server, int32_t nameID, CScheduleEvent& event)
{
    if (!event.GetAttendees().Remove(nameID))
        return false;
    UpdateEvent(server, nameID, event, true);
    int32_t alarmID = 0;
    if (m_service->GetAlarmIDByItemAndName(event.GetID(), nameID, alarmID)) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(m_service->GetAlarm(alarmID));
        if (alarm) {
            alarm->Reconciled = RS_InStep;
            alarm->PendingAction = CAlarm::PA_Remove;
            alarm->ApplyToDataService();
        }
    }
    return true;
}

namespace {
// The name of the server with that id: a contacted one, else one the cache
// holds; empty when neither knows it.
std::string ServerNameOf(CQuendraApp& app, int32_t serverID)
{
    if (CContactedServer* entry = app.FindContactedServerByID(serverID))
        if (entry->GetRemoteServer() != nullptr)
            return entry->GetRemoteServer()->GetName();
    std::unique_ptr<CRemoteServer> stored = app.GetServerControl().NewServer();
    return app.GetScheduleServer()->LoadServer(serverID, *stored) ? stored->GetName() : std::string();
}
}  // namespace

void CQuendraApp::OnEventRejectedByServer(const std::string& uniqueID, int32_t serverID)
{
    if (m_service == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(m_service->GetEventByUniqueID(uniqueID));
    if (!event)
        return;
    const std::string serverName = ServerNameOf(*this, serverID);
    RemoveEventFromCache(*event);
    MarkEventDeleted(serverName, *event);
    NotifyAttendees(event->GetOwner() != nullptr ? event->GetOwner()->GetID() : 0, *event, kNoticeDeleted);
    event->CollectServerNames();
    event->RemoveServerName(serverName);
    // What the other servers get is a delete, also for an event they only
    // know from its create.
    event->SetReconcileState(RS_Deleted);
    event->SendPendingChange(false);
}

void CQuendraApp::ReissueEventUniqueID(const std::string& uniqueID, int32_t serverID)
{
    if (m_service == nullptr)
        return;
    const std::string serverName = ServerNameOf(*this, serverID);
    if (serverName.empty())
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(m_service->GetEventByUniqueID(uniqueID));
    if (!event)
        return;
    for (;;) {
        event->GetInfo().SetUniqueID(GenerateUniqueID());
        TAutoPtr<CScheduleEvent> same;
        same.Reset(m_service->GetEventByUniqueID(event->GetInfo().GetUniqueID()));
        if (!same)
            break;
    }
    m_service->UpdateEvent(*event);
    CommitNewEvent(serverName, *event);
}

bool CQuendraApp::StoreReminderMarks(CScheduleEvent& event, CAlarm* alarm)
{
    // (Looked up first: the application's lock comes before the store's.)
    int32_t ownID = 0;
    const std::optional<int32_t> own = CurrentUserNameID(ownID) ? std::optional<int32_t>(ownID) : std::nullopt;
    // Read, marked and stored whole under the events' lock: the event the
    // caller read may be older than the cache's (a reminder's editor was open
    // while a worker stored a server's copy), and stored back whole it would
    // put the copy before another's change over it, in step.
    const auto hold = m_service->HoldEvents();
    TAutoPtr<CScheduleEvent> now;
    now.Reset(m_service->GetEvent(event.GetID()));
    if (!now)
        return false;
    if (alarm != nullptr)
        alarm->RebuildRecipients(*now, true);
    now->UpdateReminderMarks(alarm != nullptr && alarm->PendingAction != CAlarm::PA_Remove ? alarm : nullptr, own);
    now->SetStoreMode(CScheduleEvent::SM_Full);
    m_service->UpdateEvent(*now);
    if (now.get() != &event) {
        event.CopyFrom(*now);
        event.SetID(now->GetID());
    }
    return true;
}

void CQuendraApp::StoreAlarm(CAlarm& alarm)
{
    if (alarm.PendingAction == CAlarm::PA_Remove) {
        DeleteAlarm(alarm);
        return;
    }
    worker::StoreReminderHere(alarm);
}

void CQuendraApp::DeleteAlarm(CAlarm& alarm)
{
    worker::DeleteReminderHere(alarm);
}

namespace {
TAutoPtr<CAlarm> FindAlarm(IScheduleServer* service, const std::string& uniqueID)
{
    TAutoPtr<CAlarm> alarm;
    if (service != nullptr)
        alarm.Reset(service->GetAlarmByUniqueID(uniqueID));
    return alarm;
}
}  // namespace

void CQuendraApp::OnAlarmRejectedByServer(const std::string& uniqueID)
{
    TAutoPtr<CAlarm> alarm = FindAlarm(m_service, uniqueID);
    if (!alarm)
        return;
    // The server holds one under this id: it is in step with that, and the
    // delete goes there (the delete goes by the state stored).
    alarm->Reconciled = RS_InStep;
    alarm->StateOnly = true;
    m_service->UpdateAlarm(*alarm);
    alarm->PendingAction = CAlarm::PA_Remove;
    DeleteAlarm(*alarm);
}

void CQuendraApp::ReissueAlarmUniqueID(const std::string& uniqueID)
{
    TAutoPtr<CAlarm> alarm = FindAlarm(m_service, uniqueID);
    if (!alarm)
        return;
    do
        alarm->UniqueID = GenerateUniqueID();
    while (FindAlarm(m_service, alarm->UniqueID));
    // Written whole as just read, under its new id (a store from a copy takes
    // the row's id).
    SaveAlarm(*alarm);
}

bool CQuendraApp::FindDoubleBookings(const std::string& server, const CScheduleEvent& event,
                                     const CScheduleEvent* before, bool otherOccurrences,
                                     std::vector<std::string>& lines, CIDList& blocked)
{
    if (!IsServerConnected(server))
        return false;
    CRemoteServer* remote = FindContactedServer(server)->GetRemoteServer();
    std::vector<wire::Conflict> conflicts;
    if (remote->CheckDoubleBookings(event, conflicts) == 0)
        return false;
    if (!conflicts.empty() && before != nullptr &&
        !SameTextIgnoringCase(before->GetInfo().GetUniqueID(), event.GetInfo().GetUniqueID())) {
        const CScheduleEventInfo& earlier = before->GetInfo();
        std::erase_if(conflicts, [&](const wire::Conflict& conflict) {
            if (conflict.uniqueID != earlier.GetUniqueID())
                return false;
            const bool otherTime = conflict.startUtc != earlier.StartIn(CScheduleEventInfo::kUtcTimes) ||
                                   conflict.endUtc != earlier.EndIn(CScheduleEventInfo::kUtcTimes);
            return !(otherOccurrences && otherTime);
        });
    }
    // The verdict for one name, which joins the blocked list when it may not
    // be double-booked.
    auto verdict = [&](const std::string& text, uint32_t kind, bool owner) {
        TAutoPtr<CScheduleName> name;
        name.Reset(m_service->FindOrCreateName(text, GetServerName(), kind, false, true));
        TAutoPtr<CPermissionSlip> slip;
        if (name)
            slip.Reset(GetMyPermissionSlip(*name));
        const bool allowed = owner ? slip && slip->TestRight8000() : !slip || slip->IsDoubleBookingFree();
        if (!allowed && name)
            blocked.Add(name->GetID());
        return LoadStringResource(allowed ? 33516 : 33517);
    };
    for (const wire::Conflict& conflict : conflicts) {
        const std::string prefix = FormatConflictPrefix(conflict.startUtc, conflict.endUtc);
        if (conflict.ownerOnly) {
            if (!conflict.names.empty())
                lines.push_back(prefix + conflict.title + " - " +
                                verdict(conflict.names[0].userName, conflict.names[0].kind, true));
            continue;
        }
        for (const wire::ConflictName& name : conflict.names)
            lines.push_back(prefix + name.userName + " - " + verdict(name.userName, name.kind, false));
    }
    return true;
}

void CQuendraApp::NotifyAttendees(int32_t owner, CScheduleEvent& event, int kind)
{
    if (OptionsBoolSettings[idxAutoNotify] == 0 || m_service == nullptr)
        return;
    bool others = false;
    for (int32_t id : event.GetAttendees()) {
        if (id == owner)
            continue;
        TAutoPtr<CScheduleName> name;
        name.Reset(m_service->GetName(id));
        // A name the cache no longer holds is nobody to tell.
        if (name && !name->IsGuest()) {
            others = true;
            break;
        }
    }
    const bool webAvailable = event.GetInfo().IsWebAvailable();
    if (!others && !webAvailable) {
        for (int32_t id : event.GetLinkedContacts()) {
            TAutoPtr<CContact> contact;
            contact.Reset(m_service->GetContact(id));
            if (contact && !contact->Email.empty()) {
                others = true;
                break;
            }
        }
    }
    if (!others || !m_notices)
        return;
    const CIDList contacts = webAvailable ? CIDList() : event.GetLinkedContacts();
    try {
        const std::string text = ComposeEventNotice(owner, event, event.GetAttendees(), contacts,
                                                    event.GetLabelText(), event.GetAgendaText(), kind);
        TAutoPtr<CScheduleEvent> description;
        description.Reset(new CScheduleEvent());
        description->CopyFrom(event);
        description->GetInfo().SetUniqueID(event.GetInfo().GetUniqueID());
        m_notices->Compose(owner, *description, event.GetAttendees(), contacts, event.GetLabelText(),
                           event.GetAgendaText(), kind, text);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
    }
}

std::string CQuendraApp::ComposeEventNotice(int32_t owner, const CScheduleEvent& event, const CIDList& names,
                                            const CIDList& contacts, const std::string& labelText,
                                            const std::string& agendaText, int kind)
{
    const CScheduleEventInfo& info = event.GetInfo();
    const std::string gap = "\r\n\r\n";
    auto nameText = [&](int32_t id) {
        TAutoPtr<CScheduleName> name;
        name.Reset(m_service->GetName(id));
        return name ? std::string(name->GetUser().GetName()) : std::string();
    };
    std::string text = nameText(owner);
    text += LoadStringResource(kind == kNoticeChanged ? 87 : kind == kNoticeDeleted ? 88 : 86);
    text += info.GetTitle() + ".\"" + gap;

    constexpr int16_t kUtc = CScheduleEventInfo::kUtcTimes;
    const CDateTime start(info.GetStart());
    const bool local = info.GetTimeBasis() == CScheduleEventInfo::kLocalTimes;
    const CDateTime end(local ? ShownEndOf(info.GetEnd(), info.EndIn(kUtc)) : info.GetEnd());
    text += LoadStringResource(89) + start.FormatTime() + " " + start.FormatShortDate() + LoadStringResource(90);
    text += FormatNoticeDuration(info.EndIn(kUtc) - info.StartIn(kUtc));
    text += end.FormatTime() + " " + end.FormatShortDate() + "." + gap;

    if (info.IsRecurring()) {
        std::string rule = info.GetRecurrence().GetDescription();
        const std::string every = LoadStringResource(33435);
        if (rule.rfind(every, 0) == 0 && !rule.empty())
            rule[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rule[0])));
        text += LoadStringResource(312) + rule + "." + gap;
    }

    text += LoadStringResource(239);
    for (size_t index = 0; index < names.size(); ++index)
        text += (index > 0 ? ", " : "") + nameText(names[index]);

    const std::string none = LoadStringResource(33453);
    const std::string keyword = event.GetKeywordText();
    if (keyword != none)
        text += gap + LoadStringResource(92) + keyword;
    if (labelText != none)
        text += gap + LoadStringResource(94) + labelText;
    if (!contacts.empty()) {
        text += gap + LoadStringResource(272);
        bool first = true;
        for (int32_t id : contacts) {
            TAutoPtr<CContact> contact;
            contact.Reset(m_service->GetContact(id));
            if (!contact)
                continue;
            text += (first ? "" : ", ") + contact->FirstName + " " + contact->LastName;
            first = false;
        }
    }
    if (!info.GetWebLink().empty())
        text += gap + LoadStringResource(273) + info.GetWebLink();
    const std::string* values[] = {&info.GetCustom1(), &info.GetCustom2()};
    for (int16_t number = 1; number <= 2; ++number) {
        const std::string& value = *values[number - 1];
        if (value.empty())
            continue;
        TAutoPtr<CCustomField> field;
        field.Reset(m_service->GetCustomField(number, CCustomField::eventField, GetServerName()));
        // Without a definition on this server the event's own name of the
        // field stands in.
        const std::string fieldName =
            field ? field->GetFieldName() : (number == 1 ? info.GetCustom1Name() : std::string());
        text += gap + fieldName + ": " + value;
    }
    if (!agendaText.empty())
        text += gap + LoadStringResource(95) + agendaText;
    return text;
}

void CQuendraApp::ShowNotification(std::unique_ptr<CMessage> message, bool moveFocus)
{
    if (!message || !m_notices)
        return;
    try {
        m_notices->ShowMessage(std::move(message), moveFocus);
    } catch (const std::bad_alloc&) {
        ShowOutOfMemory();
    }
}
