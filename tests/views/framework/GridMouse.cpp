// The grid mouse operations: the arithmetic of edges, deltas and scrolling,
// and a column grid driven with QTest presses, moves and releases.
#include "views/framework/GridMouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>

#include "res/images/ProgramImages.h"
#include "tests/support/QtApp.h"
#include "tests/support/TimeUnits.h"
#include "tests/views/framework/support/EventBook.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/EventIcons.h"
#include "views/framework/MultiColumnCtrl.h"
#include "views/framework/ScrollCtrl.h"
#include "views/framework/TimeAxis.h"
#include "views/framework/ViewData.h"

namespace {

// A press grabs an edge when it lies within the tolerance on either side of it: with 5, -96 and
// -105 both take a start at -100, while -94 and -106 do not. In a box of at most 10 units the
// nearer edge wins, and the exact middle goes to the end, as -104 does in -100 to -108.
TEST(GridMouseArithmetic, PressesNearAnEdgeGrabItAndSmallBoxesCountWhole)
{
    struct Case {
        int32_t along, start, end;
        GridEdge edge;
    };
    // A box from -100 (start) to -300 (end) on a downward axis, and one of
    // 8 units (at most 10: it counts whole, widened by 5).
    const Case cases[] = {
        {-100, -100, -300, GridEdge::kStart}, {-96, -100, -300, GridEdge::kStart},
        {-105, -100, -300, GridEdge::kStart}, {-106, -100, -300, GridEdge::kNone},
        {-200, -100, -300, GridEdge::kNone},  {-296, -100, -300, GridEdge::kEnd},
        {-305, -100, -300, GridEdge::kEnd},   {-94, -100, -300, GridEdge::kNone},
        {-103, -100, -108, GridEdge::kStart}, {-104, -100, -108, GridEdge::kEnd},
        {-112, -100, -108, GridEdge::kEnd},   {-114, -100, -108, GridEdge::kNone},
        {46, 10, 50, GridEdge::kEnd},  // an upward axis (a row grid's x)
    };
    for (const Case& c : cases)
        EXPECT_EQ(PressedEdge(c.along, c.start, c.end, 5), c.edge) << c.along << " in " << c.start << ".." << c.end;
}

// Rounding is symmetric around zero, so a drag up and the same drag down give deltas of equal
// size: 1770 s becomes 1800 and -1770 s becomes -1800, while 1769 s stops at 1740 on both sides.
TEST(GridMouseArithmetic, MovesRoundToWholeMinutesHalvesAwayFromZero)
{
    EXPECT_EQ(RoundToWholeMinutes(29 * 60 + 29), 29 * 60);
    EXPECT_EQ(RoundToWholeMinutes(29 * 60 + 30), 30 * 60);
    EXPECT_EQ(RoundToWholeMinutes(-(29 * 60 + 30)), -30 * 60);
    EXPECT_EQ(RoundToWholeMinutes(-(29 * 60 + 29)), -29 * 60);
    EXPECT_EQ(RoundToWholeMinutes(0), 0);
    // One second per unit over a day of -86400 units: each position is
    // converted and truncated before the difference is rounded.
    EXPECT_EQ(AxisMoveSeconds(-100, -1870, 0, 86400, -86400), 30 * 60);  // 29:30
    EXPECT_EQ(AxisMoveSeconds(-1869, -100, 0, 86400, -86400), -29 * 60);
    EXPECT_EQ(AxisMoveSeconds(-500, -500, 0, 86400, -86400), 0);
    EXPECT_EQ(AxisMoveSeconds(0, -10, 0, 86400, 0), 0);  // no extent, no division
    // Edges: 8:00 to 18:00 over -1000 units; to the nearest minute, halves up.
    EXPECT_EQ(AxisEdgeTime(-500, 8 * kHour, 18 * kHour, -1000), 13 * kHour);
    // One unit of 1000 over ten hours is 36 s, past the half minute, so the edge goes to 8:01.
    EXPECT_EQ(AxisEdgeTime(-1, 8 * kHour, 18 * kHour, -1000), 8 * kHour + 60);  // 36 s
    EXPECT_EQ(AxisEdgeTime(-1000, 0, 86400, -1000), 86400);
    EXPECT_EQ(AxisEdgeTime(-10, 8 * kHour, 18 * kHour, 0), 8 * kHour);
}

// Each axis is judged on its own, and -1 means no scrolling on it; 0 could not say that, because
// SB_LINELEFT and SB_LINEUP are 0 themselves. The right and bottom sides of a CRect lie outside
// it, so {200, 100} is already beyond this client area.
TEST(GridMouseArithmetic, AutoScrollGoesTowardsACursorBeyondTheWindow)
{
    const CRect client(0, 0, 200, 100);
    EXPECT_EQ(AutoScrollLines({50, 50}, client), (GridAutoScroll{-1, -1}));
    EXPECT_EQ(AutoScrollLines({-1, 50}, client), (GridAutoScroll{SB_LINELEFT, -1}));
    EXPECT_EQ(AutoScrollLines({200, 100}, client), (GridAutoScroll{SB_LINERIGHT, SB_LINEDOWN}));
    EXPECT_EQ(AutoScrollLines({20, -3}, client), (GridAutoScroll{-1, SB_LINEUP}));
}

// The first argument says whether the place is allowed, and false refuses whatever the others are.
// The second and third say what changed and need the fourth and fifth respectively: the second
// with only the fifth granted is refused, and so is the third with only the fourth.
TEST(GridMouseArithmetic, ADropNeedsThePlaceAndTheRightsOfWhatChanged)
{
    EXPECT_TRUE(MayDropEvent(true, false, false, false, false));
    EXPECT_FALSE(MayDropEvent(false, false, false, true, true));
    EXPECT_FALSE(MayDropEvent(true, true, false, false, true));
    EXPECT_TRUE(MayDropEvent(true, true, false, true, false));
    EXPECT_FALSE(MayDropEvent(true, false, true, true, false));
    EXPECT_TRUE(MayDropEvent(true, false, true, false, true));
}

// A whole number of days in seconds, hence a midnight: adding a time of day gives the absolute
// time of an event.
constexpr int64_t kMouseDay = 86400 * 20000;

// The owner the grid reports to; like a view it selects a pressed event.
class CMouseOwner : public IColumnGridOwner, public CBlockedEventsList::IOwner {
public:
    void OnGridSelectionStarted() override { ++started; }
    // Writes the flags as digits in the order right, shift, change, so "done 010" is a left button
    // release with Shift held and nothing changed.
    void OnGridSelectionDone(bool right, bool shift, bool change) override
    {
        calls.push_back("done " + std::to_string(right) + std::to_string(shift) + std::to_string(change));
    }
    // Selects during the callback, so the event is already the selected one when the press
    // returns.
    void OnGridEventClicked(const EventInstance& instance) override
    {
        calls.push_back("clicked");
        if (grid != nullptr)
            grid->SetSelection(instance);
    }
    void OnGridEmptyDoubleClick() override { calls.push_back("empty"); }
    void OnEventDoubleClick(const EventInstance&, int32_t) override {}
    // Only records: the event in the book stays as it was, so later drags in the same test start
    // from the old times and column.
    void MoveEvent(const EventInstance&, int64_t startDelta, int64_t endDelta, int32_t from, int32_t to) override
    {
        calls.push_back("move " + std::to_string(startDelta) + " " + std::to_string(endDelta) + " " +
                        std::to_string(from) + ">" + std::to_string(to));
    }
    void OnGridScrolled(int32_t, int32_t) override {}
    void ShowHoverTime(int64_t) override {}
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override {}

