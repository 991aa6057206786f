/*
 * Builds and runs the contacts window: menus, toolbar and status bar around one view, with
 * commands going through one router. Init must come first: it builds the bars while the router
 * knows only the frame, then creates the view and its command target and adds that target to the
 * route. InitialUpdate then places and shows the window, after which move, resize and state events
 * write the placement to the document. The layout is kept in the settings rather than in a member,
 * so toolbar button and menu checks read the same value. Closing asks the view first and then
 * tells the controller once.
 */
#include "contacts/ContactsFrame.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/QDPStatus.h"
#include "app/QuendraApp.h"
#include "contacts/ContactsCommands.h"
#include "contacts/ContactsController.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactQuendraView.h"
#include "contacts/ContactsViewPrint.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "views/ScheduleFrame.h"

using namespace contactcmd;

namespace {

// Above 0 it replaces the real screen width; 0 means ask the screen.
int g_screenWidthForTests = 0;

int ScreenWidth()
{
    if (g_screenWidthForTests > 0)
        return g_screenWidthForTests;
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen at all, a width of 1024 is assumed, the same as in ScreenArea.
    return screen != nullptr ? screen->geometry().width() : 1024;
}

QRect ScreenArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The available area leaves out what the desktop reserves, such as a taskbar, so a window
    // centred in it is not covered.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The status bar's lock indicators.
constexpr uint32_t kIndicatorCaps = 59137;
constexpr uint32_t kIndicatorNum = 59138;
constexpr uint32_t kIndicatorScroll = 59139;
// The width the connection icon takes at the toolbar's right end.
constexpr int kIconWidth = 38;

// One row of a menu table. Rows of the same menu must stand together, because BuildMenus starts a
// new menu whenever the name differs from the row before.
struct MenuItem {
    const char* menu;
    uint32_t id;  // 0: separator
    const char* text;
};

// A single ampersand marks the following letter as the keyboard mnemonic; a doubled one shows as a
// plain ampersand, so "List && Record" reads "List & Record".
const MenuItem kMenu[] = {
    {"&File", kClose, "Close Contacts"},
    {"&File", 0, nullptr},
    {"&File", kPrint, "Print..."},
    {"&File", kPrintSetup, "Print Setup..."},
    {"&File", 0, nullptr},
    {"&File", kExport, "&Export found set"},
    {"&Edit", kUndo, "Undo"},
    {"&Edit", kCut, "Cut"},
    {"&Edit", kCopy, "Copy"},
    {"&Edit", kCopyLabel, "Copy Label"},
    {"&Edit", kPaste, "Paste"},
    {"&Edit", 0, nullptr},
    {"&Edit", kFind, "Find..."},
    {"&Edit", kFindUnreconciled, "Find Unreconciled"},
    {"&Edit", 0, nullptr},
    {"&Edit", kPreferences, "Preferences..."},
    {"&View", kSelectContacts, "Contacts..."},
    {"&View", 0, nullptr},
    {"&View", kAllContacts, "All Contacts"},
    {"&View", kMine, "Mine"},
    {"&View", kMarked, "Marked"},
    {"&View", kAllFound, "All Found"},
    {"&View", 0, nullptr},
    {"&View", kMainPage, "Main"},
    {"&View", kDetailsPage, "Details"},
    {"&View", 0, nullptr},
    {"&View", kListAndRecord, "List && Record"},
    {"&View", kRecordOnly, "Record Only"},
    {"&View", kListOnly, "List Only"},
    {"&View", 0, nullptr},
    {"&View", kToolbar, "Toolbar"},
    {"&View", kStatusBar, "Status Bar"},
    {"&View", 0, nullptr},
    {"&View", kSchedules, "Schedules"},
    {"&Contact", kNew, "New"},
    {"&Contact", kNewEvent, "New Event with Contact"},
    {"&Contact", kSave, "Save"},
    {"&Contact", 0, nullptr},
    {"&Contact", kMarkAll, "Mark All"},
    {"&Contact", kUnmarkAll, "Unmark All"},
    {"&Contact", kDelete, "Delete"},
    {"&Contact", kDeleteMarked, "Delete Marked"},
    {"&Help", kAbout, "About Quendra..."},
    {"&Help", kUserGuide, "User Guide"},
};

// The view's context menu.
const MenuItem kContextMenu[] = {
    {"context", kUndo, "Undo"},
    {"context", kCut, "Cut"},
    {"context", kCopy, "Copy"},
    {"context", kCopyLabel, "Copy Label"},
    {"context", kPaste, "Paste"},
    {"context", 0, nullptr},
    {"context", kNew, "New"},
    {"context", kNewEvent, "New Event with Contact"},
    {"context", kSave, "Save"},
    {"context", kDelete, "Delete"},
    {"context", 0, nullptr},
    {"context", kFind, "Find..."},
    {"context", kFindUnreconciled, "Find Unreconciled"},
    {"context", 0, nullptr},
    {"context", kListAndRecord, "List && Record"},
    {"context", kRecordOnly, "Record Only"},
    {"context", kListOnly, "List Only"},
    {"context", 0, nullptr},
    {"context", kUserGuide, "Help"},
};

// One key for one command. A command may have several rows, which BuildMenus gathers into one
// list.
struct Accelerator {
    uint32_t id;
    QKeyCombination keys;
};

const Accelerator kAccelerators[] = {
    {kExit, Qt::CTRL | Qt::Key_Q},        {kNextPane, Qt::CTRL | Qt::Key_Tab},
    {kDelete, Qt::CTRL | Qt::Key_D},      {kNew, Qt::CTRL | Qt::Key_N},
    {kAltR, Qt::ALT | Qt::Key_R},         {kSave, Qt::CTRL | Qt::Key_S},
    {kSave, Qt::ALT | Qt::Key_S},         {kCopy, Qt::CTRL | Qt::Key_C},
    {kCut, Qt::CTRL | Qt::Key_X},         {kFind, Qt::CTRL | Qt::Key_F},
    {kPaste, Qt::CTRL | Qt::Key_V},       {kUndo, Qt::CTRL | Qt::Key_Z},
    {kPrint, Qt::CTRL | Qt::Key_P},       {kPoll, QKeyCombination(Qt::Key_F4)},
    {kListAndRecord, Qt::CTRL | Qt::Key_B}, {kDetailsPage, Qt::CTRL | Qt::Key_T},
    {kRecordOnly, Qt::CTRL | Qt::Key_E}, {kRecordOnly, Qt::CTRL | Qt::Key_R},
    {kListOnly, Qt::CTRL | Qt::Key_L},    {kMainPage, Qt::CTRL | Qt::Key_M},
    {kHelpIndex, Qt::CTRL | Qt::Key_F1},
};

// A toolbar place. Its text is not given here: BuildToolBar numbers the texts by position, so
// inserting or moving a button shifts the texts of those after it.
struct ToolButton {
    uint32_t id;  // 0: separator
    QStyle::StandardPixmap picture;
};

// The layout button's place holds kListAndRecord; it changes with the layout.
const ToolButton kToolButtons[] = {
    {kNew, QStyle::SP_FileIcon},
    {kNewEvent, QStyle::SP_FileDialogNewFolder},
    {kDelete, QStyle::SP_TrashIcon},
    {kFind, QStyle::SP_FileDialogContentsView},
    {0, QStyle::SP_CustomBase},
    {kListAndRecord, QStyle::SP_FileDialogDetailedView},
    {0, QStyle::SP_CustomBase},
    {kSchedules, QStyle::SP_ComputerIcon},
    {0, QStyle::SP_CustomBase},
    {kPrev, QStyle::SP_ArrowBack},
    {kFirst, QStyle::SP_MediaSkipBackward},
    {kNext, QStyle::SP_ArrowForward},
};

// The stored layout: 0 shows list and record, 1 the record only, 2 the list only. A value outside
// 0 to 2 reads as 0, so callers need no range check.
int32_t CurrentLayout()
{
    const int32_t layout = OptionsDwordSettings[idxContactShowDisplays];
    return layout >= 0 && layout <= 2 ? layout : 0;
}

QString CommandText(uint32_t id)
{
    return QString::fromStdString(LoadStringResource(id));
}

}  // namespace

