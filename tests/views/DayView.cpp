// The day view over in-memory names and events: what it fetches, how it
// follows the document's changes, and what it paints.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <map>

#include <QScrollBar>
#include <QTest>

#include "platform/SystemInfo.h"
#include "platform/ui/DC.h"
#include "settings/Settings.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/support/DayFixture.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TextDisplay.h"

namespace {

// The count is cast to a signed type so that it compares with plain integer literals without a
// sign mismatch.
int32_t EventsIn(CDayView& view, int32_t column)
{
    return static_cast<int32_t>(view.GetDayGrid()->GetColumn(column).GetCount());
}

// For tests that must step in before the first fetch or before the frame opens. They add events,
// make the document, adjust its stored options if need be, and then open the frame.
class DayViewShowTest : public ::testing::Test {
protected:
    CDayFixture fx;
};

// AddEvent takes minutes counted from midnight of fx.day, so -4 * 60 to -2 * 60 is 20:00 to 22:00
// of the day before. That event must not count for ann, who is left with the review and the call:
// 2, while bob and carl have 1 each.
TEST_F(DayViewShowTest, ColumnsShowTheEventsOfTheirNamesAfterThePostedFetch)
{
    const int32_t bob = fx.AddName("bob");
    const int32_t carl = fx.AddName("carl");
    fx.AddEvent("Budget review", 9 * 60, 10 * 60 + 30, {fx.ann, bob});
    fx.AddEvent("Call with the printer", 9 * 60 + 30, 10 * 60, {fx.ann});
    fx.AddEvent("Dentist", 14 * 60, 15 * 60, {carl});
    fx.AddEvent("Yesterday's party", -4 * 60, -2 * 60, {fx.ann});
    fx.MakeDocument({fx.ann, bob, carl});
    // The frame is built step by step so that the columns can be looked at between
    // CreateViewOfKind and Pump. At that point the columns exist but hold no events, because the
    // fetch is a posted message that Pump delivers.
    fx.frame = std::make_unique<CScheduleFrame>(*fx.document);
    fx.frame->resize(900, 640);
    fx.frame->CreateViewOfKind(true);
    CDayView& view = fx.View();
    ASSERT_EQ(view.GetDayGrid()->GetColumnCount(), 3);
    EXPECT_EQ(EventsIn(view, 0), 0) << "nothing is fetched before the posted message";
    fx.Pump();
    EXPECT_EQ(EventsIn(view, 0), 2);
    EXPECT_EQ(EventsIn(view, 1), 1);
    EXPECT_EQ(EventsIn(view, 2), 1);
    // The fetch said what it did, and took its texts away again.
    EXPECT_NE(std::find(fx.app.paneTexts.begin(), fx.app.paneTexts.end(), "Processing 0 of 3"),
              fx.app.paneTexts.end());
    EXPECT_TRUE(fx.app.statusMessages.empty());
    // Columns and header items follow the order of the names given to MakeDocument, so index 1 is
    // bob.
    EXPECT_EQ(view.GetDayHead()->Items()[1].text, "bob");
    EXPECT_EQ(view.GetDateDisplay()->GetText(), CDateTime(fx.day).FormatLongDate());
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindDay);
    EXPECT_TRUE(fx.document->IsModified());
    SaveScreenshot(fx.Render(), "dayview-zoom1");
}

// A minute's event in hour cells, less than a pixel at its time, shows as a
// box with its fill in sight.
TEST_F(DayViewShowTest, AMinutesEventInHourCellsShowsAsABox)
{
    fx.AddEvent("Minute", 10 * 60, 10 * 60 + 1, {fx.ann});
    fx.MakeDocument({fx.ann});
    // The increment is in seconds and is set before the frame opens, since the view takes it from
    // the document's data when it starts.
    fx.document->Data().dayData.timeIncrement = 3600;
    fx.OpenFrame();
    CDayMultiColCtrl& grid = *fx.View().GetDayGrid();
    ASSERT_EQ(grid.GetIncrement(), 3600);
    ASSERT_EQ(grid.GetColumn(0).GetCount(), 1u);
    SaveScreenshot(fx.Render(), "day-minute-in-hour-cells");
    const QImage& image = grid.GetImage();
    // Times within a day are passed in seconds here, whereas AddEvent takes minutes: 10 * 3600 and
    // 10 * 60 are the same ten o'clock.
    const QPoint at = GridPixelAt(grid, 0, 10 * 3600);
    const QColor fill = ToQColor(static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
    // Walks down one line of pixels, from two rows above ten o'clock to three least box heights
    // below it, and counts the rows in the fill colour. One row fewer than the least box is
    // accepted.
    int rows = 0;
    for (int y = at.y() - 2; y < at.y() + 3 * kLeastEventBoxPixels; ++y)
        rows += image.pixelColor(at.x(), y) == fill ? 1 : 0;
    EXPECT_GE(rows, kLeastEventBoxPixels - 1);
}

// Quarter-hour meetings one after the other stay one above the other across
// the column in hour cells (each over the least box): only shorter events
// take lanes beside their neighbours.
TEST_F(DayViewShowTest, QuarterHoursInHourCellsKeepTheWholeWidth)
{
    // Back-to-back quarters: q = 0 gives 10:00 to 10:15 and q = 3 gives 10:45 to 11:00, so all
    // four fall in one hour cell without overlapping.
    for (int32_t q = 0; q < 4; ++q)
        fx.AddEvent("Quarter " + std::to_string(q), 10 * 60 + 15 * q, 10 * 60 + 15 * (q + 1), {fx.ann});
    fx.MakeDocument({fx.ann});
    fx.document->Data().dayData.timeIncrement = 3600;
    // With the whole day shown there are 24 hour cells to share a window 420 pixels high, which
    // keeps a quarter of a cell small.
    fx.document->Data().dayData.dayStart = 0;
    fx.document->Data().dayData.dayEnd = 24 * 3600;
    fx.OpenFrame(900, 420);
    CDayMultiColCtrl& grid = *fx.View().GetDayGrid();
    ASSERT_EQ(grid.GetIncrement(), 3600);
    CScheduleColumn& column = grid.GetColumn(0);
    ASSERT_EQ(column.GetCount(), 4u);
    SaveScreenshot(fx.Render(), "day-quarters-in-hour-cells");
    // EnumEventRects hands each laid-out box to a receiver. This one just keeps the rectangles, so
    // the layout is checked directly and not through pixels.
    struct Boxes : CEventBoxesList::CEventsReceiver {
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            rects.push_back(box);
        }
        std::vector<CRect> rects;
    } boxes;
    column.EnumEventRects(boxes);
    ASSERT_EQ(boxes.rects.size(), 4u);
    for (const CRect& box : boxes.rects) {
        // An event given a lane beside another would be narrower than its column, so full width
        // shows that no lanes were made.
        EXPECT_EQ(box.Width(), column.GetWidth()) << box.top << ".." << box.bottom;
        // Tested against zero and not for being positive, so the check holds whichever way y runs
        // in the column's coordinates.
        EXPECT_NE(box.Height(), 0);
    }
}

// A day view that counts its reloads and the block changes it hears.
class CCountingDayView : public CDayView {
public:
    using CDayView::CDayView;
    // Counts first and then runs the real reload, so the view behaves as it would without the
    // counter.
    void ReloadAll() override
    {
        ++reloads;
        CDayView::ReloadAll();
    }
    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override
    {
        ++blockChanges;
        CDayView::BlockChanged(list, range, changed);
    }
    int reloads = 0;
    int blockChanges = 0;
};

