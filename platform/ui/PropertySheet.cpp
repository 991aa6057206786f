/*
 * Runs a set of dialog pages as tabs in one dialog. A tab change arrives through Qt's
 * currentChanged at OnTabChanged, which asks the old page to let go and the new one to take over,
 * and moves the tab back if either refuses. m_active, not the tab widget, records the page in
 * control, and one index serves both m_pages and the tabs, so their order must match. Blocked
 * signals or m_switching keep other tab moves from counting as page changes.
 */
#include "platform/ui/PropertySheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A page is a dialog of its own: it would keep Enter when none of its buttons
// is the default, and take Escape as its own cancel. Both go on to the sheet,
// so that Enter in a page's field presses the sheet's OK and Escape cancels.
class CPageKeysToSheet : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier, so that bit is masked out: both Enter keys count,
        // while Shift+Enter stays with the page.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!enter && !key->matches(QKeySequence::Cancel))
            return false;
        if (enter) {
            for (QPushButton* button : watched->findChildren<QPushButton*>()) {
                if (button->isDefault() && button->isVisible())
                    return false;  // the page's own default button
            }
        }
        // Both steps are needed: returning true keeps the key from the page's own dialog handling,
        // and the ignored mark makes Qt offer it to the parent widget next, and so on up to the
        // sheet.
        key->ignore();
        return true;
    }
};

}  // namespace

CPropertyPage::CPropertyPage(uint32_t templateId, const std::string& title) : CDialog(templateId), m_title(title)
{
    setWindowFlags(Qt::Widget);
}

bool CPropertyPage::OnSetActive()
{
    return true;
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

bool CPropertyPage::OnApply()
{
    // OnOK is virtual, so a page that overrides only OnOK has it run for the sheet's OK and for
    // Apply. It returns nothing, so a page that must refuse overrides OnApply.
    OnOK();
    return true;
}

void CPropertyPage::SetModified(bool changed)
{
    m_modified = changed;
    if (m_sheet != nullptr)
        m_sheet->UpdateApplyButton();
}

void CPropertyPage::Realize()
{
    if (m_created)
        return;
    // Set before the building starts, so that a nested call to Realize returns at once and IsBuilt
    // is already true in OnInitDialog.
    m_created = true;
    EnsureControls();
    // Its controls report to the page, not to the sheet.
    CreateHandle(m_title);
    OnInitDialog();
}

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent, int selectPage)
    : CDialog(0, parent), m_startPage(selectPage)
{
    setWindowTitle(QString::fromStdString(caption));
}

CPropertySheet::~CPropertySheet()
{
    // The pages belong to whoever added them, not to the tab widget.
    if (m_tabs != nullptr) {
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count() > 0) {
            QWidget* page = m_tabs->widget(0);
            m_tabs->removeTab(0);
            // removeTab leaves the page a child inside the tab widget, which would delete it along
            // with itself; without a parent the page survives the sheet.
            page->setParent(nullptr);
        }
    }
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_sheet = this;
    m_pages.push_back(page);
    page->installEventFilter(new CPageKeysToSheet(page));
    // Pages that are members of a derived sheet go before the sheet itself:
    // the tab widget must not report their removal as a page change.
    QObject::connect(page, &QObject::destroyed, this, [this, page] {
        if (m_tabs != nullptr)
            m_tabs->blockSignals(true);
        std::erase(m_pages, page);
    });
    if (m_tabs != nullptr) {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(page, QString::fromStdString(page->GetTitle()));
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

void CPropertySheet::BuildControls()
{
    m_tabs = new QTabWidget(this);
    {
        const QSignalBlocker quiet(m_tabs);
        for (CPropertyPage* page : m_pages)
            m_tabs->addTab(page, QString::fromStdString(page->GetTitle()));
    }
    QObject::connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    // Every tab shows from the start: the pages, built only when first
    // chosen, must not find the sheet narrower than its tabs.
    m_tabs->setMinimumWidth(m_tabs->tabBar()->sizeHint().width() + 8);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    m_buttonRow->addWidget(ok);
    m_buttonRow->addWidget(cancel);
    if ((m_sheetFlags & PSH_NOAPPLYNOW) == 0) {
        auto* apply = new QPushButton(QStringLiteral("&Apply"), this);
        AddControl(ID_APPLY_NOW, apply);
        m_buttonRow->addWidget(apply);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(m_buttonRow);
}

bool CPropertySheet::OnInitDialog()
{
    m_active = -1;
    if (!m_pages.empty()) {
        // A start page outside the list falls back to the first: with three pages, 2 opens the
        // last one, while 3 or -1 opens page 0.
        const int first = m_startPage >= 0 && m_startPage < GetPageCount() ? m_startPage : 0;
        CPropertyPage* page = m_pages[first];
        page->Realize();
        page->OnSetActive();
        m_active = first;
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(first);
    }
    UpdateApplyButton();
    return true;
}

bool CPropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return false;
    if (m_tabs == nullptr || index == m_active)
        return index == m_active;
    m_tabs->setCurrentIndex(index);
    // currentChanged is emitted before setCurrentIndex returns, so OnTabChanged has already run
    // and m_active tells whether the pages agreed.
    return m_active == index;
}

// The tab has already moved when this runs. Going from page 0 to page 2, page 0 gets OnKillActive,
// then page 2 is built if new and gets OnSetActive. If page 2 refuses, page 0 gets OnSetActive
// again, m_active stays 0 and the tab goes back to 0.
void CPropertySheet::OnTabChanged(int index)
{
    if (m_switching || index == m_active || GetPage(index) == nullptr)
        return;
    m_switching = true;
    CPropertyPage* old = GetPage(m_active);
    CPropertyPage* next = GetPage(index);
    bool moved = false;
    if (old == nullptr || old->OnKillActive()) {
        next->Realize();
        moved = next->OnSetActive();
        if (moved)
            m_active = index;
        else if (old != nullptr)
            old->OnSetActive();
    }
    if (!moved)
        m_tabs->setCurrentIndex(m_active);
    m_switching = false;
}

bool CPropertySheet::ApplyPages()
{
    CPropertyPage* active = GetActivePage();
    if (active != nullptr && !active->OnKillActive())
        return false;
    // Stops at the first page that refuses; the pages before it have already applied and are not
    // undone. Pages that were not opened are skipped.
    for (CPropertyPage* page : m_pages) {
        if (page->IsBuilt() && !page->OnApply()) {
            return false;
        }
    }
    return true;
}

void CPropertySheet::OnOK()
{
    if (ApplyPages())
        EndDialog(IDOK);
}

void CPropertySheet::OnApplyNow()
{
    if (!ApplyPages())
        return;
    // The marks are written directly, not through SetModified, so that the button is updated once
    // after the loop. After a refusal they stay as they were.
    for (CPropertyPage* page : m_pages)
        page->m_modified = false;
    UpdateApplyButton();
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* page : m_pages) {
        if (page->IsBuilt())
            page->OnCancel();
    }
    EndDialog(IDCANCEL);
}

bool CPropertySheet::OnCommand(uint32_t id, uint32_t code)
{
    if (id == static_cast<uint32_t>(ID_APPLY_NOW) && !CWnd::OnCommand(id, code)) {
        OnApplyNow();
        return true;
    }
    return CDialog::OnCommand(id, code);
}

void CPropertySheet::UpdateApplyButton()
{
    QWidget* apply = GetDlgItem(ID_APPLY_NOW);
    if (apply == nullptr)
        return;
    bool modified = false;
    for (CPropertyPage* page : m_pages)
        modified = modified || page->IsModified();
    apply->setEnabled(modified);
}