// The limit lies just above 800: a screen 800 wide gets 790 by 590, one 801 wide gets 880 by 610.
QSize ContactsFrameSize(int screenWidth)
{
    return screenWidth < 801 ? QSize(790, 590) : QSize(880, 610);
}

// Gives the command for the next layout, not the present one, so repeated clicks go round: from 0
// to record only (1), on to list only (2), and back to list and record (0).
uint32_t LayoutButtonCommand(int32_t layout)
{
    switch (layout) {
    case 1: return kListOnly;
    case 2: return kListAndRecord;
    default: return kRecordOnly;
    }
}

void CContactQuendraFrame::SetScreenWidthForTests(int width)
{
    g_screenWidthForTests = width;
}

CContactQuendraFrame::CContactQuendraFrame()
{
    Attach(this);
    // Qt deletes the frame after an accepted close, so it must be created with new and no plain
    // pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}

CContactQuendraFrame::~CContactQuendraFrame() = default;

bool CContactQuendraFrame::Init(CContactsController* controller, std::unique_ptr<CContactQuendraDoc> document)
{
    m_controller = controller;
    m_document = std::move(document);
    setObjectName(QStringLiteral("contacts"));
    // The first part of the document string: the title, no document name.
    const std::string docString = LoadStringResource(340);
    // Without a line break find gives npos, and the whole string becomes the title.
    setWindowTitle(QString::fromStdString(docString.substr(0, docString.find('\n'))));
    // Building the bars needs a working router, but the view's command target does not exist yet,
    // so the frame stands alone in the route for now.
    m_router.SetRoute([this] { return std::vector<CCmdTarget*>{this}; });
    RegisterCommands();
    BuildMenus();
    // A failure leaves before the view is made; m_view is then still null, which is why other
    // methods test it.
    if (!BuildToolBar() || !BuildStatusBar())
        return false;
    m_view = new CContactQuendraView(*TheQuendraApp().GetScheduleServer(), controller, *m_document, this);
    setCentralWidget(m_view);
    m_commands = std::make_unique<CContactsCommands>(*m_view, m_view->RecordPane(), controller,
                                                     *TheQuendraApp().GetScheduleServer());
    // Replaces the first route: the frame stays in front and the view's commands come second.
    m_router.SetRoute([this] { return std::vector<CCmdTarget*>{this, m_commands.get()}; });
    // Right clicks that the panes leave alone open the view's menu.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this] {
        if (QMenu* menu = MakeContextMenu()) {
            // exec returns only when the menu has closed, so it can be deleted right after.
            menu->exec(QCursor::pos());
            delete menu;
        }
    });
    CreateHandle("CContactQuendraFrame");
    resize(ContactsFrameSize(ScreenWidth()));
    // Until this is set, resize events neither store a placement nor lay out the toolbar, so the
    // default size just given is not taken for the user's choice.
    m_created = true;
    LayoutToolBar();
    return true;
}

