#include "app/MainFrame.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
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
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <ctime>

#include "app/AlarmsDoc.h"
#include "app/ContactsModule.h"
#include "app/FrameMessages.h"
#include "app/NamesList.h"
#include "app/PrintService.h"
#include "app/ScheduleFrame.h"
#include "app/Palettes.h"
#include "app/QDPStatus.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "platform/Prompt.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/QtPrompt.h"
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
constexpr uint32_t kRecentFileGone = 33600;
constexpr uint32_t ID_PREV_BUTTON = 32803;
constexpr uint32_t kContactsButtonText = 33030;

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
    m_tickBaseMs = m_tickClock->MonotonicMs();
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
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("documents"));
    setCentralWidget(m_mdiArea);
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    if (m_toolBar == nullptr || m_status == nullptr)
        return false;
    AttachPromptStatus();
    CreateHandle("MainFrame");
    RegisterHandlers();
    RegisterCommands();
    RegisterShellCommands();
    PlaceFromSettings();
    GetDatePaletteFrame();
    GetNamesPaletteFrame();
    GetAlarmListFrame();
    RebuildPalette();
    m_created = true;
    LayoutToolBar();
    UpdateStatusPanes();
    return true;
}

namespace {
// The main frame's menus; id 0 is a separator.
struct MenuEntry {
    const char* menu;
    uint32_t id;
    const char* text;
    QKeySequence::StandardKey standardKeys = QKeySequence::UnknownKey;
    int keys = 0;
};
const MenuEntry kMainMenu[] = {
    // Ctrl+N and Ctrl+P belong to the schedule window's New Event and Print.
    {"&File", ID_FILE_NEW, "&New Schedule"},
    {"&File", 32831, "New &Group Schedule"},
    {"&File", ID_FILE_OPEN, "&Open...", QKeySequence::Open},
    {"&File", ID_FILE_SAVE, "&Save", QKeySequence::Save},
    // Not every desktop names a Save As key: the usual one is given.
    {"&File", ID_FILE_SAVE_AS, "Save &As...", QKeySequence::UnknownKey,
     (Qt::CTRL | Qt::SHIFT | Qt::Key_S).toCombined()},
    {"&File", 0, nullptr},
    {"&File", ID_IDENTITY, "&Identity..."},
    {"&File", 0, nullptr},
    {"&File", ID_FILE_PRINT, "&Print..."},
    {"&File", ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    {"&File", ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    {"&File", 0, nullptr},
    {"&File", ID_APP_EXIT, "E&xit"},
    {"&Edit", ID_PREFERENCES, "&Preferences..."},
    {"&View", ID_VIEW_TOOLBAR, "&Toolbar"},
    {"&View", ID_VIEW_STATUS_BAR, "&Status Bar"},
    {"&View", 0, nullptr},
    {"&View", ID_DATE_PALETTE, "Show Date &Palette"},
    {"&View", ID_NAMES_PALETTE, "Show &Names Shown Palette"},
    {"&View", ID_ALARM_LIST, "Show Reminder List &Palette"},
    {"&View", 0, nullptr},
    {"&View", ID_CONTACTS, "&Contacts"},
    {"&Server", ID_POLL_NOW, "&Poll Now", QKeySequence::UnknownKey, Qt::Key_F2},
    {"&Server", ID_POLL_NOW_QUICK, "Poll &Events Now", QKeySequence::UnknownKey, Qt::Key_F3},
    {"&Help", ID_HELP_GUIDE, "&User Guide", QKeySequence::HelpContents},
    {"&Help", ID_APP_ABOUT, "&About..."},
};
}  // namespace

void CMainFrame::BuildMenus()
{
    CCommandRouter& router = m_app.GetCommandRouter();
    QMenu* menu = nullptr;
    for (const MenuEntry& entry : kMainMenu) {
        if (menu == nullptr || menu->title() != QString::fromUtf8(entry.menu)) {
            menu = menuBar()->addMenu(QString::fromUtf8(entry.menu));
            router.WatchMenu(menu);
        }
        if (entry.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = router.GetAction(entry.id, entry.text);
        action->setText(QString::fromUtf8(entry.text));
        if (entry.standardKeys != QKeySequence::UnknownKey)
            action->setShortcut(entry.standardKeys);
        else if (entry.keys != 0)
            action->setShortcut(QKeySequence(entry.keys));
        menu->addAction(action);
    }
    for (QAction* top : menuBar()->actions())
        if (top->menu() != nullptr && top->menu()->title() == QStringLiteral("&File"))
            AddRecentFileEntries(top->menu());
}

void CMainFrame::AddRecentFileEntries(QMenu* file)
{
    CCommandRouter& router = m_app.GetCommandRouter();
    QAction* exit = router.GetAction(ID_APP_EXIT);
    for (uint32_t index = 0; index < CRecentFileList::kSize; ++index) {
        QAction* action = router.GetAction(ID_FILE_MRU_FILE1 + index, "Recent File");
        action->setVisible(false);
        file->insertAction(exit, action);
    }
    connect(file, &QMenu::aboutToShow, this, [this, file] { UpdateRecentFileEntries(file); });
}

void CMainFrame::UpdateRecentFileEntries(QMenu* file)
{
    const std::vector<std::string>& paths = m_app.GetRecentFiles().Entries();
    for (uint32_t index = 0; index < CRecentFileList::kSize; ++index) {
        QAction* action = m_app.GetCommandRouter().GetAction(ID_FILE_MRU_FILE1 + index);
        if (index >= paths.size()) {
            action->setVisible(false);
            continue;
        }
        QString shown = fontMetrics().elidedText(QString::fromStdString(paths[index]), Qt::ElideMiddle, 420);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        action->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(shown));
        action->setVisible(true);
    }
    // The entries get a separator of their own from Exit while there are any.
    if (paths.empty() && m_recentSeparator != nullptr) {
        file->removeAction(m_recentSeparator);
        delete m_recentSeparator;
        m_recentSeparator = nullptr;
    } else if (!paths.empty() && m_recentSeparator == nullptr) {
        m_recentSeparator = file->insertSeparator(m_app.GetCommandRouter().GetAction(ID_APP_EXIT));
    }
}

void CMainFrame::OpenRecentFile(size_t index)
{
    CRecentFileList& recent = m_app.GetRecentFiles();
    if (index >= recent.Entries().size())
        return;
    const std::string path = recent.Entries()[index];
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        recent.Remove(index);
        AfxMessageBox(FormatText(LoadStringResource(kRecentFileGone), {path}), MB_ICONEXCLAMATION);
        return;
    }
    CScheduleDoc* document = nullptr;
    try {
        document = m_app.OpenDocumentFile(path);
    } catch (const std::exception& failure) {
        AfxMessageBox(failure.what(), MB_ICONSTOP);
    }
    // A file that would not open (its document has said why) leaves the
    // list too; one that opened, or was open already, goes to the top.
    const std::vector<std::string>& paths = recent.Entries();
    if (document != nullptr)
        recent.Add(path);
    else if (auto at = std::find(paths.begin(), paths.end(), path); at != paths.end())
        recent.Remove(static_cast<size_t>(at - paths.begin()));
}

void CMainFrame::TrimMenusForHost(int32_t flags)
{
    // The host's flags: 0x2 it handles the identity, 0x8 it has the help.
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr)
            continue;
        if ((flags & 0x8) != 0 && menu->title() == QStringLiteral("&Help")) {
            menuBar()->removeAction(top);
            continue;
        }
        if ((flags & 0x2) == 0)
            continue;
        const QList<QAction*> actions = menu->actions();
        for (qsizetype index = 0; index < actions.size(); ++index)
            if (actions[index] == m_app.GetCommandRouter().GetAction(ID_IDENTITY)) {
                menu->removeAction(actions[index]);
                if (index + 1 < actions.size() && actions[index + 1]->isSeparator())
                    menu->removeAction(actions[index + 1]);
                break;
            }
    }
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

