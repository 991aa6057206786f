/*
 * Starts a client on top of AppTest and gives it the server north with two people, so event
 * operations can be checked by what they send and show. The recording classes stand at the ends of
 * those operations and keep what reaches them in plain lists. Helpers build events in ann's name;
 * the Stored ones also put them into the cache as if fetched, then empty north's lists, so what is
 * recorded afterwards comes from the test. The constructor's order matters: the service is needed
 * to add the server, and ann has to exist before an event can be made.
 */
#include "tests/app/support/EventFixture.h"

#include <new>

#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/Message.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "tests/support/ScheduleObjects.h"

namespace {

// Keeps the info as bytes at the time of the call, so later changes to the event do not alter what
// was recorded.
std::vector<uint8_t> InfoBytes(const CScheduleEvent& event)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    event.GetInfo().Write(stream);
    return archive.Detach();
}

}  // namespace

// Events created or updated add to both lists, the other sends to sent alone, so the indexes can
// drift apart: after a create, a delete and an update, sentInfos[1] belongs to sent[2].
void CRecordingServer::SendCreateEvent(const CScheduleEvent& event)
{
    sent.push_back("create " + event.GetInfo().GetUniqueID());
    sentInfos.push_back(InfoBytes(event));
}

void CRecordingServer::SendUpdateEvent(const CScheduleEvent& event)
{
    sent.push_back("update " + event.GetInfo().GetUniqueID());
    sentInfos.push_back(InfoBytes(event));
}

void CRecordingServer::SendDeleteEvent(const std::string& uniqueID)
{
    sent.push_back("delete " + uniqueID);
}

void CRecordingServer::SendUpdateContact(const CContact& contact)
{
    sent.push_back("contact update " + contact.UniqueID);
}

void CRecordingServer::SendCreateAlarm(const CAlarm& alarm)
{
    sent.push_back("alarm create " + alarm.UniqueID);
}

void CRecordingServer::SendUpdateAlarm(const CAlarm& alarm)
{
    sent.push_back("alarm update " + alarm.UniqueID);
}

void CRecordingServer::SendDeleteAlarm(const std::string& uniqueID, bool)
{
    sent.push_back("alarm delete " + uniqueID);
}

void CRecordingNotices::ShowMessage(std::unique_ptr<CMessage> message, bool)
{
    // Thrown before anything is stored, so shown stays unchanged and the message is destroyed as
    // the exception leaves.
    if (failWithBadAlloc)
        throw std::bad_alloc();
    shown.push_back(std::move(message));
}

void CRecordingNotices::Compose(int32_t ownerID, const CScheduleEvent& description, const CIDList&,
                                const CIDList&, const std::string&, const std::string&, int kind,
                                const std::string& text)
{
    if (failWithBadAlloc)
        throw std::bad_alloc();
    composed.push_back({ownerID, description.GetInfo().GetTitle(), kind, text});
}

EventFixture::EventFixture()
{
    MakeApp();
    const bool started = app->InitInstance("");
    // EXPECT is used because ASSERT returns a value expression, which a constructor does not
    // allow. After a failed start the questions asked are reported as failures, to show where it
    // stopped.
    EXPECT_TRUE(started);
    if (!started)
        for (const auto& q : prompt->Questions())
            ADD_FAILURE() << q.text;
    service = app->GetScheduleServer();
    IdentityInfo identity;
    identity.serverName = "north";
    identity.userName = "ann";
    app->SetIdentity(identity);
    north = AddServer("north");
    ann.Reset(service->FindOrCreateName("ann", "north", CScheduleName::kKindPerson, false, true));
    bob.Reset(service->FindOrCreateName("bob", "north", CScheduleName::kKindPerson, false, true));
    // Every right on one's own schedule, double bookings checked.
    Grant(*ann, *ann, 0x3FFFFFFF);
}

void GrantSlip(IScheduleServer& service, const CScheduleName& owner, const CScheduleName& grantee, uint32_t rights)
{
    testobjects::GrantSlip(service, owner.GetID(), grantee.GetID(), rights);
}

