/*
 * Builds the menus from fixed tables in which a row is either a separator (id 0) or a command with
 * its text and keys. InstallFrameMenus puts the edit and schedule tables on the menu bar, and
 * MakeViewContextMenu builds a new floating menu per call. With a router, both take the router's
 * action for an id, so the menus work on the router's commands. Without one, the floating menu
 * makes its own actions, which ask the target for their state once while the menu is built and
 * send it the command when chosen.
 */
#include "views/FrameMenus.h"

#include <string>

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/Commands.h"
#include "platform/ui/Typing.h"
#include "views/ColumnView.h"
#include "views/CommonView.h"
#include "views/FrameCommands.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"

namespace {

constexpr uint32_t kFrameMenuHelp = 57671;

// Keys as plain values: a key sequence needs the running application.
struct FrameMenuItem {
    uint32_t id;  // 0: a separator
    const char* text;
    // A standard key wins over keys; UnknownKey here and Key(0) below mean that the row has no
    // shortcut of that sort.
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    QKeyCombination keys = QKeyCombination(Qt::Key(0));
};

// Makes the sequence only when a menu is built. A row with neither sort of key gives an empty
// sequence, which the callers test so that they leave the action's shortcut alone.
QKeySequence FrameMenuKeys(const FrameMenuItem& item)
{
    if (item.standard != QKeySequence::UnknownKey)
        return QKeySequence(item.standard);
    // Only the key part is compared, so modifiers without a key count as no shortcut.
    return item.keys.key() != Qt::Key(0) ? QKeySequence(item.keys) : QKeySequence();
}

const FrameMenuItem kFrameEditItems[] = {
    {ID_EDIT_CUT, "Cu&t", QKeySequence::Cut},
    {ID_EDIT_COPY, "&Copy", QKeySequence::Copy},
    {ID_EDIT_PASTE, "&Paste", QKeySequence::Paste},
    {0, nullptr},
    {ID_EDIT_EVENT, "&Edit Event...", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_E},
    {ID_DELETE_EVENT, "&Delete Event", QKeySequence::UnknownKey, Qt::Key_Delete},
    {0, nullptr},
    {ID_FIND_EVENTS, "&Find...", QKeySequence::Find},
    {ID_SET_PASSWORD, "&Password..."},
    {ID_MAIL_ADDRESS, "Mail Address..."},
};

const FrameMenuItem kFrameScheduleItems[] = {
    {ID_SHOWN_NAMES, "&Names..."},
    {0, nullptr},
    {ID_VIEW_DAILY, "&Daily", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_D},
    {ID_VIEW_WEEKLY, "&Weekly", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_W},
    {ID_VIEW_MONTHLY, "&Monthly", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_M},
    {ID_VIEW_PLANNER, "&Planner", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_R},
    {0, nullptr},
    {ID_NEW_EVENT, "&New Event...", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_N},
    {ID_DUPLICATE_EVENT, "D&uplicate Single Event...", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_U},
    {ID_FIND_OPEN_TIME, "&Find Open Time..."},
    {0, nullptr},
    {ID_EDIT_RECURRING, "Edit Recurring..."},
    {ID_EDIT_NAMES, "Edit Names..."},
    {ID_EDIT_AGENDA, "Edit Agenda..."},
    {ID_EDIT_REMINDER, "Edit Reminder..."},
    {ID_EDIT_CONTACTS, "Edit Contacts..."},
    {ID_EDIT_LINK, "Edit Link..."},
    {ID_GO_TO_LINK, "Go to &Link", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_L},
    {0, nullptr},
    {ID_FRAME_PRINT, "&Print...", QKeySequence::Print},
};

// No keys in this table: the rows leave whatever shortcut the router's action already has from the
// menu bar's tables.
const FrameMenuItem kViewMenuItems[] = {
    {ID_EDIT_CUT, "Cu&t"},
    {ID_EDIT_COPY, "&Copy"},
    {ID_EDIT_PASTE, "&Paste"},
    {0, nullptr},
    {ID_NEW_EVENT, "&New Event..."},
    {ID_DUPLICATE_EVENT, "D&uplicate Single Event..."},
    {ID_EDIT_EVENT, "&Edit Event..."},
    {ID_DELETE_EVENT, "&Delete Event"},
    {0, nullptr},
    {ID_EDIT_RECURRING, "Edit Recurring..."},
    {ID_EDIT_NAMES, "Edit Names..."},
    {ID_EDIT_AGENDA, "Edit Agenda..."},
    {ID_EDIT_CONTACTS, "Edit Contacts..."},
    {ID_EDIT_REMINDER, "Edit Reminder..."},
    {ID_EDIT_LINK, "Edit Link..."},
    {0, nullptr},
    {ID_GO_TODAY, "Go to &Today"},
    {ID_GO_TO_LINK, "Go to &Link"},
};

const FrameMenuItem kViewZoomItems[] = {
    {ID_ZOOM_IN, "Zoom &In"},
    {ID_ZOOM_OUT, "Zoom &Out"},
    {ID_ZOOM_DEFAULT, "&Zoom to Default"},
    {0, nullptr},
    {kFrameMenuHelp, "Help..."},
};

// Gives 45 as "45 Minutes", 60 as "1 Hour" and 180 as "3 Hours". Values above 60 must be whole
// hours, because the division drops the rest.
std::string FrameMenuIncrementText(int minutes)
{
    if (minutes < 60)
        return std::to_string(minutes) + " Minutes";
    return minutes == 60 ? std::string("1 Hour") : std::to_string(minutes / 60) + " Hours";
}

// A menu entry: the router's action, or one of the menu's own that asks the
// target.
QAction* FrameMenuAction(QMenu& menu, CCommandRouter* router, CCmdTarget& target, uint32_t id, const std::string& text)
{
    // On this path the target is not used and the menu does not own the action; it only shows it.
    if (router != nullptr) {
        QAction* action = router->GetAction(id, text);
        menu.addAction(action);
        return action;
    }
    QAction* action = menu.addAction(QString::fromStdString(text));
    // The same call asks for the state when given a CCmdUI and runs the command when given
    // nullptr.
    CCmdUI ui(id);
    const bool handled = target.OnCmdMsg(id, &ui);
    // A handler that leaves enabled unset counts as enabled; a command nobody handles is greyed.
    action->setEnabled(handled && ui.enabled.value_or(true));
    if (ui.checked) {
        action->setCheckable(true);
        action->setChecked(*ui.checked != 0);
    }
    // The action keeps a reference to the target, so the target must outlive the menu.
    QObject::connect(action, &QAction::triggered, [&target, id] {
        FinishFocusedTyping();
        target.OnCmdMsg(id, nullptr);
    });
    return action;
}

void FrameMenuAddItems(QMenu& menu, CCommandRouter* router, CCmdTarget& target, const FrameMenuItem* items, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (items[i].id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = FrameMenuAction(menu, router, target, items[i].id, items[i].text);
        if (const QKeySequence keys = FrameMenuKeys(items[i]); !keys.isEmpty())
            action->setShortcut(keys);
    }
}

}  // namespace

