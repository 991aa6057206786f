#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QListWidget>
#include <QToolBar>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include "app/FrameMessages.h"
#include "app/Palettes.h"
#include "app/QDPStatus.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/Prompt.h"
#include "platform/ui/Dialog.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"

namespace {
constexpr uintptr_t kServerTimerID = 1;
constexpr uint32_t kPaneMessage = 115;
constexpr uint32_t kPaneZoom = 107;
constexpr uint32_t kPaneUser = 109;
constexpr uint32_t kPaneDateTime = 119;
constexpr uint32_t kPaneTimeZone = 120;

struct ToolButton {
    uint32_t id;  // 0: separator
    uint32_t text;
};
constexpr ToolButton kToolButtons[] = {
    {32789, 33017}, {32792, 33018}, {32814, 33019}, {57636, 33020}, {0, 0},         {32779, 33021},
    {32780, 33022}, {32781, 33023}, {32916, 33024}, {0, 0},         {32822, 33025}, {32788, 33026},
    {0, 0},         {32803, 33027}, {32795, 33028}, {32802, 33029},
};
}  // namespace

CMainFrame::CMainFrame(CQuendraApp& app) : m_app(app)
{
    Attach(this);
}

CMainFrame::~CMainFrame()
{
    DestroyWindow();
}

bool CMainFrame::Create(bool embedded)
{
    m_embedded = embedded;
    setWindowTitle(QString::fromStdString(m_app.GetAppName()));
    auto* centre = new QWidget(this);
    setCentralWidget(centre);
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    if (m_toolBar == nullptr || m_status == nullptr)
        return false;
    CreateHandle("MainFrame");
    RegisterHandlers();
    RegisterCommands();
    PlaceFromSettings();
    GetDatePaletteFrame();
    GetNamesPaletteFrame();
    m_created = true;
    UpdateStatusPanes();
    return true;
}

void CMainFrame::BuildMenus()
{
    CCommandRouter& router = m_app.GetCommandRouter();
    auto add = [&](QMenu* menu, uint32_t id, const char* text, QKeySequence keys = {}) {
        QAction* action = router.GetAction(id, text);
        action->setText(QString::fromUtf8(text));
        if (!keys.isEmpty())
            action->setShortcut(keys);
        menu->addAction(action);
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, ID_FILE_NEW, "&New Schedule", QKeySequence::New);
    add(file, ID_FILE_OPEN, "&Open...", QKeySequence::Open);
    file->addSeparator();
    add(file, ID_APP_EXIT, "E&xit");
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    add(view, ID_VIEW_TOOLBAR, "&Toolbar");
    add(view, ID_VIEW_STATUS_BAR, "&Status Bar");
    add(view, ID_DATE_PALETTE, "Show Date &Palette");
    add(view, ID_NAMES_PALETTE, "Show &Names Shown Palette");
    QMenu* server = menuBar()->addMenu(QStringLiteral("&Server"));
    add(server, ID_POLL_NOW, "&Poll Now", QKeySequence(Qt::Key_F2));
    add(server, ID_POLL_NOW_QUICK, "Poll &Events Now", QKeySequence(Qt::Key_F3));
    for (QMenu* menu : {file, view, server})
        router.WatchMenu(menu);
}

void CMainFrame::BuildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Standard"));
    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CCommandRouter& router = m_app.GetCommandRouter();
    for (const ToolButton& button : kToolButtons) {
        if (button.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = router.GetAction(button.id);
        if (action == nullptr)
            continue;
        action->setText(QString::fromStdString(LoadStringResource(button.text)));
        m_toolBar->addAction(action);
    }
    auto* spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_connectionLabel = new QLabel(m_toolBar);
    m_connectionLabel->setObjectName(QStringLiteral("connection"));
    m_connectionLabel->setFixedWidth(38);
    m_toolBar->addWidget(m_connectionLabel);
    m_connectionIcon = 0;
    UpdateConnectionIcon();
    m_toolBar->setVisible(OptionsBoolSettings[idxShowToolBar] != 0);
}

