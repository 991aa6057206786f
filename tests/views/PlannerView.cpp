// The planner over in-memory names and events: sane layouts from damaged
// saved options, the day range of each range code, when events are fetched,
// where contacts may be dropped and where events may be moved, and what it
// paints over a week and over 90 days.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "model/DateTime.h"
#include "settings/Settings.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/support/DayFixture.h"
#include "views/PlannerView.h"
#include "views/framework/TextDisplay.h"

namespace {

using ::testing::_;

constexpr int64_t kPlannerHour = 3600;
constexpr int64_t kPlannerDay = 86400;

// Builds on the day fixture but answers the server's range query itself, so that a test can tell
// how often events were fetched and for whom. Tests add events through the fixture, open a planner
// and pump to let the posted fetch run.
class PlannerViewTest : public ::testing::Test {
protected:
    PlannerViewTest()
    {
        bob = fx.AddName("bob");
        carl = fx.AddName("carl");
        // Every fetch is counted with the names it asked for.
        ON_CALL(fx.events.names.server, GetEventIDsOfNamesInRange(_, _, _))
            .WillByDefault([this](const TimeRange& range, const std::vector<int32_t>& names,
                                  std::vector<int32_t>& ids) {
                // Recorded before the filtering, so a fetch that finds nothing still counts.
                fetches.push_back(names);
                for (int32_t id : fx.eventIDs) {
                    const CScheduleEvent& event = fx.events.Get(id);
                    // The range is half open: an event that ends exactly at its start or starts
                    // exactly at its end is left out. An event of no length inside the range
                    // passes.
                    if (event.GetInfo().GetStart() >= range.end.value || event.GetInfo().GetEnd() <= range.start.value)
                        continue;
                    for (int32_t name : names)
                        if (event.GetAttendees().Contains(name)) {
                            ids.push_back(id);
                            // Stops at the first matching name, so an event shared by two asked
                            // names is returned once. Putting it in both rows is then the view's
                            // work.
                            break;
                        }
                }
            });
    }

    // A planner document of the names, its options edited before the frame
    // opens; the posted fetch is not yet done.
    CPlannerView& Open(const std::vector<int32_t>& names, const std::function<void(PlannerViewData&)>& edit = {},
                       int width = 1000, int height = 600)
    {
        // The old frame refers to the old document and has to go first. This lets a test call Open
        // several times, but references to an earlier view are dead afterwards.
        fx.frame.reset();
        fx.MakeDocument(names);
        fx.document->SetViewKind(ViewDocData::kindPlanner);
        PlannerViewData& data = fx.document->Data().plannerData;
        // A known starting point: 8:00 to 18:00 in one-hour cells over seven days at the lowest
        // zoom. The edit runs after these lines, so a test names only what it changes.
        data.dayStart = 8 * kPlannerHour;
        data.dayEnd = 18 * kPlannerHour;
        data.timeIncrement = 3600;
        data.rangeCode = 7;
        data.zoomLevel = 1;
        if (edit)
            edit(data);
        fx.frame = std::make_unique<CScheduleFrame>(*fx.document);
        // Sized before the view is created, so the first layout already uses the test's width and
        // height.
        fx.frame->resize(width, height);
        fx.frame->CreateViewOfKind(true);
        return View();
    }

    // Valid only while the planner is the active view; with a day view active the cast gives null.
    CPlannerView& View() { return *dynamic_cast<CPlannerView*>(fx.frame->GetActiveView()); }
    size_t EventsIn(int32_t row) { return View().GetGrid()->GetRow(row).GetCount(); }
    // The boxes of a row of the open view, empty while not laid out.
    std::vector<CRect> BoxesOf(int32_t row)
    {
        std::vector<CRect> boxes;
        // A row hands out its boxes one by one through this interface. The collector holds a
        // reference to the caller's vector and appends to it, so the boxes keep the order in which
        // the row lists them.
        struct Collect : CScheduleRow::CEventsReceiver {
            std::vector<CRect>& boxes;
            explicit Collect(std::vector<CRect>& b) : boxes(b) {}
            void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&,
                         const CRect& box) override
            {
                boxes.push_back(box);
            }
        } collect(boxes);
        View().GetGrid()->GetRow(row).EnumEventRects(collect);
        return boxes;
    }

    // The centre of a child window in the view's coordinates.
    static POINT CentreOf(const QWidget& child)
    {
        // A widget's geometry is relative to its parent, so this holds for direct children of the
        // view and needs no further shift.
        const QRect rect = child.geometry();
        return POINT{rect.center().x(), rect.center().y()};
    }

    CDayFixture fx;
    int32_t bob = 0;
    int32_t carl = 0;
    // One entry for each fetch, in order. No test clears it, so they compare its size before and
    // after a step.
    std::vector<std::vector<int32_t>> fetches;
};

