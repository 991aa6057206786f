// The week view over in-memory names and events: day columns, weekends
// switched on and off, the header, the date, and what it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/views/support/DayFixture.h"
#include "views/WeekView.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int64_t kWeekViewDay = 86400;

// The date of a day as the views hold it: its midnight's clock reading, also
// where the clock skips that midnight (Havana, 12 March 2023), which
// MakeLocalSeconds would move on to the 1:00 it shows.
int64_t WeekTestDay(int32_t year, int32_t month, int32_t day)
{
    return MakeLocalSeconds(year, month, day, 12, 0, 0) - kWeekViewDay / 2;
}

TEST(WeekPartsTest, InstancesGoToEveryDayTheyOverlap)
{
    const int64_t sunday = WeekTestDay(2023, 3, 12);
    std::vector<int64_t> week;
    for (int i = 0; i < 7; ++i)
        week.push_back(sunday + i * kWeekViewDay);
    const std::vector<int64_t> workdays(week.begin() + 1, week.begin() + 6);
    struct Case {
        const char* what;
        const std::vector<int64_t>& columns;
        int64_t start, end;
        std::vector<int32_t> expected;
    };
    const int64_t friday = sunday + 5 * kWeekViewDay;
    const Case cases[] = {
        {"Friday 22:00 to Saturday 02:00", week, friday + 22 * 3600, friday + 26 * 3600, {5, 6}},
        {"the same without weekends", workdays, friday + 22 * 3600, friday + 26 * 3600, {4}},
        {"ends at midnight", week, friday + 20 * 3600, friday + kWeekViewDay, {5}},
        {"empty at midnight", week, friday, friday, {5}},
        {"before the week", week, sunday - 3600, sunday, {}},
        {"all week and more", workdays, sunday - kWeekViewDay, sunday + 9 * kWeekViewDay, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekColumnsOf(c.columns, c.start, c.end), c.expected) << c.what;
}

TEST(WeekPartsTest, WeekStartWidthsAndMovedBoxes)
{
    EXPECT_EQ(WeekStartOf(MakeLocalSeconds(2023, 3, 15, 13, 0, 0)), WeekTestDay(2023, 3, 12));
    EXPECT_EQ(WeekStartOf(WeekTestDay(2023, 3, 12)), WeekTestDay(2023, 3, 12));
    EXPECT_EQ(WeekFirstDay(7), 0);
    EXPECT_EQ(WeekFirstDay(5), 1);
    int32_t sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += WeekColumnWidth(1003, i, 7);
    EXPECT_EQ(sum, 1003);
    EXPECT_EQ(WeekColumnWidth(1003, 0, 7), 143);
    EXPECT_EQ(WeekColumnWidth(100, 0, 0), 0);
    // Rows of 25 down a grid that runs to -1000 (time down).
    const CRect columns(0, 0, 700, -1000);
    const CRect box(100, -200, 200, -300);
    // The point nears the row at -450: the box moves there, keeping its height.
    EXPECT_EQ(WeekMoveRect(box, POINT{350, -447}, 0, columns, 300, 400, -25.0), CRect(300, -450, 400, -550));
    // Its own top is as near as any row: it stays.
    EXPECT_EQ(WeekMoveRect(box, POINT{350, -201}, 0, columns, 300, 400, -25.0), CRect(300, -200, 400, -300));
    // Beyond the columns the point is clamped first.
    EXPECT_EQ(WeekMoveRect(box, POINT{350, -1400}, 0, columns, 300, 400, -25.0), CRect(300, -1000, 400, -1100));
}

// For every arrangement of strip lanes among up to six lanes and every
// width: strips sit side by side from the left, the meetings' lanes share
// the rest in order without a gap or an overlap, and a box spanning lanes
// takes exactly the meetings' lanes it covers (from its first one's left to
// its last one's right), whatever strip lanes lie between.
TEST(WeekPartsTest, StripAndMeetingLanesTileTheDayWhateverTheSpan)
{
    for (int32_t lanes = 1; lanes <= 6; ++lanes)
        for (uint32_t pattern = 0; pattern < (1u << lanes); ++pattern)
            for (const int32_t width : {1, 7, 40, 300, 1001})
                for (const int32_t stripWidth : {8, 24}) {
                    std::vector<bool> strip;
                    for (int32_t i = 0; i < lanes; ++i)
                        strip.push_back(((pattern >> i) & 1u) != 0);
                    SCOPED_TRACE(::testing::Message() << "lanes " << lanes << " strips 0x" << std::hex << pattern
                                                      << std::dec << " width " << width << " strip " << stripWidth);
                    std::vector<std::pair<int32_t, int32_t>> stripsSeen;
                    std::vector<std::pair<int32_t, int32_t>> meetings;
                    for (int32_t lane = 0; lane < lanes; ++lane)
                        (strip[static_cast<size_t>(lane)] ? stripsSeen : meetings)
                            .push_back(StripLaneExtent(width, stripWidth, strip, lane, 1));
                    int32_t x = 0;
                    for (const auto& [left, right] : stripsSeen) {
                        EXPECT_EQ(left, x);
                        EXPECT_LE(left, right);
                        x = right;
                    }
                    for (const auto& [left, right] : meetings) {
                        EXPECT_EQ(left, x);
                        EXPECT_LE(left, right);
                        x = right;
                    }
                    EXPECT_EQ(x, meetings.empty() && !stripsSeen.empty() ? stripsSeen.back().second : width);
                    for (int32_t lane = 0; lane < lanes; ++lane) {
                        if (strip[static_cast<size_t>(lane)])
                            continue;
                        const auto index = static_cast<size_t>(std::count(strip.begin(), strip.begin() + lane, false));
                        for (int32_t span = 1; lane + span <= lanes; ++span) {
                            const auto covered = static_cast<size_t>(
                                std::count(strip.begin() + lane, strip.begin() + lane + span, false));
                            EXPECT_EQ(StripLaneExtent(width, stripWidth, strip, lane, span),
                                      std::make_pair(meetings[index].first, meetings[index + covered - 1].second))
                                << "lane " << lane << " span " << span;
                        }
                    }
                }
}

TEST(WeekPartsTest, EventsCoveringTheShownHoursTakeNarrowStrips)
{
    const std::vector<bool> one{true, false, false};
    // A 300-wide day: the all-day lane is a 24-wide strip, the two meetings
    // share the other 276.
    EXPECT_EQ(StripLaneExtent(300, 24, one, 0, 1), std::make_pair(0, 24));
    EXPECT_EQ(StripLaneExtent(300, 24, one, 1, 1), std::make_pair(24, 162));
    EXPECT_EQ(StripLaneExtent(300, 24, one, 2, 1), std::make_pair(162, 300));
    EXPECT_EQ(StripLaneExtent(300, 24, one, 1, 2), std::make_pair(24, 300)) << "a span over both meeting lanes";
    // The strip lane need not be the first; two strips sit side by side.
    const std::vector<bool> two{false, true, false, true};
    EXPECT_EQ(StripLaneExtent(300, 24, two, 1, 1), std::make_pair(0, 24));
    EXPECT_EQ(StripLaneExtent(300, 24, two, 3, 1), std::make_pair(24, 48));
    EXPECT_EQ(StripLaneExtent(300, 24, two, 0, 1), std::make_pair(48, 174));
    EXPECT_EQ(StripLaneExtent(300, 24, two, 2, 1), std::make_pair(174, 300));
    // A span over a strip lane free at its time widens only over the other
    // lanes of meetings it covers, never over the next meeting's lane.
    EXPECT_EQ(StripLaneExtent(300, 24, two, 0, 2), std::make_pair(48, 174)) << "a span over a strip lane";
    EXPECT_EQ(StripLaneExtent(300, 24, two, 0, 3), std::make_pair(48, 300)) << "over a strip lane and a meeting's";
    EXPECT_EQ(StripLaneExtent(300, 24, two, 2, 2), std::make_pair(174, 300)) << "over the last strip lane";
    // Strips take at most half a narrow day; strips alone share the width.
    EXPECT_EQ(StripLaneExtent(40, 24, one, 0, 1), std::make_pair(0, 20));
    EXPECT_EQ(StripLaneExtent(300, 24, {true, true}, 1, 1), std::make_pair(150, 300));
    EXPECT_EQ(StripLaneExtent(300, 24, {false, false}, 1, 1), std::make_pair(150, 300));
}

class WeekViewTest : public ::testing::Test {
protected:
    WeekViewTest()
    {
        // Wednesday 15 March 2023; the week is Sunday 12 to Saturday 18.
        fx.day = WeekTestDay(2023, 3, 15);
        bob = fx.AddName("bob");
    }

    CWeekView& Open(const std::vector<int32_t>& names, bool weekends = true, int width = 1000, int height = 700)
    {
        fx.MakeDocument(names);
        fx.document->SetViewKind(ViewDocData::kindWeek);
        fx.document->Data().weekData.showWeekends = weekends;
        fx.OpenFrame(width, height);
        return View();
    }
    CWeekView& View() { return *dynamic_cast<CWeekView*>(fx.frame->GetActiveView()); }
    // An event on a day of the week (0 Sunday) at hh:mm offsets.
    CScheduleEvent& On(int32_t weekday, const std::string& title, int32_t startMinutes, int32_t endMinutes,
                       std::initializer_list<int32_t> names)
    {
        return fx.AddEvent(title, (weekday - 3) * 1440 + startMinutes, (weekday - 3) * 1440 + endMinutes, names);
    }
    size_t In(int32_t column) { return View().GetWeekGrid()->GetColumn(column).GetCount(); }

    CDayFixture fx;
    int32_t bob = 0;
};

TEST_F(WeekViewTest, BusyWeekShowsTheDaysAsColumnsFittedToTheGrid)
{
    const int32_t label = fx.events.AddLabel("Customer", 250, 210, 120);
    On(1, "Stand-up", 9 * 60, 9 * 60 + 15, {fx.ann, bob});
    On(1, "Design review with the whole team", 10 * 60, 12 * 60, {fx.ann});
    On(1, "Lunch", 12 * 60, 13 * 60, {bob});
    On(2, "Customer visit", 13 * 60, 16 * 60, {fx.ann, bob}).SetLabelID(label);
    On(3, "Interviews", 9 * 60, 11 * 60, {fx.ann});
    On(3, "Budget", 9 * 60 + 30, 10 * 60 + 30, {bob});
    On(3, "Planning", 10 * 60, 11 * 60 + 30, {fx.ann});
    On(5, "Release night", 22 * 60, 26 * 60, {fx.ann});
    On(0, "Family brunch", 11 * 60, 13 * 60, {fx.ann});
    CWeekView& view = Open({fx.ann, bob});
    ASSERT_EQ(view.GetWeekGrid()->GetColumnCount(), 7);
    EXPECT_EQ(In(1), 3u);
    EXPECT_EQ(In(3), 3u);
    EXPECT_EQ(In(5), 1u);
    EXPECT_EQ(In(6), 1u) << "the night reaches into Saturday";
    EXPECT_EQ(view.GetWeekHead()->Items()[3].text, "Wednesday 15");
    EXPECT_EQ(view.GetWeekHead()->Items()[3].shortText, "Wed 15");
    EXPECT_EQ(view.GetWeekHead()->GetSelectedItem(), 3);
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindWeek);
    EXPECT_EQ(view.GetShownRange().start.value, WeekTestDay(2023, 3, 12) + view.GetDayStart());
    // The days share the grid's width.
    CWeekMultiColCtrl& grid = *view.GetWeekGrid();
    int32_t total = 0;
    for (int32_t i = 0; i < grid.GetColumnCount(); ++i)
        total += grid.GetColumn(i).GetWidth();
    EXPECT_EQ(total, fx.document->Data().weekData.daysWidth);
    SaveScreenshot(fx.Render(), "weekview-busy");
    // Resizing refits them; Column Widths stays off.
    fx.frame->resize(760, 560);
    fx.Render();
    EXPECT_LT(fx.document->Data().weekData.daysWidth, total);
    CCmdUI ui(ID_COLUMN_WIDTHS);
    view.OnCmdMsg(ID_COLUMN_WIDTHS, &ui);
    EXPECT_EQ(ui.enabled, false);
    SaveScreenshot(fx.Render(), "weekview-narrow");
}