void CContactQuendraFrame::InitialUpdate()
{
    // Placing and showing the window raises move and resize events; while this is set
    // StorePlacement ignores them, so half-finished positions do not reach the document.
    m_placing = true;
    const ViewPlacement* stored = m_document ? &m_document->GetWindowPlacement() : nullptr;
    // A placement without a rectangle (a new document's, or none read before
    // the file's damage) keeps the size for the screen.
    const bool usable = stored != nullptr && (*stored)[ViewPlacement::right] > (*stored)[ViewPlacement::left] &&
                        (*stored)[ViewPlacement::bottom] > (*stored)[ViewPlacement::top];
    if (usable) {
        const QRect fitted = FitPlacement(*stored, ScreenArea(), QSize(200, 150));
        // The rectangle is the window's own (geometry), frame not included.
        setGeometry(fitted);
        // Comes after setGeometry, so that a maximized window has the stored rectangle to return
        // to when it is restored.
        if ((*stored)[ViewPlacement::showCmd] == ViewPlacement::kShowMaximized)
            setWindowState(Qt::WindowMaximized);
    } else {
        // No place of its own yet: centred on the screen, not at its corner
        // over the main window's menus.
        const QRect area = ScreenArea();
        // Starts as a rectangle of the window's size at the origin and is moved until the centres
        // meet: a width of 880 in an area 1024 wide gives a left edge of 72.
        QRect centred(QPoint(), size());
        centred.moveCenter(area.center());
        // A window larger than the area would start outside it. A height of 610 in an area 600
        // high centres at -5, and max brings that back to 0, so the title bar stays within reach.
        move(std::max(centred.left(), area.left()), std::max(centred.top(), area.top()));
    }
    show();
    if (m_view != nullptr)
        m_view->InitialUpdate();
    RefreshState();
    // Must be cleared before the next call, which returns at once while it is set.
    m_placing = false;
    // Where the window first stands: unchanged for a placement read back.
    StorePlacement();
}