TEST(PlannerRangeTest, RangeCodesChooseTheirDays)
{
    const int64_t sunday = 19764 * kPlannerDay;    // 2024-02-11
    const int64_t february = 21215 * kPlannerDay;  // 2028-02-01, a leap year
    // The work week and week cases below rest on this being a Sunday, so a wrong date stops the
    // test here instead of failing case by case.
    ASSERT_EQ(CDateTime(sunday).ToTm()->tm_wday, 0);
    // The date may lie inside a day: 9:00 on Sunday still gives a range from its midnight. Codes
    // 15 and 17 start on a Monday, which for a Sunday is the next day, but for the Wednesday three
    // days later is the Monday before it. Code 18 goes back to the first of the month and takes
    // its length, 29 days here.
    const struct {
        int64_t date;
        int32_t code;
        int64_t first;
        int32_t count;
    } cases[] = {
        {sunday, 3, sunday, 3},
        {sunday + 9 * kPlannerHour, 14, sunday, 14},
        {sunday, 15, sunday + kPlannerDay, 5},   // the following Monday to Friday
        {sunday, 16, sunday, 7},
        {sunday, 17, sunday + kPlannerDay, 7},   // Monday to Sunday from the next day
        {sunday + 3 * kPlannerDay, 16, sunday, 7},
        {sunday + 3 * kPlannerDay, 17, sunday + kPlannerDay, 7},
        {february + 20 * kPlannerDay, 18, february, 29},
        {sunday, 19, sunday, 45},
        {sunday, 21, sunday, 90},
    };
    for (const auto& c : cases) {
        const PlannerDays days = PlannerDaysOf(c.date, c.code);
        EXPECT_EQ(days.first, c.first) << c.code;
        EXPECT_EQ(days.count, c.count) << c.code;
    }
}

TEST(PlannerRangeTest, SnappingEndsAndTakesTheLaterEdgeHalfway)
{
    // A width of 200 in 10 cells puts an edge every 20. Mode 0 takes the nearest edge, -1 the one
    // before the target and 1 the one after: 39 goes back to 20 and 21 goes on to 40. The
    // reference competes with the edges, so for target 36 the reference 35 wins over the edge at
    // 40.
    const struct {
        int32_t width;
        int32_t cells;
        int32_t reference;
        int32_t target;
        int32_t mode;
        int32_t result;
    } cases[] = {
        {200, 10, 0, 30, 0, 40},    // exactly between 20 and 40
        {200, 10, 0, 29, 0, 20},
        {200, 10, 0, 39, -1, 20},
        {200, 10, 0, 21, 1, 40},
        {200, 10, 35, 36, 0, 35},   // the reference is nearer
        {0, 10, 7, 50, 0, 7},       // no width: no step
        {200, 0, 7, 50, 0, 7},      // no cells
        {200, 10, 0, 250, 0, 200},  // stepped back into the limits
    };
    // 0 and 200 are the limits the result must stay within. Target 250 would snap beyond them and
    // comes back to 200. With no width or no cells there is no step to take, and the reference is
    // returned.
    for (const auto& c : cases)
        EXPECT_EQ(SnapToCellEdge(c.width, c.cells, c.reference, c.target, 0, 200, c.mode), c.result)
            << c.target << " mode " << c.mode;
}

