// The event dialog's ways of changing an event, on events around the clock
// changes: saved unchanged or retitled, moved to another start date, one
// occurrence or it and the later ones split off, or the whole series
// changed. What is stored and sent is what the action means in instants: no
// occurrence is lost, none loses or gains length, no stamp moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/EventEditors.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/ui/DateTimeCtrl.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"

namespace {

using namespace clock_shapes;

constexpr int16_t kUtcBasis = CScheduleEventInfo::kUtcTimes;

struct Sent {
    int64_t start, end, created;
    int32_t duration;
};

Sent SentInfo(const std::vector<uint8_t>& bytes)
{
    Sent sent{};
    std::memcpy(&sent.start, bytes.data() + 8, 8);
    std::memcpy(&sent.end, bytes.data() + 16, 8);
    std::memcpy(&sent.duration, bytes.data() + 28, 4);
    std::memcpy(&sent.created, bytes.data() + 32, 8);
    return sent;
}

// "11/8/2027": the local date of an instant, as the date picker takes it.
QString TypedDate(int64_t utc)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalSeconds(UtcToLocalSeconds(utc), year, month, day, hour, minute, second);
    return QString("%1/%2/%3").arg(month).arg(day).arg(year);
}

class EventDialogPathsTest : public WithShapes<EditingTest> {
protected:
    EventDialogPathsTest() { Grant(*ann, *ann, kFreeRights); }

    // The shape stored as ann's only event.
    TAutoPtr<CScheduleEvent> Store(const Shape& shape)
    {
        TAutoPtr<CScheduleEvent> event = StoreShape(shape);
        // Created in the first copy of the repeated hour.
        CScheduleEventInfo& info = event->GetInfo();
        info.SetCreatedAt(kFirstHalfPastOne);
        service->UpdateEvent(*event);
        return event;
    }

    // Every event sent lasts the shape's length, by its instants and by its
    // duration; an update carries the created stamp it was stored with.
    void ExpectSentConsistent(const Shape& shape)
    {
        size_t info = 0;
        for (const std::string& line : north->sent) {
            const bool update = line.rfind("update ", 0) == 0;
            if (!update && line.rfind("create ", 0) != 0)
                continue;
            ASSERT_LT(info, north->sentInfos.size());
            const Sent sent = SentInfo(north->sentInfos[info++]);
            EXPECT_EQ(sent.end - sent.start, shape.Length()) << line;
            EXPECT_EQ(sent.duration, shape.Length()) << line;
            if (update) {
                EXPECT_EQ(sent.created, kFirstHalfPastOne) << line;
            }
        }
    }

    // The dialog over the event, or over the occurrence in the scope as the
    // views hand it in (its local times), scripted, then OK.
    void Edit(CScheduleEvent& event, const Shape& shape, int scope, bool forceSave,
              const std::function<void(CEventDlgWnd&)>& script)
    {
        const size_t asked = Questions().size();
        OnEventDialog([&](CEventDlgWnd& window) {
            script(window);
            window.OnOK();
        });
        CEventOccurance occurrence;
        if (scope != kScopeAll)
            occurrence = {UtcToLocalSeconds(shape.occurrence), UtcToLocalSeconds(shape.occurrence + shape.Length())};
        frame->EditEvent(*ann, event, occurrence, forceSave, shape.IsSeries() ? scope : 0, nullptr);
        EXPECT_EQ(Questions().size(), asked) << ::testing::PrintToString(Questions());
    }
};