void CMainFrame::LayoutToolBar()
{
    if (!m_created || m_toolBar == nullptr)
        return;
    CCommandRouter& router = m_app.GetCommandRouter();
    QAction* contacts = router.GetAction(ID_CONTACTS);
    const bool shown = m_toolBar->actions().contains(contacts);
    if (OptionsBoolSettings[idxShowContactQuendraButton] != 0 && !shown) {
        QAction* prev = router.GetAction(ID_PREV_BUTTON);
        // The menu keeps its own text; the button shows the short one.
        contacts->setIconText(QString::fromStdString(LoadStringResource(kContactsButtonText)));
        m_toolBar->insertAction(prev, contacts);
        m_contactsSeparator = m_toolBar->insertSeparator(prev);
    } else if (OptionsBoolSettings[idxShowContactQuendraButton] == 0 && shown) {
        m_toolBar->removeAction(contacts);
        if (m_contactsSeparator != nullptr) {
            m_toolBar->removeAction(m_contactsSeparator);
            delete m_contactsSeparator;
            m_contactsSeparator = nullptr;
        }
    }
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
    // Nothing stored yet (the first start): the window system's default
    // size, most of the screen, rather than the settings' 400 x 300.
    int32_t stored = 0;
    if (!ReadSettingDword("Locations", "MainWidth", stored) || !ReadSettingDword("Locations", "MainHeight", stored)) {
        width = screen.width() * 3 / 4;
        height = screen.height() * 3 / 4;
        x = screen.x() + (screen.width() - width) / 2;
        y = screen.y() + (screen.height() - height) / 2;
    }
    if (x < 0 || x > screen.width())
        x = 0;
    if (y < 0 || y > screen.height())
        y = 0;
    if (width < 0 || width > screen.width())
        width = screen.width();
    if (height < 0 || height > screen.height())
        height = screen.height();
    // The whole window on the screen, not only its corner.
    const QRect placed = KeepRectInside(QRect(x, y, width, height), screen);
    move(placed.topLeft());
    resize(placed.size());
}