TEST_F(PlannerViewTest, DamagedSavedOptionsShowASanePlanner)
{
    // The edit damages one option; the numbers after it are what the planner should show. Options
    // the edit leaves alone must keep the values set in Open.
    struct Case {
        std::string what;
        std::function<void(PlannerViewData&)> edit;
        int32_t code;
        int32_t increment;
        int32_t dayStart;
        int32_t dayEnd;
        int32_t zoom;
    };
    const int32_t eight = 8 * 3600;
    const int32_t six = 18 * 3600;
    // A range code outside 1 to 21 becomes 5, a bad increment becomes an hour, a bad day end
    // becomes 18:00 and a bad zoom becomes 1. Ninety minutes is a valid increment: 10 hours need 7
    // cells of it, 10.5 hours, hence 18:30. The month range is no damage, but it replaces the
    // hours with whole days in 12-hour cells.
    const Case cases[] = {
        {"range 0", [](PlannerViewData& d) { d.rangeCode = 0; }, 5, 3600, eight, six, 1},
        {"range 22", [](PlannerViewData& d) { d.rangeCode = 22; }, 5, 3600, eight, six, 1},
        {"increment 0", [](PlannerViewData& d) { d.timeIncrement = 0; }, 7, 3600, eight, six, 1},
        {"increment -30 min", [](PlannerViewData& d) { d.timeIncrement = -1800; }, 7, 3600, eight, six, 1},
        {"increment 7 min", [](PlannerViewData& d) { d.timeIncrement = 420; }, 7, 3600, eight, six, 1},
        {"increment 2 min", [](PlannerViewData& d) { d.timeIncrement = 120; }, 7, 3600, eight, six, 1},
        {"increment 4 h", [](PlannerViewData& d) { d.timeIncrement = 4 * 3600; }, 7, 3600, eight, six, 1},
        // 10 hours in 90-minute cells end at 18:30.
        {"increment 90 min", [](PlannerViewData& d) { d.timeIncrement = 5400; }, 7, 5400, eight, six + 1800, 1},
        {"end at start", [](PlannerViewData& d) { d.dayEnd = d.dayStart; }, 7, 3600, eight, six, 1},
        {"end before start", [](PlannerViewData& d) { d.dayEnd = 3600; }, 7, 3600, eight, six, 1},
        {"end past midnight", [](PlannerViewData& d) { d.dayEnd = 90000; }, 7, 3600, eight, six, 1},
        {"zoom 0", [](PlannerViewData& d) { d.zoomLevel = 0; }, 7, 3600, eight, six, 1},
        {"zoom 7", [](PlannerViewData& d) { d.zoomLevel = 7; }, 7, 3600, eight, six, 1},
        {"month", [](PlannerViewData& d) { d.rangeCode = 18; }, 18, 43200, 0, 86400, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document and frame, so nothing of the case before can hide a
        // failure.
        CPlannerView& view = Open({fx.ann, bob}, c.edit);
        fx.Pump();
        const PlannerTimes times = view.GetTimes();
        EXPECT_EQ(times.rangeCode, c.code) << c.what;
        EXPECT_EQ(times.increment, c.increment) << c.what;
        EXPECT_EQ(times.dayStart, c.dayStart) << c.what;
        EXPECT_EQ(times.dayEnd, c.dayEnd) << c.what;
        EXPECT_EQ(times.zoom, c.zoom) << c.what;
        const CHTimeScale& scale = view.GetGrid()->GetTimeScale();
        EXPECT_GT(scale.GetCellCount(), 0) << c.what;
        // Where the time bar asks for a minimum width, a cell must be at least one pixel wide.
        EXPECT_GE(scale.GetCellWidth(), view.GetTimeBar()->GetMinCellWidth() > 0 ? 1 : 0) << c.what;
        EXPECT_FALSE(fx.Render().isNull()) << c.what;
    }
}

TEST_F(PlannerViewTest, DamagedNamesWidthsRowHeightsAndNoNamesStaySane)
{
    // Two widths that are too small and one wider than the window. None may be used as it stands:
    // the names column must leave room for the grid, which begins right after the splitter.
    for (int32_t width : {0, 99, 5000}) {
        CPlannerView& view = Open({fx.ann, bob}, [width](PlannerViewData& d) {
            d.initialised = true;
            d.namesWidth = width;
        });
        EXPECT_GT(view.NamesWidth(), 99) << width;
        EXPECT_LT(view.NamesWidth(), view.width()) << width;
        EXPECT_EQ(view.GetGrid()->x(), view.NamesWidth() + kSplitterWidth) << width;
    }
    CPlannerView& view = Open({fx.ann, bob}, [this](PlannerViewData& d) {
        d.initialised = true;
        d.nameRows.resize(2);
        d.nameRows[0].SetName(fx.ann);
        // One row has a height that cannot be right and the other a usable one, to show that the
        // repair of the first leaves the second alone.
        d.nameRows[0].height = -30;
        d.nameRows[1].SetName(bob);
        d.nameRows[1].height = 55;
    });
    fx.Pump();
    const PlannerViewData& data = fx.document->Data().plannerData;
    // The saved entries are matched to the shown names by id. Entries added a second time would
    // make this four.
    ASSERT_EQ(data.nameRows.size(), 2u);
    EXPECT_EQ(data.nameRows[0].height, kPlannerDefaultRowHeight) << "a negative height counts as unset";
    EXPECT_EQ(view.GetGrid()->GetRow(1).GetHeight(), 55);
    EXPECT_EQ(view.GetGrid()->GetRow(0).GetHeight(), kPlannerDefaultRowHeight);

    CPlannerView& empty = Open({});
    fx.Pump();
    EXPECT_EQ(empty.GetGrid()->GetRowCount(), 0);
    // With no rows there is nothing to divide the window's height by, so the default height is the
    // answer.
    EXPECT_EQ(empty.GetFitToScreenRowHeight(), kPlannerDefaultRowHeight);
    EXPECT_FALSE(fx.Render().isNull());
}

TEST_F(PlannerViewTest, TheDayEndRoundsUpToWholeIncrementsInTheBarAndTheRows)
{
    CPlannerView& view = Open({fx.ann}, [](PlannerViewData& d) {
        // 18:10 is not on a half-hour edge counted from 8:00, so the day runs on to 18:30: 10.5
        // hours, or 21 cells.
        d.dayEnd = 18 * 3600 + 600;
        d.timeIncrement = 1800;
        d.rangeCode = 2;
    });
    fx.Pump();
    // The time bar and the rows hold separate scales. If they rounded differently, the hours in
    // the heading would no longer stand above the events they belong to.
    for (const CHTimeScale* scale : {&view.GetTimeBar()->GetScale(), &view.GetGrid()->GetTimeScale()}) {
        EXPECT_EQ(scale->GetDayEnd(), 18 * 3600 + 1800);
        EXPECT_EQ(scale->GetCellsPerDay(), 21);
        EXPECT_EQ(scale->GetDays(), 2);
    }
    // The shown range ends at the rounded end of the second day, not at its midnight.
    EXPECT_EQ(view.GetShownRange().end.value, fx.day + kPlannerDay + 18 * kPlannerHour + 1800);
}

TEST_F(PlannerViewTest, AHeadingRangeEndingAtMidnightShowsOneDay)
{
    // 45 days are shown in half-day cells, which is why the second cell runs from noon to
    // midnight.
    CPlannerView& view = Open({fx.ann}, [](PlannerViewData& d) { d.rangeCode = 19; });
    fx.Pump();
    CHTimeBarCtrl& bar = *view.GetTimeBar();
    const int32_t cell = bar.GetScale().GetCellWidth();
    // While the button is down the heading names the pressed cell. Its end is 0:00 of the next
    // day, and taking that moment's date as the last day would show two days for one.
    bar.OnLButtonDown(0, POINT{cell + 2, 5});  // noon to midnight of the first day
    const std::string heading = view.GetDateDisplay()->GetText();
    EXPECT_EQ(heading.find(" - "), std::string::npos) << heading;
    EXPECT_NE(heading.find(CDateTime(fx.day).FormatLongDate()), std::string::npos) << heading;
    bar.OnLButtonUp(0, POINT{cell + 2, 5});
    EXPECT_NE(view.GetDateDisplay()->GetText().find(" - "), std::string::npos) << "the shown 45 days again";
}

TEST_F(PlannerViewTest, EventsLoadOnceAfterThePostedMessageAndNewNamesLoadOnlyTheirRows)
{
    fx.AddEvent("Budget", 9 * 60, 11 * 60, {fx.ann, bob});
    fx.AddEvent("Dentist", 14 * 60, 15 * 60, {carl});
    CPlannerView& view = Open({fx.ann, bob});
    // Open only posts the fetch. It runs in the pump, so the rows are still empty here.
    EXPECT_TRUE(fetches.empty()) << "nothing before the window has painted";
    EXPECT_EQ(EventsIn(0), 0u);
    fx.Pump();
    // One fetch asks for both names together, not one for each row.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(EventsIn(0), 1u);
    EXPECT_EQ(EventsIn(1), 1u) << "an event of two shown names sits in both rows";
    view.GetGrid()->HScroll(SB_LINERIGHT, 0);
    view.GetGrid()->VScroll(SB_PAGEDOWN, 0);
    fx.Pump();
    EXPECT_EQ(fetches.size(), 1u) << "scrolling fetches nothing";

    CIDList more{carl};
    fx.document->GetViewNamesDoc().Add(CIDListAsNamesSource(more));
    fx.Pump();
    ASSERT_EQ(fetches.size(), 2u);
    // Only the added name is asked for. The rows already loaded keep their events, which the count
    // of row 0 below confirms.
    EXPECT_EQ(fetches[1], std::vector<int32_t>{carl});
    EXPECT_EQ(EventsIn(2), 1u);
    EXPECT_EQ(EventsIn(0), 1u);
}

TEST_F(PlannerViewTest, EventsEndingAtMidnightAndSpanningTheWholeRangeFitTheScale)
{
    // Starts inside the shown hours, 8:00 to 18:00, and so keeps a box although it ends at
    // midnight. The next event lies wholly after 18:00 and gets none.
    fx.AddEvent("Evening", 16 * 60, 24 * 60, {fx.ann});
    fx.AddEvent("Late", 20 * 60, 24 * 60, {fx.ann});  // all in the night
    Open({fx.ann}, [](PlannerViewData& d) { d.rangeCode = 2; });
    fx.Pump();
    EXPECT_EQ(EventsIn(0), 1u);

    // Starts 40 days before the first shown day and ends long after the last, so its box has to be
    // cut at both ends of the scale.
    fx.AddEvent("Expedition", -40 * 24 * 60, 200 * 24 * 60, {fx.ann});
    fx.AddEvent("Midnight", 12 * 60, 48 * 60, {fx.ann});
    // With 90 days the cells cover whole days. The late event that the two-day planner left out is
    // now shown, which makes four boxes in the row.
    CPlannerView& months = Open({fx.ann}, [](PlannerViewData& d) { d.rangeCode = 21; });
    fx.Pump();
    // Boxes get their places when the grid is painted, so the render has to come before BoxesOf is
    // read.
    fx.Render();
    const CHTimeScale& scale = months.GetGrid()->GetTimeScale();
    EXPECT_EQ(scale.GetCellCount(), 180);
    const std::vector<CRect> boxes = BoxesOf(0);
    ASSERT_EQ(boxes.size(), 4u);
    const int32_t cell = scale.GetCellWidth();
    const bool whole = std::any_of(boxes.begin(), boxes.end(),
                                   [&](const CRect& b) { return b.left == 0 && b.right == scale.GetWidth(); });
    EXPECT_TRUE(whole) << "the expedition spans the whole 90 days";
    // In half-day cells noon of the first day is edge 1 and the second midnight, 48 hours in, is
    // edge 4.
    const bool toMidnight = std::any_of(boxes.begin(), boxes.end(),
                                        [&](const CRect& b) { return b.left == cell && b.right == 4 * cell; });
    EXPECT_TRUE(toMidnight) << "noon to the second midnight is three half days";
}

TEST_F(PlannerViewTest, AShortEventInHalfDayCellsKeepsABox)
{
    // Five minutes of a 90-day planner's half-day cell are less than a pixel.
    fx.AddEvent("Quick", 10 * 60, 10 * 60 + 5, {fx.ann});
    // A cell stands for 720 minutes, so five minutes would need a cell 144 pixels wide to fill a
    // single pixel. The box is widened to at least one, or the event could be neither seen nor
    // clicked.
    Open({fx.ann}, [](PlannerViewData& d) { d.rangeCode = 21; });
    fx.Pump();
    fx.Render();
    const std::vector<CRect> boxes = BoxesOf(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GE(boxes[0].Width(), 1);
}

// An event of no length is a box of one cell, as the printed planner has it.
TEST_F(PlannerViewTest, AnEventOfNoLengthKeepsABoxOfACell)
{
    // Start and end are the same moment, so the width cannot come from the duration.
    fx.AddEvent("Milestone", 10 * 60, 10 * 60, {fx.ann});
    CPlannerView& view = Open({fx.ann});
    fx.Pump();
    fx.Render();
    const std::vector<CRect> boxes = BoxesOf(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Width(), view.GetGrid()->GetTimeScale().GetCellWidth());
}

TEST_F(PlannerViewTest, ContactsDropOnTheHeadersAndRowsButNotTheTitleOrTheNames)
{
    CScheduleEvent& budget = fx.AddEvent("Budget", 9 * 60, 11 * 60, {fx.ann});
    // Ann owns the event, so the drop on it further down is not stopped by a missing right.
    budget.SetOwner(&fx.events.names.Get(fx.ann));
    CPlannerView& view = Open({fx.ann, bob});
    fx.Pump();
    fx.Render();
    // Takes the place of the message box and records its text, so the refused drop can be checked
    // without anyone pressing a button.
    CScriptedPrompt prompt;
    const int32_t contact = 77;
    // Title band, names column: nothing.
    EXPECT_FALSE(view.DropContact(POINT{300, 10}, contact));
    EXPECT_FALSE(view.DropContact(CentreOf(*view.GetRowHead()), contact));
    EXPECT_TRUE(fx.host.newEventRequests.empty());
    // Days header and time bar: a new event with the contact.
    EXPECT_TRUE(view.ContactDragOver(CentreOf(*view.GetTimeBar())));
    EXPECT_TRUE(view.DropContact(CentreOf(*view.GetDaysHead()), contact));
    EXPECT_TRUE(view.DropContact(CentreOf(*view.GetTimeBar()), contact));
    EXPECT_EQ(fx.host.newEventRequests.size(), 2u);
    CIDList taken;
    view.TakeDroppedContacts(taken);
    // The same contact was dropped twice, on the days header and on the time bar, and is handed
    // over once.
    EXPECT_EQ(taken, CIDList{contact});
    // On an event: linked once, the second drop refused.
    const QRect rows = view.GetGrid()->geometry();
    // 10:00 lies in the middle of the event, and 5 pixels below the top of the grid is ann's row.
    // The grid's position is added because DropContact takes points of the view.
    const int32_t x = view.GetGrid()->GetTimeScale().TimeToX(fx.day + 10 * kPlannerHour);
    const POINT onEvent{rows.left() + x, rows.top() + 5};
    EXPECT_TRUE(view.DropContact(onEvent, contact));
    // Pending, so that a cancelled event dialog takes the link back.
    EXPECT_TRUE(budget.GetAddedContacts().Contains(contact));
    EXPECT_FALSE(view.DropContact(onEvent, contact));
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "This contact is already linked to this event!");
    // A drop on an event links to it and asks for no new one, so the count stays at the two from
    // the headers.
    EXPECT_EQ(fx.host.newEventRequests.size(), 2u);
}

// A double click is the first click and a double click, never a second
// press: with AutoCreate on, empty time asks for one event, in the rows and
// in the days header alike.
TEST_F(PlannerViewTest, ADoubleClickAsksForOneNewEventOnly)
{
    // The option is shared by the whole program, so its value is kept and written back at the end.
    // The checks in between are EXPECTs: a failed ASSERT would return early and leave the option
    // changed for later tests.
    const int32_t autoCreate = OptionsBoolSettings[idxAutoCreate];
    OptionsBoolSettings.Write(idxAutoCreate, 1);
    CPlannerView& view = Open({fx.ann});
    fx.Pump();
    fx.Render();
    // A click, a double click and its closing release, followed by a pump so that a request posted
    // by either click has arrived before the count is read.
    const auto twoClicks = [&](QWidget* target, QPoint at) {
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        fx.Pump();
    };
    CPlannerMultiRowCtrl& grid = *view.GetGrid();
    // The planner has no events, so 14:00 is empty. Five pixels further right keeps the point off
    // the cell edge.
    const QPoint empty(grid.GetTimeScale().TimeToX(fx.day + 14 * kPlannerHour) + 5, 5);
    twoClicks(&grid, empty);
    EXPECT_EQ(fx.host.newEventRequests.size(), 1u);
    fx.host.newEventRequests.clear();
    QWidget* head = view.GetDaysHead();
    const QPoint day(head->width() / 2, head->height() / 2);
    QTest::mouseClick(head, Qt::LeftButton, {}, day);
    fx.Pump();
    // For the header the measure is a single click: whatever number of requests one click makes,
    // the double click must make the same.
    const size_t oneClick = fx.host.newEventRequests.size();
    fx.host.newEventRequests.clear();
    twoClicks(head, day);
    EXPECT_EQ(fx.host.newEventRequests.size(), oneClick);
    OptionsBoolSettings.Write(idxAutoCreate, autoCreate);
}

TEST_F(PlannerViewTest, EventsMayNotMoveToARowWithoutTheRightOrWithoutItsName)
{
    const int32_t gone = 9999;
    // Carl is hidden from the user, which takes away the right to edit in his row. The third row
    // fails for another reason: its id has no name behind it.
    fx.app.hidden.push_back(carl);
    CPlannerView& view = Open({fx.ann, carl}, [this, gone](PlannerViewData& d) {
        d.initialised = true;
        d.nameRows.resize(3);
        d.nameRows[0].SetName(fx.ann);
        d.nameRows[1].SetName(carl);
        // The id is set directly, since SetName is given a known name and this one does not exist.
        d.nameRows[2].nameID = gone;
        d.nameRows[2].name = "gone";
        for (ViewNameRow& row : d.nameRows)
            row.height = 40;
    });
    fx.Pump();
    CPlannerMultiRowCtrl& grid = *view.GetGrid();
    // The row without a name must still be there, or the loop below would not test it.
    ASSERT_EQ(grid.GetRowCount(), 3);
    const RowGridGeometry geometry = grid.Geometry();
    const CRect pressed(0, 0, 40, 40);
    for (int32_t row = 0; row < 3; ++row) {
        CRect rect;
        bool allowed = true;
        // The rectangle goes to the row under the pointer even where a drop is refused. Only the
        // flag tells the difference, and it starts as true so that a refusal has to be set by the
        // call.
        grid.MoveRect(rect, pressed, POINT{10, geometry.RowTop(row) + 5}, POINT{0, 0}, allowed);
        EXPECT_EQ(rect.top, geometry.RowTop(row)) << row;
        // Of the three rows only ann's has both a name and the right.
        EXPECT_EQ(allowed, grid.RowName(row) == fx.ann) << "row " << row;
    }
}

TEST_F(PlannerViewTest, TheSplitterDragSetsTheNamesWidthWithinTheWindow)
{
    CPlannerView& view = Open({fx.ann, bob});
    fx.Pump();
    // Presses at x, moves halfway and lets go at the target, so the width is taken from a complete
    // drag and not from a press alone.
    const auto drag = [&view](int x, int y, int to) {
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(&view, QPoint((x + to) / 2, y));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(to, y));
    };
    // A reference into the document, so every later read sees the present width.
    int32_t& stored = fx.document->Data().plannerData.namesWidth;
    // Two pixels into the splitter, just right of the names. The refused drags leave the splitter
    // where it was, so this stays the right place for each drag that follows.
    const int band = view.NamesWidth() + 2;
    const int below = view.HeadingHeight() + 40;
    const int32_t before = stored;
    drag(band, view.HeadingHeight() - 5, 300);
    EXPECT_EQ(stored, before) << "a press in the title is not the splitter's";
    // The minimum itself is still refused; a width has to be greater than it. The full window
    // width fails too, as it would leave the grid no room.
    drag(band, below, kPlannerMinNamesWidth);
    EXPECT_EQ(stored, before) << "too narrow";
    drag(band, below, view.width());
    EXPECT_EQ(stored, before) << "past the window";
    drag(band, below, 300);
    EXPECT_EQ(stored, 300);
    EXPECT_EQ(view.GetGrid()->x(), 300 + kSplitterWidth);
    EXPECT_TRUE(fx.document->IsModified());
}

