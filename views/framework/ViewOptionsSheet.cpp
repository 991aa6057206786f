/*
 * Commits the options pages through one routine, ApplyOptions, that OK and Apply share. It makes
 * separate passes over the pages, so a refusal while reading, checking or ordering returns before
 * the pass that writes the records. Afterwards Apply clears the page marks and notifies the
 * document, while OK closes the sheet.
 */
#include "views/framework/ViewOptionsSheet.h"

#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

constexpr uint32_t kViewOptionsProductName = 2;
constexpr uint32_t kViewOptionsCaption = 301;
constexpr uint32_t kViewOptionsHoursMessage = 33344;

}  // namespace

CViewOptSheet::CViewOptSheet(QWidget* parent, int firstPage)
    : CPropertySheet(LoadStringResource(kViewOptionsProductName), parent, firstPage)
{
}

void CViewOptSheet::AddOptionsPage(CViewOptionsPage* page)
{
    // Both lists grow together, so an index into m_optionPages also serves SetActivePage.
    m_optionPages.push_back(page);
    AddPage(page);
}

bool CViewOptSheet::OnInitDialog()
{
    // Binding comes before the base class call because a page's OnInitDialog reads its record.
    if (document != nullptr)
        for (CViewOptionsPage* page : m_optionPages)
            page->SetOptions(document->Data());
    EnsureControls();
    setWindowTitle(QString::fromStdString(LoadStringResource(kViewOptionsCaption)));
    return CPropertySheet::OnInitDialog();
}

bool CViewOptSheet::ApplyOptions()
{
    for (CViewOptionsPage* page : m_optionPages)
        if (!page->UpdateIfCreated())
            return false;
    for (size_t i = 0; i < m_optionPages.size(); ++i) {
        if (!m_optionPages[i]->Validate()) {
            AfxMessageBox(LoadStringResource(kViewOptionsHoursMessage), MB_ICONEXCLAMATION);
            SetActivePage(static_cast<int>(i));
            return false;
        }
    }
    for (CViewOptionsPage* page : m_optionPages)
        if (!page->StoreDisplayOrder())
            return false;
    bool changed = false;
    for (CViewOptionsPage* page : m_optionPages) {
        // The short circuit skips only the query; OnOK still runs for each page.
        changed = changed || (page->IsCreated() && page->IsModified());
        page->OnOK();
    }
    if (changed && document != nullptr)
        document->SetModifiedFlag(true);
    return true;
}

void CViewOptSheet::OnApplyNow()
{
    if (!ApplyOptions())
        return;
    // A second Apply without new edits then finds no change to report.
    for (CViewOptionsPage* page : m_optionPages)
        page->SetModified(false);
    if (document != nullptr)
        document->OnViewOptionsChanged();
}

void CViewOptSheet::OnOK()
{
    if (ApplyOptions())
        EndDialog(IDOK);
}
