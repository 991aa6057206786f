/*
 * Carries out a schedule frame's commands. CFrameCommands hangs its handlers on the frame in
 * Install; each handler then starts from the active view's selection, loads what it needs from the
 * schedule server, checks the user's rights where the command calls for it, and leaves dialogs,
 * saving and deleting to the installed IFrameCommandHost. Views, events, names and permission
 * slips are fetched afresh for each command; what lasts between commands is the host slot and the
 * pending find mode. Pasting and creating events settle times and names before the host is called,
 * so a refusal leaves nothing half done.
 */
#include "views/FrameCommands.h"

#include <ctime>
#include <exception>

#include "app/FrameMessages.h"
#include "app/NamesList.h"
#include "app/PrintService.h"
#include "cache/ScheduleServer.h"
#include "editing/WebLink.h"
#include "model/Alarm.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/WeeklySpan.h"
#include "platform/Clipboard.h"
#include "platform/Prompt.h"
#include "res/StorableText.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kFrameCommandsDay = 86400;

// Holds the one host for all frames. Being a function-local static, it exists from the first call
// on, whichever source file's start-up code makes that call, and it is null until
// SetFrameCommandHost fills it.
IFrameCommandHost*& FrameCommandHostSlot()
{
    static IFrameCommandHost* host = nullptr;
    return host;
}

// The second modulo keeps the result within 0..86399 for seconds before the epoch too, because C++
// gives a negative remainder there: -1 gives -1, plus 86400 is 86399.
int64_t FrameTimeOfDay(int64_t seconds)
{
    return ((seconds % kFrameCommandsDay) + kFrameCommandsDay) % kFrameCommandsDay;
}

// Rounds down to midnight, before the epoch as well: -1 becomes -1 - 86399 = -86400, the start of
// the day before, and not 0.
int64_t FrameMidnight(int64_t seconds)
{
    return seconds - FrameTimeOfDay(seconds);
}

// Null without an application, so callers must test it before they load anything.
IScheduleServer* FrameService()
{
    CQuendra* app = GetQuendraApp();
    return app == nullptr ? nullptr : app->GetScheduleServer();
}

// The stored event, or none when it does not load.
void LoadFrameEvent(int32_t id, TAutoPtr<CScheduleEvent>& event)
{
    // Id 0 stands for no event and is not asked for. Here event stays as the caller passed it;
    // after a failed load it is emptied instead.
    IScheduleServer* service = FrameService();
    if (service == nullptr || id == 0)
        return;
    try {
        event.Reset(service->GetEvent(id));
    } catch (const std::exception&) {
        event.Reset();
    }
}

// Same contract as LoadFrameEvent, except that id 0 is passed on to the server: callers test name
// afterwards, since a failed load only leaves it empty.
void LoadFrameName(int32_t id, TAutoPtr<CScheduleName>& name)
{
    IScheduleServer* service = FrameService();
    if (service == nullptr)
        return;
    try {
        name.Reset(service->GetName(id));
    } catch (const std::exception&) {
        name.Reset();
    }
}

// The current user's own person name, held for one command.
TAutoPtr<CScheduleName> FramePerson()
{
    TAutoPtr<CScheduleName> person;
    person.Reset(GetMyScheduleName());
    return person;
}

// The slip of grantee on owner; none without an application.
TAutoPtr<CPermissionSlip> FrameSlip(const CScheduleName& owner, const CScheduleName& grantee)
{
    TAutoPtr<CPermissionSlip> slip;
    if (CQuendra* app = GetQuendraApp())
        slip.Reset(app->GetPermissionSlip(owner, grantee));
    return slip;
}

// Loads the name of id and the person's slip on it (none when the name does
// not load); the name's text for a refusal in who.
TAutoPtr<CPermissionSlip> FrameSlipOnName(int32_t id, const CScheduleName& person, std::string& who)
{
    // The name is needed only to find the slip and its text. An empty result thus covers both a
    // name that does not load and a slip that cannot be had; who is filled in either case, so the
    // caller can build its message.
    TAutoPtr<CScheduleName> name;
    LoadFrameName(id, name);
    who = name ? name->GetUser().GetName() : std::string("unknown user");
    return name ? FrameSlip(*name, person) : TAutoPtr<CPermissionSlip>();
}

void FrameRefusal(uint32_t textID, const std::string& who)
{
    AfxMessageBox(FormatText(LoadStringResource(textID), {who}), MB_ICONEXCLAMATION);
}