// Gives each test three more names beside fx.ann and, through Open, a bare view without a frame.
// Tests that need the frame use fx.OpenFrame instead and leave view null, or make the view
// themselves when the stored options must be changed first.
class DayViewTest : public ::testing::Test {
protected:
    DayViewTest()
    {
        bob = fx.AddName("bob");
        carl = fx.AddName("carl");
        dora = fx.AddName("dora");
    }
    // The document was given a raw pointer to the view, so the view must leave the document before
    // it is deleted. Both null checks are needed: tests that work through a frame never make a
    // view, and one resets it itself.
    ~DayViewTest() override
    {
        if (view && fx.document)
            fx.document->RemoveView(view.get());
        view.reset();
    }
    // The view of a document of names, initialised and fetched.
    CCountingDayView& Open(const std::vector<int32_t>& names, int width = 900, int height = 640)
    {
        // The order matters. The size is set and the view attached before OnInitialUpdate, which
        // lays out for that size from the document's data; Pump then delivers the posted fetch.
        // Events added before Open are therefore already in the columns when it returns. A test
        // that opens again in a loop first removes and resets the view it had.
        fx.MakeDocument(names);
        view = std::make_unique<CCountingDayView>();
        view->resize(width, height);
        fx.document->AddView(view.get());
        view->OnInitialUpdate();
        fx.Pump();
        // Opening may itself reload and change blocks, so the counters start from zero here and
        // tests count just what they cause.
        view->reloads = 0;
        view->blockChanges = 0;
        return *view;
    }
    CScheduleColumn& Column(int32_t index) { return view->GetDayGrid()->GetColumn(index); }
    // The first event of the column's ordered events. An empty column gives a default instance, so
    // a failed expectation reports a mismatch instead of reading past the end.
    EventInstance First(int32_t column)
    {
        const auto& events = Column(column).GetEvents();
        return events.empty() ? EventInstance() : events.begin()->first;
    }

    // Declared before view, so it is constructed earlier and destroyed later than the view that
    // uses its document.
    CDayFixture fx;
    int32_t bob = 0;
    int32_t carl = 0;
    int32_t dora = 0;
    std::unique_ptr<CCountingDayView> view;
};

// A window opened on another date than today asks the servers for the
// dates it shows.
TEST_F(DayViewTest, ADayOrWeekOpenedOnAnotherDateAsksForItsOwnDates)
{
    // Moved before MakeDocument, so that the document opens ten days on from the fixture's usual
    // day.
    fx.day += 10 * 86400;
    for (const int32_t kind : {ViewDocData::kindDay, ViewDocData::kindWeek}) {
        SCOPED_TRACE(kind);
        // The frame holds a reference to the document, so the frame of the previous round must go
        // before MakeDocument replaces that document.
        fx.frame.reset();
        fx.MakeDocument({fx.ann});
        fx.document->SetViewKind(kind);
        // Emptied so that entry 0 is the first request made by this opening and not one left from
        // the previous kind.
        fx.host.summaries.clear();
        fx.OpenFrame();
        auto* shown = dynamic_cast<CScheduleView*>(fx.frame->GetActiveView());
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(fx.host.summaries.empty());
        // Whole days: the columns mark events before and after the shown hours.
        const TimeRange& asked = fx.host.summaries[0].range;
        EXPECT_EQ(asked, shown->GetRequestRange());
        // A time equal to its own day start is a midnight, so these two checks say that the
        // request begins and ends on day boundaries. The shown range may begin later, at the first
        // shown hour, and must lie inside the request.
        EXPECT_EQ(DayStartOf(asked.start.value), asked.start.value);
        EXPECT_EQ(DayStartOf(asked.end.value), asked.end.value);
        EXPECT_LE(asked.start.value, shown->GetShownRange().start.value);
        EXPECT_GE(asked.end.value, shown->GetShownRange().end.value);
        EXPECT_LE(asked.start.value, fx.day);
        EXPECT_GE(asked.end.value, fx.day + 86400);
    }
    fx.frame.reset();
}

// A column resized through its header keeps the minimum width the other
// width paths keep.
TEST_F(DayViewTest, AColumnResizedInTheHeaderKeepsTheMinimumWidth)
{
    // Widths arrive from the header in pixels and are stored in hundredths of an inch. At 96
    // pixels an inch, 3 pixels is about 3 hundredths and is raised to the minimum of 100, while
    // 300 pixels is 312.5 hundredths, stored as a whole number.
    Open({fx.ann, bob});
    view->OnHeaderTrackEnd(0, 3);
    EXPECT_EQ(fx.document->Data().dayData.nameColumns[0].width, 100);
    view->OnHeaderTrackEnd(1, 300);
    EXPECT_EQ(fx.document->Data().dayData.nameColumns[1].width, MulDiv(300, 100, ScreenLogPixelsX()));
}

TEST_F(DayViewTest, TheSplitterDragSetsTheTimeBarWidthBelowTheHeadingOnly)
{
    CCountingDayView& view = Open({fx.ann, bob});
    view.show();
    ColumnViewData& data = fx.document->Data().dayData;
    // Presses at x, moves halfway and releases at to, all at the same height. The events go
    // straight to the view, so the result can be read as soon as the call returns.
    const auto drag = [&view](int x, int y, int to) {
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(&view, QPoint((x + to) / 2, y));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(to, y));
    };
    // Two pixels to the right of the time bar is inside the splitter, which fills the gap between
    // the time bar and the grid. The value stays right for all three drags, because the first two
    // leave the width as it was.
    const int band = view.TimeBarPixels() + 2;
    const int below = view.HeadingHeight() + 40;
    const int32_t before = data.timeBarWidth;
    drag(band, view.HeadingHeight() - 5, band + 80);
    EXPECT_EQ(data.timeBarWidth, before) << "a press in the heading is not the splitter's";
    // At 96 pixels an inch, releasing at 10 pixels would make a bar of about 10 hundredths, well
    // under the 50 that make half an inch.
    drag(band, below, 10);
    EXPECT_EQ(data.timeBarWidth, before) << "a time bar under half an inch is refused";
    drag(band, below, band + 80);
    // The new width is the release position itself; where in the splitter the press fell is not
    // subtracted. With a bar of 60 pixels at 96 pixels an inch, the press is at 62, the release at
    // 142, and the stored width is 148 hundredths.
    EXPECT_EQ(data.timeBarWidth, MulDiv(band + 80, 100, ScreenLogPixelsX()));
    EXPECT_EQ(view.GetDayGrid()->x(), view.TimeBarPixels() + kSplitterWidth);
}

TEST_F(DayViewTest, SeveralReloadHintsInARowReloadOnce)
{
    Open({fx.ann, bob});
    // Each hint asks for a reload, but the view posts the work. The counter stays at 0 until Pump
    // and then rises by one for all three.
    for (int i = 0; i < 3; ++i)
        fx.document->UpdateAllViews(nullptr, CViewDoc::hintReloadAll);
    EXPECT_EQ(view->reloads, 0) << "the reload is posted";
    fx.Pump();
    EXPECT_EQ(view->reloads, 1);
    // Hint 4 (a name added) is no reload.
    fx.document->UpdateAllViews(nullptr, 4);
    fx.Pump();
    EXPECT_EQ(view->reloads, 1);
}

