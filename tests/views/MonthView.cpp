// The month view over in-memory names and events: what it fetches for the
// six weeks, how it follows the date, names and zoom, contacts dropped on
// it, and what it paints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/PermissionSlip.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/support/DayFixture.h"
#include "views/MonthView.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewData.h"

namespace {

// Dates are in seconds. The tests add this only to 15 March, by five days at most, and take dates
// further off from MakeLocalSeconds, because a local day with a clock change is not 86400 seconds
// long.
constexpr int64_t kMonthViewDay = 86400;

// Counts instances by cell, not events: an event over three days adds three. It therefore shows
// whether the grid was loaded or emptied, wherever the events lie.
size_t MonthViewCount(CMonthView& view)
{
    size_t count = 0;
    for (int32_t i = 0; i < kMonthCells; ++i)
        count += view.GetGrid()->GetDay(i).GetCount();
    return count;
}

COleDataSource MonthViewContact(int32_t id)
{
    // The contact's id goes in as four bytes, lowest first, so 77 becomes 77, 0, 0, 0. The second
    // format carries the link source of this program next to it.
    COleDataSource data;
    data.SetData(kContactLinkClipFormat, {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                          static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)});
    data.SetData(kContactLinkSourceClipFormat, ThisProgramsLinkSource());
    return data;
}

class MonthViewTest : public ::testing::Test {
protected:
    MonthViewTest()
    {
        // Wednesday 15 March 2023; the grid shows 26 February to 8 April.
        fx.day = MakeLocalSeconds(2023, 3, 15, 0, 0, 0);
        bob = fx.AddName("bob");
        carl = fx.AddName("carl");
    }

    // The view kind is set before the frame opens, because View() casts the active view and would
    // dereference null if the frame had opened another kind. Events must be added before this call
    // to be counted right after it.
    CMonthView& Open(const std::vector<int32_t>& names, int width = 1000, int height = 720)
    {
        fx.MakeDocument(names);
        fx.document->SetViewKind(ViewDocData::kindMonth);
        fx.OpenFrame(width, height);
        return View();
    }
    CMonthView& View() { return *dynamic_cast<CMonthView*>(fx.frame->GetActiveView()); }
    // An event on a day of the month (1 = 1 March) at hh:mm offsets.
    CScheduleEvent& On(int32_t day, const std::string& title, int32_t startMinutes, int32_t endMinutes,
                       std::initializer_list<int32_t> names)
    {
        // AddEvent takes minutes from the fixture's day, the 15th, so day 1 at 9:00 is -14 * 1440
        // + 540. Days outside March work too: -2 is 26 February, 34 is 3 April and 45 is 14 April.
        return fx.AddEvent(title, (day - 15) * 1440 + startMinutes, (day - 15) * 1440 + endMinutes, names);
    }
    void SetDate(int64_t date)
    {
        fx.document->GetViewDateDoc().SetDate(CDateTime(date));
        fx.Pump();
    }

    CDayFixture fx;
    int32_t bob = 0;
    int32_t carl = 0;
};

