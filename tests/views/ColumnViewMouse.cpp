// The day view's mouse work and contact drops in a started client: moves and
// resizes dragged with QTest reach the main frame's operations and the cache;
// a move that the occurrence choice cancels or that the server refuses leaves
// the event as it was. Double clicks and dropped contacts open the dialogs.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QMimeData>
#include <QTest>

#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/ui/DC.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/support/RepeatedHourRows.h"
#include "tests/support/ScopedTimeZone.h"
#include "settings/Settings.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/views/support/DayFixture.h"
#include "views/CommonView.h"
#include "views/DayView.h"
#include "views/PlannerView.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kMouseHour = 3600;
constexpr int64_t kMouseDays = 86400;

// A day view of ann and bob on Monday 2 March 2026, over the client's cache,
// whose main frame answers with scripted dialogs.
class ColumnViewMouseFixture : public EventFixture {
protected:
    ColumnViewMouseFixture()
    {
        frame = app->GetMainFrame();
        frame->SetEventEditors(editors);
        Grant(*bob, *ann, 0x3FFFFFFF);
        day = kMonday9 - 9 * kMouseHour;
    }
    ~ColumnViewMouseFixture() override
    {
        if (view && document)
            document->RemoveView(view.get());
        view.reset();
        document.reset();
    }
    // A stored event of ann's with these names.
    int32_t Store(const std::string& title, int64_t start, int64_t end, const CIDList& names,
                  int16_t recurrence = CRecurringInfo::none)
    {
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, start, end);
        event->GetAttendees() = names;
        if (recurrence != CRecurringInfo::none) {
            event->GetInfo().GetRecurrence().SetType(recurrence);
            event->GetInfo().GetRecurrence().SetUntil(start + 10 * kMouseDays);
        }
        app->AddEvent("north", ann->GetID(), *event, false);
        service->SetEventReconciled(*event, RS_InStep);
        north->sent.clear();
        return event->GetID();
    }
    void Open()
    {
        document = std::make_unique<CViewDoc>();
        CIDList ids{ann->GetID(), bob->GetID()};
        document->GetViewNamesDoc().Add(CIDListAsNamesSource(ids));
        document->GetViewDateDoc().SetDate(CDateTime(day));
        if (wholeDay)
            document->Data().dayData.dayStart = 0;
        Pump();
        view = std::make_unique<CDayView>();
        view->resize(700, 900);
        document->AddView(view.get());
        view->OnInitialUpdate();
        view->show();
        Pump();
        Render();
    }
    // A planner of these names on the day, shown; the test removes it from
    // the document.
    std::unique_ptr<CPlannerView> OpenPlanner(CIDList ids)
    {
        document = std::make_unique<CViewDoc>();
        document->SetViewKind(ViewDocData::kindPlanner);
        document->GetViewNamesDoc().Add(CIDListAsNamesSource(ids));
        document->GetViewDateDoc().SetDate(CDateTime(day));
        if (wholeDay) {
            document->Data().plannerData.dayStart = 0;
            document->Data().plannerData.timeIncrement = 1800;
        }
        auto planner = std::make_unique<CPlannerView>();
        planner->resize(900, 500);
        document->AddView(planner.get());
        planner->OnInitialUpdate();
        planner->show();
        Pump();
        return planner;
    }
    CDayMultiColCtrl& Grid() { return *view->GetDayGrid(); }
    // The client pixel of a time of day in a column of the grid.
    QPoint At(int32_t column, int64_t time, int dx = 30) { return GridPixelAt(Grid(), column, time, dx); }
    QImage Render()
    {
        Pump();
        Grid().Invalidate(true);
        return Grid().GetImage().copy();
    }
    // Selects the event under from with a first click, then drags it to to.
    void Drag(QPoint from, QPoint to)
    {
        DragOnGrid(Grid(), from, to);
        Pump();
    }
    // The instances shown in a column, as start-end pairs of times of day.
    std::vector<std::pair<int64_t, int64_t>> Shown(int32_t column)
    {
        std::vector<std::pair<int64_t, int64_t>> shown;
        for (const auto& [instance, data] : Grid().GetColumn(column).GetEvents())
            shown.emplace_back(instance.start - day, instance.end - day);
        return shown;
    }
    // A view point (not a grid point) of a time in a column.
    POINT ViewPoint(int32_t column, int64_t time)
    {
        const QPoint at = Grid().mapTo(view.get(), At(column, time));
        return POINT{at.x(), at.y()};
    }
    // Press, release, double click, release: what a window gets of two
    // quick clicks.
    void DoubleClick(QPoint point)
    {
        QTest::mouseClick(&Grid(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(&Grid(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(&Grid(), Qt::LeftButton, {}, point);
        Pump();
    }
    int32_t StoredContact()
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(*service, ann->GetID()));
        EXPECT_TRUE(service->AddContact(*contact));
        return contact->GetID();
    }
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompt->Questions())
            texts.push_back(question.text);
        return texts;
    }

    std::shared_ptr<CFakeEventEditors> editors = std::make_shared<CFakeEventEditors>();
    CMainFrame* frame = nullptr;
    CRecordingViewHost host;
    int64_t day = 0;
    // The views open showing the day from midnight in half hours.
    bool wholeDay = false;
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CDayView> view;
};

