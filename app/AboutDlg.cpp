#include "app/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/OwnerDrawControls.h"
#include "model/Quendra.h"
#include "platform/ui/DC.h"
#include "res/StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(100, parent) {}

void CAboutDlg::BuildControls()
{
    const CQuendra* app = GetQuendraApp();
    const std::string name = LoadStringResource(app != nullptr && app->IsEmbeddedMode() ? 3 : 2);
    setWindowTitle(QString::fromStdString("About " + name));
    auto* column = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromStdString(name + "\nGroupware scheduling client"), this);
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, ToQColor(kAboutTextColor));
    text->setPalette(colours);
    AddControl(IDC_ABOUT_TEXT, text);
    column->addWidget(text);
    // The OK button draws the pictures named by its caption.
    m_ok = new CDIBButton(this);
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setDefault(true);
    AddControl(IDOK, m_ok);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without its pictures the button keeps its caption.
    m_ok->AutoLoad(IDOK, this);
    return true;
}