CRecordingServer* EventFixture::AddServer(const std::string& name)
{
    auto* server = new CRecordingServer(name, "127.0.0.1", 1, 60);
    EXPECT_TRUE(service->AddServer(*server));
    // Switched on directly, without going through the control's Connect, so no network exchange
    // takes place.
    server->connected = true;
    app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
    return server;
}

TAutoPtr<CScheduleEvent> EventFixture::MakeEvent(const std::string& title, int64_t start, int64_t end)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    event->GetInfo().SetTitle(title);
    event->GetInfo().SetTimes(start, end);
    event->GetAttendees().Add(ann->GetID());
    event->SetOwner(ann.get());
    event->SetLastModifiedBy(ann.get());
    return event;
}

TAutoPtr<CScheduleEvent> EventFixture::Cached(int32_t id)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(id));
    return event;
}

TAutoPtr<CScheduleEvent> EventFixture::StoredDailySeries(int64_t utcStart, int64_t utcEnd, const char* ruleZone,
                                                         int64_t utcUntil, const std::vector<int64_t>& utcExceptions)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Night round", 0, 0);
    CScheduleEventInfo& info = event->GetInfo();
    // Declared before the times are set, so the start, end, until and exception dates below count
    // as UTC when StoreFetched changes the basis. The zeros given to MakeEvent are placeholders.
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(utcStart, utcEnd);
    CRecurringInfo& rule = info.GetRecurrence();
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(1);
    // 127 has all seven weekday bits set, so with an interval of 1 no day is skipped.
    rule.SetWeekdayMask(127);
    rule.SetTimeZoneID(ruleZone);
    rule.SetUntil(utcUntil);
    rule.GetExceptionDates() = utcExceptions;
    StoreFetched(*event);
    return event;
}

TAutoPtr<CScheduleEvent> EventFixture::StoredAt(int64_t utcStart, int64_t utcEnd)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Night shift", 0, 3600);
    CScheduleEventInfo& info = event->GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(utcStart, utcEnd);
    StoreFetched(*event);
    return event;
}

// Expects an event whose basis is already UTC, and changes the caller's object to local times. The
// lists are cleared last, which also drops anything the test had recorded on north before; other
// servers keep theirs.
void EventFixture::StoreFetched(CScheduleEvent& event)
{
    event.GetInfo().SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    app->AddEvent("north", ann->GetID(), event, false);
    service->SetEventReconciled(event, RS_InStep);
    north->sent.clear();
    north->sentInfos.clear();
}

// Expects info in local times, as StoreFetched leaves it, because each start found is converted
// from local to UTC. A night event from New York's first 1:30 to the second reads 1:30 at both
// ends, yet its length is 1825569000 - 1825565400 = 3600 seconds, which is added to the converted
// start.
std::vector<std::pair<int64_t, int64_t>> SeriesInstants(const CScheduleEventInfo& info)
{
    std::vector<std::pair<int64_t, int64_t>> found;
    // Every instance lasts the event's UTC length; its end on the local clock
    // may lie in an hour the clocks repeat.
    const int64_t length = info.EndIn(CScheduleEventInfo::kUtcTimes) - info.StartIn(CScheduleEventInfo::kUtcTimes);
    const CRecurringInfo& rule = info.GetRecurrence();
    RecurInstance m;
    int64_t from = info.GetStart();
    // Looks three days beyond until, so an occurrence produced too late would show up in the
    // result.
    const int64_t limit = rule.GetUntil() + 3 * 86400;
    // The cap of 100 ends the walk for a long series, whose later occurrences are then left out.
    while (found.size() < 100 && rule.GetInstances(info.GetStart(), info.GetEnd(), from, limit, m)) {
        const int64_t start = LocalToUtcSeconds(m.start);
        found.emplace_back(start, start + length);
        // One second past the end found, so the same occurrence is not returned again.
        from = m.end + 1;
    }
    return found;
}