// The hints carry an event's ID and a number that tells what happened to it: 1 for added, 2 for
// changed, 3 for deleted. The view acts on them within the call, so there is no Pump here.
TEST_F(DayViewTest, AChangedEventIsPlacedAgainAndAnUnrelatedChangeTouchesNothing)
{
    // Both references are held while more events are added and the view runs, so the book has to
    // leave stored events where they are.
    CScheduleEvent& meeting = fx.AddEvent("Meeting", 9 * 60, 10 * 60, {fx.ann, bob});
    CScheduleEvent& away = fx.AddEvent("Elsewhere", 9 * 60, 10 * 60, {dora});
    Open({fx.ann, bob});
    ASSERT_EQ(Column(0).GetCount(), 1u);

    // The event is edited in place before the hint is sent, since the hint holds just the ID and
    // the view has to look up the new time and attendees. Moving it to 11:00 and dropping ann must
    // empty column 0 and move the event in column 1.
    meeting.GetInfo().SetTimes(fx.day + 11 * 3600, fx.day + 12 * 3600);
    meeting.GetAttendees() = CIDList{bob};
    CDBDoc::Hint_objID changed(static_cast<uint32_t>(meeting.GetID()));
    fx.document->UpdateAllViews(nullptr, 2, &changed);
    EXPECT_EQ(Column(0).GetCount(), 0u);
    ASSERT_EQ(Column(1).GetCount(), 1u);
    EXPECT_EQ(First(1).start, fx.day + 11 * 3600);
    // An empty queue shows that the event was put in its new place directly, not by fetching the
    // columns again.
    EXPECT_EQ(fx.events.names.queue.GetPendingCount(), 0u) << "no column reloads";

    // The change to the meeting was counted too, so the counter is cleared before the unrelated
    // hints.
    view->blockChanges = 0;
    CDBDoc::Hint_objID other(static_cast<uint32_t>(away.GetID()));
    // The event's one attendee, dora, has no column here. Neither a change nor an addition may
    // reach a block.
    fx.document->UpdateAllViews(nullptr, 2, &other);
    fx.document->UpdateAllViews(nullptr, 1, &other);
    EXPECT_EQ(view->blockChanges, 0);

    CDBDoc::Hint_objID gone(static_cast<uint32_t>(meeting.GetID()));
    // The event is still in the book at this point; the hint alone must take it out of the column.
    fx.document->UpdateAllViews(nullptr, 3, &gone);
    EXPECT_EQ(Column(1).GetCount(), 0u);
}

TEST_F(DayViewTest, ANameWhoseEventsTheUserMayNotViewHasAnEmptyMarkedColumn)
{
    // Set before Open, because the first fetch already has to pass over bob's events. Carl's event
    // is the control: it shows that the fetch ran and that the mark belongs to bob's column alone.
    fx.app.hidden = {bob};
    fx.AddEvent("Secret", 9 * 60, 10 * 60, {bob});
    fx.AddEvent("Open", 9 * 60, 10 * 60, {carl});
    Open({fx.ann, bob, carl});
    EXPECT_EQ(Column(1).GetCount(), 0u);
    EXPECT_EQ(Column(2).GetCount(), 1u);
    // Bit 0x20 of a header item's flags is what tells the hidden name's item from the others.
    EXPECT_NE(view->GetDayHead()->Items()[1].flags & 0x20, 0);
    EXPECT_EQ(view->GetDayHead()->Items()[2].flags & 0x20, 0);
}

TEST_F(DayViewTest, EventsAddedAfterEveryNameWentUseTheGridsDate)
{
    // With every name deleted the grid has no column that could supply a date. The hint about a
    // new event then has nowhere to place it, and the shown range must still start on fx.day at
    // the first shown hour.
    Open({fx.ann});
    CIDList all{fx.ann};
    fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(all));
    fx.Pump();
    ASSERT_EQ(view->GetDayGrid()->GetColumnCount(), 0);
    CScheduleEvent& late = fx.AddEvent("Late", 9 * 60, 10 * 60, {fx.ann});
    CDBDoc::Hint_objID added(static_cast<uint32_t>(late.GetID()));
    fx.document->UpdateAllViews(nullptr, 1, &added);
    EXPECT_EQ(view->GetShownRange().start.value, fx.day + view->GetDayStart());
}

// Passing a null CCmdUI to OnCmdMsg carries the command out; passing an object asks for the
// command's state instead.
TEST_F(DayViewTest, ForwardAndBackMoveADayAndTheFetchWaitsForThePostedMessage)
{
    fx.AddEvent("Today", 9 * 60, 10 * 60, {fx.ann});
    // 24 * 60 more minutes puts the event at nine o'clock on the following day.
    fx.AddEvent("Tomorrow", 24 * 60 + 9 * 60, 24 * 60 + 10 * 60, {fx.ann});
    Open({fx.ann});
    // Opening the view made requests of its own, so the list is emptied to leave just the one
    // caused by the step forward.
    fx.host.summaries.clear();
    view->OnCmdMsg(ID_GO_FORWARD, nullptr);
    EXPECT_EQ(fx.document->GetViewDateDoc().GetDate().value, fx.day + 86400);
    // Moving on clears the column at once, so the old day's event is not shown under the new date
    // while the fetch is still waiting.
    EXPECT_EQ(Column(0).GetCount(), 0u);
    ASSERT_EQ(fx.host.summaries.size(), 1u) << "the servers are asked for the new day";
    EXPECT_EQ(fx.host.summaries[0].range, TimeRange(CDateTime(fx.day + 86400), CDateTime(fx.day + 2 * 86400)))
        << "the whole day, with the hours before and after the shown ones";
    fx.Pump();
    ASSERT_EQ(Column(0).GetCount(), 1u);
    EXPECT_EQ(First(0).start, fx.day + 86400 + 9 * 3600);
    view->OnCmdMsg(ID_GO_BACK, nullptr);
    fx.Pump();
    EXPECT_EQ(First(0).start, fx.day + 9 * 3600);
}

TEST_F(DayViewTest, ZoomAndIncrementChangeOnlyWithinTheirLimits)
{
    Open({fx.ann}, 900, 300);
    // A reference into the live data, so the later checks see what each command changed without
    // asking for it again.
    const DayViewData& data = *view->GetDayData();
    const int32_t rows = view->GetTimes().RowCount();
    const int32_t height1 = view->GetDayGrid()->GetColumnHeight();
    view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    EXPECT_EQ(data.zoomLevel, 3);
    // Heights are compared per row: going from zoom level 1 to 3 makes each row three times as
    // tall. Dividing by the row count first drops any remainder that is not a full pixel per row.
    EXPECT_EQ(view->GetDayGrid()->GetColumnHeight() / rows, height1 / rows * 3);
    // Five more steps from level 3 would reach 8; the level stops at 6, and the command then
    // reports itself disabled.
    for (int i = 0; i < 5; ++i)
        view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    EXPECT_EQ(data.zoomLevel, 6);
    CCmdUI zoomIn(ID_ZOOM_IN);
    view->OnCmdMsg(ID_ZOOM_IN, &zoomIn);
    EXPECT_EQ(zoomIn.enabled, false);
    view->OnCmdMsg(ID_ZOOM_DEFAULT, nullptr);
    EXPECT_EQ(data.zoomLevel, 1);
    CCmdUI zoomOut(ID_ZOOM_OUT);
    view->OnCmdMsg(ID_ZOOM_OUT, &zoomOut);
    EXPECT_EQ(zoomOut.enabled, false);

    // The increment in use: nothing changes, the document stays unmodified.
    fx.document->SetModifiedFlag(false);
    const uint32_t current = kIncrementCommands[2];  // 15 minutes, the default
    ASSERT_EQ(data.timeIncrement, 900);
    // Choosing the increment already in use must not mark the document modified. The next choice,
    // an hour, does change it, so there the flag must be set and the grid must follow.
    view->OnCmdMsg(current, nullptr);
    EXPECT_FALSE(fx.document->IsModified());
    view->OnCmdMsg(kIncrementCommands[6], nullptr);
    EXPECT_EQ(data.timeIncrement, 3600);
    EXPECT_TRUE(fx.document->IsModified());
    EXPECT_EQ(view->GetDayGrid()->GetIncrement(), 3600);
    CCmdUI pane(ID_STATUS_ZOOM);
    view->OnCmdMsg(ID_STATUS_ZOOM, &pane);
    EXPECT_EQ(pane.text, "1hr");
}

