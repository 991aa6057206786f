// Commands by numeric id: targets with command and update handlers, and the
// router that owns one QAction per id and finds the handlers along the route
// (active view, its frame, the main frame, the application).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

class QAction;
class QMenu;

// What an update handler decides for one command. Unset parts stay as the
// action has them.
class CCmdUI {
public:
    explicit CCmdUI(uint32_t id) : m_nID(id) {}
    void Enable(bool on = true) { enabled = on; }
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    void SetCheck(int check = 1) { checked = check; }
    void SetText(const std::string& value) { text = value; }

    uint32_t m_nID;
    std::optional<bool> enabled;
    std::optional<int> checked;
    std::optional<std::string> text;
};

class CCmdTarget {
public:
    using CommandHandler = std::function<void()>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // A later handler for the same id replaces the earlier one.
    void SetCommandHandler(uint32_t id, CommandHandler handler);
    void SetUpdateHandler(uint32_t id, UpdateHandler handler);

    // ui null: runs the command handler. ui given: runs the update handler, or
    // enables the command when only a command handler exists. True when this
    // target had a handler.
    virtual bool OnCmdMsg(uint32_t id, CCmdUI* ui);

private:
    std::map<uint32_t, CommandHandler> m_commands;
    std::map<uint32_t, UpdateHandler> m_updates;
};

class CCommandRouter {
public:
    using Route = std::function<std::vector<CCmdTarget*>()>;

    CCommandRouter();
    ~CCommandRouter();
    CCommandRouter(const CCommandRouter&) = delete;
    CCommandRouter& operator=(const CCommandRouter&) = delete;

    // The targets asked in turn; null entries are skipped.
    void SetRoute(Route route) { m_route = std::move(route); }
    // The action of an id, made on first use; triggering it runs Execute.
    QAction* GetAction(uint32_t id, const std::string& text = {});
    bool HasAction(uint32_t id) const { return m_actions.count(id) != 0; }

    // Ends the focused control's typing, then runs the first handler along
    // the route; false when none handled it.
    bool Execute(uint32_t id);
    // Applies the first update handler along the route to the action; a
    // command that nobody handles is disabled.
    void UpdateAction(uint32_t id);
    // Which actions UpdateAll updates: all of them, or all but those only
    // closed watched menus show (no shortcut, no button, no menu open now),
    // which are updated as their menu opens: an update that reads the cache
    // then runs when the menu needs it, not after every burst of events.
    enum class Menus { Included, AsTheyOpen };
    void UpdateAll(Menus menus = Menus::Included);
    // Updates the menu's actions each time before it opens.
    void WatchMenu(QMenu* menu);

private:
    std::vector<CCmdTarget*> Targets() const;
    bool OnlyInWatchedMenus(const QAction& action) const;
    Route m_route;
    std::vector<QPointer<QObject>> m_watchedMenus;
    std::map<uint32_t, std::unique_ptr<QAction>> m_actions;
};
