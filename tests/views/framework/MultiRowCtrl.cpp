// The row grid and the horizontal time bar: the night between two days,
// where points and box edges fall on the multi-day scale, the row painting
// with its day lines, and the bar's cells.
#include "views/framework/MultiRowCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>

#include "res/images/ProgramImages.h"
#include "tests/support/QtApp.h"
#include "tests/support/TimeUnits.h"
#include "tests/views/framework/support/EventBook.h"
#include "views/framework/EventIcons.h"
#include "views/framework/HTimeBar.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int64_t kRowGridMonday = 86400 * 20004;  // a Monday

int64_t RowGridAt(int day, int hour, int minute = 0)
{
    return kRowGridMonday + day * kDay + hour * kHour + minute * 60;
}

class CRowGridOwner : public IRowGridOwner, public CBlockedEventsList::IOwner {
public:
    void OnTimeSelectionCleared() override {}
    void OnGridOperationEnded(bool right, bool shift, bool eventOperation) override
    {
        ended.push_back(right * 4 + shift * 2 + eventOperation);
    }
    void SelectEventFromGrid(const EventInstance& instance) override
    {
        if (grid != nullptr)
            grid->SetSelection(instance);
    }
    void OnGridClickOutside() override {}
    void EventAction(const EventInstance&, int32_t) override {}
    void MoveEventToRow(const EventInstance&, int64_t startDelta, int64_t endDelta, int32_t from, int32_t to) override
    {
        moves.push_back({startDelta, endDelta, from, to});
    }
    struct Move {
        int64_t startDelta;
        int64_t endDelta;
        int32_t from;
        int32_t to;
        bool operator==(const Move&) const = default;
    };
    CMultiRowCtrl* grid = nullptr;
    std::vector<int> ended;
    std::vector<Move> moves;
    void OnGridScrolled(int32_t x, int32_t y) override { scrolled.emplace_back(x, y); }
    void HighlightTime(int64_t time) override { highlighted = time; }
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override {}

    std::vector<std::pair<int32_t, int32_t>> scrolled;
    int64_t highlighted = -1;
};

// A grid whose own operations do not snap: a moved box follows the mouse
// into the row under it.
class CRowTestGrid : public CMultiRowCtrl {
public:
    using CMultiRowCtrl::CMultiRowCtrl;
    bool CurrentOperationRange(GridSelection&) override { return false; }
    void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) override
    {
        POINT at{current.x + clickOffset.x, current.y};
        GridCell cell;
        PointToCell(at, cell);
        const int32_t top = Geometry().RowTop(cell.column);
        rect = CRect(current.x + clickOffset.x, top, current.x + clickOffset.x + pressed.Width(),
                     top + GetRow(cell.column).GetHeight());
        allowed = true;
    }
    int32_t SnapToCell(int32_t, int32_t coordinate, int32_t, int32_t, int32_t) override { return coordinate; }
};

// Monday to Wednesday, 8:00 to 18:00 in hours: 30 cells of 20 pixels.
class MultiRowGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramImages();
        ResetEventIconBitmaps();
        owner.grid = &grid;
        grid.resize(700, 300);
        grid.SetTimeScale(RowGridAt(0, 8), RowGridAt(2, 18), 3600);
        grid.SetWidth(600);
    }

    CScheduleRow& AddRow(int32_t height)
    {
        auto row = std::make_unique<CScheduleRowOnScreen>(&grid, data);
        row->SetHeight(height);
        CScheduleRow& added = *row;
        grid.InsertRow(grid.GetRowCount(), std::move(row));
        return added;
    }

    bool AddEvent(CScheduleRow& row, int64_t start, int64_t end)
    {
        const EventInstance instance = CEventBook::Instance(book.Add("Event", start, end));
        CAllFlags flags;
        return row.AddEvent(instance, flags);
    }

    QApplication& app = TestQtApp();
    CEventBook book;
    PlannerViewData data;
    CRowGridOwner owner;
    CRowTestGrid grid{&owner, &owner};
};