void CMainFrame::RegisterCommands()
{
    SetCommandHandler(ID_IDENTITY, [this] { OnIdentityCommand(); });
    SetCommandHandler(ID_PREFERENCES, [this] { OnPreferences(); });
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
    SetUpdateHandler(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible() ? 1 : 0); });
    SetCommandHandler(ID_APP_EXIT, [this] { close(); });
    SetCommandHandler(ID_FILE_OPEN, [this] {
        QFileDialog dialog(this, QString(), QString(),
                           QString::fromStdString(m_app.GetDocManager().GetTemplate().GetDocString(3)));
        dialog.setFileMode(QFileDialog::ExistingFile);
        const COpenDialogEntry open(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString path = dialog.selectedFiles().front();
        try {
            m_app.OpenDocumentFile(path.toStdString());
        } catch (const std::exception& error) {
            AfxMessageBox(error.what(), MB_ICONSTOP);
        }
    });
    for (uint32_t index = 0; index < CRecentFileList::kSize; ++index)
        SetCommandHandler(ID_FILE_MRU_FILE1 + index, [this, index] { OpenRecentFile(index); });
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
    // Worker status texts show on the main bar and on an open contacts
    // window's; the contacts window's own requests reach it first.
    auto statusHandler = [this](bool contactsFirst) {
        return [this, contactsFirst](WindowMessage& message) -> LRESULT {
            const auto key = static_cast<uint32_t>(message.wParam);
            std::string text;
            if (message.lParam != 0)
                text = LoadStringResource(static_cast<uint32_t>(message.lParam));
            const std::string* shown = message.lParam != 0 ? &text : nullptr;
            if (contactsFirst)
                MirrorStatusToContacts(key, shown);
            SetStatusMessage(key, shown);
            if (!contactsFirst)
                MirrorStatusToContacts(key, shown);
            return 1;
        };
    };
    OnMessage(WM_QD_REQUESTSTATUS, statusHandler(false));
    OnMessage(WM_QD_CONTACTSTATUS, statusHandler(true));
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
        return OnServerConnected(message.wParam, message.lParam);
    });
    OnMessage(WM_QD_CONNECTIONLOST, [this](WindowMessage& message) -> LRESULT {
        return OnConnectionLost(message.wParam, message.lParam);
    });
    OnMessage(WM_QD_WORKERENDED, [this](WindowMessage& message) -> LRESULT {
        return OnWorkerEnded(message.wParam, message.lParam);
    });
    OnMessage(WM_QD_EVENTSDOWNLOADED, [this](WindowMessage&) -> LRESULT {
        // A change notice of kind 4: each document turns it into the update
        // its views redraw on.
        for (CScheduleDoc* document : FramesDocuments())
            document->OnDBNotify(4, nullptr);
        return 1;
    });
    OnMessage(WM_QD_NAMESLOADED, [this](WindowMessage&) -> LRESULT {
        for (CScheduleDoc* document : FramesDocuments())
            document->CheckMissingNames();
        if (m_app.IsContactsWindowOpen())
            m_app.GetContactsModule()->RefreshShownNames();
        return 1;
    });
    OnMessage(WM_QD_CONTACTSDOWNLOADED, [this](WindowMessage&) -> LRESULT {
        if (m_app.IsContactsWindowOpen())
            m_app.GetContactsModule()->OnContactsDownloaded();
        return 1;
    });
    RegisterEventHandlers();
    OnMessage(WM_QD_HOST_IDENTITY, [this](WindowMessage& message) -> LRESULT {
        auto* record = dynamic_cast<IdentityPayload*>(message.payload.get());
        if (record == nullptr)
            return 0;
        // The host's user gets a session on that server while it is connected.
        if (CContactedServer* entry = m_app.FindContactedServer(record->serverName); entry != nullptr)
            if (CRemoteServer* server = entry->GetRemoteServer(); server != nullptr && server->IsConnected())
                server->OpenSession(record->userName);
        IdentityInfo identity{record->serverName, record->userName, record->password, record->identityName,
                              record->dontAsk};
        m_app.SetIdentity(identity);
        SaveAllSettings();
        if (m_app.IsContactsWindowOpen())
            m_app.GetContactsModule()->OnIdentityChanged();
        BroadcastMessage(RegisterWindowMessage("QD_IdentityChanged"), 0, 0);
        UpdateStatusPanes();
        return 1;
    });
    OnMessage(WM_QD_HOST_DATE, [this](WindowMessage& message) -> LRESULT {
        // The active schedule document moves to the host's date; without one
        // the date has nowhere to go.
        auto* date = dynamic_cast<DateTimePayload*>(message.payload.get());
        CScheduleDoc* document = m_app.GetActiveDocument();
        if (CDateDoc* stepper = document != nullptr ? document->GetDateDoc() : nullptr; date != nullptr && stepper != nullptr)
            stepper->SetDate(CDateTime(date->seconds));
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
        MirrorStatusToContacts(key, nullptr);
        return;
    }
    std::string text;
    if (kindText != 0)
        text = FormatText(LoadStringResource(33523), {LoadStringResource(kindText), progress});
    SetStatusMessage(key, &text);
    MirrorStatusToContacts(key, &text);
}

void CMainFrame::MirrorStatusToContacts(uint32_t key, const std::string* text)
{
    if (m_app.IsContactsWindowOpen())
        m_app.GetContactsModule()->SetStatusMessage(key, text);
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
    // Each pane is as wide as its text; a pane whose text is the same as
    // before is left alone.
    const auto setMeasured = [this](uint32_t pane, const std::string& text) {
        m_status->SetPaneTextFitted(m_status->CommandToIndex(pane), text);
    };
    setMeasured(kPaneUser, FormatText(LoadStringResource(206), {m_app.GetUserName()}));
    // The clock of the zone the user chose, the one the zone pane names.
    const CDateTime now(UtcToLocalSeconds(FloorDiv(m_tickClock->WallMs(), 1000)));
    setMeasured(kPaneDateTime, now.FormatShortDate() + " " + now.FormatTime() + " ");
    std::string zone = PreferencesStringSettings[idxTimeZone];
    if (zone.empty())
        zone = "Local time";
    setMeasured(kPaneTimeZone, zone);
}

void CMainFrame::SetTickClock(std::shared_ptr<ITickClock> clock)
{
    m_tickClock = std::move(clock);
    m_tickBaseMs = m_tickClock->MonotonicMs();
    ArmTick(TickDueMs());
}