class ColumnViewMoveTest : public ColumnViewMouseFixture {};

TEST_F(ColumnViewMoveTest, DragsAreStoredAndACancelledOrRefusedOneLeavesTheEventAsItWas)
{
    const int32_t series = Store("Standup", day + 9 * kMouseHour, day + 9 * kMouseHour + 1800, {ann->GetID()},
                                 CRecurringInfo::daily);
    const int32_t review = Store("Review", day + 11 * kMouseHour, day + 12 * kMouseHour, {ann->GetID()});
    Open();
    ASSERT_EQ(Shown(0).size(), 2u);
    const QImage before = Render();

    // A series: the occurrence choice is cancelled.
    Drag(At(0, 9 * kMouseHour + 900), At(0, 10 * kMouseHour + 900));
    EXPECT_EQ(editors->log, std::vector<std::string>{"drop"});
    EXPECT_EQ(Cached(series)->GetInfo().GetStart(), day + 9 * kMouseHour);
    EXPECT_TRUE(north->sent.empty());
    // The server cannot be asked about double bookings: refused.
    Drag(At(0, 11 * kMouseHour + 1800), At(0, 13 * kMouseHour + 1800));
    EXPECT_EQ(Questions().back(), "Please try again, communication with server was interrupted");
    EXPECT_EQ(Cached(review)->GetInfo().GetStart(), day + 11 * kMouseHour);
    EXPECT_TRUE(north->sent.empty());
    // On screen nothing moved and no feedback is left; the review stays
    // selected.
    EXPECT_EQ(Shown(0), (std::vector<std::pair<int64_t, int64_t>>{{9 * kMouseHour, 9 * kMouseHour + 1800},
                                                                    {11 * kMouseHour, 12 * kMouseHour}}));
    view->ClearSelection();
    EXPECT_EQ(Render(), before);

    // Escape in the middle of a drag, wherever the keyboard focus is.
    QTest::mouseClick(&Grid(), Qt::LeftButton, {}, At(0, 11 * kMouseHour + 1800));
    QTest::mousePress(&Grid(), Qt::LeftButton, {}, At(0, 11 * kMouseHour + 1800));
    QTest::mouseMove(&Grid(), At(1, 14 * kMouseHour));
    SaveScreenshot(view->grab().toImage(), "dayview-drag-feedback");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(Grid().GetMouseOperation(), nullptr);
    QTest::mouseRelease(&Grid(), Qt::LeftButton, {}, At(1, 14 * kMouseHour));
    Pump();
    EXPECT_EQ(Cached(review)->GetInfo().GetStart(), day + 11 * kMouseHour);
    view->ClearSelection();
    EXPECT_EQ(Render(), before);

    // Offline nothing is asked: the review goes two hours later and to bob.
    north->connected = false;
    Drag(At(0, 11 * kMouseHour + 1800), At(1, 13 * kMouseHour + 1800));
    TAutoPtr<CScheduleEvent> moved = Cached(review);
    EXPECT_EQ(moved->GetInfo().GetStart(), day + 13 * kMouseHour);
    EXPECT_EQ(moved->GetInfo().GetEnd(), day + 14 * kMouseHour);
    EXPECT_EQ(moved->GetAttendees(), CIDList{bob->GetID()});
    EXPECT_EQ(Shown(1), (std::vector<std::pair<int64_t, int64_t>>{{13 * kMouseHour, 14 * kMouseHour}}));
    SaveScreenshot(Render(), "dayview-after-move");

    // Its bottom edge dragged half an hour up: only the end changes.
    Drag(At(1, 14 * kMouseHour) - QPoint(0, 2), At(1, 13 * kMouseHour + 1800));
    moved = Cached(review);
    EXPECT_EQ(moved->GetInfo().GetStart(), day + 13 * kMouseHour);
    EXPECT_EQ(moved->GetInfo().GetEnd(), day + 13 * kMouseHour + 1800);

    // Without the right to change bob's event times nothing happens, and
    // nothing is said.
    Grant(*ann, *ann, 0x3FFFFFFF);
    Grant(*bob, *ann, 0x3FFFFFFF & ~0x20u);
    const size_t questions = Questions().size();
    TAutoPtr<CScheduleEvent> bobs = Cached(Store("Bob's", day + 15 * kMouseHour, day + 16 * kMouseHour, {bob->GetID()}));
    bobs->SetOwner(bob.get());
    service->UpdateEvent(*bobs);
    Pump();
    Drag(At(1, 15 * kMouseHour + 1800), At(1, 16 * kMouseHour + 1800));
    EXPECT_EQ(Cached(bobs->GetID())->GetInfo().GetStart(), day + 15 * kMouseHour);
    EXPECT_EQ(Questions().size(), questions);
}

