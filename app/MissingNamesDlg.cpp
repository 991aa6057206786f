/*
 * Builds an information dialog with an explanatory text, a list and an OK button, and fills the
 * list from a vector that the caller owns. BuildControls makes the widgets and OnInitDialog adds
 * the rows, so SetNames has to come first and its vector must still be alive when OnInitDialog
 * runs.
 */
#include "app/MissingNamesDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CMissingNamesDlg::CMissingNamesDlg(QWidget* parent) : CDialog(255, parent) {}

void CMissingNamesDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Missing Names"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral(
        "Some of the names in your saved views may require an update from the server or may have been deleted "
        "since your last connection.  You can remove deleted names from your saved views by using the Names Shown "
        "button."), this);
    text->setWordWrap(true);
    top->addWidget(text, 1);
    column->addLayout(top);
    column->addWidget(new QLabel(QStringLiteral("Names that require update or removal:"), this));
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(false);
    AddControl(IDC_MISSING_NAMES, m_list);
    column->addWidget(m_list, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

bool CMissingNamesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without names, or before the list exists, no row is added and the method still returns true.
    // Each text is copied into its row, so the vector is not read again after this loop.
    if (m_names != nullptr && m_list != nullptr)
        for (const std::string& name : *m_names)
            m_list->addItem(QString::fromStdString(name));
    return true;
}
