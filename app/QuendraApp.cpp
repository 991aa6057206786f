/*
 * Runs the client from start to exit and holds what its parts share: the main frame, the
 * documents, the data service, the server list and the current identity. StartupSequence builds
 * these in a fixed order, Run and OnIdle keep them going, and ExitInstance takes them down.
 * Servers are reached through m_control: PollServer connects or polls an entry and holds a poll
 * back while the worker is busy, and RunSkippedPoll sends it later. The control channel's thread
 * calls back into this object, so what it needs, such as the current server's name, changes under
 * m_appLock.
 */
#include "app/QuendraApp.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/AppHelpers.h"
#include "app/AboutDlg.h"
#include "app/ControlChannel.h"
#include "app/GridControl.h"
#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/PrintService.h"
#include "app/ScheduleFrame.h"
#include "app/QDPStatus.h"
#include "app/ServerConnectDlgs.h"
#include "cache/ScheduleServerCache.h"
#include "comm/CommThread.h"
#include "comm/ServerConnect.h"
#include "comm/ShortExchange.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "settings/SettingsDefaults.h"
#include "settings/SettingsRegistry.h"

namespace {
// Set by the constructor and cleared by the destructor of the same object; Get() returns nullptr
// outside that span.
CQuendraApp* g_quendraApp = nullptr;
// Written by NewScheduleView just before it makes the document and read through
// AskForNamesOfNewViews; it keeps the value of the last call.
bool g_askForNames = false;
// Clock of idle processing: the last settings save and data-service idle call.
int64_t g_lastSave = 0;
// Starting at 0 makes the first idle call with an open data service due at once.
int64_t g_lastServiceIdle = 0;
// False makes the next OnIdle save whatever g_lastSave says; the constructor resets it, so a
// second application object in the process starts with a save of its own.
bool g_idleStarted = false;

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

constexpr uint32_t kKindPerson = 0x50657273;  // 'Pers'
}  // namespace

CQuendraApp::CQuendraApp(Hooks hooks) : m_hooks(std::move(hooks))
{
    // Shared, because the server factory given to the data service in OpenDataService keeps a copy
    // of its own.
    m_control = m_hooks.serverControl ? m_hooks.serverControl : std::make_shared<CWorkerServerControl>();
    // 0 stands while the client runs and ExitInstance writes 1, so a stored 0 tells of a run that
    // did not get that far.
    PreferencesBoolSettings.Write(idxCloseOK, 0);
    g_quendraApp = this;
    g_idleStarted = false;
    // The object installed before is kept, so that the destructor can put it back.
    m_previousApp = SetQuendraApp(this);
}

CQuendraApp::~CQuendraApp()
{
    // Covers an application whose start failed or that did not go through Run; after a normal Run
    // the flag is set and the shut-down is not repeated.
    if (!m_exited)
        ExitInstance();
    m_mainFrame.reset();
    SetQuendraApp(m_previousApp);
    // Another application object may have taken the pointer since; then it stays as it is.
    if (g_quendraApp == this)
        g_quendraApp = nullptr;
}

CQuendraApp* CQuendraApp::Get()
{
    return g_quendraApp;
}

std::string CQuendraApp::GetAppName() const
{
    return LoadStringResource(m_embedded ? 3 : 2);
}

bool CQuendraApp::StartChannel()
{
    const std::filesystem::path folder =
        m_hooks.channelFolder.empty() ? CInstanceChannel::DefaultFolder() : m_hooks.channelFolder;
    switch (m_channel.Open(folder)) {
    case CInstanceChannel::Result::Running:
        // The client already running is asked to come forward through the same folder, and this
        // process then ends with exit code 0, which StartupSequence sets.
        CInstanceChannel::SendLine(folder, "QD_BecomeActive");
        m_secondInstance = true;
        return false;
    case CInstanceChannel::Result::Failed:
        // Without a private runtime folder the client still runs, alone.
        return true;
    case CInstanceChannel::Result::First:
        break;
    }
    // The notifier lets the Qt event loop watch the listening descriptor, so lines are taken and
    // handled without a thread of their own. It must go before the channel closes that descriptor,
    // as ExitInstance does.
    m_channelNotifier = std::make_unique<QSocketNotifier>(m_channel.GetListenFd(), QSocketNotifier::Read);
    QObject::connect(m_channelNotifier.get(), &QSocketNotifier::activated, [this] {
        if (std::optional<std::string> line = m_channel.AcceptLine())
            OnChannelLine(*line);
    });
    return true;
}

void CQuendraApp::OnChannelLine(const std::string& line)
{
    // A line that does not parse, or that comes before the main frame exists, is dropped.
    std::optional<ChannelMessage> message = ParseChannelLine(line);
    if (!message || !m_mainFrame)
        return;
    if (message->name == "QD_BecomeActive") {
        m_mainFrame->OnBecomeActive();
        return;
    }
    // The reminder program has just written the change; give it time to end
    // its transaction first.
    const auto alarmID = static_cast<int32_t>(message->wParam);
    const bool store = message->lParam != 0;
    // The main frame is the timer's context object, so destroying the frame within the five
    // seconds cancels the call. The values are captured by copy because the message is gone by
    // then.
    QTimer::singleShot(5000, m_mainFrame.get(), [this, alarmID, store] {
        if (m_mainFrame)
            m_mainFrame->OnNotifyAlarmChanged(alarmID, store);
    });
}

bool CQuendraApp::InitInstance(const std::string& commandLineIn)
{
    // A start-up that fails ends the process with 1; giving way to a running
    // client is no failure.
    m_exitCode = 1;
    if (StartupSequence(commandLineIn)) {
        m_exitCode = 0;
        return true;
    }
    return false;
}