// An event of no length shows a box of one cell, whose end edge starts a
// cell below the event: a click on it gives the event no length, a drag of
// it the length dragged to, and a move keeps it of no length.
TEST_F(ColumnViewMoveTest, AnEventOfNoLengthGainsALengthOnlyByADraggedEdge)
{
    const int64_t ten = 10 * kMouseHour;
    const int32_t point = Store("Milestone", day + ten, day + ten, {ann->GetID()});
    Open();
    north->connected = false;
    const auto stored = [&] {
        TAutoPtr<CScheduleEvent> event = Cached(point);
        return std::make_pair(event->GetInfo().GetStart() - day, event->GetInfo().GetEnd() - day);
    };
    const QPoint edge = At(0, ten) + QPoint(0, 1);
    Drag(edge, edge);
    EXPECT_EQ(stored(), std::make_pair(ten, ten)) << "a click on the edge";
    EXPECT_TRUE(north->sent.empty());
    Drag(At(0, ten + 600), At(0, ten + kMouseHour + 600));
    EXPECT_EQ(stored(), std::make_pair(ten + kMouseHour, ten + kMouseHour)) << "moved";
    Drag(At(0, ten + kMouseHour) + QPoint(0, 1), At(0, ten + kMouseHour + 1800));
    EXPECT_EQ(stored(), std::make_pair(ten + kMouseHour, ten + kMouseHour + 1800)) << "its edge dragged";
}

// A drag's "QDP:Contact Link Format" block (the id as a little-endian int32)
// with the source block of the program that made it, this one by default.
COleDataSource ColumnViewLinkData(int32_t contactID, size_t keep = 4,
                                  std::vector<uint8_t> source = ThisProgramsLinkSource())
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(contactID), static_cast<uint8_t>(contactID >> 8),
                               static_cast<uint8_t>(contactID >> 16), static_cast<uint8_t>(contactID >> 24)};
    bytes.resize(keep);
    COleDataSource data;
    data.SetData(kContactLinkClipFormat, bytes);
    data.SetData(kContactLinkSourceClipFormat, std::move(source));
    return data;
}

// Each suite of a started client runs in a process of its own.
// The planner's moves take the same rights checks as the column views'.
// Its own suite: each suite runs in a process of its own with one client.
class PlannerMoveRightsTest : public ColumnViewMouseFixture {};

