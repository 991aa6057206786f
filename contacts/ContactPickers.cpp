/*
 * Runs the two modal pickers over the id lists that their callers fill in before DoModal. NameText
 * turns an id into text, and an id that yields no name gets no row. Contact Selection keeps its
 * result in chosenNames while the user ticks, so rebuilding the list for another group loses
 * nothing; m_filling mutes the handlers while code, not the user, changes the boxes. Owned By
 * Filter keeps its state in the two list boxes and reads the included one back in OnOK.
 * EditContactOwners wraps that second dialog and works on a copy of the caller's list.
 */
#include "contacts/ContactPickers.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "views/framework/ViewData.h"

namespace {

// The name id is kept on the list item itself, so a row still leads to its id after the list has
// sorted or moved it.
constexpr int kIdRole = Qt::UserRole;

// Null when there is no application object; callers test the result before using it.
IScheduleServer* PickerService()
{
    CQuendraApp* app = CQuendraApp::Get();
    return app != nullptr ? app->GetScheduleServer() : nullptr;
}

// The name's text, or nothing when the cache lacks it.
bool NameText(int32_t id, std::string& text)
{
    const TAutoPtr<CScheduleName> name = LoadName(id);
    if (!name)
        return false;
    text = name->GetUser().GetName();
    return true;
}

int32_t ItemID(const QListWidgetItem* item)
{
    return item->data(kIdRole).toInt();
}

// Text and id are set before the item joins the list, so a sorting list can place it by its text
// at once and no itemChanged signal goes out for either.
QListWidgetItem* AddItem(QListWidget* list, const std::string& text, int32_t id)
{
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setData(kIdRole, id);
    list->addItem(item);
    return item;
}

QPushButton* Button(CDialog* dialog, int id, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    dialog->AddControl(id, button);
    return button;
}

// The wait cursor for a scope.
class CPickerWait {
public:
    // Override cursors stack in Qt, so the destructor takes off just the one set here, on early
    // returns too. A copy would take off one too many, hence no copying.
    CPickerWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CPickerWait() { QApplication::restoreOverrideCursor(); }
    CPickerWait(const CPickerWait&) = delete;
    CPickerWait& operator=(const CPickerWait&) = delete;
};

}  // namespace

QWidget* ParentWidget(CWnd* parent)
{
    return parent != nullptr ? parent->GetWidget() : nullptr;
}

// ---- Contact Selection -------------------------------------------------------

CContactSelectDlg::CContactSelectDlg(CWnd* parent) : CDialog(329, ParentWidget(parent)) {}

void CContactSelectDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Contact Selection"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Select users whose contacts you want to view:"), this));
    auto* body = new QHBoxLayout;
    m_names = new QListWidget(this);
    m_names->setSortingEnabled(true);
    m_names->setMinimumSize(220, 220);
    AddControl(IDC_CS_NAMES, m_names);
    body->addWidget(m_names, 1);
    auto* side = new QVBoxLayout;
    auto* ok = Button(this, IDOK, "&OK");
    ok->setDefault(true);
    side->addWidget(ok);
    side->addWidget(Button(this, IDCANCEL, "&Cancel"));
    side->addSpacing(12);
    side->addWidget(new QLabel(QStringLiteral("&Group:"), this));
    m_groups = new QComboBox(this);
    AddControl(IDC_CS_GROUP, m_groups);
    side->addWidget(m_groups);
    side->addWidget(Button(this, IDC_CS_SELECT_ALL, "Select All Names"));
    side->addStretch(1);
    body->addLayout(side);
    column->addLayout(body);
    auto* note = new QLabel(QStringLiteral("This list includes only names whose contacts you have permission to view."),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);
    // Both signals also fire for changes made by code, which is why the handlers look at m_filling
    // first.
    connect(m_groups, &QComboBox::currentIndexChanged, this, [this](int) { OnGroupChanged(); });
    connect(m_names, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnNameChecked(item); });
}

bool CContactSelectDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    IScheduleServer* service = PickerService();
    CIDList groupIDs;
    if (CQuendraApp* app = CQuendraApp::Get()) {
        // The groups come from the contacted server when it has a remote side, else from the
        // schedule service by kind. With neither at hand the list stays empty and the box offers
        // just its first entry.
        CContactedServer* entry = app->FindContactedServer(app->GetServerName());
        if (entry != nullptr && entry->GetRemoteServer() != nullptr)
            entry->GetRemoteServer()->GetGroupIDs(groupIDs);
        else if (service != nullptr)
            service->GetNameIDsOfKind(CScheduleName::kKindGroup, groupIDs);
    }
    // Clearing and filling the box changes its current index, and OnGroupChanged would then fill
    // the names again. The flag holds that back until the one FillNames call at the end.
    m_filling = true;
    m_groups->clear();
    std::vector<std::pair<std::string, int32_t>> groups;
    for (int32_t id : groupIDs) {
        std::string text;
        if (NameText(id, text))
            groups.emplace_back(text, id);
    }
    // A sorted box; " All" goes in front of them all.
    std::sort(groups.begin(), groups.end());
    // Id 0 marks the entry that stands for no group filter; it sits at index 0, which FillNames
    // relies on.
    m_groups->addItem(QString::fromStdString(LoadStringResource(33454)), 0);
    for (const auto& [text, id] : groups)
        m_groups->addItem(QString::fromStdString(text), id);
    m_groups->setCurrentIndex(0);
    // Set by hand, as OnGroupChanged was muted while the index changed.
    m_groupIndex = 0;
    m_filling = false;
    FillNames();
    return true;
}

