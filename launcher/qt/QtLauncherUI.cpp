/*
 * Carries out the launcher's user interface calls with Qt and passes tray, menu and session events
 * back to CTrayWindow. That window is looked up through m_launcher and tested for null at each
 * event, because it is gone after shutdown. Calls that wait in a modal loop hold a CModalScope,
 * and a close arriving meanwhile is put off until the outermost one ends. RefreshMenu copies the
 * enabled states from InitMenu to the lasting tray menu.
 */
#include "launcher/qt/QtLauncherUI.h"

#include "launcher/Launcher.h"
#include "launcher/TrayWindow.h"
#include "launcher/qt/LauncherDialog.h"
#include "launcher/qt/LauncherIcons.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QSessionManager>

CQtLauncherUI::CQtLauncherUI() = default;

CQtLauncherUI::~CQtLauncherUI() = default;

CQtLauncherUI::CModalScope::~CModalScope()
{
    // With two nested scopes, going from 2 to 1 does nothing and going from 1 to 0 posts the
    // close. It is posted again rather than run, so that the command which opened the box can
    // return first.
    if (--m_ui.m_modalDepth == 0 && m_ui.m_closePending) {
        m_ui.m_closePending = false;
        m_ui.PostClose();
    }
}

int CQtLauncherUI::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    }
    if (buttons == MsgButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    // A message box must be seen even while the wait cursor is up.
    const bool wait = m_waitCursor;
    if (wait) SetWaitCursor(false);
    CModalScope modal(*this);
    // Qt treats a lone Ok button as the escape button as well, so closing such a box still gives
    // IDOK.
    int result = box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
    if (wait) SetWaitCursor(true);
    return result;
}

int CQtLauncherUI::DoModal(int dialogId, const DialogProc& proc)
{
    const DialogTemplate* dialog = LauncherDialogTemplate(dialogId);
    if (!dialog) return -1;
    // Declared before the dialog, so the dialog is destroyed before the count drops.
    CModalScope modal(*this);
    CLauncherDialog window(*dialog, proc);
    return window.Run();
}

void CQtLauncherUI::Beep()
{
    QApplication::beep();
}

// No window here shows the title; as an application display name it would be
// appended to the caption of every box.
bool CQtLauncherUI::CreateTrayWindow(const std::string& /*title*/)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    for (const auto& item : LauncherMenu()) {
        if (item.command == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromStdString(item.text));
        // The menu owns the action; the map only finds it again by its command.
        m_actions[item.command] = action;
        connect(action, &QAction::triggered, this, [this, id = item.command] { Dispatch(id); });
    }
    // The tray shows the menu itself (D-Bus trays never report the click):
    // only its enabled items are ours to set. Over an X11 tray the filter
    // moves it from the right button's press to its release.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CQtLauncherUI::RefreshMenu);
    m_tray->setContextMenu(m_menu.get());
    // The geometry is asked for at each call, not stored, since a tray icon can move.
    m_menuFilter = std::make_unique<CTrayMenuFilter>(*m_menu, [this] { return m_tray ? m_tray->geometry() : QRect(); });
    qApp->installEventFilter(m_menuFilter.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &CQtLauncherUI::OnActivated);
    return true;
}

void CQtLauncherUI::RefreshMenu()
{
    CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr;
    if (!window) return;
    for (const auto& item : window->InitMenu()) {
        // Separators have command 0 and were never entered in m_actions, so the lookup passes over
        // them.
        auto found = m_actions.find(item.command);
        if (found != m_actions.end()) found->second->setEnabled(item.enabled);
    }
}

void CQtLauncherUI::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr;
    if (!window) return;
    // The context menu (right button) is the tray's own; see CreateTrayWindow.
    if (reason == QSystemTrayIcon::DoubleClick) window->OnIconNotify(CTrayWindow::kIconId, IconMouse::LeftDoubleClick);
    RefreshMenu();
}

void CQtLauncherUI::Dispatch(int command)
{
    if (CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr) window->OnCommand(command);
    // Looks the window up anew instead of reusing the pointer from before the command.
    RefreshMenu();
}

void CQtLauncherUI::NotifyIcon(TrayIconAction action, int iconId, const std::string& tip)
{
    // There is no tray until CreateTrayWindow has succeeded.
    if (!m_tray) return;
    if (action == TrayIconAction::Delete) {
        m_tray->hide();
        return;
    }
    m_tray->setIcon(LauncherIcon(iconId));
    m_tray->setToolTip(QString::fromStdString(tip));
    if (action == TrayIconAction::Add) m_tray->show();
    RefreshMenu();
}

int CQtLauncherUI::TrackPopupMenu(const std::vector<LauncherMenuItem>& items)
{
    QMenu menu;
    std::map<QAction*, int> commands;
    for (const auto& item : items) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        commands[action] = item.command;
    }
    CModalScope modal(*this);
    QAction* chosen = menu.exec(QCursor::pos());
    // A dismissed menu gives a null action, which is not in the map and so becomes 0.
    auto found = commands.find(chosen);
    return found == commands.end() ? 0 : found->second;
}

void CQtLauncherUI::SetWaitCursor(bool wait)
{
    // Qt keeps override cursors on a stack. Ignoring repeated values keeps each push matched by
    // one pop, so that the cursor cannot stay stuck on waiting.
    if (wait == m_waitCursor) return;
    m_waitCursor = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CQtLauncherUI::PostClose()
{
    // Queued even on the same thread, so the caller finishes its work on the window before
    // OnDestroy can free it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested when the queued call runs, not when it is posted: the event loop of an open
            // box or menu delivers it too, with a command still waiting below.
            if (m_modalDepth > 0) {
                m_closePending = true;
                return;
            }
            // A second close finds the window gone already.
            if (CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr) window->OnDestroy();
        },
        Qt::QueuedConnection);
}

void CQtLauncherUI::PostQuit(int code)
{
    // Tied to qApp rather than this object, so the quit does not depend on this object's lifetime.
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void CQtLauncherUI::QueryEndSession()
{
    CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr;
    if (!window) return;
    // Tells EndSession that the query is done. If that stop failed, OnEndSession still tries once
    // more.
    m_sessionQueried = true;
    window->OnQueryEndSession();
}

void CQtLauncherUI::EndSession()
{
    CTrayWindow* window = m_launcher ? m_launcher->TrayWindow() : nullptr;
    // EndSession can be called directly and again through aboutToQuit; the flag lets only the
    // first call with a window act.
    if (!window || m_sessionEnded) return;
    m_sessionEnded = true;
    // A quit can come without a query before it; the query step is then made up here, so that the
    // stop is still attempted.
    if (!m_sessionQueried) window->OnQueryEndSession();
    window->OnEndSession(true);
}

void CQtLauncherUI::FollowSession(QGuiApplication& app)
{
    connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });
    // The launcher's own quit comes after its window has gone, so EndSession finds nothing to do then.
    connect(&app, &QCoreApplication::aboutToQuit, this, &CQtLauncherUI::EndSession);
}