void CContactQuendraFrame::RegisterCommands()
{
    // The zero timer runs the close from the event loop, after this handler and its callers have
    // returned. With the frame as its context, the timer is dropped if the frame goes first.
    SetCommandHandler(kClose, [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    SetCommandHandler(kPreferences, [this] { OnPreferences(); });
    SetCommandHandler(kListOnly, [this] { SetLayout(2); });
    SetCommandHandler(kListAndRecord, [this] { SetLayout(0); });
    SetCommandHandler(kRecordOnly, [this] { SetLayout(1); });
    for (uint32_t id : {kListOnly, kListAndRecord, kRecordOnly})
        SetUpdateHandler(id, [id](CCmdUI& ui) {
            ui.Enable();
            // One of the three items is checked. With layout 2 the button's command is
            // kListAndRecord, so that item fails the first test; kRecordOnly fails the second, and
            // kListOnly passes both.
            ui.SetCheck(LayoutButtonCommand(CurrentLayout()) != id && [&] {
                switch (id) {
                case kListOnly: return CurrentLayout() == 2;
                case kListAndRecord: return CurrentLayout() == 0;
                default: return CurrentLayout() == 1;
                }
            }() ? 1 : 0);
        });
    SetCommandHandler(kToolbar, [this] {
        // The toggle goes by what is visible now, and the result is written to the setting that
        // BuildToolBar reads at the next opening.
        const bool show = !m_toolBar->isVisible();
        m_toolBar->setVisible(show);
        OptionsBoolSettings.Write(idxContactShowToolbar, show ? 1 : 0);
    });
    SetUpdateHandler(kToolbar, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_toolBar->isVisible() ? 1 : 0);
    });
    SetCommandHandler(kStatusBar, [this] {
        // The holder is what gets hidden, not the pane widget inside it; BuildStatusBar reads the
        // setting back in the same way.
        QStatusBar* holder = statusBar();
        const bool show = !holder->isVisible();
        holder->setVisible(show);
        OptionsBoolSettings.Write(idxContactShowStatusBar, show ? 1 : 0);
    });
    SetUpdateHandler(kStatusBar, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(statusBar()->isVisible() ? 1 : 0);
    });
    SetCommandHandler(kAbout, [] {
        if (CQuendraApp* app = CQuendraApp::Get())
            app->OnAppAbout();
    });
    SetCommandHandler(kPoll, [this] { OnPoll(); });
    SetCommandHandler(kSchedules, [this] { OnSchedules(); });
    SetCommandHandler(kUserGuide, [this] { OnUserGuide(); });
    SetCommandHandler(kPrint, [this] { OnPrintCommand(); });
    SetUpdateHandler(kPrint, [this](CCmdUI& ui) { ui.Enable(m_view != nullptr && m_document != nullptr); });
    SetCommandHandler(kPrintSetup, [] {
        if (CQuendraApp* app = CQuendraApp::Get())
            app->OnPrintSetup();
    });
    // Closes the main frame, not this window, unlike kClose.
    SetCommandHandler(kExit, [] {
        if (CQuendraApp* app = CQuendraApp::Get(); app != nullptr && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->close();
    });
    SetUpdateHandler(kCurrentContact, [](CCmdUI& ui) { ui.Enable(); });
}