// Another program's event may hold a character the code page lacks, which
// could be neither sent nor cached: the refusal naming it, or empty.
std::string PastedEventRefusal(const CScheduleEvent& event)
{
    const CScheduleEventInfo& info = event.GetInfo();
    // Stops at the first text that cannot be stored, so the user hears of one field at a time, in
    // the order of this list. A text field added to the event that is sent to the server belongs
    // here too.
    for (const std::string& text : {info.GetTitle(), info.GetKeywordText(), info.GetCustom1(), info.GetCustom1Name(),
                                    info.GetCustom2(), info.GetWebLink(), event.GetAgendaText()}) {
        std::string refusal = UnstorableTextMessage(text);
        if (!refusal.empty())
            return refusal;
    }
    return {};
}

}  // namespace

// The names the document shows, each once: AddIfAbsent drops repeats, so callers may compare the
// size with 1 to tell whether a single name is shown.
CNamesList FrameShownNames(CViewDoc& document)
{
    CShownNamesList shown(document.GetViewNamesDoc());
    document.GetViewNamesDoc().Enumerate(shown);
    CNamesList names;
    for (int32_t id : shown)
        names.AddIfAbsent(id);
    return names;
}

IFrameCommandHost* GetFrameCommandHost()
{
    return FrameCommandHostSlot();
}

// Returns the host it replaces, so that a caller can put it back later. The slot does not own the
// host: replacing one deletes nothing.
IFrameCommandHost* SetFrameCommandHost(IFrameCommandHost* host)
{
    IFrameCommandHost* previous = FrameCommandHostSlot();
    FrameCommandHostSlot() = host;
    return previous;
}

namespace {

// The pasted event's instants. Its own times of day count only when it goes
// to another day; the local times of a selection may name either copy of a
// repeated hour, so an occurrence gives its own instants and a range those
// its times name when typed.
void SetPastedTimes(CScheduleEventInfo& info, const PastedTimes& times, int32_t selectedID)
{
    // times.start and times.end serve only to find the occurrence here; the instants come from the
    // event itself. When that event no longer loads, the code falls through and converts the local
    // times like those of a range.
    if (times.from == PastedTimes::From::occurrence) {
        TAutoPtr<CScheduleEvent> selected;
        LoadFrameEvent(selectedID, selected);
        if (selected) {
            const RecurInstance at = selected->GetInfo().OccurrenceAt(times.start, times.end);
            info.SetTimesAt(at.startUtc, at.endUtc);
            return;
        }
    }
    if (times.from == PastedTimes::From::day) {
        info.MoveTimesTo(times.start, times.end);
        return;
    }
    // With 2:00 to 3:00 skipped, a range from 2:30 to 3:00 gets a start of 3:30 and an end of
    // 3:00. The test below then sets the end to the start plus 30 minutes, 4:00.
    const int64_t startUtc = LocalToUtcSeconds(times.start);
    int64_t endUtc = LocalToUtcSeconds(times.end);
    // A start in the skipped hour goes past the gap: the range keeps its
    // length rather than end before it starts, or where it starts.
    if (endUtc <= startUtc)
        endUtc = startUtc + (times.end - times.start);
    info.SetTimesAt(startUtc, endUtc);
}

}  // namespace

// Chooses the local times of a pasted event by the kind of view, and in times.from how
// SetPastedTimes must turn them into instants. False means that the paste is to be dropped; views
// without a rule of their own keep the event's times.
bool PasteTimes(int32_t kind, const GridSelection& selection, int64_t documentDate, int64_t start, int64_t end,
                PastedTimes& times, CRecurringInfo& rule)
{
    times = PastedTimes{start, end, false, PastedTimes::From::day};
    if (kind == ViewDocData::kindMonth) {
        // The event keeps its times of day and moves to the document's date. From 22:00 to 2:00
        // the next day, the end first falls at 2:00 on the same date and needs the added day. An
        // event from 10:00 to 12:00 three days later also gets one day, and so lasts 26 hours.
        const int64_t date = FrameMidnight(documentDate);
        times.start = date + FrameTimeOfDay(start);
        times.end = date + FrameTimeOfDay(end);
        // One day at most, whatever the event's length.
        if (FrameMidnight(end) > FrameMidnight(start))
            times.end += kFrameCommandsDay;
        return true;
    }
    if (kind != ViewDocData::kindNone && kind != ViewDocData::kindDay && kind != ViewDocData::kindWeek &&
        kind != ViewDocData::kindPlanner)
        return true;
    // A selected event lends its times to the pasted one. From::occurrence makes SetPastedTimes
    // look that event up again by the selection's event id, so the caller has to pass the id of
    // this same selection.
    if (selection.kind == GridSelection::kEvent) {
        times.start = selection.instance.start;
        times.end = selection.instance.end;
        times.from = PastedTimes::From::occurrence;
        return true;
    }
    // A range selection that reports no range pastes nothing.
    if (selection.kind != GridSelection::kTimeRange || selection.instance.end <= selection.instance.start)
        return false;
    times.start = selection.instance.start;
    times.end = selection.instance.end;
    times.from = PastedTimes::From::range;
    // The flag is tested first, so for a whole-span selection neither rule nor times.end is
    // touched. PasteFrom passes the event's own recurrence as rule, which means that a rule made
    // here lands directly in the event being pasted.
    if ((selection.flags & kSelectionWholeSpan) == 0 &&
        MakeWeeklySpanRule(selection.instance.start, selection.instance.end, rule, times.end))
        times.recurring = true;
    return true;
}