bool CQuendraApp::StartupSequence(const std::string& commandLineIn)
{
    // 1. One client per user.
    if (!StartChannel()) {
        m_exitCode = 0;
        return false;
    }

    // 2. Embedded mode.
    std::string commandLine = commandLineIn;
    // The switch is taken off the command line here; left in, ReopenDocuments would open it as a
    // document path at step 20.
    m_embedded = !commandLine.empty() && IsEmbeddedSwitch(commandLine);
    if (m_embedded)
        commandLine.clear();

    // 3. The grid control's class stays registered for the process; a
    // second application object in it finds it there.
    m_startupDone = false;
    // These resets matter when the process makes more than one application object or starts the
    // sequence again: state of the earlier run must not count.
    SetLoginComplete(false);
    m_reopenedViewsAsked.clear();
    m_socketsUnavailable = false;
    if (FindWindowClass(kGridControlClass) == nullptr)
        CGridControl::RegisterWindowClass();

    // 4. Settings; the cache defaults to the user's data folder.
    LoadAllSettings();
    // A path the user has stored is kept; just an empty one is replaced by the default, and
    // written back so that OpenDataService reads it from the settings.
    if (OLEDBStringSettings[idxOLEDBDBPath].empty()) {
        const std::filesystem::path path = DefaultCachePath();
        if (path.empty()) {
            AfxMessageBox("No folder for the cache database: set HOME or XDG_DATA_HOME.", MB_ICONSTOP);
            return false;
        }
        OLEDBStringSettings.Write(idxOLEDBDBPath, path.string());
    }

    // The File menu's recently used files.
    m_recentFiles.Load();

    // 5. Time zone.
    SelectTimeZone(PreferencesStringSettings[idxTimeZone]);

    // 6. Fallback permission slips.
    CPermissionSlip::SetDefaultRights(0x317);
    // These pointers are held until ExitInstance releases them. The lookups GetPermissionSlip and
    // GetGuestSlipFor return nullptr while the slips they need are missing.
    m_everyoneSlip = new CPermissionSlip(CUser("*"), CUser(LoadStringResource(5)));
    m_guestSlip = new CPermissionSlip(CUser("*"), CUser(LoadStringResource(6)));

    // 9-10. Main frame.
    if (m_embedded)
        OptionsBoolSettings.Write(idxShowContactQuendraButton, 0);
    // The frame is made before the data service because BuildContactedServerList hands its window
    // handle to the loaded servers, and GetMainWindowHandle gives 0 without a frame.
    m_mainFrame = std::make_unique<CMainFrame>(*this);
    if (m_eventEditors)
        m_mainFrame->SetEventEditors(m_eventEditors);
    if (!m_mainFrame->Create(m_embedded))
        return false;
    if (LocationsBoolSettings[idxMainMax] != 0)
        m_mainFrame->showMaximized();
    else
        m_mainFrame->show();
    m_mainFrame->StartServerTimer();
    // Commands go to the active schedule frame, then to the main frame and
    // the application.
    GetCommandRouter().SetRoute([this]() -> std::vector<CCmdTarget*> {
        // Built anew at each call, since the active frame may have changed or closed since the
        // last command. A frame without a command target is passed over, and the application stays
        // the last resort.
        std::vector<CCmdTarget*> route;
        if (m_mainFrame) {
            IScheduleFrame* active = m_mainFrame->GetActiveScheduleFrame();
            IScheduleFrameMaker* maker = m_documents.GetTemplate().GetFrameMaker();
            if (active != nullptr && maker != nullptr)
                if (CCmdTarget* target = maker->GetCommandTarget(*active))
                    route.push_back(target);
            route.push_back(m_mainFrame.get());
        }
        route.push_back(this);
        return route;
    });
    SetCommandHandler(ID_FILE_NEW, [this] { NewScheduleView(true); });
    SetCommandHandler(32831, [this] { NewScheduleView(true); });
    RegisterAppCommands();

    // 11. Data service.
    if (!OpenDataService())
        return false;

    // 12.
    BuildContactedServerList();

    // 13. Client id.
    ReadClientID();

    // 14. First run.
    m_firstRun = PreferencesBoolSettings[idxFirstRun] != 0;
    if (m_firstRun)
        AddDefaultLabels();

    // 15. Current server.
    std::vector<std::string> names;
    // Names are gathered from the entries just loaded, so the stored current server is weighed
    // against the servers the data service knows.
    for (const auto& entry : m_servers)
        names.push_back(entry->serverName);
    {
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity.serverName = ChooseCurrentServer(IdentityStringSettings[idxIdentityServer], names);
    }

    // 16. Embedded start.
    int32_t hostLogin = -1;
    if (m_embedded && !EmbeddedStart(hostLogin))
        return false;
    if (m_embedded)
        m_mainFrame->TrimMenusForHost(m_hostFlags);

    // 17. Identity, unless the host's log-in stands. A log-in the server
    // refused is not taken: the user logs in here instead.
    if (hostLogin == 0 || hostLogin == hostlink::kServerUnreachable) {
        // Clearing first leaves at most the current server's entry logged in. With
        // kServerUnreachable its flag stays false too, yet the user is not asked here.
        SetAllServersLoggedIn(false);
        if (CContactedServer* entry = FindContactedServer(m_identity.serverName); entry != nullptr)
            entry->loggedIn = hostLogin == 0;
    } else {
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity.userName = IdentityStringSettings[idxIdentityName];
        m_identity.password = LoginPassword;
        m_identity.identityName = IdentityStringSettings[idxIdentityProxy];
        m_identity.dontAsk = IdentityBoolSettings[idxIdentityDontAsk] != 0;
        SetAllServersLoggedIn(false);
        // The password is never stored: without one from this process's memory
        // there is nothing to log in with but what the user types.
        const bool ask = m_firstRun || !m_identity.dontAsk || m_identity.password.empty() || hostLogin > 0;
        // With dontAsk set, a process that has just started still asks, because its password is
        // empty. A host log-in above 0 that reaches this branch was refused, so it asks as well;
        // -1 means the host made no log-in and forces nothing.
        const bool chosen = m_hooks.chooseIdentity ? m_hooks.chooseIdentity(*this, ask)
                                                   : m_mainFrame->ChooseIdentity(ask, false);
        if (!chosen) {
            DisconnectAll();
            return false;
        }
    }
    // The log-in is over, whoever did it: the documents reopened next ask
    // for their events as they open.
    SetLoginComplete(true);

    // 18. Contacts module.
    m_contacts = CreateContactsModule();

    // 19. Only the current server stays.
    if (!m_identity.serverName.empty()) {
        // The IDs are collected first because RemoveServer takes entries out of the list this loop
        // walks. An entry without a remote server has no ID and stays.
        std::vector<int32_t> others;
        for (const auto& entry : m_servers)
            if (entry->serverName != m_identity.serverName && entry->GetRemoteServer() != nullptr)
                others.push_back(entry->GetRemoteServer()->GetID());
        for (int32_t id : others)
            RemoveServer(id);
    }
    // nullptr takes the first entry of the list. keepLoggedIn is true so that connecting does not
    // clear the flag step 17 may have set.
    PollServer(nullptr, true, false, false, false);

    // 20. Documents.
    try {
        // A new view opens when nothing was reopened and the current server has no connection at
        // this moment.
        if (!ReopenDocuments(commandLine) && !IsServerConnected(m_identity.serverName))
            NewScheduleView(true);
    } catch (const std::exception&) {
        AfxMessageBox(LoadStringResource(38), MB_ICONSTOP);
        return false;
    }

    // The reopened views asked as they opened wherever they could: the
    // report of a connection they asked on, taken later, need not ask again.
    if (AreAllServersLoggedIn())
        for (const auto& entry : m_servers)
            if (const CRemoteServer* server = entry->GetRemoteServer();
                server != nullptr && server->IsConnected() && server->GetWorker() != nullptr)
                m_reopenedViewsAsked[server->GetID()] = server->GetWorker()->GetSerial();

    // 21.
    m_startupDone = true;
    // m_startupDone is true from here on, so RefreshServers begins to write the servers back and
    // ExitInstance will do so too.
    m_mainFrame->UpdateStatusPanes();
    if (m_firstRun) {
        const std::filesystem::path installDir = PathsSettings[idxInstallDir];
        if (m_hooks.startReminder)
            m_hooks.startReminder(installDir);
        else
            StartReminderProgram(installDir);
    }
    // The channel was started in EmbeddedStart and its thread waits for this signal, so it serves
    // the host after the documents and the start-up flags are in place.
    if (m_controlChannel)
        m_controlChannel->SignalStart();
    return true;
}