void CContactQuendraFrame::BuildMenus()
{
    QMenu* menu = nullptr;
    for (const MenuItem& item : kMenu) {
        if (menu == nullptr || menu->title() != QString::fromUtf8(item.menu)) {
            menu = menuBar()->addMenu(QString::fromUtf8(item.menu));
            m_router.WatchMenu(menu);
        }
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        // One action per command id is shared by menu, toolbar and shortcuts, so its enabled state
        // and check hold in all of them.
        QAction* action = m_router.GetAction(item.id, item.text);
        action->setText(QString::fromUtf8(item.text));
        menu->addAction(action);
    }
    // Every accelerator works through the window, menu entry or not.
    std::map<uint32_t, QList<QKeySequence>> keys;
    // setShortcuts replaces an action's whole list, so the keys are gathered by command first:
    // kSave ends up with both Ctrl+S and Alt+S.
    for (const Accelerator& accelerator : kAccelerators)
        keys[accelerator.id].append(QKeySequence(accelerator.keys));
    for (const auto& [id, sequences] : keys) {
        QAction* action = m_router.GetAction(id);
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::WindowShortcut);
        // Qt fires a shortcut only for an action that belongs to a widget. Adding it to the frame
        // gives commands outside the menus, such as kPoll with F4, their key.
        addAction(action);
    }
}

bool CContactQuendraFrame::BuildToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Contacts"), this);
    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // Counts up once per button and not for separators: kNew takes 33050, kNewEvent 33051, kFind
    // 33053. The layout button uses up 33054 although its text comes from its command, so
    // kSchedules takes 33055.
    uint32_t text = 33050;
    for (const ToolButton& button : kToolButtons) {
        if (button.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        const uint32_t id = button.id == kListAndRecord ? LayoutButtonCommand(CurrentLayout()) : button.id;
        QAction* action = m_router.GetAction(id);
        if (button.id == kListAndRecord) {
            // A button of its own: its command follows the layout.
            action = new QAction(this);
            m_layoutAction = action;
            // The command is looked up at each click, not captured here, because the layout may
            // have changed since the toolbar was built.
            connect(action, &QAction::triggered, this, [this] { m_router.Execute(GetLayoutButtonCommand()); });
        }
        action->setIcon(style()->standardIcon(button.picture));
        // The icon text is separate from the action's text, so a menu entry that shares the action
        // keeps its own wording.
        action->setIconText(button.id == kListAndRecord ? CommandText(id) : CommandText(text));
        m_toolBar->addAction(action);
        ++text;
    }
    m_currentContact = new QLabel(m_toolBar);
    m_currentContact->setObjectName(QStringLiteral("currentContact"));
    m_currentContact->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Expanding takes all spare width, which pushes the connection icon to the right end; the
    // minimum of 0 lets a long contact name be cut instead of widening the window.
    m_currentContact->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_currentContact->setMinimumWidth(0);
    m_toolBar->addWidget(m_currentContact);
    m_connection = new QLabel(m_toolBar);
    m_connection->setObjectName(QStringLiteral("connection"));
    m_connection->setFixedWidth(kIconWidth);
    m_connection->setAlignment(Qt::AlignCenter);
    m_toolBar->addWidget(m_connection);
    // Both calls need the labels made above and would do nothing while these are null.
    ApplyTitleFont();
    UpdateConnectionIcon();
    m_toolBar->setVisible(OptionsBoolSettings[idxContactShowToolbar] != 0);
    return true;
}

