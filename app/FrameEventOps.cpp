// The main frame's event operations: every change a user makes to an event
// goes through one of them. They check the acting name's right, ask for the
// occurrence scope of a recurring event, bring the event up to date with its
// server, run the dialog, check double bookings where times or names change
// and hand the result to the application's event operations.

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "app/DoubleBooking.h"
#include "app/FrameMessages.h"
#include "app/IdentityDlgs.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/RemoteServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/Message.h"
#include "model/PermissionSlip.h"
#include "model/RuleClock.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/WeeklySpan.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

int64_t Now()
{
    return CDateTime().value;
}

std::string ServerOf(const CScheduleName& name)
{
    return name.GetUser().GetServer();
}

// These two scopes cut occurrences out of the series into an event of their own, while kScopeAll
// changes the series in place.
bool IsSplitScope(int scope)
{
    return scope == kScopeThis || scope == kScopeFuture;
}

// The instant a dropped local time names for an occurrence that started at
// fromUtc: a time the clocks repeat keeps the copy the occurrence was in
// (a drop is not typed), else the instant a typed time takes.
int64_t DroppedInstant(int64_t fromUtc, int64_t dropped)
{
    const int64_t typed = LocalToUtcSeconds(dropped);
    // If the occurrence's instant survives the trip to local time and back, it is where a typed
    // time would go, and the drop is treated as typed. Otherwise it lies in the other copy of a
    // repeated time.
    if (LocalToUtcSeconds(UtcToLocalSeconds(fromUtc)) == fromUtc)
        return typed;
    // The other copy lies half an hour or an hour earlier, by how far the clocks went back. With a
    // one-hour change, a drop on 1:30 fails at 1800 seconds (that instant reads 1:00) and fits at
    // 3600.
    for (int64_t back : {1800, 3600}) {
        if (UtcToLocalSeconds(typed - back) == dropped)
            return typed - back;
    }
    return typed;
}

// The move of an occurrence, or of a one-time event, dropped at newStart to
// newEnd: moved whole into a repeated time it stays in the copy it was in;
// else the times as dropped.
MoveConflictChecker DroppedMove(const CEventOccurance& from, int64_t newStart, int64_t newEnd, int32_t removedName,
                                int32_t addedName)
{
    const int64_t startUtc = DroppedInstant(from.startUtc, newStart);
    // The instants are used only where all three hold: the start changed, the length on the clock
    // did not, and the typed reading would land in the wrong copy. The length then comes from the
    // instants too.
    if (newStart != from.start && newEnd - newStart == from.end - from.start &&
        startUtc != LocalToUtcSeconds(newStart))
        return MoveConflictChecker(MoveConflictChecker::kAtInstants, startUtc,
                                   startUtc + (from.endUtc - from.startUtc), removedName, addedName);
    return MoveConflictChecker(newStart, newEnd, removedName, addedName);
}

// The days a split copy begun before the occurrence at occurrenceStart (local)
// leaves out before it: its beginning's and those the series left out between.
std::vector<int64_t> DaysLeftOutBefore(const CScheduleEventInfo& info, int64_t occurrenceStart)
{
    std::vector<int64_t> days;
    for (int64_t date : info.GetRecurrence().GetExceptionDates()) {
        // Strictly before: the occurrence's own date is not carried over, as the split copy has to
        // show that occurrence.
        if (date < occurrenceStart)
            days.push_back(date);
    }
    return days;
}

// Dates already present are not added again, so the function can be called several times for one
// rule.
void LeaveOut(CRecurringInfo& rule, const std::vector<int64_t>& days)
{
    std::vector<int64_t>& dates = rule.GetExceptionDates();
    for (int64_t date : days) {
        if (std::find(dates.begin(), dates.end(), date) == dates.end())
            dates.push_back(date);
    }
}

// Begins a split copy on the time of day it begun at, on the latest day from
// its beginning back from which its rule's next instance is the occurrence
// (a skipped hour moved that one off the time of day), leaving that day and
// the days left out before out. Else (no such day within a year) the copy is
// left as it came and false.
bool BeginBefore(CScheduleEventInfo& info, int64_t begunUtc, int64_t occurrenceUtc, const std::vector<int64_t>& leftOut)
{
    // A copy, not a reference: each attempt below writes exception dates into the event's rule,
    // and the next attempt must start from the rule as it came.
    const CRecurringInfo rule = info.GetRecurrence();
    const int64_t startUtc = info.StartIn(CScheduleEventInfo::kUtcTimes);
    const int64_t endUtc = info.EndIn(CScheduleEventInfo::kUtcTimes);
    const std::unique_ptr<icu::TimeZone> there = CreateTimeZoneByID(rule.GetTimeZoneID());
    // The time of day is held on the rule's own clock, so stepping back by whole days keeps it
    // there even where the reader's clock changes on other dates.
    const int64_t begun = UtcToLocalSeconds(begunUtc, there.get());
    // Day 0 is the beginning as it was, and 366 steps reach back over a full year even when it is
    // a leap year.
    for (int64_t day = 0; day <= 366; ++day) {
        const int64_t local = begun - day * 86400;
        const int64_t utc = LocalToUtcSeconds(local, there.get());
        // A candidate must lie before the occurrence, and its local time must exist on that day:
        // where the clocks jump from 2:00 to 3:00, 2:30 does not read back as 2:30 and the day is
        // passed over.
        if (utc >= occurrenceUtc || UtcToLocalSeconds(utc, there.get()) != local)
            continue;
        info.GetRecurrence() = rule;
        info.SetTimesAt(utc, utc + (endUtc - startUtc));
        LeaveOut(info.GetRecurrence(), leftOut);
        // The new beginning is only a place for the rule to count from, so it is left out itself;
        // otherwise an extra occurrence would show on that day.
        LeaveOut(info.GetRecurrence(), {info.ExceptionDateFor(CDateTime(info.GetStart()))});
        RecurInstance next;
        // The candidate is accepted only if the first instance the rule gives from there is the
        // wanted occurrence, compared by instant.
        if (info.GetInstances(CDateTime(info.GetStart()), CDateTime(CRecurringInfo::kNoLimit), next) &&
            next.startUtc == occurrenceUtc)
            return true;
    }
    // No day fitted, so what the attempts changed is undone before the caller is told.
    info.GetRecurrence() = rule;
    info.SetTimesAt(startUtc, endUtc);
    return false;
}

// Whether the occurrence is the series' first (the event's own times).
bool IsFirstOccurrence(const CScheduleEvent& event, const CEventOccurance& occurrence)
{
    const CEventOccurance at = OccurrenceIn(event, occurrence);
    const CScheduleEventInfo& info = event.GetInfo();
    // Compared by instants, so the two copies of a repeated hour are not taken for one another.
    if (at.startUtc == info.StartIn(CScheduleEventInfo::kUtcTimes))
        return true;
    // A series whose own day an exception leaves out begins at its first
    // instance.
    RecurInstance first;
    return info.IsRecurring() &&
           info.GetInstances(CDateTime(info.GetStart() - 86400), CDateTime(CRecurringInfo::kNoLimit), first) &&
           first.startUtc == at.startUtc;
}

// A new event with the schedule of event at the occurrence's times.
TAutoPtr<CScheduleEvent> OccurrenceCopy(const CScheduleEvent& event, const CEventOccurance& occurrence,
                                        bool keepUniqueID)
{
    // The times are set from the occurrence's instants after the schedule is copied, as the copied
    // schedule carries the series' own times.
    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent());
    copy->CopyScheduleFrom(event, false);
    const CEventOccurance at = OccurrenceIn(event, occurrence);
    copy->GetInfo().SetTimesAt(at.startUtc, at.endUtc);
    // Asked for where the copy goes into the event dialog or serves as the reference of a
    // double-booking query; the working copy of the reminder dialog does without it.
    if (keepUniqueID)
        copy->GetInfo().SetUniqueID(event.GetInfo().GetUniqueID());
    return copy;
}

// The event dialog edits one occurrence (or it and the later ones): its
// times, marked changed, on a copy of the event without the reminder.
void ShowOccurrence(CEventDialog& dialog, const CScheduleEvent& event, const CEventOccurance& occurrence, int scope)
{
    // To be called after Setup, which loads the times and rule of the whole series and would
    // overwrite what is set here.
    const CEventOccurance at = OccurrenceIn(event, occurrence);
    dialog.OpenAt(at.startUtc, at.endUtc);
    // A single occurrence has no rule of its own; for this and the later ones the loaded rule
    // stays, as they go on as a series.
    if (scope == kScopeThis)
        dialog.recurrence.SetType(CRecurringInfo::none);
    // With this set, an OK without any edit still goes through the saving branch of EditEvent and
    // splits the occurrence off.
    dialog.changed = true;
    TAutoPtr<CScheduleEvent> copy = OccurrenceCopy(event, occurrence, true);
    // This changes only the event behind the dialog; the fields keep what Setup and the lines
    // above put in them.
    dialog.SetEvent(copy.get());
    dialog.alarm.Reset();
}

// Called between changing an event and storing it, so that the stored event already names its last
// editor and the time of the edit.
void StampEdit(CScheduleEvent& event, CScheduleName& acting)
{
    event.GetInfo().SetModifiedAt(std::time(nullptr));
    event.SetLastModifiedBy(&acting);
}

