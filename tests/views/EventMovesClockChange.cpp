// Events around the clock changes moved and split from a week view in a
// started client: a drag by a day or a step, a resize, one occurrence (or it
// and the later ones, or the series) changed through a part editor, a
// duplicate. What is stored and sent is what the action means in instants:
// a move keeps the real length and puts the start at the same local time
// where it lands (an event or an occurrence dropped whole into a repeated
// time stays in the copy it was in, a resized edge takes the second); an
// edit that moves nothing leaves every occurrence where it was.
#include <gtest/gtest.h>

#include <cstring>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/DayFixture.h"
#include "views/WeekView.h"
#include "views/framework/ViewData.h"
#include "views/framework/ViewDoc.h"

namespace {

using namespace clock_shapes;

// A week view of ann over the client's cache; ann's rights on her own
// schedule ask for no double-booking query.
class EventMovesClockChangeTest : public WithShapes<EventFixture> {
protected:
    EventMovesClockChangeTest()
    {
        app->GetMainFrame()->SetEventEditors(editors);
        Grant(*ann, *ann, 0x3FFFFFFF & ~0x100u);
    }
    ~EventMovesClockChangeTest() override { Close(); }

    void Close()
    {
        if (view && document)
            document->RemoveView(view.get());
        view.reset();
        document.reset();
    }
    // The shape stored as ann's only event, and the view open on its week.
    TAutoPtr<CScheduleEvent> Store(const Shape& shape)
    {
        Close();
        TAutoPtr<CScheduleEvent> event = StoreShape(shape);
        document = std::make_unique<CViewDoc>();
        CIDList shown{ann->GetID()};
        document->GetViewNamesDoc().Add(CIDListAsNamesSource(shown));
        document->SetViewKind(ViewDocData::kindWeek);
        document->GetViewDateDoc().SetDate(CDateTime(UtcToLocalSeconds(shape.occurrence)));
        Pump();
        view = std::make_unique<CWeekView>();
        view->resize(900, 900);
        document->AddView(view.get());
        view->OnInitialUpdate();
        Pump();
        editors->log.clear();
        return event;
    }
    // The occurrence acted on as the view holds it: its local times.
    EventInstance Instance(const CScheduleEvent& event, const Shape& shape)
    {
        EventInstance instance;
        instance.eventID = event.GetID();
        instance.start = UtcToLocalSeconds(shape.occurrence);
        instance.end = UtcToLocalSeconds(shape.occurrence + shape.Length());
        return instance;
    }
    Instants Occurrences(const Shape& shape) { return CachedOccurrences(*service, ann->GetID(), shape.occurrence); }
    // Every event sent has its instants' length as its duration.
    void ExpectSentDurations()
    {
        for (const std::vector<uint8_t>& bytes : north->sentInfos) {
            int64_t start = 0, end = 0;
            int32_t duration = 0;
            std::memcpy(&start, bytes.data() + 8, 8);
            std::memcpy(&end, bytes.data() + 16, 8);
            std::memcpy(&duration, bytes.data() + 28, 4);
            EXPECT_EQ(duration, end - start);
        }
    }

