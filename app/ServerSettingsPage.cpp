/*
 * Runs the server settings page as two separate flows. OnInitDialog loads the stored settings into
 * the page's members, DoDataExchange moves them to and from the controls and checks them, and OnOK
 * writes them back once a whole exchange has passed. The connection box does not wait for OK: its
 * two buttons act on the application object at once, and RefreshConnectionBox then redraws the box
 * from the application's state. m_initialised separates a page that has loaded its settings from
 * one that still holds only the defaults of its members.
 */
#include "app/ServerSettingsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

#include "app/DocManager.h"
#include "app/ControlChannel.h"
#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

namespace {

// A period with its units: a unit of 0 counts the period in sixties.
int32_t Scaled(int32_t period, int32_t units)
{
    // One helper serves both scales: 2 with unit 0 gives 120, which is minutes when the period is
    // in hours and seconds when it is in minutes. With unit 1 the 2 stays 2.
    return units != 0 ? period : period * 60;
}

// Names the control before failing, so that the failure belongs to that field. The noreturn
// promise rests on Fail leaving by an exception, as it does in MFC; the checks in DoDataExchange
// rely on it and have no return of their own.
[[noreturn]] void Refuse(CDataExchange* pDX, int id, uint32_t message)
{
    pDX->PrepareCtrl(id);
    AfxMessageBox(LoadStringResource(message), MB_ICONEXCLAMATION);
    pDX->Fail();
}

}  // namespace

CServerPrefsPage::CServerPrefsPage(CQuendraApp& app) : CPropertyPage(IDD, "Server Settings"), m_app(app) {}

void CServerPrefsPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    // Adds a labelled edit box in columns 0 and 1 of a row. textEdited fires for the user's typing
    // but not for text set by code, so loading the stored values does not mark the page as
    // modified.
    const auto edit = [this](QGridLayout* grid, int row, const char* label, int id) {
        auto* text = new QLabel(QString::fromUtf8(label), this);
        auto* box = new QLineEdit(this);
        // Wide enough for a port number or a count of minutes.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        text->setBuddy(box);
        grid->addWidget(text, row, 0);
        grid->addWidget(box, row, 1);
        AddControl(id, box);
        QObject::connect(box, &QLineEdit::textEdited, this, [this] { SetModified(); });
    };
    // The order of the two buttons carries meaning: the exchange stores the index of the checked
    // one, so the first is unit 0, which Scaled multiplies by sixty. The larger unit must
    // therefore come first.
    const auto radios = [this](QGridLayout* grid, int row, const char* first, int firstId, const char* second,
                               int secondId) {
        // Qt makes radio buttons exclusive among those with the same parent. The TCP/IP box has
        // two pairs, so each pair needs a holder of its own, or choosing a unit in one row would
        // clear the other row.
        auto* holder = new QWidget(this);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        auto* a = new QRadioButton(QString::fromUtf8(first), holder);
        auto* b = new QRadioButton(QString::fromUtf8(second), holder);
        line->addWidget(a);
        line->addWidget(b);
        grid->addWidget(holder, row, 2);
        AddControl(firstId, a);
        AddControl(secondId, b);
        AddRadioGroup({firstId, secondId});
        SetCommandHandler(firstId, [this] { SetModified(); });
        SetCommandHandler(secondId, [this] { SetModified(); });
    };

    auto* request = new QGroupBox(QStringLiteral("Server Request"), this);
    auto* requestGrid = new QGridLayout(request);
    edit(requestGrid, 0, "Request &Updates Every:", IDC_REQUEST_PERIOD);
    radios(requestGrid, 0, "&Hours", IDC_REQUEST_HOURS, "&Minutes", IDC_REQUEST_MINUTES);
    // This text repeats the limit of 3 minutes that DoDataExchange enforces; change both together.
    requestGrid->addWidget(new QLabel(QStringLiteral("Do not set the above field lower than 3 min."), request), 1, 0,
                           1, 3);
    layout->addWidget(request);

    auto* tcp = new QGroupBox(QStringLiteral("TCP/IP"), this);
    auto* tcpGrid = new QGridLayout(tcp);
    edit(tcpGrid, 0, "&Port Number:", IDC_PORT);
    tcpGrid->addWidget(new QLabel(QStringLiteral("The default port number is 4300."), tcp), 0, 2);
    edit(tcpGrid, 1, "&Timeout After:", IDC_TIMEOUT);
    radios(tcpGrid, 1, "M&inutes", IDC_TIMEOUT_MINUTES, "&Seconds", IDC_TIMEOUT_SECONDS);
    edit(tcpGrid, 2, "Timeout for d&ouble-book\ncheck:", IDC_CC_TIMEOUT);
    radios(tcpGrid, 2, "Mi&nutes", IDC_CC_MINUTES, "S&econds", IDC_CC_SECONDS);
    layout->addWidget(tcp);

    auto* connection = new QGroupBox(QStringLiteral("Server Connection"), this);
    auto* connectionLayout = new QHBoxLayout(connection);
    // Placeholder text: RefreshConnectionBox replaces it when the page is initialised.
    auto* status = new QLabel(QStringLiteral("You are connected to %s."), connection);
    status->setWordWrap(true);
    connectionLayout->addWidget(status, 1);
    AddControl(IDC_STATUS, status);
    auto* activate = new QPushButton(QStringLiteral("Acti&vate"), connection);
    auto* remove = new QPushButton(QStringLiteral("&Delete"), connection);
    connectionLayout->addWidget(activate);
    connectionLayout->addWidget(remove);
    AddControl(IDC_ACTIVATE, activate);
    AddControl(IDC_DELETE, remove);
    layout->addWidget(connection);
    layout->addStretch(1);

    SetCommandHandler(IDC_ACTIVATE, [this] { OnActivate(); });
    SetCommandHandler(IDC_DELETE, [this] { OnDelete(); });
}