void CMainFrame::BuildStatusBar()
{
    auto* status = new CQDPStatus(this);
    const uint32_t style = OptionsBoolSettings[idxShowStatusBar] != 0 ? WS_VISIBLE | CBRS_BOTTOM : CBRS_BOTTOM;
    if (!status->Create(this, LoadStringResource(kPaneMessage), style, ID_VIEW_STATUS_BAR)) {
        delete status;
        return;
    }
    status->SetIndicators({kPaneMessage, kPaneZoom, kPaneUser, kPaneDateTime, kPaneTimeZone});
    status->SetPaneText(status->CommandToIndex(kPaneZoom), LoadStringResource(205));
    m_status = status;
    // The bar sits under the central area; QMainWindow's own bar is not used.
    auto* holder = new QStatusBar(this);
    holder->setSizeGripEnabled(false);
    holder->addWidget(status, 1);
    holder->setVisible(style & WS_VISIBLE);
    setStatusBar(holder);
}

void CMainFrame::PlaceFromSettings()
{
    QRect screen(0, 0, 1024, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    int x = LocationsDwordSettings[idxMainX];
    int y = LocationsDwordSettings[idxMainY];
    int width = LocationsDwordSettings[idxMainWidth];
    int height = LocationsDwordSettings[idxMainHeight];
    if (x < 0 || x > screen.width())
        x = 0;
    if (y < 0 || y > screen.height())
        y = 0;
    if (width < 0 || width > screen.width())
        width = screen.width();
    if (height < 0 || height > screen.height())
        height = screen.height();
    move(x, y);
    resize(width, height);
}

void CMainFrame::RegisterCommands()
{
    SetCommandHandler(ID_POLL_NOW, [this] { OnPollNow(false); });
    SetCommandHandler(ID_POLL_NOW_QUICK, [this] { OnPollNow(true); });
    SetCommandHandler(ID_VIEW_TOOLBAR, [this] {
        m_toolBar->setVisible(!m_toolBar->isVisible());
        OptionsBoolSettings.Write(idxShowToolBar, m_toolBar->isVisible() ? 1 : 0);
    });
    SetUpdateHandler(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) { ui.SetCheck(m_toolBar->isVisible() ? 1 : 0); });
    SetCommandHandler(ID_VIEW_STATUS_BAR, [this] {
        QWidget* bar = statusBar();
        bar->setVisible(!bar->isVisible());
        OptionsBoolSettings.Write(idxShowStatusBar, bar->isVisible() ? 1 : 0);
    });
    SetCommandHandler(ID_APP_EXIT, [this] { close(); });
    SetCommandHandler(ID_FILE_OPEN, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QString::fromStdString(m_app.GetDocManager().GetTemplate().GetDocString(3)));
        if (path.isEmpty())
            return;
        try {
            m_app.OpenDocumentFile(path.toStdString());
        } catch (const std::exception& error) {
            AfxMessageBox(error.what(), MB_ICONSTOP);
        }
    });
    SetCommandHandler(ID_DATE_PALETTE, [this] { ToggleDatePalette(); });
    SetUpdateHandler(ID_DATE_PALETTE, [this](CCmdUI& ui) {
        ui.SetText(LoadStringResource(GetDatePaletteFrame()->isVisible() ? 201 : 202));
    });
    SetCommandHandler(ID_NAMES_PALETTE, [this] { ToggleNamesPalette(); });
    SetUpdateHandler(ID_NAMES_PALETTE, [this](CCmdUI& ui) {
        const bool enabled = GetNamesPalette()->GetList()->count() > 1;
        ui.Enable(enabled);
        ui.SetText(LoadStringResource(enabled && GetNamesPaletteFrame()->isVisible() ? 204 : 203));
    });
}

