// The event commands of a schedule frame: new, duplicate, edit (the event
// or one part of it), delete, cut, copy, paste, go to the web link, the
// user's mail address and password, find open time, find and print. Each
// works on the selection of the frame's view and hands the real work to the
// client's event operations (IFrameCommandHost); the paste builds the new
// event itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/NamesList.h"
#include "app/EventSearch.h"
#include "model/AutoPtr.h"
#include "model/IDList.h"
#include "model/RecurringInfo.h"
#include "model/TimeRange.h"
#include "platform/Messages.h"
#include "views/framework/GridSelection.h"

class CAlarm;
class CScheduleEvent;
class CScheduleFrame;
class CScheduleName;
class CScheduleView;
class CViewDoc;
class IDataObject;

// Command ids of the schedule window.
constexpr uint32_t ID_EDIT_CUT = 57635;
constexpr uint32_t ID_EDIT_COPY = 57634;
constexpr uint32_t ID_EDIT_PASTE = 57637;
constexpr uint32_t ID_EDIT_UNDO = 57643;
constexpr uint32_t ID_EDIT_EVENT = 32790;
constexpr uint32_t ID_DELETE_EVENT = 32806;
constexpr uint32_t ID_FIND_EVENTS = 57636;
constexpr uint32_t ID_SET_PASSWORD = 32853;
constexpr uint32_t ID_MAIL_ADDRESS = 32778;
constexpr uint32_t ID_NEW_EVENT = 32789;
constexpr uint32_t ID_DUPLICATE_EVENT = 32895;
constexpr uint32_t ID_FIND_OPEN_TIME = 32814;
constexpr uint32_t ID_FRAME_PRINT = 32822;
constexpr uint32_t ID_EDIT_RECURRING = 32824;
constexpr uint32_t ID_EDIT_NAMES = 118;
constexpr uint32_t ID_EDIT_AGENDA = 121;
constexpr uint32_t ID_EDIT_REMINDER = 32826;
constexpr uint32_t ID_EDIT_CONTACTS = 138;
constexpr uint32_t ID_EDIT_LINK = 32900;
constexpr uint32_t ID_GO_TO_LINK = 32910;

// Messages to the frame from the found-events palette and printing.
constexpr uint32_t WM_QD_FOUND_EDIT = WM_USER + 101;
// wParam the event id; the payload a DateTimePayload with the occurrence's start.
constexpr uint32_t WM_QD_FOUND_GOTO = WM_USER + 107;
constexpr uint32_t WM_QD_PREVIEW_DONE = WM_USER + 116;

// For a time-range selection (kind 2) the range is the instance's start and
// end, and bit 0 of the flags says the range is one span (not a series).
constexpr uint8_t kSelectionWholeSpan = 0x01;

// What the edit commands edit.
enum EventEditKind : int {
    EEK_Event = 0,
    EEK_Recurring = 1,
    EEK_Names = 2,
    EEK_Agenda = 3,
    EEK_Reminder = 4,
    EEK_Contacts = 5,
    EEK_Link = 6
};

// A period the find-open-time dialog chose.
struct FoundOpenTime {
    CIDList names;
    int64_t start = 0;
    int64_t end = 0;
    // The dialog's recurrence rule (none: a single event).
    CRecurringInfo rule;
};

// The client behind the frame's commands: the main frame's event
// operations, the dialogs of the editing windows and the found-events
// windows. The client installs one; without one the commands that need it
// do nothing.
class IFrameCommandHost {
public:
    virtual ~IFrameCommandHost() = default;

    // The event dialog for a new event; true when one was created.
    virtual bool NewEvent(CScheduleName& owner, const CIDList& names, const CIDList& contacts, bool keepSpan,
                          int64_t start, int64_t end, bool fromOpenTime, const CRecurringInfo* rule) = 0;
    virtual bool DuplicateEvent(CScheduleName& owner, const CScheduleEvent& event, const EventInstance& occurrence) = 0;
    // Kinds 0 to 3, 5 and 6.
    virtual void EditEvent(int kind, CScheduleName& person, CScheduleEvent& event, const EventInstance& occurrence) = 0;
    virtual void EditEventReminder(CScheduleName& person, CAlarm& reminder, CScheduleEvent& event,
                                   const EventInstance& occurrence) = 0;
    // Asks for confirmation and the occurrences, checks the right.
    virtual void DeleteEvent(CScheduleName& person, int32_t eventID, const EventInstance& occurrence) = 0;
    virtual void EditEmailAddress(CScheduleName& person) = 0;
    virtual void EditPassword(CScheduleName& person) = 0;
    virtual bool IsServerConnected(const std::string& serverName) = 0;
    // Stores a pasted event as a new event of owner, after the double-
    // booking check when asked for (which may let the user revise it, or
    // stop). False when nothing was stored.
    virtual bool SavePastedEvent(CScheduleName& owner, CScheduleEvent& event, bool checkDoubleBookings) = 0;
    // The find-open-time dialog over range and names; false when the user
    // cancelled or the dialog is not available (the host says so).
    virtual bool FindOpenTime(const TimeRange& range, const CIDList& names, FoundOpenTime& found) = 0;