TEST_F(DayViewTest, TheTimeBarAndHeaderFollowTheGridsScrolling)
{
    // At 96 pixels an inch, four columns of at least an inch need 384 pixels, more than the
    // window's 300. The zoom makes the rows outgrow the height as well, so both directions can
    // scroll.
    Open({fx.ann, bob, carl, dora}, 300, 300);
    view->SetZoomLevel(3);
    CDayMultiColCtrl& grid = *view->GetDayGrid();
    grid.VScroll(SB_PAGEDOWN, 0);
    grid.HScroll(SB_PAGERIGHT, 0);
    // Without a real scroll both positions would be 0 and the comparisons below would hold for
    // nothing, so these must pass first.
    ASSERT_GT(grid.GetScrollPos(SB_VERT), 0);
    ASSERT_GT(grid.GetScrollPos(SB_HORZ), 0);
    EXPECT_EQ(view->GetTimeBar()->GetOrigin().y, grid.GetOrigin().y);
    // The header moves against the scroll position: scrolled 50 to the right, its offset is -50.
    EXPECT_EQ(view->GetColumnsHead()->GetScrollOffset().x, -grid.GetScrollPos(SB_HORZ));
}

// A hidden name keeps its column at zero width, so the indexes of the other columns do not shift.
// Its stored width is left alone, which is what the column can return to when the name is shown
// again.
TEST_F(DayViewTest, HiddenNamesKeepAZeroWidthColumnAndShowingThemFetchesAgain)
{
    fx.AddEvent("Carl's", 9 * 60, 10 * 60, {carl});
    Open({fx.ann, bob, carl});
    CIDList hide{carl};
    fx.document->GetViewNamesDoc().SetShown(CIDListAsNamesSource(hide), false);
    fx.Pump();
    ASSERT_EQ(view->GetDayGrid()->GetColumnCount(), 3);
    EXPECT_EQ(Column(2).GetWidth(), 0);
    const int32_t entryWidth = view->GetDayData()->nameColumns[2].width;
    EXPECT_GT(entryWidth, 0);
    fx.document->GetViewNamesDoc().SetShown(CIDListAsNamesSource(hide), true);
    fx.Pump();
    EXPECT_GT(Column(2).GetWidth(), 0);
    EXPECT_EQ(Column(2).GetCount(), 1u);
}

TEST_F(DayViewTest, ColumnsAreAtLeastAnInchWideWhenTheWindowIsNarrow)
{
    // Three columns sharing 200 pixels would each get less than an inch at 96 pixels an inch, so
    // each entry falls back to the minimum of 100 hundredths.
    Open({fx.ann, bob, carl}, 200, 400);
    for (const ViewNameColumn& entry : view->GetDayData()->nameColumns)
        EXPECT_EQ(entry.width, 100);
}

// Follows the steps of Open by hand, because the stored options have to be spoiled after the
// document is made and before the view first reads them.
TEST_F(DayViewTest, UnusableStoredOptionsStillOpenAndPaint)
{
    fx.AddEvent("Meeting", 9 * 60, 10 * 60, {fx.ann});
    fx.MakeDocument({fx.ann});
    DayViewData& data = fx.document->Data().dayData;
    // A zero increment gives no row length, equal start and end (both 36000 seconds, ten o'clock)
    // give no shown hours, a zero zoom gives rows no height, and the bar's width is negative. The
    // view has to open, paint and still hold the event.
    data.timeIncrement = 0;
    data.dayStart = 36000;
    data.dayEnd = 36000;
    data.zoomLevel = 0;
    data.timeBarWidth = -5;
    view = std::make_unique<CCountingDayView>();
    view->resize(600, 400);
    fx.document->AddView(view.get());
    view->OnInitialUpdate();
    fx.Pump();
    EXPECT_GT(view->GetDayGrid()->GetIncrement(), 0);
    EXPECT_FALSE(view->grab().toImage().isNull());
    EXPECT_EQ(Column(0).GetCount(), 1u);
}

// The view fills its own background, and only around the children that
// paint every pixel of theirs: shown or not (a grab before it shows), the
// grid's area is filled once, by the grid.
TEST_F(DayViewTest, TheViewFillsItsBackgroundAroundTheChildrenThatPaintEveryPixel)
{
    fx.AddEvent("Stand-up", 9 * 60, 10 * 60, {fx.ann});
    fx.AddEvent("Review of the quarterly budget figures", 9 * 60 + 15, 11 * 60, {fx.ann, bob});
    CCountingDayView& shown = Open({fx.ann, bob});
    // Two pictures are compared: this one with the children painted, and the one below with just
    // what the view paints itself.
    const QImage full = shown.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A marker colour for pixels the view leaves alone. It must differ from the window colour,
    // which is asserted below, or filled and unfilled pixels could not be told apart.
    const QRgb untouched = qRgb(1, 2, 3);
    QImage own(full.size(), QImage::Format_RGB32);
    own.fill(untouched);
    // The flags ask for the window background without DrawChildren, so nothing the children paint
    // reaches this image.
    shown.render(&own, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // (The heading's edges may run under a child; the child paints over them.)
    const QRgb background = shown.palette().color(QPalette::Window).rgb();
    ASSERT_NE(background, untouched);

    std::vector<QRect> opaque;
    std::vector<QRect> children;
    for (QWidget* child : shown.findChildren<QWidget*>()) {
        // The view is not on screen in this test, so isVisible would be false for every child.
        // isVisibleTo asks whether the child would show if the view did.
        if (!child->isVisibleTo(&shown))
            continue;
        const QRect area(child->mapTo(&shown, QPoint(0, 0)), child->size());
        // All visible descendants are gathered here, while opaque takes just direct children that
        // promise to paint every pixel of theirs.
        children.push_back(area);
        if (child->parentWidget() == &shown && child->testAttribute(Qt::WA_OpaquePaintEvent))
            opaque.push_back(area);
    }
    // With no opaque child the check for painting under one would pass without testing a pixel.
    ASSERT_FALSE(opaque.empty());
    const auto inAny = [](const std::vector<QRect>& areas, QPoint point) {
        return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.contains(point); });
    };
    int paintedUnder = 0;
    int otherThanShown = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            const QPoint point(x, y);
            // Each pixel falls in one of three cases. Under an opaque child the view must not have
            // put its background. Outside all children its own picture must match the full one, so
            // an unfilled pixel shows up as a difference. Under any other child nothing is
            // checked.
            if (inAny(opaque, point))
                paintedUnder += own.pixel(point) == background ? 1 : 0;
            else if (!inAny(children, point))
                otherThanShown += own.pixel(point) != full.pixel(point) ? 1 : 0;
        }
    }
    EXPECT_EQ(paintedUnder, 0);
    EXPECT_EQ(otherThanShown, 0);
}

