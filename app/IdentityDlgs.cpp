/*
 * Builds and runs three modal account dialogs. Each creates its controls in BuildControls,
 * registers them by id through AddControl, and moves text between controls and public members in
 * DoDataExchange; callers set the members before DoModal and read them after. The log-in dialog
 * ends with OK only once needsServer is false, which either OnInitDialog finds or
 * OnConnectToServer brings about, and Cancel undoes a connection made in it. Setting a password
 * needs a live connection to the name's server, since the change goes to the server as well as to
 * the name. The address dialog only hands its text back.
 */
#include "app/IdentityDlgs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "app/AppHelpers.h"
#include "app/QuendraApp.h"
#include "app/ServerConnectDlgs.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/ServerConnect.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

// Caption of the password dialog's message boxes.
constexpr uint32_t kSetPasswordError = 33353;

// Strings are UTF-8 on the std::string side; the widgets take QString.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Echo mode hides the characters on screen; the hints ask input methods not to predict from the
// text or keep it.
QLineEdit* PasswordEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

// OK and Cancel at the right end of a new row of layout; returns the row.
QHBoxLayout* AddOkCancel(CDialog& dialog, QWidget* parent, QBoxLayout* layout, const char* ok = "OK",
                         const char* cancel = "Cancel")
{
    // The stretch goes in before the buttons and pushes them right. A caller can still insert at
    // index 0 of the returned row to place a button at the far left, as the log-in dialog does
    // with Help.
    auto* row = new QHBoxLayout();
    auto* okButton = new QPushButton(QString::fromUtf8(ok), parent);
    auto* cancelButton = new QPushButton(QString::fromUtf8(cancel), parent);
    okButton->setDefault(true);
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    layout->addLayout(row);
    // Registered under IDOK and IDCANCEL, the buttons belong to the dialog's standard commands, so
    // the dialogs here set no handler for them.
    dialog.AddControl(IDOK, okButton);
    dialog.AddControl(IDCANCEL, cancelButton);
    return row;
}

// Focus reaching the edit leaves its text unselected, caret at the end.
class CDeselectOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs before the edit handles the event, and the edit may select its text
        // while doing so. The zero timer puts the deselect after that handling; with the edit as
        // its context, the call is dropped if the edit is destroyed first.
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->deselect(); });
        // False passes the event on; true would keep the edit from ever getting its focus.
        return false;
    }
};

// Changes only the text role in a copy of the control's palette, so its other colours stay as they
// were.
void SetTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
}

// Cuts white space at both ends and leaves inner blanks alone. For "  Ann " first is 2 and last is
// 4, so three characters from index 2 remain; text of blanks alone gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// The desktop's handler for a local file, in the shell's result terms.
int OpenWithDesktop(const std::string& path)
{
    // The overload with an error code does not throw: a missing file, a folder or an unreadable
    // path all end as 2.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return 2;
    // openUrl reports only success or failure, so every failure to open becomes 31. OnHelp picks
    // its message by these codes.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))) ? 0 : 31;
}

// Over the application's contacted servers; a stored new server tells the
// application that its servers changed.
class CAppServerConnector : public IServerConnector {
public:
    // Keeps a reference to the application and works on its server list, so the application must
    // outlive the connector.
    explicit CAppServerConnector(CQuendraApp& app) : m_app(app), m_connector(app.GetServerEntries()) {}
    Outcome Connect(const std::string& address, int32_t port) override
    {
        // AddedServer is asked after the attempt whatever its outcome, so the application hears of
        // a stored server even when Connect reports something other than success.
        Outcome outcome = m_connector.Connect(address, port);
        if (m_connector.AddedServer())
            m_app.MarkServersChanged();
        return outcome;
    }
    std::string ErrorText(int error) override { return m_connector.ErrorText(error); }

private:
    CQuendraApp& m_app;
    CServerConnector m_connector;
};

}  // namespace

// ---- CIdentityDlg ----

CIdentityDlg::CIdentityDlg(CQuendraApp& app, QWidget* parent) : CDialog(IDD, parent), m_app(app) {}

// Defined here because the header only forward-declares IServerConnector, and destroying
// m_ownConnector needs the complete type.
CIdentityDlg::~CIdentityDlg() = default;

// Must run before the dialog is shown: OnInitDialog copies these members into the controls and
// picks the first focus by whether userName is empty.
void CIdentityDlg::SetIdentity(const IdentityInfo& identity)
{
    userName = identity.userName;
    password = identity.password;
    rememberPassword = identity.dontAsk ? 1 : 0;
}

void CIdentityDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Log-In Identity"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The picture column goes in embedded mode, taking its width with it.
    auto* pictureColumn = new QWidget(this);
    // The width is fixed on the column widget, not on the labels in it. Hiding the labels alone
    // would leave an empty strip, so OnInitDialog hides the column too.
    pictureColumn->setFixedWidth(kPictureWidth);
    auto* pictureLayout = new QVBoxLayout(pictureColumn);
    auto* picture = new QLabel(pictureColumn);
    picture->setAlignment(Qt::AlignCenter);
    picture->setText(Q(LoadStringResource(2)));
    pictureLayout->addWidget(picture, 1);
    AddControl(IDC_PICTURE, picture);
    auto* version = new QLabel(pictureColumn);
    version->setText(QCoreApplication::applicationVersion());
    pictureLayout->addWidget(version);
    AddControl(IDC_VERSION, version);
    outer->addWidget(pictureColumn);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* prompt = new QLabel(QStringLiteral("Connect to your Quendra Server."), body);
    SetTextColour(prompt, QColor(255, 0, 0));
    layout->addWidget(prompt);
    AddControl(IDC_PROMPT, prompt);

    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), body);
    auto* name = new QLineEdit(body);
    nameLabel->setBuddy(name);
    layout->addWidget(nameLabel);
    layout->addWidget(name);
    AddControl(IDC_NAME_LABEL, nameLabel);
    AddControl(IDC_NAME, name);
    // The edit is the filter's parent and deletes it with itself.
    name->installEventFilter(new CDeselectOnFocus(name));
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), body);
    QLineEdit* passwordEdit = PasswordEdit(body);
    passwordLabel->setBuddy(passwordEdit);
    layout->addWidget(passwordLabel);
    layout->addWidget(passwordEdit);
    AddControl(IDC_PASSWORD_LABEL, passwordLabel);
    AddControl(IDC_PASSWORD, passwordEdit);
    auto* remember = new QCheckBox(QStringLiteral("&Remember my password"), body);
    layout->addWidget(remember);
    AddControl(IDC_REMEMBER, remember);

    auto* connect = new QPushButton(QStringLiteral("Connect to Server..."), body);
    layout->addWidget(connect);
    AddControl(IDC_CONNECT, connect);
    auto* address = new QLabel(body);
    SetTextColour(address, QColor(0, 58, 150));
    layout->addWidget(address);
    AddControl(IDC_ADDRESS, address);

    auto* help = new QPushButton(QStringLiteral("Help"), body);
    AddOkCancel(*this, body, layout, "&OK", "&Cancel")->insertWidget(0, help);
    AddControl(IDC_HELP, help);
    outer->addWidget(body);

    // Ticking the box reads every control into the members at once, so rememberPassword is current
    // before OK.
    SetCommandHandler(IDC_REMEMBER, [this] { UpdateData(true); });
    SetCommandHandler(IDC_CONNECT, [this] { OnConnectToServer(); });
    SetCommandHandler(IDC_HELP, [this] { OnHelp(); });
}

// One list serves both directions: UpdateData(true) reads the controls into the members,
// UpdateData(false) writes the members out. A new field needs its line here to travel either way.
void CIdentityDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_PASSWORD, password);
    DDX_Check(pDX, IDC_REMEMBER, rememberPassword);
    DDX_Text(pDX, IDC_NAME, userName);
}

// Fits the controls to what is known: whether any server exists, whether serverName names one of
// them, and whether the client runs embedded. serverName must be set by now, as the lookup happens
// only here.
bool CIdentityDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const bool embedded = m_app.IsEmbeddedMode();
    if (m_app.GetServerEntries().GetCount() > 0) {
        GetDlgItem(IDC_PROMPT)->hide();
        if (CContactedServer* entry = m_app.GetServerEntries().FindByName(serverName)) {
            SetDlgItemText(IDC_ADDRESS, FormatText(LoadStringResource(15), {entry->address}));
            GetDlgItem(IDC_CONNECT)->setEnabled(false);
            // With its server found, the dialog has nothing to connect, and OnOK may close it.
            needsServer = false;
            if (!serverName.empty())
                SetDlgItemText(IDC_CONNECT, serverName);
        }
    } else if (embedded) {
        SetDlgItemText(IDC_PROMPT, LoadStringResource(243));
    }
    if (embedded) {
        GetDlgItem(IDC_PICTURE)->hide();
        GetDlgItem(IDC_VERSION)->hide();
        // The parent is the column of fixed width; hiding it lets adjustSize below shrink the
        // dialog by that width.
        GetDlgItem(IDC_PICTURE)->parentWidget()->hide();
    } else {
        GetDlgItem(IDC_HELP)->hide();
    }
    // The controls are filled before the focus is chosen, and the size is fitted after the hiding
    // above.
    UpdateData(false);
    adjustSize();
    FocusFirstEntryToType();
    // Following the MFC convention, false says the focus has been placed here and must not be
    // moved to the first control.
    return false;
}