    std::shared_ptr<CFakeEventEditors> editors = std::make_shared<CFakeEventEditors>();
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CWeekView> view;
};

// An event or an occurrence dropped whole by a step keeps the copy of a
// repeated time it was in; a time typed, or an edge dragged, takes the second.
int64_t KeptCopyStart(int64_t startUtc, int64_t by)
{
    const int64_t typed = MovedStart(startUtc, by);
    if (LocalToUtcSeconds(UtcToLocalSeconds(startUtc)) == startUtc)
        return typed;
    for (int64_t back : {1800, 3600}) {
        if (UtcToLocalSeconds(typed - back) == UtcToLocalSeconds(startUtc) + by)
            return typed - back;
    }
    return typed;
}

// A drag of a one-time event or one occurrence: by a day, by a step of a
// quarter hour, or its end by half an hour.
TEST_F(EventMovesClockChangeTest, DraggedTheEventLandsAtTheLocalTimeWithItsLength)
{
    struct Drag {
        const char* what;
        int64_t startBy, endBy;
    };
    const Drag drags[] = {
        {"a day later", kShapeDay, kShapeDay},
        {"a quarter hour later", 900, 900},
        {"its end half an hour later", 0, 1800},
    };
    for (const Drag& drag : drags) {
        for (const Shape& shape : kShapes) {
            for (const char* zone : kReaderZones) {
                SCOPED_TRACE(std::string(drag.what) + ": " + Trace(shape, zone));
                const ScopedTimeZone pinned(zone);
                TAutoPtr<CScheduleEvent> event = Store(shape);
                const Instants before = Occurrences(shape);
                editors->scopes = {kScopeThis};
                ASSERT_TRUE(view->MoveEventSteps(Instance(*event, shape), drag.startBy, drag.endBy, 0, 0));
                const int64_t to = drag.startBy == 0             ? shape.occurrence
                                   : drag.startBy == drag.endBy ? KeptCopyStart(shape.occurrence, drag.startBy)
                                                                : MovedStart(shape.occurrence, drag.startBy);
                const int64_t end = drag.startBy == drag.endBy
                                        ? to + shape.Length()
                                        : MovedStart(shape.occurrence + shape.Length(), drag.endBy);
                EXPECT_EQ(Occurrences(shape), Moved(before, shape.occurrence, to, end - to));
                EXPECT_FALSE(north->sentInfos.empty());
                ExpectSentDurations();
            }
        }
    }
}

// A step drag of the whole series, or of it from an occurrence on: the
// occurrence dragged goes to the same local time a quarter hour later, and
// every occurrence keeps its length.
TEST_F(EventMovesClockChangeTest, DraggedSeriesKeepTheirLengthOnEveryDay)
{
    for (int scope : {kScopeAll, kScopeFuture}) {
        for (const Shape& shape : kShapes) {
            if (!shape.IsSeries())
                continue;
            for (const char* zone : kReaderZones) {
                SCOPED_TRACE(std::string(scope == kScopeAll ? "all" : "this and later") + ": " + Trace(shape, zone));
                const ScopedTimeZone pinned(zone);
                TAutoPtr<CScheduleEvent> event = Store(shape);
                const Instants before = Occurrences(shape);
                editors->scopes = {scope};
                ASSERT_TRUE(view->MoveEventSteps(Instance(*event, shape), 900, 900, 0, 0));
                const Instants after = Occurrences(shape);
                ASSERT_EQ(after.size(), before.size());
                for (const auto& [start, end] : after)
                    EXPECT_EQ(end - start, shape.Length()) << start;
                // The occurrence dragged lands a quarter hour later on the
                // clock, in the copy of a repeated time it was in.
                const int64_t to = KeptCopyStart(shape.occurrence, 900);
                EXPECT_NE(std::find(after.begin(), after.end(), std::make_pair(to, to + shape.Length())), after.end());
                ExpectSentDurations();
            }
        }
    }
}

// A part editor's change to one occurrence, to it and the later ones or to
// the series, and a duplicate of an occurrence: nothing moves.
TEST_F(EventMovesClockChangeTest, SplitOrDuplicatedTheOccurrencesStayWhereTheyWere)
{
    for (int scope : {kScopeThis, kScopeFuture, kScopeAll, 0}) {
        for (const Shape& shape : kShapes) {
            for (const char* zone : kReaderZones) {
                SCOPED_TRACE(std::to_string(scope) + ": " + Trace(shape, zone));
                const ScopedTimeZone pinned(zone);
                TAutoPtr<CScheduleEvent> event = Store(shape);
                Instants expected = Occurrences(shape);
                const EventInstance instance = Instance(*event, shape);
                CEventOccurance occurrence{instance.start, instance.end};
                if (scope == 0) {
                    // Duplicated: a new one-time event at the occurrence.
                    editors->dialogs.push_back([](CEventDialog&) { return IDOK; });
                    ASSERT_NE(app->GetMainFrame()->DuplicateEvent(*ann, *event, instance.start, instance.end), 0);
                    expected.emplace_back(shape.occurrence, shape.occurrence + shape.Length());
                    std::sort(expected.begin(), expected.end());
                } else {
                    editors->scopes = {scope};
                    editors->newText = "Bring the keys";
                    app->GetMainFrame()->EditEventAgenda(*ann, *event, occurrence);
                }
                EXPECT_EQ(Occurrences(shape), expected);
                EXPECT_FALSE(north->sentInfos.empty());
                ExpectSentDurations();
            }
        }
    }
}

}  // namespace