// Waits for the host, shakes hands and, when the host logs in, checks that log-in on the server.
// hostLogin becomes -1 when the user is to log in here, else the status sent to the host. False
// ends the start-up, with the servers disconnected.
bool CQuendraApp::EmbeddedStart(int32_t& hostLogin)
{
    BeginWaitCursor();
    // A local object rather than a call at the end, because the function has many returns and each
    // must undo the one BeginWaitCursor.
    struct WaitCursorEnd {
        CQuendraApp& app;
        ~WaitCursorEnd() { app.EndWaitCursor(); }
    } waitCursorEnd{*this};

    auto socket = std::make_unique<CHostSocket>(OEMServerPortSettings[idxOEMServerPort], 120);
    // Gives false after disconnecting, so a failing branch can clean up and leave in one
    // statement.
    const auto fail = [this] {
        DisconnectAll();
        return false;
    };
    if (!socket->Listen())
        return fail();
    // Told once the socket listens and before Accept blocks, so whoever waits for this hook can
    // start to connect.
    if (m_hooks.hostListening)
        m_hooks.hostListening(socket->GetPort());
    const bool accepted = socket->Accept();
    // One host per run: nobody else may connect while this one is served.
    socket->CloseListener();
    if (!accepted || !HostHandshake(*socket))
        return fail();

    // The handshake has just filled m_hostFlags. Without the host log-in flag the socket goes
    // straight to the control channel.
    if ((m_hostFlags & hostlink::kFlagHostLogin) == 0) {
        StartControlChannel(std::move(socket));
        hostLogin = -1;
        return true;
    }
    const int read = ReadHostLogin(*socket);
    // A value above 0 is a status the host is told before the client ends; below 0 the client ends
    // without sending one.
    if (read != 0) {
        if (read > 0)
            SendStatus(*socket, read);
        return fail();
    }
    // The log-in names no server, so without a stored one the user has to pick a server first.
    if (m_identity.serverName.empty()) {
        std::string serverName;
        if (!ConnectToServer(serverName)) {
            SendStatus(*socket, hostlink::kServerUnreachable);
            return fail();
        }
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity.serverName = serverName;
    }
    int32_t status = hostlink::kDone;
    // Runs again just after the user has picked another server; any other outcome sets the status
    // and leaves. For example, server one gives 0, the user picks server two, the second pass
    // gives 1 and the loop ends.
    for (;;) {
        std::string text;
        const int result = QueryUserOnServer(m_identity.serverName, m_identity.userName, text);
        // 0 also covers a server name that is not in the list, since QueryUserOnServer returns 0
        // for it. Declining the question or cancelling the dialog ends with kServerUnreachable.
        if (result == 0) {
            std::string serverName;
            if (AfxMessageBox(LoadStringResource(249), MB_YESNO | MB_ICONQUESTION) == IDYES &&
                ConnectToServer(serverName)) {
                std::lock_guard<std::recursive_mutex> lock(m_appLock);
                m_identity.serverName = serverName;
                continue;
            }
            status = hostlink::kServerUnreachable;
        } else if (result == 1) {
            // Result 1 means the user exists, and text is compared with the password the host
            // sent. It is remembered for the server just when the two match.
            status = text == m_identity.password ? hostlink::kDone : hostlink::kWrongPassword;
            if (status == hostlink::kDone)
                RememberServerPassword(m_identity, text);
        } else {
            status = hostlink::kUnknownUser;
        }
        break;
    }
    // The host asked for a working log-in: without one the client ends.
    if (status != hostlink::kDone && (m_hostFlags & hostlink::kFlagNeedLogin) != 0) {
        SendStatus(*socket, status);
        return fail();
    }
    // The status has to go out before the next step, which moves the socket into the control
    // channel.
    if (!SendStatus(*socket, status))
        return fail();
    StartControlChannel(std::move(socket));
    hostLogin = status;
    return true;
}

bool CQuendraApp::HostHandshake(CQDPSocket& socket)
{
    int32_t flags = 0;
    // The :: is needed: inside the class the member of the same name hides the free function. The
    // flags reach m_hostFlags just on success, so a failed handshake leaves the old ones.
    if (!::HostHandshake(socket, flags))
        return false;
    m_hostFlags = flags;
    return true;
}

int CQuendraApp::ReadHostLogin(CQDPSocket& socket)
{
    hostlink::LoginBody login;
    const int result = ::ReadHostLogin(socket, login);
    if (result == 0) {
        // User name and password change under one lock, so a reader that takes it does not see one
        // without the other. The server name is not part of the host's log-in and stays.
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity.userName = login.userName;
        m_identity.password = login.password;
    }
    return result;
}

bool CQuendraApp::ConnectToServer(std::string& serverName)
{
    if (m_hooks.connectToServer)
        return m_hooks.connectToServer(*this, serverName);
    CServerConnector connector(m_servers);
    CServerIP dialog(connector, m_embedded, m_mainFrame.get());
    // A cancelled dialog leaves serverName as it was and marks no change.
    if (dialog.DoModal() != IDOK)
        return false;
    if (connector.AddedServer())
        MarkServersChanged();
    serverName = dialog.serverName;
    return true;
}