// With both scroll bars shown, the square between their ends is the
// window's background, not the events running under it.
TEST_F(DayViewTest, TheCornerBetweenBothScrollBarsShowsNoEvents)
{
    // The event spans nearly the whole day for all four names, so boxes run under the corner
    // wherever the grid is scrolled.
    fx.AddEvent("All day away", 0, 23 * 60, {fx.ann, bob, carl, dora});
    CCountingDayView& shown = Open({fx.ann, bob, carl, dora}, 360, 260);
    const QImage image = shown.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QWidget* grid = shown.GetGrid();
    QScrollBar* across = nullptr;
    QScrollBar* down = nullptr;
    // Looks at direct children only, so that a scroll bar deeper in the grid is not taken for one
    // of its own.
    for (QScrollBar* bar : grid->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->isVisibleTo(grid))
            (bar->orientation() == Qt::Horizontal ? across : down) = bar;
    }
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    // The corner takes its left edge and width from the vertical bar and its top and height from
    // the horizontal one. It is mapped to the view, because the image was taken of the view and
    // not of the grid.
    const QRect corner(grid->mapTo(&shown, QPoint(down->x(), across->y())), QSize(down->width(), across->height()));
    // An empty rectangle would leave the loops below with no pixels to look at, and the test would
    // pass on nothing.
    ASSERT_FALSE(corner.isEmpty());
    const QRgb background = grid->palette().color(QPalette::Window).rgb();
    int other = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x)
            other += image.pixel(x, y) != background ? 1 : 0;
    EXPECT_EQ(other, 0) << "corner " << corner.x() << "," << corner.y();
}

TEST_F(DayViewTest, TheFrameShowsADamagedKindInAStandInThatKeepsTheKind)
{
    // Not a kind the frame has a view for, as a damaged file might hold.
    constexpr int32_t kDamagedKind = 9;
    fx.MakeDocument({fx.ann});
    fx.document->SetViewKind(kDamagedKind);
    fx.document->SetModifiedFlag(false);
    fx.OpenFrame();
    ASSERT_NE(dynamic_cast<CDayView*>(fx.frame->GetActiveView()), nullptr);
    EXPECT_TRUE(fx.View().IsStandIn());
    EXPECT_EQ(fx.document->GetViewKind(), kDamagedKind);
    EXPECT_FALSE(fx.document->IsModified());
    CCmdUI planner(ID_VIEW_PLANNER);
    fx.frame->OnCmdMsg(ID_VIEW_PLANNER, &planner);
    EXPECT_EQ(planner.enabled, true) << "the user can leave the stand-in for a real view";
}

TEST_F(DayViewTest, ThePlaceholderAsksForTheViewOfTheKindAndKeepsTheNamesLists)
{
    // Kinds 0 and 1 both lead to the daily view, and 2, 3 and 4 to the weekly, monthly and planner
    // views. The out-of-line kind 7 leads to the monthly one.
    struct Case {
        int32_t kind;
        uint32_t command;
    };
    for (const Case& c : {Case{0, ID_VIEW_DAILY}, Case{1, ID_VIEW_DAILY}, Case{2, ID_VIEW_WEEKLY},
                          Case{3, ID_VIEW_MONTHLY}, Case{4, ID_VIEW_PLANNER}, Case{7, ID_VIEW_MONTHLY}})
        EXPECT_EQ(CNoneView::CommandOfKind(c.kind), c.command) << c.kind;

    fx.MakeDocument({fx.ann});
    // Lives on the stack, outside the view member that the destructor looks after, so the test
    // itself has to remove it from the document before returning.
    CNoneView placeholder;
    fx.document->AddView(&placeholder);
    CIDList more{bob, carl};
    fx.document->GetViewNamesDoc().Add(CIDListAsNamesSource(more));
    // No day view is open here, yet names added to or deleted from the document must still reach
    // the day view's stored columns. FindName gives an index, or -1 when the name is absent.
    EXPECT_GE(fx.document->Data().dayData.FindName(bob), 0);
    EXPECT_GE(fx.document->Data().dayData.FindName(carl), 0);
    CIDList fewer{bob};
    fx.document->GetViewNamesDoc().Delete(CIDListAsNamesSource(fewer));
    EXPECT_EQ(fx.document->Data().dayData.FindName(bob), -1);
    GridSelection selection;
    placeholder.GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    fx.document->RemoveView(&placeholder);
}

TEST_F(DayViewTest, ShownNamesWaitsForTheServersThenEditsTheNamesAndShowsThePalette)
{
    fx.AddEvent("Bob's", 9 * 60, 10 * 60, {bob});
    fx.MakeDocument({fx.ann});
    fx.OpenFrame();
    // Takes the place of the names dialog: it runs while the command is carried out, edits the
    // names it is given and returns true to accept the edit.
    fx.host.editNames = [this](CNamesContainer& names) {
        CIDList added{bob};
        names.Add(CIDListAsNamesSource(added));
        return true;
    };
    ASSERT_TRUE(fx.frame->OnCmdMsg(ID_SHOWN_NAMES, nullptr));
    // The order is part of the check: the names may be edited only after the wait for the servers,
    // and the palette comes last.
    EXPECT_EQ(fx.host.log, (std::vector<std::string>{"wait", "edit", "palette"}));
    fx.Pump();
    ASSERT_EQ(fx.View().GetDayGrid()->GetColumnCount(), 2);
    EXPECT_EQ(fx.View().GetDayGrid()->GetColumn(1).GetCount(), 1u);
}

// On the first run the planner is offered once per run: by the first Weekly
// or Monthly command with several names, or by Shown Names in those views.
// Shown Names hides the names palette when one name is left.
TEST_F(DayViewTest, SeveralNamesInAWeekOrMonthOfferThePlannerOncePerRun)
{
    const std::string tip = "Tip!- The Planner view is recommended for multiple names in a week or month view.  "
                            "Would you like to change to this view now?";
    // The setting outlives the test, so the old value is kept and written back at the end, and the
    // memory of the offer is cleared again for later tests.
    const int32_t firstRun = PreferencesBoolSettings[idxFirstRun];
    PreferencesBoolSettings.Write(idxFirstRun, 1);
    CScheduleFrame::ForgetPlannerTip();
    fx.MakeDocument({fx.ann, bob});
    fx.OpenFrame();
    {
        // The scripted prompt answers No and records each question. The first command asks and
        // still opens the week view; the second opens the month view without asking.
        CScriptedPrompt prompt({IDNO});
        fx.frame->OnCmdMsg(ID_VIEW_WEEKLY, nullptr);
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, tip);
        EXPECT_EQ(prompt.Questions()[0].style, static_cast<uint32_t>(MB_YESNO | MB_ICONINFORMATION));
        EXPECT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindWeek);
        fx.frame->OnCmdMsg(ID_VIEW_MONTHLY, nullptr);
        EXPECT_EQ(prompt.Questions().size(), 1u) << "offered once a run";
        EXPECT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindMonth);
    }
    // Allows one more offer, so that the Shown Names command can be tried in the month view that
    // is now open.
    CScheduleFrame::ForgetPlannerTip();
    {
        CScriptedPrompt prompt({IDYES});
        // Accepts without editing, so both names stay and the offer is due. The answer Yes then
        // replaces the month view with the planner.
        fx.host.editNames = [](CNamesContainer&) { return true; };
        fx.frame->OnCmdMsg(ID_SHOWN_NAMES, nullptr);
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, tip);
        EXPECT_EQ(fx.frame->GetActiveView()->GetViewKind(), ViewDocData::kindPlanner);
    }
    fx.host.log.clear();
    // Deleting bob leaves ann alone, which is the case where the palette is hidden and not shown.
    fx.host.editNames = [this](CNamesContainer& names) {
        CIDList gone{bob};
        names.Delete(CIDListAsNamesSource(gone));
        return true;
    };
    fx.frame->OnCmdMsg(ID_SHOWN_NAMES, nullptr);
    EXPECT_EQ(fx.host.log, (std::vector<std::string>{"wait", "edit", "hide palette"}));
    PreferencesBoolSettings.Write(idxFirstRun, firstRun);
    CScheduleFrame::ForgetPlannerTip();
}

