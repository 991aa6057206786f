#include "editing/EventDlg.h"

#include <algorithm>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/DialogParts.h"
#include "editing/EventDlgWnd.h"
#include "editing/EventTimes.h"
#include "model/Alarm.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/Stamp.h"
#include "platform/OleDate.h"
#include "res/StringTable.h"

namespace {

std::function<void(CEventDlgWnd&)>& OpenHook()
{
    static std::function<void(CEventDlgWnd&)> hook;
    return hook;
}

std::tm Fields(int64_t seconds)
{
    std::tm fields{};
    CDateTime(seconds).ToTm(&fields);
    return fields;
}

}  // namespace

int64_t LatestEventDate()
{
    // 2958101 is 9999-01-01 as an OLE date.
    int64_t value = 0;
    CDateTime::FromOleDate(COleDateTime{2958101.0, OleDateStatus::Valid}, value);
    return value;
}

CDlgEvent::CDlgEvent(CQuendraApp& app, IEventEditors& editors, QWidget* parent)
    : custom1Label(LoadStringResource(186)), custom2Label(LoadStringResource(186)), m_app(app), m_editors(editors),
      m_parent(parent)
{
}

CDlgEvent::~CDlgEvent() = default;

void CDlgEvent::SetOpenHook(std::function<void(CEventDlgWnd&)> hook)
{
    OpenHook() = std::move(hook);
}

void CDlgEvent::LoadFromEvent(const CScheduleEvent& source)
{
    CEventDialog::LoadFromEvent(source);
    const CScheduleEventInfo& info = source.GetInfo();
    privateEvent = info.IsPrivate();
    webAvailable = info.IsWebAvailable();
    webLink = info.GetWebLink();
    keywordText = info.GetKeywordName();
    personsLimits = info.HasPeopleLimits();
    personsMin = info.GetMinPeople();
    personsMax = info.GetMaxPeople();
    contactLimits = info.HasContactLimits();
    contactsMin = info.GetMinContacts();
    contactsMax = info.GetMaxContacts();
    // Contacts dropped on the event before the dialog opened wait in its
    // added list; they are shown as linked.
    CScheduleEvent& held = const_cast<CScheduleEvent&>(source);
    for (int32_t id : held.GetAddedContacts())
        if (!contacts.Contains(id))
            contacts.Add(id);
    scheduledBy = source.GetOwner() != nullptr ? source.GetOwner()->GetUser().GetName() : std::string();
    createdText = FormatStamp(info.GetCreated());
    lastEditedBy.clear();
    lastEditedText.clear();
    if (info.GetCreated() / 60 != info.GetModified() / 60) {
        if (source.GetLastModifiedBy() != nullptr)
            lastEditedBy = source.GetLastModifiedBy()->GetUser().GetName();
        lastEditedText = FormatStamp(info.GetModified());
    }
    SetOwnerName(source.GetOwner());
    duration = info.GetDuration();
    if (!info.IsRecurring())
        recurrence = CRecurringInfo();
    // The current user's reminder on the event.
    alarm.Reset();
    TAutoPtr<CScheduleName> me;
    me.Reset(m_app.GetActingName());
    IScheduleServer* service = m_app.GetScheduleServer();
    int32_t alarmID = 0;
    if (me && service != nullptr && source.GetID() != 0 &&
        service->GetAlarmIDByItemAndName(source.GetID(), me->GetID(), alarmID))
        alarm.Reset(service->GetAlarm(alarmID));
}