// Saved unchanged, retitled, or one occurrence, or it and the later ones,
// split off with a new title: the same occurrences at the same instants.
TEST_F(EventDialogPathsTest, SavedOrSplitTheOccurrencesKeepTheirInstants)
{
    struct Path {
        const char* what;
        int scope;
        bool forceSave;
        const char* title;  // nullptr: nothing typed
    };
    const Path paths[] = {
        {"saved unchanged", kScopeAll, true, nullptr},
        {"retitled", kScopeAll, false, "Night shift (renamed)"},
        {"this occurrence retitled", kScopeThis, false, "Night shift (this one)"},
        {"this and the later ones retitled", kScopeFuture, false, "Night shift (from now on)"},
    };
    for (const Path& path : paths) {
        for (const Shape& shape : kShapes) {
            // From the first occurrence on is the whole series.
            if ((path.scope != kScopeAll && !shape.IsSeries()) ||
                (path.scope == kScopeFuture && shape.occurrence == shape.start))
                continue;
            for (const char* zone : kReaderZones) {
                SCOPED_TRACE(std::string(path.what) + ": " + Trace(shape, zone));
                const ScopedTimeZone pinned(zone);
                TAutoPtr<CScheduleEvent> event = Store(shape);
                const Instants before = CachedOccurrences(*service, ann->GetID(), shape.occurrence);
                Edit(*event, shape, path.scope, path.forceSave, [&](CEventDlgWnd& window) {
                    if (path.title)
                        TypeText(window, IDC_EV_TITLE, path.title);
                });
                EXPECT_EQ(CachedOccurrences(*service, ann->GetID(), shape.occurrence), before);
                EXPECT_FALSE(north->sentInfos.empty());
                ExpectSentConsistent(shape);
                TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->GetInfo().CreatedIn(kUtcBasis), kFirstHalfPastOne);
                if (!shape.IsSeries()) {
                    EXPECT_EQ(stored->GetInfo().StartIn(kUtcBasis), shape.start);
                    EXPECT_EQ(stored->GetInfo().EndIn(kUtcBasis), shape.end);
                }
            }
        }
    }
}

// A new start date moves the event, or the whole series, to the same local
// time on that day with its real length.
TEST_F(EventDialogPathsTest, NewStartDateMovesTheEventWithItsLength)
{
    for (const Shape& shape : kShapes) {
        for (const char* zone : kReaderZones) {
            SCOPED_TRACE(Trace(shape, zone));
            const ScopedTimeZone pinned(zone);
            TAutoPtr<CScheduleEvent> event = Store(shape);
            const int64_t to = MovedStart(shape.start, kShapeDay);
            Edit(*event, shape, kScopeAll, false, [&](CEventDlgWnd& window) {
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_DATE), TypedDate(to));
            });
            TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->GetInfo().StartIn(kUtcBasis), to);
            EXPECT_EQ(stored->GetInfo().EndIn(kUtcBasis), to + shape.Length());
            EXPECT_EQ(stored->GetInfo().GetDuration(), shape.Length());
            EXPECT_EQ(stored->GetInfo().CreatedIn(kUtcBasis), kFirstHalfPastOne);
            ASSERT_EQ(north->sentInfos.size(), 1u);
            EXPECT_EQ(SentInfo(north->sentInfos[0]).start, to);
            ExpectSentConsistent(shape);
        }
    }
}

// This and the later ones with a time typed: the occurrence opened and the
// later ones take the typed times of day, the earlier ones keep theirs.
TEST_F(EventDialogPathsTest, TypedTimesApplyFromTheOccurrenceOpenedOn)
{
    // Daily 9:00 to 10:00 in New York from Tuesday 1 June 2027 to the 5th.
    constexpr int64_t kFirst = 1811854800;
    struct Typed {
        const char* what;
        const char* start;  // nullptr: left alone
        const char* end;
        int64_t startBy, endBy;
    };
    const Typed typed[] = {
        {"start typed 9:15", "9:15 AM", nullptr, 900, 0},
        {"end typed 10:30", nullptr, "10:30 AM", 0, 1800},
        {"both typed, 8:45 to 9:45", "8:45 AM", "9:45 AM", -900, -900},
    };
    const ScopedTimeZone pinned("America/New_York");
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.what);
        TAutoPtr<CScheduleEvent> event =
            StoredDailySeries(kFirst, kFirst + kShapeHour, "America/New_York", kFirst + 4 * kShapeDay);
        const Instants before = CachedOccurrences(*service, ann->GetID(), kFirst);
        ASSERT_EQ(before.size(), 5u);
        OnEventDialog([&](CEventDlgWnd& window) {
            if (t.start)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME), t.start);
            if (t.end)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME), t.end);
            window.OnOK();
        });
        const CEventOccurance third{UtcToLocalSeconds(before[2].first), UtcToLocalSeconds(before[2].second)};
        frame->EditEvent(*ann, *event, third, false, kScopeFuture, nullptr);
        Instants expected = before;
        for (size_t j = 2; j < expected.size(); ++j)
            expected[j] = {before[j].first + t.startBy, before[j].second + t.endBy};
        EXPECT_EQ(CachedOccurrences(*service, ann->GetID(), kFirst), expected);
        CIDList ids;
        service->GetEventIDsOfName(ann->GetID(), ids);
        for (int32_t id : ids)
            service->RemoveEvent(id);
    }
}

}  // namespace