TEST_F(DayViewTest, HeaderTooltipsShowTheNamesInformationWhenAnyNameShowsIt)
{
    // Longer than a tooltip may be: of the 300 characters, the first 260 are shown.
    fx.events.names.Get(bob).SetInformation(std::string(300, 'i'));
    Open({fx.ann, bob});
    CDayColumnsHeadCtrl& head = *view->GetDayHead();
    // The middle of the second header item: the whole width of the first plus half of the second.
    const POINT overBob{head.Items()[0].width + head.Items()[1].width / 2, 5};
    EXPECT_EQ(head.ToolTipAt(overBob), "") << "nobody shows information";

    fx.events.names.Get(bob).SetShowInfo(true);
    CDBDoc::Hint_objID changed(static_cast<uint32_t>(bob));
    fx.document->UpdateAllViews(nullptr, 5, &changed);
    // Hint 5 reports a changed name. Once one name shows its information, tooltips work for the
    // whole header, so ann's item below answers with her stored information too.
    EXPECT_EQ(head.ToolTipAt(overBob), std::string(260, 'i'));
    EXPECT_EQ(head.ToolTipAt(POINT{5, 5}), view->GetDayData()->nameColumns[0].information);
}

TEST_F(DayViewTest, ANewDocumentStoresItsPlacementAndAStoredOneIsRestored)
{
    fx.MakeDocument({fx.ann});
    fx.OpenFrame(700, 500);
    EXPECT_EQ(fx.document->GetViewKind(), ViewDocData::kindDay);
    const ViewPlacement stored = fx.document->Data().windowPlacement;
    // The placement holds edges and not a size, so the width is right minus left.
    EXPECT_EQ(stored[ViewPlacement::right] - stored[ViewPlacement::left], 700);
    // A resize of the open frame goes into the document at once, with no save or close in between.
    fx.frame->resize(640, 480);
    EXPECT_EQ(fx.document->Data().windowPlacement[ViewPlacement::bottom] -
                  fx.document->Data().windowPlacement[ViewPlacement::top],
              480);

    // Reopened (kind 1 now): the stored placement comes back.
    fx.frame.reset();
    // The same document gets a second frame. Its size of 300 by 300 must give way to the stored
    // 640 by 480 when the view is created.
    fx.frame = std::make_unique<CScheduleFrame>(*fx.document);
    fx.frame->resize(300, 300);
    fx.frame->CreateViewOfKind(false);
    EXPECT_EQ(fx.frame->size(), QSize(640, 480));
}

TEST_F(DayViewTest, ASavedWindowReopensWithItsNamesOptionsAndPlacement)
{
    fx.MakeDocument({fx.ann, bob});
    fx.OpenFrame(700, 500);
    fx.View().SetZoomLevel(3);
    fx.View().SetIncrement(1800);
    const std::string path = ::testing::TempDir() + "dayview-saved.qds";
    ASSERT_TRUE(fx.document->WriteFile(path));
    fx.frame.reset();

    // Read into a separate document that has no frame, so the values checked come from the file.
    // The first document stays alive for comparing the placement.
    CViewDoc reopened;
    reopened.OnOpenDocument(path);
    EXPECT_EQ(reopened.GetViewKind(), ViewDocData::kindDay);
    EXPECT_EQ(reopened.Data().dayData.zoomLevel, 3);
    EXPECT_EQ(reopened.Data().dayData.timeIncrement, 1800);
    ASSERT_EQ(reopened.Data().dayData.nameColumns.size(), 2u);
    EXPECT_EQ(reopened.Data().dayData.nameColumns[1].nameID, bob);
    EXPECT_EQ(reopened.Data().windowPlacement, fx.document->Data().windowPlacement);
    std::remove(path.c_str());
}

TEST_F(DayViewTest, ARepliesPayloadToAFrameThatWentIsFreed)
{
    // The destructor sets a flag in the test through a reference, so the flag is declared before
    // the payload and outlives it.
    struct Reply : MessagePayload {
        explicit Reply(bool& freed) : freed(freed) {}
        ~Reply() override { freed = true; }
        bool& freed;
    };
    fx.MakeDocument({fx.ann});
    fx.OpenFrame();
    // Taken while the frame exists, since it cannot be asked for once the frame has gone.
    const HWND window = fx.frame->GetSafeHwnd();
    bool freed = false;
    // The post succeeds because the window is still there, and the payload's ownership moves into
    // the message. The frame then goes before Pump, so no handler will take the payload and the
    // delivery itself has to free it.
    EXPECT_TRUE(PostMessage(window, WM_QD_FIND_REPLY, 0, 0, std::make_unique<Reply>(freed)));
    fx.frame.reset();
    fx.Pump();
    EXPECT_TRUE(freed);
}

TEST_F(DayViewTest, ScreenshotsAtThreeZoomLevels)
{
    // A few days of overlapping events for three names.
    for (int d = -1; d <= 1; ++d) {
        // The minutes from midnight of fx.day to midnight of day d: -1440, 0 or 1440. Three days
        // of six events are made, of which the view shows the middle day.
        const int32_t base = d * 24 * 60;
        fx.AddEvent("Weekly planning with the whole design team", base + 8 * 60 + 30, base + 10 * 60, {fx.ann, bob});
        fx.AddEvent("Call", base + 9 * 60, base + 9 * 60 + 30, {fx.ann});
        fx.AddEvent("Review of the quarterly budget figures", base + 9 * 60 + 15, base + 11 * 60, {fx.ann, carl});
        fx.AddEvent("Lunch", base + 12 * 60, base + 13 * 60, {bob, carl});
        fx.AddEvent("Interview", base + 14 * 60, base + 15 * 60 + 30, {carl});
        fx.AddEvent("Dentist", base + 14 * 60 + 30, base + 15 * 60, {carl});
    }
    fx.MakeDocument({fx.ann, bob, carl});
    fx.OpenFrame(1000, 700);
    CDayView& shown = fx.View();
    // Of the day's six events ann attends the planning, the call and the review, and carl the
    // review, lunch, interview and dentist.
    EXPECT_EQ(shown.GetDayGrid()->GetColumn(0).GetCount(), 3u);
    EXPECT_EQ(shown.GetDayGrid()->GetColumn(2).GetCount(), 4u);
    for (int zoom = 1; zoom <= 3; ++zoom) {
        shown.SetZoomLevel(zoom);
        const QImage image = fx.Render();
        EXPECT_FALSE(image.isNull());
        SaveScreenshot(image, "dayview-zoom" + std::to_string(zoom));
    }
}

}  // namespace