void CIdentityDlg::FocusFirstEntryToType()
{
    // A name filled in leaves the password to type.
    GetDlgItem(userName.empty() ? IDC_NAME : IDC_PASSWORD)->setFocus();
}

// Checks run from name to length limits to server, and the first that fails shows its message and
// leaves the dialog open. The members then hold what was typed, so only the result of DoModal
// tells a caller whether to use them.
void CIdentityDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // Only the name is trimmed; blanks in a password count. The trimmed name goes back to the
    // edit, so what is shown is what the caller gets.
    userName = Trimmed(userName);
    SetDlgItemText(IDC_NAME, userName);
    if (userName.empty()) {
        AfxMessageBox(LoadStringResource(33493));
        GetDlgItem(IDC_NAME)->setFocus();
        return;
    }
    auto refuse = [this](int id, const std::string& text) {
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        if (auto* edit = GetDlgItemAs<QLineEdit>(id)) {
            edit->selectAll();
            edit->setFocus();
        }
    };
    // A longer name or password could not be kept whole with the name and
    // would never match again. Both limits count the bytes they are kept in.
    if (TextForOutside(userName).size() > kMaxUserNameBytes) {
        refuse(IDC_NAME, UserNameTooLongText());
        return;
    }
    if (TextForOutside(password).size() > kMaxPasswordBytes) {
        refuse(IDC_PASSWORD, PasswordTooLongText());
        return;
    }
    // needsServer is tested last, so a user without a server first hears about a faulty name or
    // password.
    if (!needsServer) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(LoadStringResource(m_app.IsEmbeddedMode() ? 26 : 33492), MB_ICONSTOP);
}

// Takes back a server connected in this dialog; a server that was there before has connectedHere
// false and is left alone. The entry is looked up again by name, and a missing one is simply
// skipped.
void CIdentityDlg::OnCancel()
{
    if (connectedHere) {
        CContactedServer* entry = m_app.GetServerEntries().FindByName(serverName);
        if (entry != nullptr && entry->GetRemoteServer() != nullptr) {
            CRemoteServer* server = entry->GetRemoteServer();
            // Disconnect comes before RemoveServer, while the server object is still in the list.
            if (server->IsConnected())
                m_app.GetServerControl().Disconnect(*server);
            m_app.RemoveServer(server->GetID());
        }
        connectedHere = false;
    }
    EndDialog(IDCANCEL);
}

void CIdentityDlg::OnConnectToServer()
{
    // This way is only for a client that knows no server yet; with one or more in the list it just
    // shows a message.
    if (m_app.GetServerEntries().GetCount() > 0) {
        AfxMessageBox(LoadStringResource(33336));
        return;
    }
    // Saves what has been typed so far. Without it the UpdateData(false) further down would put
    // the older member values back into the edits.
    UpdateData(true);
    // A connector given by SetConnector wins and is not owned. Otherwise one is made on first use
    // and kept, so a second try after a cancelled dialog uses the same one.
    if (m_connector == nullptr) {
        m_ownConnector = std::make_unique<CAppServerConnector>(m_app);
        m_connector = m_ownConnector.get();
    }
    CServerIP dialog(*m_connector, m_app.IsEmbeddedMode(), this);
    if (dialog.DoModal() != IDOK)
        return;
    serverName = dialog.serverName;
    SetDlgItemText(IDC_CONNECT, serverName);
    GetDlgItem(IDC_CONNECT)->setEnabled(false);
    // These two flags drive the ways out: OnOK may now close the dialog, and OnCancel knows there
    // is a connection to undo.
    needsServer = false;
    connectedHere = true;
    GetDlgItem(IDC_PROMPT)->hide();
    SetDlgItemText(IDC_ADDRESS, FormatText(LoadStringResource(15), {dialog.address}));
    UpdateData(false);
    // The button just disabled held the focus: keys typed next would go nowhere.
    FocusFirstEntryToType();
}