// The members are loaded before the base class call because, in the MFC pattern, that call runs
// the exchange that fills the controls. Loaded later, the controls would show the defaults of the
// members.
bool CServerPrefsPage::OnInitDialog()
{
    requestPeriod = ServerDwordSettings[idxServerRequestPeriod];
    requestUnits = ServerDwordSettings[idxServerRequestUnits];
    port = ServerDwordSettings[idxServerDefaultPort];
    timeoutPeriod = ServerDwordSettings[idxServerTimeoutPeriod];
    timeoutUnits = ServerDwordSettings[idxServerTimeoutUnits];
    ccTimeoutPeriod = ServerDwordSettings[idxServerCCTimeoutPeriod];
    ccTimeoutUnits = ServerDwordSettings[idxServerCCTimeoutUnits];
    CPropertyPage::OnInitDialog();
    m_initialised = true;
    RefreshConnectionBox();
    return true;
}

// Runs in both directions. Each range check directly follows the exchange of its own field, since
// a failing check refers to the control that was exchanged last.
void CServerPrefsPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_REQUEST_PERIOD, requestPeriod);
    DDV_MinMaxInt(pDX, requestPeriod, 1, 1000);
    DDX_Radio(pDX, IDC_REQUEST_HOURS, requestUnits);
    DDX_Text(pDX, IDC_PORT, port);
    DDV_MinMaxInt(pDX, port, 1, 65535);
    DDX_Text(pDX, IDC_TIMEOUT, timeoutPeriod);
    DDV_MinMaxInt(pDX, timeoutPeriod, 1, 1000);
    DDX_Radio(pDX, IDC_TIMEOUT_MINUTES, timeoutUnits);
    DDX_Text(pDX, IDC_CC_TIMEOUT, ccTimeoutPeriod);
    DDV_MinMaxInt(pDX, ccTimeoutPeriod, 1, 1000);
    DDX_Radio(pDX, IDC_CC_MINUTES, ccTimeoutUnits);
    if (!pDX->m_bSaveAndValidate)
        return;
    // The request period is brought to minutes and both time-outs to seconds. The defaults of 10
    // minutes, 1 minute and 3 minutes become 10, 60 and 180.
    const int32_t requestMinutes = Scaled(requestPeriod, requestUnits);
    const int32_t timeoutSeconds = Scaled(timeoutPeriod, timeoutUnits);
    const int32_t ccSeconds = Scaled(ccTimeoutPeriod, ccTimeoutUnits);
    // A time-out may equal the request period but not exceed it: 5 minutes is 300 seconds, so a
    // time-out of 6 minutes (360) is refused. This check comes first, so 1 minute with a time-out
    // of 90 seconds gets this message and not the one about the minimum.
    if (requestMinutes * 60 < timeoutSeconds || requestMinutes * 60 < ccSeconds)
        Refuse(pDX, IDC_REQUEST_PERIOD, 33528);
    if (requestMinutes < 3)
        Refuse(pDX, IDC_REQUEST_PERIOD, 33526);
    // The limit is 10 minutes in either unit. The range check above cannot catch this, as it sees
    // the bare number: 11 passes there, but 11 minutes is 660 seconds.
    if (timeoutSeconds > 600)
        Refuse(pDX, IDC_TIMEOUT, 33527);
    if (ccSeconds > 600)
        Refuse(pDX, IDC_CC_TIMEOUT, 33527);
}

bool CServerPrefsPage::Validate()
{
    return !m_initialised || UpdateData(true);
}