TEST_F(WeekViewTest, WeekendsSwitchWithoutReloadingTheWorkdaysAndMarkTheDocument)
{
    On(5, "Release night", 22 * 60, 26 * 60, {fx.ann});
    On(0, "Brunch", 11 * 60, 13 * 60, {fx.ann});
    On(2, "Review", 9 * 60, 10 * 60, {fx.ann});
    CWeekView& view = Open({fx.ann}, false);
    CWeekMultiColCtrl& grid = *view.GetWeekGrid();
    ASSERT_EQ(grid.GetColumnCount(), 5);
    EXPECT_EQ(grid.GetColumn(0).GetDate(), WeekTestDay(2023, 3, 13));
    EXPECT_EQ(In(4), 1u) << "Friday holds the night";
    fx.document->SetModifiedFlag(false);
    const int loadsBefore = fx.events.eventLoads;
    view.OnCmdMsg(ID_WEEKENDS, nullptr);
    EXPECT_TRUE(fx.document->IsModified());
    EXPECT_TRUE(fx.document->Data().weekData.showWeekends);
    ASSERT_EQ(grid.GetColumnCount(), 7);
    EXPECT_EQ(In(0), 1u);
    EXPECT_EQ(In(6), 1u);
    EXPECT_EQ(In(2), 1u) << "Tuesday kept its event without a reload";
    EXPECT_GT(fx.events.eventLoads, loadsBefore);
    CCmdUI ui(ID_WEEKENDS);
    view.OnCmdMsg(ID_WEEKENDS, &ui);
    EXPECT_EQ(ui.enabled, true);
    EXPECT_EQ(ui.checked, 1);
    view.OnCmdMsg(ID_WEEKENDS, nullptr);
    ASSERT_EQ(grid.GetColumnCount(), 5);
    EXPECT_EQ(grid.GetColumn(4).GetDate(), WeekTestDay(2023, 3, 17));
    EXPECT_EQ(view.GetWeekHead()->Items().size(), 5u);
}