TEST_F(PlannerMoveRightsTest, PlannerMovesNeedTheOwnersTimeRight)
{
    const int32_t bobs = Store("Bob's", day + 11 * kMouseHour, day + 12 * kMouseHour, {ann->GetID(), bob->GetID()});
    TAutoPtr<CScheduleEvent> owned = Cached(bobs);
    owned->SetOwner(bob.get());
    service->UpdateEvent(*owned);
    Grant(*bob, *ann, 0x3FFFFFFFu & ~static_cast<uint32_t>(RIGHT_EditEventTime));
    north->connected = false;
    auto planner = OpenPlanner({ann->GetID(), bob->GetID()});
    EventInstance instance;
    instance.eventID = bobs;
    instance.start = day + 11 * kMouseHour;
    instance.end = day + 12 * kMouseHour;
    planner->MoveEventToRow(instance, kMouseHour, kMouseHour, 0, 0);
    Pump();
    EXPECT_EQ(Cached(bobs)->GetInfo().GetStart(), day + 11 * kMouseHour);
    // With the right the same move goes through.
    Grant(*bob, *ann, 0x3FFFFFFFu);
    planner->MoveEventToRow(instance, kMouseHour, kMouseHour, 0, 0);
    Pump();
    EXPECT_EQ(Cached(bobs)->GetInfo().GetStart(), day + 12 * kMouseHour);
    document->RemoveView(planner.get());
}

// The planner's box of an event of no length is a cell wide too: a click
// on its edge leaves the event as it is.
class PlannerResizeTest : public ColumnViewMouseFixture {};

TEST_F(PlannerResizeTest, AClickOnTheEdgeOfAnEventOfNoLengthLeavesItSo)
{
    const int64_t ten = day + 10 * kMouseHour;
    const int32_t point = Store("Milestone", ten, ten, {ann->GetID()});
    north->connected = false;
    auto planner = OpenPlanner({ann->GetID()});
    CPlannerMultiRowCtrl& grid = *planner->GetGrid();
    const POINT origin = grid.ToLogical(POINT{0, 0});
    const QPoint edge(grid.GetTimeScale().TimeToX(ten) - origin.x + 1, grid.Geometry().RowTop(0) - origin.y + 20);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, edge);
    ASSERT_EQ(grid.GetSelectedEvent().eventID, point) << "the first click selects the box";
    QTest::mouseClick(&grid, Qt::LeftButton, {}, edge);
    Pump();
    EXPECT_EQ(Cached(point)->GetInfo().GetEnd(), ten);
    EXPECT_TRUE(north->sent.empty());
    document->RemoveView(planner.get());
}

// A dragged event's times in the heading: in an hour the clock repeats, each
// says which copy it is, the event's own while it has not moved.
class DraggedHeadingTest : public ColumnViewMouseFixture {};

