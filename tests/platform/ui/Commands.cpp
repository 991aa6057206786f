/*
 * Checks how a command router finds the target that runs a command and how it refreshes the
 * actions shown for it. Targets register command and update handlers under an id; the router asks
 * a callback for the route and takes the first target with a handler. The outcome is read from the
 * actions' enabled, checked and text state. The later tests cover when updates run: on UpdateAll,
 * or as a watched menu is about to show.
 */
#include "platform/ui/Commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "tests/support/QtApp.h"

namespace {

constexpr uint32_t kNew = 57600;
constexpr uint32_t kPoll = 32800;
constexpr uint32_t kOrphan = 32900;

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestQtApp();
        // The route is built from the current value of view at each call, so a test can change the
        // active view by assigning it. While view is null the list still holds it, and the router
        // has to pass over it.
        router.SetRoute([this] { return std::vector<CCmdTarget*>{view, &frame, &mainFrame, &app}; });
    }
    CCmdTarget* view = nullptr;  // no active view at first
    CCmdTarget frame, mainFrame, app;
    CCommandRouter router;
    std::vector<std::string> ran;
};

TEST_F(CommandsTest, TheFirstTargetAlongTheRouteWithAHandlerRunsTheCommand)
{
    CCmdTarget activeView;
    mainFrame.SetCommandHandler(kNew, [&] { ran.push_back("main frame"); });
    app.SetCommandHandler(kNew, [&] { ran.push_back("application"); });
    activeView.SetCommandHandler(kNew, [&] { ran.push_back("view"); });

    // With no view, and no handler in frame, the main frame comes first. Once view is set it wins,
    // through the action as through Execute. The orphan finds no handler and adds nothing to ran.
    EXPECT_TRUE(router.Execute(kNew));
    view = &activeView;
    router.GetAction(kNew, "&New")->trigger();
    EXPECT_FALSE(router.Execute(kOrphan));

    EXPECT_EQ(ran, (std::vector<std::string>{"main frame", "view"}));
}

TEST_F(CommandsTest, UpdateHandlersDecideEnableCheckAndText)
{
    QAction* poll = router.GetAction(kPoll, "Poll");
    QAction* orphan = router.GetAction(kOrphan, "Nobody");
    QAction* plain = router.GetAction(kNew, "New");
    // Registered after the action was made: UpdateAll looks for handlers when it runs, not when an
    // action is created.
    app.SetCommandHandler(kNew, [] {});
    frame.SetUpdateHandler(kPoll, [](CCmdUI& ui) {
        ui.Enable(false);
        ui.SetCheck(1);
        ui.SetText("Poll Now");
    });

    router.UpdateAll();

    EXPECT_FALSE(poll->isEnabled());
    EXPECT_TRUE(poll->isChecked());
    EXPECT_EQ(poll->text(), "Poll Now");
    // A command with a handler but no update handler is enabled; one that
    // nobody handles is disabled.
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
}

TEST_F(CommandsTest, AMenuUpdatesItsActionsBeforeItOpens)
{
    bool enabled = false;
    app.SetCommandHandler(kPoll, [] {});
    app.SetUpdateHandler(kPoll, [&](CCmdUI& ui) { ui.Enable(enabled); });
    QMenu menu;
    menu.addAction(router.GetAction(kPoll, "Poll"));
    router.WatchMenu(&menu);

    enabled = true;
    // Emitted by hand, so no menu has to open on the screen. The second round, with enabled turned
    // back, shows that the state is worked out anew each time.
    emit menu.aboutToShow();
    EXPECT_TRUE(router.GetAction(kPoll)->isEnabled());
    enabled = false;
    emit menu.aboutToShow();
    EXPECT_FALSE(router.GetAction(kPoll)->isEnabled());
}

// Updating all but what only a watched menu shows: an action also on a
// shortcut, in an unwatched menu, in a menu open now or in no menu is
// updated; one only in closed watched menus waits for its menu to open.
TEST_F(CommandsTest, AnUpdateOfAllButMenusLeavesWhatOnlyAWatchedMenuShowsToItsOpening)
{
    struct Case {
        const char* what;
        bool watched;
        bool shortcut;
        bool inMenu;
        bool open;
        bool updated;
    };
    const Case cases[] = {
        {"only in a watched menu", true, false, true, false, false},
        {"only in a watched menu that is open", true, false, true, true, true},
        {"in a watched menu, with a shortcut", true, true, true, false, true},
        {"only in an unwatched menu", false, false, true, false, true},
        {"in no menu", false, false, false, false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        CCommandRouter own;
        CCmdTarget target;
        own.SetRoute([&target] { return std::vector<CCmdTarget*>{&target}; });
        int updates = 0;
        target.SetCommandHandler(kPoll, [] {});
        // Counts its runs and always disables, so an action that is still enabled has not been
        // updated yet.
        target.SetUpdateHandler(kPoll, [&updates](CCmdUI& ui) {
            ++updates;
            ui.Enable(false);
        });
        QMenu menu;
        QAction* action = own.GetAction(kPoll, "Poll");
        if (each.inMenu)
            menu.addAction(action);
        // The menu opens before it is watched; otherwise its own aboutToShow would add an update
        // before the counting starts.
        if (each.open) {
            menu.popup(QPoint(0, 0));
            ASSERT_TRUE(menu.isVisible());
        }
        if (each.watched)
            own.WatchMenu(&menu);
        if (each.shortcut)
            action->setShortcut(QKeySequence(QStringLiteral("F4")));

        own.UpdateAll(CCommandRouter::Menus::AsTheyOpen);
        // For the shortcut case the count goes 1, 2, 3 through the three steps; for the closed
        // watched menu it goes 0, 1, 2, since the plain UpdateAll leaves nothing out.
        EXPECT_EQ(updates, each.updated ? 1 : 0);
        EXPECT_EQ(action->isEnabled(), !each.updated);
        own.UpdateAll();
        EXPECT_EQ(updates, each.updated ? 2 : 1);
        EXPECT_FALSE(action->isEnabled());
        if (each.watched) {
            emit menu.aboutToShow();
            EXPECT_EQ(updates, each.updated ? 3 : 2);
        }
    }
}

}  // namespace