// The day view's columns and the planner's rows follow removed, hidden and
// shown names alike.
TEST_F(PlannerViewTest, DayColumnsAndPlannerRowsFollowRemovedHiddenAndShownNames)
{
    fx.AddEvent("Dentist", 14 * 60, 15 * 60, {carl});
    // What a name occupies in either view: a column with a width or a row with a height. Through
    // these three functions the checks below are written once for both.
    struct Lanes {
        std::function<int32_t()> count;
        std::function<int32_t(int32_t)> size;
        std::function<std::vector<int32_t>()> entries;
    };
    for (const int32_t kind : {ViewDocData::kindDay, ViewDocData::kindPlanner}) {
        // Same order as in Open: the frame goes before the document it refers to is replaced. Open
        // itself cannot be used because it always makes a planner.
        fx.frame.reset();
        fx.MakeDocument({fx.ann, bob, carl});
        fx.document->SetViewKind(kind);
        fx.frame = std::make_unique<CScheduleFrame>(*fx.document);
        fx.frame->resize(1000, 600);
        fx.frame->CreateViewOfKind(true);
        fx.Pump();
        Lanes lanes;
        // The cast decides which view this turn has. The functions refer to that view, so they are
        // made anew in each turn, once its frame exists.
        if (auto* day = dynamic_cast<CDayView*>(fx.frame->GetActiveView())) {
            lanes = {[day] { return day->GetDayGrid()->GetColumnCount(); },
                     [day](int32_t i) { return day->GetDayGrid()->GetColumn(i).GetWidth(); },
                     [day] {
                         std::vector<int32_t> ids;
                         for (const ViewNameColumn& entry : day->GetDayData()->nameColumns)
                             ids.push_back(entry.nameID);
                         return ids;
                     }};
        } else {
            CPlannerView& planner = View();
            lanes = {[&planner] { return planner.GetGrid()->GetRowCount(); },
                     [&planner](int32_t i) { return planner.GetGrid()->GetRow(i).GetHeight(); },
                     [&planner] {
                         std::vector<int32_t> ids;
                         for (const ViewNameRow& entry : planner.GetPlannerData()->nameRows)
                             ids.push_back(entry.nameID);
                         return ids;
                     }};
        }
        ASSERT_EQ(lanes.count(), 3) << kind;
        // Cleared so that the flag checked after the removal comes from the removal.
        fx.document->SetModifiedFlag(false);

        CIDList gone{bob};
        fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(gone));
        fx.Pump();
        EXPECT_EQ(lanes.count(), 2) << kind;
        // The removed name loses its saved entry as well, and the others keep their order. From
        // here on index 1 is carl.
        EXPECT_EQ(lanes.entries(), (std::vector<int32_t>{fx.ann, carl})) << kind;
        EXPECT_TRUE(fx.document->IsModified()) << kind;

        CIDList hidden{carl};
        fx.document->GetViewNamesDoc().SetShown(CIDListAsNamesSource(hidden), false);
        fx.Pump();
        // Hiding is not removing: the entry stays in place with size 0, so the other names keep
        // their index.
        EXPECT_EQ(lanes.size(1), 0) << kind;
        EXPECT_GT(lanes.size(0), 0) << kind;
        const size_t before = fetches.size();
        fx.document->GetViewNamesDoc().SetShown(CIDListAsNamesSource(hidden), true);
        fx.Pump();
        EXPECT_GT(lanes.size(1), 0) << kind;
        // Events of a hidden name may have changed meanwhile, so showing it must ask the server
        // again, and the last fetch has to include carl.
        ASSERT_GT(fetches.size(), before) << kind << ": showing fetches again";
        EXPECT_NE(std::find(fetches.back().begin(), fetches.back().end(), carl), fetches.back().end()) << kind;
        EXPECT_EQ(lanes.count(), 2) << kind;
    }
}