TEST_F(WeekViewTest, HeaderClicksAndBackAndForwardMoveTheDate)
{
    CWeekView& view = Open({fx.ann}, false);
    view.OnHeaderClick(0);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, WeekTestDay(2023, 3, 13));
    EXPECT_EQ(view.GetWeekHead()->GetSelectedItem(), 0);
    view.OnCmdMsg(ID_GO_FORWARD, nullptr);
    fx.Pump();
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, WeekTestDay(2023, 3, 20));
    EXPECT_EQ(view.GetWeekGrid()->GetColumn(0).GetDate(), WeekTestDay(2023, 3, 20));
    // A Sunday with weekends hidden selects no header item.
    fx.document->GetViewDateDoc().SetDate(CDateTime(WeekTestDay(2023, 3, 19)));
    EXPECT_EQ(view.GetWeekHead()->GetSelectedItem(), -1);
    view.OnCmdMsg(ID_GO_BACK, nullptr);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, WeekTestDay(2023, 3, 12));
    // Double-clicking a day opens the day view.
    view.OnHeaderDoubleClick(2);
    fx.Pump();
    EXPECT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindDay);
}

TEST_F(WeekViewTest, TheFrameSwitchesBetweenTheWeekAndMonthViews)
{
    On(2, "Review", 9 * 60, 10 * 60, {fx.ann});
    Open({fx.ann});
    CCmdUI weekly(ID_VIEW_WEEKLY);
    fx.frame->OnCmdMsg(ID_VIEW_WEEKLY, &weekly);
    EXPECT_EQ(weekly.enabled, false) << "the week view is shown";
    fx.frame->OnCmdMsg(ID_VIEW_MONTHLY, nullptr);
    fx.Pump();
    ASSERT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindMonth);
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindMonth);
    fx.frame->OnCmdMsg(ID_VIEW_WEEKLY, &weekly);
    EXPECT_EQ(weekly.enabled, true);
    fx.frame->OnCmdMsg(ID_VIEW_WEEKLY, nullptr);
    fx.Pump();
    ASSERT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindWeek);
    EXPECT_EQ(In(2), 1u);
    // Reopening the frame's view keeps the week view of the week kind.
    EXPECT_EQ(fx.frame->CreateViewOfKind(true), fx.frame->GetActiveView());
}

