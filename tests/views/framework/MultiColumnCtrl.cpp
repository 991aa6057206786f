/*
 * Checks a grid of time columns from its arithmetic up to its pixels. Geometry functions are
 * called directly; the other tests fill grids with columns and events from an event book, render
 * them, and compare boxes, colours and recorded owner calls. Layout works in hundredths of an
 * inch, negative downwards, and DeviceOf converts to pixels for sampling. Events carry absolute
 * seconds, while the shown range and selections use times of day. A paint lays the events out, so
 * tests render before they ask for boxes. Later tests compare a grid that paints straight onto its
 * window with one that keeps an image.
 */
#include "views/framework/MultiColumnCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "res/images/ProgramImages.h"
#include "settings/Settings.h"
#include "tests/support/QtApp.h"
#include "tests/views/framework/support/EventBook.h"
#include "tests/views/framework/support/PlainGrid.h"
#include "views/framework/EventIcons.h"
#include "views/framework/TableHeadCtrl.h"
#include "views/framework/TimeAxis.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/TimeBar.h"
#include "views/framework/ViewData.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kGridDay = 86400 * 20000;  // a Thursday

// Gives absolute seconds, as events need them; the grid's range and selections take times of day
// without the day, so the two must not be mixed.
int64_t GridAt(int hour, int minute = 0)
{
    return kGridDay + hour * kHour + minute * 60;
}

// One report to the owner. The numbers mean what the recording method puts there and stay 0 where
// it has none, so the defaulted comparison checks a whole call at once.
struct GridOwnerCall {
    std::string what;
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const GridOwnerCall&) const = default;
};

class CRecordingOwner : public IColumnGridOwner, public CBlockedEventsList::IOwner {
public:
    void OnGridSelectionStarted() override { calls.push_back({"started"}); }
    void OnGridSelectionDone(bool right, bool shift, bool change) override
    {
        // Packs the flags into one number: right counts 4, shift 2 and change 1, so a right button
        // release with Shift gives 6.
        calls.push_back({"done", right * 4 + shift * 2 + change});
    }
    void OnGridEventClicked(const EventInstance& instance) override { calls.push_back({"clicked", instance.eventID}); }
    void OnGridEmptyDoubleClick() override { calls.push_back({"emptyDoubleClick"}); }
    void OnEventDoubleClick(const EventInstance& instance, int32_t hit) override
    {
        calls.push_back({"doubleClick", instance.eventID, hit});
    }
    // Keeps the start delta only; the end delta and the columns are not recorded.
    void MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t, int32_t, int32_t) override
    {
        calls.push_back({"move", instance.eventID, startDelta});
    }
    void OnGridScrolled(int32_t x, int32_t y) override { calls.push_back({"scrolled", x, y}); }
    void ShowHoverTime(int64_t time) override { hover = time; }
    // Kept apart from calls, so that blocks changing while events are added don't disturb tests
    // that look at the last call.
    void BlockChanged(CBlockedEventsList*, const TimeRange& range, const TimeRange*) override
    {
        blockChanges.push_back({"block", range.start.value, range.end.value});
    }

    std::vector<GridOwnerCall> calls;
    std::vector<GridOwnerCall> blockChanges;
    // Starts at -1, since 0 is a value the grid itself reports, as it does for a mouse move over
    // an empty grid.
    int64_t hover = -1;
};

// A grid of columns of a day, 8:00 to 18:00 in half hours, 0.5 inch a cell.
class MultiColumnGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramImages();
        ResetEventIconBitmaps();
        // The window of 1000 pixels holds the 960 of the whole range, so tests see each row
        // without scrolling unless they choose a smaller size.
        grid.resize(400, 1000);
        grid.SetTimeIncrement(1800);
        grid.SetTimeRange(8 * kHour, 18 * kHour);
        grid.SetColumnHeight(-1000);
        LOGFONT font;
        // A negative height asks for the height of the characters rather than of the whole cell.
        font.lfHeight = -11;
        font.lfWeight = 400;
        font.SetFaceName("Arial");
        gridFont.CreateFontIndirect(font);
        grid.SetFont(gridFont);
    }

    // Appends a column at the right. The grid takes ownership, so the returned reference is good
    // only until the column is removed.
    CScheduleColumn& AddColumn(int32_t width, int64_t day = kGridDay)
    {
        auto column = std::make_unique<CScheduleColumnOnScreen>(&grid, day, false, data);
        column->GetFieldOptions().eventFlags = "11010000";  // start, end, title
        // Taken before the move, after which the local pointer is empty; the object itself stays
        // where it is.
        CScheduleColumn& added = *column;
        grid.InsertColumn(grid.GetColumnCount(), std::move(column));
        grid.SetColumnWidth(grid.GetColumnCount() - 1, width);
        return added;
    }

    // The book keeps the event, and the column gets an instance that refers to it, so a test can
    // still change the event through book.Get before the paint.
    EventInstance AddEvent(CScheduleColumn& column, const std::string& title, int64_t start, int64_t end,
                           bool contents = true)
    {
        const EventInstance instance = CEventBook::Instance(book.Add(title, start, end));
        CAllFlags flags(contents);
        column.AddEvent(instance, flags);
        return instance;
    }

    const QImage& Render()
    {
        // Marks everything for redrawing first. GetImage without this shows what the grid has
        // drawn on its own so far, and several tests depend on the difference.
        grid.Invalidate(true);
        return grid.GetImage();
    }

    QApplication& app = TestQtApp();
    CEventBook book;
    DayViewData data;
    CRecordingOwner owner;
    CFont gridFont;
    CPlainGrid grid{&owner, &owner};
};