TEST_F(PlannerViewTest, ZoomRangeAndIncrementCommandsKeepToTheirLimits)
{
    CPlannerView& view = Open({fx.ann}, [](PlannerViewData& d) {
        // 6 is the highest zoom level, so the ZoomIn below must change nothing.
        d.zoomLevel = 6;
        d.timeIncrement = 5400;
    });
    fx.Pump();
    const int32_t width = view.GetGrid()->GetTimeScale().GetWidth();
    view.ZoomIn();
    EXPECT_EQ(fx.document->Data().plannerData.zoomLevel, 6);
    CCmdUI pane(ID_STATUS_ZOOM);
    view.OnCmdMsg(ID_STATUS_ZOOM, &pane);
    // The zoom pane shows the time one cell stands for, here 5400 seconds, not the zoom level.
    EXPECT_EQ(pane.text, "1hr 30min");
    view.ZoomOut();
    // The width grows in step with the zoom level: at level 5 it is five sixths of the width at
    // level 6.
    EXPECT_EQ(view.GetGrid()->GetTimeScale().GetWidth() * 6 / 5, width);
    // The list starts with code 1 at index 0, so index 20 is code 21, the 90 days.
    view.GetRangeCombo()->setCurrentIndex(20);
    EXPECT_EQ(fx.document->Data().plannerData.rangeCode, 21);
    CCmdUI increment(kIncrementCommands[0]);
    view.OnCmdMsg(kIncrementCommands[0], &increment);
    // With the range at 90 days the increment is fixed, so the commands to change it have to be
    // off.
    EXPECT_EQ(increment.enabled, false) << "whole days take 12-hour cells";
}

