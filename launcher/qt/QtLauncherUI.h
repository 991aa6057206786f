// The launcher's user interface over Qt: a QSystemTrayIcon with menu 102,
// QMessageBox message boxes and the launcher's dialogs. There is no hidden
// window; posted close and quit go through the event loop.
#pragma once

#include "launcher/LauncherUI.h"
#include "launcher/qt/TrayMenuFilter.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <map>
#include <memory>

class CLauncher;
class QAction;
class QGuiApplication;

class CQtLauncherUI : public QObject, public ILauncherUI {
    Q_OBJECT
public:
    CQtLauncherUI();
    ~CQtLauncherUI() override;

    void SetLauncher(CLauncher* launcher) { m_launcher = launcher; }

    // Follows the desktop session through app: its request for the
    // application's data is QueryEndSession, and a quit that the launcher did
    // not ask for (the session ends) is EndSession.
    void FollowSession(QGuiApplication& app);
    // The desktop session is about to end: stop the server. The launcher stays
    // until the session really ends (the session may still be cancelled).
    void QueryEndSession();
    // The session ends, or SIGTERM: stop the server (again, if that failed), then quit.
    void EndSession();

    int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) override;
    int DoModal(int dialogId, const DialogProc& proc) override;
    void Beep() override;
    bool CreateTrayWindow(const std::string& title) override;
    void NotifyIcon(TrayIconAction action, int iconId, const std::string& tip) override;
    int TrackPopupMenu(const std::vector<LauncherMenuItem>& items) override;
    void SetForeground() override {}
    void SetWaitCursor(bool wait) override;
    void PostClose() override;
    void PostQuit(int code) override;

private:
    // Counts the modal loops the core is waiting in; a close that arrives
    // meanwhile waits until the last has returned, so that no command is left
    // running on a launcher that has been shut down.
    class CModalScope {
    public:
        explicit CModalScope(CQtLauncherUI& ui) : m_ui(ui) { ++m_ui.m_modalDepth; }
        ~CModalScope();

    private:
        CQtLauncherUI& m_ui;
    };

    void RefreshMenu();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Dispatch(int command);

    CLauncher* m_launcher = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<CTrayMenuFilter> m_menuFilter;
    std::map<int, QAction*> m_actions;
    bool m_waitCursor = false;
    int m_modalDepth = 0;
    bool m_closePending = false;
    bool m_sessionQueried = false;
    bool m_sessionEnded = false;
};