// The window is 8:00 to 18:00: the hidden night runs from a day's 18:00 to
// the next day's 8:00, on either side of midnight.
TEST_F(MultiRowGridTest, InstancesWhollyInTheHiddenNightAreNotAdded)
{
    struct Case {
        const char* what;
        int64_t start, end;
        bool added;
    };
    const Case cases[] = {
        {"evening to morning", RowGridAt(0, 19), RowGridAt(1, 7), false},
        {"ends exactly at midnight", RowGridAt(0, 22), RowGridAt(1, 0), false},
        {"after midnight", RowGridAt(1, 2), RowGridAt(1, 3), false},
        {"from midnight to the window's start", RowGridAt(1, 0), RowGridAt(1, 8), false},
        {"no length in the small hours", RowGridAt(1, 3), RowGridAt(1, 3), false},
        {"no length at the window's end", RowGridAt(1, 18), RowGridAt(1, 18), false},
        {"out of the window's end", RowGridAt(0, 17), RowGridAt(0, 19), true},
        {"into the next window", RowGridAt(0, 19), RowGridAt(1, 9), true},
        {"into the window from the small hours", RowGridAt(1, 7), RowGridAt(1, 8, 30), true},
        {"no length at the window's start", RowGridAt(1, 8), RowGridAt(1, 8), true},
    };
    CScheduleRow& row = AddRow(40);
    size_t added = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(AddEvent(row, c.start, c.end), c.added) << c.what;
        added += c.added ? 1 : 0;
    }
    EXPECT_EQ(row.GetCount(), added);
}

TEST_F(MultiRowGridTest, PointsFindTheirRowAndCellAndAreClampedIntoTheRows)
{
    AddRow(40);
    AddRow(0);  // hidden: takes no room
    AddRow(60);
    const struct {
        POINT point;
        bool inside;
        int32_t row;
        int64_t time;
    } cases[] = {
        {{0, 0}, true, 0, RowGridAt(0, 8)},
        {{199, 39}, true, 0, RowGridAt(0, 17)},  // Monday's last cell
        {{200, 40}, true, 2, RowGridAt(1, 8)},   // cell 10 is Tuesday 8:00
        {{599, 99}, true, 2, RowGridAt(2, 17)},
        {{-5, 10}, false, 0, RowGridAt(0, 8)},
        {{650, 10}, false, 0, RowGridAt(2, 17)},
        {{10, 500}, false, 2, RowGridAt(0, 8)},
    };
    for (const auto& c : cases) {
        POINT point = c.point;
        GridCell cell;
        EXPECT_EQ(grid.PointToCell(point, cell), c.inside) << c.point.x << "," << c.point.y;
        EXPECT_EQ(cell.column, c.row) << c.point.x << "," << c.point.y;
        EXPECT_EQ(cell.time, c.time) << c.point.x << "," << c.point.y;
    }
}

// The laid-out boxes of a row's events, in block order.
std::vector<CRect> RowBoxesOf(CScheduleRow& row)
{
    std::vector<CRect> boxes;
    struct Collect : CScheduleRow::CEventsReceiver {
        std::vector<CRect>& boxes;
        explicit Collect(std::vector<CRect>& b) : boxes(b) {}
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            boxes.push_back(box);
        }
    } collect(boxes);
    row.EnumEventRects(collect);
    return boxes;
}

TEST_F(MultiRowGridTest, BoxesFollowTheScaleAcrossTheNightAndEndAtMidnight)
{
    CScheduleRow& row = AddRow(40);
    AddEvent(row, RowGridAt(0, 17), RowGridAt(1, 0));   // to midnight: ends with Monday's cells
    AddEvent(row, RowGridAt(-5, 0), RowGridAt(9, 0));   // the whole range and beyond
    grid.GetImage();
    std::vector<CRect> boxes = RowBoxesOf(row);
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](const CRect& a, const CRect& b) { return a.Width() > b.Width(); });
    EXPECT_EQ(boxes[0].left, 0);
    EXPECT_EQ(boxes[0].right, 600);
    EXPECT_EQ(boxes[1].left, 180);
    EXPECT_EQ(boxes[1].right, 200);
}