// A page that was never shown must not write, because its members hold defaults and would replace
// the stored settings. A failed exchange also leaves every setting as it was.
void CServerPrefsPage::OnOK()
{
    if (!m_initialised || !UpdateData(true))
        return;
    ServerDwordSettings.Write(idxServerRequestPeriod, requestPeriod);
    ServerDwordSettings.Write(idxServerRequestUnits, requestUnits);
    ServerDwordSettings.Write(idxServerDefaultPort, port);
    ServerDwordSettings.Write(idxServerTimeoutPeriod, timeoutPeriod);
    ServerDwordSettings.Write(idxServerTimeoutUnits, timeoutUnits);
    ServerDwordSettings.Write(idxServerCCTimeoutPeriod, ccTimeoutPeriod);
    ServerDwordSettings.Write(idxServerCCTimeoutUnits, ccTimeoutUnits);
}

// With no current server but some known entries, the first entry is shown and can be deleted, but
// Activate stays disabled because OnActivate looks up the current name.
void CServerPrefsPage::RefreshConnectionBox()
{
    const std::string current = m_app.GetServerName();
    CContactedServerList& servers = m_app.GetServerEntries();
    auto* activate = GetDlgItem(IDC_ACTIVATE);
    auto* remove = GetDlgItem(IDC_DELETE);
    if (current.empty() && servers.GetCount() == 0) {
        activate->setEnabled(false);
        remove->setEnabled(false);
        SetDlgItemText(IDC_STATUS, LoadStringResource(33446));
        return;
    }
    remove->setEnabled(true);
    activate->setEnabled(!current.empty());
    // Taking the first entry is valid here: an empty name together with an empty list has already
    // returned above.
    const std::string shown = current.empty() ? servers.begin()->get()->serverName : current;
    const bool connected = m_app.IsServerConnected(shown);
    SetDlgItemText(IDC_ACTIVATE, LoadStringResource(connected ? 33448 : 33447));
    SetDlgItemText(IDC_STATUS, FormatText(LoadStringResource(connected ? 33444 : 33445), {shown}));
}

void CServerPrefsPage::OnActivate()
{
    CContactedServer* entry = m_app.FindContactedServer(m_app.GetServerName());
    if (entry == nullptr || entry->GetRemoteServer() == nullptr)
        return;
    CRemoteServer* server = entry->GetRemoteServer();
    // The flag is flipped before the poll, so the poll runs with the new state, and the box is
    // redrawn after it.
    server->SetActive(!server->IsActive());
    m_app.BeginWaitCursor();
    m_app.PollServer(entry, false, false, false, false);
    RefreshConnectionBox();
    m_app.EndWaitCursor();
}

// Deletes every server entry, not just the one named in the box. The early return comes before
// BeginWaitCursor, so the begin and end calls stay paired.
void CServerPrefsPage::OnDelete()
{
    // A host that needs a working log-in loses its client with the connection.
    const bool hostNeedsLogIn =
        m_app.IsEmbeddedMode() && (m_app.GetHostLinkFlags() & hostlink::kFlagNeedLogin) != 0;
    if (AfxMessageBox(LoadStringResource(hostNeedsLogIn ? 250 : 33529), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_app.BeginWaitCursor();
    CDocManager& documents = m_app.GetDocManager();
    // Works on a copy of the list, so closing documents cannot disturb the loop, and closes the
    // last one first. All this happens before any server is removed.
    std::vector<CScheduleDoc*> open = documents.GetDocuments();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        documents.CloseDocument(*it);
    // An entry without a remote server has no ID to remove it by, so it is taken straight out of
    // the list. The entry must not be used after this call.
    const auto removeEntry = [this](CContactedServer* entry) {
        CRemoteServer* server = entry->GetRemoteServer();
        if (server == nullptr) {
            m_app.GetServerEntries().Remove(entry);
            return;
        }
        if (server->IsConnected())
            m_app.GetServerControl().Disconnect(*server);
        m_app.RemoveServer(server->GetID());
    };
    if (CContactedServer* current = m_app.FindContactedServer(m_app.GetServerName()))
        removeEntry(current);
    // The pointers are gathered first because removing entries while walking the list itself could
    // invalidate the iteration.
    std::vector<CContactedServer*> rest;
    for (const auto& entry : m_app.GetServerEntries())
        rest.push_back(entry.get());
    for (CContactedServer* entry : rest)
        removeEntry(entry);
    // Only the server name is cleared; the other identity fields are handed back as they were.
    IdentityInfo identity = m_app.GetIdentity();
    identity.serverName.clear();
    m_app.SetCurrentIdentity(identity);
    RefreshConnectionBox();
    m_app.EndWaitCursor();
}