int DayOfMonth(int64_t seconds)
{
    std::tm fields{};
    CDateTime(seconds).ToTm(&fields);
    return fields.tm_mday;
}

}  // namespace

// ---- the event dialog's exchange with an event ----

CEventDialog::~CEventDialog() = default;

// With an event given, all fields are loaded from it, so values a caller wants to preset must be
// set afterwards. Without one the fields are left for the caller to fill, as NewEvent does.
void CEventDialog::Setup(int dialogMode, CScheduleEvent* dialogEvent, const std::string& server, int dialogScope,
                         bool dialogReadOnly)
{
    mode = dialogMode;
    serverName = server;
    scope = dialogScope;
    readOnly = dialogReadOnly;
    event = dialogEvent;
    if (dialogEvent != nullptr)
        LoadFromEvent(*dialogEvent);
}

// Nothing is reloaded. CheckDoubleBookings relies on this: the fields show the changed candidate
// while the event behind the dialog is the one before the change.
void CEventDialog::SetEvent(CScheduleEvent* dialogEvent)
{
    event = dialogEvent;
}

void CEventDialog::SetOwnerName(CScheduleName* name)
{
    ownerName = name;
}

void CEventDialog::LoadFromEvent(const CScheduleEvent& source)
{
    const CScheduleEventInfo& info = source.GetInfo();
    title = info.GetTitle();
    // The instants are kept next to the shown local times, because a local time alone cannot say
    // which copy of a repeated hour is meant.
    loadedStartUtc = info.StartIn(CScheduleEventInfo::kUtcTimes);
    loadedEndUtc = info.EndIn(CScheduleEventInfo::kUtcTimes);
    start = info.GetStart();
    // The end as its instant reads (12:00 AM at the second of two
    // midnights), which the fields can show and read back.
    end = info.GetTimeBasis() == CScheduleEventInfo::kLocalTimes ? ShownEndOf(info.GetEnd(), loadedEndUtc)
                                                                  : info.GetEnd();
    // These remember what the fields showed at first; StartInstant, EndInstant and SaveTimesTo
    // compare against them to see whether a time was touched.
    loadedStart = start;
    loadedEnd = end;
    loadedDuration = info.GetDuration();
    openedStartUtc = loadedStartUtc;
    recurrence = info.GetRecurrence();
    names = source.GetAttendees();
    contacts = source.GetLinkedContacts();
    labelID = source.GetLabelID();
    keywordID = info.GetKeywordID();
    labelText = source.GetLabelText();
    keywordText = source.GetKeywordText();
    labelColor = source.GetLabelColor();
    custom1 = info.GetCustom1();
    custom2 = info.GetCustom2();
    custom1Name = info.GetCustom1Name();
    agenda = source.GetAgendaText();
    scheduledBy = source.GetScheduledByText();
}

// An untouched start keeps the instant it was loaded with, so an event in the first of two 1:30s
// stays there after an OK. A changed start is converted like any typed time.
int64_t CEventDialog::StartInstant() const
{
    return start == loadedStart ? loadedStartUtc : LocalToUtcSeconds(start);
}

int64_t CEventDialog::EndInstant() const
{
    return end == loadedEnd ? loadedEndUtc : LocalToUtcSeconds(end);
}

// Three cases: nothing touched gives the length as loaded, one end touched gives the time that
// really passes between the instants, and both touched gives the difference on the clock.
int64_t CEventDialog::Span() const
{
    if (TimesAsLoaded())
        return loadedDuration;
    if (start == loadedStart || end == loadedEnd)
        return EndInstant() - StartInstant();
    // With both ends typed, 1:00 to 4:00 counts as 10800 seconds even on a night that skips an
    // hour.
    return end - start;
}

// The shown and the loaded times are set together, so the new times count as untouched and keep
// their instants when saved.
void CEventDialog::SetTimesAt(int64_t startUtc, int64_t endUtc)
{
    start = loadedStart = UtcToLocalSeconds(startUtc);
    end = loadedEnd = UtcToLocalSeconds(endUtc);
    loadedStartUtc = startUtc;
    loadedEndUtc = endUtc;
    loadedDuration = endUtc - startUtc;
}

// Unlike SetTimesAt alone, this also moves the start the dialog was opened at, which AddSplitCopy
// compares with the beginning of the split copy.
void CEventDialog::OpenAt(int64_t startUtc, int64_t endUtc)
{
    SetTimesAt(startUtc, endUtc);
    openedStartUtc = startUtc;
}

void CEventDialog::SaveTimesTo(CScheduleEventInfo& info) const
{
    // One untouched end is enough to go by instants, since its copy of a repeated hour has to
    // survive. Only when both were typed are the local times handed over, in line with Span.
    if (start == loadedStart || end == loadedEnd)
        info.SetTimesAt(StartInstant(), EndInstant());
    else
        info.SetTimes(start, end);
}

void CEventDialog::SaveToEvent(CScheduleEvent& target) const
{
    CScheduleEventInfo& info = target.GetInfo();
    info.SetTitle(title);
    SaveTimesTo(info);
    // The rule is replaced whole, with its until and its exception dates. Callers that need the
    // old ones, such as AddSplitCopy, must read them before this call.
    info.GetRecurrence() = recurrence;
    target.GetAttendees() = names;
    target.GetLinkedContacts() = contacts;
    target.SetLabelID(labelID);
    info.SetKeywordID(keywordID);
    info.SetCustom1(custom1);
    info.SetCustom2(custom2);
    info.SetCustom1Name(custom1Name);
    target.SetAgendaText(agenda);
}

void CEventDialog::SetDoubleBookings(const std::vector<std::string>& lines, const CIDList& blockedNames)
{
    doubleBookings = lines;
    blocked = blockedNames;
}

// ---- the pending changes of the double-booking check ----

void EditAttendeesConflictChecker::Apply(CScheduleEvent& event)
{
    // The pending list replaces the attendees entirely, so a name missing from it is taken off the
    // event.
    CIDList& names = event.GetAttendees();
    names.clear();
    names.reserve(10);
    names.Append(m_names);
}

// Only the rule is exchanged here; the times stay, which is why a split copy needs the extra work
// of ApplyToSplit.
void EditRecurringConflictChecker::Apply(CScheduleEvent& event)
{
    event.GetInfo().GetRecurrence() = m_rule;
}

void EditRecurringConflictChecker::ApplyToSplit(CScheduleEvent& copy, const CEventOccurance& occurrence)
{
    CScheduleEventInfo& info = copy.GetInfo();
    // The beginning and the left-out days are read before Apply, which replaces the rule together
    // with its exception dates.
    const int64_t begun = info.StartIn(CScheduleEventInfo::kUtcTimes);
    const std::vector<int64_t> leftOut = DaysLeftOutBefore(info, occurrence.start);
    Apply(copy);
    // Done when the copy begins at the occurrence itself, or when BeginBefore finds an earlier day
    // from which the new rule still reaches it.
    if (begun == occurrence.startUtc || BeginBefore(info, begun, occurrence.startUtc, leftOut))
        return;
    // Otherwise the copy begins at the occurrence, and the new rule is set once more on those
    // times.
    info.SetTimesAt(occurrence.startUtc, occurrence.endUtc);
    Apply(copy);
}

void MoveConflictChecker::Apply(CScheduleEvent& event)
{
    CScheduleEventInfo& info = event.GetInfo();
    CRecurringInfo& rule = info.GetRecurrence();
    // A series ends at its last instance moved as its start moved: the same
    // days on and the new time of day, both on the rule's clock, so that the
    // reader's clock moves no occurrence out. A one-time event's rule is not
    // used and goes back as it came.
    const bool bounded = info.IsRecurring() && rule.GetUntil() != 0;
    // Start and last instance must be read before the times change; KeepLastInstance needs both as
    // they were.
    const int64_t startBefore = info.StartIn(CScheduleEventInfo::kUtcTimes);
    const int64_t lastBefore = bounded ? info.LastInstanceStart() : 0;
    // Times given as instants are taken exactly; times given as local seconds leave the choice of
    // the instant to the event.
    if (m_atInstants)
        info.SetTimesAt(m_start, m_end);
    else
        info.MoveTimesTo(m_start, m_end);
    // A series moved to other days takes the days it leaves out along.
    const int64_t startAfter = info.StartIn(CScheduleEventInfo::kUtcTimes);
    // Null for a one-time event, which skips the whole shift of weekdays and exception dates
    // below.
    const std::unique_ptr<icu::TimeZone> there =
        info.IsRecurring() ? CreateTimeZoneByID(rule.GetTimeZoneID()) : nullptr;
    // The number of the day on the rule's clock, which can differ from the day the reader sees.
    // FloorDiv keeps it right before 1970.
    const auto dayThere = [&](int64_t utc) { return FloorDiv(UtcToLocalSeconds(utc, there.get()), 86400); };
    if (there && dayThere(startAfter) != dayThere(startBefore)) {
        // A weekly series moved over its clock's midnight (a drag that
        // stays on the reader's day) moves to the next weekdays with it.
        if (rule.GetType() == CRecurringInfo::weekly) {
            const int64_t days = dayThere(startAfter) - dayThere(startBefore);
            // The move in days is brought into 0 to 6: one day back is -1 - (-1 * 7) = 6, the same
            // weekday as six days on.
            const auto by = static_cast<uint32_t>(days - FloorDiv(days, 7) * 7);
            const uint32_t week = rule.GetWeekdayMask() & 127u;
            // The seven weekday bits are rotated and the bits above them are kept. With a shift of
            // 1, bit 6 (64) becomes 128 and is masked away, while 64 >> 6 brings it back as bit 0.
            rule.SetWeekdayMask((rule.GetWeekdayMask() & ~127u) | (((week << by) | (week >> (7 - by))) & 127u));
        }
        // Each left-out date is turned into its instant, moved as the instance it stands for
        // moves, and stored again as local seconds. Unmoved dates would no longer match an
        // occurrence, and those left out would show again.
        for (int64_t& date : rule.GetExceptionDates())
            date = UtcToLocalSeconds(
                MovedInstance(rule, startBefore, startAfter, info.Convert(date, CScheduleEventInfo::kUtcTimes)));
    }
    // Done last, when the start, the weekdays and the exception dates have their new values.
    if (bounded)
        info.KeepLastInstance(startBefore, lastBefore);
    // Both ids must be set for the event to pass from one name to another; a 0 leaves the
    // attendees alone. Removing first keeps the name when both ids are the same.
    if (m_removed != 0 && m_added != 0) {
        event.GetAttendees().Remove(m_removed);
        event.GetAttendees().Add(m_added);
    }
}