void CMainFrame::RegisterHandlers()
{
    auto statusHandler = [this](WindowMessage& message) -> LRESULT {
        const auto key = static_cast<uint32_t>(message.wParam);
        if (message.lParam == 0) {
            SetStatusMessage(key, nullptr);
        } else {
            const std::string text = LoadStringResource(static_cast<uint32_t>(message.lParam));
            SetStatusMessage(key, &text);
        }
        return 1;
    };
    OnMessage(WM_QD_REQUESTSTATUS, statusHandler);
    OnMessage(WM_QD_CONTACTSTATUS, statusHandler);
    OnMessage(WM_QD_CONTACTPROGRESS, [this](WindowMessage& message) -> LRESULT {
        ShowDownloadProgress(static_cast<uint32_t>(message.wParam), message.lParam, 210);
        return 1;
    });
    OnMessage(WM_QD_EVENTPROGRESS, [this](WindowMessage& message) -> LRESULT {
        uint32_t kindText = 0;
        if (message.lParam != -1) {
            switch (message.lParam & 0xFFFF) {
            case 0: kindText = 207; break;
            case 1: kindText = 208; break;
            case 2: kindText = 209; break;
            default: break;
            }
        }
        const int64_t percent = message.lParam == -1 ? -1 : (message.lParam >> 16) & 0xFFFF;
        ShowDownloadProgress(static_cast<uint32_t>(message.wParam), percent, kindText);
        return 1;
    });
    OnMessage(WM_QD_WORKEREXCEPTION, [this](WindowMessage& message) -> LRESULT {
        auto* text = dynamic_cast<CTextPayload*>(message.payload.get());
        if (message.wParam == 1 && text != nullptr)
            AfxMessageBox(text->text, MB_ICONSTOP);
        message.payload.reset();
        m_app.BeginShutdown();
        std::fflush(nullptr);
        std::_Exit(1);
    });
    OnMessage(WM_QD_CONNECTED, [this](WindowMessage& message) -> LRESULT {
        const auto id = static_cast<int32_t>(message.wParam);

        // The worker reports before Connect, waiting in a nested loop, has
        // marked the server connected: take the message again after it.
        CContactedServer* entry = m_app.FindContactedServerByID(id);
        CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
        if (server != nullptr && !server->IsConnected() && server->GetWorker() != nullptr &&
            server->IsNotConnectedFlag()) {
            PostMessage(GetSafeHwnd(), WM_QD_CONNECTED, message.wParam, message.lParam);
            return 1;
        }
        // The log-in step's part: the identity's session on its server.
        if (server != nullptr && server->IsConnected() && entry->serverName == m_app.GetServerName() &&
            !m_app.GetUserName().empty())
            server->OpenSession(m_app.GetUserName());
        m_app.OnServerConnected(id, true);
        UpdateConnectionIcon();
        return 1;
    });
    auto connectionChanged = [this](WindowMessage&) -> LRESULT {
        UpdateConnectionIcon();
        return 1;
    };
    OnMessage(WM_QD_CONNECTIONLOST, connectionChanged);
    OnMessage(WM_QD_WORKERENDED, connectionChanged);
    OnMessage(WM_QD_EVENTSDOWNLOADED, [this](WindowMessage&) -> LRESULT {
        for (CScheduleDoc* document : m_app.GetDocManager().GetDocuments())
            document->UpdateAllViews(nullptr, 4, nullptr);
        return 1;
    });
    OnMessage(WM_QD_NAMESLOADED, [this](WindowMessage&) -> LRESULT {
        if (CScheduleDoc* document = m_app.GetDocManager().GetActiveDocument())
            document->CheckMissingNames();
        return 1;
    });
    // The handlers of these come with the contacts window; until then their
    // payloads are taken and freed here.
    for (uint32_t message : {WM_QD_CONTACTIDREFUSED, WM_QD_CONTACTREJECTED, WM_QD_CONTACTSDOWNLOADED})
        OnMessage(message, [](WindowMessage& posted) -> LRESULT {
            posted.payload.reset();
            return 1;
        });
    RegisterEventHandlers();
    OnMessage(WM_QD_HOST_IDENTITY, [this](WindowMessage& message) -> LRESULT {
        auto* record = dynamic_cast<IdentityPayload*>(message.payload.get());
        if (record == nullptr)
            return 0;
        IdentityInfo identity{record->serverName, record->userName, record->password, record->identityName,
                              record->dontAsk};
        m_app.SetIdentity(identity);
        SaveAllSettings();
        BroadcastMessage(RegisterWindowMessage("QD_IdentityChanged"), 0, 0);
        UpdateStatusPanes();
        return 1;
    });
    OnMessage(WM_QD_HOST_DATE, [](WindowMessage& message) -> LRESULT {
        message.payload.reset();
        return 1;
    });
    OnMessage(WM_QD_CLOSE_DIALOGS, [this](WindowMessage&) -> LRESULT { return CloseAllDialogs(); });
    OnMessage(RegisterWindowMessage("QD_BecomeActive"), [this](WindowMessage&) { return OnBecomeActive(); });
    OnMessage(RegisterWindowMessage("QD_NotifyAlarmChanged"), [this](WindowMessage& message) {
        return OnNotifyAlarmChanged(static_cast<int32_t>(message.wParam), message.lParam != 0);
    });
    OnMessage(WM_CLOSE, [this](WindowMessage&) -> LRESULT {
        close();
        return 0;
    });
}

