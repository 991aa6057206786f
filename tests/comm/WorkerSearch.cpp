// The searches on the server and the double-booking check: results posted
// to the window that asked, found events downloaded before they are posted.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

constexpr int64_t kDay = 86400;

class WorkerSearchTest : public WorkerTest {
protected:
    WorkerSearchTest() { ann = AddName("ann"); }

    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

// Keeps the payloads of the result messages.
class CResultWindow : public CMessageWindow {
public:
    CResultWindow() { Create("results", kNoWindow); }
    ~CResultWindow() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        if (auto* found = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            find = *found;
        if (auto* next = dynamic_cast<NextAvailableTimeResult*>(message.payload.get())) {
            nextTime = *next;
            nextOk = message.lParam != 0;
        }
        messages.push_back(message.message);
        return 0;
    }
    std::optional<CFindResultsPayload> find;
    std::optional<NextAvailableTimeResult> nextTime;
    bool nextOk = false;
    std::vector<uint32_t> messages;
};

TEST_F(WorkerSearchTest, AFoundEventNotCachedIsDownloadedBeforeTheResultsArePosted)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 5400, "Budget"));
    server.PutEvent(*event, "ann");
    wire::FindReply reply;
    reply.events.push_back({"Budget", event->GetInfo().GetUniqueID(), CDateTime(kDay)});
    server.SetFindReply(reply);
    ASSERT_TRUE(ConnectAndOpen());
    CResultWindow results;
    EventFindCriteria criteria;
    criteria.text = "Budget";
    remote->DoFindEvents(CIDList{ann}, criteria, std::nullopt, {}, {}, {}, false, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(results.find);
    EXPECT_EQ(results.find->searchText, "Budget");
    ASSERT_EQ(results.find->found.events.size(), 1u);
    EXPECT_EQ(results.find->found.events[0].duration, 5400);
    EXPECT_TRUE(Cached(event->GetInfo().GetUniqueID()));
}

TEST_F(WorkerSearchTest, NextAvailableTimeIsPostedOnlyWhileItsDialogIsOpen)
{
    wire::NextTimeReply reply;
    reply.start = CDateTime(kDay + 61);
    reply.end = CDateTime(kDay + 3659);
    server.SetNextTimeReply(reply);
    ASSERT_TRUE(ConnectAndOpen());
    CResultWindow results;
    AvailableTimeQuery query;
    query.duration = 3600;
    remote->GetNextAvailableTime(query, CIDList{ann}, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(results.nextTime);

    SetFindOpenTimeDialogOpen(true);
    remote->GetNextAvailableTime(query, CIDList{ann}, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    SetFindOpenTimeDialogOpen(false);
    ASSERT_TRUE(results.nextTime);
    EXPECT_TRUE(results.nextOk);
    EXPECT_EQ(results.nextTime->start, kDay + 60);  // cut to whole minutes
    EXPECT_EQ(results.nextTime->end, kDay + 3600);
    EXPECT_EQ(results.nextTime->serverName, "TestServer");

    // Equal ends: nothing found, still a success.
    reply.end = reply.start;
    server.SetNextTimeReply(reply);
    SetFindOpenTimeDialogOpen(true);
    remote->GetNextAvailableTime(query, CIDList{ann}, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    SetFindOpenTimeDialogOpen(false);
    EXPECT_TRUE(results.nextOk);
    EXPECT_EQ(results.nextTime->start, 0);
    EXPECT_EQ(results.nextTime->end, 0);
}

TEST_F(WorkerSearchTest, DoubleBookingConflictsComeBackAndAnEmptyFlaggedReplyIsShown)
{
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600));
    wire::DoubleBookingReply reply;
    reply.conflicts = true;
    wire::Conflict conflict;
    conflict.uniqueID = "other";
    conflict.start = CDateTime(kDay);
    conflict.end = CDateTime(kDay + 1800);
    conflict.title = "Other meeting";
    conflict.names.push_back({"bob", wire::kKindPerson});
    reply.records.push_back(conflict);
    server.SetDoubleBookingReply(reply);
    std::vector<wire::Conflict> conflicts;
    EXPECT_EQ(remote->CheckDoubleBookings(*event, conflicts), 1);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].uniqueID, "other");
    EXPECT_EQ(conflicts[0].start.value, kDay);

    reply.records.clear();
    server.SetDoubleBookingReply(reply);
    conflicts.clear();
    EXPECT_EQ(remote->CheckDoubleBookings(*event, conflicts), 1);
    EXPECT_TRUE(conflicts.empty());
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "Server reply to double-book check wrong or corrupt.");

    remote->Disconnect();
    EXPECT_EQ(remote->CheckDoubleBookings(*event, conflicts), 0);
}

TEST_F(WorkerSearchTest, AReminderRefusedWithCode2000IsReportedWithoutAMessage)
{
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600));
    service.AddEvent(*event);
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    TAutoPtr<CScheduleName> owner;
    owner.Reset(service.GetName(ann));
    alarm->SetScheduledFor(owner.get());
    alarm->AssociatedItemType = 1;
    alarm->AssociatedItemID = event->GetID();
    alarm->ScheduledOn = kDay - 600;
    alarm->Reconciled = RS_Created;
    ASSERT_TRUE(service.AddAlarm(*alarm));
    server.SetFault(39, testserver::Fault::Result(2000).Times(1));
    remote->SendCreateAlarm(*alarm);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 1u);
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_EQ(server.RequestsFor(39).size(), 1u);
}

}  // namespace