    // Find. The dialog of one round (mode 0 events, 1 contacts, 2 events
    // with contact criteria); nullptr when there is none (the host says so).
    virtual std::unique_ptr<IFindEventsDialog> MakeFindDialog(const TimeRange& range, const CIDList& names,
                                                              int mode) = 0;
    virtual FindOutcome RunFind(IFindEventsDialog& dialog, HWND resultWindow) = 0;
    virtual bool IsFindRunning() = 0;
    virtual void SetFindRunning(bool running) = 0;
    // The found-events palette of the frame; false when it could not open.
    virtual bool ShowFoundEvents(CScheduleFrame& frame, const std::string& searchText,
                                 const CFoundEventInfoList& found) = 0;
    virtual void ShowFoundContacts(const CIDList& contacts) = 0;
    // Nothing was found: a beep and the results dialog; true for "New Find".
    virtual bool AskNewFind() = 0;
    // Activates the frame's window and brings it in front of the others.
    virtual void BringToFront(CScheduleFrame& frame) { (void)frame; }
};
// The names of the document that its view shows.
CNamesList FrameShownNames(CViewDoc& document);

IFrameCommandHost* GetFrameCommandHost();
// Returns the one installed before.
IFrameCommandHost* SetFrameCommandHost(IFrameCommandHost* host);

// The new times of a pasted event of [start, end) on view kind kind (1 day
// ... 4 planner) with selection; false when the paste stops. On the month
// view the event goes to documentDate at its own times of day (ending the
// next day when it ended on a later day than it started). Elsewhere an
// event selection gives its occurrence, a range selection the range; a
// range longer than a day that is not one span gives a weekly series (rule
// filled, recurring true).
struct PastedTimes {
    // Where the times come from, which decides their instants: the day (as
    // a drag moves the event), the selected occurrence (its own instants),
    // or the selected range (the instants its times name, as typed ones).
    enum class From { day, occurrence, range };
    int64_t start = 0;
    int64_t end = 0;
    bool recurring = false;
    From from = From::day;
};
bool PasteTimes(int32_t kind, const GridSelection& selection, int64_t documentDate, int64_t start, int64_t end,
                PastedTimes& times, CRecurringInfo& rule);

// The default start of a new event on date (a midnight) at the time of day
// now: rounded up to the next half hour.
int64_t DefaultNewEventStart(int64_t date, int64_t now);

class CFrameCommands {
public:
    explicit CFrameCommands(CScheduleFrame& frame);
    // Puts the command and update handlers and the messages on the frame.
    void Install();

    void Edit(int kind);
    void Delete();
    void Copy();
    void Cut();
    // Reads the clipboard's event; false when nothing was stored.
    bool Paste();
    bool PasteFrom(const IDataObject& data);
    void Duplicate();
    void NewEvent(bool allNames);
    void GoToLink();
    void MailAddress();
    void Password();
    void FindOpenTime();
    void Find(bool fromOtherWindow);
    void Print();
    // A server's search reply (WM_USER+110 and +141).
    void OnFindReply(WindowMessage& message);
    // The found-events palette's jump to an occurrence.
    void GoToFoundEvent(int32_t eventID, int64_t start);

private:
    CScheduleView* SelectedEvent(GridSelection& selection, TAutoPtr<CScheduleEvent>& event);
    void ClearViewSelection();
    bool ClipboardHasEvent() const;
    bool IsCurrentServerConnected();

    CScheduleFrame& m_frame;
    // The mode the find dialog reopens in after "New Find" (0 none).
    int m_pendingFindMode = 0;
};
