// Events on the days the clocks change, edited in the event dialog: times
// the user leaves alone keep their instants (also the first of the two
// instants of a repeated hour, which shows as the same local time as the
// second); times the user changes take the instants the typed local times
// mean.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cache/ScheduleServer.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/ui/DateTimeCtrl.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"

namespace {

constexpr int16_t kUtc = CScheduleEventInfo::kUtcTimes;

template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class EventDialogClockChangeTest : public EditingTest {
protected:
    EventDialogClockChangeTest() { Grant(*ann, *ann, kFreeRights); }

    // A stored event of ann's from utcStart to utcEnd, as the worker stores
    // one it fetched.
    TAutoPtr<CScheduleEvent> StoredAt(int64_t utcStart, int64_t utcEnd)
    {
        TAutoPtr<CScheduleEvent> event = MakeEvent("Night shift", 0, 3600);
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(kUtc);
        info.SetTimes(utcStart, utcEnd);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        app->AddEvent("north", ann->GetID(), *event, false);
        service->SetEventReconciled(*event, RS_InStep);
        north->sent.clear();
        north->sentInfos.clear();
        return event;
    }
};

TEST_F(EventDialogClockChangeTest, UntouchedTimesKeepTheirInstantsAndTypedOnesMeanWhatTheyShow)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC, stored
        const char* typedEnd;  // nullptr: only the title changes
        int64_t savedStart, savedEnd;
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", 1825563600, 1825567200, nullptr, 1825563600, 1825567200, "1:00 EDT to 1:00 EST"},
        {"America/New_York", 1825561800, 1825565400, nullptr, 1825561800, 1825565400, "0:30 to the first 1:30"},
        {"America/New_York", 1825567200, 1825570800, nullptr, 1825567200, 1825570800, "the second 1:00 to 2:00"},
        {"America/New_York", 1805005800, 1805009400, nullptr, 1805005800, 1805009400, "1:30 EST to 3:30 EDT"},
        {"Australia/Lord_Howe", 1806762600, 1806764400, nullptr, 1806762600, 1806764400, "the half hour repeated"},
        {"Asia/Kolkata", 1825563600, 1825567200, nullptr, 1825563600, 1825567200, "New York's night in Kolkata"},
        // The typed end means its second instant, and so does the start then.
        {"America/New_York", 1825563600, 1825567200, "1:30 AM", 1825567200, 1825569000, "end typed 1:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredAt(c.start, c.end);
        const size_t asked = Questions().size();
        OnEventDialog([&](CEventDlgWnd& window) {
            TypeText(window, IDC_EV_TITLE, "Night shift (moved)");
            if (c.typedEnd)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME), c.typedEnd);
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        EXPECT_EQ(Questions().size(), asked) << ::testing::PrintToString(Questions());

        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetTitle(), "Night shift (moved)");
        EXPECT_EQ(stored->GetInfo().StartIn(kUtc), c.savedStart);
        EXPECT_EQ(stored->GetInfo().EndIn(kUtc), c.savedEnd);
        EXPECT_EQ(stored->GetInfo().GetDuration(), c.savedEnd - c.savedStart);
        // What the server receives: start at 8, end at 16, duration at 28.
        ASSERT_EQ(north->sentInfos.size(), 1u);
        const std::vector<uint8_t>& sent = north->sentInfos[0];
        ASSERT_GE(sent.size(), 32u);
        EXPECT_EQ(At<int64_t>(sent, 8), c.savedStart);
        EXPECT_EQ(At<int64_t>(sent, 16), c.savedEnd);
        EXPECT_EQ(At<int32_t>(sent, 28), c.savedEnd - c.savedStart);
    }
}

}  // namespace