TEST_F(DraggedHeadingTest, ADraggedEventInTheRepeatedHourSaysWhichCopy)
{
    using namespace clock_shapes;
    wholeDay = true;
    // The day view's heading and the planner's while the event stored from
    // startUtc to endUtc is pressed and held where it is.
    const auto headings = [&](int64_t startUtc, int64_t endUtc) {
        TAutoPtr<CScheduleEvent> event = StoredAt(startUtc, endUtc);
        const int64_t start = UtcToLocalSeconds(startUtc);
        day = start - start % kMouseDays;
        Open();
        // Scrolled so that the night shows.
        Grid().ScrollTo(0, std::max(0, Grid().GetScrollPos(SB_VERT) + At(0, start - day).y() - 100));
        Pump();
        const QPoint at = At(0, start - day + 300);
        EXPECT_TRUE(Grid().rect().contains(at)) << at.y();
        QTest::mouseClick(&Grid(), Qt::LeftButton, {}, at);
        QTest::mousePress(&Grid(), Qt::LeftButton, {}, at);
        QTest::mouseMove(&Grid(), at + QPoint(0, 1));
        const std::string dayHeading = view->GetDateDisplay()->GetText();
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::mouseRelease(&Grid(), Qt::LeftButton, {}, at);
        Pump();
        document->RemoveView(view.get());
        view.reset();

        auto planner = OpenPlanner({ann->GetID()});
        CPlannerMultiRowCtrl& grid = *planner->GetGrid();
        const POINT origin = grid.ToLogical(POINT{0, 0});
        const QPoint box(grid.GetTimeScale().TimeToX(start + 300) - origin.x,
                         grid.Geometry().RowTop(0) - origin.y + 20);
        EXPECT_TRUE(grid.rect().contains(box)) << box.x();
        QTest::mouseClick(&grid, Qt::LeftButton, {}, box);
        QTest::mousePress(&grid, Qt::LeftButton, {}, box);
        QTest::mouseMove(&grid, box + QPoint(1, 0));
        const std::string plannerHeading = planner->GetDateDisplay()->GetText();
        QTest::keyClick(planner.get(), Qt::Key_Escape);
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, box);
        Pump();
        document->RemoveView(planner.get());
        service->RemoveEvent(event->GetID());
        return std::pair{dayHeading, plannerHeading};
    };
    for (const RepeatedHourRow& row : kRepeatedHourRows) {
        SCOPED_TRACE(row.Trace());
        const ScopedTimeZone pinned(row.zone);
        // Two hours long: its end is in no repeated hour.
        const auto [dayHeading, plannerHeading] = headings(row.utc, row.utc + 2 * kShapeHour);
        const std::string times = CDateTime(UtcToLocalSeconds(row.utc)).FormatTime() + row.mark + "-" +
                                  CDateTime(UtcToLocalSeconds(row.utc + 2 * kShapeHour)).FormatTime() + " ";
        EXPECT_EQ(dayHeading.substr(0, times.size()), times) << dayHeading;
        EXPECT_EQ(plannerHeading.substr(0, times.size()), times) << plannerHeading;
    }
    // From the first 1:30 to the second: a box a cell long, whose start is
    // still the event's.
    const ScopedTimeZone newYork("America/New_York");
    const auto [dayHeading, plannerHeading] = headings(kFirstHalfPastOne, kSecondHalfPastOne);
    const std::string start = CDateTime(UtcToLocalSeconds(kFirstHalfPastOne)).FormatTime() + " EDT-";
    EXPECT_EQ(dayHeading.substr(0, start.size()), start) << dayHeading;
    EXPECT_EQ(plannerHeading.substr(0, start.size()), start) << plannerHeading;
}

class ColumnViewOpenTest : public ColumnViewMouseFixture {};
class ColumnViewDropTest : public ColumnViewMouseFixture {};

TEST_F(ColumnViewOpenTest, DoubleClicksOpenThePartHitOrSayWhyNot)
{
    const int32_t review = Store("Review", day + 11 * kMouseHour, day + 12 * kMouseHour, {ann->GetID()});
    OptionsBoolSettings.Write(idxAutoCreate, 1);
    Open();
    north->connected = false;
    DoubleClick(At(0, 11 * kMouseHour + 1800));
    ASSERT_EQ(editors->shown.size(), 1u);
    EXPECT_EQ(editors->shown[0].mode, EDM_Edit);
    EXPECT_EQ(editors->shown[0].title, "Review");
    EXPECT_EQ(Grid().GetMouseOperation(), nullptr);
    GridSelection selection;
    view->GetSelection(selection);
    EXPECT_EQ(selection.kind, GridSelection::kNone);
    EXPECT_TRUE(host.newEventRequests.empty());
    // On an empty cell the first click's selection asks for one event.
    DoubleClick(At(1, 14 * kMouseHour + 60));
    EXPECT_EQ(host.newEventRequests, std::vector<bool>{false});
    EXPECT_EQ(editors->shown.size(), 1u);

    // The reminder icon: a new reminder of the event when ann has none.
    const EventInstance instance = Grid().GetColumn(0).GetEvents().begin()->first;
    ASSERT_EQ(instance.eventID, review);
    view->OnEventDoubleClick(instance, 6);
    ASSERT_FALSE(editors->log.empty());
    EXPECT_EQ(editors->log.back(), "reminder");
    EXPECT_EQ(editors->reminderCaption, "Review");

    // A private event of bob's that ann may not see opens nothing.
    Grant(*bob, *ann, 0x3FFFFFFF & ~0x8u);
    TAutoPtr<CScheduleEvent> secret = Cached(Store("Doctor", day + 15 * kMouseHour, day + 16 * kMouseHour, {bob->GetID()}));
    secret->SetOwner(bob.get());
    secret->GetInfo().SetPrivate(true);
    service->UpdateEvent(*secret);
    const size_t dialogs = editors->shown.size();
    view->OnEventDoubleClick(EventInstance(secret->GetID(), false, TimeRange(CDateTime(day + 15 * kMouseHour),
                                                                            CDateTime(day + 16 * kMouseHour))),
                             1);
    EXPECT_EQ(Questions().back(), "You cannot view this event because it is\nprivate and \"bob\" has not given\nyou "
                                  "permission.");
    EXPECT_EQ(editors->shown.size(), dialogs);
}

