// The launcher's resources: ids, string table, menu 102 and the dialog
// templates 103, 105 and 108 (texts as the launcher shows them; the tray
// adapter lays the dialogs out).
#pragma once

#include <string>
#include <vector>

// Icons, menu and dialogs.
constexpr int IDI_SERVER_UP = 101;      // the server answers
constexpr int IDR_TRAY_MENU = 102;
constexpr int IDD_ABOUT = 103;
constexpr int IDD_SERVER_RUNNING = 105;
constexpr int IDI_SERVER_RUNNING = 106;
constexpr int IDI_SERVER_DOWN = 107;    // the server does not answer
constexpr int IDD_ALREADY_RUNNING = 108;

// Commands of menu 102.
constexpr int ID_STOP_SERVER = 40001;
constexpr int ID_START_SERVER = 40002;
constexpr int ID_ABOUT = 40003;
constexpr int ID_EXIT = 40004;

// Dialog controls and message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STOP_AND_EXIT = 1001;
constexpr int IDC_RUNNING_TEXT = 1002;
constexpr int IDC_STATIC = -1;  // a text no code refers to

// String n of the launcher's string table; empty for an unknown id.
std::string LoadLauncherString(int id);

struct LauncherMenuItem {
    int command = 0;  // 0: separator
    std::string text;
    bool enabled = true;
};

// The popup of menu 102 in display order, every item enabled.
std::vector<LauncherMenuItem> LauncherMenu();

struct DialogButton {
    int id;
    std::string text;
    bool isDefault;
};

struct DialogText {
    int id;
    std::string text;
};

struct DialogTemplate {
    int id;
    std::string caption;
    int width;   // dialog units
    int height;
    std::vector<int> icons;  // shown side by side at the top or left
    std::vector<DialogText> texts;  // one below the other
    std::vector<DialogButton> buttons;
};

// Dialog 103, 105 or 108; nullptr for any other id.
const DialogTemplate* LauncherDialogTemplate(int id);
