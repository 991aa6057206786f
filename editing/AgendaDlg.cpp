/*
 * Shows the agenda in a multi-line text box and notes in changed whether it was altered after
 * loading. The caller's strings must be set before the run, because OnInitDialog uses them for the
 * box and the caption.
 */
#include "editing/AgendaDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/DialogParts.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/TextBox.h"
#include "res/StringTable.h"

CAgendlg::CAgendlg(QWidget* parent) : CDialog(171, parent) {}

void CAgendlg::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    auto* text = new CTextBox(this);
    AddControl(IDC_AGENDA_TEXT, text);
    column->addWidget(text, 1);
    AddOkCancelRow(*this, column);
    resize(420, 300);
    QObject::connect(text, &QPlainTextEdit::textChanged, this, [this] { changed = true; });
}

void CAgendlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_AGENDA_TEXT, agenda);
    DDV_MaxChars(pDX, agenda, 32767);
}

bool CAgendlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A title without a line break is used whole, since substr accepts npos as its length.
    const std::string firstLine = title.substr(0, title.find_first_of("\r\n"));
    setWindowTitle(QString::fromStdString(LoadStringResource(55) + firstLine + "\""));
    GetDlgItemAs<QPlainTextEdit>(IDC_AGENDA_TEXT)->setReadOnly(readOnly);
    // Filling the box above also fires textChanged, so the flag is cleared last.
    changed = false;
    return true;
}

void CAgendlg::showEvent(QShowEvent* event)
{
    CDialog::showEvent(event);
    // Never smaller than it opened.
    setMinimumSize(size());
}