// Asks the server about userName over a short connection of its own. The result is 0 when the
// server is not in the list, else what QueryName gives; EmbeddedStart takes 0 as unreachable, 1 as
// found and the rest as unknown user.
int CQuendraApp::QueryUserOnServer(const std::string& serverName, const std::string& userName, std::string& text)
{
    // The channel's thread asks too: the server's address is copied under the
    // lock, and the exchange, which may take long, holds nothing of the list,
    // so the user may delete the server meanwhile.
    std::string address;
    int32_t port = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        CContactedServer* entry = m_servers.FindByName(serverName);
        CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
        if (server == nullptr)
            return 0;
        address = server->GetAddress();
        port = server->GetPort();
    }
    // The found byte is dropped: callers go by the return value and text.
    CShortExchange exchange;
    uint8_t found = 0;
    return exchange.QueryName(address, port, GetClientIdentifier(), userName, found, text);
}

std::string CQuendraApp::GetServerName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_identity.serverName;
}

std::string CQuendraApp::GetUserName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_identity.userName;
}

std::string CQuendraApp::GetIdentityName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_identity.identityName;
}

std::string CQuendraApp::GetCurrentServerLocked()
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_identity.serverName;
}

// The context's functions run on the channel's thread and capture this, and the context holds the
// plain data service pointer. So the channel must be stopped before the service closes or this
// object goes, which ExitInstance sees to.
void CQuendraApp::StartControlChannel(std::unique_ptr<CHostSocket> socket)
{
    ControlChannelContext context;
    context.mainWindow = GetMainWindowHandle();
    context.flags = m_hostFlags;
    context.service = m_service;
    context.currentServer = [this] { return GetCurrentServerLocked(); };
    context.queryName = [this](const std::string& serverName, const std::string& userName, std::string& text) {
        return QueryUserOnServer(serverName, userName, text);
    };
    auto channel = std::make_unique<CControlChannel>(std::move(socket), std::move(context));
    // Taken after the context is complete; from here IsControlChannelStopRequested can see the
    // channel.
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    m_controlChannel = std::move(channel);
    m_controlChannel->Start();
}

void CQuendraApp::StopControlChannel()
{
    // Stops the thread wherever it waits (for its start, on the host, in a
    // send to the frame once shut-down began) and waits for it, outside the
    // application lock that the thread takes to read the current server.
    std::unique_ptr<CControlChannel> channel;
    {
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        if (m_controlChannel)
            m_controlChannel->SetStop();
        // Moving the pointer out lets the destructor wait without the lock: the thread may just
        // then want the lock in GetCurrentServerLocked, and both would wait for ever. A second
        // call finds nullptr and does nothing.
        channel = std::move(m_controlChannel);
    }
    channel.reset();
}

