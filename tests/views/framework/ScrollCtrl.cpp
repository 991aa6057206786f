/*
 * Tests scroll arithmetic first as plain functions on a ScrollBarState, then through a live
 * control. The control tests feed scroll codes and wheel turns to a content that logs each
 * position it is sent to and writes that position back into its bars, so the calls within a test
 * build on one another. Changing the content's size takes effect in the bars through
 * UpdateScrollBars.
 */
#include "views/framework/ScrollCtrl.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/QtApp.h"

namespace {

TEST(ScrollBarMathTest, TheRangeIsEmptyWhenTheContentFitsAndPositionsArePulledBack)
{
    bool clamped = false;
    EXPECT_EQ(FitScrollBar(0, 300, 400, 0, clamped), (ScrollBarState{0, 0, 400, 0}));
    EXPECT_FALSE(clamped);
    EXPECT_EQ(FitScrollBar(0, 1000, 400, 250, clamped), (ScrollBarState{0, 1000, 400, 250}));
    EXPECT_FALSE(clamped);
    // The last position is the range's end less one page, 1000 - 400 = 600, so 900 is pulled back
    // to it.
    EXPECT_EQ(FitScrollBar(0, 1000, 400, 900, clamped), (ScrollBarState{0, 1000, 400, 600}));
    EXPECT_TRUE(clamped);
    EXPECT_EQ(FitScrollBar(0, 300, 400, 50, clamped).pos, 0);
    EXPECT_TRUE(clamped);
}

TEST(ScrollBarMathTest, ScrollCodesStepSnapAndStayInTheRange)
{
    // Positions run from 0 to 600 here. Line steps land on multiples of the step: from 250 with
    // step 100, up gives 200 and down gives 300, not 150 and 350. Page down would reach 650 and
    // stops at 600. A step of 0 counts as 1.
    const ScrollBarState bar{0, 1000, 400, 250};
    struct Case {
        int code;
        int32_t pos;
        int32_t step;
        // Empty when the code asks for no move, as SB_ENDSCROLL does.
        std::optional<int32_t> to;
    };
    const Case cases[] = {
        {SB_LINEUP, 250, 100, 200},      {SB_LINEDOWN, 250, 100, 300},   {SB_LINEUP, 200, 100, 100},
        {SB_LINEUP, 0, 100, 0},          {SB_LINEDOWN, 580, 100, 600},   {SB_PAGEUP, 250, 100, 0},
        {SB_PAGEDOWN, 250, 100, 600},    {SB_TOP, 250, 100, 0},          {SB_BOTTOM, 250, 100, 600},
        {SB_THUMBTRACK, 250, 100, 333},  {SB_ENDSCROLL, 250, 100, {}},  {SB_LINEDOWN, 250, 0, 251},
    };
    for (const Case& c : cases) {
        ScrollBarState state = bar;
        state.pos = c.pos;
        // 333 is the thumb position; it shows up only in the SB_THUMBTRACK row, where it is taken
        // without snapping to the step.
        EXPECT_EQ(ScrollPosition(state, c.code, 333, c.step), c.to) << c.code << " from " << c.pos;
    }
    // Nothing to scroll: the codes do nothing.
    EXPECT_EQ(ScrollPosition(ScrollBarState{0, 0, 400, 0}, SB_LINEDOWN, 0, 100), std::nullopt);
    EXPECT_EQ(ScrollPosition(ScrollBarState{0, 0, 400, 0}, SB_PAGEDOWN, 0, 100), std::nullopt);
}

TEST(ScrollBarMathTest, TheWheelStepsPerNotchAndDropsTheRest)
{
    int32_t accumulator = 0;
    EXPECT_EQ(TakeWheelSteps(accumulator, 60), 0);
    EXPECT_EQ(accumulator, 60);
    EXPECT_EQ(TakeWheelSteps(accumulator, 60), 1);
    EXPECT_EQ(accumulator, 0);
    // 300 is two notches of 120 and 60 over; once a step is taken the 60 is dropped, not kept for
    // the next turn.
    EXPECT_EQ(TakeWheelSteps(accumulator, 300), 2);
    EXPECT_EQ(accumulator, 0);
    EXPECT_EQ(TakeWheelSteps(accumulator, -120), -1);
    // Less than a notch is kept with its sign, so the opposite turn that follows cancels it to 0.
    EXPECT_EQ(TakeWheelSteps(accumulator, -100), 0);
    EXPECT_EQ(TakeWheelSteps(accumulator, 100), 0);
    EXPECT_EQ(accumulator, 0);
}

// A content of a given size that records where it was scrolled to.
class CContent : public CScrollCtrl {
public:
    void GetExtent(CRect& extent) override { extent = CRect(0, 0, width, height); }
    int32_t GetHorzLineStep(int32_t, int32_t) override { return 50; }
    int32_t GetVertLineStep(int32_t, int32_t) override { return lineStep; }
    void ScrollTo(int32_t x, int32_t y) override
    {
        scrolls.push_back(POINT{x, y});
        SetScrollPos(SB_HORZ, x);
        SetScrollPos(SB_VERT, y);
    }

