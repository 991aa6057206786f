// What the upgrade steps of a file an earlier build left hand to the worker,
// against the test server: each reaches the server only as the user last
// left it, after the server's copy was read.
#include <gtest/gtest.h>

#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "settings/Settings.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;

const TimeRange kDays(CDateTime(int64_t{0}), CDateTime(int64_t{20 * kDay}));

class WorkerUpgradeStepsTest : public WorkerTest {
protected:
    WorkerUpgradeStepsTest()
    {
        ann = AddName("ann");
        // The upgrade knows the user's own by the identity of the settings.
        IdentityStringSettings.SetAt("ann", idxIdentityName);
        IdentityStringSettings.SetAt("TestServer", idxIdentityServer);
    }
    ~WorkerUpgradeStepsTest() override
    {
        IdentityStringSettings.SetAt("", idxIdentityName);
        IdentityStringSettings.SetAt("", idxIdentityServer);
    }

    // ann's event on the server, fetched into the cache; its unique id.
    std::string EventInStep(int64_t start, const std::string& title)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, start, 3600, title));
        event->GetInfo().SetRevision(1);
        server.PutEvent(*event, "ann");
        return event->GetInfo().GetUniqueID();
    }

    // ann's reminder 30 minutes before the cached event, made here and
    // taken by the server; its unique id.
    std::string ReminderInStep(const std::string& eventID)
    {
        if (!Cached(eventID)) {
            ADD_FAILURE() << "the event is not cached";
            return std::string();
        }
        TAutoPtr<CAlarm> alarm = StoreReminderOfEvent(eventID);
        alarm->SendPendingChange();
        const std::string id = alarm->UniqueID;
        const bool idle = WaitIdle();
        alarm.Reset(service.GetAlarmByUniqueID(id));
        if (!idle || !alarm || alarm->Reconciled != RS_InStep)
            ADD_FAILURE() << "the reminder's create was not answered";
        return id;
    }

    // The firing instant and the advance notice of the server's copy.
    std::pair<int64_t, int32_t> ServerTiming(const std::string& id)
    {
        const auto stored = server.GetAlarm(id);
        if (!stored)
            return {-1, -1};
        wire::CWireReader in(stored->bytes, 12);
        const int64_t fires = in.Int64();
        in.Skip(8 + 3);
        in.LongText(0);
        return {fires, in.Int32()};
    }

    // ann's reminder of an event at base that an earlier build fired an hour
    // early, in step here and on the server; the cache is then left as the
    // previous release left it, disconnected. Its unique id.
    std::string EarlyReminderOnEarlierBuildsFile(int64_t base)
    {
        const std::string eventID = EventInStep(base, "Off");
        if (!ConnectAndOpen())
            return std::string();
        PollAll(kDays, CIDList{ann}, true);
        if (!WaitIdle())
            return std::string();
        const std::string id = ReminderInStep(eventID);
        TAutoPtr<CAlarm> early;
        early.Reset(service.GetAlarmByUniqueID(id));
        if (!early)
            return std::string();
        early->NextOccurance -= 3600;
        early->PendingAction = CAlarm::PA_Update;
        worker::StoreReminderHere(*early);
        if (!WaitIdle() || ServerTiming(id) != std::make_pair(base - 5400, 1800))
            ADD_FAILURE() << "the early firing did not reach the server";
        remote->Disconnect();
        if (!StartOnEarlierBuildsFile(service, cache.Path(), 1252, {"UPDATE Alarms SET LastOccurance = EventOccurance"}))
            return std::string();
        if (service.GetChangesSent(kRetimedReminderKind, id, std::string()).empty())
            ADD_FAILURE() << "the reminder was not timed again";
        return id;
    }

    int32_t ann = 0;
    ScopedTimeZone zone{"UTC"};
};

}  // namespace

// ann's reminder that an earlier build fired an hour early, in step,
// and another taken from the server right in its instants (its occurrence
// where repeats end, as the server gives it). The file is opened as the
// previous release left it: the first is timed again, and reaches the
// server only once the server's copy was read: a later notice ann set on
// her other computer meanwhile stands and is taken here; without one, the
// new firing goes. The second is never sent.
TEST_F(WorkerUpgradeStepsTest, ARetimedReminderGoesOnlyAfterTheServersCopyWasReadAndARightOneNeverGoes)
{
    for (const bool otherComputer : {false, true}) {
        SCOPED_TRACE(otherComputer ? "changed on the other computer" : "unchanged on the server");
        const int64_t base = (otherComputer ? 10 : 2) * kDay;
        const std::string offEvent = EventInStep(base, "Off");
        const std::string rightEvent = EventInStep(base + kDay, "Right");
        ASSERT_TRUE(ConnectAndOpen());
        PollAll(kDays, CIDList{ann}, true);
        ASSERT_TRUE(WaitIdle());
        const std::string off = ReminderInStep(offEvent);
        const std::string right = ReminderInStep(rightEvent);
        ASSERT_FALSE(off.empty());
        ASSERT_FALSE(right.empty());
        // The earlier build fired it an hour early, here and on the server.
        {
            TAutoPtr<CAlarm> early;
            early.Reset(service.GetAlarmByUniqueID(off));
            ASSERT_TRUE(early);
            early->NextOccurance -= 3600;
            early->PendingAction = CAlarm::PA_Update;
            worker::StoreReminderHere(*early);
        }
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(ServerTiming(off), std::make_pair(base - 5400, 1800));
        const int32_t rightRevision = server.GetAlarm(right)->revision;
        remote->Disconnect();

        ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), 1252,
                                             {"UPDATE Alarms SET LastOccurance = EventOccurance"}));
        if (otherComputer)
            ASSERT_TRUE(server.ChangeAlarmAdvance(off, 7200));
        const int32_t offRevision = server.GetAlarm(off)->revision;

        // The connect sends what is pending, then the poll reads the server.
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledAlarms();
        ASSERT_TRUE(WaitIdle());
        PollAll(kDays, CIDList{ann}, true);
        ASSERT_TRUE(WaitIdle());

        TAutoPtr<CAlarm> here;
        here.Reset(service.GetAlarmByUniqueID(off));
        ASSERT_TRUE(here);
        const int32_t notice = otherComputer ? 7200 : 1800;
        EXPECT_EQ(ServerTiming(off), std::make_pair(base - notice, notice));
        EXPECT_EQ(here->AdvanceNotice, notice);
        EXPECT_EQ(here->NextOccuranceUtc(), base - notice);
        EXPECT_EQ(here->Reconciled, RS_InStep);
        EXPECT_EQ(here->Revision, server.GetAlarm(off)->revision);
        if (otherComputer)
            EXPECT_EQ(server.GetAlarm(off)->revision, offRevision) << "the other computer's notice overwritten";
        else
            EXPECT_GT(server.GetAlarm(off)->revision, offRevision) << "the new firing not sent";
        EXPECT_EQ(server.GetAlarm(right)->revision, rightRevision) << "a right one sent";
        EXPECT_TRUE(service.GetChangesSent(kRetimedReminderKind, off, std::string()).empty());
        remote->Disconnect();
    }
}