namespace {
// No installer puts the cache in place on this platform: a cache missing
// at the default path is made empty without the "Database Open Failed"
// question; every other question goes to the prompt installed before.
class CNewCachePrompt : public IPrompt {
public:
    // Installs itself and remembers the prompt it replaces; the destructor puts that one back.
    // Copying is deleted because a copy would restore the prompt a second time.
    CNewCachePrompt() : m_previous(SetPrompt(this)) {}
    ~CNewCachePrompt() override { SetPrompt(m_previous); }
    CNewCachePrompt(const CNewCachePrompt&) = delete;
    CNewCachePrompt& operator=(const CNewCachePrompt&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override
    {
        return m_previous->MessageBox(text, caption, style, helpId);
    }
    // Works through std::exchange, which returns the old value: the first call sees false and
    // answers IDSELECTEMPTY, a second sees true and asks the user.
    int ChooseDatabase(bool embedded) override
    {
        // Once: should making it fail, the user decides.
        return std::exchange(m_answered, true) ? m_previous->ChooseDatabase(embedded) : IDSELECTEMPTY;
    }
    bool ChooseFileToOpen(const FileOpenRequest& request, std::string& path) override
    {
        return m_previous->ChooseFileToOpen(request, path);
    }
    bool ChooseFileToSave(const FileSaveRequest& request, std::string& path) override
    {
        return m_previous->ChooseFileToSave(request, path);
    }
    std::unique_ptr<IProgressPrompt> CreateProgress(const std::string& title) override
    {
        return m_previous->CreateProgress(title);
    }
    void SetStatusText(uint32_t key, const std::string* text) override { m_previous->SetStatusText(key, text); }

private:
    // Not owned; it must outlive this object, which forwards to it and hands it back to SetPrompt.
    IPrompt* m_previous;
    bool m_answered = false;
};
}  // namespace

bool CQuendraApp::OpenDataService()
{
    const std::filesystem::path path = OLEDBStringSettings[idxOLEDBDBPath];
    std::error_code error;
    // Declared outside the try block so that the prompt, when made, stays installed through Open
    // and also while an exception is reported.
    std::optional<CNewCachePrompt> newCache;
    // A missing file at a path other than the default keeps its question, since another file may
    // be meant. When the test itself fails, exists returns false and the file counts as missing.
    if (path == DefaultCachePath() && !std::filesystem::exists(path, error))
        newCache.emplace();
    try {
        auto service = std::make_unique<CScheduleServerCache>();
        std::shared_ptr<IServerControl> control = m_control;
        // The factory's own copy of the shared pointer keeps the control alive as long as the
        // service holds the factory. release() passes the new server on as a plain pointer.
        service->SetRemoteServerFactory([control] { return control->NewServer().release(); });
        if (!service->Open())
            return false;
        // Stored after Open has worked, so a non-null m_service stands for an opened service; the
        // other methods rely on that when they test it.
        m_serviceObject = std::move(service);
        m_service = m_serviceObject.get();
        return true;
    } catch (const std::exception& error) {
        AfxMessageBox(error.what(), MB_ICONSTOP);
        return false;
    }
}

void CQuendraApp::ReadClientID()
{
    m_clientID = ClientIdFromAdapters(m_hooks.adapters ? m_hooks.adapters() : ListAdapters());
    SetClientIdentifier(m_clientID);
}

bool CQuendraApp::ReopenDocuments(const std::string& commandLine)
{
    // A path on the command line takes the place of the remembered documents. The result is true
    // even if that file does not open, so no new view is made in its stead.
    if (!commandLine.empty()) {
        OpenDocumentFile(commandLine);
        return true;
    }
    const int32_t number = LastOpenDocsDwordSettings[idxLastOpenDocsNumber];
    if (number == 0 || OptionsBoolSettings[idxRememberOpen] == 0)
        return false;
    // The plan is worked out from two callbacks: one reads the remembered path, for n = 3 the
    // value \"Doc3\", and the other tells whether a file exists. activeIndex is compared below
    // with positions in plan.paths, not with the numbers in the settings.
    ReopenPlan plan = PlanReopen(
        number, LastOpenDocsDwordSettings[idxLastOpenDocsActiveDoc],
        [](int32_t n) { return LastOpenDocsStringSettings.Get("Doc" + std::to_string(n)); },
        [](const std::string& path) {
            std::error_code error;
            return std::filesystem::exists(path, error);
        });
    CScheduleDoc* active = nullptr;
    for (size_t index = 0; index < plan.paths.size(); ++index) {
        CScheduleDoc* document = OpenDocumentFile(plan.paths[index]);
        if (static_cast<int>(index) == plan.activeIndex)
            active = document;
    }
    // Done after the loop, so that opening the later documents cannot take the activation away.
    // With no match active is nullptr and ActivateDocument returns at once.
    ActivateDocument(active);
    return !plan.paths.empty();
}

CScheduleDoc* CQuendraApp::OpenDocumentFile(const std::string& path)
{
    return m_documents.OpenDocumentFile(path);
}

void CQuendraApp::NewScheduleView(bool askForNames)
{
    // Set before NewDocument, so that code running inside it already reads the right value.
    g_askForNames = askForNames;
    m_documents.NewDocument();
}

void CQuendraApp::ActivateDocument(CScheduleDoc* document)
{
    if (document == nullptr)
        return;
    // The document list is told even when the document has no frame; the main frame follows when
    // there is one.
    m_documents.SetActiveDocument(document);
    if (IScheduleFrame* frame = m_documents.GetFrame(document); frame != nullptr && m_mainFrame)
        m_mainFrame->ActivateScheduleFrame(frame);
}

CScheduleDoc* CQuendraApp::GetActiveDocument()
{
    // What the user sees in front wins; the document list's own record serves when no frame is
    // active or the frame has no document.
    if (IScheduleFrame* frame = m_mainFrame ? m_mainFrame->GetActiveScheduleFrame() : nullptr)
        if (CScheduleDoc* document = frame->GetScheduleDoc())
            return document;
    return m_documents.GetActiveDocument();
}

void CQuendraApp::SetEventEditors(std::shared_ptr<IEventEditors> editors)
{
    // Kept as well as passed on, because the editors may be installed before the main frame
    // exists; StartupSequence then hands them over.
    m_eventEditors = std::move(editors);
    if (m_mainFrame)
        m_mainFrame->SetEventEditors(m_eventEditors);
}

bool CQuendraApp::AskForNamesOfNewViews()
{
    return g_askForNames;
}

int CQuendraApp::Run()
{
    try {
        // An exception that leaves the event loop is reported, and the normal shut-down still
        // follows, so the settings are saved and the service is closed.
        QApplication::exec();
    } catch (const std::exception& error) {
        AfxMessageBox(error.what(), MB_ICONSTOP);
    }
    return ExitInstance();
}

bool CQuendraApp::OnIdle(long count)
{
    const int64_t now = Now();
    // Saves at most once in 30 seconds: with the last save at 1000, an idle call at 1029 passes by
    // and one at 1030 saves. ExitInstance saves once more, so a change made in between is not lost
    // on a normal exit.
    if (!g_idleStarted || now - g_lastSave >= 30) {
        g_idleStarted = true;
        g_lastSave = now;
        SaveAllSettings();
    }
    // The clock counts whole seconds, so however many idle calls come within one second, the
    // service gets one.
    if (m_service != nullptr && now - g_lastServiceIdle >= 1) {
        g_lastServiceIdle = now;
        m_service->OnIdle();
    }
    if (m_serversChanged) {
        RefreshServers();
        m_serversChanged = false;
    }
    // What the events just handled changed shows now, and the server tick
    // wakes for it: the tick itself sleeps until its next due second.
    if (count == 0 && m_mainFrame != nullptr) {
        // Limited to count 0, so later idle calls with a higher count do not repeat the updates.
        m_mainFrame->UpdateConnectionIcon();
        m_mainFrame->UpdateStatusPanes();
        m_mainFrame->RescheduleTick();
        if (IsContactsWindowOpen())
            m_contacts->OnIdle();
    }
    return CWinApp::OnIdle(count);
}

int CQuendraApp::ExitInstance()
{
    // Both Run and the destructor come here; the second call just gives the same code.
    if (m_exited)
        return m_exitCode;
    m_exited = true;
    // The order matters from here on. The control channel stops first because its thread uses the
    // data service and the server list; the servers are written back while both still exist;
    // connections end before the list is emptied; and the service closes after the documents and
    // the frame, which may still call it.
    BeginShutdown();
    StopControlChannel();
    PreferencesBoolSettings.Write(idxCloseOK, 1);
    PreferencesBoolSettings.Write(idxFirstRun, 0);
    if (m_startupDone)
        RefreshServers();
    DisconnectAll();
    // A start-up that failed before step 6 has no slips, hence the tests.
    if (m_everyoneSlip != nullptr)
        m_everyoneSlip->Release();
    if (m_guestSlip != nullptr)
        m_guestSlip->Release();
    // With the pointers cleared, a permission lookup made while the documents close gets nullptr,
    // not a released slip.
    m_everyoneSlip = m_guestSlip = nullptr;
    m_documents.CloseAll();
    m_servers.RemoveAll();
    if (m_mainFrame)
        m_mainFrame->DestroyWindow();
    if (m_serviceObject) {
        m_serviceObject->Close();
        // Cleared before the object is destroyed, so methods that test m_service find nullptr from
        // then on.
        m_service = nullptr;
        m_serviceObject.reset();
    }
    m_contacts.reset();
    // Comes after the documents and windows have gone, so that settings they write on closing are
    // still saved, along with the idxCloseOK value written above.
    SaveAllSettings();
    // The notifier watches the channel's descriptor and has to go before Close.
    m_channelNotifier.reset();
    m_channel.Close();
    return m_exitCode;
}

// ---- CQuendra ----

CContactedServer* CQuendraApp::FindContactedServer(const std::string& serverName)
{
    return m_servers.FindByName(serverName);
}

CPermissionSlip* CQuendraApp::GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee)
{
    if (m_service == nullptr || m_everyoneSlip == nullptr || m_guestSlip == nullptr)
        return nullptr;
    // Mind the argument order: the slips go in as everyone then guest, the names as guest then
    // everyone. Swapped names would still compile.
    return FindEffectivePermissionSlip(*m_service, owner, grantee, *m_everyoneSlip, *m_guestSlip,
                                       m_guestSlip->GetGrantee().GetName(), m_everyoneSlip->GetGrantee().GetName());
}