void CMainFrame::StartServerTimer()
{
    if (m_timerRunning)
        return;
    m_tickTimer = new QTimer(this);
    m_tickTimer->setSingleShot(true);
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_tickTimer, &QTimer::timeout, this, [this] { OnTimer(kServerTimerID); });
    m_timerRunning = true;
    m_tickBaseMs = m_tickClock->MonotonicMs();
    ArmTick(TickDueMs());
}

namespace {
// A connection that is coming or going, or a poll waiting for its worker:
// the tick looks at it every second.
bool InFlux(CContactedServer& entry, bool startupDone)
{
    const CRemoteServer* server = entry.GetRemoteServer();
    return (server != nullptr && (server->IsConnecting() || server->IsDisconnecting())) ||
           (entry.skippedPoll && startupDone);
}
}  // namespace

int64_t CMainFrame::ServerDueSeconds() const
{
    const int32_t period = m_app.GetRequestPeriodMinutes();
    int64_t due = INT64_MAX;
    for (auto& entry : m_app.GetServerEntries()) {
        if (InFlux(*entry, m_app.IsStartupDone()))
            return 1;
        const CRemoteServer* server = entry->GetRemoteServer();
        due = std::min(due, ServerTickDue(entry->seconds, server != nullptr && server->IsConnected(), period));
    }
    return due;
}

int64_t CMainFrame::TickDueMs() const
{
    const int64_t now = m_tickClock->MonotonicMs();
    const int64_t wallMs = m_tickClock->WallMs();
    int64_t delay = MsToNextMinute(wallMs);
    if (const int64_t servers = ServerDueSeconds(); servers != INT64_MAX)
        delay = std::min(delay, m_tickBaseMs + servers * 1000 - now);
    if (CContactQuendra* contacts = m_app.GetContactsModule(); contacts != nullptr && contacts->IsContactsWindowOpen())
        if (const std::optional<int64_t> due = contacts->AutoSaveDue()) {
            // Due from the start of that second on the wall clock; one past
            // due is looked at again a second later, as before.
            const int64_t utc = FloorDiv(wallMs, 1000);
            const int64_t ahead = *due - UtcToLocalSeconds(utc);
            delay = std::min(delay, ahead > 0 ? ahead * 1000 - (wallMs - utc * 1000) : 1000);
        }
    return std::max<int64_t>(0, delay);
}

void CMainFrame::ArmTick(int64_t delayMs)
{
    if (!m_timerRunning || m_tickTimer == nullptr)
        return;
    m_tickArmedAtMs = m_tickClock->MonotonicMs();
    m_tickDelayMs = delayMs;
    m_tickArmedServerDue = ServerDueSeconds();
    // A millisecond past the due moment: never a hair before it.
    m_tickTimer->start(static_cast<int>(std::min<int64_t>(delayMs + 1, INT32_MAX)));
}

void CMainFrame::RescheduleTick()
{
    if (!m_timerRunning || m_inTick)
        return;
    // The whole seconds already gone count before the change: nothing was
    // due in them (the tick slept until its first due second).
    const int64_t gone = std::min(FloorDiv(m_tickClock->MonotonicMs() - m_tickBaseMs, 1000),
                                  m_tickArmedServerDue == INT64_MAX ? INT64_MAX : m_tickArmedServerDue - 1);
    if (gone > 0) {
        for (auto& entry : m_app.GetServerEntries())
            entry->seconds += static_cast<int32_t>(gone);
        m_tickBaseMs += gone * 1000;
    }
    const int64_t delay = TickDueMs();
    // Only ever nearer: a later due is found when the armed tick runs.
    if (m_tickDelayMs >= 0 && m_tickArmedAtMs + m_tickDelayMs <= m_tickClock->MonotonicMs() + delay) {
        if (gone > 0)
            m_tickArmedServerDue -= gone;
        return;
    }
    ArmTick(delay);
}

