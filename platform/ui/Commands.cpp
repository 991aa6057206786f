#include "platform/ui/Commands.h"

#include <algorithm>

#include <QAction>
#include <QMenu>

#include "platform/ui/Typing.h"

void CCmdTarget::SetCommandHandler(uint32_t id, CommandHandler handler)
{
    m_commands[id] = std::move(handler);
}

void CCmdTarget::SetUpdateHandler(uint32_t id, UpdateHandler handler)
{
    m_updates[id] = std::move(handler);
}

bool CCmdTarget::OnCmdMsg(uint32_t id, CCmdUI* ui)
{
    if (ui != nullptr) {
        const auto update = m_updates.find(id);
        if (update != m_updates.end()) {
            update->second(*ui);
            return true;
        }
        if (m_commands.count(id) != 0) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    const auto command = m_commands.find(id);
    if (command == m_commands.end())
        return false;
    // A copy: the handler may replace itself.
    const CommandHandler handler = command->second;
    handler();
    return true;
}

CCommandRouter::CCommandRouter() = default;
CCommandRouter::~CCommandRouter() = default;

QAction* CCommandRouter::GetAction(uint32_t id, const std::string& text)
{
    auto& slot = m_actions[id];
    if (!slot) {
        slot = std::make_unique<QAction>(QString::fromStdString(text));
        slot->setData(static_cast<uint>(id));
        QObject::connect(slot.get(), &QAction::triggered, [this, id] { Execute(id); });
    } else if (!text.empty()) {
        slot->setText(QString::fromStdString(text));
    }
    return slot.get();
}

std::vector<CCmdTarget*> CCommandRouter::Targets() const
{
    std::vector<CCmdTarget*> targets;
    if (m_route) {
        for (CCmdTarget* target : m_route()) {
            if (target != nullptr)
                targets.push_back(target);
        }
    }
    return targets;
}

bool CCommandRouter::Execute(uint32_t id)
{
    // A shortcut or a toolbar button leaves the focus where it was: the
    // command must find what the user typed there.
    FinishFocusedTyping();
    for (CCmdTarget* target : Targets()) {
        if (target->OnCmdMsg(id, nullptr))
            return true;
    }
    return false;
}

namespace {
// The first update handler along the targets applied to the action; a
// command that nobody handles is disabled.
void UpdateActionAlong(QAction* action, uint32_t id, const std::vector<CCmdTarget*>& targets)
{
    CCmdUI ui(id);
    bool handled = false;
    for (CCmdTarget* target : targets) {
        if (target->OnCmdMsg(id, &ui)) {
            handled = true;
            break;
        }
    }
    if (!handled) {
        action->setEnabled(false);
        return;
    }
    if (ui.enabled)
        action->setEnabled(*ui.enabled);
    if (ui.checked) {
        action->setCheckable(true);
        action->setChecked(*ui.checked != 0);
    }
    if (ui.text)
        action->setText(QString::fromStdString(*ui.text));
}
}  // namespace

void CCommandRouter::UpdateAction(uint32_t id)
{
    UpdateActionAlong(GetAction(id), id, Targets());
}

bool CCommandRouter::OnlyInWatchedMenus(const QAction& action) const
{
    if (!action.shortcuts().isEmpty())
        return false;
    // A menu open now shows its actions as they change.
    const QList<QObject*> shownIn = action.associatedObjects();
    return !shownIn.isEmpty() && std::all_of(shownIn.begin(), shownIn.end(), [this](const QObject* object) {
        const auto* menu = qobject_cast<const QMenu*>(object);
        return menu != nullptr && !menu->isVisible() &&
               std::any_of(m_watchedMenus.begin(), m_watchedMenus.end(),
                           [object](const QPointer<QObject>& watched) { return watched.data() == object; });
    });
}

void CCommandRouter::UpdateAll(Menus menus)
{
    std::vector<uint32_t> ids;
    for (const auto& [id, action] : m_actions)
        if (menus == Menus::Included || !OnlyInWatchedMenus(*action))
            ids.push_back(id);
    // One route for the whole pass: it runs after every burst of events
    // and each second, and building it per action cost more than the
    // updates themselves.
    const std::vector<CCmdTarget*> targets = Targets();
    for (uint32_t id : ids)
        UpdateActionAlong(GetAction(id), id, targets);
}

void CCommandRouter::WatchMenu(QMenu* menu)
{
    std::erase_if(m_watchedMenus, [](const QPointer<QObject>& gone) { return gone.isNull(); });
    m_watchedMenus.emplace_back(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* action : menu->actions()) {
            bool ok = false;
            const uint id = action->data().toUInt(&ok);
            if (ok && HasAction(id) && m_actions[id].get() == action)
                UpdateAction(id);
        }
    });
}