bool CContactQuendraFrame::BuildStatusBar()
{
    auto* status = new CQDPStatus(this);
    const uint32_t style = OptionsBoolSettings[idxContactShowStatusBar] != 0 ? WS_VISIBLE | CBRS_BOTTOM : CBRS_BOTTOM;
    // The pane is not installed yet when Create fails, so it is deleted here and the failure makes
    // Init give up.
    if (!status->Create(this, LoadStringResource(kPaneReady), style, kStatusBar)) {
        delete status;
        return false;
    }
    status->SetIndicators({kPaneReady, kPanePosition, kIndicatorCaps, kIndicatorNum, kIndicatorScroll});
    m_status = status;
    auto* holder = new QStatusBar(this);
    holder->setSizeGripEnabled(false);
    // The stretch of 1 lets the pane fill the holder, which is there because the main window
    // accepts only a QStatusBar.
    holder->addWidget(status, 1);
    holder->setVisible((style & WS_VISIBLE) != 0);
    setStatusBar(holder);
    // The view does not exist yet, so this first text shows row 0 of 0.
    UpdatePositionPane();
    return true;
}

void CContactQuendraFrame::ApplyTitleFont()
{
    if (m_currentContact == nullptr)
        return;
    QFont font = m_currentContact->font();
    if (ContactTitleFont) {
        const LOGFONT& title = *ContactTitleFont;
        if (!title.FaceName().empty())
            font.setFamily(QString::fromUtf8(title.FaceName().data(), static_cast<qsizetype>(title.FaceName().size())));
        // A LOGFONT height may be negative or positive; both are taken as pixels here, so -20 and
        // 20 give 20. The result is held to 6 to 72, and 0 keeps the label's present size.
        if (title.lfHeight != 0)
            font.setPixelSize(std::clamp(title.lfHeight < 0 ? -title.lfHeight : title.lfHeight, 6, 72));
        // Weights from 600, semibold, upwards show as bold; the label has nothing in between.
        font.setBold(title.lfWeight >= 600);
        font.setItalic(title.lfItalic != 0);
    }
    m_currentContact->setFont(font);
    const uint32_t colour = static_cast<uint32_t>(ColorsSettings[idxContactTitleFg]);
    QPalette palette = m_currentContact->palette();
    // Windows colour values carry red in the lowest byte: 0xFF8000 gives red 0, green 128 and blue
    // 255.
    palette.setColor(QPalette::WindowText, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    m_currentContact->setPalette(palette);
}

uint32_t CContactQuendraFrame::GetLayoutButtonCommand() const
{
    return LayoutButtonCommand(CurrentLayout());
}

void CContactQuendraFrame::SetLayout(int32_t layout)
{
    // Written first, because UpdateLayoutButton reads the layout back from the settings and would
    // otherwise show the command for the old one.
    OptionsDwordSettings.Write(idxContactShowDisplays, layout);
    if (m_view != nullptr)
        m_view->SetLayout(layout);
    UpdateLayoutButton();
    LayoutToolBar();
}

void CContactQuendraFrame::UpdateLayoutButton()
{
    if (m_layoutAction != nullptr)
        m_layoutAction->setIconText(CommandText(GetLayoutButtonCommand()));
}

void CContactQuendraFrame::LayoutToolBar()
{
    // The current-contact text fills the bar up to the icon, which keeps its
    // 38 pixels at the right end (the toolbar's layout places both).
    if (!m_created || m_toolBar == nullptr)
        return;
    m_toolBar->updateGeometry();
}

void CContactQuendraFrame::SetCurrentContactText(const std::string& text)
{
    // An unchanged text is left alone, so repeated calls cause no new layout or repaint.
    if (m_currentContact != nullptr && m_currentContact->text().toStdString() != text)
        m_currentContact->setText(QString::fromStdString(text));
}

std::string CContactQuendraFrame::GetCurrentContactText() const
{
    return m_currentContact != nullptr ? m_currentContact->text().toStdString() : std::string();
}

void CContactQuendraFrame::SetStatusMessage(uint32_t key, const std::string* text)
{
    // Text that comes before the status bar is built is dropped, not kept for later.
    if (m_status != nullptr)
        m_status->SetMessage(key, text);
}

void CContactQuendraFrame::UpdateConnectionIcon()
{
    CQuendraApp* app = CQuendraApp::Get();
    const bool connected = app != nullptr && app->IsServerConnected(app->GetServerName());
    const uint32_t icon = connected ? kIconConnected : kIconDisconnected;
    // m_connectionIcon holds the state last drawn, so repeated refreshes make a new picture only
    // when the connection changed. It is not updated while the label is missing, so the first call
    // with a label does draw.
    if (icon == m_connectionIcon || m_connection == nullptr)
        return;
    m_connectionIcon = icon;
    const QStyle::StandardPixmap picture = connected ? QStyle::SP_DialogApplyButton : QStyle::SP_BrowserStop;
    m_connection->setPixmap(style()->standardIcon(picture).pixmap(24, 24));
    m_connection->setToolTip(connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
}

void CContactQuendraFrame::UpdatePositionPane()
{
    if (m_status == nullptr)
        return;
    // The current contact's row among the rows (0 with no current contact).
    int64_t row = 0;
    int64_t rows = 0;
    if (m_view != nullptr) {
        const int32_t current = m_view->GetCurrentContact();
        // A negative id means no current contact and is not looked up in the list.
        row = current >= 0 ? m_view->ListPane().GetRowNumber(current) : 0;
        rows = m_view->ListPane().GetRowCount();
    }
    m_status->SetPaneTextFitted(m_status->CommandToIndex(kPanePosition),
                                FormatText(LoadStringResource(kPanePosition), {row, rows}), 2);
}

void CContactQuendraFrame::RefreshState()
{
    UpdateConnectionIcon();
    UpdatePositionPane();
    UpdateLayoutButton();
    // Delete Marked and Unmark All ask the cache for the marked contacts: a
    // read of every contact row, wanted only when their menu opens.
    m_router.UpdateAll(CCommandRouter::Menus::AsTheyOpen);
}

void CContactQuendraFrame::OnSettingsChanged()
{
    ApplyTitleFont();
    m_currentContact->update();
    LayoutToolBar();
}

void CContactQuendraFrame::OnIdentityChanged()
{
    if (!m_document)
        return;
    // The names are rebuilt before the hint goes out, so a view that answers the hint reads the
    // new list.
    m_document->RebuildShownNames();
    m_document->UpdateAllViews(nullptr, CContactQuendraDoc::hintIdentityChanged);
}

void CContactQuendraFrame::StorePlacement()
{
    // Skips rectangles that are not the user's: while InitialUpdate places the window, before Init
    // is done, and while the window is hidden.
    if (m_placing || !m_created || !m_document || !isVisible())
        return;
    // Only what the window changed: a placement read from the file reads
    // back equal, so the file is not rewritten for nothing.
    ViewPlacement placement = m_document->GetWindowPlacement();
    // A maximized or minimized window stores the rectangle it will return to, not the one it has
    // now.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    placement[ViewPlacement::left] = normal.left();
    placement[ViewPlacement::top] = normal.top();
    // The right edge is left plus width, because QRect::right() is one less: left 100 and width
    // 880 give 980. The bottom follows the same rule.
    placement[ViewPlacement::right] = normal.left() + normal.width();
    placement[ViewPlacement::bottom] = normal.top() + normal.height();
    // A window that is only minimized keeps the show state stored before; being minimized is never
    // written.
    if (isMaximized())
        placement[ViewPlacement::showCmd] = ViewPlacement::kShowMaximized;
    else if (placement[ViewPlacement::showCmd] != ViewPlacement::kShow && !isMinimized())
        placement[ViewPlacement::showCmd] = ViewPlacement::kShow;
    m_document->SetWindowPlacement(placement);
}

void CContactQuendraFrame::resizeEvent(QResizeEvent* event)
{
    StorePlacement();
    QMainWindow::resizeEvent(event);
    LayoutToolBar();
}

void CContactQuendraFrame::moveEvent(QMoveEvent* event)
{
    StorePlacement();
    QMainWindow::moveEvent(event);
}

void CContactQuendraFrame::changeEvent(QEvent* event)
{
    // Maximizing and restoring change the stored show state even where the normal rectangle stays
    // the same.
    if (event->type() == QEvent::WindowStateChange)
        StorePlacement();
    QMainWindow::changeEvent(event);
}

void CContactQuendraFrame::closeEvent(QCloseEvent* event)
{
    // The user may keep an edit (Cancel, a refused save) and with it the
    // window; when the client shuts down the window goes all the same.
    if (m_view != nullptr && !m_view->PrepareClose()) {
        // A refusal stops the close only while the frame still has its controller and no shutdown
        // is running.
        if (m_controller != nullptr && !m_controller->IsClosingForShutdown()) {
            event->ignore();
            return;
        }
        // The close goes on against the view's refusal, so the column order is stored here, while
        // the document still exists.
        m_view->SaveColumnOrder();
    }
    if (m_controller != nullptr) {
        CContactsController* controller = m_controller;
        // Cleared before the call: should CloseContactsWindow bring another close event to this
        // frame, the controller is not told a second time.
        m_controller = nullptr;
        controller->CloseContactsWindow();
    }
    event->accept();
}

LRESULT CContactQuendraFrame::WindowProc(WindowMessage& message)
{
    if (message.message == WM_CLOSE) {
        // Goes through Qt's close, so that closeEvent runs and the user can still keep an edit.
        close();
        return 0;
    }
    if (message.message == WM_COMMAND) {
        // The low 16 bits of wParam hold the command id and the upper ones a notification code,
        // which is masked off. A command the router does not take goes on to the base class.
        if (m_router.Execute(static_cast<uint32_t>(message.wParam & 0xFFFF)))
            return 0;
    }
    return CWnd::WindowProc(message);
}

// Builds a new menu at each call, which the caller deletes. It gives nullptr while a widget holds
// the mouse, as during a drag.
QMenu* CContactQuendraFrame::MakeContextMenu()
{
    if (QWidget::mouseGrabber() != nullptr)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contactsContext"));
    for (const MenuItem& item : kContextMenu) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* shared = m_router.GetAction(item.id);
        // Must run before the enabled state is read below, since an entry with its own text copies
        // that state only once.
        m_router.UpdateAction(item.id);
        // Where the wording matches, the shared action itself goes in, and with it its check,
        // shortcut and later updates.
        if (shared->text() == QString::fromUtf8(item.text)) {
            menu->addAction(shared);
            continue;
        }
        // A text of its own ("Help" for the user guide): the menu bar keeps its text.
        QAction* own = menu->addAction(QString::fromUtf8(item.text));
        own->setEnabled(shared->isEnabled());
        const uint32_t id = item.id;
        connect(own, &QAction::triggered, this, [this, id] { m_router.Execute(id); });
    }
    m_router.WatchMenu(menu);
    return menu;
}

void CContactQuendraFrame::OnPreferences()
{
    CQuendraApp* app = CQuendraApp::Get();
    if (app == nullptr)
        return;
    // The sheet opens on the contacts page, and only OK makes the main frame refresh.
    CPrefSheet sheet(*app, this, kContactsPrefsPageIndex);
    if (sheet.DoModal() == IDOK && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->RefreshAll();
}

void CContactQuendraFrame::OnPoll()
{
    if (CQuendraApp* app = CQuendraApp::Get())
        app->PollServer(nullptr, false, true, false, true);
}

void CContactQuendraFrame::OnSchedules()
{
    CQuendraApp* app = CQuendraApp::Get();
    CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
    if (main == nullptr)
        return;
    // raise and activateWindow do not restore a minimized window, so that has to happen first.
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

void CContactQuendraFrame::OnUserGuide()
{
    // The main frame's Help says itself when the guide is missing.
    if (CQuendraApp* app = CQuendraApp::Get(); app != nullptr && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->OnHelp();
}

void CContactQuendraFrame::OnPrintCommand()
{
    if (m_view == nullptr || m_document == nullptr)
        return;
    // Created at the first print and kept for later ones. It is given references to the view and
    // the document, so it must not be used after either is gone.
    if (!m_printCommand)
        m_printCommand = std::make_unique<CContactsPrintCommand>(*TheQuendraApp().GetScheduleServer(), *m_view,
                                                                 *m_document, this, GetSafeHwnd());
    m_printCommand->Run();
}