TEST_F(WeekViewTest, ATimeRangeSelectionSpansTheSelectedDays)
{
    CWeekView& view = Open({fx.ann}, false);
    CWeekMultiColCtrl& grid = *view.GetWeekGrid();
    // Dragged from Tuesday 9:00 to the 9:45 cell of Thursday.
    const CellRange range = NormalizeSelection(GridCell{1, 9 * 3600}, GridCell{3, 9 * 3600 + 45 * 60}, 900, 86400);
    grid.SetSelectedRange(range.first, range.last);
    GridSelection selection;
    view.GetSelection(selection);
    ASSERT_EQ(selection.kind, GridSelection::kTimeRange);
    EXPECT_EQ(selection.instance.start, MakeLocalSeconds(2023, 3, 14, 9, 0, 0));
    EXPECT_EQ(selection.instance.end, MakeLocalSeconds(2023, 3, 16, 10, 0, 0));
}

TEST_F(WeekViewTest, EventsAndNamesFollowTheDocument)
{
    CScheduleEvent& review = On(2, "Review", 9 * 60, 10 * 60, {fx.ann, bob});
    On(4, "Bob's own", 9 * 60, 10 * 60, {bob});
    CWeekView& view = Open({fx.ann, bob});
    ASSERT_EQ(In(2) + In(4), 2u);
    fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{bob}));
    fx.Pump();
    EXPECT_EQ(In(4), 0u);
    EXPECT_EQ(In(2), 1u);
    // A changed event moves to its new day.
    review.GetInfo().SetTimes(review.GetInfo().GetStart() + kWeekViewDay, review.GetInfo().GetEnd() + kWeekViewDay);
    view.OnEventChanged(review.GetID());
    EXPECT_EQ(In(2), 0u);
    EXPECT_EQ(In(3), 1u);
    view.OnEventDeleted(review.GetID());
    EXPECT_EQ(In(3), 0u);
}

}  // namespace