// A contact dragged in from another program with a block over the bound
// the system clipboard keeps is refused and changes nothing, as is one too
// short to hold a contact (none, three bytes); one of the bound's size drops.
TEST_F(ColumnViewDropTest, ADropOfABlockOverTheClipboardsBoundIsRefused)
{
    Open();
    north->connected = false;
    const int32_t contact = StoredContact();
    const POINT overBar{view->TimeBarPixels() / 2, ViewPoint(0, 14 * kMouseHour + 60).y};
    for (const size_t size : {kMaxSystemClipBlock + 1, size_t{0}, size_t{3}, kMaxSystemClipBlock}) {
        QByteArray block(static_cast<qsizetype>(size), '\0');
        for (size_t i = 0; i < std::min<size_t>(4, size); ++i)
            block[static_cast<qsizetype>(i)] = static_cast<char>(static_cast<uint32_t>(contact) >> (8 * i));
        QMimeData mime;
        mime.setData(QString::fromLatin1(kContactLinkClipFormat), block);
        const std::vector<uint8_t>& source = ThisProgramsLinkSource();
        mime.setData(QString::fromLatin1(kContactLinkSourceClipFormat),
                     QByteArray(reinterpret_cast<const char*>(source.data()), static_cast<qsizetype>(source.size())));
        const bool fits = size >= 4 && size <= kMaxSystemClipBlock;
        EXPECT_EQ(view->OnContactDrop(CDropData(&mime), overBar), fits) << size;
        EXPECT_EQ(host.newEventRequests.size(), fits ? 1u : 0u) << size;
        CIDList taken;
        view->TakeDroppedContacts(taken);
        EXPECT_EQ(taken, fits ? CIDList{contact} : CIDList()) << size;
    }
}

