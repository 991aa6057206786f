// The event dialog, the occurrence-choice dialogs, the part editors and the
// double-booking progress dialog as the main frame's event operations use
// them. The dialogs themselves belong to the event-editing windows; they
// reach the frame through IEventEditors (tests put their own in its place).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/EventSearch.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/IDList.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

class CPrintSettings;
class CWnd;
class QWidget;

// Answers of the one/all/future choice dialogs.
constexpr int kScopeCancel = 2;
constexpr int kScopeThis = 8;
constexpr int kScopeAll = 11;
constexpr int kScopeFuture = 577;
// The event dialog's Delete button.
constexpr int kEventDialogDelete = 283;

enum EventDialogMode : int { EDM_New = 0, EDM_NewFromOpenTime = 1, EDM_Edit = 2, EDM_EditAfterConflicts = 4 };
enum OccurrenceScope : int { OS_All = 0, OS_This = 1, OS_Future = 2 };

// The dialog's scope for a choice dialog's answer.
inline int OccurrenceScopeOf(int scope)
{
    return scope == kScopeThis ? OS_This : scope == kScopeFuture ? OS_Future : OS_All;
}

// The event dialog (dialog 106): what the frame sets up, hands in and reads
// back. LoadFromEvent and SaveToEvent copy the fields below in and out.
class CEventDialog {
public:
    virtual ~CEventDialog();

    // Holds the event (when any) and loads the fields from it.
    void Setup(int dialogMode, CScheduleEvent* dialogEvent, const std::string& server, int dialogScope,
               bool dialogReadOnly);
    // Holds another event without loading it.
    void SetEvent(CScheduleEvent* dialogEvent);
    void SetOwnerName(CScheduleName* name);
    virtual void LoadFromEvent(const CScheduleEvent& source);
    virtual void SaveToEvent(CScheduleEvent& target) const;
    void SetDoubleBookings(const std::vector<std::string>& lines, const CIDList& blockedNames);
    // IDOK, IDCANCEL or kEventDialogDelete.
    virtual int DoModal() = 0;

    // Set up by the frame.
    int mode = EDM_New;
    TAutoPtr<CScheduleEvent> event;
    std::string serverName;
    int scope = OS_All;
    bool readOnly = false;
    TAutoPtr<CScheduleName> ownerName;
    std::vector<std::string> doubleBookings;
    CIDList blocked;

    // The values edited.
    std::string title;
    int64_t start = 0;
    int64_t end = 0;
    // The times LoadFromEvent found and the event's duration then. Both
    // instants of an hour that a fall-back change repeats show the same
    // local time, so untouched times may show no span, or a reversed one,
    // while the event lasts; the event keeps its instants while they are
    // untouched (CScheduleEventInfo).
    int64_t loadedStart = 0;
    int64_t loadedEnd = 0;
    int64_t loadedDuration = 0;
    // The instants (UTC seconds) the loaded times stand for.
    int64_t loadedStartUtc = 0;
    int64_t loadedEndUtc = 0;
    // The start's instant as the dialog was opened on it, kept apart from
    // the loaded times, which OK's check sets to the rule's first occurrence.
    int64_t openedStartUtc = 0;
    bool StartMoved() const { return StartInstant() != openedStartUtc; }
    bool TimesAsLoaded() const { return start == loadedStart && end == loadedEnd; }
    // end - start; the loaded duration while both times are as loaded, the
    // instants' difference while one of them is.
    int64_t Span() const;
    // The instants of start and end: each its loaded one while it is as
    // loaded, else the one its local time names.
    int64_t StartInstant() const;
    int64_t EndInstant() const;
    // Start and end at these instants, taken as the loaded times.
    void SetTimesAt(int64_t startUtc, int64_t endUtc);
    // The same for the times the dialog opens on.
    void OpenAt(int64_t startUtc, int64_t endUtc);
    // Start and end into info: a time as loaded keeps its loaded instant.
    void SaveTimesTo(CScheduleEventInfo& info) const;
    CRecurringInfo recurrence;
    CIDList names;
    CIDList contacts;
    int32_t labelID = 0;
    int32_t keywordID = 0;
    std::string labelText;
    std::string keywordText;
    uint32_t labelColor = 0xFFFFFF;
    std::string custom1;
    std::string custom2;
    std::string custom1Name;
    std::string agenda;
    std::string scheduledBy;
    int32_t dayStart = 0;
    int32_t dayEnd = 0;
    bool changed = false;
    TAutoPtr<CAlarm> alarm;
    bool alarmChanged = false;
};

// The double-booking progress dialog (dialog 103), modeless: it shows while
// the object lives.
class IConflictProgress {
public:
    virtual ~IConflictProgress() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void StopAnimation() = 0;
};

// An event's limits on its number of linked contacts, as the Link/Unlink
// dialog shows them and hands them back.
struct ContactLimits {
    bool on = false;
    int32_t min = 0;
    int32_t max = 999;
    bool editable = false;  // the caller offers them for editing
    int32_t ownerID = 0;    // the event owner's name: its rights decide
};

// The working copy a part editor changes.
struct PartEdit {
    bool ok = false;       // OK rather than Cancel
    bool changed = false;  // OK with a change
};