// The device rectangle of a logical one in the grid's window.
CRect DeviceOf(const CMultiColumnCtrl& grid, CRect logical)
{
    // One pixel is enough: the context is needed for its mapping, and nothing is drawn.
    QImage probe(1, 1, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SetMapMode(MM_LOENGLISH);
    POINT origin = grid.GetOrigin();
    // The origin is converted before it is set, because SetViewportOrg takes device units and
    // shifts each later conversion.
    dc.LPtoDP(&origin, 1);
    dc.SetViewportOrg(origin.x, origin.y);
    // With the grid not scrolled, a box from -100 to -200 becomes 96 to 192, at 96 pixels an inch.
    dc.LPtoDP(&logical);
    logical.NormalizeRect();
    return logical;
}

COLORREF PixelAt(const QImage& image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

// Cells are 50 units high, 1000 over 20 half hours. The columns start at 0, 100, 150 and 150, so x
// 150 belongs to the last one, the one before it having no width. A point outside is still given
// the nearest cell, and only the return value says that it missed.
TEST(ColumnGridGeometryTest, PointsFindTheirCellOrAreClampedIntoTheGrid)
{
    ColumnGridGeometry geometry;
    geometry.widths = {100, 50, 0, 80};
    geometry.start = 8 * kHour;
    geometry.end = 18 * kHour;
    geometry.height = -1000;
    struct Case {
        POINT point;
        bool inside;
        GridCell cell;
        POINT relative;
    };
    const Case cases[] = {
        {{10, -10}, true, {0, 8 * kHour}, {10, -10}},
        {{120, -250}, true, {1, 8 * kHour + 5 * 1800}, {20, -250}},
        {{150, -49}, true, {3, 8 * kHour}, {0, -49}},  // the empty column is passed over
        {{229, -999}, true, {3, 17 * kHour + 1800}, {79, -999}},
        {{230, -500}, false, {3, 13 * kHour}, {80, -500}},  // right of the last column
        {{-5, 20}, false, {0, 8 * kHour}, {0, 0}},          // above the range, left of the first column
        {{40, -1400}, false, {0, 17 * kHour + 1800}, {40, -1000}},  // below the last cell
    };
    for (const Case& c : cases) {
        // PointToCell writes the position relative to the column into its argument, so each case
        // passes a copy.
        POINT point = c.point;
        GridCell cell;
        EXPECT_EQ(geometry.PointToCell(point, cell), c.inside) << c.point.x << "," << c.point.y;
        EXPECT_EQ(cell, c.cell) << c.point.x << "," << c.point.y;
        EXPECT_EQ(point, c.relative) << c.point.x << "," << c.point.y;
    }

    ColumnGridGeometry empty = geometry;
    empty.widths.clear();
    POINT point{10, -10};
    GridCell cell;
    EXPECT_FALSE(empty.PointToCell(point, cell));
    // Without columns there is no nearest cell to fall back on, and -1 marks that.
    EXPECT_EQ(cell.column, -1);

    // No cells (an empty range), no height: cell 0, no division by zero.
    ColumnGridGeometry flat = geometry;
    flat.end = flat.start;
    flat.height = 0;
    point = POINT{10, 0};
    EXPECT_TRUE(flat.PointToCell(point, cell));
    EXPECT_EQ(cell, (GridCell{0, 8 * kHour}));
}

// Totals are summed in 64 bits and kept within the 32-bit coordinates.
TEST(ColumnGridGeometryTest, HugeWidthsAddUpWithoutWrapping)
{
    ColumnGridGeometry geometry;
    // Two such widths come to twice the limit, where a 32-bit sum would overflow. The left of
    // column 1 still fits exactly; the total has to stop at INT32_MAX.
    geometry.widths = {INT32_MAX, INT32_MAX};
    EXPECT_EQ(geometry.TotalWidth(), INT32_MAX);
    EXPECT_EQ(geometry.ColumnLeft(1), INT32_MAX);
    RowGridGeometry rows;
    rows.heights = {INT32_MAX, INT32_MAX, 5};
    EXPECT_EQ(rows.TotalHeight(), INT32_MAX);
    // Row 2 starts after two rows that together exceed the limit, so its top is capped like the
    // total.
    EXPECT_EQ(rows.RowTop(2), INT32_MAX);
}

TEST(ColumnGridGeometryTest, SelectionsNormaliseAndRangesRoundUpToWholeCells)
{
    // The corners come in any order and are sorted by column and by time separately. The later one
    // then moves on by a column and an increment, since the end is exclusive: from column 2 at
    // 10:00 to column 0 at 9:00 the range ends at column 3, 10:30.
    EXPECT_EQ(NormalizeSelection({2, 10 * kHour}, {0, 9 * kHour}, 1800, 18 * kHour),
              (CellRange{{0, 9 * kHour}, {3, 10 * kHour + 1800}}));
    EXPECT_EQ(NormalizeSelection({1, 17 * kHour + 1800}, {1, 17 * kHour + 1800}, 1800, 18 * kHour),
              (CellRange{{1, 17 * kHour + 1800}, {2, 18 * kHour}}));
    // Cells are counted from the start of the range: 9 hours 10 minutes are a little over 18 half
    // hours, rounded up to 19, which end at 17:30.
    EXPECT_EQ(RoundUpToIncrement(8 * kHour, 17 * kHour + 600, 1800), 17 * kHour + 1800);
    EXPECT_EQ(RoundUpToIncrement(8 * kHour, 17 * kHour + 600, 3600), 18 * kHour);
    // An increment of 0 leaves the end alone instead of dividing by it.
    EXPECT_EQ(RoundUpToIncrement(8 * kHour, 17 * kHour, 0), 17 * kHour);

    const RECT area{0, 0, 300, -1000};
    EXPECT_EQ(ColumnGridGeometry::ClampPoint({-4, 30}, area, -1000), (POINT{0, 0}));
    // Down is negative, so -1200 lies below the area and comes back to -1000, as 400 comes back to
    // 300 across.
    EXPECT_EQ(ColumnGridGeometry::ClampPoint({400, -1200}, area, -1000), (POINT{300, -1000}));
    EXPECT_EQ(ColumnGridGeometry::ClampPoint({20, -20}, area, -1000), (POINT{20, -20}));
}

TEST(ColumnGridGeometryTest, AMovedColumnTakesItsNameEntryAlong)
{
    const auto names = [](const std::vector<ViewNameColumn>& list) {
        std::string text;
        for (const ViewNameColumn& entry : list)
            text += entry.name;
        return text;
    };
    std::vector<ViewNameColumn> list(3);
    list[0].name = "a";
    list[1].name = "b";
    list[2].name = "c";
    // The entry leaves its place, those after it close up, and it goes in again at the new index:
    // "a" moved from 0 to 2 gives "bca".
    MoveNameColumn(list, 0, 2);
    EXPECT_EQ(names(list), "bca");
    MoveNameColumn(list, 2, 0);
    EXPECT_EQ(names(list), "abc");
    // An index outside the list, such as 3 for three entries or -1, changes nothing.
    MoveNameColumn(list, 1, 3);
    MoveNameColumn(list, -1, 0);
    EXPECT_EQ(names(list), "abc");
}

TEST(EventBoxGeometryTest, BoxesTakeTheirLanesAndTheVisiblePartOfTheirTime)
{
    // 7:00 to 9:00 in a range from 8:00: an hour is 100 units, so the visible part runs from 0 to
    // -100 and the cut at the start is flagged. The middle one of three lanes in 300 units is 100
    // to 200.
    const EventInstance morning(1, false, TimeRange(CDateTime(GridAt(7)), CDateTime(GridAt(9))));
    EventBoxGeometry box = LayOutEventBox(morning, kGridDay, 8 * kHour, 18 * kHour, -1000, 300, 1, 1, 3);
    EXPECT_EQ(box.rect, CRect(100, 0, 200, -100));
    EXPECT_TRUE(box.startCut);
    EXPECT_FALSE(box.endCut);
    EXPECT_TRUE(box.drawable);

    // A box near the end of the day, spanning two of three lanes.
    const EventInstance evening(2, false, TimeRange(CDateTime(GridAt(17, 30)), CDateTime(GridAt(19))));
    // 301 units don't divide by three: the left edge is truncated to 100, while the right edge, at
    // the end of the last lane, is the full 301, so no strip stays uncovered.
    box = LayOutEventBox(evening, kGridDay, 8 * kHour, 18 * kHour, -1000, 301, 1, 2, 3);
    EXPECT_EQ(box.rect, CRect(100, -950, 301, -1000));
    EXPECT_TRUE(box.endCut);
    EXPECT_TRUE(box.drawable);

    // Wholly outside the range: no extent, nothing to draw.
    const EventInstance night(3, false, TimeRange(CDateTime(GridAt(19)), CDateTime(GridAt(20))));
    EXPECT_FALSE(LayOutEventBox(night, kGridDay, 8 * kHour, 18 * kHour, -1000, 300, 0, 1, 1).drawable);
    // Times of a few seconds still map to a position, not to 0.
    const EventInstance brief(4, false, TimeRange(CDateTime(GridAt(8, 1)), CDateTime(GridAt(8, 2))));
    // 8:01 is 60 of 36000 seconds, or 1.67 of 1000 units, truncated to 1. Dividing the whole
    // seconds before multiplying would give 0.
    EXPECT_EQ(LayOutEventBox(brief, kGridDay, 8 * kHour, 18 * kHour, -1000, 300, 0, 1, 1).rect.top, -1);
    // Printed pages cut a column at their earliest and latest times.
    box = LayOutEventBox(morning, kGridDay, 0, 24 * kHour, -2400, 100, 0, 1, 0, 0, 8 * kHour + 1800);
    // At 100 units an hour the event from 7:00 to 9:00 shows only from 8:30, which is -850, to its
    // end at -900.
    EXPECT_EQ(box.rect, CRect(0, -850, 100, -900));
}

TEST_F(MultiColumnGridTest, TheIncrementRoundsTheRangeEndAndSelectionsExcludeEachOther)
{
    // 17:10 is not a whole number of half hours from 8:00, so the end goes to 17:30; the longer
    // increment set next takes it on to 18:00.
    grid.SetTimeRange(8 * kHour, 17 * kHour + 600);
    EXPECT_EQ(grid.GetEnd(), 17 * kHour + 1800);
    grid.SetTimeIncrement(3600);
    EXPECT_EQ(grid.GetEnd(), 18 * kHour);
    grid.SetTimeIncrement(1800);

    CScheduleColumn& column = AddColumn(100);
    AddColumn(100);
    const EventInstance meeting = AddEvent(column, "Meeting", GridAt(9), GridAt(10));
    Render();

    GridSelection selection;
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    // Selecting a time takes it in each column: there are two, so the exclusive end column is 2.
    grid.SelectTime(9 * kHour, 3600);
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kTimeRange);
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{0, 9 * kHour}, {2, 10 * kHour}}));

    // Selecting the event takes the range highlight away first.
    const QImage before = Render().copy();
    grid.SetSelection(meeting);
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kEvent);
    EXPECT_EQ(selection.instance, meeting);
    // The neighbouring column holds no event, so what changes in its pixels is the range
    // highlight.
    const CRect otherColumn = DeviceOf(grid, CRect(100, -100, 200, -200));
    const QPoint inOther(otherColumn.left + 20, otherColumn.top + 20);
    // The image is read without a new Invalidate: the highlight must be gone at once, and the next
    // line checks that a full repaint agrees.
    EXPECT_NE(before.pixelColor(inOther), grid.GetImage().pixelColor(inOther));
    EXPECT_EQ(grid.GetImage().pixelColor(inOther), Render().pixelColor(inOther));

    // Removing the selected event has to take the selection with it, or the grid would go on
    // naming an event its columns no longer hold.
    grid.RemoveEvent(meeting.eventID);
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    EXPECT_EQ(column.GetCount(), 0u);
}