// Boxes are laid out once when their rows load and kept: after each change
// a user can make, the grid must show what it shows once every box is laid
// out anew, and the change itself must show.
TEST_F(PlannerViewTest, KeptBoxLayoutsFollowEventsNamesZoomHeightsAndTheWindowSize)
{
    CScheduleEvent& budget = fx.AddEvent("Budget review", 9 * 60, 16 * 60, {fx.ann, bob});
    fx.AddEvent("Dentist", 24 * 60 + 10 * 60, 24 * 60 + 15 * 60, {fx.ann});
    fx.AddEvent("Planning", 2 * 24 * 60 + 8 * 60, 2 * 24 * 60 + 12 * 60, {carl});
    CPlannerView& view = Open({fx.ann, bob}, [](PlannerViewData& d) { d.rangeCode = 3; }, 1200, 600);
    fx.Pump();
    QImage before = fx.Render();
    CPlannerMultiRowCtrl& grid = *view.GetGrid();
    // Two checks for each change: the picture differs from the last one, so the change is visible,
    // and it equals the one painted after every row has thrown its layout away, so no box was left
    // at an old place.
    const auto expectFresh = [&](const char* change) {
        const QImage shown = fx.Render();
        EXPECT_TRUE(shown != before) << change << " shows";
        // A copy with its own pixels, because the grid is painted again before the two are
        // compared.
        const QImage kept = grid.GetImage().copy();
        for (int32_t r = 0; r < grid.GetRowCount(); ++r)
            grid.GetRow(r).InvalidateLayout();
        grid.Invalidate(true);
        EXPECT_TRUE(kept == grid.GetImage()) << change;
        // The next change is measured against this picture, so the order of the steps below
        // matters.
        before = fx.Render();
    };

    // The title is changed behind the view's back. Only OnEventChanged tells it that the kept
    // layout of this event is out of date.
    budget.GetInfo().SetTitle("Budget and forecast review");
    view.OnEventChanged(budget.GetID());
    expectFresh("a changed event");

    CIDList added{carl};
    fx.document->GetViewNamesDoc().Add(CIDListAsNamesSource(added));
    expectFresh("an added name");
    CIDList removed{fx.ann};
    fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(removed));
    expectFresh("a removed name");

    view.ZoomIn();
    expectFresh("zooming in");
    // Ends a drag in the row header that makes row 0 70 pixels high.
    view.OnHeaderTrackEnd(0, 70);
    expectFresh("a taller row");
    fx.frame->resize(900, 500);
    expectFresh("a smaller window");
}