void CMainFrame::OnTimer(uintptr_t id)
{
    if (id != kServerTimerID)
        return;
    m_inTick = true;
    m_tickDelayMs = -1;  // spent
    const int64_t elapsed = std::max<int64_t>(0, FloorDiv(m_tickClock->MonotonicMs() - m_tickBaseMs, 1000));
    m_tickBaseMs += elapsed * 1000;
    const int32_t period = m_app.GetRequestPeriodMinutes();
    for (auto& entry : m_app.GetServerEntries()) {
        CRemoteServer* server = entry->GetRemoteServer();
        // A server whose connect or disconnect is still waiting for its
        // worker is left alone until that ends.
        if (server != nullptr && (server->IsConnecting() || server->IsDisconnecting()))
            continue;
        const bool connected = server != nullptr && server->IsConnected();
        for (const ServerTickAction action : ServerTicks(entry->seconds, elapsed, connected, m_modalEventDialog, period)) {
            switch (action) {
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
        if (entry->skippedPoll && m_app.IsStartupDone())
            m_app.RunSkippedPoll(*entry);
    }
    UpdateConnectionIcon();
    UpdateStatusPanes();
    m_inTick = false;
    ArmTick(TickDueMs());
    // A refused auto-save says why and waits for the user: the next tick is
    // armed first, so that polls and the clock go on under the message.
    if (CContactQuendra* contacts = m_app.GetContactsModule(); contacts != nullptr && contacts->IsContactsWindowOpen()) {
        contacts->OnTimer();
        ArmTick(TickDueMs());
    }
}

void CMainFrame::OnPollNow(bool quick)
{
    m_app.PollServer(nullptr, false, true, !quick, false);
}

bool CMainFrame::RequestFindEvents(const IdentityInfo& identity, const FindNameLists& lists,
                                   const EventFindCriteria& criteria, const ContactFindCriteria& contact,
                                   HWND resultWindow, bool idsOnly)
{
    if (!QueueFindEvents(m_app, identity, lists, criteria, contact, resultWindow, idsOnly))
        return false;
    m_findRunning = true;
    return true;
}

FindOutcome CMainFrame::RunFind(IFindEventsDialog& dialog, HWND resultWindow)
{
    FindOutcome outcome;
    if (m_findRunning) {
        AfxMessageBox(LoadStringResource(37));
        outcome.kind = FindOutcome::Refused;
        return outcome;
    }
    FindQuery query;
    if (!dialog.Run(query))
        return outcome;
    outcome.searchText = query.criteria.text;
    if (query.contactsOnly) {
        // The contacts module searches the cache and shows what it found.
        CContactQuendra* contacts = m_app.GetContactsModule();
        if (contacts != nullptr && contacts->FindContacts(query.contact, query.lists.ownedBy,
                                                           query.lists.createdBy, query.lists.modifiedBy))
            outcome.kind = FindOutcome::FindAgain;
        return outcome;
    }
    const IdentityInfo& identity = m_app.GetIdentity();
    if (!identity.serverName.empty() && m_app.IsServerConnected(identity.serverName) &&
        RequestFindEvents(identity, query.lists, query.criteria, query.contact, resultWindow, query.contactsMode)) {
        outcome.kind = FindOutcome::Queued;
        return outcome;
    }
    TAutoPtr<CScheduleName> acting;
    acting.Reset(m_app.GetPersonName(identity.serverName,
                                     identity.identityName.empty() ? identity.userName : identity.identityName));
    FindEvents(acting ? acting->GetID() : 0, query.lists, query.criteria, query.contact, outcome.found,
               query.contactsMode, outcome.contactIDs);
    outcome.kind = FindOutcome::Searched;
    return outcome;
}

bool CMainFrame::FindEvents(int32_t actingNameID, const FindNameLists& lists, const EventFindCriteria& criteria,
                            const ContactFindCriteria& contact, CFoundEventInfoList& found, bool contactsMode,
                            CIDList& contactIDs)
{
    m_app.BeginWaitCursor();
    try {
        FindEventsInCache(*m_app.GetScheduleServer(), actingNameID, lists, criteria, contact, contactsMode, found,
                          contactIDs);
    } catch (...) {
        m_app.EndWaitCursor();
        throw;
    }
    m_app.EndWaitCursor();
    return true;
}

bool CMainFrame::CloseFrame()
{
    if (m_closed)
        return true;
    // A pending contact edit ends first: the user may keep it, and the client,
    // as with an unsaved schedule.
    if (CContactQuendra* contacts = m_app.GetContactsModule(); contacts != nullptr &&
        contacts->IsContactsWindowOpen() && !contacts->PromptSaveContact() && !MayCloseUnsaved())
        return false;
    m_app.BeginWaitCursor();
    m_closing = true;
    CDocManager& documents = m_app.GetDocManager();
    if (OptionsBoolSettings[idxRememberOpen] != 0) {
        const bool saved = m_saveQuestion ? documents.SaveAllModified(m_saveQuestion) : documents.SaveAllModified();
        if (!saved && !MayCloseUnsaved()) {
            // The user kept the window: it is not closing any more.
            m_closing = false;
            m_app.EndWaitCursor();
            return false;
        }
        CScheduleDoc* active = m_app.GetActiveDocument();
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
    if (CContactQuendra* contacts = m_app.GetContactsModule(); contacts != nullptr && contacts->IsContactsWindowOpen())
        contacts->CloseForShutdown();
    if (m_timerRunning) {
        delete m_tickTimer;
        m_tickTimer = nullptr;
        m_tickDelayMs = -1;
        m_timerRunning = false;
    }
    // Told before shut-down begins: from then on nothing is posted.
    if (m_embedded)
        BroadcastMessage(RegisterWindowMessage("QDECC_Shutdown"), 0, 0);
    // From here on, a worker blocked in a send to this window is released
    // instead of waiting for a thread that is joining it.
    m_app.BeginShutdown();
    m_app.CloseNotificationWindows();
    m_app.DisconnectAll();
    m_app.EndWaitCursor();
    m_closed = true;
    return true;
}

bool CMainFrame::MayCloseUnsaved()
{
    // A host that ends the client may not be kept waiting on a question
    // nobody can answer: the server it needed is gone, or the channel was
    // told to stop.
    if (!m_app.IsEmbeddedMode())
        return false;
    const int32_t flags = m_app.GetHostLinkFlags();
    return ((flags & 0x1) != 0 && !m_app.IsServerConnected(m_app.GetServerName())) ||
           ((flags & 0x20) != 0 && m_app.IsControlChannelStopRequested());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!CloseFrame()) {
        event->ignore();
        return;
    }
    event->accept();
    // Closing a palette only hides it, so one left on screen would keep the
    // application running; the frame's close ends it.
    HidePalettes();
    QCoreApplication::quit();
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
    LayoutToolBar();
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
    // The system's colours changed (the application palette, which the
    // frame inherits): the colour settings are read again.
    if (event->type() == QEvent::PaletteChange)
        ColorsSettings.Load();
    if (event->type() == QEvent::WindowStateChange && m_created && isMaximized())
        LocationsBoolSettings.Write(idxMainMax, 1);
    if (event->type() == QEvent::WindowStateChange && m_created && isMinimized())
        HidePalettes();
}

void CMainFrame::HidePalettes()
{
    for (CPaletteFrameWnd* palette : {m_datePalette, m_namesPalette, static_cast<CPaletteFrameWnd*>(m_alarmList)})
        if (palette != nullptr)
            palette->hide();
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
        // Stored as changed, so that it goes to the server as an update.
        alarm->PendingAction = CAlarm::PA_Update;
        m_app.StoreAlarm(*alarm);
        return 0;
    }
    alarm->PendingAction = 4;
    if (alarm->AssociatedItemType == 1) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(alarm->AssociatedItemID));
        if (event)
            m_app.StoreReminderMarks(*event, nullptr);
    }
    m_app.DeleteAlarm(*alarm);
    return 0;
}