namespace {

// Each box of a day column with its left and right edges, by title.
std::map<std::string, std::pair<int32_t, int32_t>> DayBoxEdges(CScheduleColumn& column, CEventBook& events)
{
    // The receiver is handed an event's ID and not its title, so it carries the book to look the
    // title up. Boxes are keyed by title, so an event that shares its title with another replaces
    // the earlier entry; callers use distinct titles.
    struct Edges : CEventBoxesList::CEventsReceiver {
        CEventBook& book;
        std::map<std::string, std::pair<int32_t, int32_t>> found;
        explicit Edges(CEventBook& b) : book(b) {}
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                     const CRect& box) override
        {
            found[book.Get(instance.eventID).GetInfo().GetTitle()] = {box.left, box.right};
        }
    } edges(events);
    column.EnumEventRects(edges);
    return edges.found;
}

}  // namespace

TEST_F(DayViewTest, AnAllDayEventOfANameKeepsToAStripBesideItsMeetings)
{
    fx.AddEvent("Offsite", 0, 24 * 60, {fx.ann});
    fx.AddEvent("Stand-up", 9 * 60, 10 * 60, {fx.ann});
    Open({fx.ann, bob});
    // The image is not used here; it is asked for so that the grid has drawn before the boxes are
    // read.
    view->GetDayGrid()->GetImage();
    const auto boxes = DayBoxEdges(Column(0), fx.events);
    const int32_t width = Column(0).GetWidth();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LE(boxes.at("Offsite").second - boxes.at("Offsite").first, 24);
    // The meeting starts exactly where the strip ends and runs to the column's right edge, so they
    // neither overlap nor leave a gap.
    EXPECT_EQ(boxes.at("Stand-up"), std::make_pair(boxes.at("Offsite").second, width));
}

namespace {

// The text lines of the box of the event titled title in a column, as drawn.
std::vector<std::string> DayBoxLines(CScheduleColumn& column, CEventBook& events, const std::string& title)
{
    // Finds the event's box by title. The box then gives a point for HitTest, which leads to the
    // drawer holding the wrapped text.
    struct Find : CEventBoxesList::CEventsReceiver {
        CEventBook& book;
        const std::string& title;
        CRect box;
        Find(CEventBook& b, const std::string& t) : book(b), title(t) {}
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                     const CRect& rect) override
        {
            if (book.Get(instance.eventID).GetInfo().GetTitle() == title)
                box = rect;
        }
    } found(events, title);
    column.EnumEventRects(found);
    EventInstance instance;
    CScheduleColumn::EventDV* data = nullptr;
    const POINT middle{(found.box.left + found.box.right) / 2, (found.box.top + found.box.bottom) / 2};
    std::vector<std::string> lines;
    // HitTest returns 0 when nothing lies at the point. The list then stays empty, so callers
    // assert that it is not before reading its first line.
    if (column.HitTest(middle, instance, data) == 0 || data == nullptr)
        return lines;
    for (const WrappedLine& line : data->drawer->GetLines())
        lines.push_back(data->drawer->LineText(line));
    return lines;
}

}  // namespace

// A strip is too narrow for most words of its text: one line cut with its
// ellipsis stands for them, not a stack of one-character pieces of every
// word; a word that fits whole (a designator) still shows.
TEST_F(DayViewTest, AnAllDayStripShowsOneCutLineOfItsText)
{
    fx.AddEvent("Offsite day", 0, 24 * 60, {fx.ann});
    fx.AddEvent("Stand-up", 9 * 60, 10 * 60, {fx.ann});
    // Four columns share the 700 pixels, so the strip and the meeting beside it are both narrow.
    Open({fx.ann, bob, carl, dora}, 700, 640);
    const QImage image = view->GetDayGrid()->GetImage();
    SaveScreenshot(image, "dayview-all-day-strip");
    const auto edges = DayBoxEdges(Column(0), fx.events);
    ASSERT_LE(edges.at("Offsite day").second - edges.at("Offsite day").first, 24);
    const std::vector<std::string> strip = DayBoxLines(Column(0), fx.events, "Offsite day");
    ASSERT_FALSE(strip.empty());
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of the line are compared.
    // Later lines may hold whole words but no second cut.
    EXPECT_EQ(strip[0].substr(strip[0].size() - 3), "\u2026") << ::testing::PrintToString(strip);
    for (size_t i = 1; i < strip.size(); ++i)
        EXPECT_EQ(strip[i].find("\u2026"), std::string::npos) << ::testing::PrintToString(strip);
    // The meeting beside it keeps its words whole.
    const std::vector<std::string> standup = DayBoxLines(Column(0), fx.events, "Stand-up");
    // The lines are joined before the search, since the text may be wrapped at any point within
    // the words looked for.
    std::string joined;
    for (const std::string& line : standup)
        joined += line;
    EXPECT_NE(joined.find("Stand-up:ann"), std::string::npos) << ::testing::PrintToString(standup);
}

namespace {

using Marks = std::pair<bool, bool>;

// Whether a column's image shows the mark of events before the shown hours
// at its top and of those after them at its bottom.
Marks EdgeMarks(CDayView& view, int32_t column)
{
    CDayMultiColCtrl& grid = *view.GetDayGrid();
    const QImage& image = grid.GetImage();
    const QPoint top = GridPixelAt(grid, column, view.GetDayStart(), 0);
    const QPoint bottom = GridPixelAt(grid, column, view.GetDayEnd(), 0);
    // The right edge is taken as the left edge of the next column. For the last column this asks
    // for the index just past the end, which gives the grid's outer edge.
    const int right = GridPixelAt(grid, column + 1, view.GetDayStart(), 0).x();
    // The bottom mark can be seen only if the end of the shown hours lies inside the image, which
    // is why callers open a window 2000 pixels high.
    EXPECT_LT(bottom.y(), image.height()) << "the whole grid in sight";
    // Each mark is sought in a band 16 pixels high just inside the shown hours, and more than 10
    // pixels of it must be found, so a few stray ones do not count.
    return Marks(MarkPixels(image, top.x(), right, top.y(), top.y() + 16) > 10,
                 MarkPixels(image, top.x(), right, bottom.y() - 16, bottom.y()) > 10);
}

}  // namespace

// The marks of events beyond the shown hours, as the grid's image shows
// them after each change, on the opened day and on one reached with Next:
// events that touch the edge hours, one that arrives after the paint, one
// deleted after it.
TEST_F(DayViewTest, EventsBeyondTheShownHoursAreMarkedAtTheirEdgeAsTheyComeAndGo)
{
    for (const int step : {0, 1}) {
        SCOPED_TRACE(step == 0 ? "opened day" : "after Next");
        // Shifts the events by a whole day in the second round. The view still opens on fx.day and
        // reaches them with the step forward.
        const int m = step * 1440;
        fx.AddEvent("Evening", m + 20 * 60, m + 22 * 60, {fx.ann});
        CScheduleEvent& early = fx.AddEvent("Early", m + 6 * 60, m + 8 * 60, {bob});
        fx.AddEvent("First hour", m + 8 * 60, m + 9 * 60, {carl});
        fx.AddEvent("Last hour", m + 19 * 60, m + 20 * 60, {carl});
        Open({fx.ann, bob, carl, dora}, 900, 2000);
        if (step == 1) {
            view->OnCmdMsg(ID_GO_FORWARD, nullptr);
            fx.Pump();
        }
        CDayMultiColCtrl& grid = *view->GetDayGrid();
        ASSERT_EQ(view->GetDayStart(), 8 * 3600);
        ASSERT_EQ(view->GetDayEnd(), 20 * 3600);
        // Fetches the image again on each call, so it shows the grid as it is after the latest
        // hint.
        const auto marks = [&](int32_t column) { return EdgeMarks(*view, column); };
        // The shown hours include their start and not their end. Evening begins at 20:00 and is
        // wholly after them, and Early ends at 8:00 and is wholly before, while carl's two events
        // touch the same edges from inside and leave no mark.
        EXPECT_EQ(marks(0), Marks(false, true)) << "starts at the last shown hour";
        EXPECT_EQ(marks(1), Marks(true, false)) << "ends at the first shown hour";
        EXPECT_EQ(marks(2), Marks(false, false)) << "inside the shown hours";
        EXPECT_EQ(marks(3), Marks(false, false));

        CScheduleEvent& arrives = fx.AddEvent("Arrives", m + 6 * 60, m + 7 * 60, {dora});
        CDBDoc::Hint_objID added(static_cast<uint32_t>(arrives.GetID()));
        fx.document->UpdateAllViews(nullptr, 1, &added);
        EXPECT_EQ(marks(3), Marks(true, false)) << "arrived after the paint";
        CDBDoc::Hint_objID gone(static_cast<uint32_t>(early.GetID()));
        fx.document->UpdateAllViews(nullptr, 3, &gone);
        EXPECT_EQ(marks(1), Marks(false, false)) << "deleted after the paint";
        SaveScreenshot(grid.GetImage(), step == 0 ? "dayview-marks" : "dayview-marks-next");
        // The next round's Open makes a new document, so the view leaves this one and is deleted
        // first.
        fx.document->RemoveView(view.get());
        view.reset();
    }
}

