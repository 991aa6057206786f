/*
 * Builds a dialog that shows the program icon, the program's name and a default OK button in one
 * column. BuildControls creates the controls and keeps the button in m_ok; OnInitDialog later
 * loads the button's pictures. BuildControls therefore has to run before AutoLoad uses m_ok, which
 * is null until then.
 */
#include "app/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/OwnerDrawControls.h"
#include "model/Quendra.h"
#include "platform/ui/DC.h"
#include "res/StringTable.h"
#include "res/images/ProgramImages.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(100, parent) {}

void CAboutDlg::BuildControls()
{
    const CQuendra* app = GetQuendraApp();
    // String 3 names the program in embedded mode; string 2 serves otherwise, also when there is
    // no application object.
    const std::string name = LoadStringResource(app != nullptr && app->IsEmbeddedMode() ? 3 : 2);
    setWindowTitle(QString::fromStdString("About " + name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(MakeProgramIcon(48)));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* text = new QLabel(QString::fromStdString(name + "\nGroupware scheduling client"), this);
    // A changed copy of the palette is set back, so the label's other colours stay as they were.
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, ToQColor(kAboutTextColor));
    text->setPalette(colours);
    AddControl(IDC_ABOUT_TEXT, text);
    top->addWidget(text, 1);
    column->addLayout(top);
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
    setMinimumWidth(320);
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without its pictures the button keeps its caption.
    m_ok->AutoLoad(IDOK, this);
    return true;
}