CPermissionSlip* CQuendraApp::GetMyPermissionSlip(const CScheduleName& name)
{
    // The rights asked for are those of the identity the user acts as; with no identity name set,
    // those of the logged-in user.
    const std::string acting = m_identity.identityName.empty() ? m_identity.userName : m_identity.identityName;
    // Holds the name for the length of the lookup and lets it go on every way out.
    TAutoPtr<CScheduleName> me;
    me.Reset(GetPersonName(m_identity.serverName, acting));
    if (!me)
        return nullptr;
    return GetPermissionSlip(name, *me);
}

CPermissionSlip* CQuendraApp::GetGuestSlipFor(const CScheduleName& owner)
{
    if (m_service == nullptr || m_guestSlip == nullptr)
        return nullptr;
    int32_t guestID = 0;
    // The guest is looked up on the owner's server, since a name's ID belongs to one server; where
    // that server has no such name there is no slip.
    if (!m_service->FindNameID(m_guestSlip->GetGrantee().GetName(), owner.GetUser().GetServer(), guestID))
        return nullptr;
    return m_service->GetPermissionFor(owner.GetID(), guestID);
}

void CQuendraApp::UpdatePermissionFromServer(const CUser& first, const CUser& second, const CPermissionSlip& received)
{
    if (m_service == nullptr)
        return;
    // A slip is taken for the current server or one the data service knows; for another server,
    // such as one deleted meanwhile, it is dropped.
    if (m_identity.serverName != first.GetServer() && !m_service->ServerExists(first.GetServer()))
        return;
    // The two users are passed on in reverse order: second comes before first.
    StorePermissionFromServer(*m_service, second, first, received);
}

void CQuendraApp::SaveAlarm(CAlarm& alarm)
{
    alarm.ApplyToDataService();
    alarm.SendPendingChange();
}

CScheduleName* CQuendraApp::GetPersonName(const std::string& serverName, const std::string& userName)
{
    if (m_service == nullptr)
        return nullptr;
    // Being a find-or-create call, it may add the name, so this is not a pure lookup.
    return m_service->FindOrCreateName(userName, serverName, kKindPerson, false, true);
}

uint32_t CQuendraApp::GetNameKindIcon(const CScheduleName* name)
{
    return ::GetNameKindIcon(name);
}

void CQuendraApp::SetStatusMessage(uint32_t key, const std::string* text)
{
    if (m_mainFrame)
        m_mainFrame->SetStatusMessage(key, text);
}

void CQuendraApp::SetStatusPaneText(const std::string& text)
{
    if (m_mainFrame && m_mainFrame->GetStatusBar() != nullptr)
        m_mainFrame->GetStatusBar()->SetText(&text);
}