void MoveConflictChecker::ApplyToSplit(CScheduleEvent& copy, const CEventOccurance& occurrence)
{
    const CScheduleEventInfo& info = copy.GetInfo();
    // Adjusted on a copy, so that the checker itself keeps the times it was made with.
    MoveConflictChecker moved = *this;
    if (m_atInstants) {
        // The split copy may begin before the occurrence that was dropped, so the distance is
        // applied, not the time: an occurrence moved from 10000 to 13600 takes a copy begun at
        // 4000 to 7600. Start and end shift separately, which carries a change of length along.
        moved.m_start = info.StartIn(CScheduleEventInfo::kUtcTimes) + (m_start - occurrence.startUtc);
        moved.m_end = info.EndIn(CScheduleEventInfo::kUtcTimes) + (m_end - occurrence.endUtc);
    } else if (info.StartIn(CScheduleEventInfo::kUtcTimes) != occurrence.startUtc) {
        // The same shift in local seconds. It is skipped when the copy begins at the occurrence,
        // as the dropped times then fit as they are.
        moved.m_start = info.GetStart() + (m_start - occurrence.start);
        moved.m_end = info.GetEnd() + (m_end - occurrence.end);
    }
    moved.Apply(copy);
}

// ---- the frame's operations ----

IEventEditors& CMainFrame::GetEventEditors()
{
    if (!m_editors)
        m_editors = std::make_shared<CNoEventEditors>();
    return *m_editors;
}

bool CMainFrame::CanEditEventPart(uint32_t selector, const CScheduleEvent& event, int32_t actingID)
{
    // An event in reconcile state 7 takes no edits, whatever rights the acting name has.
    if (event.GetReconcileState() == 7)
        return false;
    CScheduleName* owner = event.GetOwner();
    if (owner == nullptr)
        return true;
    TAutoPtr<CScheduleName> acting;
    acting.Reset(m_app.GetScheduleServer()->GetName(actingID));
    // Without a loaded acting name there is nobody to look up a slip for, so the edit is refused.
    if (!acting)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    owner->GetPermissionSlipFor(*acting, slip);
    if (!slip)
        return false;
    switch (selector) {
    // Selector 0 asks whether any part at all may be edited; EditEvent uses the answer to open its
    // dialog for editing or read-only.
    case 0: return slip->CanEditAnyEventPart();
    case 0x20: return slip->CanEditEventTime();
    case 0x20000: return slip->CanEditEventTitle();
    case 0x40000: return slip->CanEditEventNames();
    case 0x80000: return slip->CanEditEventLabel();
    case 0x100000: return slip->CanEditEventKeyword();
    case 0x200000: return slip->CanEditEventAgenda();
    case 0x400000: return slip->CanEditEventWebLink();
    case 0x800000: return slip->CanEditEventContacts();
    case 0x1000000: return slip->CanEditEventCustomFields();
    default: return true;
    }
}

void CMainFrame::RefreshEvent(CScheduleName& acting, CScheduleEvent& event)
{
    const std::string server = ServerOf(acting);
    // Without a connection the event is used as it stands. This test also comes before the lookup
    // below, whose result is used without a null check.
    if (!m_app.IsServerConnected(server))
        return;
    m_app.FindContactedServer(server)->GetRemoteServer()->CheckEventForUpdates(event);
}

int CMainFrame::AskEditScope(CScheduleEvent& event, const CEventOccurance& occurrence)
{
    int scope = GetEventEditors().AskRecurEdit();
    // Splitting at the first occurrence would leave a series with nothing in it, so the whole
    // series is edited in place instead.
    if (scope == kScopeFuture && IsFirstOccurrence(event, occurrence))
        scope = kScopeAll;
    return scope;
}

int CMainFrame::RunEventDialog(CEventDialog& dialog)
{
    GetEventEditors().GetWorkingDay(dialog.dayStart, dialog.dayEnd);
    // The frame's flag is up just while the dialog runs, and callers get the plain dialog result.
    // The event dialogs of this frame are all run through here, so the flag and the working day
    // are handled in one place.
    SetModalEventDialog(true);
    const int result = dialog.DoModal();
    SetModalEventDialog(false);
    return result;
}

void CMainFrame::AddSplitCopy(CScheduleName& acting, CScheduleEvent& copy, CEventDialog& dialog)
{
    // The split may have begun the later ones before the occurrence shown,
    // at the series' place in the rule (a skipped hour moved the occurrence
    // off the series' time of day, or it stands on the 28 February of a
    // yearly 29th or the day after a skipped date): they keep that
    // beginning, moved as the start moved, and their last occurrence where
    // the until was left as it came.
    CScheduleEventInfo& info = copy.GetInfo();
    const int64_t begun = info.StartIn(CScheduleEventInfo::kUtcTimes);
    // The beginning is compared with the start the dialog was opened at, so a start typed later in
    // the dialog does not count as a difference here.
    const bool earlier = info.IsRecurring() && begun != dialog.openedStartUtc;
    // This and the next three values are read before SaveToEvent, which overwrites the copy's
    // times and rule with those of the dialog.
    const std::vector<int64_t> leftOut = DaysLeftOutBefore(info, UtcToLocalSeconds(dialog.openedStartUtc));
    const int64_t untilBefore = info.GetRecurrence().GetUntil();
    // Stays 0, for "nothing to keep", unless the copy begins earlier and its series has an end.
    const int64_t lastBefore = earlier && untilBefore != 0 ? info.LastInstanceStart() : 0;
    const CRecurringInfo ruleBefore = info.GetRecurrence();
    dialog.SaveToEvent(copy);
    // Asked again because the dialog may have turned the recurrence off; a one-time event simply
    // keeps the dialog's times.
    if (earlier && info.IsRecurring()) {
        const int64_t startAfter = info.StartIn(CScheduleEventInfo::kUtcTimes);
        // The length is what the dialog saved, so a changed duration applies to the later
        // occurrences too.
        const int64_t length = info.EndIn(CScheduleEventInfo::kUtcTimes) - startAfter;
        // Untouched, the later ones begin where the split began them, or, when
        // the rule was changed so that it no longer reaches the occurrence from
        // there, on the latest day before from which it does.
        if (dialog.StartMoved() || !BeginBefore(info, begun, dialog.openedStartUtc, leftOut)) {
            // A moved start carries the series' beginning along under the rule as it was before
            // the dialog, since the distance between beginning and occurrence belongs to that
            // rule.
            const int64_t start =
                dialog.StartMoved() ? MovedSeriesStart(ruleBefore, begun, dialog.openedStartUtc, startAfter) : begun;
            info.SetTimesAt(start, start + length);
            LeaveOut(info.GetRecurrence(), leftOut);
        }
        // An until the user changed is a choice of its own and stays; only an unchanged one is
        // adjusted so that the last occurrence is not lost or gained.
        if (lastBefore != 0 && dialog.recurrence.GetUntil() == untilBefore)
            info.KeepLastInstance(dialog.StartMoved() ? begun : info.StartIn(CScheduleEventInfo::kUtcTimes),
                                  lastBefore);
    }
    StampEdit(copy, acting);
    // The event is added before the reminder is rebuilt, so that the reminder is made from the
    // event as it was added.
    m_app.AddEvent(ServerOf(acting), acting.GetID(), copy, true);
    if (dialog.alarm) {
        dialog.alarm->RebuildRecipients(copy, true);
        m_app.SaveAlarm(*dialog.alarm);
    }
}