void CDlgEvent::SaveToEvent(CScheduleEvent& target) const
{
    CScheduleEventInfo& info = target.GetInfo();
    // The series as it was, for an until the user left as it came, and the
    // start shown (an occurrence, for a split) that the start moved from.
    const int64_t untilBefore = info.GetRecurrence().GetUntil();
    const bool keepsLast = info.IsRecurring() && untilBefore != 0 && recurrence.GetUntil() == untilBefore;
    const int64_t lastBefore = keepsLast ? info.LastInstanceStart() : 0;
    const int64_t startBefore = (event ? event->GetInfo() : info).StartIn(CScheduleEventInfo::kUtcTimes);
    info.SetTitle(title);
    SaveTimesTo(info);
    info.SetPrivate(privateEvent);
    info.SetWebAvailable(webAvailable);
    if (keywordID != -1)
        info.SetKeywordID(keywordID);
    info.SetDuration(static_cast<int32_t>(static_cast<uint32_t>(duration & 0xFFFFFFFF)));
    target.GetAttendees() = names;
    info.SetPeopleLimits(personsLimits);
    info.SetMinPeople(personsMin);
    info.SetMaxPeople(personsMax);
    if (labelID != -1)
        target.SetLabelID(labelID);
    // A stored agenda or link the user left alone goes back as it came.
    if (agenda != target.GetAgendaText())
        target.SetAgendaText(TrimBlanks(agenda));
    if (webLink != info.GetWebLink())
        info.SetWebLink(TrimBlanks(webLink));
    info.SetCustom1(custom1);
    info.SetCustom2(custom2);
    info.SetCustom1Name(custom1Name);

    // The rule ends by instants, not at the until day's start time on this
    // clock, which names another occurrence where the series crosses this
    // clock's midnight at a change of either zone: an until left as it came
    // ends the series at its last occurrence, moved as the start moved; a
    // picked one at the last occurrence that starts on the picked day here.
    // Exceptions outside the series are dropped. A one-time event that stays
    // one keeps the rule bytes it has (another client's unused until, zone
    // and dates) as they came.
    CRecurringInfo& rule = info.GetRecurrence();
    if (recurrence.GetType() != CRecurringInfo::none || rule.GetType() != CRecurringInfo::none) {
        rule = recurrence;
        if (rule.GetType() != CRecurringInfo::none && keepsLast)
            info.KeepLastInstance(startBefore, lastBefore);
        else if (rule.GetUntil() != 0)
            info.EndSeriesOnDay(DayOf(rule.GetUntil()));
        std::vector<int64_t>& exceptions = rule.GetExceptionDates();
        if (rule.GetType() == CRecurringInfo::none) {
            exceptions.clear();
        } else {
            const int64_t firstDay = DayOf(start);
            const int64_t until = rule.GetUntil();
            std::erase_if(exceptions, [&](int64_t date) { return date < firstDay || (until != 0 && date > until); });
        }
    }

    // Linked contacts: what was linked before (apart from the drops still
    // waiting in the added list) counts as removed, then each contact kept
    // is taken back out of that list and each new one is added.
    CIDList& linked = target.GetLinkedContacts();
    CIDList& added = target.GetAddedContacts();
    CIDList& removed = target.GetRemovedContacts();
    for (int32_t id : linked)
        if (!added.Contains(id) && !removed.Contains(id))
            removed.Add(id);
    added.clear();
    linked = contacts;
    for (int32_t id : contacts)
        if (!removed.Remove(id))
            added.Add(id);
    info.SetContactLimits(contactLimits);
    info.SetMinContacts(contactsMin);
    info.SetMaxContacts(contactsMax);
    target.UpdateReminderMarks(alarm && alarm->PendingAction != CAlarm::PA_Remove ? alarm.get() : nullptr);
}

void CDlgEvent::Prepare()
{
    switch (mode) {
    case EDM_New:
    case EDM_NewFromOpenTime:
        prompt = LoadStringResource(76);
        existingEditable = false;
        checkNeeded = mode == EDM_New;
        break;
    case EDM_Edit:
    case 3:
    case EDM_EditAfterConflicts:
        prompt = LoadStringResource(readOnly ? 74 : 75);
        existingEditable = !readOnly;
        checkNeeded = mode == EDM_EditAfterConflicts && !readOnly;
        break;
    default:
        break;
    }
    if (duration == 0 && end > start)
        duration = end - start;
    if (!readOnly && !m_app.IsServerConnected(serverName))
        prompt += " " + LoadStringResource(33327) + ".";
}

int CDlgEvent::DoModal()
{
    Prepare();
    CEventDlgWnd window(*this, m_app, m_editors, m_parent);
    m_window = &window;
    window.SetOpenHook(OpenHook());
    const int result = static_cast<int>(window.DoModal());
    m_window = nullptr;
    return result;
}

// ---- time handlers ----