TEST_F(MonthViewTest, BusyMonthRendersEveryDayWithItsLinesAndMoreMarks)
{
    const int32_t label = fx.events.AddLabel("Travel", 120, 200, 120);
    On(1, "Sprint planning", 9 * 60, 10 * 60 + 30, {fx.ann, bob});
    // Runs from 3 March 8:00 to 5 March 18:00, so it has an instance in three cells.
    On(3, "Conference in Lisbon", 8 * 60, 2 * 1440 + 18 * 60, {fx.ann}).SetLabelID(label);
    for (int i = 0; i < 9; ++i)
        On(15, "Interview " + std::to_string(i + 1), (8 + i) * 60, (8 + i) * 60 + 45, {i % 2 == 0 ? fx.ann : bob});
    // Ends at 2:00 on the 21st, which gives it a second instance there.
    On(20, "Night shift", 22 * 60, 26 * 60, {carl});
    On(28, "Quarter close with a rather long description that cannot fit", 13 * 60, 17 * 60, {bob});
    On(31, "Team dinner\r\nat the harbour", 19 * 60, 22 * 60, {fx.ann, bob, carl});
    On(-2, "February wrap-up", 10 * 60, 11 * 60, {fx.ann});
    On(34, "April kick-off", 9 * 60, 10 * 60, {fx.ann});
    // 14 April lies after the last cell, 8 April, so this event must not be counted.
    On(45, "Beyond the grid", 9 * 60, 10 * 60, {fx.ann});
    CMonthView& view = Open({fx.ann, bob, carl});
    EXPECT_EQ(view.GetFirstShownDate(), MakeLocalSeconds(2023, 2, 26, 0, 0, 0));
    // Cells count from 0 at 26 February: 1 March is cell 3 and the 15th is cell 17, so a day of
    // March is its number plus 2.
    EXPECT_EQ(view.GetGrid()->GetSelectedDay(), 17);
    EXPECT_EQ(view.GetDateDisplay()->GetText(), CDateTime(fx.day).FormatMonthYear());
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindMonth);
    // 1 + 3 days of the conference + 9 + 2 of the night + 1 + 1 + 1 + 1.
    EXPECT_EQ(MonthViewCount(view), 19u);
    EXPECT_EQ(view.GetGrid()->GetDay(17).GetCount(), 9u);
    SaveScreenshot(fx.Render(), "monthview-busy");

    // Narrow: the lines are cut and every day keeps its number.
    fx.frame->resize(640, 460);
    SaveScreenshot(fx.Render(), "monthview-narrow");
}

TEST_F(MonthViewTest, TheDateMovesTheSelectionWithinTheMonthAndReloadsAcrossIt)
{
    On(10, "Review", 9 * 60, 10 * 60, {fx.ann});
    CMonthView& view = Open({fx.ann});
    ASSERT_EQ(MonthViewCount(view), 1u);
    // 20 March is cell 22. The event stays counted without a pump in between, so the loaded cells
    // were kept.
    fx.document->GetViewDateDoc().SetDate(CDateTime(fx.day + 5 * kMonthViewDay));
    EXPECT_EQ(view.GetGrid()->GetSelectedDay(), 22);
    EXPECT_EQ(MonthViewCount(view), 1u) << "no reload within the month";
    // 1 April 2023 is a Saturday, so April's grid starts on Sunday 26 March and the 3rd is cell 8.
    // The event of 10 March falls outside it.
    fx.document->GetViewDateDoc().SetDate(CDateTime(MakeLocalSeconds(2023, 4, 3, 0, 0, 0)));
    EXPECT_EQ(view.GetFirstShownDate(), MakeLocalSeconds(2023, 3, 26, 0, 0, 0));
    EXPECT_EQ(view.GetGrid()->GetSelectedDay(), 8);
    EXPECT_EQ(view.GetDateDisplay()->GetText(), CDateTime(MakeLocalSeconds(2023, 4, 3, 0, 0, 0)).FormatMonthYear());
    EXPECT_EQ(MonthViewCount(view), 0u);
    // Back and Forward step by months.
    view.OnCmdMsg(ID_GO_BACK, nullptr);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, MakeLocalSeconds(2023, 3, 3, 0, 0, 0));
    // The step back only changes the date at once; the count is read after the posted work has
    // run.
    fx.Pump();
    EXPECT_EQ(MonthViewCount(view), 1u);
}

TEST_F(MonthViewTest, ClickingADayOfAnotherMonthKeepsTheDateAndShowDaySwitchesWithoutReloading)
{
    CMonthView& view = Open({fx.ann});
    // 27 February is in the grid but belongs to another month, so the document's date stays on the
    // 15th. The 17th, in the same month, is taken.
    view.GoToDate(MakeLocalSeconds(2023, 2, 27, 0, 0, 0));
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, fx.day);
    view.GoToDate(fx.day + 2 * kMonthViewDay);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, fx.day + 2 * kMonthViewDay);
    // Showing a day of the next month: the date changes, the grid stays,
    // the frame switches to the day view.
    const int64_t april = MakeLocalSeconds(2023, 4, 2, 0, 0, 0);
    // The same date set through the date document would move the grid to 26 March, as the test
    // above shows for 3 April. ShowDay must leave the grid alone because the day view takes over.
    view.ShowDay(april);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, april);
    EXPECT_EQ(view.GetFirstShownDate(), MakeLocalSeconds(2023, 2, 26, 0, 0, 0));
    fx.Pump();
    // The frame is asked here rather than View(), whose cast to the month view gives null once the
    // day view is active.
    EXPECT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindDay);
}

