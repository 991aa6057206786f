// The window's check of an event (opening it) while a worker's question
// about the same event is on screen: an event on two servers, changed here
// and by another user on both. The worker that asks holds the one-question-
// at-a-time lock of events on several servers; the window's check runs on
// the thread that shows that question, so it tries the lock once and goes on
// without it. The user then gets the question a second time, over the
// first; whatever the two answers, both servers and the cache end alike,
// with nothing left on record and nothing made twice.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

// Answers "changed both" questions in turn; the first, while on screen, runs
// the window's check of the event.
class CCheckWhileAskedPrompt : public CScriptedPrompt {
public:
    std::vector<int> answers;
    std::vector<std::string> asked;  // in the order the boxes opened
    std::function<void()> whileFirstIsUp;
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override
    {
        if ((style & MB_TYPEMASK) != MB_YESNO)
            return CScriptedPrompt::MessageBox(text, caption, style, helpId);
        const size_t index = asked.size();
        asked.push_back(text);
        if (index == 0 && whileFirstIsUp)
            whileFirstIsUp();
        return index < answers.size() ? answers[index] : IDYES;
    }
};

class WindowCheckWhileAskedTest : public ServersTest {
protected:
    ScopedTimeZone zone{"Asia/Kolkata"};
};

TEST_F(WindowCheckWhileAskedTest, TheWindowsCheckAsksAgainOverAWorkersQuestionAndNothingIsLost)
{
    struct Row {
        int windowsAnswer;  // the second box, the window's check
        int workersAnswer;  // the first box, still up under it
    };
    const Row rows[] = {{IDNO, IDNO}, {IDYES, IDYES}, {IDNO, IDYES}, {IDYES, IDNO}};
    const auto name = [](int answer) { return answer == IDNO ? "No" : "Yes"; };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("the window's check answered ") + name(row.windowsAnswer) + ", the worker's " +
                     name(row.workersAnswer));
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        const std::string id = CreateHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_EQ(EventTitleOn(second, id), "Ours");
        for (testserver::CTestServer* on : {&server, &second})
            ASSERT_TRUE(on->ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));

        CCheckWhileAskedPrompt prompt;
        prompt.answers = {row.workersAnswer, row.windowsAnswer};
        bool checked = false;
        // The first server's worker has read the event, changed here, and
        // waits for that server's copy: the second's worker asks first.
        CHeldReply held(server, wire::kFetchEvent.number);
        CHeldReply sent(server, wire::kUpdateEvent.number);
        bool sentWhileAsked = false;
        prompt.whileFirstIsUp = [&] {
            ASSERT_TRUE(held.WaitArrived());
            // The user opens the event: the window's check on the user's
            // server, on this thread.
            TAutoPtr<CScheduleEvent> opened = Cached(id);
            ASSERT_TRUE(opened);
            remote->CheckEventForUpdates(*opened);
            checked = true;
            held.Release();
            // The first server's worker now knows that server's revision; the
            // question is still up, so nothing of this event may go out yet
            // (given time to, it would have).
            sentWhileAsked = sent.WaitArrived(std::chrono::milliseconds(400));
            sent.Release();
        };
        EditEventHere(id, "Mine");
        ASSERT_TRUE(WaitBothIdle());
        held.Release();
        sent.Release();
        EXPECT_TRUE(checked);
        EXPECT_FALSE(sentWhileAsked);
        // What the user met: the same question twice, the second over the
        // first.
        ASSERT_EQ(prompt.asked.size(), 2u);
        EXPECT_EQ(prompt.asked[0], prompt.asked[1]);
        EXPECT_NE(prompt.asked[0].find("Mine"), std::string::npos);

        // Connected and quiet again: both servers and the cache alike.
        SendAndPollBoth();
        SendAndPollBoth();
        const std::string onFirst = EventTitleOn(server, id);
        EXPECT_TRUE(onFirst == "Mine" || onFirst == "Theirs") << onFirst;
        EXPECT_EQ(EventTitleOn(second, id), onFirst);
        // A "Yes" in either box took the server's copy into the cache: no
        // change is left here to keep, and every server gets that copy.
        const bool taken = row.windowsAnswer == IDYES || row.workersAnswer == IDYES;
        EXPECT_EQ(onFirst, taken ? "Theirs" : "Mine");
        EXPECT_EQ(server.EventCount(), 1u);
        EXPECT_EQ(second.EventCount(), 1u);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), onFirst);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);

        remote->Disconnect();
        remote2->Disconnect();
        server.RemoveEvent(id);
        second.RemoveEvent(id);
        if (TAutoPtr<CScheduleEvent> left = Cached(id))
            service.RemoveEvent(left->GetID());
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