    CMultiColumnCtrl* grid = nullptr;
    std::vector<std::string> calls;
    int started = 0;
};

// Rows snap as the column views snap them; a moved box follows the mouse in
// whole rows, into the column under it, refused over column 2.
class CMouseGrid : public CMultiColumnCtrl {
public:
    using CMultiColumnCtrl::CMultiColumnCtrl;
    bool CurrentOperationRange(GridSelection&) override { return false; }
    bool ColumnsAreNames() override { return true; }
    // The column comes from the cursor clamped into the grid, the row from the cursor plus its
    // offset to the box's top, snapped to the nearest row. The height keeps its sign: on this
    // downward axis it is negative, so a box from -100 to -200 with its new top at -150 ends at
    // -250. A refused column still gets a rectangle; only allowed tells the caller.
    void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT offset, bool& allowed) override
    {
        POINT point = ClampPoint(current, GetTotalRect());
        GridCell cell;
        // PointToCell rewrites its point relative to the column, so it gets the clamped copy and
        // current stays usable for the row below.
        PointToCell(point, cell);
        const int32_t left = Geometry().ColumnLeft(cell.column);
        const int32_t top = SnapToCell(pressed.top, current.y + offset.y, 0, GetColumnHeight(), 0);
        rect = CRect(left, top, left + GetColumn(cell.column).GetWidth(), top + pressed.Height());
        allowed = cell.column != 2;
    }
    // Rows are negative on this axis: -1000 over 20 cells gives -50. For a coordinate of -130 a
    // mode below zero gives the start of the cell, -100; zero gives the nearest boundary, -150;
    // above zero gives the next one, here also -150.
    int32_t SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode) override
    {
        const int32_t row = GetColumnHeight() / std::max(1, Geometry().CellCount());
        // A height smaller than the cell count truncates to a row of zero, which the divisions
        // below could not take.
        if (row == 0)
            return reference;
        int32_t snapped = mode < 0 ? coordinate / row * row
                          : mode == 0 ? (coordinate + row / 2) / row * row
                                      : (coordinate / row + 1) * row;
        // The upper bound may be the negative column height, so the bounds are ordered first;
        // std::clamp requires the low one not to exceed the high one.
        snapped = std::clamp(snapped, std::min(lower, upper), std::max(lower, upper));
        // The reference wins when it lies nearer than the boundary, so a box that began off a
        // boundary can stay there: with reference -120 and coordinate -115 the boundary -100 is 15
        // away and the reference 5, so -120 is returned. A tie goes to the boundary.
        return std::abs(snapped - coordinate) > std::abs(reference - coordinate) ? reference : snapped;
    }
};

