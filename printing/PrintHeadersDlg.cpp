/*
 * Builds the two-field header dialog in code and ties its boxes to the inherited MainHeader and
 * SubHeader. The ids registered in BuildControls are the ones DoDataExchange looks up, so the two
 * must stay in step.
 */
#include "printing/PrintHeadersDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"

CDlgPrntHeaders::CDlgPrntHeaders(QWidget* parent) : CDialog(236, parent) {}

void CDlgPrntHeaders::BuildControls()
{
    setWindowTitle(QStringLiteral("Print Headers"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Use the following Main Header and Sub-Header on printed documents."), this));
    auto* fields = new QFormLayout;
    for (const auto& [id, text] : {std::pair{IDC_PH_MAIN_HEADER, "&Main Header:"}, std::pair{IDC_PH_SUB_HEADER, "&Sub Header:"}}) {
        // Single-line boxes scroll sideways on their own.
        auto* edit = new QLineEdit(this);
        edit->setMinimumWidth(320);
        auto* label = new QLabel(QString::fromUtf8(text), this);
        // The buddy turns the & in the label into a shortcut that focuses the box; without one
        // QLabel would show the & itself.
        label->setBuddy(edit);
        fields->addRow(label, edit);
        AddControl(id, edit);
    }
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    layout->addLayout(buttons);
}

// Runs in both directions: pDX decides whether the texts fill the boxes or the boxes fill the
// texts.
void CDlgPrntHeaders::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_PH_MAIN_HEADER, MainHeader);
    DDX_Text(pDX, IDC_PH_SUB_HEADER, SubHeader);
}