// A box of no length in the row's last cell takes that cell's room, but not
// over an event that ends in the cell before the box's time.
TEST_F(MultiRowGridTest, ALastCellBoxLeavesAnEarlierEventInThatCellUncovered)
{
    CScheduleRow& row = AddRow(40);
    AddEvent(row, RowGridAt(2, 17), RowGridAt(2, 17, 45));
    AddEvent(row, RowGridAt(2, 17, 59), RowGridAt(2, 17, 59));
    grid.GetImage();
    std::vector<CRect> boxes = RowBoxesOf(row);
    ASSERT_EQ(boxes.size(), 2u);
    CRect both;
    EXPECT_FALSE(both.IntersectRect(boxes[0], boxes[1]))
        << boxes[0].left << ".." << boxes[0].right << " and " << boxes[1].left << ".." << boxes[1].right;
    EXPECT_EQ(std::max(boxes[0].right, boxes[1].right), 600) << "the box of no length reaches the row's end";
}

TEST_F(MultiRowGridTest, RowsAlternateTheirFillAndDaysEndWithADarkLine)
{
    AddRow(40);
    AddRow(0);
    AddRow(40);
    AddRow(40);
    const QImage& image = grid.GetImage();
    const QColor window = ToQColor(GetSysColor(COLOR_WINDOW));
    const QColor odd(255, 255, 230);
    EXPECT_EQ(image.pixelColor(5, 20), window) << "row 0";
    EXPECT_EQ(image.pixelColor(5, 60), window) << "row 2, after the hidden row 1";
    EXPECT_EQ(image.pixelColor(5, 100), odd) << "row 3";
    // Cell lines at 19, 39, ...; the last cell of Monday ends at 199.
    EXPECT_EQ(image.pixelColor(199, 20), ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_EQ(image.pixelColor(179, 20), ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(image.pixelColor(5, 39), ToQColor(GetSysColor(COLOR_BTNSHADOW)));
}

TEST_F(MultiRowGridTest, AResizedEndOnADayStartIsThePreviousDaysEnd)
{
    const CHTimeScale& scale = grid.GetTimeScale();
    EXPECT_EQ(RowEdgeEndTime(scale, 200), RowGridAt(0, 18)) << "Monday/Tuesday boundary";
    EXPECT_EQ(RowEdgeEndTime(scale, 210), RowGridAt(1, 8, 30));
    EXPECT_EQ(RowEdgeEndTime(scale, 0), RowGridAt(0, 8)) << "the first day has no day before";
    EXPECT_EQ(RowEdgeEndTime(scale, 600), RowGridAt(2, 18));
}

TEST_F(MultiRowGridTest, LineStepsAreACellAcrossAndAFifthOfTheWidthDown)
{
    AddRow(400);
    EXPECT_EQ(grid.GetHorzLineStep(0, 600), 20);
    EXPECT_EQ(grid.GetVertLineStep(0, 400), grid.GetClientRect().Width() / 5);
}

TEST_F(MultiRowGridTest, SelectingTimeCoversEveryRowAndAnEventSelectionReplacesIt)
{
    CScheduleRow& row = AddRow(40);
    AddRow(40);
    const EventInstance meeting = CEventBook::Instance(book.Add("Meeting", RowGridAt(1, 9), RowGridAt(1, 10)));
    CAllFlags flags;
    row.AddEvent(meeting, flags);
    grid.GetImage();
    grid.SelectTime(RowGridAt(0, 9), 2 * kHour);
    GridSelection selection;
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kTimeRange);
    EXPECT_EQ(grid.GetSelectedRangeRect(), CRect(20, 0, 60, 80));
    grid.SetSelection(meeting);
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kEvent);
    EXPECT_EQ(grid.GetSelectedRange(), CellRange{});
    grid.RemoveEvent(meeting.eventID);
    grid.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    EXPECT_EQ(row.GetCount(), 0u);
}

