// The event dialog's double-booking query against the test server.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "app/MainFrame.h"
#include "cache/ScheduleServer.h"
#include "comm/Wire.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/Stamp.h"
#include "model/User.h"
#include "res/StringTable.h"
#include "tests/comm/support/TestServer.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr int32_t kDoubleBookings = 22;

// Runs the app against a live test server. Each test scripts the server's reply, hooks the
// dialog's opening, then goes through the frame.
class DoubleBookingQueryTest : public AppTest {
protected:
    // The server has to be listening before the app starts on it. The frame and the service come
    // from the app, so they are fetched after that.
    DoubleBookingQueryTest()
    {
        EXPECT_TRUE(server.Start());
        EXPECT_TRUE(StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF));
        frame = app->GetMainFrame();
        frame->SetEventEditors(std::make_shared<CEventEditorWindows>(*app));
        service = app->GetScheduleServer();
        ann.Reset(service->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    }
    // The open hook outlives a test body and may hold references to its locals, so it is cleared
    // first. The server stops last, after the app has finished with it.
    ~DoubleBookingQueryTest() override
    {
        CDlgEvent::SetOpenHook({});
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        server.Stop();
    }
    // Opens the dialog for ann alone, one hour from Monday 9:00; the hook drives the dialog while
    // this call runs.
    int32_t NewEvent()
    {
        return frame->NewEvent(*ann, {ann->GetID()}, {}, true, kMonday9, kMonday9 + 3600, EDM_New, nullptr);
    }

    testserver::CTestServer server;
    CMainFrame* frame = nullptr;
    IScheduleServer* service = nullptr;
    TAutoPtr<CScheduleName> ann;
};

TEST_F(DoubleBookingQueryTest, NoConflictClosesAndStores)
{
    server.SetDoubleBookingReply({});
    CDlgEvent::SetOpenHook([](CEventDlgWnd& window) {
        TypeText(window, IDC_EV_TITLE, "Quiet hour");
        window.OnOK();
    });
    EXPECT_NE(NewEvent(), 0);
    EXPECT_EQ(server.RequestsFor(kDoubleBookings).size(), 1u);
}

TEST_F(DoubleBookingQueryTest, ConflictsKeepTheDialogOpenWithThePanel)
{
    wire::DoubleBookingReply reply;
    reply.conflicts = true;
    wire::Conflict other;
    other.uniqueID = "other-1";
    other.start = CDateTime(kMonday9);
    other.end = CDateTime(kMonday9 + 1800);
    other.names = {{"ann", CScheduleName::kKindPerson}};
    reply.records = {other};
    server.SetDoubleBookingReply(reply);
    // Starts false, so a hook that never ran fails the check after the call.
    bool stayed = false;
    CDlgEvent::SetOpenHook([&](CEventDlgWnd& window) {
        window.OnOK();
        stayed = window.isVisible();
        CDlgEvent& values = window.Values();
        ASSERT_EQ(values.doubleBookings.size(), 1u);
        const std::string panel = window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_CONFLICTS)->toPlainText().toStdString();
        EXPECT_EQ(panel, values.doubleBookings[0] + "\n");
        EXPECT_FALSE(window.GetDlgItem(IDC_EV_CONFLICTS)->isHidden());
        EXPECT_FALSE(window.GetDlgItem(IDOK)->isEnabled());
        // Either outcome passes, but the controls have to agree with it: with entries in blocked,
        // the status is 33518 and Double-book is hidden, so the hook leaves through Cancel.
        const bool blocked = !values.blocked.empty();
        EXPECT_EQ(window.GetDlgItemText(IDC_EV_STATUS), LoadStringResource(blocked ? 33518 : 33519));
        EXPECT_EQ(window.GetDlgItem(IDC_EV_DOUBLEBOOK)->isHidden(), blocked);
        SaveScreenshot(window, "event-conflicts");
        if (blocked) {
            window.OnCancel();
            return;
        }
        // Double-book stores without a second query.
        Click(window, IDC_EV_DOUBLEBOOK);
    });
    NewEvent();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(server.RequestsFor(kDoubleBookings).size(), 1u);
}

// Moved into a double-booking, the event opens for revision with its own
// creation time and its panel's times marked in the hour the clock repeats.
TEST_F(DoubleBookingQueryTest, TheRevisionAfterAMoveShowsTheEventsCreationAndMarkedTimes)
{
    const ScopedTimeZone zone("America/New_York");
    // No conflicts at first, so the event gets stored and there is something to move.
    server.SetDoubleBookingReply({});
    CDlgEvent::SetOpenHook([](CEventDlgWnd& window) {
        TypeText(window, IDC_EV_TITLE, "Night shift");
        window.OnOK();
    });
    const int32_t id = NewEvent();
    ASSERT_NE(id, 0);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(id));
    ASSERT_TRUE(event);
    const int64_t created = 1767261600;  // 1 January 2026, 5:00 AM EST
    // A fixed creation time, so a dialog showing the present moment instead would fail.
    event->GetInfo().SetCreatedAt(created);
    event->GetInfo().SetModifiedAt(created);

    // 1:30 EDT to 1:45 EST on 1 November 2026.
    wire::DoubleBookingReply reply;
    reply.conflicts = true;
    wire::Conflict other;
    other.uniqueID = "other-1";
    // Given in UTC because local 1:30 comes twice that night. The span is 4500 seconds, or 75
    // minutes, though the two clock readings lie 15 minutes apart.
    other.startUtc = 1793511000;
    other.endUtc = 1793515500;
    other.names = {{"ann", CScheduleName::kKindPerson}};
    reply.records = {other};
    server.SetDoubleBookingReply(reply);
    std::string createdText;
    std::string panel;
    CDlgEvent::SetOpenHook([&](CEventDlgWnd& window) {
        createdText = window.GetDlgItemText(IDC_EV_CREATED);
        panel = window.GetDlgItemAs<QPlainTextEdit>(IDC_EV_CONFLICTS)->toPlainText().toStdString();
        window.OnCancel();
    });
    // The new times are 05:00 and 07:00 UTC, 1:00 AM EDT to 2:00 AM EST, so the conflict lies
    // inside them.
    frame->MoveEvent(*ann, *event, {}, UtcToLocalSeconds(1793509200), UtcToLocalSeconds(1793516400), 0, 0);
    EXPECT_EQ(createdText, FormatStamp(UtcToLocalSeconds(created)));
    const CDateTime day(UtcToLocalSeconds(1793511000));
    // rfind with position 0 tests for a prefix; text after the name is left unchecked.
    EXPECT_EQ(panel.rfind(day.FormatShortDate() + " 01:30 AM EDT - 01:45 AM EST : ann", 0), 0u) << panel;
}

}  // namespace
