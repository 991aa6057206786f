/*
 * Shows one link field with a Go button that opens the link while the window stays up, above the
 * OK and Cancel row. UpdateData carries the text between the edit box and link through
 * DoDataExchange. In read-only use the prompt changes, the field is locked and OK is disabled, but
 * Go stays available.
 */
#include "editing/WebLinkDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/WebLink.h"
#include "editing/DialogParts.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"

CWebLinkDlg::CWebLinkDlg(QWidget* parent) : CDialog(412, parent) {}

void CWebLinkDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Link"));
    auto* column = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Enter the URL to link to this event:"), this);
    AddControl(IDC_WEBLINK_PROMPT, prompt);
    column->addWidget(prompt);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    edit->setMinimumWidth(320);
    AddControl(IDC_WEBLINK_EDIT, edit);
    row->addWidget(edit, 1);
    auto* go = new QPushButton(QStringLiteral("Go"), this);
    AddControl(IDC_WEBLINK_GO, go);
    row->addWidget(go);
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Examples:  www.example.com   http://www.example.com/agenda.html   "
                                                "mailto:someone@example.com"),
                                 this));
    AddOkCancelRow(*this, column);
    // textEdited fires for the user's typing and not for setText, so text put in by the program
    // leaves changed alone.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] { changed = true; });
}

void CWebLinkDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_WEBLINK_EDIT, link);
    DDV_MaxChars(pDX, link, 255);
}

bool CWebLinkDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (readOnly) {
        GetDlgItemAs<QLineEdit>(IDC_WEBLINK_EDIT)->setReadOnly(true);
        SetDlgItemText(IDC_WEBLINK_PROMPT, LoadStringResource(260));
        GetDlgItem(IDOK)->setEnabled(false);
    }
    return true;
}

bool CWebLinkDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id != IDC_WEBLINK_GO)
        return CDialog::OnCommand(id, code);
    // A failed exchange, such as text over 255 characters, ends the command here with nothing
    // opened; it still counts as handled.
    if (!UpdateData(true) || link.empty())
        return true;
    link = TrimBlanks(link);
    // Shows the trimmed text in the box before opening, so the field and link agree.
    UpdateData(false);
    if (!link.empty())
        OpenWebLink(link);
    return true;
}
