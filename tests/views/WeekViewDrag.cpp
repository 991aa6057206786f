// Events dragged across the days of a week view in a started client: the
// grid's move reaches the main frame's move and the cache, keeping the
// event's length; a release beside the grid lands on the nearest day.
#include <gtest/gtest.h>

#include <QTest>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/views/support/DayFixture.h"
#include "views/WeekView.h"
#include "views/framework/ViewData.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kWeekDragHour = 3600;
constexpr int64_t kWeekDragDay = 86400;

// A week view of ann (Sunday 1 to Saturday 7 March 2026) over the client's
// cache, offline, so that a move is stored without a double-booking query.
class WeekViewDragTest : public EventFixture {
protected:
    WeekViewDragTest()
    {
        app->GetMainFrame()->SetEventEditors(editors);
        sunday = kMonday9 - 9 * kWeekDragHour - kWeekDragDay;
        north->connected = false;
    }
    ~WeekViewDragTest() override
    {
        if (view && document)
            document->RemoveView(view.get());
        view.reset();
        document.reset();
    }
    // A stored event of ann's on a weekday (0 Sunday) at times of day.
    int32_t Store(const std::string& title, int32_t weekday, int64_t start, int64_t end)
    {
        const int64_t day = sunday + weekday * kWeekDragDay;
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, day + start, day + end);
        app->AddEvent("north", ann->GetID(), *event, false);
        service->SetEventReconciled(*event, RS_InStep);
        north->sent.clear();
        return event->GetID();
    }
    void Open(bool weekends)
    {
        document = std::make_unique<CViewDoc>();
        CIDList ids{ann->GetID()};
        document->GetViewNamesDoc().Add(CIDListAsNamesSource(ids));
        document->SetViewKind(ViewDocData::kindWeek);
        document->Data().weekData.showWeekends = weekends;
        document->GetViewDateDoc().SetDate(CDateTime(kMonday9));
        Pump();
        view = std::make_unique<CWeekView>();
        view->resize(900, 900);
        document->AddView(view.get());
        view->OnInitialUpdate();
        view->show();
        Pump();
    }
    CWeekMultiColCtrl& Grid() { return *view->GetWeekGrid(); }
    QPoint At(int32_t column, int64_t time) { return GridPixelAt(Grid(), column, time); }
    // Selects the event under from with a first click, then drags it to to.
    void Drag(QPoint from, QPoint to)
    {
        DragOnGrid(Grid(), from, to);
        Pump();
    }
    std::pair<int64_t, int64_t> Times(int32_t id)
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        return {event->GetInfo().GetStart(), event->GetInfo().GetEnd()};
    }
    size_t In(int32_t column) { return Grid().GetColumn(column).GetCount(); }

    std::shared_ptr<CFakeEventEditors> editors = std::make_shared<CFakeEventEditors>();
    CRecordingViewHost host;
    int64_t sunday = 0;
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CWeekView> view;
};