// Takes the day from date and the time of day from now, rounded up to the half hour: 10:10 gives
// 10:30, and 10:30 stays. After 23:30 the rounding reaches 24:00, so 23:45 gives midnight at the
// end of date, the start of the next day.
int64_t DefaultNewEventStart(int64_t date, int64_t now)
{
    constexpr int64_t kHalfHour = 1800;
    int64_t timeOfDay = FrameTimeOfDay(now);
    timeOfDay = (timeOfDay + kHalfHour - 1) / kHalfHour * kHalfHour;
    return FrameMidnight(date) + timeOfDay;
}

CFrameCommands::CFrameCommands(CScheduleFrame& frame) : m_frame(frame) {}

// The handlers keep this pointer, so the object must live as long as the frame can still call
// them.
void CFrameCommands::Install()
{
    auto selected = [this](CCmdUI& ui) {
        GridSelection selection;
        if (CScheduleView* view = m_frame.GetActiveView())
            view->GetSelection(selection);
        ui.Enable(selection.kind == GridSelection::kEvent);
    };
    const struct {
        uint32_t id;
        int kind;
    } edits[] = {{ID_EDIT_EVENT, EEK_Event},     {ID_EDIT_RECURRING, EEK_Recurring}, {ID_EDIT_NAMES, EEK_Names},
                 {ID_EDIT_AGENDA, EEK_Agenda},   {ID_EDIT_REMINDER, EEK_Reminder},   {ID_EDIT_CONTACTS, EEK_Contacts},
                 {ID_EDIT_LINK, EEK_Link}};
    for (const auto& edit : edits) {
        // Copied by value into the handler, which runs long after this loop and its local table
        // are gone.
        const int kind = edit.kind;
        m_frame.SetCommandHandler(edit.id, [this, kind] { Edit(kind); });
        m_frame.SetUpdateHandler(edit.id, selected);
    }
    m_frame.SetCommandHandler(ID_EDIT_CUT, [this] { Cut(); });
    m_frame.SetUpdateHandler(ID_EDIT_CUT, selected);
    m_frame.SetCommandHandler(ID_EDIT_COPY, [this] { Copy(); });
    m_frame.SetUpdateHandler(ID_EDIT_COPY, selected);
    m_frame.SetCommandHandler(ID_EDIT_PASTE, [this] { Paste(); });
    m_frame.SetUpdateHandler(ID_EDIT_PASTE, [this](CCmdUI& ui) { ui.Enable(ClipboardHasEvent()); });
    m_frame.SetCommandHandler(ID_EDIT_UNDO, [] {});
    m_frame.SetUpdateHandler(ID_EDIT_UNDO, [](CCmdUI& ui) { ui.Enable(false); });
    m_frame.SetCommandHandler(ID_DELETE_EVENT, [this] { Delete(); });
    m_frame.SetUpdateHandler(ID_DELETE_EVENT, selected);
    m_frame.SetCommandHandler(ID_DUPLICATE_EVENT, [this] { Duplicate(); });
    m_frame.SetUpdateHandler(ID_DUPLICATE_EVENT, selected);
    m_frame.SetCommandHandler(ID_NEW_EVENT, [this] { NewEvent(false); });
    m_frame.SetCommandHandler(ID_GO_TO_LINK, [this] { GoToLink(); });
    m_frame.SetUpdateHandler(ID_GO_TO_LINK, [this](CCmdUI& ui) {
        GridSelection selection;
        if (CScheduleView* view = m_frame.GetActiveView())
            view->GetSelection(selection);
        ui.Enable(selection.kind == GridSelection::kEvent && selection.instance.hasWebLink != 0);
    });
    m_frame.SetCommandHandler(ID_MAIL_ADDRESS, [this] { MailAddress(); });
    m_frame.SetCommandHandler(ID_SET_PASSWORD, [this] { Password(); });
    m_frame.SetUpdateHandler(ID_SET_PASSWORD, [this](CCmdUI& ui) { ui.Enable(IsCurrentServerConnected()); });
    m_frame.SetCommandHandler(ID_FIND_OPEN_TIME, [this] { FindOpenTime(); });
    m_frame.SetUpdateHandler(ID_FIND_OPEN_TIME, [this](CCmdUI& ui) { ui.Enable(IsCurrentServerConnected()); });
    m_frame.SetCommandHandler(ID_FIND_EVENTS, [this] { Find(false); });
    m_frame.SetUpdateHandler(ID_FIND_EVENTS, [](CCmdUI& ui) {
        IFrameCommandHost* host = GetFrameCommandHost();
        ui.Enable(host == nullptr || !host->IsFindRunning());
    });
    m_frame.SetCommandHandler(ID_FRAME_PRINT, [this] { Print(); });

    // A wParam of 1 asks for all shown names; with another value the view's selected names count,
    // as for the menu command.
    m_frame.OnMessage(WM_QD_NEW_EVENT, [this](WindowMessage& message) -> LRESULT {
        NewEvent(message.wParam == 1);
        return 0;
    });
    // Both find replies share OnFindReply, which tells them apart by the type of their payload and
    // not by the message.
    m_frame.OnMessage(WM_QD_FIND_REPLY, [this](WindowMessage& message) -> LRESULT {
        OnFindReply(message);
        return 0;
    });
    m_frame.OnMessage(WM_QD_FIND_CONTACTS_REPLY, [this](WindowMessage& message) -> LRESULT {
        OnFindReply(message);
        return 0;
    });
    // Nothing in the message is used: the edit applies to whatever event the active view has
    // selected at that moment, such as the one GoToFoundEvent selects.
    m_frame.OnMessage(WM_QD_FOUND_EDIT, [this](WindowMessage&) -> LRESULT {
        Edit(EEK_Event);
        return 0;
    });
    // wParam is the event's id and the payload the start of the occurrence. Without a payload of
    // that type the message is ignored, since the id alone does not tell which day to show.
    m_frame.OnMessage(WM_QD_FOUND_GOTO, [this](WindowMessage& message) -> LRESULT {
        if (auto* start = dynamic_cast<DateTimePayload*>(message.payload.get()))
            GoToFoundEvent(static_cast<int32_t>(message.wParam), start->seconds);
        return 0;
    });
    // Clears the range and names kept in the document's print settings once the preview is over,
    // so they do not carry into the next print. Unlike the handlers above, it answers 1.
    m_frame.OnMessage(WM_QD_PREVIEW_DONE, [this](WindowMessage&) -> LRESULT {
        CPrintSettings* settings = m_frame.GetDocument().GetPrintSettings();
        settings->StartDate = CDateTime(int64_t{0});
        settings->EndDate = CDateTime(int64_t{0});
        settings->SavedNames.clear();
        return 1;
    });
}

