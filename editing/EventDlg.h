// CDlgEvent: the event dialog (dialog 106) in which one event is created,
// edited or only viewed. The object holds the working copy of the event's
// values (CEventDialog's fields and the ones below); DoModal builds the
// window (CEventDlgWnd) over it and runs it. The dialog never stores: its
// caller copies the result into an event with SaveToEvent and stores it,
// deletes the event on kEventDialogDelete and stores the reminder when
// alarmChanged ("reminder to save") is set.
//
// Times are local seconds. The time rules (how far an end may lie from its
// start, the latest date) are the ones of EventTimes.h, shared by the time
// handlers and OK.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/EventEditors.h"

class CQuendraApp;
class CEventDlgWnd;
class QWidget;

// Control ids of dialog 106.
enum EventDlgControl : int {
    IDC_EV_PRIVATE = 104,
    IDC_EV_LABEL = 109,
    IDC_EV_NAMES = 118,
    IDC_EV_AGENDA = 121,
    IDC_EV_LINK = 122,
    IDC_EV_RECUR = 124,
    IDC_EV_TITLE = 129,
    IDC_EV_KEYWORD = 130,
    IDC_EV_REMINDER = 132,
    IDC_EV_CONTACTS = 138,
    IDC_EV_PROMPT = 147,
    IDC_EV_SCHEDULED_LABEL = 151,
    IDC_EV_SCHEDULED_BY = 157,
    IDC_EV_CREATED = 158,
    IDC_EV_CONFLICTS = 329,
    IDC_EV_START_TIME = 333,
    IDC_EV_START_DATE = 335,
    IDC_EV_END_TIME = 337,
    IDC_EV_END_DATE = 338,
    IDC_EV_ALLDAY = 355,
    IDC_EV_STATUS = 366,
    IDC_EV_WARNING = 369,
    IDC_EV_DAYS = 372,
    IDC_EV_DAYS_SPIN = 373,
    IDC_EV_DURATION_TIME = 374,
    IDC_EV_QUERY_ICON = 402,
    IDC_EV_EDITED_TIME = 427,
    IDC_EV_EDITED_BY = 445,
    IDC_EV_CUSTOM1_LABEL = 472,
    IDC_EV_CUSTOM2_LABEL = 473,
    IDC_EV_EDITED_LABEL = 575,
    IDC_EV_DOUBLEBOOK = 594,
    IDC_EV_CONTACTS_LABEL = 606,
    IDC_EV_CUSTOM_GROUP = 608,
    IDC_EV_CUSTOM1 = 609,
    IDC_EV_GOTO = 610,
    IDC_EV_CUSTOM2 = 611,
    IDC_EV_LINK_LABEL = 628,
    IDC_EV_DELETE = 644,
    IDC_EV_WEB_AVAILABLE = 706,
    // The names the event will be saved with, read-only on the dialog's face.
    IDC_EV_ATTENDEES = 1001,
};

class CDlgEvent : public CEventDialog {
public:
    // editors opens the satellite dialogs (names, recurrence, agenda, ...).
    CDlgEvent(CQuendraApp& app, IEventEditors& editors, QWidget* parent = nullptr);
    ~CDlgEvent() override;

    void LoadFromEvent(const CScheduleEvent& source) override;
    void SaveToEvent(CScheduleEvent& target) const override;
    int DoModal() override;
    // The window while DoModal runs (tests drive it), else null.
    CEventDlgWnd* GetWindow() const { return m_window; }
    // Called with the window once it is initialised, before the user acts
    // (tests script the dialog through it).
    static void SetOpenHook(std::function<void(CEventDlgWnd&)> hook);

    // The time handlers of the window, on the values alone.
    // A start or end date changed: keeps the end after the start and within
    // the latest date, and moves a weekly or monthly rule's day with a moved start.
    // previousLength (seconds between the instants before the change; -1
    // when unknown) is kept when the end has to follow the start.
    void OnDateChanged(bool startChanged, int64_t previousStart, int64_t previousLength = -1);
    // The up-down: delta <= 0 adds a day, > 0 takes one away (within limits).
    void StepDuration(int delta);
    // The days edit or duration picker changed: the end follows the duration.
    void OnDurationEdited();
    void OnAllDay();
    // The OK checks that need no server, in order; 0 when they pass, else
    // the id of the first failing message. Aligns the times to a rule's
    // first occurrence as a side effect (as OK does).
    uint32_t CheckValues();

    // Values of the dialog beyond the frame's.
    bool privateEvent = false;
    bool webAvailable = false;
    std::string webLink;
    int64_t duration = 0;
    bool personsLimits = false;
    int32_t personsMin = 0;
    int32_t personsMax = 999;
    bool contactLimits = false;
    int32_t contactsMin = 0;
    int32_t contactsMax = 999;
    CIDList availableContacts;
    std::string prompt;
    std::string createdText;
    std::string lastEditedBy;
    std::string lastEditedText;
    std::string custom1Label;
    std::string custom2Label;
    bool checkNeeded = false;
    bool existingEditable = false;
    bool reminderMadeHere = false;
    bool reminderEdited = false;
    bool conflictsShown = false;

private:
    friend class CEventDlgWnd;
    // Prompt, check-needed and existing-editable from the mode (the part of
    // Setup that the shell's Setup leaves to the dialog).
    void Prepare();
    bool IsNewEvent() const { return mode == EDM_New || mode == EDM_NewFromOpenTime; }
    // The end at duration after the start.
    void EndAfterDuration();

    CQuendraApp& m_app;
    IEventEditors& m_editors;
    QWidget* m_parent;
    CEventDlgWnd* m_window = nullptr;
};
