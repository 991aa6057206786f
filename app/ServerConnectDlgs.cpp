/*
 * Builds three dialogs in code with Qt layouts and registers their controls under numeric ids,
 * through which later steps read and change them. In the connect dialog, OK takes the typed
 * address and the port from the settings, tries the connection and closes the dialog only on
 * success. Its Advanced button opens the port dialog, and the two share the port solely through
 * ServerDwordSettings. The waiting dialog makes no connection itself; it shows a text and records
 * that the user chose to go on without the update.
 */
#include "app/ServerConnectDlgs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "settings/Settings.h"

namespace {

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

constexpr const char* kNormalHint =
    "If you do not know the machine name or IP address of your Quendra Server, ask your System Administrator or "
    "Technical Support.";
constexpr const char* kEmbeddedHint =
    "If you do not know the machine name or IP address, contact your System Administrator or Technical Support.";

}  // namespace

// ---- CServerIP ----

CServerIP::CServerIP(IServerConnector& connector, bool embedded, QWidget* parent)
    : CDialog(IDD, parent), m_connector(connector), m_embedded(embedded)
{
}

void CServerIP::BuildControls()
{
    setWindowTitle(Q(m_embedded ? "Connect to Scheduler Server" : "Connect to Quendra Server"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        Q("To connect, enter the server machine's IP address or the server machine's name below."), this));
    layout->addWidget(new QLabel(Q("Examples: 192.168.0.1 or ServerA"), this));
    auto* label = new QLabel(Q("&IP Address or Machine Name:"), this);
    layout->addWidget(label);
    auto* edit = new QLineEdit(this);
    // The label's mnemonic reaches the edit; without a buddy Qt shows the '&'.
    label->setBuddy(edit);
    layout->addWidget(edit);
    AddControl(IDC_ADDRESS, edit);
    auto* hint = new QLabel(Q(m_embedded ? kEmbeddedHint : kNormalHint), this);
    // Without wrapping, the long hint would force the dialog to the width of its whole text.
    hint->setWordWrap(true);
    layout->addWidget(hint);
    AddControl(IDC_HINT, hint);
    auto* buttons = new QHBoxLayout();
    auto* advanced = new QPushButton(Q("&Advanced..."), this);
    auto* ok = new QPushButton(Q("OK"), this);
    auto* cancel = new QPushButton(Q("Cancel"), this);
    buttons->addWidget(advanced);
    // The stretch takes up the spare width, leaving Advanced at the left and the other two at the
    // right.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    AddControl(IDC_ADVANCED, advanced);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    ok->setDefault(true);
    // The result is not needed: an accepted port is already in the settings, where OnOK reads it
    // at the next attempt.
    SetCommandHandler(IDC_ADVANCED, [this] {
        CServerConnectAdvancedDlg dialog(m_embedded, this);
        dialog.DoModal();
    });
}

bool CServerIP::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ADDRESS, address);
    return true;
}

// An address that does not resolve and a connection that fails both leave the dialog open for
// another try; success sets serverName and ends it with IDOK. The address member is updated in
// every case.
void CServerIP::OnOK()
{
    address = GetDlgItemText(IDC_ADDRESS);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t port = ServerDwordSettings[idxServerDefaultPort];
    const IServerConnector::Outcome outcome = m_connector.Connect(address, port);
    // Qt keeps override cursors on a stack, so this undoes the call above. It comes before the
    // message boxes, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!outcome.resolved) {
        AfxMessageBox("Unrecognizable IP address.", MB_OK);
        return;
    }
    if (outcome.error == 0) {
        serverName = outcome.serverName;
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(m_connector.ErrorText(outcome.error), MB_ICONEXCLAMATION);
    // Selects the rejected text so that typing replaces it.
    if (auto* edit = GetDlgItemAs<QLineEdit>(IDC_ADDRESS)) {
        edit->selectAll();
        edit->setFocus();
    }
}

// ---- CServerConnectAdvancedDlg ----

CServerConnectAdvancedDlg::CServerConnectAdvancedDlg(bool embedded, QWidget* parent)
    : CDialog(IDD, parent), m_embedded(embedded)
{
}

void CServerConnectAdvancedDlg::BuildControls()
{
    setWindowTitle(Q("Advanced Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q("Client port number:"), this));
    auto* edit = new QLineEdit(this);
    layout->addWidget(edit);
    AddControl(IDC_PORT, edit);
    auto* note = new QLabel(this);
    note->setWordWrap(true);
    layout->addWidget(note);
    AddControl(IDC_NOTE, note);
    note->setText(Q(m_embedded ? "The default client port number is 4300.  Change this number only if you must use "
                                 "another port to connect to your Scheduler Server."
                               : "The default client port number is 4300.  Change this number only if you must use "
                                 "another port to connect to your Quendra Server."));
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(Q("OK"), this);
    auto* cancel = new QPushButton(Q("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
}

bool CServerConnectAdvancedDlg::OnInitDialog()
{
    // Set before the base call, so the member already holds the current setting when the base
    // class initialises the dialog.
    port = static_cast<uint32_t>(ServerDwordSettings[idxServerDefaultPort]);
    return CDialog::OnInitDialog();
}

void CServerConnectAdvancedDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_PORT, port);
}

void CServerConnectAdvancedDlg::OnOK()
{
    // A failed exchange keeps the dialog open and the setting unchanged.
    if (!UpdateData(true))
        return;
    // Written to the store with every other setting later.
    ServerDwordSettings.Write(idxServerDefaultPort, static_cast<int32_t>(port));
    EndDialog(IDOK);
}

// ---- CWaitingForServer ----

CWaitingForServer::CWaitingForServer(QWidget* parent) : CDialog(IDD, parent) {}

void CWaitingForServer::BuildControls()
{
    setWindowTitle(Q("Waiting For Server"));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    layout->addWidget(icon);
    AddControl(IDC_ICON, icon);
    auto* text = new QLabel(Q("Gathering print data from server..."), this);
    layout->addWidget(text);
    AddControl(IDC_TEXT, text);
    auto* ok = new QPushButton(Q("OK"), this);
    // The button is in no layout, so if shown it would lie over the other controls at the dialog's
    // corner.
    ok->hide();
    auto* cancel = new QPushButton(Q("&Print Without Update"), this);
    layout->addWidget(cancel);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
}

bool CWaitingForServer::OnInitDialog()
{
    CDialog::OnInitDialog();
    // BuildControls puts in the print wording, so only a zero printMode changes anything here.
    if (!printMode) {
        if (auto* icon = GetDlgItemAs<QLabel>(IDC_ICON))
            icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        SetDlgItemText(IDC_TEXT, "Updating names data from server...");
        SetDlgItemText(IDCANCEL, "&Select Without Update");
    }
    return true;
}

void CWaitingForServer::OnCancel()
{
    // Set before the dialog ends, so that code running afterwards can tell the user's choice.
    cancelled = 1;
    EndDialog(IDCANCEL);
}