// Three columns of 1.5 inch, 8:00 to 18:00 in half hours of 0.5 inch (48
// pixels), in a window that shows about six hours.
class GridMouseTest : public ::testing::Test {
protected:
    // The window is 560 pixels high against 960 of columns, so there is room to scroll. The
    // columns take 432 of its 500 pixels in width, which leaves a strip at the right that belongs
    // to none.
    void SetUp() override
    {
        RegisterProgramImages();
        ResetEventIconBitmaps();
        owner.grid = &grid;
        grid.resize(500, 560);
        grid.SetTimeIncrement(1800);
        grid.SetTimeRange(8 * kHour, 18 * kHour);
        grid.SetColumnHeight(-1000);
        for (int i = 0; i < 3; ++i) {
            auto column = std::make_unique<CScheduleColumnOnScreen>(&grid, kMouseDay, false, data);
            column->GetFieldOptions().eventFlags = "11010000";
            grid.InsertColumn(i, std::move(column));
            grid.SetColumnWidth(i, 150);
        }
        grid.show();
        grid.UpdateScrollBars();
    }
    // The capture is shared by all windows, so one left by a test that stopped in the middle of a
    // drag would reach into the next test.
    void TearDown() override { CWnd::ReleaseCapture(); }

    // Takes times of day in seconds. It renders before returning, because a paint lays the boxes
    // out and a press needs one to hit.
    EventInstance AddEvent(int32_t column, int64_t start, int64_t end, bool mayChange = true)
    {
        const EventInstance instance = CEventBook::Instance(book.Add("Review", kMouseDay + start, kMouseDay + end));
        CAllFlags flags;
        CAllFlags fixed(false);
        grid.GetColumn(column).AddEvent(instance, mayChange ? static_cast<IDefferedFlags&>(flags) : fixed);
        Render();
        return instance;
    }
    // The client pixel of a time of day in a column, dx pixels into it.
    QPoint At(int32_t column, int64_t time, int dx = 40) const
    {
        // The origin is read at each call, so a point holds only for the current scroll position.
        // The offset dx is added after the conversion and is in pixels, not logical units.
        const POINT origin = grid.GetOrigin();
        CConversionDC conversion(MM_LOENGLISH, origin.x, origin.y);
        const POINT device = conversion.ToDevice(POINT{grid.Geometry().ColumnLeft(column), grid.Geometry().TimeToY(time)});
        return QPoint(device.x + dx, device.y);
    }
    const QImage& Render()
    {
        grid.Invalidate(true);
        return grid.GetImage();
    }
    void Press(QPoint point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(&grid, button, keys, point);
    }
    void Move(QPoint point) { QTest::mouseMove(&grid, point); }
    void Release(QPoint point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {})
    {
        QTest::mouseRelease(&grid, button, keys, point);
    }