// A load of 90 days lays out only the boxes in sight; a scroll lays out
// those it brings into sight, where a fresh layout puts them.
TEST_F(PlannerViewTest, BoxesAreLaidOutWhenTheyFirstShow)
{
    // One event a day from 9:00 to 11:00, shared by two names, makes 180 boxes spread evenly over
    // the whole width.
    for (int d = 0; d < 90; ++d)
        fx.AddEvent("Day " + std::to_string(d), d * 24 * 60 + 9 * 60, d * 24 * 60 + 11 * 60, {fx.ann, bob});
    CPlannerView& view = Open({fx.ann, bob}, [](PlannerViewData& d) { d.rangeCode = 21; }, 1000, 400);
    // Two zoom steps make the rows wider than the window, without which no box would be out of
    // sight. They come before the pump, so the load already works with the final width.
    view.ZoomIn();
    view.ZoomIn();
    fx.Pump();
    fx.Render();
    CPlannerMultiRowCtrl& grid = *view.GetGrid();
    const int32_t shownWidth = grid.GetClientRect().Width();
    ASSERT_GT(grid.GetTimeScale().GetWidth(), 2 * shownWidth) << "the rows run well past the window";
    // The laid-out boxes of the rows and how many lie wholly in [from, to).
    const auto laidOut = [&](int32_t from, int32_t to, size_t& inside) {
        size_t count = 0;
        inside = 0;
        for (int32_t row = 0; row < grid.GetRowCount(); ++row)
            for (const CRect& box : BoxesOf(row)) {
                // An empty rectangle marks a box that has not been laid out yet.
                if (box.IsRectEmpty())
                    continue;
                ++count;
                inside += box.left >= from && box.right <= to ? 1 : 0;
            }
        return count;
    };
    size_t inSight = 0;
    const size_t atLoad = laidOut(0, shownWidth, inSight);
    EXPECT_GT(inSight, 0u);
    // At the load fewer than the 180 boxes may have a place, yet some must lie in sight.
    EXPECT_LT(atLoad, EventsIn(0) + EventsIn(1)) << "boxes out of sight wait until they show";

    grid.HScroll(SB_PAGERIGHT, 0);
    const int32_t left = grid.GetScrollPos(SB_HORZ);
    ASSERT_GT(left, 0);
    // Called for its effect: painting is what lays out the boxes the scroll brought into sight.
    grid.GetImage();
    size_t newlyInSight = 0;
    // Boxes laid out earlier keep their places when they leave the window, so the total can only
    // grow with a scroll.
    EXPECT_GT(laidOut(left, left + shownWidth, newlyInSight), atLoad);
    EXPECT_GT(newlyInSight, 0u);
    // The boxes in sight, by row, as a paint of a fresh layout puts them.
    const auto inSightNow = [&] {
        std::vector<std::vector<CRect>> rows;
        for (int32_t row = 0; row < grid.GetRowCount(); ++row) {
            rows.emplace_back();
            for (const CRect& box : BoxesOf(row))
                if (!box.IsRectEmpty() && box.right > left && box.left < left + shownWidth)
                    rows.back().push_back(box);
        }
        return rows;
    };
    const auto scrolled = inSightNow();
    // Now the boxes are laid out from nothing at the same scroll position, so the two lists can be
    // compared box by box.
    for (int32_t row = 0; row < grid.GetRowCount(); ++row)
        grid.GetRow(row).InvalidateLayout();
    grid.Invalidate(true);
    grid.GetImage();
    EXPECT_EQ(scrolled, inSightNow()) << "the boxes laid out by the scroll lie as a fresh layout puts them";
}