// The laid-out boxes of a column's events, in block order.
std::vector<CRect> ColumnBoxesOf(CScheduleColumn& column)
{
    // Collects boxes in logical units, relative to their column; callers add the column's left
    // edge before they convert to pixels.
    struct Boxes : CScheduleColumn::CEventsReceiver {
        std::vector<CRect> boxes;
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            boxes.push_back(box);
        }
    } boxes;
    column.EnumEventRects(boxes);
    return boxes.boxes;
}

TEST_F(MultiColumnGridTest, PaintedBoxesLieWhereTheLayoutPutThem)
{
    CScheduleColumn& column = AddColumn(300);
    const int32_t blue = book.AddLabel("Blue", 60, 90, 220);
    const EventInstance first = AddEvent(column, "First", GridAt(9), GridAt(11));
    AddEvent(column, "Second", GridAt(10), GridAt(12));
    // The label is set after the event went into the column but before the first paint, so the
    // colour must not be fixed at the time of adding.
    book.Get(first.eventID).SetLabelID(blue);
    const QImage& image = Render();

    const std::vector<CRect> rects = ColumnBoxesOf(column);
    ASSERT_EQ(rects.size(), 2u);
    // The two events share the hour from 10:00 to 11:00, so each gets half of the 300 units, and
    // keeps that half for its whole length.
    EXPECT_EQ(rects[0], CRect(0, -100, 150, -300));
    EXPECT_EQ(rects[1], CRect(150, -200, 300, -400));

    const CRect firstBox = DeviceOf(grid, rects[0]);
    const CRect secondBox = DeviceOf(grid, rects[1]);
    // Sampled a few pixels in from a lower corner, where the fill shows rather than a frame or
    // text.
    EXPECT_EQ(PixelAt(image, firstBox.left + 3, firstBox.bottom - 3), MakeColorRef(60, 90, 220));
    EXPECT_EQ(PixelAt(image, secondBox.right - 4, secondBox.bottom - 3),
              static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
    // Outside the boxes the grid is white; outside the columns, workspace.
    EXPECT_EQ(PixelAt(image, secondBox.left + 5, firstBox.top + 5), GetSysColor(COLOR_WINDOW));
    const CRect total = DeviceOf(grid, grid.GetTotalRect());
    EXPECT_EQ(PixelAt(image, total.right + 5, 10), GetSysColor(COLOR_APPWORKSPACE));
    EXPECT_EQ(PixelAt(image, 10, total.bottom + 5), GetSysColor(COLOR_APPWORKSPACE));
}

TEST_F(MultiColumnGridTest, BoxesAtBothEndsOfTheDayKeepTheirSide)
{
    CScheduleColumn& column = AddColumn(200);
    AddEvent(column, "Early", GridAt(7), GridAt(8, 30));
    AddEvent(column, "Late", GridAt(17, 30), GridAt(20));
    // Overlaps the late event from 19:00 to 20:00: out of sight, but enough to put both in one
    // block of two lanes.
    AddEvent(column, "Night", GridAt(19), GridAt(21));
    const QImage& image = Render();

    const CRect early = DeviceOf(grid, CRect(0, 0, 200, -50));
    const CRect late = DeviceOf(grid, CRect(0, -950, 200, -1000));
    const COLORREF fill = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    EXPECT_EQ(PixelAt(image, early.right - 4, early.bottom - 3), fill);
    // The late box shares its block with the night: the left lane of two.
    EXPECT_EQ(PixelAt(image, late.left + 4, late.bottom - 3), fill);
    EXPECT_EQ(PixelAt(image, late.left + 4, late.top - 6), GetSysColor(COLOR_WINDOW));
    // The right lane belongs to the night event, which has nothing to show here, and the late box
    // does not grow into it.
    EXPECT_EQ(PixelAt(image, late.right - 4, late.bottom - 3), GetSysColor(COLOR_WINDOW));

    struct Count : CScheduleColumn::CEventsReceiver {
        int formatted = 0;
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            // On this downward axis a box's bottom is less than its top, and IsRectEmpty is true
            // for each such box. The comparison of top and bottom is what singles out a box
            // without height.
            formatted += CRect(box).IsRectEmpty() && box.top == box.bottom ? 0 : 1;
        }
    } count;
    column.EnumEventRects(count);
    EXPECT_EQ(count.formatted, 2);  // the night lies outside the range
}

// An event of no length takes a cell; in the column's last cell its box
// would be cut at the column's end, to a sliver or nothing: there it takes
// the last cell's room. Elsewhere its box starts at its time.
TEST_F(MultiColumnGridTest, AnEventOfNoLengthInTheLastCellTakesThatCellsRoom)
{
    struct Case {
        const char* title;
        int64_t at;
        int64_t top;  // times of the box's ends
        int64_t bottom;
    };
    const Case cases[] = {
        {"at the last minute", GridAt(17, 59), GridAt(17, 30), GridAt(18)},
        {"ten minutes before the end", GridAt(17, 50), GridAt(17, 30), GridAt(18)},
        {"at the last cell's start", GridAt(17, 30), GridAt(17, 30), GridAt(18)},
        {"in the cell before", GridAt(17, 29), GridAt(17, 29), GridAt(17, 59)},
        {"at the first moment", GridAt(8), GridAt(8), GridAt(8, 30)},
    };
    std::vector<CScheduleColumn*> columns;
    for (const Case& c : cases) {
        // Each case has a column to itself, so no event shares a block with another and each box
        // has the whole width.
        columns.push_back(&AddColumn(60));
        AddEvent(*columns.back(), c.title, c.at, c.at);
    }
    const QImage& image = Render();
    const COLORREF fill = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        const std::vector<CRect> boxes = ColumnBoxesOf(*columns[i]);
        ASSERT_EQ(boxes.size(), 1u);
        const CRect box = boxes.front();
        // TimeToY takes a time of day, so the day is taken off the absolute time first.
        EXPECT_EQ(box.top, columns[i]->TimeToY(c.top - kGridDay));
        EXPECT_EQ(box.bottom, columns[i]->TimeToY(c.bottom - kGridDay));
        // Painted where it was laid out.
        const auto left = static_cast<int32_t>(60 * i);
        const CRect device = DeviceOf(grid, CRect(left + box.left, box.top, left + box.right, box.bottom));
        EXPECT_EQ(PixelAt(image, (device.left + device.right) / 2, (device.top + device.bottom) / 2), fill);
    }
}