void CMainFrame::ShowDownloadProgress(uint32_t key, int64_t progress, uint32_t kindText)
{
    if (progress == -1) {
        SetStatusMessage(key, nullptr);
        return;
    }
    std::string text;
    if (kindText != 0)
        text = FormatText(LoadStringResource(33523), {LoadStringResource(kindText), progress});
    SetStatusMessage(key, &text);
}

void CMainFrame::SetStatusMessage(uint32_t key, const std::string* text)
{
    if (m_status != nullptr)
        m_status->SetMessage(key, text);
}

void CMainFrame::UpdateConnectionIcon()
{
    const uint32_t icon = m_app.IsServerConnected(m_app.GetServerName()) ? kIconConnected : kIconDisconnected;
    if (icon == m_connectionIcon || m_connectionLabel == nullptr)
        return;
    m_connectionIcon = icon;
    const QStyle::StandardPixmap pixmap =
        icon == kIconConnected ? QStyle::SP_DialogApplyButton : QStyle::SP_BrowserStop;
    m_connectionLabel->setPixmap(style()->standardIcon(pixmap).pixmap(24, 24));
    m_connectionLabel->setToolTip(icon == kIconConnected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
}

void CMainFrame::UpdateStatusPanes()
{
    if (m_status == nullptr)
        return;
    m_status->SetPaneText(m_status->CommandToIndex(kPaneUser), FormatText(LoadStringResource(206), {m_app.GetUserName()}));
    const std::time_t now = std::time(nullptr);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%x %X ", std::localtime(&now));
    m_status->SetPaneText(m_status->CommandToIndex(kPaneDateTime), stamp);
    std::string zone = PreferencesStringSettings[idxTimeZone];
    if (zone.empty())
        zone = "Local time";
    m_status->SetPaneText(m_status->CommandToIndex(kPaneTimeZone), zone);
}

void CMainFrame::StartServerTimer()
{
    if (m_timerRunning)
        return;
    m_timerRunning = SetTimer(kServerTimerID, 1000) != 0;
}

void CMainFrame::OnTimer(uintptr_t id)
{
    if (id != kServerTimerID)
        return;
    const int32_t period = m_app.GetRequestPeriodMinutes();
    for (auto& entry : m_app.GetServerEntries()) {
        CRemoteServer* server = entry->GetRemoteServer();
        const bool connected = server != nullptr && server->IsConnected();
        switch (ServerTick(entry->seconds, connected, m_modalEventDialog, period)) {
        case ServerTickAction::Poll:
            if (m_app.IsStartupDone())
                m_app.PollServer(entry.get(), true, false, false, false);
            break;
        case ServerTickAction::Heartbeat:
            m_app.Heartbeat(*entry);
            break;
        case ServerTickAction::Reconnect:
            m_app.PollServer(entry.get(), false, false, false, false);
            break;
        case ServerTickAction::None:
            break;
        }
    }
    UpdateConnectionIcon();
    UpdateStatusPanes();
}

void CMainFrame::OnPollNow(bool quick)
{
    m_app.PollServer(nullptr, false, true, !quick, false);
}

bool CMainFrame::CloseFrame()
{
    if (m_closed)
        return true;
    m_app.BeginWaitCursor();
    m_closing = true;
    CDocManager& documents = m_app.GetDocManager();
    if (OptionsBoolSettings[idxRememberOpen] != 0) {
        SaveQuestion ask = m_saveQuestion ? m_saveQuestion : [](CScheduleDoc&) -> std::optional<bool> {
            return false;
        };
        if (!documents.SaveAllModified(ask)) {
            // The user kept the window: it is not closing any more.
            m_closing = false;
            m_app.EndWaitCursor();
            return false;
        }
        CScheduleDoc* active = documents.GetActiveDocument();
        std::vector<CScheduleDoc*> open = documents.CollectOpenDocuments(false);
        LastOpenDocsDwordSettings.Write(idxLastOpenDocsNumber, static_cast<int32_t>(open.size()));
        LastOpenDocsStringSettings.Clear();
        int32_t activeNumber = 0;
        for (size_t index = 0; index < open.size(); ++index) {
            const auto n = static_cast<int32_t>(index + 1);
            open[index]->SetModifiedFlag(false);
            LastOpenDocsStringSettings.AddWithDefault(open[index]->GetPathName(), "Doc" + std::to_string(n));
            if (open[index] == active)
                activeNumber = n;
        }
        LastOpenDocsDwordSettings.Write(idxLastOpenDocsActiveDoc, activeNumber);
    }
    if (m_timerRunning) {
        KillTimer(kServerTimerID);
        m_timerRunning = false;
    }
    // Told before shut-down begins: from then on nothing is posted.
    if (m_embedded)
        BroadcastMessage(RegisterWindowMessage("QDECC_Shutdown"), 0, 0);
    // From here on, a worker blocked in a send to this window is released
    // instead of waiting for a thread that is joining it.
    m_app.BeginShutdown();
    m_app.DisconnectAll();
    m_app.EndWaitCursor();
    m_closed = true;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (CloseFrame())
        event->accept();
    else
        event->ignore();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!m_created || isMinimized() || isMaximized())
        return;
    LocationsDwordSettings.Write(idxMainX, frameGeometry().x());
    LocationsDwordSettings.Write(idxMainY, frameGeometry().y());
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!m_created || isMinimized())
        return;
    if (isMaximized()) {
        LocationsBoolSettings.Write(idxMainMax, 1);
        return;
    }
    LocationsDwordSettings.Write(idxMainWidth, width());
    LocationsDwordSettings.Write(idxMainHeight, height());
    LocationsBoolSettings.Write(idxMainMax, 0);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_created && isMaximized())
        LocationsBoolSettings.Write(idxMainMax, 1);
}