void CMainFrame::SaveEditedEvent(CScheduleName& acting, CScheduleEvent& cached, CEventDialog& dialog)
{
    const std::string server = ServerOf(acting);
    IScheduleServer& service = *m_app.GetScheduleServer();
    // The dialog's values go into the instance the caller has just loaded from the cache, not into
    // the one the dialog was opened on.
    dialog.SaveToEvent(cached);
    StampEdit(cached, acting);
    m_app.UpdateEvent(server, acting.GetID(), cached, true);
    CAlarm* alarm = dialog.alarm.get();
    if (alarm == nullptr)
        return;
    switch (alarm->PendingAction) {
    case CAlarm::PA_Update:
    case CAlarm::PA_Edited: {
        TAutoPtr<CAlarm> stored;
        // Id 0 marks a reminder that was never stored, so it is not looked up.
        stored.Reset(alarm->GetID() != 0 ? service.GetAlarm(alarm->GetID()) : nullptr);
        if (stored) {
            // The recipients are rebuilt from the saved event, whose times and names may have
            // changed in the dialog.
            alarm->RebuildRecipients(cached, true);
            m_app.StoreAlarm(*alarm);
        } else {
            // The reminder disappeared while the dialog was open: it is not brought back, and the
            // event's mark is cleared and stored so that it does not point at nothing.
            cached.SetReminderMark(acting.GetID(), 0);
            m_app.UpdateEvent(server, acting.GetID(), cached, false);
        }
        break;
    }
    case CAlarm::PA_Remove:
        cached.SetReminderMark(acting.GetID(), 0);
        m_app.DeleteAlarm(*alarm);
        break;
    // Whatever is not an update or a removal is saved as a reminder for the event just stored.
    default:
        alarm->RebuildRecipients(cached, true);
        m_app.SaveAlarm(*alarm);
        break;
    }
}

void CMainFrame::SaveReminderOnly(CScheduleEvent& event, CEventDialog& dialog)
{
    // The dialog must hold a reminder; both callers test for it before they come here.
    CAlarm& alarm = *dialog.alarm;
    // The reminder is stored only when its marks could be stored on the event, so the two do not
    // come apart.
    if (m_app.StoreReminderMarks(event, &alarm))
        m_app.StoreAlarm(alarm);
}

void CMainFrame::EditEvent(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence,
                           bool forceSave, int presetScope, CWnd* parent)
{
    const int32_t actingID = acting.GetID();
    const std::string server = ServerOf(acting);
    // Without the right the dialog still opens, read-only; the scope question and the refresh are
    // then left out.
    const bool canEdit = CanEditEventPart(0, event, actingID);
    int scope = presetScope != 0 ? presetScope : kScopeAll;
    // Contacts dropped on the event are linked pending the dialog's OK; the
    // event may be the cache's own instance, so any other way out takes the
    // links back.
    const auto takeBackPendingContacts = [&event] {
        for (int32_t id : event.GetAddedContacts())
            event.GetLinkedContacts().Remove(id);
        event.GetAddedContacts().clear();
    };
    if (canEdit) {
        // A preset scope means the user has already answered, as after a drop that MoveEvent
        // passes on here.
        if (event.GetInfo().IsRecurring() && presetScope == 0) {
            scope = AskEditScope(event, occurrence);
            if (scope == kScopeCancel) {
                takeBackPendingContacts();
                return;
            }
        }
        // Refreshed ahead of Setup, so that the dialog loads the server's latest state.
        RefreshEvent(acting, event);
    }
    std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(parent != nullptr ? parent : this);
    if (!dialog) {
        takeBackPendingContacts();
        return;
    }
    dialog->Setup(EDM_Edit, &event, server, OccurrenceScopeOf(scope), !canEdit);
    // For one or the later occurrences the fields loaded by Setup are replaced with the times of
    // the occurrence.
    if (IsSplitScope(scope))
        ShowOccurrence(*dialog, event, occurrence, scope);
    const int result = RunEventDialog(*dialog);
    if (result == IDCANCEL) {
        takeBackPendingContacts();
        return;
    }
    if (result == kEventDialogDelete) {
        // The scope chosen for the edit also holds for the deletion, and no second confirmation is
        // asked.
        DeleteEvent(acting, event.GetID(), occurrence, scope, false);
        return;
    }
    if (result != IDOK) {
        takeBackPendingContacts();
        return;
    }
    IScheduleServer& service = *m_app.GetScheduleServer();
    // forceSave makes OK store the event even if no field was touched, for callers that changed it
    // before the dialog opened.
    if (canEdit && (dialog->changed || forceSave)) {
        TAutoPtr<CScheduleEvent> cached;
        // Loaded anew because the dialog may have been open for some time; if the event has gone
        // meanwhile, nothing is stored.
        cached.Reset(service.GetEvent(event.GetID()));
        if (!cached)
            return;
        if (IsSplitScope(scope)) {
            TAutoPtr<CScheduleEvent> copy;
            // With every name taken off, no copy is asked for: the occurrences are only cut out of
            // the series, as DeleteEvent does it.
            copy.Reset(m_app.SplitRecurringEvent(server, actingID, *cached, occurrence, !dialog->names.empty(),
                                                 scope == kScopeFuture));
            if (copy)
                AddSplitCopy(acting, *copy, *dialog);
        } else if (dialog->names.empty()) {
            // An event without attendees is not kept, so an OK with an empty name list deletes it.
            m_app.DeleteEvent(server, actingID, *cached);
        } else {
            SaveEditedEvent(acting, *cached, *dialog);
        }
        return;
    }
    // Reached when the event itself is not stored, which includes the read-only dialog: a reminder
    // can be changed without the right to edit the event.
    if (dialog->alarmChanged && dialog->alarm)
        SaveReminderOnly(event, *dialog);
}

int32_t CMainFrame::NewEvent(CScheduleName& owner, const CIDList& names, const CIDList& contacts, bool keepSpan,
                             int64_t start, int64_t end, int dialogMode, const CRecurringInfo* recurrence)
{
    std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(this);
    if (!dialog)
        return 0;
    const std::string server = ServerOf(owner);
    // No event is given, so Setup loads no fields and the values below are not overwritten.
    dialog->Setup(dialogMode, nullptr, server, OS_All, false);
    dialog->names = names;
    dialog->contacts = contacts;
    dialog->start = start;
    dialog->end = end;
    dialog->agenda.clear();
    dialog->labelText = dialog->keywordText = LoadStringResource(33453);
    dialog->scheduledBy = owner.GetUser().GetName();
    dialog->SetOwnerName(&owner);
    // A rule handed in comes first; otherwise a span is turned into a rule, unless the caller
    // wants it kept as one long event.
    if (recurrence != nullptr) {
        dialog->recurrence = *recurrence;
    } else if (!keepSpan) {
        // A span over several days becomes a weekly series of those days.
        MakeWeeklySpanRule(start, end, dialog->recurrence, dialog->end);
    }
    // A cancelled dialog and an event without names both give 0, and nothing has been stored by
    // then.
    if (RunEventDialog(*dialog) != IDOK || dialog->names.empty())
        return 0;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    dialog->SaveToEvent(*event);
    event->SetOwner(&owner);
    event->SetLastModifiedBy(&owner);
    m_app.AddEvent(server, owner.GetID(), *event, false);
    if (dialog->alarm) {
        dialog->alarm->RebuildRecipients(*event, true);
        m_app.SaveAlarm(*dialog->alarm);
    }
    // Read after AddEvent, so the caller gets the id of the event as it was added.
    return event->GetID();
}

int32_t CMainFrame::DuplicateEvent(CScheduleName& owner, const CScheduleEvent& source, int64_t start, int64_t end)
{
    std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(this);
    if (!dialog)
        return 0;
    const std::string server = ServerOf(owner);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    event->CopyScheduleFrom(source, false);
    event->SetOwner(&owner);
    // The local times are matched to the occurrence's instants, so a duplicate of an occurrence in
    // a repeated hour stays in the same copy of it.
    const RecurInstance at = source.GetInfo().OccurrenceAt(start, end);
    event->GetInfo().SetTimesAt(at.startUtc, at.endUtc);
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    // The duplicate is a one-time event. Until and exception dates are cleared as well, so none
    // are left over if the user makes it recurring in the dialog.
    rule.SetType(CRecurringInfo::none);
    rule.SetUntil(0);
    rule.GetExceptionDates().clear();
    // Setup comes last because it loads the fields from the event, which must already have its new
    // times and rule.
    dialog->Setup(EDM_New, event.get(), server, OS_All, false);
    if (RunEventDialog(*dialog) != IDOK || dialog->names.empty())
        return 0;
    dialog->SaveToEvent(*event);
    event->SetLastModifiedBy(&owner);
    m_app.AddEvent(server, owner.GetID(), *event, false);
    if (dialog->alarm) {
        dialog->alarm->RebuildRecipients(*event, true);
        m_app.SaveAlarm(*dialog->alarm);
    }
    return event->GetID();
}