void CQuendraApp::BeginWaitCursor()
{
    // Calls nest by depth: 0 to 1 sets the cursor, 1 to 2 does nothing more. The depth is counted
    // without a GUI application too, where there is no cursor to set.
    if (m_waitCursorDepth++ == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CQuendraApp::EndWaitCursor()
{
    // Just the step from 1 to 0 restores the cursor, and the test above 0 keeps an End without a
    // Begin from taking the depth negative. Qt stacks override cursors, so one set must meet one
    // restore.
    if (m_waitCursorDepth > 0 && --m_waitCursorDepth == 0 &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

std::string CQuendraApp::ScrambleText(const std::string& text)
{
    return ::ScrambleText(text);
}

std::string CQuendraApp::UnscrambleText(const std::string& scrambled)
{
    return ::UnscrambleText(scrambled);
}

uint32_t CQuendraApp::GetMainWindowHandle()
{
    // 0 stands for no window, before the frame is made and after it has gone.
    return m_mainFrame ? m_mainFrame->GetSafeHwnd() : 0;
}

// ---- servers ----

CContactedServer* CQuendraApp::FindContactedServerByID(int32_t id)
{
    return m_servers.FindByServerID(id);
}

bool CQuendraApp::IsServerConnected(const std::string& serverName)
{
    if (m_socketsUnavailable)
        return false;
    // True guarantees an entry with a remote server; RequestEventSummariesOnServer relies on it
    // and does not test again.
    CContactedServer* entry = m_servers.FindByName(serverName);
    return entry != nullptr && entry->GetRemoteServer() != nullptr && entry->GetRemoteServer()->IsConnected();
}

bool CQuendraApp::IsServerConnectedByID(int32_t id)
{
    if (m_socketsUnavailable)
        return false;
    CContactedServer* entry = FindContactedServerByID(id);
    return entry != nullptr && entry->GetRemoteServer() != nullptr && entry->GetRemoteServer()->IsConnected();
}

bool CQuendraApp::IsServerBusy(CContactedServer& entry)
{
    // An entry without a remote server counts as not busy.
    return entry.GetRemoteServer() != nullptr && m_control->IsBusy(*entry.GetRemoteServer());
}

void CQuendraApp::SetAllServersLoggedIn(bool flag)
{
    for (const auto& entry : m_servers)
        entry->loggedIn = flag;
}

bool CQuendraApp::IsLoginComplete() const
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_loginComplete;
}

void CQuendraApp::SetLoginComplete(bool complete)
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    m_loginComplete = complete;
}

bool CQuendraApp::ReopenedViewsAskedOn(int32_t serverID, uint32_t serial) const
{
    // StartupSequence recorded the worker's serial for each connected server, so a match means the
    // same connection. With 3 recorded for server 7, (7, 3) gives true, while (7, 4) gives false
    // and the views have to ask again.
    const auto found = m_reopenedViewsAsked.find(serverID);
    return found != m_reopenedViewsAsked.end() && found->second == serial;
}

bool CQuendraApp::AreAllServersLoggedIn() const
{
    // An empty list gives true, as no entry is found that is not logged in.
    for (const auto& entry : m_servers)
        if (!entry->loggedIn)
            return false;
    return true;
}

int32_t CQuendraApp::GetRequestPeriodMinutes() const
{
    return RequestPeriodMinutes(ServerDwordSettings[idxServerRequestPeriod],
                                ServerDwordSettings[idxServerRequestUnits]);
}

void CQuendraApp::BuildContactedServerList()
{
    // The span has to be in the service before the work with servers starts; it comes from the
    // settings loaded at step 4.
    if (m_serviceObject)
        m_serviceObject->SetUnreconciledSpan(PreferencesDateSettings[idxOldestUnreconciled],
                                             PreferencesDateSettings[idxNewestUnreconciled]);
    if (!m_socketsUnavailable && m_service != nullptr) {
        CIDList ids;
        m_service->GetServerIDs(ids);
        for (int32_t id : ids) {
            std::unique_ptr<CRemoteServer> server = m_control->NewServer();
            // A server that does not load is destroyed at the end of the pass and gets no entry;
            // the others still load.
            if (m_service->LoadServer(id, *server)) {
                // The handle is read here, which is why the main frame is created earlier.
                server->SetResultWindow(GetMainWindowHandle());
                m_servers.AddTail(std::make_unique<CContactedServer>(server.release()));
            }
        }
    }
    // Written again although the constructor did so: LoadAllSettings ran in between and may have
    // read back the 1 of the last proper exit.
    PreferencesBoolSettings.Write(idxCloseOK, 0);
    RefreshServers();
}

void CQuendraApp::RefreshServers()
{
    // Nothing is written back until start-up is done, so a list still being built does not reach
    // the stored servers.
    if (!m_startupDone || m_service == nullptr)
        return;
    for (const auto& entry : m_servers)
        if (CRemoteServer* server = entry->GetRemoteServer())
            m_service->UpdateServer(*server);
}

void CQuendraApp::RemoveServer(int32_t id)
{
    CContactedServer* entry = m_servers.FindByServerID(id);
    if (entry == nullptr)
        return;
    if (m_service != nullptr)
        m_service->RemoveServer(id);
    // Deleting the current server clears its name in memory and in the settings, so the next start
    // does not look for it. The other fields of the identity stay.
    if (entry->serverName == m_identity.serverName) {
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity.serverName.clear();
        IdentityStringSettings.Write(idxIdentityServer, std::string());
    }
    // Comes last, because entry is still read above and must not be used after this.
    m_servers.Remove(entry);
}

// Decides by the entry's state: an inactive server is disconnected, an unconnected one is
// connected, a busy one has the poll held, and a free one is polled. The last three flags travel
// on as force, eventsOnly and contactsOnly.
void CQuendraApp::PollServer(CContactedServer* entry, bool keepLoggedIn, bool a, bool b, bool c)
{
    if (m_socketsUnavailable)
        return;
    // A connect, a disconnect or a poll held for the worker: the server tick
    // looks at it each second from now.
    struct Rearm {
        CMainFrame* frame;
        // Being a destructor, it runs on each return below, the early ones included; without a
        // frame there is no tick to move.
        ~Rearm()
        {
            if (frame != nullptr)
                frame->RescheduleTick();
        }
    } rearm{m_mainFrame.get()};
    if (entry == nullptr) {
        if (m_servers.GetCount() == 0)
            return;
        entry = m_servers.begin()->get();
    }
    CRemoteServer* server = entry->GetRemoteServer();
    if (server == nullptr)
        return;
    // Units of 0 mean minutes: a period of 2 gives 120 seconds, while 45 with units 1 stays 45.
    const auto seconds = [](int32_t period, int32_t units) { return units != 0 ? period : period * 60; };
    m_control->SetTimeouts(
        *server, seconds(ServerDwordSettings[idxServerTimeoutPeriod], ServerDwordSettings[idxServerTimeoutUnits]),
        seconds(ServerDwordSettings[idxServerCCTimeoutPeriod], ServerDwordSettings[idxServerCCTimeoutUnits]));
    const bool connected = server->IsConnected();
    if (!server->IsActive()) {
        if (connected)
            m_control->Disconnect(*server);
        return;
    }
    if (!connected) {
        // A new connection normally needs a new log-in; start-up passes true to keep the one just
        // made.
        if (!keepLoggedIn)
            entry->loggedIn = false;
        // No poll follows here, as the connection has yet to come up; OnServerConnected polls once
        // it stands.
        m_control->Connect(*server);
        return;
    }
    if (m_control->IsBusy(*server)) {
        // Kept for the moment the worker is free: the first full poll after
        // a log-in must not wait for the next period.
        CContactedServer::SkippedPoll skipped{keepLoggedIn, a, b, c};
        // Two held polls become one that covers both: force is kept if either had it, and a
        // narrowing flag just if both had it. An events-only poll followed by a contacts-only one
        // leaves both flags false, so everything is asked.
        if (const auto& earlier = entry->skippedPoll) {
            skipped.keepLoggedIn = skipped.keepLoggedIn && earlier->keepLoggedIn;
            skipped.force = skipped.force || earlier->force;
            skipped.eventsOnly = skipped.eventsOnly && earlier->eventsOnly;
            skipped.contactsOnly = skipped.contactsOnly && earlier->contactsOnly;
        }
        entry->skippedPoll = skipped;
        return;
    }
    // Cleared before the poll goes out, because this poll takes the place of the held one and
    // RunSkippedPoll must not send it again.
    entry->skippedPoll.reset();
    PollServerForCurrentView(*entry, a, b, c);
}

void CQuendraApp::RunSkippedPoll(CContactedServer& entry)
{
    CRemoteServer* server = entry.GetRemoteServer();
    if (!entry.skippedPoll || server == nullptr)
        return;
    // A connection that dropped meanwhile polls again once it is back.
    if (!server->IsConnected()) {
        entry.skippedPoll.reset();
        return;
    }
    // Still busy: the poll stays held for a later call.
    if (m_control->IsBusy(*server))
        return;
    // A copy, because PollServer resets entry.skippedPoll while these values are being used.
    const CContactedServer::SkippedPoll poll = *entry.skippedPoll;
    PollServer(&entry, poll.keepLoggedIn, poll.force, poll.eventsOnly, poll.contactsOnly);
}

CIDList CQuendraApp::ContactsWindowNames()
{
    CIDList names;
    if (IsContactsWindowOpen())
        m_contacts->GetShownNames(names);
    return names;
}

void CQuendraApp::PollServerForCurrentView(CContactedServer& entry, bool a, bool b, bool c)
{
    CRemoteServer* server = entry.GetRemoteServer();
    if (server == nullptr)
        return;
    PollRequest request;
    // Range and names come from the active schedule frame; without one the request keeps its
    // defaults for both.
    if (IScheduleFrame* frame = m_mainFrame ? m_mainFrame->GetActiveScheduleFrame() : nullptr) {
        request.range = frame->GetRequestRange();
        CScheduleDoc* document = frame->GetScheduleDoc();
        if (CNamesDoc* names = document != nullptr ? document->GetNamesDoc() : nullptr) {
            // The list is made for this server's name and filled by the document's enumeration, so
            // that names on other servers are not asked for here.
            CNamesOnServerList onServer(entry.serverName);
            names->Enumerate(onServer);
            request.names = onServer;
        }
    }
    request.owners = ContactsWindowNames();
    // The user name is valid on the current server alone; other servers get an empty identity.
    request.identity = entry.serverName == m_identity.serverName ? m_identity.userName : std::string();
    request.force = a;
    request.eventsOnly = b;
    request.contactsOnly = c;
    request.resultWindow = GetMainWindowHandle();
    m_control->Poll(*server, request);
}

void CQuendraApp::RequestEventSummaries(const INamesSource& names, const TimeRange& range)
{
    // A copy is used up by the loop, so the caller's names stay. With 1 and 3 on server A and 2 on
    // server B, the first pass asks A for 1 and 3 and the second asks B for 2.
    CNamesList list(names);
    while (!list.empty()) {
        TAutoPtr<CScheduleName> first;
        if (m_service != nullptr)
            first.Reset(m_service->GetName(list.front()));
        // A name that does not load is dropped here, which also empties the list when there is no
        // data service; otherwise the loop would not end.
        if (!first) {
            list.erase(list.begin());
            continue;
        }
        RequestEventSummariesOnServer(first->GetUser().GetServer(), list, range);
    }
}

void CQuendraApp::RequestEventSummariesOnServer(const std::string& serverName, CIDList& names, const TimeRange& range)
{
    CIDList onServer;
    // Takes this server's names out of the caller's list and collects them in onServer. This
    // happens before the connection is tested, so the loop in RequestEventSummaries moves on even
    // if the server is offline.
    std::erase_if(names, [&](int32_t id) {
        TAutoPtr<CScheduleName> name;
        if (m_service != nullptr)
            name.Reset(m_service->GetName(id));
        // A name that no longer loads belongs to no server: it leaves too.
        if (!name)
            return true;
        if (serverName != name->GetUser().GetServer())
            return false;
        onServer.Add(id);
        return true;
    });
    if (onServer.empty() || !IsServerConnected(serverName))
        return;
    // The chained pointers need no test: IsServerConnected has just found the same entry with a
    // connected remote server.
    m_control->RequestEventSummary(*FindContactedServer(serverName)->GetRemoteServer(), range, onServer,
                                   GetMainWindowHandle());
}

void CQuendraApp::Heartbeat(CContactedServer& entry)
{
    if (CRemoteServer* server = entry.GetRemoteServer())
        m_control->Heartbeat(*server);
}

void CQuendraApp::OnServerConnected(int32_t id, bool poll)
{
    if (m_socketsUnavailable || !IsServerConnectedByID(id))
        return;
    // Not nullptr, since IsServerConnectedByID found it a moment ago.
    CContactedServer* entry = FindContactedServerByID(id);
    {
        // View reloads are held off from here until the poll request has been handed over. The
        // lock covers just the flag, not the sending.
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_viewReload = false;
    }
    if (m_service != nullptr) {
        // Local changes go out before the poll below, so the server is sent them before it is
        // asked for its data.
        m_service->SendUnreconciledEvents();
        m_service->SendUnreconciledAlarms();
    }
    entry->GetRemoteServer()->SendNotifications();
    if (IsContactsWindowOpen())
        m_contacts->SendUnreconciledContacts();
    // Unlike PollServerForCurrentView, this request sets no range and no names of the active
    // frame; it covers the contacts owners and the identity.
    PollRequest request;
    request.owners = ContactsWindowNames();
    request.identity = entry->serverName == m_identity.serverName ? m_identity.userName : std::string();
    request.force = poll;
    m_control->Poll(*entry->GetRemoteServer(), request);
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    m_viewReload = true;
}

bool CQuendraApp::IsViewReloadAllowed()
{
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_viewReload;
}

void CQuendraApp::DisconnectAll()
{
    // Entries stay in the list and can be connected again; the ones not connected are left alone.
    for (const auto& entry : m_servers)
        if (CRemoteServer* server = entry->GetRemoteServer(); server != nullptr && server->IsConnected())
            m_control->Disconnect(*server);
}

void CQuendraApp::SetIdentity(const IdentityInfo& identity)
{
    {
        // The control channel reads the current server from its thread.
        std::lock_guard<std::recursive_mutex> lock(m_appLock);
        m_identity = identity;
    }
    IdentityStringSettings.Write(idxIdentityServer, identity.serverName);
    IdentityStringSettings.Write(idxIdentityName, identity.userName);
    IdentityStringSettings.Write(idxIdentityProxy, identity.identityName);
    IdentityBoolSettings.Write(idxIdentityDontAsk, identity.dontAsk ? 1 : 0);
    // Kept in memory for this process and not among the settings written above; StartupSequence
    // reads it back when an identity is taken without asking.
    LoginPassword = identity.password;
}

void CQuendraApp::RegisterAppCommands()
{
    SetCommandHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
    SetCommandHandler(ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); });
}