// Common first step of the commands on a selected event. Null covers no view, no selected event
// and an event that does not load; otherwise event is filled and selection holds the occurrence
// and its flags.
CScheduleView* CFrameCommands::SelectedEvent(GridSelection& selection, TAutoPtr<CScheduleEvent>& event)
{
    CScheduleView* view = m_frame.GetActiveView();
    if (view == nullptr)
        return nullptr;
    selection = GridSelection{};
    view->GetSelection(selection);
    if (selection.kind != GridSelection::kEvent)
        return nullptr;
    LoadFrameEvent(selection.instance.eventID, event);
    return event ? view : nullptr;
}

void CFrameCommands::ClearViewSelection()
{
    // The command may have replaced the view (an edit that switched it).
    if (CScheduleView* view = m_frame.GetActiveView())
        view->ClearSelection();
}

// Asks only whether the format is present, without reading the event. Paste can therefore be
// enabled and still refuse the data.
bool CFrameCommands::ClipboardHasEvent() const
{
    std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject();
    return data != nullptr && data->IsDataAvailable(kEventClipFormat);
}

// False without an application or a host, which disables the password and open time commands that
// ask this.
bool CFrameCommands::IsCurrentServerConnected()
{
    CQuendra* app = GetQuendraApp();
    IFrameCommandHost* host = GetFrameCommandHost();
    return app != nullptr && host != nullptr && host->IsServerConnected(app->GetServerName());
}