// Opens the help file from the install folder through m_opener if one was set, else through the
// desktop.
void CIdentityDlg::OnHelp()
{
    const std::filesystem::path path =
        std::filesystem::path(PathsSettings[idxInstallDir]) / LoadStringResource(264);
    const int result = m_opener ? m_opener(path.string()) : OpenWithDesktop(path.string());
    // Shell codes above 32 mean success, and so does 0 here. Thus 42 returns silently, 31 and 2
    // have messages of their own, and a code such as 5 is shown as a number in the general one.
    if (result == 0 || result > 32)
        return;
    if (result == 31)
        AfxMessageBox(FormatText(LoadStringResource(33423), {LoadStringResource(33478), LoadStringResource(33479)}),
                      MB_ICONSTOP);
    else if (result == 2)
        AfxMessageBox(LoadStringResource(33480), MB_ICONSTOP);
    else
        AfxMessageBox(FormatText(LoadStringResource(33424), {result}), MB_ICONSTOP);
}

// ---- CEditPasswordDlg ----

CEditPasswordDlg::CEditPasswordDlg(QWidget* parent) : CDialog(IDD, parent) {}

void CEditPasswordDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Set Password"));
    auto* layout = new QVBoxLayout(this);
    const struct {
        int id;
        const char* label;
    } edits[] = {{IDC_CURRENT, "&Current Password:"}, {IDC_NEW, "&New Password:"}, {IDC_VERIFY, "&Verify Password:"}};
    // Each label is the buddy of its edit, so its & key moves the focus there.
    for (const auto& field : edits) {
        auto* label = new QLabel(QString::fromUtf8(field.label), this);
        QLineEdit* edit = PasswordEdit(this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        AddControl(field.id, edit);
    }
    AddOkCancel(*this, this, layout);
}

void CEditPasswordDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_CURRENT, currentPassword);
    DDX_Text(pDX, IDC_NEW, newPassword);
    DDX_Text(pDX, IDC_VERIFY, verifyPassword);
}

// A wrong current password, a mismatch or an overlong password leaves the dialog open for another
// try; a lost connection closes it as cancelled. Nothing is changed until every check has passed.
void CEditPasswordDlg::OnOK()
{
    if (!UpdateData(true) || scheduleName == nullptr)
        return;
    m_storedPassword = scheduleName->GetPassword();
    // The match is exact, blanks and case included. For a name with an empty stored password the
    // current field must be left empty.
    if (currentPassword != m_storedPassword) {
        CaptionedMessageBox(LoadStringResource(33355), LoadStringResource(kSetPasswordError), MB_ICONSTOP);
        return;
    }
    if (newPassword != verifyPassword) {
        CaptionedMessageBox(LoadStringResource(33354), LoadStringResource(kSetPasswordError), MB_ICONSTOP);
        return;
    }
    // Kept with the name only scrambled in a field of fixed size: a longer
    // one would be stored cut and never match.
    if (TextForOutside(newPassword).size() > kMaxPasswordBytes) {
        CaptionedMessageBox(PasswordTooLongText(), LoadStringResource(kSetPasswordError), MB_ICONSTOP);
        return;
    }
    CQuendraApp* app = CQuendraApp::Get();
    // A missing application, an unlisted server or an entry without a remote server all lead to a
    // null server and share the message below. Past that test app cannot be null.
    CContactedServer* entry = app != nullptr ? app->FindContactedServer(scheduleName->GetUser().GetServer()) : nullptr;
    CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    if (server == nullptr || !server->IsConnected()) {
        CaptionedMessageBox(LoadStringResource(33361), LoadStringResource(kSetPasswordError), MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return;
    }
    // The name object takes the password first, because UpdateName below is given that object to
    // store. Without a schedule service only the object and the server get the change.
    scheduleName->SetPassword(newPassword);
    server->ChangePassword(scheduleName->GetUser().GetName(), newPassword);
    if (IScheduleServer* service = app->GetScheduleServer())
        service->UpdateName(*scheduleName);
    EndDialog(IDOK);
}

// ---- CDLGAddress ----

CDLGAddress::CDLGAddress(QWidget* parent) : CDialog(IDD, parent) {}

void CDLGAddress::BuildControls()
{
    setWindowTitle(QStringLiteral("E-Mail Address"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("&E-Mail Address"), this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(QStringLiteral("Current \"Identity\" e-mail address."), group));
    auto* edit = new QLineEdit(group);
    inner->addWidget(edit);
    AddControl(IDC_ADDRESS, edit);
    inner->addWidget(new QLabel(QStringLiteral("Example: someone@example.com"), group));
    layout->addWidget(group);
    AddOkCancel(*this, this, layout);
}

// The form of the address is not checked here; a caller that needs a valid one must test it.
void CDLGAddress::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_ADDRESS, address);
}