namespace {

// The boxes of a column, by title.
std::map<std::string, CRect> WeekBoxes(CScheduleColumn& column, CEventBook& events)
{
    struct Collect : CEventBoxesList::CEventsReceiver {
        CEventBook& book;
        std::map<std::string, CRect> boxes;
        explicit Collect(CEventBook& b) : book(b) {}
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                     const CRect& box) override
        {
            boxes[book.Get(instance.eventID).GetInfo().GetTitle()] = box;
        }
    } collect(events);
    column.EnumEventRects(collect);
    return collect.boxes;
}

}  // namespace

// An event of no length on the clock (12:00-12:00 as another client writes
// one; an hour through the one the clock repeats, 1:00 EDT-1:00 EST, shows
// so too) takes a row of the grid beside the meeting at its time.
TEST_F(WeekViewTest, AnEventOfNoLengthOnTheClockHasABoxOfARow)
{
    On(1, "Marker", 12 * 60, 12 * 60, {fx.ann});
    On(1, "Meeting", 12 * 60, 13 * 60, {fx.ann});
    CWeekView& view = Open({fx.ann}, true, 1200, 700);
    fx.Render();
    CWeekMultiColCtrl& grid = *view.GetWeekGrid();
    const std::map<std::string, CRect> monday = WeekBoxes(grid.GetColumn(1), fx.events);
    ASSERT_EQ(monday.count("Marker"), 1u);
    const CRect marker = monday.at("Marker");
    const CRect meeting = monday.at("Meeting");
    EXPECT_NE(marker.Height(), 0);
    const CScheduleColumn& column = grid.GetColumn(1);
    EXPECT_EQ(std::abs(marker.Height()),
              std::abs(column.TimeToY(12 * 3600 + grid.GetIncrement()) - column.TimeToY(12 * 3600)));
    EXPECT_EQ(marker.top, meeting.top);
    EXPECT_TRUE(marker.right <= meeting.left || meeting.right <= marker.left) << "side by side";
}