// A box that takes the last cell's room must not cover an event that ends
// in that cell before the box's own time: the two are not blocked together,
// so each has the column's whole width.
TEST_F(MultiColumnGridTest, ALastCellBoxLeavesAnEarlierEventInThatCellUncovered)
{
    struct Case {
        const char* title;
        int64_t earlierFrom;
        int64_t earlierTo;
        int64_t lateFrom;
        int64_t lateTo;
    };
    const Case cases[] = {
        {"of no length at the last minute", GridAt(17), GridAt(17, 45), GridAt(17, 59), GridAt(17, 59)},
        {"of no length after one of no length", GridAt(17, 40), GridAt(17, 40), GridAt(17, 50), GridAt(17, 50)},
        {"running past the end", GridAt(17, 15), GridAt(17, 40), GridAt(17, 50), GridAt(19)},
    };
    std::vector<CScheduleColumn*> columns;
    for (const Case& c : cases) {
        columns.push_back(&AddColumn(60));
        AddEvent(*columns.back(), "Earlier", c.earlierFrom, c.earlierTo);
        // The late event starts after the earlier one has ended, so only its enlarged box could
        // make them meet: an event at 17:59 drawn from 17:30 would cover one that ends at 17:45.
        AddEvent(*columns.back(), "Late", c.lateFrom, c.lateTo);
    }
    Render();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        const std::vector<CRect> boxes = ColumnBoxesOf(*columns[i]);
        ASSERT_EQ(boxes.size(), 2u);
        CRect a = boxes[0];
        CRect b = boxes[1];
        // IntersectRect works on rectangles with top less than bottom. Left as they are, boxes
        // that run down count as empty, and an overlap would never be found.
        a.NormalizeRect();
        b.NormalizeRect();
        CRect both;
        EXPECT_FALSE(both.IntersectRect(a, b)) << "boxes overlap: " << a.top << ".." << a.bottom << " and "
                                                 << b.top << ".." << b.bottom;
    }
}

// However short, an event keeps a box a few pixels high with its fill in
// sight, and short events close together stand side by side rather than over
// each other: in cells of each size, each cell a line of text high as in the
// views, where a minute is a fraction of a pixel.
TEST_F(MultiColumnGridTest, ShortEventsKeepABoxOfTheirOwnInCellsOfEachSize)
{
    struct Case {
        const char* title;
        std::vector<std::pair<int64_t, int64_t>> events;
    };
    const int64_t ten = GridAt(10);
    const Case cases[] = {
        {"a minute at 10:00", {{ten, ten + 60}}},
        {"a minute at each quarter's end",
         {{ten - 60, ten}, {ten + 840, ten + 900}, {ten + 1740, ten + 1800}, {ten + 3540, ten + 3600}}},
        {"minutes one after the other", {{ten, ten + 60}, {ten + 60, ten + 120}, {ten + 120, ten + 180}}},
        {"a minute with two of no length", {{ten, ten + 60}, {ten, ten}, {ten + 60, ten + 60}}},
        {"seconds", {{ten, ten + 1}, {ten + 1, ten + 2}}},
        {"the last two minutes", {{GridAt(17, 58), GridAt(17, 59)}, {GridAt(17, 59), GridAt(18)}}},
        {"a minute into the first", {{GridAt(7, 59), GridAt(8, 1)}, {GridAt(8), GridAt(8, 1)}}},
        {"between two long events", {{GridAt(9), ten}, {ten, ten + 60}, {ten + 60, GridAt(11)}}},
    };
    grid.resize(1000, 820);
    const int32_t width = 120;
    std::vector<CScheduleColumn*> columns;
    for (const Case& c : cases) {
        columns.push_back(&AddColumn(width));
        // No field is switched on, so no text lies over the middle of a box, where the fill is
        // sampled.
        columns.back()->GetFieldOptions().eventFlags = "00000000";
        for (const auto& [start, end] : c.events)
            AddEvent(*columns.back(), c.title, start, end);
    }
    const COLORREF fill = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    for (const int32_t increment : {900, 1800, 3600}) {
        SCOPED_TRACE("cells of " + std::to_string(increment / 60) + " minutes");
        grid.SetTimeIncrement(increment);
        // Each cell is 20 units high whatever its length: 40 quarters make -800, 20 half hours
        // -400 and 10 hours -200, where a minute is a third of a unit.
        grid.SetColumnHeight(-20 * static_cast<int32_t>(10 * kHour / increment));
        const QImage& image = Render();
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].title);
            std::vector<CRect> boxes = ColumnBoxesOf(*columns[i]);
            // Each event has to come back with a box, even the one that runs only a minute into
            // the shown hours.
            ASSERT_EQ(boxes.size(), cases[i].events.size());
            const auto left = static_cast<int32_t>(width * i);
            for (size_t a = 0; a < boxes.size(); ++a) {
                const CRect& box = boxes[a];
                const CRect device = DeviceOf(grid, CRect(left + box.left, box.top, left + box.right, box.bottom));
                EXPECT_GE(device.Height(), kLeastEventBoxPixels) << "box " << a;
                EXPECT_EQ(PixelAt(image, (device.left + device.right) / 2, (device.top + device.bottom) / 2), fill)
                    << "box " << a << " at " << device.top << ".." << device.bottom;
                CRect normal = box;
                normal.NormalizeRect();
                // Compares a box with those before it, so each pair in a column is tested once.
                for (size_t b = 0; b < a; ++b) {
                    CRect other = boxes[b];
                    other.NormalizeRect();
                    CRect both;
                    EXPECT_FALSE(both.IntersectRect(normal, other)) << "boxes " << b << " and " << a << " overlap";
                }
            }
        }
    }

    // A minute that ends before the shown hours has no box in them.
    CScheduleColumn& early = AddColumn(width);
    AddEvent(early, "Early", GridAt(7, 58), GridAt(7, 59));
    AddEvent(early, "At the start", GridAt(7, 59), GridAt(8));
    Render();
    // Both events end at or before 8:00. The least height is for what the shown hours contain, so
    // these must stay without height rather than appear as slivers at the top.
    for (const CRect& box : ColumnBoxesOf(early))
        EXPECT_EQ(box.Height(), 0) << box.top << ".." << box.bottom;
}

// Law: a minute's box is at least the least height in pixels at any minute
// of the shown hours, in cells of each size a line of text or more high.
TEST_F(MultiColumnGridTest, AMinutesBoxKeepsTheLeastHeightAtEveryMinute)
{
    grid.resize(1000, 820);
    const int32_t width = 30;
    std::vector<CScheduleColumn*> columns;
    // A column holds the minute at its offset and the one half an hour later in each hour, so the
    // thirty columns together cover all 600 minutes of the range, 20 in each.
    for (int32_t offset = 0; offset < 30; ++offset) {
        columns.push_back(&AddColumn(width));
        columns.back()->GetFieldOptions().eventFlags = "00000000";
        for (int64_t start = GridAt(8) + offset * 60; start < GridAt(18); start += 1800)
            AddEvent(*columns.back(), "Minute", start, start + 60);
    }
    for (const int32_t increment : {900, 1800, 3600}) {
        for (int32_t cell = 13; cell <= 60; ++cell) {
            grid.SetTimeIncrement(increment);
            // With 13 to 60 units a cell the column height runs from -130 for ten one-hour cells
            // to -2400 for forty quarters.
            grid.SetColumnHeight(-cell * static_cast<int32_t>(10 * kHour / increment));
            Render();
            for (size_t i = 0; i < columns.size(); ++i) {
                const auto left = static_cast<int32_t>(width * i);
                const std::vector<CRect> boxes = ColumnBoxesOf(*columns[i]);
                ASSERT_EQ(boxes.size(), 20u);
                for (const CRect& box : boxes) {
                    const CRect device = DeviceOf(grid, CRect(left + box.left, box.top, left + box.right, box.bottom));
                    // An ASSERT, so that the first box that is too low ends the test instead of
                    // being reported again through thousands of combinations.
                    ASSERT_GE(device.Height(), kLeastEventBoxPixels)
                        << "cells of " << increment / 60 << " minutes, " << cell << " units high; minute at "
                        << box.top << ".." << box.bottom;
                }
            }
        }
    }
}