LRESULT CMainFrame::OnBecomeActive()
{
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
    return 0;
}

LRESULT CMainFrame::OnNotifyAlarmChanged(int32_t alarmID, bool store)
{
    IScheduleServer* service = m_app.GetScheduleServer();
    if (service == nullptr)
        return 0;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service->GetAlarm(alarmID));
    if (!alarm)
        return 0;
    if (store) {
        alarm->PendingAction = CAlarm::PA_Update;
        m_app.SaveAlarm(*alarm);
        return 0;
    }
    alarm->PendingAction = 4;
    if (alarm->AssociatedItemType == 1) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(alarm->AssociatedItemID));
        if (event) {
            event->UpdateReminderMarks(nullptr);
            service->UpdateEvent(*event);
        }
    }
    m_app.SaveAlarm(*alarm);
    return 0;
}

LRESULT CMainFrame::CloseAllDialogs()
{
    for (CDialog* dialog : GetOpenDialogs()) {
        const std::vector<CDialog*> still = GetOpenDialogs();
        if (std::find(still.begin(), still.end(), dialog) == still.end())
            continue;
        if (dialog->GetSafeHwnd() != kNoWindow)
            SendMessage(dialog->GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            dialog->OnSysClose();
    }
    return 0;
}

LRESULT CMainFrame::OnPowerBroadcast(uint32_t event)
{
    if (event == PBT_APMQUERYSUSPEND || event == PBT_APMSUSPEND || event == PBT_APMRESUMECRITICAL) {
        if (CContactedServer* entry = m_app.FindContactedServer(m_app.GetServerName());
            entry != nullptr && entry->GetRemoteServer() != nullptr && entry->GetRemoteServer()->IsConnected())
            m_app.GetServerControl().Disconnect(*entry->GetRemoteServer());
    }
    if (event == PBT_APMQUERYSUSPENDFAILED || event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMESUSPEND)
        m_app.PollServer(nullptr, false, false, false, false);
    UpdateConnectionIcon();
    return 1;
}

void CMainFrame::OnEndSession(bool ending)
{
    if (ending)
        close();
}

void CMainFrame::RefreshAll()
{
    BroadcastMessage(RegisterWindowMessage("QD_TimezoneChanged"), 0, 0);
    m_app.PollServer(nullptr, false, false, false, false);
    if (IScheduleServer* service = m_app.GetScheduleServer())
        service->ClearEventCache();
    for (CScheduleDoc* document : m_app.GetDocManager().GetDocuments()) {
        document->RefreshAllViews();
        document->RefreshReminders();
    }
    UpdateStatusPanes();
}

namespace {
QRect FullScreen()
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry();
    return QRect(0, 0, 1024, 768);
}
}  // namespace

