/*
 * Lets the user choose which contact fields are displayed and in what order. The setting is a pair
 * of strings: codes holds one character per field in display order, and flags holds '1' or '0' at
 * the same position. OnInitDialog turns the pair into checkable rows, the arrow buttons reorder
 * them through Move, and OnOK builds both strings again from the rows.
 * InstallLinkedContactDisplayEditor registers the dialog as the editor for this setting.
 */
#include "contacts/LinkedContactInfoDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/CustomField.h"
#include "res/StringTable.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

// The row's text is just a label, so the code itself is kept as row data for OnOK to read back.
constexpr int kCodeRole = Qt::UserRole;

// The defined name of contact custom field number, empty when none.
std::string ContactCustomFieldName(int16_t number)
{
    CQuendraApp* app = CQuendraApp::Get();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    if (service == nullptr)
        return {};
    // Definitions are stored per server: look up the current one's.
    TAutoPtr<CCustomField> field;
    field.Reset(service->GetCustomField(number, CCustomField::contactField, app->GetServerName()));
    return field ? field->GetFieldName() : std::string();
}

}  // namespace

// Turns a field code into its label. A letter's position in kLetters is added to 341, so 'N' gives
// string 341 and 'U', at position 14, gives 355; the letters must stay in the order of the string
// table. A code that is neither one of these letters nor a digit gives an empty label.
std::string LinkedContactFieldLabel(char code)
{
    static constexpr std::string_view kLetters = "NPAHMFEOTSCDWIU";
    if (const size_t at = kLetters.find(code); at != std::string_view::npos)
        return LoadStringResource(341 + static_cast<uint32_t>(at));
    if (code < '0' || code > '9')
        return {};
    // The digits stand for custom fields 1 to 10, with '0' as the tenth. A field without a defined
    // name falls back to a numbered string, 358 for '3' and 365 for '0', which continues right
    // after the letters.
    const int16_t number = code == '0' ? 10 : static_cast<int16_t>(code - '0');
    std::string name = ContactCustomFieldName(number);
    return !name.empty() ? name : LoadStringResource(355 + static_cast<uint32_t>(number));
}

CLinkedContactDisplayDlg::CLinkedContactDisplayDlg(QWidget* parent) : CDialog(446, parent)
{
    setWindowTitle(QStringLiteral("Linked Contact Information"));
}

void CLinkedContactDisplayDlg::BuildControls()
{
    auto* hint = new QLabel(QStringLiteral("Select items in the list below and click the arrows to change display "
                                           "order.  Only checked items are displayed."),
                            this);
    hint->setWordWrap(true);
    m_fields = new QListWidget(this);
    // Move works on a single row, so the list allows no more than one to be selected.
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    AddControl(IDC_LCI_FIELDS, m_fields);
    auto* up = new QPushButton(this);
    auto* down = new QPushButton(this);
    up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    AddControl(IDC_LCI_UP, up);
    AddControl(IDC_LCI_DOWN, down);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_fields, 1);
    middle->addLayout(arrows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(new QLabel(QStringLiteral("Change Display Order:"), this));
    layout->addLayout(middle);
    layout->addLayout(buttons);
    setMinimumSize(fontMetrics().averageCharWidth() * 50, fontMetrics().height() * 24);
}

// Builds one row per code, pairing it with the flag at the same index. With codes "NPA" and flags
// "10", N is checked while P and A are not. A code without a label still gets a row, so it is not
// lost on OK.
bool CLinkedContactDisplayDlg::OnInitDialog()
{
    EnsureControls();
    m_fields->clear();
    for (size_t i = 0; i < codes.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(LinkedContactFieldLabel(codes[i])));
        item->setData(kCodeRole, QChar::fromLatin1(codes[i]));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A code past the end of the flags is shown unchecked.
        item->setCheckState(i < flags.size() && flags[i] == '1' ? Qt::Checked : Qt::Unchecked);
        m_fields->addItem(item);
    }
    return CDialog::OnInitDialog();
}

bool CLinkedContactDisplayDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED && id == IDC_LCI_UP) {
        MoveUp();
        return true;
    }
    if (code == BN_CLICKED && id == IDC_LCI_DOWN) {
        MoveDown();
        return true;
    }
    return CDialog::OnCommand(id, code);
}

void CLinkedContactDisplayDlg::MoveUp()
{
    Move(-1);
}

void CLinkedContactDisplayDlg::MoveDown()
{
    Move(1);
}

// Shifts the selected row by step, -1 for up and 1 for down. At either end nothing happens; the
// row does not wrap around.
void CLinkedContactDisplayDlg::Move(int step)
{
    const QList<QListWidgetItem*> selected = m_fields->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = m_fields->row(selected.front());
    const int target = row + step;
    if (target < 0 || target >= m_fields->count())
        return;
    // The item keeps its text, code and check state.
    QListWidgetItem* item = m_fields->takeItem(row);
    // The target index holds for both directions because the item is already out of the list:
    // moving A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C. takeItem handed over
    // ownership, and the insertion returns it to the list.
    m_fields->insertItem(target, item);
    // Selecting the item again lets repeated clicks on an arrow carry the same field further.
    m_fields->setCurrentItem(item);
    item->setSelected(true);
    m_fields->scrollToItem(item);
}

// Rebuilds both strings from the rows, one character each per row, so they come out equally long
// even if the flags were short: "NPA" with "10" comes back with "100".
void CLinkedContactDisplayDlg::OnOK()
{
    std::string newCodes;
    std::string newFlags;
    for (int row = 0; row < m_fields->count(); ++row) {
        const QListWidgetItem* item = m_fields->item(row);
        newCodes += static_cast<char>(item->data(kCodeRole).toChar().toLatin1());
        newFlags += item->checkState() == Qt::Checked ? '1' : '0';
    }
    codes = std::move(newCodes);
    flags = std::move(newFlags);
    EndDialog(IDOK);
}

void InstallLinkedContactDisplayEditor()
{
    // The caller's strings are copied in before the run and written back after OK alone, so Cancel
    // leaves them untouched and returns false. True means that OK was pressed, even if nothing was
    // altered.
    SetContactDisplayEditor([](std::string& codes, std::string& flags, QWidget* parent) {
        CLinkedContactDisplayDlg dialog(parent);
        dialog.codes = codes;
        dialog.flags = flags;
        if (dialog.DoModal() != IDOK)
            return false;
        codes = dialog.codes;
        flags = dialog.flags;
        return true;
    });
}
