/*
 * Holds the Main and Details pages as one embedded sheet and passes the record pane's calls on to
 * them. Showing a contact fills both pages; saving has both check their input before either
 * writes. The edit commands and their state queries go to the active page alone. The size
 * functions measure from the geometry remembered once, so RememberInitialSize has to run before
 * GrowBy and RestoreInitialSize.
 */
#include "contacts/ContactEditSheet.h"

#include <QContextMenuEvent>
#include <QLayout>
#include <QTabWidget>

#include "contacts/ContactEditParts.h"

CContactEditSheet::CContactEditSheet(IScheduleServer& service, IContactEditHost& host, QWidget* parent)
    : CPropertySheet(std::string(), parent), m_main(service, host), m_details(service, host)
{
    // Makes the sheet a plain child inside its parent instead of a window of its own.
    setWindowFlags(Qt::Widget);
    SetSheetFlags(PSH_NOAPPLYNOW);
    AddPage(&m_main);
    AddPage(&m_details);
}

void CContactEditSheet::BuildControls()
{
    // The base class makes the buttons and the layout that the next lines change, so it has to run
    // first.
    CPropertySheet::BuildControls();
    // The record pane has its own buttons.
    for (int id : {IDOK, IDCANCEL})
        GetDlgItem(id)->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
}

void CContactEditSheet::Create()
{
    EnsureControls();
    CPropertySheet::OnInitDialog();
}

QTabWidget* CContactEditSheet::Tabs() const
{
    return findChild<QTabWidget*>();
}

void CContactEditSheet::ShowContact(int32_t contactId)
{
    m_main.ShowContact(contactId);
    m_details.ShowContact(contactId);
}

// The check stops at the first page that refuses, so the Details page is not asked while the Main
// page still objects.
bool CContactEditSheet::SaveToContact(CContact& contact)
{
    // Every page is checked before anything is written: a refusal leaves the
    // contact (the cache's own instance) as it was.
    if (!m_main.ReadAndCheck() || !m_details.ReadAndCheck())
        return false;
    m_main.WriteTo(contact);
    m_details.WriteTo(contact);
    return true;
}

void CContactEditSheet::SetMarked(bool marked)
{
    m_main.SetMarked(marked);
}

bool CContactEditSheet::EditUndo()
{
    // Details is index 1 because the constructor adds it second; for another index the call goes
    // to Main. The functions below choose the same way.
    return GetActiveIndex() == 1 ? m_details.EditUndo() : m_main.EditUndo();
}

void CContactEditSheet::EditCut()
{
    GetActiveIndex() == 1 ? m_details.EditCut() : m_main.EditCut();
}

void CContactEditSheet::EditCopy()
{
    GetActiveIndex() == 1 ? m_details.EditCopy() : m_main.EditCopy();
}

void CContactEditSheet::EditPaste()
{
    GetActiveIndex() == 1 ? m_details.EditPaste() : m_main.EditPaste();
}

bool CContactEditSheet::IsEditFocused() const
{
    return GetActiveIndex() == 1 ? m_details.IsEditFocused() : m_main.IsEditFocused();
}

bool CContactEditSheet::CanUndo() const
{
    return GetActiveIndex() == 1 ? m_details.CanUndo() : m_main.CanUndo();
}

bool CContactEditSheet::CanPaste() const
{
    return GetActiveIndex() == 1 ? m_details.CanPaste() : m_main.CanPaste();
}

void CContactEditSheet::FocusFirstName()
{
    SetActivePage(0);
    m_main.FocusFirstName();
}

void CContactEditSheet::ShowMainPage()
{
    SetActivePage(0);
    m_main.setFocus();
}

void CContactEditSheet::ShowDetailsPage()
{
    SetActivePage(1);
    m_details.setFocus();
}

void CContactEditSheet::RememberInitialSize()
{
    // Once: a later call may find the sheet grown.
    if (m_initial.isNull())
        m_initial = geometry();
}

// Counts from the initial height, not the present one, so repeated calls do not add up: with an
// initial height of 400, GrowBy(50) called twice gives 450 both times.
void CContactEditSheet::GrowBy(int delta)
{
    resize(m_initial.width(), m_initial.height() + delta);
    raise();
}

void CContactEditSheet::RestoreInitialSize()
{
    // A sheet that is not taller than at first is left alone, its width included.
    if (height() > m_initial.height())
        resize(m_initial.size());
}

void CContactEditSheet::contextMenuEvent(QContextMenuEvent* event)
{
    // The contacts window's own menu: the frame shows it for its children.
    event->ignore();
}