    // Must stay ahead of the grid: a QWidget can't be built before the application object, and
    // members are built in this order.
    QApplication& app = TestQtApp();
    CEventBook book;
    DayViewData data;
    CMouseOwner owner;
    // One owner serves both interfaces, the grid's reports and the changed blocks; being declared
    // earlier, it outlives the grid.
    CMouseGrid grid{&owner, &owner};
};

TEST_F(GridMouseTest, DraggingOverEmptyCellsSelectsTheirRangeAndReportsItOnRelease)
{
    Press(At(0, 9 * kHour + 60), Qt::LeftButton);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kSelect);
    EXPECT_EQ(CWnd::GetCapture(), &grid);
    // The last corner is exclusive in both directions: one pressed cell spans columns 0 to 1 and
    // 9:00 to 9:30.
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{0, 9 * kHour}, {1, 9 * kHour + 1800}}));
    Move(At(1, 10 * kHour + 60));
    Release(At(1, 10 * kHour + 60), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{0, 9 * kHour}, {2, 10 * kHour + 1800}}));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"done 010"}));
    EXPECT_GE(owner.started, 2);
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // The right button selects too, and says so.
    owner.calls.clear();
    Press(At(2, 12 * kHour + 60), Qt::RightButton);
    Release(At(2, 13 * kHour + 60), Qt::RightButton);
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{2, 12 * kHour}, {3, 13 * kHour + 1800}}));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"done 100"}));

    // A press outside the columns only tells the owner.
    owner.calls.clear();
    Press(QPoint(480, 100));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"empty"}));
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
}

TEST_F(GridMouseTest, ASelectedEventMovesByWholeCellsAndAcrossColumns)
{
    const EventInstance review = AddEvent(0, 9 * kHour, 10 * kHour);
    const QPoint middle = At(0, 9 * kHour + 1800);
    // The first press selects; released within a click's jitter it moves
    // nothing.
    Press(middle);
    EXPECT_EQ(grid.GetSelectedEvent(), review);
    // A few pixels of movement still count as a click: neither a move nor a done follows, and the
    // capture is given back.
    Move(middle + QPoint(2, 3));
    Release(middle + QPoint(2, 3));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked"}));
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // The second drags it: one cell down and a column right.
    owner.calls.clear();
    Press(middle);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kMove);
    EXPECT_EQ(grid.GetCursor(), IDC_SIZEALL);
    Move(middle + QPoint(0, 40));
    Move(At(1, 10 * kHour + 60));
    GridCell first;
    GridCell last;
    ASSERT_TRUE(grid.GetTrackedRange(first, last));
    if (const char* folder = std::getenv("QUENDRA_SCREENSHOTS"))
        grid.GetImage().save(QString::fromStdString(std::string(folder) + "/grid-move-feedback.png"));
    // The mouse went down by 31 minutes, which takes the box's top from 9:00 to about 9:31, and
    // the nearest row starts at 9:30.
    EXPECT_EQ(first, (GridCell{1, 9 * kHour + 1800}));
    Release(At(1, 10 * kHour + 60));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 1800 1800 0>1", "done 001"}));

    // Dropped where it started: nothing to report.
    owner.calls.clear();
    Press(middle);
    // Ten pixels are less than half a row of 48, so the box snaps back to 9:00: done still reports
    // the finished drag, but no move comes before it.
    Move(middle + QPoint(0, 10));
    Release(middle + QPoint(0, 10));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "done 001"}));
}