TEST_F(WeekViewTest, AllDayEventsKeepToAStripAndHiddenHoursAreMarked)
{
    On(1, "Offsite day", 0, 24 * 60, {fx.ann});
    On(1, "Stand-up", 9 * 60, 10 * 60, {fx.ann});
    On(1, "Review", 9 * 60 + 30, 11 * 60, {fx.ann});
    On(2, "Conference", 0, 2 * 1440 + 12 * 60, {fx.ann});  // Tuesday to Thursday noon
    On(3, "Call", 14 * 60, 15 * 60, {fx.ann});
    On(4, "Lunch", 11 * 60, 12 * 60 + 30, {fx.ann});
    On(1, "Gym", 6 * 60, 7 * 60, {fx.ann});
    On(4, "Late train", 21 * 60, 22 * 60, {fx.ann});
    On(5, "Fair", 9 * 60, 1440 + 17 * 60, {fx.ann});  // Friday 9:00 to Saturday 17:00
    On(5, "Briefing", 10 * 60, 11 * 60, {fx.ann});
    CWeekView& view = Open({fx.ann}, true, 1200, 700);
    const QImage image = fx.Render();
    SaveScreenshot(image, "weekview-all-day");
    CWeekMultiColCtrl& grid = *view.GetWeekGrid();

    const std::map<std::string, CRect> monday = WeekBoxes(grid.GetColumn(1), fx.events);
    const int32_t width = grid.GetColumn(1).GetWidth();
    ASSERT_GT(width, 120);
    const CRect offsite = monday.at("Offsite day");
    EXPECT_EQ(offsite.left, 0);
    EXPECT_LE(offsite.Width(), 24) << "a strip, not a lane of the day";
    // The meetings share what the strip leaves: nearly half the day each.
    const CRect standup = monday.at("Stand-up");
    const CRect review = monday.at("Review");
    EXPECT_EQ(standup.left, offsite.right);
    EXPECT_EQ(review.right, width);
    EXPECT_GE(standup.Width(), (width - 24) / 2 - 1);
    // A day inside a longer event, and the day it ends on, alike; a day
    // with no such event keeps its lanes as they were.
    const std::map<std::string, CRect> wednesday = WeekBoxes(grid.GetColumn(3), fx.events);
    EXPECT_LE(wednesday.at("Conference").Width(), 24);
    EXPECT_GE(wednesday.at("Call").Width(), width - 24 - 1);
    // A day a longer event begins or ends on is the same: the day's
    // meetings keep their width.
    const std::tuple<int, const char*, const char*> days[] = {{4, "Conference", "Lunch"}, {5, "Fair", "Briefing"}};
    for (const auto& [column, event, meeting] : days) {
        const std::map<std::string, CRect> day = WeekBoxes(grid.GetColumn(column), fx.events);
        EXPECT_LE(day.at(event).Width(), 24) << event;
        EXPECT_GE(day.at(meeting).Width(), width - 24 - 1) << meeting;
    }

    // Monday has the gym before the shown hours, Thursday the train after
    // them: a mark at that edge of that day only.
    const QPoint mondayTop = GridPixelAt(grid, 1, view.GetDayStart(), 0);
    const QPoint thursdayTop = GridPixelAt(grid, 4, view.GetDayStart(), 0);
    const QPoint origin = grid.mapTo(fx.frame.get(), QPoint(0, 0));
    const int dayWidth = thursdayTop.x() - GridPixelAt(grid, 3, view.GetDayStart(), 0).x();
    const auto topMark = [&](QPoint columnTop) {
        return MarkPixels(image, origin.x() + columnTop.x(), origin.x() + columnTop.x() + dayWidth,
                          origin.y() + columnTop.y(), origin.y() + columnTop.y() + 16);
    };
    EXPECT_GT(topMark(mondayTop), 10);
    EXPECT_EQ(topMark(thursdayTop), 0);
    EXPECT_TRUE(grid.GetColumn(4).HasEventsAfter());
    EXPECT_FALSE(grid.GetColumn(1).HasEventsAfter());
    EXPECT_FALSE(grid.GetColumn(4).HasEventsBefore());
}