TEST_F(MultiColumnGridTest, BoxesAreLaidOutOnceAndAgainOnlyAfterAChange)
{
    CScheduleColumn& column = AddColumn(300);
    for (int i = 0; i < 2000; ++i)
        AddEvent(column, "E" + std::to_string(i), GridAt(8) + (i % 20) * 1800, GridAt(8) + (i % 20) * 1800 + 1800 + i % 7 * 60);
    // Set to 0 after the events are added, so only the loads caused by painting are counted.
    book.eventLoads = 0;
    Render();
    EXPECT_EQ(book.eventLoads, 2000);
    Render();
    // The second paint draws the boxes again from the layout the column has kept, without loading
    // an event.
    EXPECT_EQ(book.eventLoads, 2000);
    // Lanes are shares of the column's width, so a new width makes the kept layout useless and
    // each event is loaded once more.
    grid.SetColumnWidth(0, 310);
    Render();
    EXPECT_EQ(book.eventLoads, 4000);
}

// Many names make columns out of sight: they are laid out by the paint that
// scrolls them into sight, and their boxes are then where the layout puts them.
TEST_F(MultiColumnGridTest, AColumnOutOfSightIsLaidOutWhenScrolledIntoSight)
{
    CScheduleColumn& first = AddColumn(300);
    AddColumn(300);
    CScheduleColumn& third = AddColumn(300);
    AddEvent(first, "Seen", GridAt(9), GridAt(10));
    AddEvent(grid.GetColumn(1), "Half seen", GridAt(9), GridAt(10));
    AddEvent(third, "Out of sight", GridAt(9), GridAt(10));
    // The scroll range has to cover the new columns before HScroll can reach the last of them.
    grid.UpdateScrollBars();
    book.eventLoads = 0;
    Render();
    // A column of 300 units is 288 pixels wide: the window of 400 shows the first and part of the
    // second, while the third starts at 576 and is not loaded.
    EXPECT_EQ(book.eventLoads, 2);

    struct Boxes : CScheduleColumn::CEventsReceiver {
        std::vector<CRect> rects;
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            rects.push_back(box);
        }
    };
    grid.HScroll(SB_RIGHT, 0);
    const QImage& image = Render();
    // One more load, for the third column; the layouts of the other two are still valid.
    EXPECT_EQ(book.eventLoads, 3);
    Boxes boxes;
    third.EnumEventRects(boxes);
    ASSERT_EQ(boxes.rects.size(), 1u);
    // 600 is the left edge of the third column, after two of 300, since the boxes are relative to
    // their column.
    const CRect shown = DeviceOf(grid, CRect(600 + boxes.rects[0].left, boxes.rects[0].top,
                                             600 + boxes.rects[0].right, boxes.rects[0].bottom));
    ASSERT_GT(shown.right, 0);
    EXPECT_EQ(PixelAt(image, shown.right - 4, shown.bottom - 3), static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
}

// A new image is not filled before the first paint: the workspace around the
// columns and the columns' fill must cover every pixel of it.
TEST_F(MultiColumnGridTest, TheFirstPaintOfANewSizeCoversEveryPixel)
{
    CScheduleColumn& column = AddColumn(150);
    AddColumn(100);
    AddEvent(column, "Seen", GridAt(9), GridAt(10));
    grid.resize(420, 900);
    {
        // Puts a colour foreign to the grid into the fresh image, so a pixel the paint misses
        // stands out. The context ends with this block, before the grid paints.
        CClientDC dc(&grid);
        dc.FillSolidRect(CRect(0, 0, 420, 900), MakeColorRef(255, 0, 255));
    }
    const QImage& image = Render();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
}

TEST_F(MultiColumnGridTest, FormattingShowsItsMessageWhileItRuns)
{
    // Notes each status text and passes the call on, so the list of messages in the base class
    // still works. Its variable hides the fixture's app within this test.
    struct Recorder : CFakeQuendra {
        using CFakeQuendra::CFakeQuendra;
        void SetStatusMessage(uint32_t key, const std::string* text) override
        {
            // A call without a text is noted as an empty string, so showing the message and taking
            // it away appear as two entries.
            shown.push_back(text != nullptr ? *text : std::string());
            CFakeQuendra::SetStatusMessage(key, text);
        }
        std::vector<std::string> shown;
    } app(&book.names.server);
    CScheduleColumn& column = AddColumn(100);
    AddEvent(column, "One", GridAt(9), GridAt(10));
    Render();
    ASSERT_GE(app.shown.size(), 2u);
    EXPECT_EQ(app.shown[0], "Formatting events ...");
    EXPECT_EQ(app.shown[1], "");
    // After the paint no message may be left standing, and each wait cursor that was begun must
    // have been ended.
    EXPECT_TRUE(app.statusMessages.empty());
    EXPECT_EQ(app.waitCursorDepth, 0);
}

TEST_F(MultiColumnGridTest, ColumnsMoveResizeAndGoTellingTheView)
{
    for (int32_t width : {100, 150, 200})
        AddColumn(width);
    owner.blockChanges.clear();
    // The column goes from index 0 to index 2 and the others move left, so the width of 100 is now
    // last.
    grid.MoveColumn(0, 2);
    EXPECT_EQ(grid.Geometry().widths, (std::vector<int32_t>{150, 200, 100}));
    grid.SetColumnWidth(2, 120);
    EXPECT_EQ(grid.GetTotalRect(), CRect(0, 0, 470, -1000));
    // Both column numbers are included: column 1 starts at 150, and column 2 ends at 470.
    EXPECT_EQ(grid.GetColumnsRect(1, 2), CRect(150, 0, 470, -1000));
    grid.RemoveColumn(1);
    EXPECT_EQ(grid.Geometry().widths, (std::vector<int32_t>{150, 120}));
    grid.RemoveAllColumns();
    EXPECT_EQ(grid.GetColumnCount(), 0);
    // These reports carry the whole shown range as times of day, unlike the one for the added
    // event below, whose block is given in absolute time.
    const GridOwnerCall whole{"block", 8 * kHour, 18 * kHour};
    EXPECT_EQ(owner.blockChanges, (std::vector<GridOwnerCall>{whole, whole}));

    // A block that changes in a column reaches the view as well.
    CScheduleColumn& column = AddColumn(100);
    owner.blockChanges.clear();
    AddEvent(column, "Added", GridAt(9), GridAt(10));
    EXPECT_EQ(owner.blockChanges, (std::vector<GridOwnerCall>{{"block", GridAt(9), GridAt(10)}}));
}

TEST_F(MultiColumnGridTest, AnEmptyGridPaintsAndHasNoCell)
{
    const QImage& image = Render();
    EXPECT_EQ(PixelAt(image, 50, 50), GetSysColor(COLOR_APPWORKSPACE));
    EventInstance instance;
    EXPECT_FALSE(grid.EventAtPoint(POINT{20, 20}, instance));
    POINT point{10, -10};
    GridCell cell;
    EXPECT_FALSE(grid.PointToCell(point, cell));
    EXPECT_EQ(cell.column, -1);
    // The handler is called directly. With no column under the mouse it reports 0, which differs
    // from the -1 the owner started with.
    grid.OnMouseMove(0, POINT{20, 20});
    EXPECT_EQ(owner.hover, 0);
    grid.OnLButtonDblClk(0, POINT{20, 20});
    EXPECT_EQ(owner.calls.back().what, "emptyDoubleClick");
}