void CMainFrame::DeleteEvent(CScheduleName& acting, int32_t eventID, const CEventOccurance& occurrence,
                             int presetScope, bool confirm)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(m_app.GetScheduleServer()->GetEvent(eventID));
    if (!event)
        return;
    CScheduleName* owner = event->GetOwner();
    TAutoPtr<CPermissionSlip> slip;
    if (owner != nullptr)
        owner->GetPermissionSlipFor(acting, slip);
    // The slip stays empty when the event has no owner, so such an event is refused here too and
    // the message uses "unknown user".
    if (!slip || !slip->CanDeleteEvents()) {
        const std::string who = owner != nullptr ? std::string(owner->GetUser().GetName()) : "unknown user";
        AfxMessageBox(FormatText(LoadStringResource(33295), {who}), MB_ICONSTOP);
        return;
    }
    int scope = presetScope != 0 ? presetScope : kScopeAll;
    // The question is put only for a recurring event, a known occurrence and no scope set
    // beforehand; in the other cases the scope is already settled.
    if (event->GetInfo().IsRecurring() && !occurrence.IsEmpty() && presetScope == 0) {
        scope = GetEventEditors().AskRecurDelete();
        if (scope == kScopeCancel)
            return;
    }
    // This and the later occurrences from the first one on are all of them.
    if (scope == kScopeFuture && IsFirstOccurrence(*event, occurrence))
        scope = kScopeAll;
    if (confirm && AfxMessageBox(LoadStringResource(33292), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const std::string server = ServerOf(acting);
    if (IsSplitScope(scope)) {
        // Refreshed before the split, so the occurrence is cut from the series as the server has
        // it now.
        RefreshEvent(acting, *event);
        TAutoPtr<CScheduleEvent> none;
        // The fifth argument, false, asks for no copy: the occurrences leave the series and
        // nothing takes their place.
        none.Reset(m_app.SplitRecurringEvent(server, acting.GetID(), *event, occurrence, false,
                                             scope == kScopeFuture));
        return;
    }
    m_app.DeleteEvent(server, acting.GetID(), *event);
}

void CMainFrame::MoveEvent(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence,
                           int64_t newStart, int64_t newEnd, int32_t removedName, int32_t addedName)
{
    // Dropped back where it was, under the same name: there is nothing to do, and neither the
    // server nor the user is asked. Two zero ids also count as the same name.
    if (!occurrence.IsEmpty() && newStart == occurrence.start && newEnd == occurrence.end &&
        removedName == addedName)
        return;
    RefreshEvent(acting, event);
    if (!event.GetInfo().IsRecurring()) {
        const CScheduleEventInfo& info = event.GetInfo();
        // A one-time event serves as its own occurrence, so DroppedMove can compare the drop with
        // the event's times and instants.
        const CEventOccurance own{info.GetStart(), info.GetEnd(), true, info.StartIn(CScheduleEventInfo::kUtcTimes),
                                  info.EndIn(CScheduleEventInfo::kUtcTimes)};
        MoveConflictChecker checker = DroppedMove(own, newStart, newEnd, removedName, addedName);
        CheckDoubleBookings(checker, acting, event, {}, false);
        return;
    }
    // Without an occurrence the event's own times stand in; the comparisons and differences below
    // all need a starting point.
    const CEventOccurance reference = OccurrenceIn(
        event, occurrence.IsEmpty() ? CEventOccurance{event.GetInfo().GetStart(), event.GetInfo().GetEnd()} : occurrence);
    int scope = GetEventEditors().AskRecurDrop();
    if (scope == kScopeCancel)
        return;
    if (scope == kScopeFuture && IsFirstOccurrence(event, reference))
        scope = kScopeAll;
    // A non-yearly series dropped on another day of the month is not moved directly: the user is
    // told and the event dialog opens, where the rule can be set to suit the new day.
    if ((scope == kScopeAll || scope == kScopeFuture) &&
        event.GetInfo().GetRecurrence().GetType() != CRecurringInfo::yearly &&
        DayOfMonth(newStart) != DayOfMonth(reference.start)) {
        CaptionedMessageBox(LoadStringResource(33310), LoadStringResource(33311), MB_ICONWARNING);
        // The scope goes along, so the dialog does not ask for it a second time.
        EditEvent(acting, event, occurrence, false, scope, this);
        return;
    }
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(m_app.GetScheduleServer()->GetEvent(event.GetID()));
    if (!cached)
        return;
    if (scope == kScopeThis || scope == kScopeFuture) {
        // Times are compared with the occurrence that was dragged, not with the beginning of the
        // series.
        MoveConflictChecker checker = DroppedMove(reference, newStart, newEnd, removedName, addedName);
        CheckDoubleBookings(checker, acting, *cached, reference, scope == kScopeFuture);
        return;
    }
    // The series moves on its own rule's clock as the occurrence moved from
    // its place in the rule; the length changes as the dropped one's did.
    const CScheduleEventInfo& info = event.GetInfo();
    const int64_t startUtc = info.StartIn(CScheduleEventInfo::kUtcTimes);
    const int64_t seriesStart =
        MovedSeriesStart(info.GetRecurrence(), startUtc, reference.startUtc, DroppedInstant(reference.startUtc, newStart));
    // The series keeps its own length plus the change made by the drop: an occurrence stretched
    // from 3600 to 5400 seconds adds 1800. A plain move adds 0.
    const int64_t seriesEnd = seriesStart + (info.EndIn(CScheduleEventInfo::kUtcTimes) - startUtc) +
                              ((newEnd - newStart) - (reference.end - reference.start));
    MoveConflictChecker checker(MoveConflictChecker::kAtInstants, seriesStart, seriesEnd, removedName, addedName);
    // The empty occurrence stands for the whole series, which is then changed in place and not
    // split.
    CheckDoubleBookings(checker, acting, *cached, {}, false);
}

// The common beginning of the single-part editors: right, scope, refresh. Callers must first leave
// on kScopeCancel and then look at canEdit, because without the right the scope comes back as
// kScopeAll and the editor only shows the part.
int CMainFrame::OpenPartEditor(uint32_t selector, CScheduleName& acting, CScheduleEvent& event,
                               const CEventOccurance& occurrence, bool& canEdit)
{
    canEdit = CanEditEventPart(selector, event, acting.GetID());
    int scope = kScopeAll;
    if (!canEdit)
        return scope;
    if (event.GetInfo().IsRecurring()) {
        scope = AskEditScope(event, occurrence);
        // A cancelled question ends here, before the server is asked for updates.
        if (scope == kScopeCancel)
            return scope;
    }
    RefreshEvent(acting, event);
    return scope;
}

void CMainFrame::EditEventAttendees(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence)
{
    bool canEdit = false;
    const int scope = OpenPartEditor(0x40000, acting, event, occurrence, canEdit);
    if (scope == kScopeCancel)
        return;
    if (!canEdit) {
        GetEventEditors().ShowAttendees(event);
        return;
    }
    // The editor works on a copy of the list; the event is not touched until the double-booking
    // check has let the change through.
    CIDList names = event.GetAttendees();
    const int32_t ownerID = event.GetOwner() != nullptr ? event.GetOwner()->GetID() : 0;
    if (!GetEventEditors().EditAttendees(ServerOf(acting), ownerID, names).changed)
        return;
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(m_app.GetScheduleServer()->GetEvent(event.GetID()));
    if (!cached)
        return;
    EditAttendeesConflictChecker checker(names);
    // The occurrence is passed on only when the series is to be split; an empty one makes the
    // check change the whole event.
    CheckDoubleBookings(checker, acting, *cached, IsSplitScope(scope) ? occurrence : CEventOccurance{},
                        scope == kScopeFuture);
}

void CMainFrame::EditEventRecurring(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence)
{
    bool canEdit = false;
    const int scope = OpenPartEditor(0x20, acting, event, occurrence, canEdit);
    if (scope == kScopeCancel)
        return;
    // A one-time event starts from a fresh rule, so that remains of an unused rule do not show in
    // the editor.
    CRecurringInfo rule = event.GetInfo().IsRecurring() ? event.GetInfo().GetRecurrence() : CRecurringInfo();
    // A single occurrence taken out of its series starts as not recurring, and the editor may give
    // it a rule of its own.
    if (scope == kScopeThis)
        rule.SetType(CRecurringInfo::none);
    // The editor is shown even without the right, but what it returns is then dropped.
    if (!GetEventEditors().EditRecurrence(rule, event.GetInfo().GetStart(), !canEdit).changed || !canEdit)
        return;
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(m_app.GetScheduleServer()->GetEvent(event.GetID()));
    if (!cached)
        return;
    EditRecurringConflictChecker checker(rule);
    CheckDoubleBookings(checker, acting, *cached, IsSplitScope(scope) ? occurrence : CEventOccurance{},
                        scope == kScopeFuture);
}

// The edit comes as a function and is applied to the event loaded at this moment, so only the
// edited part is overwritten and changes that arrived while the editor was open are kept.
void CMainFrame::SavePartEdit(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence,
                              int scope, const std::function<void(CScheduleEvent&)>& change)
{
    const std::string server = ServerOf(acting);
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(m_app.GetScheduleServer()->GetEvent(event.GetID()));
    if (!cached)
        return;
    if (IsSplitScope(scope)) {
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(m_app.SplitRecurringEvent(server, acting.GetID(), *cached, occurrence, true,
                                             scope == kScopeFuture));
        if (!copy)
            return;
        // Applied to the split copy before it is added, so it is stored once with the new part and
        // the series keeps the old one.
        change(*copy);
        m_app.AddEvent(server, acting.GetID(), *copy, true);
        return;
    }
    change(*cached);
    StampEdit(*cached, acting);
    m_app.UpdateEvent(server, acting.GetID(), *cached, true);
}

void CMainFrame::EditEventAgenda(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence)
{
    bool canEdit = false;
    const int scope = OpenPartEditor(0x200000, acting, event, occurrence, canEdit);
    if (scope == kScopeCancel)
        return;
    std::string text = event.GetAgendaText();
    if (!GetEventEditors().EditAgenda(text, event.GetInfo().GetTitle(), !canEdit).changed || !canEdit)
        return;
    // The text is captured by reference, which holds because SavePartEdit calls the function
    // before it returns.
    SavePartEdit(acting, event, occurrence, scope, [&](CScheduleEvent& target) { target.SetAgendaText(text); });
}

void CMainFrame::EditEventLink(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence)
{
    bool canEdit = false;
    const int scope = OpenPartEditor(0x400000, acting, event, occurrence, canEdit);
    if (scope == kScopeCancel)
        return;
    std::string link = event.GetInfo().GetWebLink();
    if (!GetEventEditors().EditWebLink(link, !canEdit).changed || !canEdit)
        return;
    // Blanks and tabs around the link are cut: "  page " has its first letter at 2 and its last at
    // 5, which leaves 5 - 2 + 1 = 4 characters.
    const size_t first = link.find_first_not_of(" \t");
    const size_t last = link.find_last_not_of(" \t");
    // A link of nothing but blanks becomes empty; substr would throw for the "not found" position.
    link = first == std::string::npos ? std::string() : link.substr(first, last - first + 1);
    SavePartEdit(acting, event, occurrence, scope,
                 [&](CScheduleEvent& target) { target.GetInfo().SetWebLink(link); });
}

// The change waits in the checker and runs through three stages: the series must not overlap
// itself, the server is asked about double bookings where that matters, and the change is stored
// with or without the dialog. An empty occurrence means the whole event. False means it was given
// up before anything was stored.
bool CMainFrame::CheckDoubleBookings(CConflictChecker& checker, CScheduleName& acting, CScheduleEvent& event,
                                     const CEventOccurance& given, bool future)
{
    const CEventOccurance occurrence = OccurrenceIn(event, given);
    const bool withOccurrence = !occurrence.IsEmpty();
    const int32_t actingID = acting.GetID();
    const std::string server = ServerOf(acting);
    IScheduleServer& service = *m_app.GetScheduleServer();

    // A series whose changed occurrences would run into the next one.
    if (event.GetInfo().IsRecurring() && (!withOccurrence || future)) {
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(new CScheduleEvent());
        copy->CopyScheduleFrom(event, false);
        // The trial begins at the occurrence, because the earlier ones do not change.
        if (withOccurrence)
            copy->GetInfo().SetTimesAt(occurrence.startUtc, occurrence.endUtc);
        checker.Apply(*copy);
        const CScheduleEventInfo& info = copy->GetInfo();
        const CRecurringInfo& rule = info.GetRecurrence();
        // An until of 0 means the series has no end.
        const int64_t limit = rule.GetUntil() > 0 ? rule.GetUntil() : CRecurringInfo::kNoLimit;
        RecurInstance next;
        // The next instance is sought from just after the changed end. A daily event stretched to
        // 25 hours ends 90000 seconds after its start, while the next one starts at 86400, so it
        // is refused. An end that just touches the next start is refused as well.
        if (info.IsRecurring() &&
            info.GetInstances(CDateTime(info.GetEnd() + 1), CDateTime(limit), next) &&
            next.startUtc > info.StartIn(CScheduleEventInfo::kUtcTimes) &&
            info.EndIn(CScheduleEventInfo::kUtcTimes) >= next.startUtc) {
            AfxMessageBox(LoadStringResource(391), MB_ICONINFORMATION);
            return false;
        }
    }

    bool needed = false;
    // Without a connection there is no one to ask, and the change goes straight to being stored.
    if (m_app.IsServerConnected(server)) {
        needed = !event.GetLinkedContacts().empty();
        // One attendee who calls for the question settles it, so the loop ends there.
        for (size_t index = 0; !needed && index < event.GetAttendees().size(); ++index) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service.GetName(event.GetAttendees()[index]));
            TAutoPtr<CPermissionSlip> slip;
            if (name)
                slip.Reset(m_app.GetPermissionSlip(*name, acting));
            // The question is spared only if every attendee has a slip with both answers true; a
            // missing slip counts as a reason to ask.
            needed = !slip || !slip->IsDoubleBookingFree() || !slip->CanDoubleBook();
        }
    }

    if (needed) {
        // The candidate is the event as it would become, the reference is what stands now; the
        // query gets both.
        TAutoPtr<CScheduleEvent> candidate;
        candidate.Reset(new CScheduleEvent());
        TAutoPtr<CScheduleEvent> reference;
        bool otherOccurrences = false;
        if (withOccurrence) {
            candidate->CopyScheduleFrom(event, false);
            candidate->GetInfo().SetTimesAt(occurrence.startUtc, occurrence.endUtc);
            // A single occurrence is checked as a one-time event, so its former series does not
            // repeat in the candidate.
            if (!future)
                candidate->GetInfo().GetRecurrence().SetType(CRecurringInfo::none);
            reference = OccurrenceCopy(event, occurrence, true);
            // Set only when one occurrence leaves its series, as the rest of the series then still
            // stands beside it.
            otherOccurrences = !future;
        } else {
            candidate->CopyScheduleFrom(event, true);
            // The whole event keeps its unique id and its id, so the candidate is still recognised
            // as the same event.
            candidate->GetInfo().SetUniqueID(event.GetInfo().GetUniqueID());
            candidate->SetID(event.GetID());
            reference = &event;
        }
        // The revision shows the event's own creation and last edit.
        candidate->GetInfo().CopyStampsFrom(event.GetInfo());
        // Applied after the copying and the setting of times, which would otherwise overwrite the
        // change.
        checker.Apply(*candidate);
        std::vector<std::string> lines;
        CIDList blocked;
        // A query that does not go through ends the operation with nothing stored.
        if (!QueryDoubleBookings(server, *candidate, reference.get(), otherOccurrences, lines, blocked))
            return false;
        // No conflicts reported: the change is stored further down as if there had been no
        // question.
        if (!lines.empty()) {
            std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(this);
            if (!dialog)
                return false;
            const int dialogScope = future ? OS_Future : withOccurrence ? OS_This : OS_All;
            // Setup loads the fields from the changed candidate; SetEvent below then puts the
            // unchanged event behind them without reloading.
            dialog->Setup(EDM_EditAfterConflicts, candidate.get(), server, dialogScope, false);
            if (withOccurrence) {
                TAutoPtr<CScheduleEvent> copy = OccurrenceCopy(event, occurrence, true);
                dialog->SetEvent(copy.get());
            } else {
                dialog->SetEvent(&event);
            }
            dialog->SetDoubleBookings(lines, blocked);
            if (RunEventDialog(*dialog) != IDOK)
                return false;
            if (withOccurrence) {
                TAutoPtr<CScheduleEvent> copy;
                // The series is split only after the OK, so leaving the dialog by any other way
                // has changed nothing.
                copy.Reset(m_app.SplitRecurringEvent(server, actingID, event, occurrence, true, future));
                if (!copy)
                    return true;
                // The dialog shows the change made; OK'd as shown, the copy
                // takes it as without the question.
                if (!checker.KeepsTimes())
                    checker.ApplyToSplit(*copy, occurrence);
                // The move is already in the copy at this point. AddSplitCopy compares its
                // beginning with the start the dialog opened at, which was the moved one.
                AddSplitCopy(acting, *copy, *dialog);
                return true;
            }
            dialog->SaveToEvent(event);
            StampEdit(event, acting);
            m_app.UpdateEvent(server, actingID, event, true);
            if (dialog->alarm) {
                dialog->alarm->RebuildRecipients(event, true);
                m_app.StoreAlarm(*dialog->alarm);
            }
            return true;
        }
    }

    // The change is stored as it is.
    if (withOccurrence) {
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(m_app.SplitRecurringEvent(server, actingID, event, occurrence, true, future));
        if (!copy)
            return true;
        // ApplyToSplit, not Apply: the copy may begin before the occurrence, and the change has to
        // be carried over to that beginning.
        checker.ApplyToSplit(*copy, occurrence);
        m_app.AddEvent(server, actingID, *copy, true);
        int32_t alarmID = 0;
        // The reminder of the split copy is brought to its new time, provided the copy is marked
        // for one and it can be found.
        if (copy->HasReminderMark(actingID) && service.GetAlarmIDByItemAndName(copy->GetID(), actingID, alarmID)) {
            TAutoPtr<CAlarm> alarm;
            alarm.Reset(service.GetAlarm(alarmID));
            if (alarm) {
                alarm->RebuildRecipients(*copy, true);
                m_app.SaveAlarm(*alarm);
            }
        }
        return true;
    }
    checker.Apply(event);
    StampEdit(event, acting);
    // The reminder is looked up whether or not the event is marked for it: a
    // mark lost on the way (a server's copy taken without it) must not leave
    // the reminder at the old time; rebuilt from it, the mark is back.
    int32_t alarmID = 0;
    TAutoPtr<CAlarm> alarm;
    if (service.GetAlarmIDByItemAndName(event.GetID(), actingID, alarmID))
        alarm.Reset(service.GetAlarm(alarmID));
    if (alarm) {
        alarm->RebuildRecipients(event, true);
        // The marks go on before the event is stored. A rebuild can end with the reminder due for
        // removal; the event then gets no mark, and StoreAlarm still receives the reminder.
        event.UpdateReminderMarks(alarm->PendingAction == CAlarm::PA_Remove ? nullptr : alarm.get());
        m_app.UpdateEvent(server, actingID, event, true);
        m_app.StoreAlarm(*alarm);
        return true;
    }
    // No reminder was found, so a mark that is still there is out of date and goes before the
    // event is stored.
    if (event.HasReminderMark(actingID))
        event.SetReminderMark(actingID, 0);
    event.UpdateReminderMarks(nullptr);
    m_app.UpdateEvent(server, actingID, event, true);
    return true;
}