CPaletteFrameWnd* CMainFrame::GetDatePaletteFrame()
{
    if (m_datePalette != nullptr)
        return m_datePalette;
    m_datePalette = new CPaletteFrameWnd(this, "", false);
    auto* view = new CDatePal(m_datePalette);
    m_datePalette->SetView(view);
    m_datePalette->adjustSize();
    const int x = std::max(0, LocationsDwordSettings[idxDatePalX]);
    const int y = std::max(0, LocationsDwordSettings[idxDatePalY]);
    m_datePalette->move(x, y);
    m_datePalette->rememberShown = [](bool shown) { OptionsBoolSettings.Write(idxShowDatePalette, shown ? 1 : 0); };
    m_datePalette->rememberPosition = [](const QRect& frame) {
        LocationsDwordSettings.Write(idxDatePalX, frame.x());
        LocationsDwordSettings.Write(idxDatePalY, frame.y());
    };
    const QRect main = frameGeometry();
    m_datePalette->KeepOnScreen(FullScreen(), QPoint(main.right() - 8 - m_datePalette->width(), main.top() + 100));
    return m_datePalette;
}

CPaletteFrameWnd* CMainFrame::GetNamesPaletteFrame()
{
    if (m_namesPalette != nullptr)
        return m_namesPalette;
    m_namesPalette = new CPaletteFrameWnd(this, LoadStringResource(33418), true);
    m_namesPalette->SetView(new CNamesPal(m_namesPalette));
    int x = LocationsDwordSettings[idxNamesX];
    int y = LocationsDwordSettings[idxNamesY];
    m_namesPalette->move(x < 0 ? 100 : x, y < 0 ? 200 : y);
    m_namesPalette->resize(LocationsDwordSettings[idxNamesWidth], LocationsDwordSettings[idxNamesHeight]);
    m_namesPalette->rememberShown = [](bool shown) { OptionsBoolSettings.Write(idxShowNamesPal, shown ? 1 : 0); };
    m_namesPalette->rememberPosition = [](const QRect& frame) {
        LocationsDwordSettings.Write(idxNamesX, frame.x());
        LocationsDwordSettings.Write(idxNamesY, frame.y());
        LocationsDwordSettings.Write(idxNamesWidth, frame.width());
        LocationsDwordSettings.Write(idxNamesHeight, frame.height());
    };
    static_cast<CNamesPal*>(m_namesPalette->GetView())->onClose = [this] { m_namesPalette->close(); };
    const QRect date = GetDatePaletteFrame()->frameGeometry();
    m_namesPalette->KeepOnScreen(FullScreen(), QPoint(date.left() - 4, date.bottom() + 4));
    return m_namesPalette;
}

CDatePal* CMainFrame::GetDatePalette()
{
    return static_cast<CDatePal*>(GetDatePaletteFrame()->GetView());
}

CNamesPal* CMainFrame::GetNamesPalette()
{
    return static_cast<CNamesPal*>(GetNamesPaletteFrame()->GetView());
}

void CMainFrame::ToggleDatePalette()
{
    CPaletteFrameWnd* frame = GetDatePaletteFrame();
    const bool show = !frame->isVisible();
    frame->setVisible(show);
    OptionsBoolSettings.Write(idxShowDatePalette, show ? 1 : 0);
}

void CMainFrame::ToggleNamesPalette()
{
    CPaletteFrameWnd* frame = GetNamesPaletteFrame();
    const bool show = !frame->isVisible();
    frame->setVisible(show);
    OptionsBoolSettings.Write(idxShowNamesPal, show ? 1 : 0);
}
