// The launcher's tray: the icon that owns menu 102, the Stop, Start, About and
// Exit commands with their message boxes and dialogs, and what happens when the
// desktop session ends. All of it runs without a tray; the interface's
// implementation shows it.
//
// Icon 101 shows while the launcher's connection is open, icon 107 otherwise;
// the menu offers Start only while stopped and Stop only while not stopped.
// The icon is refreshed only after the Stop and Start commands.
#pragma once

#include "launcher/LauncherUI.h"

#include <cstdint>
#include <optional>
#include <vector>

class CLauncher;

// Mouse notices from the tray icon.
enum class IconMouse { LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp, MiddleUp };

// Procedure of dialogs 103 and 108: only OK (or Enter) ends them, with 1;
// Escape and the close box do not.
std::optional<int> AboutDlgProc(int command);

class CTrayWindow {
public:
    static constexpr uint32_t kIconId = 101;

    CTrayWindow(CLauncher& launcher, ILauncherUI& ui) : m_launcher(launcher), m_ui(ui) {}

    // Makes the hidden window and adds the icon; false when there is no window.
    bool Create();
    void AddIcon();
    void UpdateIcon();

    // Menu 102 with Start and Stop enabled from the stopped flag.
    std::vector<LauncherMenuItem> InitMenu() const;
    // Shows the menu and carries out the command chosen; returns 1.
    int ShowPopupMenu();
    // A left double-click opens About (returns 1), a right button release shows
    // the menu (returns its result); anything else, or another icon, returns 0.
    int OnIconNotify(uint32_t iconId, IconMouse event);
    // Menu commands; other ids are ignored.
    void OnCommand(int id);

    // The session is about to end: stop the server whatever the state; true lets it go on.
    bool OnQueryEndSession();
    // The session ends (stop again if that failed, then close) or was cancelled
    // (start a stopped server again, silently).
    void OnEndSession(bool ending);
    // The window goes: remove the icon, release the launcher (this object
    // included) and quit with code 0.
    void OnDestroy();

private:
    void IconNotice(TrayIconAction action);
    void OnStop();
    void OnStart();
    void OnAbout();
    void OnExit();
    std::optional<int> ExitDlgProc(int command);

    CLauncher& m_launcher;
    ILauncherUI& m_ui;
};