// Opens the editor named by kind for the selected event, or refuses when the selection is not
// viewable. Once an event was selected, the selection is cleared at the end, after a refusal as
// well.
void CFrameCommands::Edit(int kind)
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    CScheduleView* view = SelectedEvent(selection, event);
    if (view == nullptr)
        return;
    IFrameCommandHost* host = GetFrameCommandHost();
    TAutoPtr<CScheduleName> person = FramePerson();
    if ((selection.flags & GridSelection::kViewable) == 0) {
        FrameRefusal(event->GetInfo().IsPrivate() ? 33297 : 33296, event->GetScheduledByText());
    } else if (host != nullptr && person) {
        if (kind != EEK_Reminder) {
            host->EditEvent(kind, *person, *event, selection.instance);
        } else {
            // Looks for the person's stored reminder on this event first. When there is none, or
            // it fails to load, an attendee gets a new one, filled in only in memory and handed to
            // the host for editing; anyone else without a reminder gets the message.
            TAutoPtr<CAlarm> reminder;
            int32_t reminderID = 0;
            IScheduleServer* service = FrameService();
            try {
                if (service != nullptr && service->GetAlarmIDByItemAndName(event->GetID(), person->GetID(), reminderID))
                    reminder.Reset(service->GetAlarm(reminderID));
            } catch (const std::exception&) {
                reminder.Reset();
            }
            if (!reminder && event->GetAttendees().Contains(person->GetID())) {
                reminder.Reset(new CAlarm());
                reminder->AssociatedItemType = 1;
                reminder->AssociatedItemID = event->GetID();
                reminder->SetScheduledFor(person.get());
                reminder->RebuildRecipients(*event, false);
                reminder->SoundToPlay = GetAlarmSound();
            }
            if (reminder)
                host->EditEventReminder(*person, *reminder, *event, selection.instance);
            else
                AfxMessageBox(LoadStringResource(33495), MB_ICONEXCLAMATION);
        }
    }
    ClearViewSelection();
}

void CFrameCommands::Delete()
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    if (SelectedEvent(selection, event) == nullptr)
        return;
    TAutoPtr<CScheduleName> person = FramePerson();
    IFrameCommandHost* host = GetFrameCommandHost();
    // The instance goes along with the id because all occurrences of a recurring event share the
    // id, which would not tell which one was selected.
    if (host != nullptr && person)
        host->DeleteEvent(*person, event->GetID(), selection.instance);
}

void CFrameCommands::Copy()
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    if (SelectedEvent(selection, event) == nullptr)
        return;
    // Tested before the clipboard is touched, so a refused copy leaves its former content in
    // place.
    if ((selection.flags & GridSelection::kViewable) == 0) {
        FrameRefusal(33300, event->GetScheduledByText());
        return;
    }
    GetClipboard().SetDataSource(event->CreateDataSource());
}

void CFrameCommands::Cut()
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    CScheduleView* view = SelectedEvent(selection, event);
    if (view == nullptr)
        return;
    if ((selection.flags & GridSelection::kViewable) != 0) {
        // The copy is made before the right to delete is looked up. A viewable event that may not
        // be deleted is thus on the clipboard even though the refusal follows.
        GetClipboard().SetDataSource(event->CreateDataSource());
        TAutoPtr<CScheduleName> person = FramePerson();
        TAutoPtr<CPermissionSlip> slip;
        if (person && event->GetOwner() != nullptr)
            slip = FrameSlip(*event->GetOwner(), *person);
        IFrameCommandHost* host = GetFrameCommandHost();
        // A slip exists only if person does, which is why person can be used here without a test
        // of its own. A missing owner, person, slip or host ends in the same refusal as a missing
        // right.
        if (slip && slip->CanDeleteEvents() && host != nullptr) {
            host->DeleteEvent(*person, event->GetID(), selection.instance);
            ClearViewSelection();
            return;
        }
    }
    FrameRefusal(33298, event->GetScheduledByText());
}

bool CFrameCommands::Paste()
{
    std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject();
    return data != nullptr && PasteFrom(*data);
}