// The reminder dialog (dialog 266).
class IReminderDialog {
public:
    virtual ~IReminderDialog() = default;
    // reminded: names that already have a reminder of the event; offered:
    // names the reminder may be set for; contacts: the event's contacts.
    virtual void LoadFromAlarm(const CAlarm& alarm, const CIDList& reminded, const CIDList& offered,
                               const CIDList& contacts) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual int DoModal() = 0;
    // Sound file, display and send choices, lead time, time and recipients.
    virtual void SaveToAlarm(CAlarm& alarm) = 0;
    // The event's start (its day and time of day are shown) and the instant
    // it stands for (a time in a repeated hour says which copy it is).
    virtual void SetEventStart(int64_t start, int64_t startUtc)
    {
        (void)start;
        (void)startUtc;
    }
    // The "Send a reminder about this event" box: set before DoModal, read
    // after it. With the box cleared SaveToAlarm turns every delivery off.
    virtual void SetSendReminder(bool send) { (void)send; }
    virtual bool GetSendReminder() const { return true; }
};

class IEventEditors {
public:
    virtual ~IEventEditors() = default;
    virtual std::unique_ptr<CEventDialog> MakeEventDialog(CWnd* parent) = 0;
    // CRecurEditDialog, CRecurDeleteDialog, CRecurDropDialog: a kScope answer.
    virtual int AskRecurEdit() = 0;
    virtual int AskRecurDelete() = 0;
    virtual int AskRecurDrop() = 0;
    virtual std::unique_ptr<IConflictProgress> ShowConflictProgress() = 0;
    // Working-day start and end of the active schedule view's document.
    virtual void GetWorkingDay(int32_t& start, int32_t& end) = 0;
    // CAttendDlg: the names picker over the included names.
    virtual PartEdit EditAttendees(const std::string& server, int32_t ownerID, CIDList& names) = 0;
    // CShowAttendeesDlg.
    virtual void ShowAttendees(const CScheduleEvent& event) = 0;
    // CRecurDlg over a rule with the event's start.
    virtual PartEdit EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly) = 0;
    // CAgendlg.
    virtual PartEdit EditAgenda(std::string& text, const std::string& title, bool readOnly) = 0;
    // CWebLinkDlg.
    virtual PartEdit EditWebLink(std::string& link, bool readOnly) = 0;
    // CLinkedContactsDlg: the linked contacts out of those the user may see;
    // limits (when given) in and, on a change, out.
    virtual PartEdit EditLinkedContacts(CIDList& linked, ContactLimits* limits, bool readOnly) = 0;
    virtual std::unique_ptr<IReminderDialog> MakeReminderDialog(CWnd* parent) = 0;
    // The find windows, for the schedule frame's find loop. A fresh Find
    // dialog for one pass of the loop; nullptr when there is none.
    virtual std::unique_ptr<IFindEventsDialog> MakeFindEventsDialog(const FindDialogPreset& preset)
    {
        (void)preset;
        return nullptr;
    }
    // The "Search Results" dialog after a search that found nothing: true
    // when the user asks for a new Find.
    virtual bool AskNewFindAfterNothingFound() { return false; }
    // Opens a found-events palette over the records (it posts its selection
    // and double clicks to ownerWindow); the caller places and shows the
    // window. The palette prints with its own copy of printSettings (the
    // searching document's record). nullptr when there is none.
    virtual QWidget* OpenFoundEvents(HWND ownerWindow, CFoundEventInfoList found, const std::string& searchText,
                                     const CIDList& names, const CPrintSettings& printSettings)
    {
        (void)ownerWindow, (void)found, (void)searchText, (void)names, (void)printSettings;
        return nullptr;
    }
    // How many found-events palettes are open (new ones cascade by it).
    virtual int CountFoundEventPalettes() const { return 0; }
    // The open found-events palettes show their times in the zone now chosen.
    virtual void FollowTimeZone() {}
};

// Until the event-editing windows are there: every dialog cancels.
class CNoEventEditors : public IEventEditors {
public:
    std::unique_ptr<CEventDialog> MakeEventDialog(CWnd*) override { return nullptr; }
    int AskRecurEdit() override { return kScopeCancel; }
    int AskRecurDelete() override { return kScopeCancel; }
    int AskRecurDrop() override { return kScopeCancel; }
    std::unique_ptr<IConflictProgress> ShowConflictProgress() override { return nullptr; }
    void GetWorkingDay(int32_t& start, int32_t& end) override { start = end = 0; }
    PartEdit EditAttendees(const std::string&, int32_t, CIDList&) override { return {}; }
    void ShowAttendees(const CScheduleEvent&) override {}
    PartEdit EditRecurrence(CRecurringInfo&, int64_t, bool) override { return {}; }
    PartEdit EditAgenda(std::string&, const std::string&, bool) override { return {}; }
    PartEdit EditWebLink(std::string&, bool) override { return {}; }
    PartEdit EditLinkedContacts(CIDList&, ContactLimits*, bool) override { return {}; }
    std::unique_ptr<IReminderDialog> MakeReminderDialog(CWnd*) override { return nullptr; }
};