TEST_F(MultiRowGridTest, TheMouseSelectsMovesToAnotherRowAndResizesToADaysEnd)
{
    CScheduleRow& row = AddRow(40);
    AddRow(40);
    AddEvent(row, RowGridAt(0, 9), RowGridAt(0, 10));
    grid.GetImage();
    // A range dragged over empty cells.
    grid.OnLButtonDown(0, POINT{105, 60});
    grid.OnMouseMove(0, POINT{145, 60});
    grid.OnLButtonUp(MK_SHIFT, POINT{145, 60});
    EXPECT_EQ(grid.GetSelectedRange(), (CellRange{{1, RowGridAt(0, 13)}, {2, RowGridAt(0, 16)}}));
    EXPECT_EQ(owner.ended, std::vector<int>{2});
    // The first press selects; released within a click's jitter it moves
    // nothing. The second moves it: one row down, an hour on.
    grid.OnLButtonDown(0, POINT{30, 20});
    grid.OnLButtonUp(0, POINT{32, 22});
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    EXPECT_TRUE(owner.moves.empty());
    grid.OnLButtonDown(0, POINT{30, 20});
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kMove);
    grid.OnMouseMove(0, POINT{50, 60});
    grid.OnLButtonUp(0, POINT{50, 60});
    ASSERT_EQ(owner.moves.size(), 1u);
    EXPECT_EQ(owner.moves[0], (CRowGridOwner::Move{3600, 3600, 0, 1}));
    // The right edge dropped on the Monday/Tuesday boundary ends at 18:00.
    grid.OnLButtonDown(0, POINT{39, 20});
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetMouseOperation()->GetKind(), MouseOperationData::kResize);
    grid.OnMouseMove(0, POINT{200, 20});
    grid.OnLButtonUp(0, POINT{200, 20});
    ASSERT_EQ(owner.moves.size(), 2u);
    EXPECT_EQ(owner.moves[1], (CRowGridOwner::Move{0, 8 * 3600, 0, 0}));
    EXPECT_EQ(owner.ended, (std::vector<int>{2, 1, 1}));
}

// The horizontal bar on 8:00 to a requested 18:10 in half hours.
// One-hour boxes a cell wide: each shows its time or title cut with an
// ellipsis, never a word broken into pieces.
TEST_F(MultiRowGridTest, SaveNarrowBoxesForALook)
{
    const char* folder = std::getenv("QUENDRA_PNG_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "set QUENDRA_PNG_DIR to save the picture";
    grid.SetWidth(1200);
    grid.resize(1220, 200);
    CScheduleRow& row = AddRow(60);
    row.GetFieldOptions().eventFlags = "11010000";  // start, end, title
    CScheduleRow& wide = AddRow(60);
    wide.GetFieldOptions().eventFlags = "11010000";
    for (int hour = 8; hour < 18; hour += 2)
        AddEvent(row, RowGridAt(0, hour), RowGridAt(0, hour + 1));
    AddEvent(wide, RowGridAt(0, 9), RowGridAt(0, 12));
    grid.Invalidate(true);
    ASSERT_TRUE(grid.GetImage().save(QString::fromStdString(std::string(folder) + "/planner-narrow.png")));
    grid.SetWidth(900);
    grid.Invalidate(true);
    ASSERT_TRUE(grid.GetImage().save(QString::fromStdString(std::string(folder) + "/planner-narrower.png")));
}

class HTimeBarTest : public ::testing::Test {
protected:
    class COwner : public IHTimeBarOwner {
    public:
        void OnTimeSelectionChanged(int64_t start, int64_t end) override { changed.emplace_back(start, end); }
        void OnTimeSelectionEnded(int64_t start, int64_t end) override { ended.emplace_back(start, end); }
        void OnTimeBarClickOutside() override { ++outside; }
        std::vector<std::pair<int64_t, int64_t>> changed;
        std::vector<std::pair<int64_t, int64_t>> ended;
        int outside = 0;
    };

    void SetUp() override
    {
        bar.resize(900, 40);
        bar.SetRange(RowGridAt(0, 8), RowGridAt(1, 18, 10), 1800);
        bar.SetWidth(840);  // 2 x 21 cells of 20 pixels
    }

    QApplication& app = TestQtApp();
    COwner owner;
    CHTimeBarCtrl bar{&owner};
};

TEST_F(HTimeBarTest, TheDayEndRoundsUpAndTheBoundaryLineFollowsTheLastCell)
{
    const CHTimeScale& scale = bar.GetScale();
    EXPECT_EQ(scale.GetDayEnd(), 18 * 3600 + 1800);
    EXPECT_EQ(scale.GetCellsPerDay(), 21);
    EXPECT_TRUE(IsLastCellOfDay(scale, 20));
    EXPECT_FALSE(IsLastCellOfDay(scale, 19));
    const QImage& image = bar.GetImage();
    EXPECT_EQ(image.pixelColor(419, 20), ToQColor(GetSysColor(COLOR_WINDOWTEXT))) << "after 18:00";
    EXPECT_EQ(image.pixelColor(399, 20), ToQColor(GetSysColor(COLOR_BTNSHADOW)));
}

TEST_F(HTimeBarTest, DraggingBackwardsSelectsFromTheCellUnderTheMouseToTheAnchorsEnd)
{
    bar.OnLButtonDown(0, POINT{105, 5});  // cell 5: 10:30
    bar.OnMouseMove(0, POINT{45, 5});     // cell 2: 9:00
    bar.OnLButtonUp(0, POINT{45, 5});
    ASSERT_EQ(owner.ended.size(), 1u);
    EXPECT_EQ(owner.ended[0], std::make_pair(RowGridAt(0, 9), RowGridAt(0, 11)));
    bar.OnLButtonDown(0, POINT{860, 5});  // beyond the last cell
    EXPECT_EQ(owner.outside, 1);
    EXPECT_EQ(owner.ended.size(), 1u);
}

TEST_F(HTimeBarTest, SelectionsAreClampedToTheScale)
{
    bar.SetSelection(RowGridAt(1, 12), RowGridAt(0, 6));
    EXPECT_EQ(bar.GetSelectionStart(), RowGridAt(0, 8));
    EXPECT_EQ(bar.GetSelectionEnd(), RowGridAt(1, 12));
    bar.SetSelection(RowGridAt(3, 8), RowGridAt(3, 9));
    EXPECT_EQ(bar.GetSelectionStart(), 0);
    EXPECT_EQ(bar.GetSelectionEnd(), 0);
}

}  // namespace