TEST_F(MultiColumnGridTest, TheMouseFindsEventsCellsAndTheSelectedEventsEdges)
{
    CScheduleColumn& column = AddColumn(200);
    const EventInstance meeting = AddEvent(column, "Meeting", GridAt(9), GridAt(10));
    AddEvent(column, "Hidden", GridAt(11), GridAt(12), false);
    Render();

    const CRect box = DeviceOf(grid, CRect(0, -100, 200, -200));
    grid.OnLButtonDblClk(0, POINT{box.left + 50, box.top + 40});
    EXPECT_EQ(owner.calls.back(), (GridOwnerCall{"doubleClick", meeting.eventID, 1}));
    const size_t calls = owner.calls.size();
    // 60 pixels below the box is about 10:37, in the cell from 10:30 that lies between the two
    // events.
    grid.OnLButtonDblClk(0, POINT{box.left + 50, box.bottom + 60});  // an empty cell
    EXPECT_EQ(owner.calls.size(), calls);

    // The time bar counts from midnight: the hover time is a time of day.
    grid.OnMouseMove(0, POINT{box.left + 50, box.bottom + 10});
    // Ten pixels below 10:00 are about 12 minutes, and the hover time falls back to the start of
    // the cell.
    EXPECT_EQ(owner.hover, 10 * kHour);
    EXPECT_EQ(grid.GetCursor(), IDC_ARROW);
    grid.SetSelection(meeting);
    // Two pixels from the top of the selected box is within reach of its edge, while the 30 pixels
    // tried next lie in its body and give the arrow.
    grid.OnMouseMove(0, POINT{box.left + 50, box.top + 2});
    EXPECT_EQ(grid.GetCursor(), IDC_SIZENS);
    grid.OnMouseMove(0, POINT{box.left + 50, box.top + 30});
    EXPECT_EQ(grid.GetCursor(), IDC_ARROW);

    EventInstance under;
    EXPECT_TRUE(grid.EventAtPoint(POINT{box.left + 50, box.top + 30}, under));
    EXPECT_EQ(under, meeting);
    // On an empty cell the call succeeds too, with an event ID of 0, and it selects that cell as a
    // side effect.
    EXPECT_TRUE(grid.EventAtPoint(POINT{box.left + 50, box.bottom + 60}, under));
    EXPECT_EQ(under.eventID, 0);
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{0, 10 * kHour + 1800}, {1, 11 * kHour}}));
    // Right of the columns there is neither an event nor a cell, and the call fails.
    EXPECT_FALSE(grid.EventAtPoint(POINT{box.right + 40, box.top}, under));
}

// A selected event shows inverted, at once and after a repaint; the boxes of
// a column run down (top above bottom in logical units).
TEST_F(MultiColumnGridTest, TheSelectedEventShowsInverted)
{
    CScheduleColumn& column = AddColumn(200);
    const EventInstance meeting = AddEvent(column, "Meeting", GridAt(9), GridAt(10));
    const CRect box = DeviceOf(grid, CRect(0, -100, 200, -200));
    const POINT inside{box.left + 4, box.bottom - 4};
    // Taken as a value before the selection, so what is drawn later can't change it.
    const COLORREF plain = PixelAt(Render(), inside.x, inside.y);
    const COLORREF inverted = MakeColorRef(255 - ColorRed(plain), 255 - ColorGreen(plain), 255 - ColorBlue(plain));
    grid.SetSelection(meeting);
    // Read without a repaint, so selecting has to draw the inversion itself. The next line
    // repaints, which must show it again and not undo it by inverting twice.
    EXPECT_EQ(PixelAt(grid.GetImage(), inside.x, inside.y), inverted) << "at once";
    EXPECT_EQ(PixelAt(Render(), inside.x, inside.y), inverted) << "after a repaint";
    grid.ClearSelection();
    EXPECT_EQ(PixelAt(grid.GetImage(), inside.x, inside.y), plain);
}

TEST_F(MultiColumnGridTest, ScrollingMovesTheDrawingAndATimeBarFollowsInStep)
{
    struct BarOwner : IVTimeBarOwner {
        void SelectTimeRange(int64_t, int64_t) override {}
        void OnTimeBarSelectionDone(int64_t, int64_t, bool) override {}
        void OnTimeBarCleared() override {}
        void Refresh(int64_t, int32_t, int32_t) override {}
        double GetBusyRatio(int32_t) override { return 0; }
    } barOwner;
    CVTimeBarCtrl bar(&barOwner);
    bar.resize(70, 500);
    grid.resize(400, 500);
    // The bar has no link to the grid: the two line up only because range, increment and height
    // are the same in both.
    bar.SetRange(8 * kHour, 18 * kHour, 1800);
    bar.SetHeight(-1000);
    CScheduleColumn& column = AddColumn(300);
    AddEvent(column, "Noon", GridAt(12), GridAt(13));
    grid.UpdateScrollBars();
    const CRect client = grid.GetClientRect();
    EXPECT_EQ(client.Height(), 500);  // the horizontal bar is not needed, the vertical one is
    EXPECT_LT(client.Width(), 400);

    grid.VScroll(SB_LINEDOWN, 0);
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.back().what, "scrolled");
    EXPECT_EQ(owner.calls.back().b, 48);  // one cell of half an inch
    // The owner here only records the scrolling, so the test hands the grid's new origin to the
    // bar itself.
    bar.SetOrigin(grid.GetOrigin().x, grid.GetOrigin().y);
    const QImage& image = Render();
    const QImage& barImage = bar.GetImage();

    // The noon box moved up by the scrolled pixels, and the bar's slot of
    // 12:00 starts on the same row as the grid's cell.
    const CRect noon = DeviceOf(grid, CRect(0, -400, 300, -500));
    // 12:00 is 400 units down, which is 384 pixels, less the 48 just scrolled.
    EXPECT_EQ(noon.top, 384 - 48);
    EXPECT_EQ(PixelAt(image, 150, noon.top + 5), static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
    const QColor morning(251, 247, 216), afternoon(254, 244, 163);
    // Sampled three pixels below noon and, on the next line, three below 11:30: the colour changes
    // at the line between the two cells, so the bar is in step with the grid.
    EXPECT_EQ(barImage.pixelColor(10, noon.top + 3), afternoon);
    EXPECT_EQ(barImage.pixelColor(10, noon.top - 48 + 3), morning);
}

// A grid painting straight onto its window beside a twin that kept its image
// from the start, both shown, with events at 8, 9 and 12 (the 9 o'clock one
// returned by each).
class CGridTwins {
public:
    // Both grids get the same settings and times, but each has events of its own in the book. An
    // instance therefore belongs to one grid only, and a caller must ask Nine with that grid.
    CGridTwins(CBlockedEventsList::IOwner* blocks, CEventBook& book, DayViewData& data, const CFont& font)
        : direct{&directOwner, blocks}, kept{&keptOwner, blocks}
    {
        for (CPlainGrid* each : {&direct, &kept}) {
            each->resize(400, 500);
            each->SetTimeIncrement(1800);
            each->SetTimeRange(8 * kHour, 18 * kHour);
            each->SetColumnHeight(-1000);
            each->SetFont(font);
            auto column = std::make_unique<CScheduleColumnOnScreen>(each, kGridDay, false, data);
            column->GetFieldOptions().eventFlags = "11010000";
            CScheduleColumn& added = *column;
            each->InsertColumn(0, std::move(column));
            each->SetColumnWidth(0, 300);
            CAllFlags flags(true);
            for (int hour : {8, 9, 12}) {
                const EventInstance instance =
                    CEventBook::Instance(book.Add("Event " + std::to_string(hour), GridAt(hour), GridAt(hour + 1)));
                added.AddEvent(instance, flags);
                // The loop visits direct first, which fixes the order that Nine relies on.
                if (hour == 9)
                    nine.push_back(instance);
            }
            each->UpdateScrollBars();
        }
    }
    // Shows both; false when a window did not show.
    bool Show()
    {
        // Asking for the image before the window shows makes this grid keep one from the start;
        // direct is not asked, so it can paint straight onto its window.
        kept.GetImage();
        direct.show();
        kept.show();
        return kept.HoldsImage() && QTest::qWaitForWindowExposed(&direct) && QTest::qWaitForWindowExposed(&kept);
    }
    const EventInstance& Nine(const CPlainGrid& grid) const { return nine[&grid == &direct ? 0 : 1]; }
    // What a window shows on the screen (its backing store), and what it
    // paints when grabbed.
    static std::pair<QImage, QImage> Shown(QWidget& window)
    {
        // Pending paints are handled first, or the screen could still show the state before the
        // last step. The screen is read before the grab, because grabbing has the window drawn
        // anew.
        QCoreApplication::processEvents();
        return {window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32),
                window.grab().toImage().convertToFormat(QImage::Format_RGB32)};
    }
    // Static, so that a test can also compare pairs of pictures from grids it has built itself.
    static void ExpectSame(const std::pair<QImage, QImage>& shown, const std::pair<QImage, QImage>& expected,
                           const std::string& when)
    {
        EXPECT_EQ(shown.first, expected.first) << when << ", on the screen";
        EXPECT_EQ(shown.second, expected.second) << when;
    }
    void ExpectSame(const std::string& when) { ExpectSame(Shown(direct), Shown(kept), when); }

    // The owners are declared before the grids that refer to them, and so outlive them.
    CRecordingOwner directOwner;
    CRecordingOwner keptOwner;
    CPlainGrid direct;
    CPlainGrid kept;