// Rebuilds the rows for the group at m_groupIndex and takes the ticks from chosenNames. A name
// ticked under one group and hidden by the next stays in chosenNames and shows its tick again when
// it comes back.
void CContactSelectDlg::FillNames()
{
    CPickerWait wait;
    // setFlags below reports a change while the item still has no check state, which reads as
    // unticked. Without the flag OnNameChecked would then drop a chosen name before its tick is
    // set.
    m_filling = true;
    m_names->clear();
    IScheduleServer* service = PickerService();
    const int32_t group = m_groupIndex > 0 ? m_groups->itemData(m_groupIndex).toInt() : 0;
    for (int32_t id : offeredNames) {
        std::string text;
        if (!NameText(id, text))
            continue;
        if (group != 0) {
            // Membership is asked name by name. With no service the list of groups stays empty, so
            // a chosen group shows no names.
            CIDList groups;
            if (service != nullptr)
                service->GetGroupIDsOfMember(id, groups);
            if (!groups.Contains(group))
                continue;
        }
        QListWidgetItem* item = AddItem(m_names, text, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(chosenNames.Contains(id) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void CContactSelectDlg::OnGroupChanged()
{
    if (m_filling)
        return;
    // A combo box with no current entry reports -1, which counts as index 0, no filter.
    m_groupIndex = std::max(0, m_groups->currentIndex());
    FillNames();
}

// Brings chosenNames in line with one tick. itemChanged also reports changes other than the tick,
// so both states are compared and an id is neither added twice nor erased when absent.
void CContactSelectDlg::OnNameChecked(QListWidgetItem* item)
{
    if (m_filling || item == nullptr)
        return;
    const int32_t id = ItemID(item);
    const bool ticked = item->checkState() == Qt::Checked;
    const bool chosen = chosenNames.Contains(id);
    if (ticked && !chosen)
        chosenNames.Add(id);
    else if (!ticked && chosen)
        chosenNames.erase(std::find(chosenNames.begin(), chosenNames.end(), id));
}

// Ticks just the rows now shown, so under a group filter the names outside the group keep their
// state. A new tick reaches chosenNames through itemChanged and OnNameChecked, so m_filling must
// be off here.
void CContactSelectDlg::SelectAllNames()
{
    for (int row = 0; row < m_names->count(); ++row)
        m_names->item(row)->setCheckState(Qt::Checked);
}

bool CContactSelectDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id == static_cast<uint32_t>(IDC_CS_SELECT_ALL)) {
        SelectAllNames();
        return true;
    }
    return CDialog::OnCommand(id, code);
}

// Tests chosenNames and not the visible ticks, so names chosen under another group count.
// Returning without the base call leaves the dialog open.
void CContactSelectDlg::OnOK()
{
    if (chosenNames.empty()) {
        CaptionedMessageBox(LoadStringResource(33378), LoadStringResource(33379), MB_ICONSTOP);
        return;
    }
    CDialog::OnOK();
}

// ---- Owned By Filter ---------------------------------------------------------

CContactOwnerDlg::CContactOwnerDlg(CWnd* parent) : CDialog(403, ParentWidget(parent)) {}

void CContactOwnerDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Owned By Filter"));
    auto* column = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Select names whose contacts will be included in this search:"), this);
    AddControl(154, prompt);
    column->addWidget(prompt);
    auto* grid = new QGridLayout;
    m_candidates = new QListWidget(this);
    m_candidates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_candidates->setSortingEnabled(true);
    m_candidates->setMinimumSize(180, 200);
    AddControl(IDC_CO_CANDIDATES, m_candidates);
    // Not sorted, unlike the candidates: its rows keep the order in which names were added, and
    // OnOK hands the ids back in that order.
    m_included = new QListWidget(this);
    m_included->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_included->setMinimumSize(180, 200);
    AddControl(IDC_CO_INCLUDED, m_included);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(Button(this, IDC_CO_INCLUDE, "Include >>"));
    middle->addWidget(Button(this, IDC_CO_EXCLUDE, "<< Exclude"));
    middle->addSpacing(12);
    middle->addWidget(Button(this, IDC_CO_SELECT_ALL, "&Select All"));
    middle->addStretch(1);
    auto* owned = new QLabel(QStringLiteral("Search Contacts Owned by:"), this);
    AddControl(270, owned);
    grid->addWidget(owned, 0, 2);
    grid->addWidget(m_candidates, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_included, 1, 2);
    column->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Button(this, IDOK, "&OK");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(Button(this, IDCANCEL, "&Cancel"));
    column->addLayout(buttons);
    // Include and Exclude work on the selected rows, so the item that comes with the signal is not
    // needed.
    connect(m_candidates, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { Include(); });
    connect(m_included, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { Exclude(); });
    m_candidates->installEventFilter(this);
    m_included->installEventFilter(this);
}

// Remembers which list last had the focus. By the time SelectAll runs, the focus may have moved to
// the button itself, so it cannot be asked then. The event still goes on to the base class.
bool CContactOwnerDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_candidates)
            m_lastFocused = IDC_CO_CANDIDATES;
        else if (watched == m_included)
            m_lastFocused = IDC_CO_INCLUDED;
    }
    return CDialog::eventFilter(watched, event);
}