// A busy planner: ten names, three to six events a day each.
class PlannerPaintTest : public PlannerViewTest {
protected:
    // Fills the calendar from fixed formulas, so the pictures come out the same in each run.
    // Meetings of a name start 120 minutes apart and last 45, 75 or 105, so they never overlap.
    // The latest can start at 19:29 and end at 21:14, so none runs into the next day.
    void AddBusyWeeks(const std::vector<int32_t>& names, int days)
    {
        for (size_t n = 0; n < names.size(); ++n)
            for (int d = 0; d < days; ++d)
                for (int e = 0; e < 3 + static_cast<int>((n + d) % 4); ++e) {
                    const int start = d * 24 * 60 + 8 * 60 + e * 120 + static_cast<int>((n * 37 + d * 11) % 90);
                    fx.AddEvent("Meeting " + std::to_string(e + 1), start, start + 45 + 30 * (e % 3),
                                {names[n]});
                }
    }
};

TEST_F(PlannerPaintTest, AWeekAndNinetyDaysOfABusySchedule)
{
    std::vector<int32_t> names{fx.ann, bob, carl};
    for (const char* user : {"dora", "emil", "fay", "gus", "hal", "ida", "jon"})
        names.push_back(fx.AddName(user));
    AddBusyWeeks(names, 90);
    CPlannerView& week = Open(names, {}, 1200, 700);
    fx.Pump();
    // Kept as an image of its own; the second Open below destroys this planner's frame, and the
    // week view must not be used after it.
    const QImage weekImage = fx.Render();
    SaveScreenshot(weekImage, "planner-week");
    EXPECT_EQ(week.GetDaysHead()->Items().size(), 7u);
    // Ann is name 0, so her first seven days hold 3 + 4 + 5 + 6 + 3 + 4 + 5 = 30 meetings, of
    // which one starts at 18:33, after the shown hours.
    EXPECT_GT(week.GetGrid()->GetRow(0).GetCount(), 20u);

    CPlannerView& months = Open(names, [](PlannerViewData& d) { d.rangeCode = 21; }, 1200, 700);
    fx.Pump();
    const QImage monthsImage = fx.Render();
    SaveScreenshot(monthsImage, "planner-90days");
    EXPECT_EQ(months.GetDaysHead()->Items().size(), 90u);
    // Over 90 days ann has 403 meetings, and whole days are shown, so the evening ones count as
    // well.
    EXPECT_GT(months.GetGrid()->GetRow(0).GetCount(), 200u);
}

}  // namespace