void CQuendraApp::OnPrintSetup()
{
    if (IPrintService* service = GetPrintService())
        service->PrintSetup();
    else
        ShowPrintingUnavailable();
}

void CQuendraApp::SetPrinterOrientation(int16_t orientation)
{
    m_printerOrientation = orientation;
}

int16_t CQuendraApp::GetDevModeOrientation() const
{
    // Gives 1 until SetPrinterOrientation has been called.
    return m_printerOrientation.value_or(int16_t{1});
}

void CQuendraApp::CenterDialog(QWidget* window)
{
    if (window == nullptr)
        return;
    QRect area;
    if (m_mainFrame)
        area = QRect(m_mainFrame->mapToGlobal(QPoint(0, 0)), m_mainFrame->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    // The frame geometry includes the title bar and borders, and pos() is the frame's corner, so
    // moving by the distance of the centres fits. With centres at (500, 400) and (200, 150) the
    // window moves by (300, 250).
    const QRect frame = window->frameGeometry();
    window->move(window->pos() + area.center() - frame.center());
}

bool CQuendraApp::IsControlChannelStopRequested()
{
    // The lock keeps StopControlChannel from moving the pointer away between the test and the
    // call.
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_controlChannel != nullptr && m_controlChannel->IsStopped();
}

bool CQuendraApp::IsContactsWindowOpen()
{
    // True implies that m_contacts exists, so callers use it without a test of their own.
    std::lock_guard<std::recursive_mutex> lock(m_appLock);
    return m_contacts != nullptr && m_contacts->IsContactsWindowOpen();
}

void CQuendraApp::OnAppAbout()
{
    CAboutDlg about(m_mainFrame.get());
    about.DoModal();
}

void CQuendraApp::OpenContactsWindow()
{
    // Tried again when start-up produced no module, since one may have become available by now.
    if (m_contacts == nullptr)
        m_contacts = CreateContactsModule();
    if (m_contacts == nullptr) {
        AfxMessageBox("Contacts are not available in this client.", MB_ICONEXCLAMATION);
        return;
    }
    m_contacts->OpenContactsWindow(true);
}
