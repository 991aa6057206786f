/*
 * Opens the event dialogs and windows for the main frame and turns each outcome into a value the
 * caller can act on. The part editors share one path: the caller's values go into a dialog, it
 * runs modally, and a PartEdit reports first whether OK was pressed and then whether something
 * changed. On Cancel the names, limits, agenda and link stay as they were. The recurrence sheet
 * differs, as it works on the caller's rule through a pointer. The editor of linked contacts is
 * held outside the class, in one hook that SetLinkedContactsEditor fills.
 */
#include "editing/EventEditors.h"

#include <QWidget>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "editing/AgendaDlg.h"
#include "editing/AlarmDlg.h"
#include "editing/ConflictProgressDlg.h"
#include "editing/EventDlg.h"
#include "editing/FindEventsDlg.h"
#include "editing/FoundEventsList.h"
#include "editing/NamesPicker.h"
#include "editing/RecurChoiceDlg.h"
#include "editing/RecurDlg.h"
#include "editing/WebLinkDlg.h"
#include "model/ScheduleEvent.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

// The cast gives null for a null window and for one that is not a QWidget; the dialog is then made
// with a null parent.
QWidget* WidgetOf(CWnd* window)
{
    return dynamic_cast<QWidget*>(window);
}

}  // namespace

// The dialog is given this object as its editors, so the part editors it opens are the ones below.
// The caller owns the dialog.
std::unique_ptr<CEventDialog> CEventEditorWindows::MakeEventDialog(CWnd* parent)
{
    return std::make_unique<CDlgEvent>(m_app, *this, WidgetOf(parent));
}

// Passes the modal result on unchanged, so the caller has to handle the code of a cancelled dialog
// too. The two methods below do the same.
int CEventEditorWindows::AskRecurEdit()
{
    CRecurEditDialog dialog;
    return static_cast<int>(dialog.DoModal());
}

int CEventEditorWindows::AskRecurDelete()
{
    CRecurDeleteDialog dialog;
    return static_cast<int>(dialog.DoModal());
}

int CEventEditorWindows::AskRecurDrop()
{
    CRecurDropDialog dialog;
    return static_cast<int>(dialog.DoModal());
}

std::unique_ptr<IConflictProgress> CEventEditorWindows::ShowConflictProgress()
{
    return std::make_unique<CDlgSrchConflicts>();
}

void CEventEditorWindows::GetWorkingDay(int32_t& start, int32_t& end)
{
    // Until the views hand over their document's day options: the default
    // day view hours.
    start = static_cast<int32_t>(TimesSettings.Read(idxDailyViewStart));
    end = static_cast<int32_t>(TimesSettings.Read(idxDailyViewEnd));
}

// Runs the names picker with limits that start switched off and are dropped afterwards. An owner
// ID other than 0 marks the event as one that is stored already.
PartEdit CEventEditorWindows::EditAttendees(const std::string& server, int32_t ownerID, CIDList& names)
{
    PersonsLimits none;
    return EditEventNames(server, ownerID, names, none, ownerID != 0);
}

PartEdit CEventEditorWindows::EditEventNames(const std::string& server, int32_t ownerID, CIDList& names,
                                             PersonsLimits& limits, bool existing)
{
    CAttendDlg dialog(m_app);
    dialog.mode = 0;
    dialog.namesServer = server;
    dialog.ownerID = ownerID;
    dialog.caption = LoadStringResource(33346);
    dialog.limitsOn = limits.on;
    dialog.personsMin = limits.min;
    dialog.personsMax = limits.max;
    dialog.existingEvent = existing;
    dialog.SetIncludedNames(names);
    if (dialog.DoModal() != IDOK)
        return {};
    // The comparison has to come before the two assignments, since afterwards both sides would be
    // equal. Turning the limits on counts as a change even when the names stay the same.
    const bool changed = dialog.includedNames != names || dialog.limitsOn != limits.on ||
                         dialog.personsMin != limits.min || dialog.personsMax != limits.max;
    names = dialog.includedNames;
    limits = {dialog.limitsOn, dialog.personsMin, dialog.personsMax};
    return {true, changed};
}