// A contact dragged from another running client carries that client's local
// id, another contact here or none: refused with a word, on an empty cell
// and on an event alike, whether the other client says it is another or
// says nothing.
TEST_F(ColumnViewDropTest, AContactFromAnotherProgramsCacheIsRefused)
{
    const int32_t review = Store("Review", day + 11 * kMouseHour, day + 12 * kMouseHour, {ann->GetID()});
    Open();
    north->connected = false;
    const int32_t contact = StoredContact();
    std::vector<uint8_t> link;
    ASSERT_TRUE(ColumnViewLinkData(contact).GetData(kContactLinkClipFormat, link));
    COleDataSource unsaid;
    unsaid.SetData(kContactLinkClipFormat, link);
    const std::string other = "another program";
    const std::vector<COleDataSource> foreign{ColumnViewLinkData(contact, 4, {other.begin(), other.end()}),
                                              ColumnViewLinkData(contact, 4, {}), std::move(unsaid)};
    const size_t dialogs = editors->shown.size();
    for (const COleDataSource& data : foreign) {
        const size_t asked = Questions().size();
        EXPECT_FALSE(view->OnContactDrop(data, ViewPoint(1, 15 * kMouseHour)));
        EXPECT_FALSE(view->OnContactDrop(data, ViewPoint(0, 11 * kMouseHour + 1800)));
        ASSERT_EQ(Questions().size(), asked + 2);
        EXPECT_NE(Questions().back().find("another Quendra program"), std::string::npos);
    }
    EXPECT_TRUE(host.newEventRequests.empty());
    EXPECT_EQ(editors->shown.size(), dialogs);
    CIDList taken;
    view->TakeDroppedContacts(taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(Cached(review)->GetAddedContacts().empty());
}

TEST_F(ColumnViewDropTest, DroppedContactsAskForAnEventOrOpenTheEventToLinkThem)
{
    const int32_t review = Store("Review", day + 11 * kMouseHour, day + 12 * kMouseHour, {ann->GetID()});
    Open();
    north->connected = false;
    const int32_t contact = StoredContact();
    const COleDataSource data = ColumnViewLinkData(contact);

    // Dragged over the time bar: its slot is the grid's range.
    const int32_t bar = view->TimeBarPixels();
    const POINT overBar{bar / 2, ViewPoint(0, 14 * kMouseHour + 60).y};
    EXPECT_TRUE(view->OnContactDragOver(data, overBar));
    EXPECT_EQ(Grid().GetSelectedRange().first.time, 14 * kMouseHour);
    // Over an event: it is selected; over the splitter nothing takes it.
    EXPECT_TRUE(view->OnContactDragOver(data, ViewPoint(0, 11 * kMouseHour + 1800)));
    EXPECT_EQ(Grid().GetSelectedEvent().eventID, review);
    EXPECT_FALSE(view->OnContactDragOver(data, POINT{bar + 2, overBar.y}));
    EXPECT_FALSE(view->OnContactDrop(data, POINT{bar + 2, overBar.y}));
    EXPECT_FALSE(view->OnContactDragOver(COleDataSource(), ViewPoint(0, 14 * kMouseHour)));

    // On the time bar and on an empty cell: a new event with the contact.
    EXPECT_TRUE(view->OnContactDrop(data, overBar));
    EXPECT_TRUE(view->OnContactDrop(data, ViewPoint(1, 15 * kMouseHour)));
    EXPECT_EQ(host.newEventRequests, (std::vector<bool>{false, false}));
    CIDList taken;
    view->TakeDroppedContacts(taken);
    EXPECT_EQ(taken, CIDList{contact});
    // Short data is no contact.
    EXPECT_FALSE(view->OnContactDrop(ColumnViewLinkData(contact, 2), overBar));
    EXPECT_EQ(host.newEventRequests.size(), 2u);

    // On the event: the event dialog with the contact to link; Cancel
    // links nothing, OK links it, and a second drop is refused.
    const POINT onReview = ViewPoint(0, 11 * kMouseHour + 1800);
    bool offered = false;
    editors->dialogs.push_back([&](CEventDialog& dialog) {
        offered = dialog.contacts.Contains(contact);
        return IDCANCEL;
    });
    EXPECT_FALSE(view->OnContactDrop(data, onReview));
    EXPECT_TRUE(offered);
    EXPECT_FALSE(Cached(review)->HasContact(contact));
    EXPECT_TRUE(Cached(review)->GetAddedContacts().empty());
    editors->dialogs.push_back([](CEventDialog&) { return IDOK; });
    view->OnContactDrop(data, onReview);
    Pump();
    EXPECT_TRUE(Cached(review)->HasContact(contact));
    const size_t dialogs = editors->shown.size();
    EXPECT_FALSE(view->OnContactDrop(data, ViewPoint(0, 11 * kMouseHour + 1800)));
    EXPECT_EQ(Questions().back(), "This contact is already linked to this event!");
    EXPECT_EQ(editors->shown.size(), dialogs);

    // bob's event without the right to edit its contacts.
    Grant(*bob, *ann, 0x3FFFFFFF & ~0x800000u);
    TAutoPtr<CScheduleEvent> bobs = Cached(Store("Bob's", day + 15 * kMouseHour, day + 16 * kMouseHour, {ann->GetID()}));
    bobs->SetOwner(bob.get());
    service->UpdateEvent(*bobs);
    Pump();
    EXPECT_FALSE(view->OnContactDrop(data, ViewPoint(0, 15 * kMouseHour + 1800)));
    EXPECT_EQ(Questions().back(), "You cannot link the contact to this event because\n\"" +
                                      bobs->GetScheduledByText() + "\" has not given you permission to edit events.");
    EXPECT_EQ(editors->shown.size(), dialogs);
}

}  // namespace