void InstallFrameMenus(CCommandRouter& router, QMenuBar& bar)
{
    // The mark sits on the bar itself, so a second call adds nothing twice while another bar still
    // gets its menus.
    if (bar.property("quendraFrameMenus").toBool())
        return;
    bar.setProperty("quendraFrameMenus", true);
    QMenu* edit = nullptr;
    QAction* server = nullptr;
    // The menus are found by their exact text, ampersand included. If that text changes, a second
    // Edit menu appears and Schedule goes to the end of the bar.
    for (QAction* top : bar.actions()) {
        if (top->menu() != nullptr && top->text() == QStringLiteral("&Edit"))
            edit = top->menu();
        if (top->menu() != nullptr && top->text() == QStringLiteral("&Server"))
            server = top;
    }
    if (edit == nullptr) {
        edit = bar.addMenu(QStringLiteral("&Edit"));
        router.WatchMenu(edit);
    }
    // The frame's entries come before the shell's own (Preferences).
    QAction* first = edit->actions().isEmpty() ? nullptr : edit->actions().first();
    // Not done with FrameMenuAddItems, which can only append. With first null, as in an empty
    // menu, Qt's insert calls append too.
    for (const FrameMenuItem& item : kFrameEditItems) {
        if (item.id == 0) {
            edit->insertSeparator(first);
            continue;
        }
        QAction* action = router.GetAction(item.id, item.text);
        if (const QKeySequence keys = FrameMenuKeys(item); !keys.isEmpty())
            action->setShortcut(keys);
        edit->insertAction(first, action);
    }
    if (first != nullptr)
        edit->insertSeparator(first);

    // The bar is the parent because adding a menu to a bar does not pass ownership.
    auto* schedule = new QMenu(QStringLiteral("&Schedule"), &bar);
    router.WatchMenu(schedule);
    // Only fills the parameter: with a router given, FrameMenuAction neither asks nor keeps it, so
    // it may end with this function.
    CCmdTarget none;
    FrameMenuAddItems(*schedule, &router, none, kFrameScheduleItems, std::size(kFrameScheduleItems));
    if (server != nullptr)
        bar.insertMenu(server, schedule);
    else
        bar.addMenu(schedule);
}

std::unique_ptr<QMenu> MakeViewContextMenu(CCommandRouter* router, CCmdTarget& target)
{
    auto menu = std::make_unique<QMenu>();
    if (router != nullptr)
        router->WatchMenu(menu.get());
    FrameMenuAddItems(*menu, router, target, kViewMenuItems, std::size(kViewMenuItems));
    QMenu* increments = menu->addMenu(QStringLiteral("Set Time Increment"));
    if (router != nullptr)
        router->WatchMenu(increments);
    // Runs parallel to kIncrementCommands by index: the entry for 15 minutes sends
    // kIncrementCommands[2]. A change here needs the same change there.
    const int minutes[] = {5, 10, 15, 20, 30, 45, 60, 120, 180};
    for (size_t i = 0; i < std::size(minutes); ++i)
        FrameMenuAction(*increments, router, target, kIncrementCommands[i], FrameMenuIncrementText(minutes[i]));
    menu->addSeparator();
    FrameMenuAddItems(*menu, router, target, kViewZoomItems, std::size(kViewZoomItems));
    return menu;
}
