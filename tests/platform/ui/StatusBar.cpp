#include "platform/ui/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include "tests/support/QtApp.h"

namespace {

TEST(StatusPaneLayoutTest, FixedPanesKeepTheirWidthAndTheStretchedOneTakesTheRest)
{
    const std::vector<StatusPaneInfo> panes = {
        {115, SBPS_STRETCH, 1}, {107, SBPS_NORMAL, 30}, {109, SBPS_NORMAL, 80}};
    // 1 + 30 + 80 text, 3 x 4 padding, 2 gaps of 2: 127 pixels at least.
    const std::vector<CRect> wide = LayoutStatusPanes(panes, 400, 20);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], CRect(0, 0, 278, 20));
    EXPECT_EQ(wide[1], CRect(280, 0, 314, 20));
    EXPECT_EQ(wide[2], CRect(316, 0, 400, 20));

    // Too narrow: nobody shrinks below their own width.
    const std::vector<CRect> narrow = LayoutStatusPanes(panes, 50, 20);
    EXPECT_EQ(narrow[0], CRect(0, 0, 5, 20));
    EXPECT_EQ(narrow[2].Width(), 84);

    // Without a stretched pane the space is left over at the right.
    const std::vector<CRect> none = LayoutStatusPanes({{1, SBPS_NORMAL, 10}}, 100, 20);
    EXPECT_EQ(none[0], CRect(0, 0, 14, 20));
    EXPECT_TRUE(LayoutStatusPanes({}, 100, 20).empty());
}

// A bar at the bottom of a frame.
class StatusBarTest : public testing::Test {
protected:
    // The frame that wide, the bar in it with those panes.
    void Make(int width, const std::vector<uint32_t>& panes)
    {
        frame.resize(width, 200);
        ASSERT_TRUE(bar.Create(&frame, WS_VISIBLE | CBRS_BOTTOM, 59393));
        bar.SetIndicators(panes);
    }

    QApplication& app = TestQtApp();
    QWidget frame;
    CStatusBar bar;
};

TEST_F(StatusBarTest, PanesTakeTheirTextsAndPlaces)
{
    ASSERT_NO_FATAL_FAILURE(Make(300, {115, 2}));
    EXPECT_FALSE(bar.Create(&frame, WS_VISIBLE, 59393));
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    EXPECT_EQ(bar.GetPaneText(1), "Quendra");
    EXPECT_EQ(bar.CommandToIndex(2), 1);
    EXPECT_EQ(bar.CommandToIndex(999), -1);

    bar.SetPaneInfo(1, 2, SBPS_DISABLED, 50);
    frame.show();
    bar.resize(300, bar.height());
    const std::vector<CRect> rects = bar.GetPaneRects();
    EXPECT_EQ(rects[0].right, 300 - 54 - kStatusPaneGap);
    EXPECT_EQ(bar.GetPaneLabel(1)->geometry(), QRect(rects[1].left, 0, 54, bar.height()));
    EXPECT_FALSE(bar.GetPaneLabel(1)->isEnabled());
    EXPECT_TRUE(bar.SetPaneText(1, "x"));
    EXPECT_FALSE(bar.SetPaneText(5, "x"));
}

// The panes that change as time goes (the clock) cost only their own
// repaint; a text shown already costs nothing.
TEST_F(StatusBarTest, FittedPanesMoveAndRepaintOnlyWhenTheirTextChanges)
{
    ASSERT_NO_FATAL_FAILURE(Make(400, {115, 2, 3}));
    frame.show();
    bar.resize(400, bar.height());
    ASSERT_TRUE(bar.SetPaneTextFitted(1, "12:00:00", 2));
    EXPECT_EQ(bar.GetPaneInfo(1).width, bar.GetPaneLabel(1)->fontMetrics().horizontalAdvance("12:00:00") + 2);
    EXPECT_FALSE(bar.SetPaneTextFitted(7, "x"));
    QApplication::processEvents();

    // Paints and moves of each pane from here on.
    struct Counter : QObject {
        int paints = 0;
        int moves = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            moves += event->type() == QEvent::Move || event->type() == QEvent::Resize;
            return false;
        }
    };
    Counter counters[3];
    for (int i = 0; i < 3; ++i)
        bar.GetPaneLabel(i)->installEventFilter(&counters[i]);
    const auto counted = [&] {
        QApplication::processEvents();
        std::vector<int> seen;
        for (Counter& counter : counters) {
            seen.push_back(counter.paints);
            seen.push_back(counter.moves);
            counter.paints = counter.moves = 0;
        }
        return seen;
    };

    bar.SetPaneTextFitted(1, "12:00:00", 2);
    bar.SetPaneTextFitted(2, bar.GetPaneText(2));
    EXPECT_EQ(counted(), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "the same texts again";

    // The same glyphs in another order, as wide: the clock's pane alone
    // repaints.
    ASSERT_EQ(bar.GetPaneLabel(1)->fontMetrics().horizontalAdvance("21:00:00"),
              bar.GetPaneLabel(1)->fontMetrics().horizontalAdvance("12:00:00"));
    bar.SetPaneTextFitted(1, "21:00:00", 2);
    EXPECT_EQ(bar.GetPaneText(1), "21:00:00");
    EXPECT_EQ(counted(), (std::vector<int>{0, 0, 1, 0, 0, 0}));

    // A wider text widens its pane; the stretched pane gives way.
    const int before = bar.GetPaneInfo(1).width;
    bar.SetPaneTextFitted(1, "12/15/2026 21:00:00", 2);
    EXPECT_GT(bar.GetPaneInfo(1).width, before);
    EXPECT_EQ(bar.GetPaneLabel(1)->width(), bar.GetPaneInfo(1).width + 2 * kStatusPanePadding);
    const std::vector<int> moved = counted();
    EXPECT_GT(moved[1], 0);
    EXPECT_GT(moved[3], 0);
}

}  // namespace