LRESULT CMainFrame::CloseAllDialogs()
{
    m_app.CloseNotificationWindows();
    for (CDialog* dialog : GetOpenDialogs()) {
        const std::vector<CDialog*> still = GetOpenDialogs();
        if (std::find(still.begin(), still.end(), dialog) == still.end())
            continue;
        if (dialog->GetSafeHwnd() != kNoWindow)
            SendMessage(dialog->GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            dialog->OnSysClose();
    }
    // What is left: the file dialogs.
    CloseOpenDialogs();
    return 0;
}

LRESULT CMainFrame::OnPowerBroadcast(uint32_t event)
{
    if (event == PBT_APMQUERYSUSPEND || event == PBT_APMSUSPEND || event == PBT_APMRESUMECRITICAL) {
        if (CContactedServer* entry = m_app.FindContactedServer(m_app.GetServerName());
            entry != nullptr && entry->GetRemoteServer() != nullptr && entry->GetRemoteServer()->IsConnected())
        {
            m_app.GetServerControl().Disconnect(*entry->GetRemoteServer());
            if (CContactQuendra* contacts = m_app.GetContactsModule();
                contacts != nullptr && contacts->IsContactsWindowOpen())
                contacts->OnServerUnavailable();
        }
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
    RequestPaletteRealize();
    if (IScheduleServer* service = m_app.GetScheduleServer())
        service->ClearEventCache();
    GetEventEditors().FollowTimeZone();
    for (CScheduleDoc* document : m_app.GetDocManager().GetDocuments()) {
        document->RefreshAllViews();
        document->RefreshReminders();
    }
    if (CContactQuendra* contacts = m_app.GetContactsModule(); contacts != nullptr && contacts->IsContactsWindowOpen())
        contacts->OnSettingsChanged();
    LayoutToolBar();
    UpdateStatusPanes();
}

namespace {
// Whether the user's settings hold a palette's position (else the stock
// default stands, which knows nothing of this screen).
bool StoredPosition(const char* xName, const char* yName)
{
    int32_t value = 0;
    return ReadSettingDword("Locations", xName, value) && ReadSettingDword("Locations", yName, value);
}

// The screens' available area (all of them: a palette may sit on another).
QRect FullScreen()
{
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->availableVirtualGeometry();
    return QRect(0, 0, 1024, 768);
}
}  // namespace

CPaletteFrameWnd* CMainFrame::GetDatePaletteFrame()
{
    if (m_datePalette != nullptr)
        return m_datePalette;
    m_datePalette = new CPaletteFrameWnd(this, "", false);
    auto* view = new CDatePal(m_datePalette);
    view->onDateChosen = [this](const CDateTime& date) {
        if (CDateDoc* target = GetDateTarget())
            target->SetDate(date);
    };
    m_datePalette->SetView(view);
    m_datePalette->adjustSize();
    if (StoredPosition("DatePalX", "DatePalY")) {
        const int x = std::max(0, LocationsDwordSettings[idxDatePalX]);
        const int y = std::max(0, LocationsDwordSettings[idxDatePalY]);
        m_datePalette->move(x, y);
    } else {
        // Never placed by the user: beside the schedule windows, not over
        // the first one's heading where the stock position would put it.
        const FrameMetrics metrics = GetFrameMetrics();
        m_datePalette->move(
            DatePaletteHome(frameGeometry(), m_datePalette->width() + 2 * metrics.cxFrame, metrics));
    }
    m_datePalette->rememberShown = [](bool shown) { OptionsBoolSettings.Write(idxShowDatePalette, shown ? 1 : 0); };
    m_datePalette->rememberPosition = [](const QRect& frame) {
        LocationsDwordSettings.Write(idxDatePalX, frame.x());
        LocationsDwordSettings.Write(idxDatePalY, frame.y());
    };
    KeepDatePaletteOnScreen();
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
    if (StoredPosition("NamesX", "NamesY"))
        m_namesPalette->move(x < 0 ? 100 : x, y < 0 ? 200 : y);
    else
        m_namesPalette->move(NamesPaletteHome(GetDatePaletteFrame()->frameGeometry(), GetFrameMetrics()));
    m_namesPalette->resize(LocationsDwordSettings[idxNamesWidth], LocationsDwordSettings[idxNamesHeight]);
    m_namesPalette->rememberShown = [](bool shown) { OptionsBoolSettings.Write(idxShowNamesPal, shown ? 1 : 0); };
    m_namesPalette->rememberPosition = [](const QRect& frame) {
        LocationsDwordSettings.Write(idxNamesX, frame.x());
        LocationsDwordSettings.Write(idxNamesY, frame.y());
        LocationsDwordSettings.Write(idxNamesWidth, frame.width());
        LocationsDwordSettings.Write(idxNamesHeight, frame.height());
    };
    auto* view = static_cast<CNamesPal*>(m_namesPalette->GetView());
    view->onClose = [this] { m_namesPalette->close(); };
    view->onChangeNames = [this] {
        QTimer::singleShot(0, this, [this] { m_app.GetCommandRouter().Execute(ID_CHANGE_NAMES); });
    };
    KeepNamesPaletteOnScreen();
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
    if (show)
        KeepDatePaletteOnScreen();
    frame->setVisible(show);
    OptionsBoolSettings.Write(idxShowDatePalette, show ? 1 : 0);
}

void CMainFrame::ToggleNamesPalette()
{
    CPaletteFrameWnd* frame = GetNamesPaletteFrame();
    const bool show = !frame->isVisible();
    if (show)
        KeepNamesPaletteOnScreen();
    frame->setVisible(show);
    OptionsBoolSettings.Write(idxShowNamesPal, show ? 1 : 0);
}

namespace {
std::function<QWidget*(QWidget*)>& AlarmListViewFactory()
{
    static std::function<QWidget*(QWidget*)> factory;
    return factory;
}
}  // namespace

CAlarmListFrame* CMainFrame::GetAlarmListFrame()
{
    if (m_alarmList != nullptr)
        return m_alarmList;
    m_alarmList = CAlarmListFrame::Open(this, FullScreen());
    m_alarmList->SetView(AlarmListViewFactory() ? AlarmListViewFactory()(m_alarmList) : new QWidget(m_alarmList));
    return m_alarmList;
}

QWidget* CMainFrame::GetAlarmListPalette()
{
    return GetAlarmListFrame()->GetView();
}

void CMainFrame::SetAlarmListViewFactory(std::function<QWidget*(QWidget* parent)> factory)
{
    AlarmListViewFactory() = std::move(factory);
}

void CMainFrame::AttachAlarmsDocument(CAlarmsDoc* document)
{
    if (auto* view = dynamic_cast<IAlarmListView*>(GetAlarmListPalette()))
        view->AttachDocument(document);
}

void CMainFrame::ToggleAlarmList()
{
    // The reminders list keeps no setting of its own.
    if (m_alarmList != nullptr)
        m_alarmList->setVisible(!m_alarmList->isVisible());
}

FrameMetrics CMainFrame::GetFrameMetrics() const
{
    FrameMetrics metrics;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (outer.width() > inner.width()) {
        metrics.cxFrame = (outer.width() - inner.width()) / 2;
        metrics.cyFrame = outer.bottom() - inner.bottom();
        metrics.cyCaption = inner.top() - outer.top() - metrics.cyFrame;
    }
    metrics.cyMenu = menuBar()->height();
    return metrics;
}

void CMainFrame::KeepDatePaletteOnScreen()
{
    CPaletteFrameWnd* frame = GetDatePaletteFrame();
    // The date palette is always as large as its view.
    frame->ensurePolished();
    frame->adjustSize();
    // A hidden window has no frame yet: its border is taken to be the main frame's.
    const FrameMetrics metrics = GetFrameMetrics();
    frame->KeepOnScreen(FullScreen(), DatePaletteHome(frameGeometry(), frame->width() + 2 * metrics.cxFrame, metrics));
}

void CMainFrame::KeepNamesPaletteOnScreen()
{
    CPaletteFrameWnd* frame = GetNamesPaletteFrame();
    frame->KeepOnScreen(FullScreen(), NamesPaletteHome(GetDatePaletteFrame()->frameGeometry(), GetFrameMetrics()));
}

void CMainFrame::AttachNamesDocument(CNamesDoc* document)
{
    CNamesPal* palette = GetNamesPalette();
    if (document == nullptr) {
        palette->SetSource(nullptr, {});
        m_namesSource.reset();
        GetNamesPaletteFrame()->hide();
        return;
    }
    m_namesSource = std::make_unique<CNamesDocPaletteSource>(*document);
    const auto server = [this](int32_t id) {
        IScheduleServer* service = m_app.GetScheduleServer();
        TAutoPtr<CScheduleName> name;
        if (service != nullptr)
            name.Reset(service->GetName(id));
        return name;
    };
    palette->SetSource(
        m_namesSource.get(),
        [server](int32_t id) {
            TAutoPtr<CScheduleName> name = server(id);
            return name ? std::string(name->GetUser().GetName()) : std::string();
        },
        [this, server](int32_t id) {
            TAutoPtr<CScheduleName> name = server(id);
            return name && m_app.IsServerConnected(name->GetUser().GetServer());
        });
}

void CMainFrame::AttachDateDocument(CDateDoc* document)
{
    m_dateDocument = document;
    if (document != nullptr)
        GetDatePalette()->SetDate(document->GetDate());
}

void CMainFrame::OnDateDocumentChanged(CDateDoc& document)
{
    if (&document == GetDateTarget())
        GetDatePalette()->SetDate(document.GetDate());
}

CDateDoc* CMainFrame::GetDateTarget()
{
    if (m_dateDocument != nullptr)
        return m_dateDocument;
    CScheduleDoc* active = m_app.GetActiveDocument();
    return active != nullptr ? active->GetDateDoc() : nullptr;
}

void CMainFrame::AddScheduleFrame(IScheduleFrame* frame)
{
    if (std::find(m_scheduleFrames.begin(), m_scheduleFrames.end(), frame) == m_scheduleFrames.end())
        m_scheduleFrames.push_back(frame);
}

void CMainFrame::RemoveScheduleFrame(IScheduleFrame* frame)
{
    std::erase(m_scheduleFrames, frame);
    if (m_activeScheduleFrame == frame)
        m_activeScheduleFrame = nullptr;
}

void CMainFrame::SetActiveScheduleFrame(IScheduleFrame* frame)
{
    if (frame != nullptr)
        AddScheduleFrame(frame);
    m_activeScheduleFrame = frame;
}

std::vector<CScheduleDoc*> CMainFrame::FramesDocuments() const
{
    std::vector<CScheduleDoc*> documents;
    for (IScheduleFrame* frame : m_scheduleFrames)
        if (CScheduleDoc* document = frame->GetScheduleDoc();
            document != nullptr && std::find(documents.begin(), documents.end(), document) == documents.end())
            documents.push_back(document);
    return documents;
}

void CMainFrame::CloseAllScheduleFrames()
{
    // A frame leaves the list as its window closes.
    const std::vector<IScheduleFrame*> frames = m_scheduleFrames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (std::find(m_scheduleFrames.begin(), m_scheduleFrames.end(), *it) != m_scheduleFrames.end())
            if (QWidget* window = (*it)->GetFrameWindow())
                window->close();
}

void CMainFrame::FindInActiveFrame()
{
    if (m_activeScheduleFrame != nullptr)
        m_activeScheduleFrame->OnFind(true);
}

void CMainFrame::ActivateScheduleFrame(IScheduleFrame* frame)
{
    if (frame == nullptr)
        return;
    if (auto* window = qobject_cast<QMdiSubWindow*>(frame->GetFrameWindow()))
        m_mdiArea->setActiveSubWindow(window);
    SetActiveScheduleFrame(frame);
}

void CMainFrame::RebuildPalette()
{
    static bool rebuilding = false;
    if (rebuilding)
        return;
    rebuilding = true;
    std::vector<COLORREF> colors;
    for (int32_t index = 0; index < LabelColorSettings.Count(); ++index)
        colors.push_back(static_cast<COLORREF>(LabelColorSettings[index]));
    for (int32_t index = 0; index < ColorsSettings.Count(); ++index)
        colors.push_back(static_cast<COLORREF>(ColorsSettings[index]));
    for (IScheduleFrame* frame : m_scheduleFrames)
        frame->AddPaletteColors(colors);
    std::vector<COLORREF> palette = BuildPaletteColors(colors);
    if (!palette.empty() && palette != m_paletteColors) {
        m_paletteColors = std::move(palette);
        update();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
    }
    m_realizePending = true;
    rebuilding = false;
}

void CMainFrame::RequestPaletteRealize()
{
    // Only a display of at most 256 colours has a palette to realise.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->depth() > 8 || !m_realizePending)
        return;
    m_realizePending = false;
    QTimer::singleShot(0, this, [this] { RebuildPalette(); });
}

void CMainFrame::AttachPromptStatus()
{
    // Texts of the core (the cache opening at start-up) show in our bar.
    if (auto* prompt = dynamic_cast<CQtPrompt*>(&GetPrompt()))
        prompt->SetStatusBar(m_status);
}

void CMainFrame::RegisterShellCommands()
{
    SetCommandHandler(ID_ALARM_LIST, [this] { ToggleAlarmList(); });
    SetUpdateHandler(ID_ALARM_LIST, [this](CCmdUI& ui) {
        ui.SetText(LoadStringResource(m_alarmList != nullptr && m_alarmList->isVisible() ? 211 : 212));
    });
    SetCommandHandler(ID_HELP_GUIDE, [this] { OnHelp(); });
    SetCommandHandler(ID_FILE_PRINT, [this] { OnFilePrint(); });
    SetCommandHandler(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    SetCommandHandler(ID_CONTACTS, [this] { OnContacts(); });
}

void CMainFrame::OnHelp()
{
    const std::filesystem::path path = std::filesystem::path(PathsSettings[idxInstallDir]) / LoadStringResource(14);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        AfxMessageBox("The user guide is not installed here:\n" + path.string(), MB_ICONSTOP);
        return;
    }
    const bool opened = m_documentOpener
                            ? m_documentOpener(path.string())
                            : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    if (!opened)
        AfxMessageBox(FormatText(LoadStringResource(33423), {LoadStringResource(33478), LoadStringResource(33479)}),
                      MB_ICONSTOP);
}

void CMainFrame::OnFilePrint()
{
    if (IPrintView* view = std::exchange(m_pendingPrintView, nullptr)) {
        view->OnFilePrint();
        return;
    }
    if (IPrintService* service = GetPrintService())
        service->Print(m_activeScheduleFrame);
    else
        ShowPrintingUnavailable();
}

void CMainFrame::OnFilePrintPreview()
{
    if (IPrintService* service = GetPrintService())
        service->PrintPreview(m_activeScheduleFrame);
    else
        ShowPrintingUnavailable();
}

void CMainFrame::SetPreviewMode(bool preview)
{
    m_preview = preview;
    CContactQuendra* contacts = m_app.GetContactsModule();
    const bool contactsOpen = contacts != nullptr && contacts->IsContactsWindowOpen();
    if (preview) {
        GetDatePaletteFrame()->hide();
        GetNamesPaletteFrame()->hide();
        if (contactsOpen)
            contacts->DisableContactsWindow();
        return;
    }
    // The names palette stays hidden until its view shows it again.
    if (OptionsBoolSettings[idxShowDatePalette] != 0)
        GetDatePaletteFrame()->show();
    if (contactsOpen)
        contacts->EnableContactsWindow();
}

void CMainFrame::OnContacts()
{
    const uint32_t key = NextSequenceNumber();
    const std::string text = LoadStringResource(33427);
    SetStatusMessage(key, &text);
    m_app.OpenContactsWindow();
    SetStatusMessage(key, nullptr);
}