// Works on a copy in memory: text, times, names and rights are settled in turn, and only then is
// the host asked to save. Each false before that point leaves the schedule unchanged.
bool CFrameCommands::PasteFrom(const IDataObject& data)
{
    CScheduleView* view = m_frame.GetActiveView();
    IFrameCommandHost* host = GetFrameCommandHost();
    if (view == nullptr || host == nullptr)
        return false;
    TAutoPtr<CScheduleEvent> event;
    try {
        event.Reset(CScheduleEvent::FromClipboardData(data));
    } catch (const std::exception&) {
        // Damaged data from another program: nothing is pasted.
        return false;
    }
    if (!event)
        return false;
    if (const std::string refusal = PastedEventRefusal(*event); !refusal.empty()) {
        AfxMessageBox(refusal, MB_ICONEXCLAMATION);
        return false;
    }
    TAutoPtr<CScheduleName> person = FramePerson();
    if (!person)
        return false;

    // The times.
    GridSelection selection;
    view->GetSelection(selection);
    CScheduleEventInfo& info = event->GetInfo();
    PastedTimes times;
    // The view kind, document date and selection decide the times; the event's own start and end
    // are the fallback. Its recurrence is passed to be filled in, so this must come before the
    // event is saved.
    if (!PasteTimes(view->GetViewKind(), selection, view->GetDocumentDate().value, info.GetStart(), info.GetEnd(),
                    times, info.GetRecurrence()))
        return false;
    SetPastedTimes(info, times, selection.instance.eventID);

    // The names: those selected in the view, else all it shows.
    CNamesList names;
    if (!view->EnumSelectedNames(names) || names.empty())
        names = FrameShownNames(m_frame.GetDocument());
    if (names.empty())
        return false;
    // Attendees and owner from the clipboard data are dropped: the event takes the names of the
    // view it is pasted into and belongs to the user who pastes it.
    event->GetAttendees() = names;
    event->SetOwner(person.get());
    event->SetLastModifiedBy(person.get());

    // Every name must take the event; a name that does not load, or whose
    // slip cannot be had, refuses it too.
    bool refused = false;
    bool checkDoubleBookings = false;
    // Goes through all names even after a refusal, so that each refusing name gets its message
    // before the paste is given up.
    for (int32_t id : names) {
        std::string who;
        TAutoPtr<CPermissionSlip> slip = FrameSlipOnName(id, *person, who);
        if (!slip || !slip->CanScheduleEvents()) {
            FrameRefusal(33294, who);
            refused = true;
            continue;
        }
        // One name is enough to ask for the check. It is skipped only when each slip is both free
        // of double booking and allows it; a slip with just one of the two turns it on.
        if (!slip->IsDoubleBookingFree() || !slip->CanDoubleBook())
            checkDoubleBookings = true;
    }
    if (refused)
        return false;
    // The event is selected after the save, by the id it then has, in whichever view is active by
    // now.
    if (!host->SavePastedEvent(*person, *event, checkDoubleBookings))
        return false;
    if (CScheduleView* current = m_frame.GetActiveView())
        current->SelectEvent(EventInstance(event->GetID(), !info.GetWebLink().empty(),
                                           TimeRange(CDateTime(info.GetStart()), CDateTime(info.GetEnd()))));
    return true;
}

void CFrameCommands::Duplicate()
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    CScheduleView* view = SelectedEvent(selection, event);
    if (view == nullptr)
        return;
    if ((selection.flags & GridSelection::kViewable) == 0) {
        FrameRefusal(event->GetInfo().IsPrivate() ? 33443 : 33442, event->GetScheduledByText());
        view->ClearSelection();
        return;
    }
    TAutoPtr<CScheduleName> person = FramePerson();
    IFrameCommandHost* host = GetFrameCommandHost();
    if (!person || host == nullptr)
        return;
    // Stops at the first name that refuses. An attendee that does not load is passed over here,
    // while in PasteFrom such a name refuses the whole event.
    for (int32_t id : event->GetAttendees()) {
        TAutoPtr<CScheduleName> name;
        LoadFrameName(id, name);
        if (!name)
            continue;
        TAutoPtr<CPermissionSlip> slip = FrameSlip(*name, *person);
        if (!slip || !slip->CanScheduleEvents()) {
            FrameRefusal(33294, name->GetUser().GetName());
            return;
        }
    }
    // The selection stays when the host reports no duplicate, so the command can be repeated at
    // once.
    if (host->DuplicateEvent(*person, *event, selection.instance))
        ClearViewSelection();
}