TEST_F(MonthViewTest, ZoomScalesTheGridWithinItsLimitsAndZoomToDefaultFits)
{
    CMonthView& view = Open({fx.ann});
    MonthViewData& data = fx.document->Data().monthData;
    // Cleared so that a set flag below can only come from the zoom.
    fx.document->SetModifiedFlag(false);
    EXPECT_TRUE(view.IsFitMode());
    EXPECT_EQ(view.ZoomPaneText(), "Fit");
    EXPECT_FALSE(view.CanZoom(0)) << "Zoom to Default is off in fit mode";
    // Measured while the grid still fits its window. The first zoom step starts from this size,
    // and the 3 pixels of slack below cover the conversion to stored units and back.
    const int32_t clientWidth = view.GetGrid()->GetClientRect().Width();
    view.ZoomIn();
    EXPECT_TRUE(fx.document->IsModified());
    EXPECT_FALSE(view.IsFitMode());
    EXPECT_NEAR(view.GetGrid()->GetExtentWidth(), clientWidth * 1.2, 3);
    EXPECT_GT(view.GetGrid()->GetScrollBar(SB_HORZ).max, 0) << "the grid scrolls now";
    // The area shown grows by 1.2 squared, give or take the conversions.
    const CRect client = view.GetGrid()->GetClientRect();
    EXPECT_EQ(view.ZoomPaneText(), MonthZoomPaneText(false, view.GetGrid()->GetExtentWidth(),
                                                     view.GetGrid()->GetExtentHeight(), client.Width(),
                                                     client.Height()));
    // This compares text, which orders percentages rightly as long as both have three digits.
    EXPECT_GE(view.ZoomPaneText(), "140%");
    EXPECT_LT(data.cellHeight, 0) << "stored as 0.01 inch, y up";
    // Growing stops short of seven screens.
    for (int i = 0; i < 40 && view.CanZoom(1.2); ++i)
        view.ZoomIn();
    // 1.2 to the 40th is about 1470, so the limit ends the loop long before the counter does. A
    // further ZoomIn must leave the stored size untouched.
    EXPECT_FALSE(view.CanZoom(1.2));
    const double widest = data.cellWidth;
    view.ZoomIn();
    EXPECT_EQ(data.cellWidth, widest);
    view.Zoom(0);
    EXPECT_TRUE(view.IsFitMode());
    EXPECT_EQ(view.GetGrid()->GetExtentWidth(), view.GetGrid()->GetClientRect().Width());
}

TEST(MonthZoomTest, SizesAndPaneTexts)
{
    // Heights are negative because y points up. With this screen a grid may be at most 7000 by
    // 5600 and must be wider than about 143, a seventh of 1000.
    const SIZE client{500, -400};
    const SIZE screen{1000, -800};
    // A stored size of 0 means fit and factor 0 asks for fit, so there is nothing to change.
    EXPECT_FALSE(MonthZoomSize(0, 0, 0, client, screen).changes);
    // From fit mode the client area is the base: 500 * 1.2 = 600 and -400 * 1.2 = -480.
    const MonthZoomResult in = MonthZoomSize(0, 0, 1.2, client, screen);
    EXPECT_TRUE(in.allowed);
    EXPECT_EQ(in.width, 600);
    EXPECT_EQ(in.height, -480);
    EXPECT_FALSE(MonthZoomSize(6000, -3000, 1.2, client, screen).allowed);  // over seven screens wide
    EXPECT_FALSE(MonthZoomSize(150, -3000, 1 / 1.2, client, screen).allowed);  // under a seventh
    EXPECT_TRUE(MonthZoomSize(6000, -3000, 0, client, screen).allowed);
    // A stored size beyond 32 bits is taken as INT_MIN and refused.
    EXPECT_FALSE(MonthZoomSize(1e12, -400, 1.2, client, screen).allowed);
    // The pane compares areas: 1200 * 900 over 1000 * 750 is 1.44.
    EXPECT_EQ(MonthZoomPaneText(false, 1200, 900, 1000, 750), "144%");
    // 64-bit arithmetic: no overflow for large grids.
    EXPECT_EQ(MonthZoomPaneText(false, 46341, 46341, 46341, 46341), "100%");
    // The squared value, about 4.6e18, fits in 64 bits, but a hundred times it does not. The exact
    // quotient is 614891468550989.4, and the fraction is dropped.
    EXPECT_EQ(MonthZoomPaneText(false, INT32_MAX, INT32_MAX, 1000, 750), "614891468550989%");
    // An empty client area gives no text instead of a division by zero. Fit mode is decided first,
    // so zeros do no harm there.
    EXPECT_EQ(MonthZoomPaneText(false, 1200, 900, 0, 750), "");
    EXPECT_EQ(MonthZoomPaneText(true, 0, 0, 0, 0), "Fit");
}

