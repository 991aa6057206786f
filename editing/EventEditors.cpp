#include "editing/EventEditors.h"

#include <QWidget>

#include "app/QuendraApp.h"
#include "editing/AgendaDlg.h"
#include "editing/AlarmDlg.h"
#include "editing/ConflictProgressDlg.h"
#include "editing/EventDlg.h"
#include "editing/RecurChoiceDlg.h"
#include "editing/RecurDlg.h"
#include "editing/WebLinkDlg.h"
#include "platform/Prompt.h"
#include "settings/Settings.h"

namespace {

QWidget* WidgetOf(CWnd* window)
{
    return dynamic_cast<QWidget*>(window);
}

}  // namespace

std::unique_ptr<CEventDialog> CEventEditorWindows::MakeEventDialog(CWnd* parent)
{
    return std::make_unique<CDlgEvent>(m_app, *this, WidgetOf(parent));
}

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

PartEdit CEventEditorWindows::EditAttendees(const std::string&, int32_t, CIDList&)
{
    return {};
}

void CEventEditorWindows::ShowAttendees(const CScheduleEvent&) {}

PartEdit CEventEditorWindows::EditRecurrence(CRecurringInfo& rule, int64_t start, bool readOnly)
{
    CRecurDlg sheet;
    sheet.rule = &rule;
    sheet.start = start;
    sheet.readOnly = readOnly;
    const bool ok = sheet.DoModal() == IDOK;
    return {ok, ok && sheet.changed};
}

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

PartEdit CEventEditorWindows::EditLinkedContacts(CIDList&, bool)
{
    AfxMessageBox("Linked contacts need the contacts module, which this client does not include yet.",
                  MB_ICONINFORMATION);
    return {};
}

std::unique_ptr<IReminderDialog> CEventEditorWindows::MakeReminderDialog(CWnd* parent)
{
    return std::make_unique<CReminderDialog>(m_app, WidgetOf(parent));
}

bool CEventEditorWindows::EditEmailAddress(std::string&)
{
    return false;
}