// Settles the names first, then the rights on them, then the times, and lets the host begin the
// event. With allNames the shown names are added to the selected ones: with A selected and A and B
// shown, the event gets A and B.
void CFrameCommands::NewEvent(bool allNames)
{
    CScheduleView* view = m_frame.GetActiveView();
    IFrameCommandHost* host = GetFrameCommandHost();
    TAutoPtr<CScheduleName> person = FramePerson();
    if (view == nullptr || host == nullptr || !person)
        return;
    CNamesList names;
    view->EnumSelectedNames(names);
    if (names.empty() || allNames) {
        const CNamesList shown = FrameShownNames(m_frame.GetDocument());
        if (allNames || shown.size() == 1)
            for (int32_t id : shown)
                names.AddIfAbsent(id);
        // A view of several names with none picked (the week view has no
        // names to pick) stands for the user's own name when it shows it,
        // else for all it shows: an event is never begun without names.
        if (names.empty() && shown.Contains(person->GetID()))
            names.AddIfAbsent(person->GetID());
        else if (names.empty())
            names = shown;
    }

    // Sorts the names by the right to schedule. If all refuse, the command ends; if some do, the
    // user may go on with the allowed ones only, and cancelling leaves the view as it was.
    CIDList allowed;
    std::string refusedNames;
    for (int32_t id : names) {
        std::string who;
        TAutoPtr<CPermissionSlip> slip = FrameSlipOnName(id, *person, who);
        if (slip && slip->CanScheduleEvents()) {
            allowed.Add(id);
            continue;
        }
        if (!refusedNames.empty())
            refusedNames += ", ";
        refusedNames += who;
    }
    if (!refusedNames.empty()) {
        if (allowed.empty()) {
            FrameRefusal(33294, refusedNames);
            return;
        }
        if (AfxMessageBox(FormatText(LoadStringResource(277), {refusedNames}), MB_OKCANCEL | MB_ICONEXCLAMATION) !=
            IDOK)
            return;
    }

    // These defaults hold unless the selection gives times: the view's date at the next half hour,
    // for the length set in the options. An empty time range does not replace them.
    int64_t start = DefaultNewEventStart(view->GetDocumentDate().value, CDateTime().value);
    int64_t end = start + OptionsDwordSettings[idxEventDefaultLength];
    bool keepSpan = true;
    GridSelection selection;
    view->GetSelection(selection);
    if (selection.kind == GridSelection::kEvent ||
        (selection.kind == GridSelection::kTimeRange && selection.instance.end > selection.instance.start)) {
        start = selection.instance.start;
        end = selection.instance.end;
        // Only a selected time range can turn keepSpan off, when it lacks the whole-span flag; a
        // selected event and the default times leave it on.
        if (selection.kind == GridSelection::kTimeRange)
            keepSpan = (selection.flags & kSelectionWholeSpan) != 0;
    }
    CIDList contacts;
    // Asked for only after the names are settled, so a refusal or a cancel above leaves the
    // dropped contacts with the view.
    view->TakeDroppedContacts(contacts);
    if (host->NewEvent(*person, allowed, contacts, keepSpan, start, end, false, nullptr))
        ClearViewSelection();
}

void CFrameCommands::GoToLink()
{
    GridSelection selection;
    TAutoPtr<CScheduleEvent> event;
    if (SelectedEvent(selection, event) == nullptr)
        return;
    // Only web and mail links, through the desktop: never a command.
    OpenWebLink(event->GetInfo().GetWebLink(), 296);
}

void CFrameCommands::MailAddress()
{
    TAutoPtr<CScheduleName> person = FramePerson();
    if (IFrameCommandHost* host = GetFrameCommandHost(); host != nullptr && person)
        host->EditEmailAddress(*person);
}

void CFrameCommands::Password()
{
    TAutoPtr<CScheduleName> person = FramePerson();
    if (IFrameCommandHost* host = GetFrameCommandHost(); host != nullptr && person)
        host->EditPassword(*person);
}

void CFrameCommands::FindOpenTime()
{
    CScheduleView* view = m_frame.GetActiveView();
    IFrameCommandHost* host = GetFrameCommandHost();
    TAutoPtr<CScheduleName> person = FramePerson();
    if (view == nullptr || host == nullptr || !person)
        return;
    const TimeRange range = view->GetFindOpenTimeRange();
    FoundOpenTime found;
    if (!host->FindOpenTime(range, FrameShownNames(m_frame.GetDocument()), found))
        return;
    // The rule's address is passed only when the found time recurs. It points into the local
    // found, so it is good only for the length of this call.
    const bool recurring = found.rule.GetType() != CRecurringInfo::none;
    host->NewEvent(*person, found.names, CIDList(), true, found.start, found.end, true,
                   recurring ? &found.rule : nullptr);
}