// Each day of a row ends its window: a box that starts in a day's last cell
// and would run on into hidden time (the night between windows), or an event
// of no length whose one cell would run into the next day, takes that cell's
// room; an event that goes on into the next day's cells is drawn across.
TEST_F(MultiRowGridTest, ABoxInAnyDaysLastCellTakesThatCellsRoom)
{
    struct Case {
        const char* what;
        bool wholeDays;  // 0:00 to 24:00 in hours, else 8:00 to 18:00
        int64_t start, end;
        int32_t left, right;
    };
    // 8:00 to 18:00: a day is 200 px, a cell 20. Whole days: days start 200 px
    // apart, their cells of 8 px fill 192 of them; midnight is the next day's start.
    const Case cases[] = {
        {"no length at Monday's last minute", false, RowGridAt(0, 17, 59), RowGridAt(0, 17, 59), 180, 200},
        {"no length at Tuesday's 17:30", false, RowGridAt(1, 17, 30), RowGridAt(1, 17, 30), 380, 400},
        {"into Monday's night", false, RowGridAt(0, 17, 50), RowGridAt(0, 19), 180, 200},
        {"into the night and the next day", false, RowGridAt(0, 17, 50), RowGridAt(1, 9), 180, 220},
        {"Wednesday's, the row's last", false, RowGridAt(2, 17, 59), RowGridAt(2, 17, 59), 580, 600},
        {"no length at Monday's 23:59", true, RowGridAt(0, 23, 59), RowGridAt(0, 23, 59), 184, 200},
        {"on past midnight", true, RowGridAt(0, 23, 30), RowGridAt(1, 0, 30), 188, 204},
        {"no length at Monday's 22:00", true, RowGridAt(0, 22), RowGridAt(0, 22), 176, 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.RemoveAllRows();
        if (c.wholeDays)
            grid.SetTimeScale(RowGridAt(0, 0), RowGridAt(3, 0), 3600);
        else
            grid.SetTimeScale(RowGridAt(0, 8), RowGridAt(2, 18), 3600);
        CScheduleRow& row = AddRow(40);
        ASSERT_TRUE(AddEvent(row, c.start, c.end));
        grid.GetImage();
        const std::vector<CRect> boxes = RowBoxesOf(row);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NEAR(boxes[0].left, c.left, 1);
        EXPECT_NEAR(boxes[0].right, c.right, 1);
    }
}