void CMainFrame::EditEventContacts(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence)
{
    bool canEdit = false;
    const int scope = OpenPartEditor(0x800000, acting, event, occurrence, canEdit);
    if (scope == kScopeCancel)
        return;
    CIDList linked = event.GetLinkedContacts();
    if (!GetEventEditors().EditLinkedContacts(linked, nullptr, !canEdit).changed || !canEdit)
        return;
    // A split copy only needs the new list; the record of unlinked and linked contacts is kept for
    // the event that is changed in place.
    if (IsSplitScope(scope)) {
        SavePartEdit(acting, event, occurrence, scope,
                     [&](CScheduleEvent& target) { target.GetLinkedContacts() = linked; });
        return;
    }
    // The application relinks the contacts on their server from the lists
    // of those unlinked and linked since the event was loaded.
    SavePartEdit(acting, event, occurrence, scope, [&](CScheduleEvent& target) {
        CIDList& removed = target.GetRemovedContacts();
        // All contacts linked so far are first noted as removed, and each one still linked is then
        // taken off that list again. From links 1 and 2 to links 2 and 3, this leaves 1 as removed
        // and 3 as added.
        removed.Append(target.GetLinkedContacts());
        target.GetLinkedContacts() = linked;
        for (int32_t id : linked) {
            // A contact found among the removed ones was linked before and is not new, so it is
            // not added either; the second test keeps an id from being noted twice.
            if (!removed.Remove(id) && !target.GetAddedContacts().Contains(id))
                target.GetAddedContacts().Add(id);
        }
    });
}

