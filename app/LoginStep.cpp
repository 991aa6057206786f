// The main frame's side of the identity: the identity and log-in step, the
// Identity command and the reactions to a worker that connected, lost its
// connection or ended.
#include <QWidget>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/IdentityDlgs.h"
#include "app/MainFrame.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "app/ScheduleFrame.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerMessages.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"

namespace {

// Set while one of the lost-connection messages is on screen.
std::atomic<bool> g_connectionMessage{false};

constexpr int kMaxLogInFailures = 3;

void RememberUserName(const std::string& userName)
{
    if (IdentityListSettings.Find(userName))
        return;
    const int32_t index = IdentityListSettings.AddWithDefault(1, userName);
    if (index >= 0)
        IdentityListSettings.Write(index, 1);
}

// The session and the IdentityList entry of a user who logged in.
void AfterLogIn(CContactedServer& entry, const std::string& userName)
{
    if (CRemoteServer* server = entry.GetRemoteServer(); server != nullptr && server->IsConnected())
        server->OpenSession(userName);
    RememberUserName(userName);
}

// Shows message 278 or 279 unless one of them is showing already.
void ShowConnectionMessage(uint32_t id, const std::string& appName)
{
    if (g_connectionMessage.exchange(true))
        return;
    AfxMessageBox(FormatText(LoadStringResource(id), {appName, appName}), MB_ICONWARNING);
    g_connectionMessage = false;
}

}  // namespace

bool CMainFrame::AskIdentity(IdentityInfo& identity)
{
    CIdentityDlg dialog(m_app, this);
    IdentityInfo shown = identity;
    if (!shown.dontAsk)
        shown.password.clear();
    dialog.SetIdentity(shown);
    dialog.serverName = identity.serverName;
    if (dialog.DoModal() != IDOK)
        return false;
    identity.userName = dialog.userName;
    identity.password = dialog.password;
    identity.dontAsk = dialog.rememberPassword != 0;
    identity.serverName = dialog.serverName;
    if (identity.userName == m_app.GetUserName() && identity.serverName == m_app.GetServerName())
        m_app.SetDontAsk(identity.dontAsk);
    return true;
}

bool CMainFrame::ChooseIdentity(bool ask, bool poll)
{
    // What the views ask for meanwhile would be asked as the identity going.
    // A change nested in another (a connection's refused log-in during the
    // dialog) leaves the flag as the outer one has it; the outermost change
    // lets the views ask for what connections brought meanwhile.
    struct Change {
        CMainFrame& frame;
        const bool wasComplete = frame.m_app.IsLoginComplete();
        std::string polled;
        explicit Change(CMainFrame& owner) : frame(owner)
        {
            frame.m_app.SetLoginComplete(false);
            ++frame.m_identityChanges;
        }
        ~Change()
        {
            frame.m_app.SetLoginComplete(wasComplete);
            frame.EndIdentityChange(polled);
        }
    } change{*this};
    IdentityInfo record = m_app.GetIdentity();
    CContactedServerList& servers = m_app.GetServerEntries();
    CContactedServer* found = servers.FindByName(record.serverName);
    if (found == nullptr) {
        if (record.serverName.empty() && servers.GetCount() > 0)
            record.serverName = servers.begin()->get()->serverName;
        else
            ask = true;
    }
    const bool asked = ask;
    const std::string foundName = found != nullptr ? found->serverName : std::string();
    // The connections logged in before the dialog, each by its worker's serial.
    const auto connection = [](CContactedServer& entry) {
        const CRemoteServer* server = entry.GetRemoteServer();
        return server != nullptr && server->IsConnected() && server->GetWorker() != nullptr
                   ? server->GetWorker()->GetSerial()
                   : 0u;
    };
    std::map<std::string, uint32_t> loggedIn;
    for (const auto& entry : servers)
        if (entry->loggedIn && connection(*entry) != 0)
            loggedIn[entry->serverName] = connection(*entry);
    bool tried = false;

    for (;;) {
        if (ask) {
            m_app.SetAllServersLoggedIn(false);
            if (!AskIdentity(record)) {
                // Cancelled before any log-in was tried: the identity stays
                // logged in wherever its connection lasted.
                for (const auto& entry : servers)
                    if (const auto kept = loggedIn.find(entry->serverName);
                        !tried && kept != loggedIn.end() && kept->second == connection(*entry))
                        entry->loggedIn = true;
                return false;
            }
            // A connection that came up while the dialog was open may have
            // logged the previous user in meanwhile.
            m_app.SetAllServersLoggedIn(false);
        }
        std::string error;
        bool failed = false;
        tried = true;
        // The identity logs in on every server, but stays on the one chosen.
        const std::string chosen = record.serverName;
        for (const auto& entry : servers) {
            record.serverName = entry->serverName;
            if (!m_app.LogIn(record, &error)) {
                failed = true;
                break;
            }
            AfterLogIn(*entry, record.userName);
        }
        record.serverName = chosen;
        if (!failed)
            break;
        if (++m_logInFailures >= kMaxLogInFailures)
            return false;
        AfxMessageBox(error, MB_ICONSTOP);
        // The refused password is not offered again.
        record.password.clear();
        ask = true;
    }

    m_logInFailures = 0;
    m_app.SetCurrentIdentity(record);
    if (poll) {
        // Looked up again: the list may have changed while the dialog was open.
        CContactedServer* target = found != nullptr ? servers.FindByName(foundName) : nullptr;
        change.polled = PollAfterIdentityChange(target);
    }
    if (asked) {
        m_app.SetIdentity(record);
        SaveAllSettings();
    }
    UpdateStatusPanes();
    if (m_app.IsContactsWindowOpen())
        m_app.GetContactsModule()->OnIdentityChanged();
    BroadcastMessage(RegisterWindowMessage("QD_IdentityChanged"), 0, 0);
    return true;
}