TEST_F(MonthViewTest, RemovingANameDropsOnlyTheInstancesNoShownNameShares)
{
    On(6, "Shared", 9 * 60, 10 * 60, {fx.ann, bob});
    On(7, "Bob's own", 9 * 60, 10 * 60, {bob});
    On(8, "Ann's own", 9 * 60, 10 * 60, {fx.ann});
    CMonthView& view = Open({fx.ann, bob});
    ASSERT_EQ(MonthViewCount(view), 3u);
    fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{bob}));
    fx.Pump();
    EXPECT_EQ(MonthViewCount(view), 2u);
    EXPECT_EQ(view.GetGrid()->GetDay(9 + 3).GetCount(), 0u);
}

TEST_F(MonthViewTest, ContactsDroppedOnEventsAreCheckedAndOnDaysStartANewEvent)
{
    CScheduleEvent& mine = On(9, "Customer call", 9 * 60, 10 * 60, {fx.ann});
    // The right to edit goes by the event's owner. Ann owns this one; the next belongs to bob, who
    // is made hidden, so ann being an attendee there does not help.
    mine.SetOwner(&fx.events.names.Get(fx.ann));
    mine.GetLinkedContacts().Add(77);
    CScheduleEvent& bobs = On(10, "Bob's review", 9 * 60, 10 * 60, {fx.ann, bob});
    bobs.SetOwner(&fx.events.names.Get(bob));
    fx.app.hidden = {bob};
    CMonthView& view = Open({fx.ann, bob});
    const CMonthCtrl& grid = *view.GetGrid();
    // Gives a point on the first event line of a cell, just under the date line, in the view's
    // coordinates. Cell 11 is row 1, column 4, which is 9 March; cell 12 is the 10th.
    const auto lineOf = [&](int32_t cell) {
        const CRect rect = grid.GetDayRect(cell / 7, cell % 7);
        return POINT{grid.x() + rect.left + 20, grid.y() + rect.top + grid.GetDrawParams().dateLineHeight + 3};
    };
    CScriptedPrompt prompt;
    // Already linked: 33313, nothing changes.
    EXPECT_FALSE(view.Drop(MonthViewContact(77), lineOf(11)));
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "This contact is already linked to this event!");
    EXPECT_EQ(mine.GetLinkedContacts(), CIDList{77});
    // No right on the owner's events: 33309 with the owner.
    EXPECT_FALSE(view.Drop(MonthViewContact(78), lineOf(12)));
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_NE(prompt.Questions()[1].text.find("has not given you permission to edit events"), std::string::npos);
    EXPECT_TRUE(bobs.GetLinkedContacts().empty());
    // Allowed: pending on the event.
    EXPECT_TRUE(view.Drop(MonthViewContact(79), lineOf(11)));
    EXPECT_TRUE(mine.GetLinkedContacts().Contains(79));
    // On an empty day: the next new event takes it.
    const CRect free = grid.GetDayRect(3, 2);
    EXPECT_TRUE(view.Drop(MonthViewContact(80), POINT{grid.x() + free.left + 5, grid.y() + free.bottom - 4}));
    EXPECT_EQ(fx.host.newEventRequests, std::vector<bool>{false});
    CIDList taken;
    // The dropped contact waits in the view until the new event collects it here.
    view.TakeDroppedContacts(taken);
    EXPECT_EQ(taken, CIDList{80});
    // A short block is no contact at all.
    COleDataSource broken;
    broken.SetData(kContactLinkClipFormat, {1, 2});
    EXPECT_FALSE(view.Drop(broken, lineOf(11)));
    // The count is still two, so the short block was turned down without a message.
    EXPECT_EQ(prompt.Questions().size(), 2u);
}

}  // namespace