void CMainFrame::EditEventReminder(CScheduleName& acting, CAlarm& reminder, CScheduleEvent& event,
                                   const CEventOccurance& occurrence)
{
    const int32_t actingID = acting.GetID();
    const std::string server = ServerOf(acting);
    IScheduleServer& service = *m_app.GetScheduleServer();
    // Without the right to edit the event no scope is asked and the reminder is set for the whole
    // event.
    bool canEdit = CanEditEventPart(0, event, actingID);
    int scope = kScopeAll;
    if (canEdit && !occurrence.IsEmpty()) {
        if (event.GetInfo().IsRecurring()) {
            scope = AskEditScope(event, occurrence);
            if (scope == kScopeCancel)
                return;
        }
        RefreshEvent(acting, event);
    }
    const bool split = IsSplitScope(scope);
    TAutoPtr<CScheduleEvent> working;
    TAutoPtr<CAlarm> workingReminder;
    // The split works on copies: the reminder passed in belongs to the series and must keep its
    // settings when only some occurrences get another one.
    if (split) {
        working = OccurrenceCopy(event, occurrence, false);
        workingReminder.Reset(new CAlarm());
        workingReminder->AdvanceNotice = reminder.AdvanceNotice;
        workingReminder->DisplayAlarm = reminder.DisplayAlarm;
        workingReminder->SendAlarm = reminder.SendAlarm;
        workingReminder->SoundAlarm = reminder.SoundAlarm;
        workingReminder->SoundToPlay = reminder.SoundToPlay;
        workingReminder->RebuildRecipients(*working, true);
    }
    // From here on both cases use the same two references, and only the storing at the end tells
    // them apart.
    CScheduleEvent& target = split ? *working : event;
    CAlarm& alarm = split ? *workingReminder : reminder;
    // The occurrence is split off the series as the cache holds it when the
    // dialog closes: a poll may have brought another's change meanwhile.
    const auto splitStored = [&] {
        TAutoPtr<CScheduleEvent> stored;
        TAutoPtr<CScheduleEvent> copy;
        stored.Reset(service.GetEvent(event.GetID()));
        // Stays empty when the event has left the cache; both users of the result test for that.
        if (stored)
            copy.Reset(m_app.SplitRecurringEvent(server, actingID, *stored, occurrence, true, scope == kScopeFuture));
        return copy;
    };

    CIDList reminded;
    CIDList offered;
    for (int32_t id : target.GetAttendees()) {
        // Others already marked for a reminder are listed apart. The acting name goes through the
        // test of rights even when marked, and a split copy lists nobody here.
        if (!split && id != actingID && event.HasReminderMark(id)) {
            reminded.Add(id);
            continue;
        }
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        TAutoPtr<CPermissionSlip> slip;
        if (name)
            name->GetPermissionSlipFor(acting, slip);
        // Only names whose slip lets the acting name set reminders are offered.
        if (slip && slip->CanSetReminders())
            offered.Add(id);
    }
    std::unique_ptr<IReminderDialog> dialog = GetEventEditors().MakeReminderDialog(this);
    if (!dialog)
        return;
    dialog->LoadFromAlarm(alarm, reminded, offered, target.GetLinkedContacts());
    dialog->SetCaption(event.GetInfo().GetTitle());
    // The occurrence acted on where there is one (a series opened at one of
    // its days shows that day's time), else the event's own start.
    if (!occurrence.IsEmpty()) {
        const CEventOccurance at = OccurrenceIn(event, occurrence);
        dialog->SetEventStart(at.start, at.startUtc);
    } else {
        dialog->SetEventStart(target.GetInfo().GetStart(), target.GetInfo().StartIn(CScheduleEventInfo::kUtcTimes));
    }
    // The send box starts checked: the reminder exists or is being made.
    dialog->SetSendReminder(true);
    // A refused time leaves a new reminder to be added, a stored one to be
    // updated.
    const int32_t retryAction = alarm.PendingAction == CAlarm::PA_Add ? CAlarm::PA_Add : CAlarm::PA_Update;
    // The dialog comes back only after a refused time. Cancel returns with nothing stored, and a
    // break leads to the removal below the loop.
    for (;;) {
        if (dialog->DoModal() != IDOK)
            return;
        // The box cleared: the reminder goes, and nothing else of the dialog
        // is taken.
        if (!dialog->GetSendReminder())
            break;
        dialog->SaveToAlarm(alarm);
        // Kept or removed by the choices the dialog left, so that a new
        // reminder (which has none before) is kept.
        if (alarm.DisplayAlarm == 0 && alarm.SendAlarm == 0)
            break;
        alarm.RebuildRecipients(target, true);
        if (alarm.PendingAction == CAlarm::PA_Remove) {
            AfxMessageBox(LoadStringResource(33328), MB_ICONWARNING);
            // The rebuild has marked the reminder for removal; the action is set back so that
            // another try is handled like the first.
            alarm.PendingAction = retryAction;
            continue;
        }
        if (alarm.PendingAction == CAlarm::PA_Update)
            alarm.PendingAction = CAlarm::PA_Edited;
        // The sound just used is handed on only when the reminder plays one.
        if (alarm.SoundAlarm != 0)
            SetAlarmSound(alarm.SoundToPlay);
        if (!split) {
            // On the event as the cache holds it now: a poll may have
            // brought another's change while the dialog was open.
            if (m_app.StoreReminderMarks(event, &alarm))
                m_app.StoreAlarm(alarm);
            return;
        }
        // The split happens now, after the OK, so a cancelled dialog leaves the series whole.
        TAutoPtr<CScheduleEvent> copy = splitStored();
        if (!copy)
            return;
        // The marks are set before the copy is added, and the recipients are rebuilt afterwards
        // from the added event; only then is the reminder saved.
        copy->UpdateReminderMarks(&alarm);
        m_app.AddEvent(server, actingID, *copy, true);
        alarm.RebuildRecipients(*copy, true);
        m_app.SaveAlarm(alarm);
        return;
    }
    // Reached only through a break: the reminder was switched off. A null reminder takes the marks
    // off the event.
    if (!split) {
        reminder.PendingAction = CAlarm::PA_Remove;
        m_app.StoreReminderMarks(event, nullptr);
        // A reminder with id 0 was never stored, so there is nothing to remove for it.
        if (reminder.GetID() != 0)
            m_app.StoreAlarm(reminder);
        return;
    }
    // The occurrences still become an event of their own, since the choice applied to them alone;
    // the series' reminder is not touched.
    TAutoPtr<CScheduleEvent> copy = splitStored();
    if (copy)
        m_app.AddEvent(server, actingID, *copy, true);
}

void CMainFrame::EditEmailAddress(CScheduleName& name)
{
    CDLGAddress dialog(this);
    dialog.address = name.GetMailAddress();
    if (dialog.DoModal() != IDOK)
        return;
    name.SetMailAddress(dialog.address);
    const std::string server = ServerOf(name);
    // The server hears of the address only while connected; the cache is updated in either case.
    if (m_app.IsServerConnected(server))
        m_app.FindContactedServer(server)->GetRemoteServer()->SendContactAddress(name.GetUser().GetName(), dialog.address);
    m_app.GetScheduleServer()->UpdateName(name);
}

// ---- the host's event request ----

