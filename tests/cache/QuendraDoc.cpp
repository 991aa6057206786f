/*
 * Checks how a document turns notices about stored objects into window messages. Each notice is
 * posted to the views added to the document, with the object's type in wParam and its id in
 * lParam. A reminder's notice is also broadcast to top-level windows, with the id in wParam.
 * Recording windows keep what they receive, and nothing arrives before the fixture's queue is
 * pumped, so each test pumps before it compares.
 */
#include "cache/QuendraDoc.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

struct Received {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// A view window, or with a parent of kNoWindow also a top-level window that
// a broadcast reaches.
class RecordingView : public CView {
public:
    explicit RecordingView(HWND parent) { Create("View", parent); }
    LRESULT WindowProc(WindowMessage& m) override
    {
        got.push_back({m.message, m.wParam, m.lParam});
        return 0;
    }
    std::vector<Received> got;
};

// Has no parent, so a broadcast reaches it, while the views created below it as children receive
// only what is posted to them.
class RecordingWindow : public CMessageWindow {
public:
    RecordingWindow() { Create("Top", kNoWindow); }
    LRESULT WindowProc(WindowMessage& m) override
    {
        got.push_back({m.message, m.wParam, m.lParam});
        return 0;
    }
    std::vector<Received> got;
};

class NoticeDocument : public testing::Test {
protected:
    NoticeDocument() { SetMessageQueue(&queue); }
    // The queue is a member and is destroyed after this body has run, so it must be taken out of
    // use here first.
    ~NoticeDocument() override { SetMessageQueue(nullptr); }

    CMessageQueue queue;
    // Must stay declared before the two views, whose initialisers use its window handle.
    RecordingWindow mainFrame;
    RecordingView first{mainFrame.GetSafeHwnd()};
    RecordingView second{mainFrame.GetSafeHwnd()};
    CQuendraDocImpl doc;
    // Registering the same text again gives the same number within the session, so these match the
    // numbers the document posts.
    const uint32_t added = RegisterWindowMessage("QD_ObjectAdded");
    const uint32_t changed = RegisterWindowMessage("QD_ObjectChanged");
    const uint32_t deleted = RegisterWindowMessage("QD_ObjectDeleted");
    const uint32_t alarmChanged = RegisterWindowMessage("QD_AlarmChanged");
};

TEST_F(NoticeDocument, PostsEachNoticeToEveryViewInOrder)
{
    doc.AddView(&first);
    doc.AddView(&second);
    doc.OnObjectAdded(DBOT_Event, 42);
    doc.OnObjectChanged(DBOT_Event, 42);
    doc.OnObjectDeleted(DBOT_Contact, -5);
    EXPECT_TRUE(first.got.empty()) << "posted, not sent";
    queue.Pump();
    // Event is type 1 and contact type 5; the negative id must keep its sign on its way through
    // lParam.
    const std::vector<Received> expected{{added, 1, 42}, {changed, 1, 42}, {deleted, 5, -5}};
    EXPECT_EQ(first.got, expected);
    EXPECT_EQ(second.got, expected);
    EXPECT_TRUE(mainFrame.got.empty()) << "no reminder, no broadcast";
}

TEST_F(NoticeDocument, ReminderNoticeAlsoBroadcastsAlarmChanged)
{
    doc.AddView(&first);
    doc.OnObjectChanged(DBOT_Alarm, 7);
    queue.Pump();
    EXPECT_EQ(first.got, (std::vector<Received>{{changed, 4, 7}}));
    EXPECT_EQ(mainFrame.got, (std::vector<Received>{{alarmChanged, 7, 0}}));
}

TEST_F(NoticeDocument, WithoutViewsOnlyAReminderIsHeard)
{
    doc.OnObjectAdded(DBOT_Name, 1);
    // Without a view an ordinary notice leaves no message in the queue at all.
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    doc.OnObjectDeleted(DBOT_Alarm, 3);
    queue.Pump();
    EXPECT_EQ(mainFrame.got, (std::vector<Received>{{alarmChanged, 3, 0}}));
}

TEST_F(NoticeDocument, RemovedViewHearsNoMore)
{
    doc.AddView(&first);
    doc.AddView(&second);
    doc.RemoveView(&first);
    doc.OnObjectAdded(DBOT_Label, 9);
    queue.Pump();
    EXPECT_TRUE(first.got.empty());
    EXPECT_EQ(second.got.size(), 1u);
}

TEST_F(NoticeDocument, NoticesFromAWorkerReachTheViewsOnThePumpingThread)
{
    doc.AddView(&first);
    std::thread worker([&] {
        for (int32_t id = 1; id <= 50; ++id)
            doc.OnObjectChanged(DBOT_Event, id);
    });
    // The worker has posted all 50 notices before the pump starts, so ids 1 to 50 must come out
    // complete and in order.
    worker.join();
    queue.Pump();
    ASSERT_EQ(first.got.size(), 50u);
    for (size_t i = 0; i < first.got.size(); ++i)
        EXPECT_EQ(first.got[i].lParam, static_cast<LPARAM>(i + 1));
}

}  // namespace