void CMainFrame::AskShownEventsOn(const std::string& serverName)
{
    if (!m_app.IsLoginComplete()) {
        // At start-up the views ask as they reopen, once the log-in is over.
        if (m_identityChanges > 0)
            m_viewsHeldBack.insert(serverName);
        return;
    }
    for (IScheduleFrame* frame : GetScheduleFrames())
        frame->RequestShownEventsOn(serverName);
}

std::string CMainFrame::PollAfterIdentityChange(CContactedServer* target)
{
    m_app.PollServer(target, true, false, false, false);
    CContactedServerList& servers = m_app.GetServerEntries();
    if (target == nullptr && servers.GetCount() > 0)
        target = servers.begin()->get();
    return target != nullptr ? target->serverName : std::string();
}

void CMainFrame::EndIdentityChange(const std::string& polled)
{
    if (--m_identityChanges > 0)
        return;
    const std::set<std::string> servers = std::exchange(m_viewsHeldBack, {});
    if (!m_app.IsLoginComplete())
        return;  // at start-up the views ask as they reopen
    for (const std::string& serverName : servers) {
        if (!m_app.IsServerConnected(serverName))
            continue;  // asked when it comes up again
        // The poll that ended the change asked for the current view there.
        IScheduleFrame* polledFrame =
            polled == serverName ? GetActiveScheduleFrame() : nullptr;
        for (IScheduleFrame* frame : GetScheduleFrames())
            if (frame != polledFrame)
                frame->RequestShownEventsOn(serverName);
    }
}

void CMainFrame::ContactsOnConnection()
{
    if (OptionsBoolSettings[idxShowContactQuendra] != 0 && !m_app.IsContactsWindowOpen())
        OnContacts();
    else if (m_app.IsContactsWindowOpen())
        m_app.GetContactsModule()->OnServerConnectionChanged();
}

void CMainFrame::OnIdentityCommand()
{
    if (m_app.IsContactsWindowOpen() && !m_app.GetContactsModule()->PromptSaveContact())
        return;
    m_logInFailures = 0;
    // The views held back during the change ask once its poll has gone.
    ++m_identityChanges;
    struct Ending {
        CMainFrame& frame;
        std::string polled;
        ~Ending() { frame.EndIdentityChange(polled); }
    } ending{*this, {}};
    if (ChooseIdentity(true, false)) {
        ending.polled = PollAfterIdentityChange(nullptr);
        UpdateConnectionIcon();
        return;
    }
    if (m_logInFailures < kMaxLogInFailures)
        return;  // cancelled
    if (m_app.IsServerConnected(m_app.GetServerName()))
        AfxMessageBox(LoadStringResource(33312), MB_ICONSTOP);
    else
        AfxMessageBox(FormatText(LoadStringResource(33533), {m_app.GetAppName()}), MB_ICONSTOP);
}