// Events of no length against the shown hours 8 AM to 8 PM: one at 8:00
// belongs to them (a box, no mark), one at midnight lies before them and one
// at 8:00 PM after them, each marked at its edge.
TEST_F(DayViewTest, EventsOfNoLengthAtTheShownHoursEdgesAreBoxedOrMarkedByTheRangeRule)
{
    // With no length, just the moment counts: 8:00 is the first shown moment and is inside, while
    // 20:00 is the end and is already outside.
    fx.AddEvent("At eight", 8 * 60, 8 * 60, {fx.ann});
    fx.AddEvent("At midnight", 0, 0, {bob});
    fx.AddEvent("At eight PM", 20 * 60, 20 * 60, {carl});
    Open({fx.ann, bob, carl}, 900, 2000);
    CDayMultiColCtrl& grid = *view->GetDayGrid();
    ASSERT_EQ(view->GetDayStart(), 8 * 3600);
    ASSERT_EQ(view->GetDayEnd(), 20 * 3600);
    const QImage& image = grid.GetImage();
    SaveScreenshot(image, "dayview-instant-edges");
    const auto marks = [&](int32_t column) { return EdgeMarks(*view, column); };
    EXPECT_EQ(marks(0), Marks(false, false)) << "no length at the first shown moment";
    EXPECT_EQ(marks(1), Marks(true, false)) << "no length at midnight";
    EXPECT_EQ(marks(2), Marks(false, true)) << "no length at the end of the shown hours";
    // The 8:00 event's box is laid out and painted: its column differs
    // there from bob's, which is empty at that hour.
    struct Boxes : CEventBoxesList::CEventsReceiver {
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&, const CRect& box) override
        {
            rects.push_back(box);
        }
        std::vector<CRect> rects;
    } boxes;
    Column(0).EnumEventRects(boxes);
    ASSERT_EQ(boxes.rects.size(), 1u);
    EXPECT_NE(boxes.rects[0].Height(), 0);
    const QPoint eight = GridPixelAt(grid, 0, 8 * 3600, 0);
    const QPoint bobsEight = GridPixelAt(grid, 1, 8 * 3600, 0);
    // Both columns are compared pixel by pixel at the same offset from their left edges. The first
    // two pixels and the last twenty are left out, as are the two rows at the top of the hour, so
    // the column edges do not count as differences.
    const int width = bobsEight.x() - eight.x();
    int differing = 0;
    for (int y = eight.y() + 2; y < eight.y() + 8; ++y)
        for (int x = 2; x < width - 20; ++x)
            differing += image.pixelColor(eight.x() + x, y) != image.pixelColor(bobsEight.x() + x, y) ? 1 : 0;
    EXPECT_GT(differing, 20) << "no box at 8:00";
}

namespace {

// An event of no length late in the day's last cell has a box a cell tall at
// the bottom of the day, in the day and the week views alike, at every
// increment.
TEST(DayAndWeekViews, AnEventOfNoLengthInTheDaysLastCellHasABox)
{
    // The minute always lies in the day's last cell: for 1800 seconds that cell starts at 23:30,
    // for 900 at 23:45, for 3600 at 23:00 and for 600 at 23:50.
    struct Case {
        int32_t increment;
        int32_t minutes;  // of the day
    };
    const Case cases[] = {{1800, 23 * 60 + 59}, {1800, 23 * 60 + 50}, {900, 23 * 60 + 59}, {3600, 23 * 60 + 1},
                          {600, 23 * 60 + 55}};
    for (const int32_t kind : {ViewDocData::kindDay, ViewDocData::kindWeek}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + ": " + std::to_string(c.minutes) + " in cells of " +
                         std::to_string(c.increment));
            // A new fixture for each case, so no event or option carries over to the next.
            CDayFixture fx;
            fx.AddEvent("Milestone", c.minutes, c.minutes, {fx.ann});
            fx.MakeDocument({fx.ann});
            fx.document->SetViewKind(kind);
            // The two kinds keep their options in different types. Both are cast to the shared
            // base, because the conditional needs one common type to yield a reference.
            ColumnViewData& data = kind == ViewDocData::kindDay ? static_cast<ColumnViewData&>(fx.document->Data().dayData)
                                                                : static_cast<ColumnViewData&>(fx.document->Data().weekData);
            data.timeIncrement = c.increment;
            data.dayStart = 0;
            data.dayEnd = 24 * 3600;
            fx.OpenFrame(900, 640);
            auto* view = dynamic_cast<CColumnView*>(fx.frame->GetActiveView());
            ASSERT_NE(view, nullptr);
            CMultiColumnCtrl& grid = *view->GetGrid();
            // The last cell is at the bottom of the day and may be out of sight, so the grid is
            // scrolled down before it is rendered.
            grid.VScroll(SB_BOTTOM, 0);
            const QImage image = fx.Render();
            SaveScreenshot(image, "last-cell-milestone-" + std::to_string(kind) + "-" + std::to_string(c.increment) +
                                      "-" + std::to_string(c.minutes));
            // The week view has several columns, so the one for the event's date is looked up; the
            // same loop serves the day view.
            CScheduleColumn* shown = nullptr;
            for (int32_t i = 0; i < grid.GetColumnCount(); ++i)
                if (grid.GetColumn(i).GetDate() == fx.day)
                    shown = &grid.GetColumn(i);
            ASSERT_NE(shown, nullptr);
            struct Boxes : CEventBoxesList::CEventsReceiver {
                std::vector<CRect> boxes;
                void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance&,
                             const CRect& box) override
                {
                    boxes.push_back(box);
                }
            } boxes;
            shown->EnumEventRects(boxes);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            const CRect box = boxes.boxes.front();
            // The box fills the last cell whatever the minute: in cells of 1800 seconds both 23:50
            // and 23:59 give a box from 84600 to 86400 seconds, which is 23:30 to midnight.
            EXPECT_EQ(box.top, shown->TimeToY(24 * 3600 - c.increment));
            EXPECT_EQ(box.bottom, shown->TimeToY(24 * 3600));
        }
    }
}

}  // namespace