// Splits the names over the two boxes: the included ones first, then the offered ones not yet
// included, so an id in both lists shows up in the included box alone.
bool CContactOwnerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CPickerWait wait;
    m_included->clear();
    for (int32_t id : includedNames) {
        std::string text;
        if (NameText(id, text))
            AddItem(m_included, text, id);
    }
    m_candidates->clear();
    for (int32_t id : offeredNames) {
        std::string text;
        if (!includedNames.Contains(id) && NameText(id, text))
            AddItem(m_candidates, text, id);
    }
    return true;
}

namespace {
// The selected rows of a list, ascending.
std::vector<int> SelectedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            rows.push_back(row);
    return rows;
}
}  // namespace

// Copies the selected candidates into the included box and removes them in a second pass, so the
// row numbers collected at the start still hold while the items are read.
void CContactOwnerDlg::Include()
{
    const std::vector<int> rows = SelectedRows(m_candidates);
    for (int row : rows) {
        const QListWidgetItem* item = m_candidates->item(row);
        std::string text;
        // A name gone meanwhile leaves the candidates without being included.
        if (NameText(ItemID(item), text))
            AddItem(m_included, item->text().toStdString(), ItemID(item));
    }
    // Taken from the bottom up, since taking a row shifts those below it: of rows 1 and 3, taking
    // 1 first would move 3 to 2. takeItem hands the item over, so it must be deleted here.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        delete m_candidates->takeItem(*row);
}

// One backward pass is enough: the row numbers still to come stay valid, and the candidates box
// sorts itself, so the order of adding does not matter. The old item is deleted once its text and
// id are in a new one.
void CContactOwnerDlg::Exclude()
{
    const std::vector<int> rows = SelectedRows(m_included);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        QListWidgetItem* item = m_included->takeItem(*row);
        AddItem(m_candidates, item->text().toStdString(), ItemID(item));
        delete item;
    }
}

// Selects within the list that had the focus last, the candidates until either has had it.
// NoUpdate makes the first row current without touching the selection. A single row is selected
// directly and an empty list is left as it is.
void CContactOwnerDlg::SelectAll()
{
    QListWidget* list = m_lastFocused == IDC_CO_INCLUDED ? m_included : m_candidates;
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    if (list->count() < 2) {
        if (list->count() == 1)
            list->item(0)->setSelected(true);
        return;
    }
    list->selectAll();
}

bool CContactOwnerDlg::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case IDC_CO_INCLUDE: Include(); return true;
    case IDC_CO_EXCLUDE: Exclude(); return true;
    case IDC_CO_SELECT_ALL: SelectAll(); return true;
    default: return CDialog::OnCommand(id, code);
    }
}

// Rebuilds includedNames from the rows before the check, so a refused OK leaves it empty while the
// dialog stays open. The next OK builds it afresh from the box.
void CContactOwnerDlg::OnOK()
{
    includedNames.clear();
    for (int row = 0; row < m_included->count(); ++row)
        includedNames.Add(ItemID(m_included->item(row)));
    if (includedNames.empty()) {
        AfxMessageBox(LoadStringResource(33378), MB_ICONEXCLAMATION);
        return;
    }
    CDialog::OnOK();
}

// The dialog edits its own copy, so Cancel leaves owners as it was, even after a refused OK has
// emptied includedNames.
bool EditContactOwners(CWnd* parent, CIDList& owners, const CIDList& offered)
{
    CContactOwnerDlg dialog(parent);
    dialog.includedNames = owners;
    dialog.offeredNames = offered;
    if (dialog.DoModal() != IDOK)
        return false;
    owners = dialog.includedNames;
    return true;
}