// Runs find dialogs until one shows results, ends otherwise or the user declines another. The
// dialog is made anew in each round from the range and names shown at that time.
void CFrameCommands::Find(bool fromOtherWindow)
{
    IFrameCommandHost* host = GetFrameCommandHost();
    if (host == nullptr)
        return;
    for (;;) {
        CScheduleView* view = m_frame.GetActiveView();
        const TimeRange range = view != nullptr ? view->GetFindRange() : TimeRange();
        int mode = fromOtherWindow ? 1 : 0;
        // A pending mode overrides the argument once: exchange reads and clears it. After
        // FindAgain sets it to 1, the next round runs with mode 1 and leaves 0 behind.
        if (m_pendingFindMode != 0)
            mode = std::exchange(m_pendingFindMode, 0);
        std::unique_ptr<IFindEventsDialog> dialog = host->MakeFindDialog(range, FrameShownNames(m_frame.GetDocument()), mode);
        if (!dialog)
            return;
        FindOutcome outcome = host->RunFind(*dialog, m_frame.GetSafeHwnd());
        if (outcome.kind == FindOutcome::FindAgain) {
            // Only a contact search asks again.
            m_pendingFindMode = 1;
            continue;
        }
        if (outcome.kind != FindOutcome::Searched)
            return;
        // Events come before contacts: if an outcome holds both, only the events are shown.
        if (!outcome.found.empty()) {
            host->ShowFoundEvents(m_frame, outcome.searchText, outcome.found);
            return;
        }
        if (!outcome.contactIDs.empty()) {
            host->ShowFoundContacts(outcome.contactIDs);
            return;
        }
        if (!host->AskNewFind())
            return;
        // The next round takes this up again, so a repeated search opens in the mode of the one
        // that found nothing.
        m_pendingFindMode = mode;
    }
}

// Handles the reply of a search that ran on after its dialog. The running mark goes first, because
// the update handler keeps the find command disabled while it is set, whatever the reply holds.
void CFrameCommands::OnFindReply(WindowMessage& message)
{
    IFrameCommandHost* host = GetFrameCommandHost();
    if (host == nullptr)
        return;
    // Whatever it holds, the search is over.
    host->SetFindRunning(false);
    bool found = false;
    // An empty result, or a payload of neither type, counts as nothing found and leads to the
    // question below.
    if (auto* results = dynamic_cast<CFindResultsPayload*>(message.payload.get())) {
        if (!results->found.events.empty()) {
            found = true;
            host->ShowFoundEvents(m_frame, results->searchText, results->found.events);
        }
    } else if (auto* contacts = dynamic_cast<CIDListPayload*>(message.payload.get())) {
        if (!contacts->ids.empty()) {
            found = true;
            host->ShowFoundContacts(contacts->ids);
        }
    }
    if (found) {
        // Results end the round of searches, so no mode may carry over to the next one. When the
        // user searches again instead, a pending mode is left for Find to take up.
        m_pendingFindMode = 0;
        return;
    }
    if (host->AskNewFind())
        Find(false);
    else
        m_pendingFindMode = 0;
}

// Loads the event before touching the frame: if it is gone, the shown view and date stay as they
// are.
void CFrameCommands::GoToFoundEvent(int32_t eventID, int64_t start)
{
    TAutoPtr<CScheduleEvent> event;
    LoadFrameEvent(eventID, event);
    if (!event)
        return;
    const CScheduleEventInfo& info = event->GetInfo();
    // The event holds a start and end of its own, but the one to show may be a later occurrence;
    // its end is looked up by the start given.
    const int64_t end = info.OccurrenceStartingAt(start).end;
    if (IFrameCommandHost* host = GetFrameCommandHost())
        host->BringToFront(m_frame);
    // The view is switched and the date set before the active view is asked for, since the event
    // has to be selected in the day view, on its day. A start of 14:30 sets the date to that day's
    // midnight.
    m_frame.SwitchView(ViewDocData::kindDay);
    m_frame.GetDocument().GetViewDateDoc().SetDate(CDateTime(FrameMidnight(start)));
    if (CScheduleView* view = m_frame.GetActiveView())
        view->SelectEvent(
            EventInstance(eventID, !info.GetWebLink().empty(), TimeRange(CDateTime(start), CDateTime(end))));
}

void CFrameCommands::Print()
{
    if (IPrintService* service = GetPrintService())
        service->Print(&m_frame);
    else
        ShowPrintingUnavailable();
}