// A milestone in the column's last minute is drawn over the last cell,
// reaching back from the column's end: moved, it lands where its box was
// dropped; taken to another column at the same height it keeps its time.
TEST_F(GridMouseTest, ABoxReachingBackFromTheColumnsEndLandsWhereItIsDropped)
{
    AddEvent(0, 17 * kHour + 59 * 60, 17 * kHour + 59 * 60);
    // The press is at 17:40, earlier than the event itself, yet inside its box from 17:30 to
    // 18:00.
    const QPoint inBox = At(0, 17 * kHour + 40 * 60);
    Press(inBox);
    Release(inBox);
    owner.calls.clear();
    Press(inBox);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kMove);
    const QPoint cellAbove = At(0, 17 * kHour + 10 * 60);
    Move(cellAbove);
    GridCell first;
    GridCell last;
    ASSERT_TRUE(grid.GetTrackedRange(first, last));
    EXPECT_EQ(first, (GridCell{0, 17 * kHour}));
    Release(cellAbove);
    // The box's top goes from 17:30 to 17:00, but the delta counts from the event's own time:
    // 17:59 to 17:00 is 59 minutes, or 3540 s.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move -3540 -3540 0>0", "done 001"}));

    owner.calls.clear();
    Press(inBox);
    Move(At(1, 17 * kHour + 40 * 60));
    Release(At(1, 17 * kHour + 40 * 60));
    // The height did not change, so the time must not either; taking the cell's start here would
    // pull the event from 17:59 to 17:30.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 0 0 0>1", "done 001"}));
}