private:
    std::vector<EventInstance> nine;
};

// The grid paints straight onto its window and keeps no image of its own
// until it draws outside a paint or scrolls what it has shown. Whatever the
// order of those steps, what shows at each is what a grid that kept its
// image from the start shows.
TEST_F(MultiColumnGridTest, AGridPaintingOntoItsWindowShowsWhatAKeptImageShows)
{
    enum Step { kScroll, kSelect, kClear, kRepaint };
    const std::vector<std::vector<Step>> orders = {
        {kScroll, kRepaint, kSelect, kScroll, kClear},
        {kSelect, kClear, kScroll, kRepaint},
        {kRepaint, kSelect, kScroll, kClear, kScroll},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        // Each order gets new twins, since a grid that already keeps an image could not show how
        // the next order begins.
        CGridTwins twins(&owner, book, data, gridFont);
        ASSERT_TRUE(twins.Show());
        const std::string order = "order " + std::to_string(o);
        twins.ExpectSame(order + ", first paint");
        EXPECT_FALSE(twins.direct.HoldsImage()) << order << ": painted onto the window";
        // Turns true at the first scroll or selection, after which the direct grid may keep an
        // image. Until then a repaint must leave it without one; afterwards the test makes no
        // claim about it.
        bool retained = false;
        for (size_t i = 0; i < orders[o].size(); ++i) {
            const std::string when = order + ", step " + std::to_string(i);
            for (CPlainGrid* each : {&twins.direct, &twins.kept}) {
                switch (orders[o][i]) {
                case kScroll:
                    each->VScroll(SB_LINEDOWN, 0);
                    break;
                case kSelect:
                    each->SetSelection(twins.Nine(*each));
                    break;
                case kClear:
                    each->ClearSelection();
                    break;
                case kRepaint:
                    each->Invalidate(true);
                    break;
                }
            }
            retained = retained || orders[o][i] == kScroll || orders[o][i] == kSelect;
            // The windows are compared after each step, so a failure names the step at which they
            // parted.
            twins.ExpectSame(when);
            if (!retained)
                EXPECT_FALSE(twins.direct.HoldsImage()) << when;
        }
    }
}

// Short boxes, some at their least height, cut their lines through the
// glyphs (the last line's bottom, a long word's end): a grid that keeps its
// image draws them there as a grid painting onto its window draws them
// through its painter's clip, to the pixel, at the first paint and a
// repaint, at two scales.
TEST_F(MultiColumnGridTest, ShortBoxesCutTheirLinesOnAKeptImageAsOnTheWindow)
{
    const char* const titles[] = {"Call", "Budget review", "Planning meeting with the design team", "Lunch",
                                  "Interview for the open position", "Weekly status", "Dentist"};
    // Lengths in minutes: with 800 units for four hours a minute is 3.3 units high, with 1600 it
    // is 6.7.
    const int lengths[] = {1, 2, 8, 16, 24};
    for (const int32_t height : {-800, -1600}) {
        const std::string scale = "columns " + std::to_string(-height) + " high";
        CRecordingOwner directOwner;
        CRecordingOwner keptOwner;
        CPlainGrid direct{&directOwner, &owner};
        CPlainGrid kept{&keptOwner, &owner};
        std::vector<CScheduleColumn*> columns;
        for (CPlainGrid* each : {&direct, &kept}) {
            each->resize(420, 560);
            each->SetTimeIncrement(1800);
            each->SetTimeRange(8 * kHour, 12 * kHour);
            each->SetColumnHeight(height);
            each->SetFont(gridFont);
            for (int c = 0; c < 2; ++c) {
                auto column = std::make_unique<CScheduleColumnOnScreen>(each, kGridDay, false, data);
                column->GetFieldOptions().eventFlags = "11010000";
                // Filled in the order direct 0, direct 1, kept 0, kept 1, which the indexes used
                // for adding events count on.
                columns.push_back(column.get());
                each->InsertColumn(c, std::move(column));
                each->SetColumnWidth(c, 200);
            }
        }
        // Six staggered tracks a column, so blocks of up to six lanes.
        CAllFlags flags(true);
        for (int i = 0; i < 96; ++i) {
            // Twelve events start in each half hour, one to each of the six tracks in both
            // columns, with 90 s from track to track: for i = 15 that is 1800 + 90 s, or 8:31:30.
            const int64_t start = GridAt(8) + i / 12 * 1800 + i / 2 % 6 * 90;
            const EventInstance instance = CEventBook::Instance(book.Add(
                std::string(titles[i % 7]) + " " + std::to_string(i + 1), start, start + 60 * lengths[i % 5]));
            // The same instance goes into the matching columns of both grids, so they have the
            // same texts and times to draw.
            columns[static_cast<size_t>(i % 2)]->AddEvent(instance, flags);
            columns[static_cast<size_t>(2 + i % 2)]->AddEvent(instance, flags);
        }
        for (CPlainGrid* each : {&direct, &kept})
            each->UpdateScrollBars();
        // As with the twins, this grid is asked for its image before the windows show and the
        // other is not.
        kept.GetImage();
        direct.show();
        kept.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&direct));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
        CGridTwins::ExpectSame(CGridTwins::Shown(direct), CGridTwins::Shown(kept), scale + ", first paint");
        EXPECT_FALSE(direct.HoldsImage()) << scale << ": painted onto the window";
        for (CPlainGrid* each : {&direct, &kept})
            each->Invalidate(true);
        CGridTwins::ExpectSame(CGridTwins::Shown(direct), CGridTwins::Shown(kept), scale + ", repaint");
    }
}

// A first drag on a grid painting onto its window (an event's outline, a
// range dragged out) shows, and leaves behind, what a grid that kept its
// image shows: the outline drawn outside a paint is drawn by the paint too.
// With and without the events handled between the moves.
TEST_F(MultiColumnGridTest, AFirstDragOnAGridPaintingOntoItsWindowLeavesNoOutlineBehind)
{
    struct Drag {
        const char* what;
        bool onEvent;
        bool eventsBetween;
    };
    for (const Drag& drag : {Drag{"an event dragged", true, true}, Drag{"an event dragged at once", true, false},
                             Drag{"a range dragged out", false, true}, Drag{"a range at once", false, false}}) {
        CGridTwins twins(&owner, book, data, gridFont);
        ASSERT_TRUE(twins.Show());
        twins.ExpectSame(std::string(drag.what) + ", first paint");
        ASSERT_FALSE(twins.direct.HoldsImage());
        // Inside the 9 o'clock box, or in the empty cells between it and noon's.
        const CRect box = DeviceOf(twins.direct, CRect(0, -100, 300, -200));
        const int32_t x = box.left + 60;
        // The event's box is 96 pixels high, so 130 below its top is 34 below its end, at about
        // 10:21. The last move, 70 further down, still ends well before noon.
        const int32_t from = drag.onEvent ? box.top + 20 : box.top + 130;
        const std::vector<int32_t> moves = {from + 15, from + 40, from + 70};
        // One window holds the mouse at a time: each is dragged in turn.
        std::vector<std::pair<QImage, QImage>> dragged;
        std::vector<std::pair<QImage, QImage>> released;
        for (CPlainGrid* each : {&twins.direct, &twins.kept}) {
            // The handlers are called directly, so no paint is delivered between them unless the
            // test lets events through.
            each->OnLButtonDown(0, POINT{x, from});
            for (int32_t y : moves) {
                each->OnMouseMove(MK_LBUTTON, POINT{x, y});
                if (drag.eventsBetween)
                    QCoreApplication::processEvents();
            }
            // The loop visits direct first, so index 0 is the grid painting onto its window and
            // index 1 the one that kept its image.
            dragged.push_back(CGridTwins::Shown(*each));
            each->OnLButtonUp(0, POINT{x, moves.back()});
            released.push_back(CGridTwins::Shown(*each));
        }
        // Guards against comparing two pictures that both lack the outline. A range that was
        // dragged out stays selected after the release, so there the pictures need not differ.
        if (drag.onEvent)
            EXPECT_NE(dragged[1].first, released[1].first) << drag.what << ": the outline shows while dragging";
        CGridTwins::ExpectSame(dragged[0], dragged[1], std::string(drag.what) + ", dragged");
        CGridTwins::ExpectSame(released[0], released[1], std::string(drag.what) + ", released");
    }
}