void CDlgEvent::OnDateChanged(bool startChanged, int64_t previousStart, int64_t previousLength)
{
    const int64_t latest = LatestEventDate();
    int64_t startDay = DayOf(start);
    if (startChanged && startDay > latest) {
        start = latest + TimeOfDayOf(start);
        startDay = latest;
    }
    const int64_t endDay = DayOf(end);
    if (endDay > latest) {
        end = latest + TimeOfDayOf(end);
    } else if (startDay > endDay && startChanged && previousLength >= 0) {
        // The event moves to the new day with its real length, also where
        // the day it leaves or the one it reaches has a clock change.
        const int64_t startUtc = LocalToUtcSeconds(start);
        SetTimesAt(startUtc, startUtc + previousLength);
    } else if (startDay > endDay) {
        end = startDay + TimeOfDayOf(end);
    }
    // A long span keeps within the stored duration.
    if (Span() > kMaxEventDuration)
        end = start + kMaxEventDuration;
    duration = Span();

    // The rule follows the start: the old start's day is cleared (a toggle
    // would add it to a rule that lacked it) and the new one set.
    if (startChanged && DayOf(previousStart) != startDay) {
        const std::tm before = Fields(previousStart);
        const std::tm after = Fields(start);
        const uint32_t oldWeek = 1u << ((before.tm_mday - 1) / 7);
        const uint32_t newWeek = 1u << ((after.tm_mday - 1) / 7);
        if (recurrence.GetType() == CRecurringInfo::weekly) {
            if (recurrence.GetWeekOfMonthMask() != 31)
                recurrence.SetWeekOfMonthMask((recurrence.GetWeekOfMonthMask() & ~oldWeek) | newWeek);
            recurrence.SetWeekdayMask((recurrence.GetWeekdayMask() & ~(1u << before.tm_wday)) | (1u << after.tm_wday));
        } else if (recurrence.GetType() == CRecurringInfo::monthly) {
            const uint32_t oldDay = 1u << (before.tm_mday - 1);
            const uint32_t newDay = 1u << (after.tm_mday - 1);
            if (recurrence.GetInterval() < 1) {
                recurrence.SetDayOfMonthMask((recurrence.GetDayOfMonthMask() & ~oldDay) | newDay);
            } else {
                recurrence.SetDayOfMonthMask(newDay);
                if (recurrence.GetWeekdayMask() != 0) {
                    recurrence.SetWeekdayMask(1u << after.tm_wday);
                    recurrence.SetWeekOfMonthMask(newWeek);
                }
            }
        }
    }
    checkNeeded = true;
}

void CDlgEvent::StepDuration(int delta)
{
    if (delta <= 0) {
        if (duration + kSecondsPerDay <= kMaxEventDuration && start + duration + kSecondsPerDay < LatestEventDate())
            duration += kSecondsPerDay;
    } else if (duration - kSecondsPerDay >= kMinEventDuration) {
        duration -= kSecondsPerDay;
    }
    EndAfterDuration();
    checkNeeded = true;
}

void CDlgEvent::EndAfterDuration()
{
    // The duration is time that passes: the end is that long after the
    // start's instant, also across a change of the clock.
    const int64_t startUtc = StartInstant();
    SetTimesAt(startUtc, startUtc + duration);
}

void CDlgEvent::OnDurationEdited()
{
    duration = std::clamp(duration, kMinEventDuration, kMaxEventDuration);
    EndAfterDuration();
    // Past the last date the fields take; an end that reads earlier than the
    // start in a repeated hour is still that long after it.
    const int64_t latest = LatestEventDate();
    if (end > latest) {
        end = latest;
        duration = end - start;
    }
    checkNeeded = true;
}

void CDlgEvent::OnAllDay()
{
    const int64_t day = DayOf(start);
    start = day + (dayStart % kSecondsPerDay);
    end = day + (dayEnd % kSecondsPerDay);
    duration = end - start;
    checkNeeded = true;
}

// ---- OK's checks without the server ----

uint32_t CDlgEvent::CheckValues()
{
    if (contactLimits) {
        const int32_t count = static_cast<int32_t>(contacts.size());
        if (count < contactsMin)
            return 380;
        if (count > contactsMax)
            return 371;
    }
    const int64_t span = Span();
    if (span < 0)
        return 33344;
    if (!IsEventDurationValid(span))
        return 33291;
    duration = span;
    if (recurrence.GetType() != CRecurringInfo::none) {
        // From the instants the times stand for: a local time in a repeated
        // hour names its second instant. The search opens a day early, as the
        // first instant of that hour lies before the local time's.
        const int64_t startUtc = StartInstant();
        const int64_t endUtc = EndInstant();
        RecurInstance first;
        if (recurrence.GetInstancesAt(startUtc, endUtc, CDateTime(start - kSecondsPerDay),
                                      CDateTime(CRecurringInfo::kNoLimit), first)) {
            SetTimesAt(first.startUtc, first.endUtc);
            duration = loadedDuration;
        }
        const int64_t limit = recurrence.GetUntil() != 0 ? recurrence.GetUntil() + duration : CRecurringInfo::kNoLimit;
        RecurInstance next;
        if (recurrence.GetInstancesAt(loadedStartUtc, loadedEndUtc, CDateTime(end + 1), CDateTime(limit), next) &&
            next.startUtc <= loadedEndUtc)
            return 33317;
    }
    return 0;
}