TEST_F(WeekViewDragTest, AnEventDraggedToAnotherDayAndTimeKeepsItsLength)
{
    const int32_t review = Store("Review", 1, 9 * kWeekDragHour, 10 * kWeekDragHour + 1800);
    Open(true);
    ASSERT_EQ(Grid().GetColumnCount(), 7);
    ASSERT_EQ(In(1), 1u);

    // Pressed half an hour into the box, released on Wednesday half an hour
    // into 11:00: the box's top goes to 11:00.
    Drag(At(1, 9 * kWeekDragHour + 1800), At(3, 11 * kWeekDragHour + 1800));
    const int64_t wednesday = sunday + 3 * kWeekDragDay;
    EXPECT_EQ(Times(review), std::make_pair(wednesday + 11 * kWeekDragHour, wednesday + 12 * kWeekDragHour + 1800));
    EXPECT_EQ(In(1), 0u);
    EXPECT_EQ(In(3), 1u);
    EXPECT_EQ(editors->log, std::vector<std::string>{}) << "a single event asks nothing";
    EXPECT_NE(Cached(review)->GetReconcileState(), RS_InStep) << "waits to be sent";
    SaveScreenshot(Grid().grab().toImage(), "weekview-after-drag");

    // Only the day changes: same time on Thursday.
    Drag(At(3, 11 * kWeekDragHour + 1800), At(4, 11 * kWeekDragHour + 1800));
    const int64_t thursday = wednesday + kWeekDragDay;
    EXPECT_EQ(Times(review), std::make_pair(thursday + 11 * kWeekDragHour, thursday + 12 * kWeekDragHour + 1800));

    // A box whose top is off the rows keeps its time of day when only its
    // day changes, and its feedback keeps the box's length.
    const int32_t standup = Store("Standup", 2, 8 * kWeekDragHour + 600, 9 * kWeekDragHour + 2400);
    Pump();
    const QPoint onStandup = At(2, 8 * kWeekDragHour + 1800);
    QTest::mouseClick(&Grid(), Qt::LeftButton, {}, onStandup);
    QTest::mousePress(&Grid(), Qt::LeftButton, {}, onStandup);
    QTest::mouseMove(&Grid(), At(5, 8 * kWeekDragHour + 1800));
    SaveScreenshot(Grid().grab().toImage(), "weekview-drag-feedback");
    GridSelection tracked;
    ASSERT_TRUE(Grid().CurrentOperationRange(tracked));
    const int64_t friday = sunday + 5 * kWeekDragDay;
    EXPECT_EQ(tracked.instance.start, friday + 8 * kWeekDragHour);
    EXPECT_EQ(tracked.instance.end, friday + 9 * kWeekDragHour + 1800);
    QTest::mouseRelease(&Grid(), Qt::LeftButton, {}, At(5, 8 * kWeekDragHour + 1800));
    Pump();
    EXPECT_EQ(Times(standup), std::make_pair(friday + 8 * kWeekDragHour + 600, friday + 9 * kWeekDragHour + 2400));

    // Released where it was pressed: nothing is stored.
    const std::pair<int64_t, int64_t> before = Times(review);
    const int64_t modified = Cached(review)->GetInfo().GetModified();
    Drag(At(4, 11 * kWeekDragHour + 1800), At(4, 11 * kWeekDragHour + 1800));
    EXPECT_EQ(Times(review), before);
    EXPECT_EQ(Cached(review)->GetInfo().GetModified(), modified);
}

// Each suite of a started client runs in a process of its own.
class WeekViewDragOutsideTest : public WeekViewDragTest {};

TEST_F(WeekViewDragOutsideTest, AReleaseBesideTheGridLandsOnTheNearestDayOrChangesNothing)
{
    const int32_t review = Store("Review", 1, 9 * kWeekDragHour, 10 * kWeekDragHour);
    Open(false);
    ASSERT_EQ(Grid().GetColumnCount(), 5);
    const std::pair<int64_t, int64_t> before = Times(review);
    const int64_t modified = Cached(review)->GetInfo().GetModified();

    // Left of Monday (over the time bar) at the height it was pressed: the
    // point is taken into Monday at the same time, so nothing moves.
    const QPoint pressed = At(0, 9 * kWeekDragHour + 1800);
    Drag(pressed, QPoint(-40, pressed.y()));
    EXPECT_EQ(Times(review), before);
    EXPECT_EQ(Cached(review)->GetInfo().GetModified(), modified);
    EXPECT_EQ(In(0), 1u);

    // Past Friday, outside the view: it goes to Friday at that time.
    const QPoint beyond(Grid().width() + 200, At(4, 14 * kWeekDragHour + 1800).y());
    Drag(pressed, beyond);
    const int64_t friday = sunday + 5 * kWeekDragDay;
    EXPECT_EQ(Times(review), std::make_pair(friday + 14 * kWeekDragHour, friday + 15 * kWeekDragHour));
    EXPECT_EQ(In(4), 1u);
    EXPECT_EQ(Grid().GetMouseOperation(), nullptr);
}

}  // namespace