// Makes pictures to look at and checks little beyond their being saved. The folder must exist
// already, since QImage::save does not create one.
TEST_F(MultiColumnGridTest, SaveRenderedGridForALook)
{
    const char* folder = std::getenv("QUENDRA_PNG_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "set QUENDRA_PNG_DIR to save the picture";
    grid.resize(560, 700);
    // 36 units for each half hour instead of 50: 720 units are 691 pixels, which fit the window of
    // 700.
    grid.SetColumnHeight(-720);
    const int32_t anna = book.names.Add("anna", "main");
    const int32_t room = book.names.Add("Room 4", "main", FourCC("Rsrc"));
    const int32_t work = book.AddLabel("Work", 150, 200, 250);
    const int32_t home = book.AddLabel("Home", 250, 210, 140);
    CScheduleColumn& first = AddColumn(180);
    CScheduleColumn& second = AddColumn(180);
    CScheduleColumn& third = AddColumn(180);
    for (CScheduleColumn* column : {&first, &second, &third})
        column->GetFieldOptions().eventFlags = "11010100";
    // Gives each event a label and two attendees, so that colours, fields and icons all have
    // something to show, and returns the instance for further changes.
    auto add = [&](CScheduleColumn& column, const std::string& title, int64_t start, int64_t end, int32_t label) {
        const EventInstance instance = AddEvent(column, title, start, end);
        // A reference to the event in the book, not a copy, so what is set here is what the paint
        // finds.
        CScheduleEvent& event = book.Get(instance.eventID);
        event.SetLabelID(label);
        event.GetAttendees().Add(anna);
        event.GetAttendees().Add(room);
        return instance;
    };
    add(first, "Planning meeting with the design team", GridAt(8, 30), GridAt(10), work);
    add(first, "Call", GridAt(9), GridAt(9, 30), home);
    // This event and the two before it are all running at 9:15, so they need three lanes side by
    // side.
    add(first, "Budget review", GridAt(9, 15), GridAt(11), 0);
    add(first, "Lunch", GridAt(12), GridAt(13), home);
    // Longer than the shown hours at both ends, with a second event inside it, so the picture
    // shows both cuts and a pair of lanes.
    add(second, "All day workshop on the new booking rules", GridAt(7), GridAt(19), work);
    add(second, "Interview", GridAt(10), GridAt(11), 0);
    add(third, "Dentist", GridAt(16, 30), GridAt(17, 30), home);
    book.Get(add(third, "Weekly status", GridAt(13), GridAt(14), work).eventID).GetInfo().GetRecurrence().SetType(2);
    book.Get(add(third, "Private", GridAt(14), GridAt(15), 0).eventID).GetInfo().SetPrivate(true);
    grid.SelectTime(15 * kHour, 1800);
    const QImage& image = Render();
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(folder) + "/grid.png")));

    // With its header and time bar, as a day view puts them together.
    struct NoHeadOwner : ITableHeadOwner {
        void OnHeaderClick(int32_t) override {}
        void ShowOptions() override {}
        void OnHeaderDoubleClick(int32_t) override {}
        void OnHeaderItemMoved(int32_t, int32_t) override {}
        void OnHeaderTrackBegin(int32_t, int32_t) override {}
        void OnHeaderTrack(int32_t, int32_t) override {}
        void OnHeaderTrackEnd(int32_t, int32_t) override {}
    } headOwner;
    CTableHeadCtrl header(&headOwner);
    header.SetMapMode(MM_LOENGLISH);
    header.SetStyle(true, true, true, false);
    header.resize(560, 26);
    // The items must exist before the loop below can fill them by index.
    header.SetItemCount(3);
    const char* captions[] = {"anna", "Room 4", "Carl Dahl"};
    for (int i = 0; i < 3; ++i) {
        HeaderItem& item = header.Items()[static_cast<size_t>(i)];
        item.text = captions[i];
        // As wide as the grid's columns and in the same units, so that the captions stand over
        // them.
        item.width = 180;
        item.height = -27;
        item.flags = HeaderItem::kCentred;
    }
    header.SetFont(gridFont, true);
    struct BusyOwner : IVTimeBarOwner {
        void SelectTimeRange(int64_t, int64_t) override {}
        void OnTimeBarSelectionDone(int64_t, int64_t, bool) override {}
        void OnTimeBarCleared() override {}
        void Refresh(int64_t, int32_t, int32_t) override {}
        // Of the twenty half-hour slots from 8:00 the first four are fully busy, up to 10:00, the
        // next eight half busy, up to 14:00, and the rest free.
        double GetBusyRatio(int32_t slot) override { return slot < 4 ? 1.0 : (slot < 12 ? 0.5 : 0.0); }
    } busyOwner;
    CVTimeBarCtrl bar(&busyOwner);
    bar.SetFont(gridFont);
    bar.resize(72, 700);
    bar.SetRange(8 * kHour, 18 * kHour, 1800);
    bar.SetHeight(-720);
    bar.SetHighlight(11 * kHour + 60);
    // The bar's 72 pixels at the left and the header's 26 at the top frame the grid, which is why
    // both numbers return as offsets below.
    QImage view(72 + 560, 26 + 700, QImage::Format_RGB32);
    view.fill(Qt::darkGray);
    QPainter composer(&view);
    composer.drawImage(72, 0, header.GetImage());
    composer.drawImage(0, 26, bar.GetImage());
    composer.drawImage(72, 26, image);
    // The painter has to finish with the image before it is saved.
    composer.end();
    ASSERT_TRUE(view.save(QString::fromStdString(std::string(folder) + "/view.png")));
    // A cut of 180 by 110 pixels, enlarged four times. The fast transformation repeats pixels
    // instead of smoothing them, so single ones can be told apart.
    ASSERT_TRUE(image.copy(340, 340, 180, 110)
                    .scaled(720, 440, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(QString::fromStdString(std::string(folder) + "/grid-zoom.png")));

    // The icons, each eight times its size.
    QImage icons(9 * 140, 140, QImage::Format_RGB32);
    icons.fill(QColor(200, 220, 240));
    QPainter painter(&icons);
    int x = 6;
    for (uint32_t id : {IDB_EVENT_ATTENDEES, IDB_EVENT_RECURRING, IDB_EVENT_AGENDA, IDB_EVENT_PRIVATE,
                        IDB_EVENT_REMINDER, IDB_EVENT_CONTACTS, IDB_EVENT_WEBLINK, IDB_EVENT_WEB_AVAILABLE,
                        IDB_EVENT_WEB_FULL}) {
        painter.drawImage(x, 6, MakeEventIcon(id).scaled(128, 128, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        // 128 pixels for an icon and 12 for the gap. Nine such steps make the width of the image,
        // so a further icon needs a wider one.
        x += 140;
    }
    painter.end();
    ASSERT_TRUE(icons.save(QString::fromStdString(std::string(folder) + "/icons.png")));
}

}  // namespace