// The same reminder changed on ann's other computer, whose newer copy cannot
// be read at the first pass (the connection is lost as it is fetched): the
// retimed firing must not go over the copy not read; the next pass takes it.
TEST_F(WorkerUpgradeStepsTest, ARetimedReminderWhoseNewerCopyCouldNotBeReadDoesNotGoOverIt)
{
    const int64_t base = 4 * kDay;
    const std::string off = EarlyReminderOnEarlierBuildsFile(base);
    ASSERT_FALSE(off.empty());
    ASSERT_TRUE(server.ChangeAlarmAdvance(off, 7200));
    const int32_t newer = server.GetAlarm(off)->revision;

    server.SetFault(wire::kFetchAlarm.number, Fault::Drop().Times(1));
    ASSERT_TRUE(ConnectAndOpen());
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(WaitIdle());
    PollAll(kDays, CIDList{ann}, true);
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    remote->Disconnect();
    server.ClearFaults();
    EXPECT_EQ(server.GetAlarm(off)->revision, newer) << "sent over the copy not read";

    ASSERT_TRUE(ConnectAndOpen());
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(WaitIdle());
    PollAll(kDays, CIDList{ann}, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.GetAlarm(off)->revision, newer) << "the other computer's notice overwritten";
    EXPECT_EQ(ServerTiming(off), std::make_pair(base - 7200, 7200));
    TAutoPtr<CAlarm> here;
    here.Reset(service.GetAlarmByUniqueID(off));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->AdvanceNotice, 7200);
    EXPECT_EQ(here->Reconciled, RS_InStep);
    EXPECT_EQ(here->Revision, newer);
}

// The same reminder deleted on ann's other computer meanwhile: the retimed
// firing does not bring it back; it leaves the cache and its mark goes.
TEST_F(WorkerUpgradeStepsTest, ARetimedReminderDeletedOnTheOtherComputerIsNotSentBack)
{
    const std::string off = EarlyReminderOnEarlierBuildsFile(6 * kDay);
    ASSERT_FALSE(off.empty());
    server.RemoveAlarm(off);

    ASSERT_TRUE(ConnectAndOpen());
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(WaitIdle());
    PollAll(kDays, CIDList{ann}, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(server.GetAlarm(off)) << "sent back";
    TAutoPtr<CAlarm> here;
    here.Reset(service.GetAlarmByUniqueID(off));
    EXPECT_FALSE(here) << "kept here";
    EXPECT_TRUE(service.GetChangesSent(kRetimedReminderKind, off, std::string()).empty());
}

// The same reminder deleted on ann's other computer, and edited or deleted
// here before the connect: the change goes at once, is refused, and the fetch
// of the server's copy finds none. The reminder leaves the cache with its
// mark, as when the summary reads it gone.
TEST_F(WorkerUpgradeStepsTest, ARetimedReminderChangedHereThatTheOtherComputerDeletedLeavesWithItsMark)
{
    for (const bool deletedHere : {false, true}) {
        SCOPED_TRACE(deletedHere ? "deleted here" : "edited here");
        const std::string off = EarlyReminderOnEarlierBuildsFile((deletedHere ? 12 : 8) * kDay);
        ASSERT_FALSE(off.empty());
        server.RemoveAlarm(off);
        {
            TAutoPtr<CAlarm> here;
            here.Reset(service.GetAlarmByUniqueID(off));
            ASSERT_TRUE(here);
            if (deletedHere) {
                worker::DeleteReminderHere(*here);
            } else {
                here->NextOccurance -= 600;
                here->AdvanceNotice += 600;
                here->PendingAction = CAlarm::PA_Edited;
                worker::StoreReminderHere(*here);
            }
        }
        const size_t fetches = server.RequestsFor(wire::kFetchAlarm.number).size();
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledAlarms();
        ASSERT_TRUE(WaitIdle());
        EXPECT_GT(server.RequestsFor(wire::kFetchAlarm.number).size(), fetches) << "the server's copy not fetched";
        EXPECT_FALSE(server.GetAlarm(off)) << "sent back";
        TAutoPtr<CAlarm> here;
        here.Reset(service.GetAlarmByUniqueID(off));
        EXPECT_FALSE(here) << "kept here";
        EXPECT_TRUE(service.GetChangesSent(kRetimedReminderKind, off, std::string()).empty());
        remote->Disconnect();
    }
}
