/*
 * Runs two small size dialogs on the same cycle: BuildControls makes the Qt widgets and registers
 * them under their ids, OnInitDialog brings the number into its limits, and DoDataExchange moves
 * values between the members and those controls. OnCommand picks out one click per dialog, on Auto
 * Size or Fit to Screen, and leaves the rest to CDialog. An id registered in BuildControls has to
 * match the one DoDataExchange uses, since nothing else ties a member to its widget.
 */
#include "views/framework/ColWidthDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"

namespace {

QLineEdit* ColWidthDlgNumberEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Six characters leave room for the upper limits of 1000 and keep a typed number, 999999 at
    // most, well inside 32 bits.
    edit->setMaxLength(6);
    edit->setMinimumWidth(60);
    return edit;
}

void ColWidthDlgAddButtons(CDialog& dialog, QBoxLayout* layout, const char* ok, const char* cancel)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* okButton = buttons->addButton(QString::fromUtf8(ok), QDialogButtonBox::AcceptRole);
    auto* cancelButton = buttons->addButton(QString::fromUtf8(cancel), QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    layout->addWidget(buttons);
    // No signal of the button box is connected here; the dialog knows the two buttons through
    // these ids.
    dialog.AddControl(IDOK, okButton);
    dialog.AddControl(IDCANCEL, cancelButton);
}

}  // namespace

// --- column width ------------------------------------------------------------

CColWidthDlg::CColWidthDlg(QWidget* parent) : CDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Set Column Widths"));
}

void CColWidthDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Set Column Width in Current View"), this));
    auto* size = new QGroupBox(QStringLiteral("Size:"), this);
    auto* form = new QFormLayout(size);
    auto* edit = ColWidthDlgNumberEdit(size);
    auto* label = new QLabel(QStringLiteral("&Width in 1/100 inch:"), size);
    label->setBuddy(edit);
    form->addRow(label, edit);
    auto* autoBox = new QCheckBox(QStringLiteral("&Auto Size"), size);
    form->addRow(autoBox);
    layout->addWidget(size);
    ColWidthDlgAddButtons(*this, layout, "&OK", "&Cancel");
    AddControl(IDC_WIDTH, edit);
    AddControl(IDC_AUTO_SIZE, autoBox);
    // Only what the user types, not the dialog's own refresh of the edit.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { OnWidthEdited(); });
}

bool CColWidthDlg::OnInitDialog()
{
    // Has to come before the base call, which as in MFC fills the controls from the members: a
    // width of 0 shows as 100, one of 1250 as 1000.
    width = std::clamp(width, kColumnWidthMin, kColumnWidthMax);
    return CDialog::OnInitDialog();
}

void CColWidthDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_WIDTH, width);
    // Both limits are valid entries: 100 and 1000 pass, 99 and 1001 do not. As in MFC, the check
    // directly follows the transfer of its own control.
    DDV_MinMaxInt(pDX, width, kColumnWidthMin, kColumnWidthMax);
    DDX_Check(pDX, IDC_AUTO_SIZE, autoSize);
}

bool CColWidthDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id == IDC_AUTO_SIZE && code == BN_CLICKED) {
        // Takes the new check state into autoSize at once; the same exchange also covers the width
        // and its range check.
        UpdateData(true);
        return true;
    }
    return CDialog::OnCommand(id, code);
}

void CColWidthDlg::OnWidthEdited()
{
    // Member and box change together, so they agree without an UpdateData; width keeps its former
    // value until the next transfer from the controls.
    autoSize = 0;
    if (auto* box = GetDlgItemAs<QCheckBox>(IDC_AUTO_SIZE))
        box->setChecked(false);
}

// --- row height --------------------------------------------------------------

CRowHeightDlg::CRowHeightDlg(QWidget* parent) : CDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Set Row Height"));
}

void CRowHeightDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Set Row Height for Current View"), this));
    auto* form = new QFormLayout();
    auto* edit = ColWidthDlgNumberEdit(this);
    form->addRow(new QLabel(QStringLiteral("Height in pixels:"), this), edit);
    layout->addLayout(form);
    // The numbers are fixed text and have to follow kRowHeightMin and kRowHeightMax.
    layout->addWidget(new QLabel(QStringLiteral("Minimum height 40, maximum 1000"), this));
    auto* fit = new QPushButton(QStringLiteral("Fit to Screen"), this);
    // Qt makes push buttons in a dialog auto-default, so with the focus this one would take the
    // Enter key from OK.
    fit->setAutoDefault(false);
    layout->addWidget(fit, 0, Qt::AlignLeft);
    ColWidthDlgAddButtons(*this, layout, "OK", "Cancel");
    AddControl(IDC_HEIGHT, edit);
    AddControl(IDC_FIT_TO_SCREEN, fit);
}

bool CRowHeightDlg::OnInitDialog()
{
    height = std::clamp(height, kRowHeightMin, kRowHeightMax);
    return CDialog::OnInitDialog();
}

void CRowHeightDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_HEIGHT, height);
    DDV_MinMaxUInt(pDX, height, kRowHeightMin, kRowHeightMax);
}

bool CRowHeightDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id == IDC_FIT_TO_SCREEN && code == BN_CLICKED) {
        // A window taller than the limit would give a height OK refuses.
        if (fitToScreenHeight)
            height = std::clamp(fitToScreenHeight(), kRowHeightMin, kRowHeightMax);
        // Shows the new height in the edit; a window height of 1400 appears as 1000.
        UpdateData(false);
        return true;
    }
    return CDialog::OnCommand(id, code);
}
