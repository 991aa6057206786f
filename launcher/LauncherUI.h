// What the launcher needs of its user interface: message boxes, modal
// dialogs, the tray icon with its menu, cursors and posted close/quit. The
// tray program implements it over Qt; tests answer it from a script.
#pragma once

#include "launcher/Resources.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class MsgIcon { None, Error, Question, Exclamation };
enum class MsgButtons { Ok, OkCancel };
enum class TrayIconAction { Add, Modify, Delete };

// Handles one command of a modal dialog (a button id; Escape and the close box
// give IDCANCEL): a value ends the dialog with that result, nullopt keeps it open.
using DialogProc = std::function<std::optional<int>(int command)>;

class ILauncherUI {
public:
    virtual ~ILauncherUI() = default;

    // Shows a message box without an owner; returns IDOK or IDCANCEL.
    virtual int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) = 0;
    // Runs dialog 103, 105 or 108 modally; returns the result its procedure ended it with.
    virtual int DoModal(int dialogId, const DialogProc& proc) = 0;
    virtual void Beep() = 0;

    // Makes the hidden window that owns the tray icon; false when there is none to be had.
    virtual bool CreateTrayWindow(const std::string& title) = 0;
    virtual void NotifyIcon(TrayIconAction action, int iconId, const std::string& tip) = 0;
    // Shows the popup at the cursor; returns the chosen command, 0 for none.
    virtual int TrackPopupMenu(const std::vector<LauncherMenuItem>& items) = 0;
    virtual void SetForeground() = 0;
    virtual void SetWaitCursor(bool wait) = 0;

    // Posted: handled once the current command has returned to the event loop.
    virtual void PostClose() = 0;
    virtual void PostQuit(int code) = 0;
};
