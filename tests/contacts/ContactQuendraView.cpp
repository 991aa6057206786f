// The contacts view's splitter and pane arithmetic with injected metrics.
#include "contacts/ContactQuendraView.h"

#include <gtest/gtest.h>

namespace {

TEST(ContactQuendraViewSplitter, PositionsAndLimits)
{
    const SplitterMetrics metrics{4, 16};
    // Not set (negative) gives the default; a stored one stands.
    EXPECT_EQ(SplitterPositionOrDefault(-1, metrics), 154);
    EXPECT_EQ(SplitterPositionOrDefault(300, metrics), 300);
    const struct {
        int width, expected;
    } sizes[] = {{1000, 1000 - 8 - 16 - 685}, {834, 125}, {835, 126}, {500, 125}, {0, 125}};
    for (const auto& s : sizes)
        EXPECT_EQ(SplitterPositionForWidth(s.width, metrics), s.expected) << s.width;
    const struct {
        int x, width, expected;
    } drags[] = {{50, 800, 125}, {400, 800, 400}, {700, 800, 600}, {300, 325, 125}, {300, 300, 100}, {10, 150, 0}};
    for (const auto& d : drags)
        EXPECT_EQ(ClampSplitterDrag(d.x, d.width), d.expected) << d.x << " " << d.width;
}

TEST(ContactQuendraViewSplitter, LayoutsPlaceThePanes)
{
    const SplitterMetrics metrics{4, 16};
    const QSize client(800, 500);
    PaneRects both = LayoutContactPanes(0, 200, client, metrics);
    EXPECT_EQ(both.list, QRect(0, 0, 200, 500));
    EXPECT_EQ(both.record, QRect(204, 0, 596, 500));
    PaneRects record = LayoutContactPanes(1, 200, client, metrics);
    EXPECT_TRUE(record.list.isNull());
    EXPECT_EQ(record.record, QRect(0, 0, 800, 500));
    PaneRects list = LayoutContactPanes(2, 200, client, metrics);
    EXPECT_EQ(list.list, QRect(0, 0, 800, 500));
    EXPECT_TRUE(list.record.isNull());
    // A client narrower than the position: the list gets what there is.
    PaneRects narrow = LayoutContactPanes(0, 200, QSize(100, 50), metrics);
    EXPECT_EQ(narrow.list.width(), 100);
    EXPECT_GE(narrow.record.width(), 0);
}

}  // namespace