// Display only: the event is const and the dialog's result is not read.
void CEventEditorWindows::ShowAttendees(const CScheduleEvent& event)
{
    CShowAttendeesDlg dialog(m_app);
    dialog.names = event.GetAttendees();
    dialog.limitsOn = event.GetInfo().HasPeopleLimits();
    dialog.personsMin = event.GetInfo().GetMinPeople();
    dialog.personsMax = event.GetInfo().GetMaxPeople();
    dialog.DoModal();
}

// The sheet holds a pointer to the caller's rule instead of a copy, so nothing is copied back
// here. A change is reported only together with OK.
PartEdit CEventEditorWindows::EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly)
{
    CRecurDlg sheet;
    sheet.rule = &rule;
    sheet.start = start;
    sheet.readOnly = readOnly;
    const bool ok = sheet.DoModal() == IDOK;
    return {ok, ok && sheet.changed};
}

// The text is written back only after OK with a change, so {true, false} means OK was pressed and
// the caller has nothing to store. EditWebLink works in the same way.
PartEdit CEventEditorWindows::EditAgenda(std::string& text, const std::string& title, bool readOnly)
{
    CAgendlg dialog;
    dialog.agenda = text;
    dialog.title = title;
    dialog.readOnly = readOnly;
    const bool ok = dialog.DoModal() == IDOK;
    if (ok && dialog.changed)
        text = dialog.agenda;
    return {ok, ok && dialog.changed};
}

PartEdit CEventEditorWindows::EditWebLink(std::string& link, bool readOnly)
{
    CWebLinkDlg dialog;
    dialog.link = link;
    dialog.readOnly = readOnly;
    const bool ok = dialog.DoModal() == IDOK;
    if (ok && dialog.changed)
        link = dialog.link;
    return {ok, ok && dialog.changed};
}

namespace {

// A static inside the function is built on first use, so an editor can be installed during static
// initialization, whatever the order of the source files.
LinkedContactsEditor& LinkedContactsEditorHook()
{
    static LinkedContactsEditor editor;
    return editor;
}

}  // namespace

// Replaces the editor installed before. Installing an empty function brings back the message in
// EditLinkedContacts.
void SetLinkedContactsEditor(LinkedContactsEditor editor)
{
    LinkedContactsEditorHook() = std::move(editor);
}

PartEdit CEventEditorWindows::EditLinkedContacts(CIDList& linked, ContactLimits* limits, bool readOnly)
{
    // An empty std::function tests false. The message is then shown, and linked and limits stay
    // untouched.
    if (const LinkedContactsEditor& editor = LinkedContactsEditorHook())
        return editor(linked, limits, readOnly);
    AfxMessageBox("Linked contacts need the contacts module, which this client does not include.",
                  MB_ICONINFORMATION);
    return {};
}

std::unique_ptr<IReminderDialog> CEventEditorWindows::MakeReminderDialog(CWnd* parent)
{
    return std::make_unique<CReminderDialog>(m_app, WidgetOf(parent));
}

// The runner keeps its own copy of the preset, so the caller's may go away before Run is called.
std::unique_ptr<IFindEventsDialog> CEventEditorWindows::MakeFindEventsDialog(const FindDialogPreset& preset)
{
    return std::make_unique<CFindEventsDialogRunner>(m_app, preset, m_app.GetMainFrame());
}

// Only IDOK means that the user is done; every other result asks for a new search.
bool CEventEditorWindows::AskNewFindAfterNothingFound()
{
    CFindEventsResultsDlg dialog(m_app.GetMainFrame());
    return dialog.DoModal() != IDOK;
}

// Returns null when there is no schedule server, because the frame takes the service by reference.
// Callers have to test the result.
QWidget* CEventEditorWindows::OpenFoundEvents(HWND ownerWindow, CFoundEventInfoList found,
                                              const std::string& searchText, const CIDList& names,
                                              const CPrintSettings& printSettings)
{
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return nullptr;
    auto* frame = new CFoundEventListFrame(*service, m_app.GetServerName(), m_app.GetMainFrame());
    frame->Open(ownerWindow, std::move(found), searchText, names, printSettings);
    return frame;
}

int CEventEditorWindows::CountFoundEventPalettes() const
{
    return static_cast<int>(CFoundEventListFrame::OpenFrames().size());
}

void CEventEditorWindows::FollowTimeZone()
{
    for (CFoundEventListFrame* frame : CFoundEventListFrame::OpenFrames())
        frame->GetList().FollowTimeZone();
}
