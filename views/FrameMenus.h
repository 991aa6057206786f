// The menus of a schedule window: its Edit and Schedule commands on the main
// window's menu bar, and the floating menu of a view (right click).
#pragma once

#include <cstdint>
#include <memory>

class CCmdTarget;
class CCommandRouter;
class QMenu;
class QMenuBar;

// Adds the schedule window's commands to the bar's "&Edit" menu (made when
// missing) and a "&Schedule" menu before "&Server"; their keys become
// shortcuts. Once per bar.
void InstallFrameMenus(CCommandRouter& router, QMenuBar& bar);

// The floating menu of a view. With a router its entries are the router's
// commands (they go the way every command goes); without one they go to
// target, which also decides which are enabled.
std::unique_ptr<QMenu> MakeViewContextMenu(CCommandRouter* router, CCmdTarget& target);