TEST_F(GridMouseTest, APressThatSelectsAnEventAlsoDragsIt)
{
    // Not selected before: the same press moves it, or resizes it at an edge.
    AddEvent(0, 9 * kHour, 10 * kHour);
    const QPoint middle = At(0, 9 * kHour + 1800);
    Press(middle);
    Move(At(1, 10 * kHour + 1800));
    Release(At(1, 10 * kHour + 1800));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 3600 3600 0>1", "done 001"}));

    grid.ClearSelection();
    owner.calls.clear();
    const QPoint bottom = At(0, 10 * kHour) - QPoint(0, 2);
    Press(bottom);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kResize);
    // No move comes first: the release position alone has to settle the new end.
    Release(At(0, 11 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 0 3600 0>0", "done 001"}));

    // Without change rights the first press only selects.
    grid.ClearSelection();
    owner.calls.clear();
    AddEvent(2, 9 * kHour, 10 * kHour, false);
    Press(At(2, 9 * kHour + 1800));
    // A second press on such an event starts a held operation; the press that selects it starts
    // none, and the release elsewhere adds nothing to the calls.
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    Release(At(1, 12 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked"}));
}

// Column 2 is the one CMouseGrid::MoveRect refuses. The cursor follows that answer at each move,
// so it must also turn back once the box is over an allowed column.
TEST_F(GridMouseTest, ThePlaceTheGridRefusesShowsTheNoCursor)
{
    AddEvent(0, 9 * kHour, 10 * kHour);
    const QPoint middle = At(0, 9 * kHour + 1800);
    Press(middle);
    Release(middle);
    Press(middle);
    Move(At(2, 9 * kHour + 1800));
    EXPECT_EQ(grid.GetCursor(), IDC_NO);
    Move(At(1, 9 * kHour + 1800));
    EXPECT_EQ(grid.GetCursor(), IDC_SIZEALL);
}

TEST_F(GridMouseTest, AnEdgeResizesToWholeCellsAndOnlyThatEdgeMoves)
{
    AddEvent(0, 9 * kHour, 10 * kHour);
    const QPoint bottom = At(0, 10 * kHour) - QPoint(0, 2);
    Press(bottom);
    Release(bottom);
    owner.calls.clear();
    Press(bottom);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kResize);
    EXPECT_EQ(grid.GetCursor(), IDC_SIZENS);
    // 100 s past 11:00 is well under half a cell, so the end snaps to 11:00, and the start delta
    // stays 0.
    Move(At(0, 11 * kHour + 100));
    Release(At(0, 11 * kHour + 100));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 0 3600 0>0", "done 001"}));

    // The top edge cannot pass the bottom: it stops a cell before it.
    owner.calls.clear();
    const QPoint top = At(0, 9 * kHour) + QPoint(0, 2);
    Press(top);
    // Dragged to 12:00, past the end at 10:00, the start stops at 9:30: one cell is left, and the
    // delta is 1800.
    Move(At(0, 12 * kHour));
    Release(At(0, 12 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked", "move 1800 0 0>0", "done 001"}));
}

TEST_F(GridMouseTest, AnEventWithoutChangeRightsIsHeldAndNothingIsReported)
{
    AddEvent(0, 9 * kHour, 10 * kHour, false);
    const QPoint middle = At(0, 9 * kHour + 1800);
    Press(middle);
    Release(middle);
    owner.calls.clear();
    Press(middle);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kHeld);
    EXPECT_EQ(grid.GetCursor(), IDC_NO);
    Move(At(1, 12 * kHour));
    Release(At(1, 12 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked"}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(GridMouseTest, EscapeOrALostCaptureEndsADragWithoutATraceOrAReport)
{
    AddEvent(0, 9 * kHour, 10 * kHour);
    const QPoint middle = At(0, 9 * kHour + 1800);
    Press(middle);
    Release(middle);
    // The state to come back to, with the event selected. It is a copy, and the comparisons below
    // are exact to the pixel, so a leftover of the drag's outline fails them.
    const QImage selected = Render().copy();
    owner.calls.clear();

    Press(middle);
    Move(At(1, 12 * kHour));
    EXPECT_NE(grid.GetImage(), selected) << "the feedback shows";
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(grid.GetImage(), selected) << "the feedback is gone";
    Release(At(1, 12 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked"}));

    // Another window takes the capture in the middle of a resize.
    owner.calls.clear();
    Press(At(0, 10 * kHour) - QPoint(0, 2));
    Move(At(0, 13 * kHour));
    CWnd other;
    // Taking the capture ends the grid's operation at once, without a mouse event sent to the
    // grid.
    other.SetCapture();
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetImage(), selected);
    Release(At(0, 13 * kHour));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked"}));
    CWnd::ReleaseCapture();

    // An unfinished range selection goes with its drag.
    owner.calls.clear();
    Press(At(1, 14 * kHour));
    Move(At(2, 15 * kHour));
    QTest::keyClick(&grid, Qt::Key_Escape);
    // The half-made range is dropped whole, and not even a done is reported.
    EXPECT_EQ(grid.GetSelectedRange(), CellRange{});
    Release(At(2, 15 * kHour));
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(GridMouseTest, ASelectionDraggedBelowTheWindowScrollsOnTheTimerAndGrows)
{
    Press(At(0, 9 * kHour));
    // The cursor rests 20 pixels below the client area and no further move is sent, so the
    // scrolling that follows comes from the timer.
    const QPoint below(60, grid.GetClientRect().bottom + 20);
    Move(below);
    const int32_t before = grid.GetScrollPos(SB_VERT);
    const int64_t lastBefore = grid.GetSelectedRange().last.time;
    // Two ticks, a line each, however late a loaded machine runs the timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.GetScrollPos(SB_VERT) >= before + 2 * 48; }, 10000))
        << grid.GetScrollPos(SB_VERT) << " from " << before;
    // The range has to follow the cells that scroll under the resting cursor, not stay at the cell
    // of the last move.
    EXPECT_GT(grid.GetSelectedRange().last.time, lastBefore);
    Release(below);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"done 000"}));
    // With the operation gone the timer stops scrolling.
    const int32_t after = grid.GetScrollPos(SB_VERT);
    // Gives a timer that was left running time to scroll again before the positions are compared.
    QTest::qWait(250);
    EXPECT_EQ(grid.GetScrollPos(SB_VERT), after);
}

}  // namespace