LRESULT CMainFrame::OnHostEvent(bool edit, HostEventRecord& request)
{
    OnBecomeActive();
    IScheduleServer& service = *m_app.GetScheduleServer();
    TAutoPtr<CScheduleName> acting;
    acting.Reset(m_app.GetActingName());
    if (!acting)
        return kHostEventCancelled;
    const std::string server = m_app.GetServerName();
    std::unique_ptr<CEventDialog> dialog = GetEventEditors().MakeEventDialog(this);
    if (!dialog)
        return kHostEventCancelled;
    int scope = kScopeAll;
    CEventOccurance occurrence;
    TAutoPtr<CScheduleEvent> event;
    TAutoPtr<CPermissionSlip> slip;
    bool canEdit = true;
    if (edit) {
        event.Reset(service.GetEventByUniqueID(request.uniqueID));
        if (!event)
            return kHostEventNotFound;
        if (CScheduleName* owner = event->GetOwner())
            slip.Reset(m_app.GetPermissionSlip(*owner, *acting));
        canEdit = slip && slip->CanEditAnyEventPart();
        bool ask = false;
        // A start of 0 names no occurrence, and the edit then applies to the whole event without a
        // question.
        if (request.start != 0) {
            RecurInstance instance;
            const CScheduleEventInfo& info = event->GetInfo();
            // The range is widened so that it is never empty or reversed: a start of 1000 with an
            // end of 0 searches from 1000 to 1001.
            if (info.IsRecurring() &&
                info.GetInstances(CDateTime(request.start), CDateTime(std::max(request.end, request.start) + 1),
                                  instance)) {
                occurrence = {instance.start, instance.end, true, instance.startUtc, instance.endUtc};
                ask = true;
            }
        }
        if (canEdit) {
            if (ask) {
                scope = AskEditScope(*event, occurrence);
                if (scope == kScopeCancel)
                    return kHostEventCancelled;
            }
            RefreshEvent(*acting, *event);
        }
        dialog->Setup(EDM_Edit, event.get(), acting->GetUser().GetServer(), OccurrenceScopeOf(scope), !canEdit);
        // Done before the presets below, so that the host's times replace those of the occurrence
        // and not the other way round.
        if (IsSplitScope(scope))
            ShowOccurrence(*dialog, *event, occurrence, scope);
    } else {
        dialog->Setup(EDM_New, nullptr, server, OS_All, false);
        dialog->labelText = dialog->keywordText = LoadStringResource(33453);
        dialog->scheduledBy = acting->GetUser().GetName();
        dialog->SetOwnerName(acting.get());
    }

    // Presets: for an edit each only with its right.
    auto allowed = [&](bool (CPermissionSlip::*right)() const) { return !edit || (slip && (slip.get()->*right)()); };
    // Marks the dialog as changed, so an OK stores the host's values even if the user touches
    // nothing.
    auto preset = [&] { dialog->changed = true; };
    if (!request.title.empty() && allowed(&CPermissionSlip::CanEditEventTitle)) {
        dialog->title = request.title;
        preset();
    }
    if (allowed(&CPermissionSlip::CanEditEventTime)) {
        if (request.start != 0) {
            dialog->start = request.start;
            preset();
        } else if (!edit) {
            // A new event without a start begins at today's midnight: at 14:30:05 the 52205
            // seconds since then are taken off. This default does not count as a change.
            const int64_t now = Now();
            std::tm fields{};
            CDateTime(now).ToTm(&fields);
            dialog->start = now - (fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec);
        }
        if (request.end != 0) {
            dialog->end = request.end;
            preset();
        } else if (!edit) {
            // Without an end a new event has no length until the user gives it one.
            dialog->end = dialog->start;
        }
    }
    if (!request.agenda.empty() && allowed(&CPermissionSlip::CanEditEventAgenda)) {
        dialog->agenda = request.agenda;
        preset();
    }
    if (allowed(&CPermissionSlip::CanEditEventCustomFields)) {
        if (!request.custom1.empty()) {
            dialog->custom1 = request.custom1;
            preset();
        }
        if (!request.custom2.empty()) {
            dialog->custom2 = request.custom2;
            preset();
        }
    }
    if (!request.custom1Name.empty()) {
        dialog->custom1Name = request.custom1Name;
        preset();
    }
    if (request.labelID != 0 && allowed(&CPermissionSlip::CanEditEventLabel)) {
        TAutoPtr<CLabel> label;
        label.Reset(service.GetLabel(request.labelID));
        // An id the cache does not know is passed over, and the dialog keeps the label it had. The
        // keyword below is handled the same way.
        if (label) {
            // Blue, green and red fill the three lower bytes from high to low under a fixed top
            // byte: red 255, green 128 and blue 0 give 0x020080FF.
            dialog->labelColor = 0x02000000u | (static_cast<uint32_t>(label->GetColorBlue() & 0xFF) << 16) |
                                 (static_cast<uint32_t>(label->GetColorGreen() & 0xFF) << 8) |
                                 static_cast<uint32_t>(label->GetColorRed() & 0xFF);
            dialog->labelID = request.labelID;
            dialog->labelText = label->GetLabelName();
            preset();
        }
    }
    if (request.keywordID != 0 && allowed(&CPermissionSlip::CanEditEventKeyword)) {
        TAutoPtr<CKeyword> keyword;
        keyword.Reset(service.GetKeyword(request.keywordID));
        if (keyword) {
            dialog->keywordID = request.keywordID;
            dialog->keywordText = keyword->GetKeywordName();
            preset();
        }
    }

    if (RunEventDialog(*dialog) != IDOK || dialog->names.empty())
        return kHostEventCancelled;
    const int32_t actingID = acting->GetID();
    if (!edit) {
        TAutoPtr<CScheduleEvent> created;
        created.Reset(new CScheduleEvent());
        dialog->SaveToEvent(*created);
        created->SetOwner(acting.get());
        created->SetLastModifiedBy(acting.get());
        m_app.AddEvent(server, actingID, *created, false);
        if (dialog->alarm) {
            dialog->alarm->RebuildRecipients(*created, true);
            m_app.SaveAlarm(*dialog->alarm);
        }
        // The host gets the new event's unique id back in its own record, read after the event was
        // added.
        request.uniqueID = created->GetInfo().GetUniqueID();
        return kHostEventStored;
    }
    const std::string eventServer = acting->GetUser().GetServer();
    if (canEdit && dialog->changed) {
        TAutoPtr<CScheduleEvent> cached;
        // The stored event is loaded anew, as it may have changed or gone while the dialog was
        // open.
        cached.Reset(service.GetEvent(event->GetID()));
        if (!cached)
            return kHostEventNotFound;
        if (IsSplitScope(scope)) {
            TAutoPtr<CScheduleEvent> copy;
            copy.Reset(m_app.SplitRecurringEvent(eventServer, actingID, *cached, occurrence, true,
                                                 scope == kScopeFuture));
            if (copy)
                AddSplitCopy(*acting, *copy, *dialog);
        } else {
            SaveEditedEvent(*acting, *cached, *dialog);
        }
    } else if (dialog->alarmChanged && dialog->alarm) {
        SaveReminderOnly(*event, *dialog);
    }
    return kHostEventStored;
}

// ---- messages from the workers ----

void CMainFrame::RegisterEventHandlers()
{
    OnMessage(WM_QD_NOTIFICATION, [this](WindowMessage& message) -> LRESULT {
        // A message without the expected payload is passed over; the payload is released and the
        // message answered in either case.
        if (auto* notice = dynamic_cast<CNotificationPayload*>(message.payload.get()))
            m_app.ShowNotification(std::move(notice->message), false);
        message.payload.reset();
        return 1;
    });
    // The create results that name an event or a reminder by its unique id.
    auto byUniqueID = [this](uint32_t id, std::function<void(const std::string&, int32_t)> handle) {
        // The handler is copied into the registered function, because it is called long after this
        // helper has returned.
        OnMessage(id, [handle](WindowMessage& message) -> LRESULT {
            if (auto* record = dynamic_cast<CUniqueIDPayload*>(message.payload.get()))
                handle(record->uniqueID, static_cast<int32_t>(message.lParam));
            message.payload.reset();
            return 1;
        });
    };
    byUniqueID(WM_QD_EVENTIDREFUSED, [this](const std::string& uid, int32_t server) {
        m_app.ReissueEventUniqueID(uid, server);
    });
    byUniqueID(WM_QD_EVENTREJECTED, [this](const std::string& uid, int32_t server) {
        m_app.OnEventRejectedByServer(uid, server);
    });
    // A reminder that already exists and one that was rejected are handled alike; only a refused
    // id, two lines on, leads to a new unique id.
    byUniqueID(WM_QD_ALARMEXISTS, [this](const std::string& uid, int32_t) { m_app.OnAlarmRejectedByServer(uid); });
    byUniqueID(WM_QD_ALARMREJECTED, [this](const std::string& uid, int32_t) { m_app.OnAlarmRejectedByServer(uid); });
    byUniqueID(WM_QD_ALARMREFUSED, [this](const std::string& uid, int32_t) { m_app.ReissueAlarmUniqueID(uid); });
    // Contacts' create results concern only an open contacts window.
    byUniqueID(WM_QD_CONTACTIDREFUSED, [this](const std::string& uid, int32_t server) {
        if (m_app.IsContactsWindowOpen())
            m_app.GetContactsModule()->OnDuplicateContactID(uid, server);
    });
    byUniqueID(WM_QD_CONTACTREJECTED, [this](const std::string& uid, int32_t server) {
        if (m_app.IsContactsWindowOpen())
            m_app.GetContactsModule()->OnContactRejected(uid, server);
    });
    OnMessage(WM_QD_HOST_EVENT, [this](WindowMessage& message) -> LRESULT {
        // The payload is not released here as in the handlers above: OnHostEvent writes a new
        // event's unique id into its record.
        auto* payload = dynamic_cast<HostEventPayload*>(message.payload.get());
        if (payload == nullptr || !payload->record)
            return kHostEventCancelled;
        return OnHostEvent(message.wParam != 0, *payload->record);
    });
}