LRESULT CMainFrame::OnServerConnected(WPARAM serverID, LPARAM serial)
{
    const auto id = static_cast<int32_t>(serverID);
    // The worker reports before Connect, waiting in a nested loop, has
    // marked the server connected: take the message again after it.
    CContactedServer* entry = m_app.FindContactedServerByID(id);
    CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    if (server != nullptr && !server->IsConnected() && server->GetWorker() != nullptr &&
        server->IsNotConnectedFlag()) {
        PostMessage(GetSafeHwnd(), WM_QD_CONNECTED, serverID, serial);
        return 1;
    }

    for (CScheduleDoc* document : m_app.GetDocManager().GetDocuments())
        document->RefreshReminders();
    if (serial == 0 || entry == nullptr)
        return 1;

    const std::string serverName = entry->serverName;
    IdentityInfo identity = m_app.GetIdentity();
    identity.serverName = serverName;
    std::string error;
    if (m_app.LogIn(identity, &error)) {
        AfterLogIn(*entry, identity.userName);
    } else {
        AfxMessageBox(error, MB_ICONSTOP);
        if (!ChooseIdentity(true, true)) {
            if (CContactedServer* still = m_app.FindContactedServerByID(id);
                still != nullptr && still->GetRemoteServer() != nullptr && still->GetRemoteServer()->IsConnected())
                m_app.GetServerControl().Disconnect(*still->GetRemoteServer());
            UpdateConnectionIcon();
            PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
            return 1;
        }
    }
    m_app.OnServerConnected(id, true);
    // The server's names are logged in only now: each open schedule view
    // asks for their events over its range (the poll above carries none).
    // With none open a new one asks for its names.
    if (m_app.GetDocManager().GetDocuments().empty()) {
        m_app.NewScheduleView(true);
    } else if (!m_app.ReopenedViewsAskedOn(id, static_cast<uint32_t>(serial))) {
        // Requests are only queued here: the list stays as it is.
        AskShownEventsOn(serverName);
    }
    UpdateConnectionIcon();
    RescheduleTick();
    ContactsOnConnection();
    return 1;
}

LRESULT CMainFrame::OnConnectionLost(WPARAM serverID, LPARAM serial)
{
    CContactedServer* entry = m_app.FindContactedServerByID(static_cast<int32_t>(serverID));
    CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    bool live = false;
    if (server != nullptr) {
        const LPARAM current = server->GetWorker() != nullptr ? server->GetWorker()->GetSerial() : 0;
        live = current == serial;
        if (live)
            m_app.GetServerControl().Disconnect(*server);
    }
    UpdateConnectionIcon();
    RescheduleTick();
    // The contacts window's lock lives on the current server's connection: a
    // late notice of an older connection, or another server's loss, leaves
    // it held there, and the window must keep knowing it.
    if (live && entry == m_app.FindContactedServer(m_app.GetServerName()) && m_app.IsContactsWindowOpen())
        m_app.GetContactsModule()->OnServerUnavailable();
    return 0;
}

LRESULT CMainFrame::OnWorkerEnded(WPARAM, LPARAM)
{
    if (m_closing)
        return 1;
    UpdateConnectionIcon();
    RescheduleTick();
    // A host that needs the connection ends the client with it.
    if (m_app.IsEmbeddedMode() && (m_app.GetHostLinkFlags() & 0x1) != 0) {
        CloseAllDialogs();
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return 1;
    }
    if (m_namesPalette != nullptr)
        GetNamesPalette()->update();
    const std::string appName = m_app.GetAppName();
    if (m_app.AreAllServersLoggedIn()) {
        ContactsOnConnection();
        ShowConnectionMessage(278, appName);
        return 1;
    }
    std::string error;
    if (m_app.LogIn(m_app.GetIdentity(), &error)) {
        ContactsOnConnection();
        ShowConnectionMessage(279, appName);
        m_logInFailures = 0;
        return 1;
    }
    if (++m_logInFailures >= kMaxLogInFailures) {
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return 1;
    }
    AfxMessageBox(error, MB_ICONSTOP);
    if (ChooseIdentity(true, true))
        ContactsOnConnection();
    else
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    return 1;
}
