/*
 * Turns tray clicks, menu commands and session events into calls on the launcher and the user
 * interface. OnIconNotify and OnCommand lead to the private handlers, which test the stopped flag,
 * put the wait cursor around the launcher's work and report the outcome. The handlers never tear
 * the window down themselves: they ask with PostClose, and OnDestroy does the work. The icon
 * follows IsConnected while the menu follows IsStopped, so the two can differ.
 */
#include "launcher/TrayWindow.h"

#include "launcher/Launcher.h"

std::optional<int> AboutDlgProc(int command)
{
    if (command == IDOK) return 1;
    return std::nullopt;
}

bool CTrayWindow::Create()
{
    if (!m_ui.CreateTrayWindow(LoadLauncherString(1))) return false;
    AddIcon();
    return true;
}

void CTrayWindow::IconNotice(TrayIconAction action)
{
    const int icon = m_launcher.IsConnected() ? IDI_SERVER_UP : IDI_SERVER_DOWN;
    m_ui.NotifyIcon(action, icon, LoadLauncherString(1));
}

void CTrayWindow::AddIcon()
{
    IconNotice(TrayIconAction::Add);
}

void CTrayWindow::UpdateIcon()
{
    IconNotice(TrayIconAction::Modify);
}

std::vector<LauncherMenuItem> CTrayWindow::InitMenu() const
{
    // A fresh list for each call. Both tests below read the same flag, so exactly one of Start and
    // Stop is enabled.
    auto items = LauncherMenu();
    for (auto& item : items) {
        if (item.command == ID_START_SERVER) item.enabled = m_launcher.IsStopped();
        if (item.command == ID_STOP_SERVER) item.enabled = !m_launcher.IsStopped();
    }
    return items;
}

int CTrayWindow::ShowPopupMenu()
{
    m_ui.SetForeground();
    int command = m_ui.TrackPopupMenu(InitMenu());
    // 0 means that the menu was dismissed without a choice.
    if (command != 0) OnCommand(command);
    return 1;
}

int CTrayWindow::OnIconNotify(uint32_t iconId, IconMouse event)
{
    if (iconId != kIconId) return 0;
    switch (event) {
    case IconMouse::LeftDoubleClick: OnAbout(); return 1;
    case IconMouse::RightUp: return ShowPopupMenu();
    default: return 0;
    }
}

void CTrayWindow::OnCommand(int id)
{
    switch (id) {
    case ID_STOP_SERVER: OnStop(); break;
    case ID_START_SERVER: OnStart(); break;
    case ID_ABOUT: OnAbout(); break;
    case ID_EXIT: OnExit(); break;
    default: break;
    }
}

void CTrayWindow::OnStop()
{
    // Tested again here because the menu's enabled state may be older than the command.
    if (m_launcher.IsStopped()) return;
    m_ui.SetForeground();
    const std::string caption = LoadLauncherString(2);
    if (m_ui.MessageBox(LoadLauncherString(4), caption, MsgIcon::Question, MsgButtons::OkCancel) != IDOK) return;
    m_ui.SetWaitCursor(true);
    bool stopped = m_launcher.StopServer();
    m_ui.SetWaitCursor(false);
    m_ui.SetForeground();
    if (stopped)
        m_ui.MessageBox(LoadLauncherString(6), caption, MsgIcon::None, MsgButtons::Ok);
    else
        m_ui.MessageBox(LoadLauncherString(5), caption, MsgIcon::Error, MsgButtons::Ok);
    UpdateIcon();
}

void CTrayWindow::OnStart()
{
    if (!m_launcher.IsStopped()) return;
    const std::string caption = LoadLauncherString(3);
    m_ui.SetWaitCursor(true);
    bool started = m_launcher.StartServer();
    m_ui.SetWaitCursor(false);
    m_ui.SetForeground();
    // Three outcomes: started and connected gives text 9 and the launcher stays; started without a
    // connection gives 8, not started gives 7, and both of these close the launcher.
    if (started && m_launcher.IsConnected()) {
        m_ui.MessageBox(LoadLauncherString(9), caption, MsgIcon::None, MsgButtons::Ok);
    } else {
        m_ui.MessageBox(LoadLauncherString(started ? 8 : 7), caption, MsgIcon::None, MsgButtons::Ok);
        m_ui.PostClose();
    }
    // Relies on PostClose only queueing the close: if it ran OnDestroy at once, this object would
    // be freed before this call.
    UpdateIcon();
}

void CTrayWindow::OnAbout()
{
    m_ui.SetForeground();
    m_ui.DoModal(IDD_ABOUT, AboutDlgProc);
}

void CTrayWindow::OnExit()
{
    if (m_launcher.IsStopped()) {
        m_ui.PostClose();
        return;
    }
    m_ui.SetForeground();
    // "Exit" and "Stop and exit" both end the dialog with 1 and close the launcher; cancelling
    // ends it with 0 and changes nothing.
    if (m_ui.DoModal(IDD_SERVER_RUNNING, [this](int command) { return ExitDlgProc(command); }) != 0)
        m_ui.PostClose();
}

std::optional<int> CTrayWindow::ExitDlgProc(int command)
{
    if (command == IDOK) return 1;  // "Exit": the server keeps running
    if (command == IDC_STOP_AND_EXIT) {
        // The launcher closes whether or not the server stopped.
        m_ui.SetWaitCursor(true);
        m_launcher.StopServer();
        m_ui.SetWaitCursor(false);
        return 1;
    }
    // A value of 0 still ends the dialog, so Escape works here; AboutDlgProc returns nullopt
    // instead, which keeps its dialog open.
    return 0;
}

bool CTrayWindow::OnQueryEndSession()
{
    m_launcher.StopServer();
    return true;
}

void CTrayWindow::OnEndSession(bool ending)
{
    if (ending) {
        // OnQueryEndSession has normally stopped the server by now; the test avoids a second
        // request.
        if (!m_launcher.IsStopped()) m_launcher.StopServer();
        m_ui.PostClose();
    } else if (m_launcher.IsStopped()) {
        m_launcher.StartServer();
    }
}

void CTrayWindow::OnDestroy()
{
    // Shutdown frees this object: keep what is needed afterwards in locals.
    ILauncherUI& ui = m_ui;
    // Must come before Shutdown, since choosing the icon still reads m_launcher.
    ui.NotifyIcon(TrayIconAction::Delete, m_launcher.IsConnected() ? IDI_SERVER_UP : IDI_SERVER_DOWN,
                  LoadLauncherString(1));
    m_launcher.Shutdown();
    ui.PostQuit(0);
}