    int32_t width = 200;
    int32_t height = 2000;
    int32_t lineStep = 100;
    std::vector<POINT> scrolls;
};

class ScrollCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content.resize(300, 400);
        content.UpdateScrollBars();
    }

    // Declared before content because members are built in order and a widget needs the
    // application to exist first.
    QApplication& app = TestQtApp();
    CContent content;
};

TEST_F(ScrollCtrlTest, OnlyTheAxisThatOverflowsScrolls)
{
    // The width of 200 fits, so the horizontal range is empty and the scroll code below never
    // reaches ScrollTo.
    EXPECT_EQ(content.GetScrollBar(SB_HORZ).max, content.GetScrollBar(SB_HORZ).min);
    EXPECT_EQ(content.GetScrollBar(SB_VERT).max, 2000);
    EXPECT_EQ(content.GetClientRect().Height(), 400);
    EXPECT_LT(content.GetClientRect().Width(), 300);  // the vertical bar takes room
    content.HScroll(SB_LINERIGHT, 0);
    EXPECT_TRUE(content.scrolls.empty());
    content.VScroll(SB_LINEDOWN, 0);
    content.VScroll(SB_PAGEDOWN, 0);
    // One line to 100, then one page of 400 to 500.
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 500}));

    // A line step of 0 still moves, one pixel.
    content.lineStep = 0;
    content.VScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 501}));
}

TEST_F(ScrollCtrlTest, TheWheelScrollsLinesDownOrAcrossWithControl)
{
    // Half a notch moves nothing and returns false; the second half completes the notch and
    // scrolls one line of 100.
    EXPECT_FALSE(content.OnMouseWheel(0, -60, POINT{}));
    EXPECT_TRUE(content.OnMouseWheel(0, -60, POINT{}));
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 100}));
    EXPECT_TRUE(content.OnMouseWheel(0, 120, POINT{}));
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 0}));
    content.width = 1000;
    content.UpdateScrollBars();
    // Two notches of 50 each make 100 across, possible only since the content was widened to 1000
    // and the bars updated.
    EXPECT_TRUE(content.OnMouseWheel(MK_CONTROL, -240, POINT{}));
    EXPECT_EQ(content.scrolls.back().x, 100);
}

TEST_F(ScrollCtrlTest, ShrinkingTheContentAtItsEndScrollsBackByTheDifference)
{
    content.VScroll(SB_BOTTOM, 0);
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 1600}));
    content.height = 1500;
    // The end moves from 2000 - 400 = 1600 to 1500 - 400 = 1100, and the update itself calls
    // ScrollTo with the new end.
    content.UpdateScrollBars();
    EXPECT_EQ(content.scrolls.back(), (POINT{0, 1100}));
    EXPECT_EQ(content.GetScrollPos(SB_VERT), 1100);
}

}  // namespace
