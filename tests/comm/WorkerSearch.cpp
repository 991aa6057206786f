// The searches on the server and the double-booking check: results posted
// to the window that asked, found events downloaded before they are posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/Label.h"
#include "model/ScheduleName.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/TimeUnits.h"

namespace {

// The search tests script the server's reply before the request it answers, and let the worker go
// idle before reading what the window received. A check made earlier could run before the result
// was posted.
class WorkerSearchTest : public WorkerTest {
protected:
    // The member initializers below run before this body, so the zone is already UTC here and the
    // 0 given to ann is replaced by her real id.
    WorkerSearchTest() { ann = AddName("ann"); }

    // A new reminder of ann's for the event, stored as a create; one
    // reference.
    CAlarm* AddReminder(const CScheduleEvent& event)
    {
        TAutoPtr<CScheduleName> owner;
        owner.Reset(service.GetName(ann));
        auto* alarm = new CAlarm();
        alarm->SetScheduledFor(owner.get());
        alarm->AssociatedItemType = 1;
        // Both callers add the event to the service before calling this, so the id read here
        // belongs to a stored event.
        alarm->AssociatedItemID = event.GetID();
        alarm->ScheduledOn = kDay - 600;
        alarm->Reconciled = RS_Created;
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a function that returns a pointer. The caller therefore gets the alarm even when the add
        // failed.
        EXPECT_TRUE(service.AddAlarm(*alarm));
        return alarm;
    }

    // With UTC, local and UTC seconds are equal, so kDay can be used as either. The clock change
    // test sets its own zone over this one.
    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

// Keeps the payloads of the result messages.
class CResultWindow : public CMessageWindow {
public:
    CResultWindow() { Create("results", kNoWindow); }
    // The window is taken down here, before the members that WindowProc writes to are destroyed.
    ~CResultWindow() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        // The type of the payload picks the member to fill. A message without a payload, or with
        // one of another type, gives a null pointer from the cast and is passed over.
        if (auto* found = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            find = *found;
        // A list of ids does not say what the ids name, so the message number is checked as well.
        // Without that, an id list posted under another message would be taken for contacts.
        if (message.message == WM_QD_FOUNDCONTACTIDS)
            if (auto* ids = dynamic_cast<CIDListPayload*>(message.payload.get()))
                contacts = ids->ids;
        if (auto* next = dynamic_cast<NextAvailableTimeResult*>(message.payload.get())) {
            nextTime = *next;
            // Success travels in lParam, apart from the times, because a search that found no free
            // time also counts as a success.
            nextOk = message.lParam != 0;
        }
        messages.push_back(message.message);
        return 0;
    }
    // Optional, so that a test can tell a result that was not posted from one posted empty. A
    // later result overwrites the earlier one.
    std::optional<CFindResultsPayload> find;
    std::optional<NextAvailableTimeResult> nextTime;
    std::optional<CIDList> contacts;
    bool nextOk = false;
    std::vector<uint32_t> messages;
};

// The event is put on the server alone and the reply record is given just a title, an id and a
// start. The length of 5400 and the cached copy at the end therefore have to come from a download
// made before the post.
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
    EXPECT_EQ(results.find->found.events[0].startUtc, LocalToUtcSeconds(kDay));
    EXPECT_TRUE(Cached(event->GetInfo().GetUniqueID()));
}

// A found event lasts its real length: the local span gave 1:00 EDT to
// 1:00 EST no length and a night shift across the skipped hour an hour
// more (the found list's total and the printed list's ends take it).
TEST_F(WorkerSearchTest, AFoundEventAroundAClockChangeLastsItsRealLength)
{
    using namespace clock_shapes;
    // The shift runs from three and a half hours before the skip to three and a half after, so it
    // really lasts 7 hours while local clocks show 8. Multiplying by 7 before halving keeps the
    // half hour that 7 / 2 would lose in integers.
    const Shape night{"the night shift across the skipped hour", nullptr, kBeforeSkip - 7 * kShapeHour / 2,
                      kBeforeSkip + 7 * kShapeHour / 2, kBeforeSkip - 7 * kShapeHour / 2};
    std::vector<Shape> shapes{night};
    // Series are left out because the test compares one found record with one length per shape.
    std::copy_if(std::begin(kShapes), std::end(kShapes), std::back_inserter(shapes),
                 [](const Shape& shape) { return !shape.IsSeries(); });
    const ScopedTimeZone newYork("America/New_York");
    wire::FindReply reply;
    for (const Shape& shape : shapes) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, 0, 60, shape.what));
        // The 0 and 60 passed to NewEvent are placeholders replaced here. The times are set as
        // instants, since 1:00 EDT and 1:00 EST read the same on a local clock and would give a
        // length of zero.
        event->GetInfo().SetTimesAt(shape.start, shape.end);
        server.PutEvent(*event, "ann");
        reply.events.push_back({shape.what, event->GetInfo().GetUniqueID(), CDateTime(UtcToLocalSeconds(shape.start))});
    }
    server.SetFindReply(reply);
    ASSERT_TRUE(ConnectAndOpen());
    CResultWindow results;
    remote->DoFindEvents(CIDList{ann}, EventFindCriteria{}, std::nullopt, {}, {}, {}, false, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(results.find);
    // Stops the test before the loop indexes a list that is too short. The loop also relies on the
    // results keeping the order of the reply's records.
    ASSERT_EQ(results.find->found.events.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(results.find->found.events[i].duration, shapes[i].Length()) << shapes[i].what;
}

TEST_F(WorkerSearchTest, FindBodyCarriesUniqueIdsUserNamesAndTheContactCriteriaInRecordOrder)
{
    const int32_t bob = AddName("bob");
    TAutoPtr<CLabel> label;
    label.Reset(new CLabel());
    label->SetLabelName("Holiday");
    label->SetUniqueID(77);
    ASSERT_TRUE(service.AddLabel(*label));
    TAutoPtr<CCategory> category;
    category.Reset(new CCategory());
    category->SetCategoryName("Clients");
    category->SetUniqueID(9);
    ASSERT_TRUE(service.AddCategory(*category));
    ASSERT_TRUE(ConnectAndOpen());

    EventFindCriteria criteria;
    criteria.text = "Lunch";
    criteria.searchIn = {1, 0, 1};
    criteria.labelID = label->GetID();
    // -1 means any keyword on this side, and the expected body carries it as 1.
    criteria.keywordID = -1;
    criteria.range = TimeRange(CDateTime(100), CDateTime(200));
    criteria.contactFilter = true;
    criteria.secondText = "s";
    ContactFindCriteria contact;
    contact.fieldCode = 26;
    contact.compareCode = 5;
    contact.text = "t";
    contact.dateBounds = TimeRange(CDateTime(300), CDateTime(400));
    // The body expected below has no 10 or 20: with these criteria the bounds that go out are the
    // dates 300 and 400.
    contact.numberBounds = {10, 20};
    contact.categoryID = category->GetID();
    contact.ownerChanged = {1, CDateTime(500)};
    contact.created = {2, CDateTime(600)};
    contact.modified = {3, CDateTime(700)};
    CResultWindow results;
    // The last three lists differ (ann, none, bob), so exchanging any two would change the body.
    // The empty one is still sent, as a count of 0.
    remote->DoFindEvents(CIDList{ann, bob}, criteria, contact, CIDList{ann}, CIDList{}, CIDList{bob}, true,
                         results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    // One request covers both users; the search is not split into one per user.
    const auto requests = server.RequestsFor(19);
    ASSERT_EQ(requests.size(), 1u);
    // A text goes out as a one-byte length and its characters, so "Lunch" is 5 and five letters. A
    // list starts with a four-byte count, so ann and bob become 2, then 3 "ann", 3 "bob".
    const ByteVector expected = Bytes()
                                    .U8(5).Raw("Lunch")
                                    .U8(1).U8(0).U8(1)
                                    .I32(77)  // the label's unique id
                                    .I32(1)   // any keyword
                                    .I64(99).I64(200)  // from a second before the range
                                    .U8(1).Raw("s")
                                    .I32(2).U8(3).Raw("ann").U8(3).Raw("bob")
                                    .U8(1)
                                    .I32(26).I32(5)
                                    .U8(1).Raw("t")
                                    .I64(300).I64(400)
                                    .I32(9)  // the category's unique id
                                    .I32(1).I64(500).I32(2).I64(600).I32(3).I64(700)
                                    .I32(1).U8(3).Raw("ann")
                                    .I32(0)
                                    .I32(1).U8(3).Raw("bob")
                                    .U8(1)
                                    .Get();
    EXPECT_EQ(requests[0].body, expected);
}

TEST_F(WorkerSearchTest, FoundContactsAreListedOnceAndMarkedOnlyKeepsCachedMarkedOnes)
{
    auto newContact = [&](bool marked) {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        TAutoPtr<CScheduleName> owner;
        owner.Reset(service.GetName(ann));
        contact->SetOwner(owner.get());
        contact->SetCreator(owner.get());
        contact->SetModifier(owner.get());
        contact->Marked = marked;
        contact->Reconciled = 0;
        return contact;
    };
    TAutoPtr<CContact> marked = newContact(true);
    TAutoPtr<CContact> unmarked = newContact(false);
    TAutoPtr<CContact> uncached = newContact(false);
    ASSERT_TRUE(service.AddContact(*marked));
    ASSERT_TRUE(service.AddContact(*unmarked));
    // Put on the server and not in the service, so the cache can come to hold this contact only by
    // fetching it.
    server.PutContact(*uncached);
    wire::FindReply reply;
    // The marked contact is named twice. The full result expected further down is unmarked,
    // marked, uncached: the order of first appearance, with the repeat dropped.
    reply.contactIDs = {unmarked->UniqueID, marked->UniqueID, uncached->UniqueID, marked->UniqueID};
    server.SetFindReply(reply);
    ASSERT_TRUE(ConnectAndOpen());

    CResultWindow results;
    EventFindCriteria criteria;
    criteria.contactFilter = true;
    ContactFindCriteria contact;
    contact.markedOnly = true;
    remote->DoFindEvents(CIDList{ann}, criteria, contact, CIDList{ann}, {}, {}, true, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(results.contacts, (CIDList{marked->GetID()}));
    // A contact the cache does not hold carries no mark: not fetched.
    EXPECT_EQ(service.GetContactIDByUniqueID(uncached->UniqueID), 0);

    // Nothing but this flag changes between the two searches, and the scripted reply stays the
    // same, so the longer list is due to the flag.
    contact.markedOnly = false;
    remote->DoFindEvents(CIDList{ann}, criteria, contact, CIDList{ann}, {}, {}, true, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    // Read after the wait, because the contact has no local id until the worker has downloaded it.
    // Until then the lookup gives 0, as checked above.
    const int32_t fetched = service.GetContactIDByUniqueID(uncached->UniqueID);
    EXPECT_NE(fetched, 0);
    EXPECT_EQ(results.contacts, (CIDList{unmarked->GetID(), marked->GetID(), fetched}));
}

TEST_F(WorkerSearchTest, NextAvailableTimeIsPostedOnlyWhileItsDialogIsOpen)
{
    wire::NextTimeReply reply;
    // The odd seconds tell cutting from rounding: 61 becomes 60, and 3659 becomes 3600 where
    // rounding to the nearest minute would give 3660.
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
    // Closed again before the ASSERTs, since a failing one leaves the test at once and would skip
    // this call.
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
    // The reply carried kDay + 61 at both ends, yet zeros are posted: 0 for both start and end is
    // how the window learns that no time was found.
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
    // The answer comes back from the call itself, so there is no wait for idle and no window here.
    EXPECT_EQ(remote->CheckDoubleBookings(*event, conflicts), 1);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].uniqueID, "other");
    EXPECT_EQ(conflicts[0].start.value, kDay);

    // The conflicts flag stays true while the records go, which makes a reply that contradicts
    // itself. The check still returns 1, so a caller can get 1 with an empty list.
    reply.records.clear();
    server.SetDoubleBookingReply(reply);
    conflicts.clear();
    EXPECT_EQ(remote->CheckDoubleBookings(*event, conflicts), 1);
    EXPECT_TRUE(conflicts.empty());
    // One question in all, so the earlier check, whose reply did hold a record, asked nothing.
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
    alarm.Reset(AddReminder(*event));
    // The server holds another reminder under the id (made at another time,
    // so not a create of ours whose reply was lost).
    const int64_t made = alarm->ScheduledOn;
    // The time is moved back an hour just while the server's copy is written, then restored. The
    // two reminders then share an id but differ in this time, which is what makes the create a
    // real clash.
    alarm->ScheduledOn = made - 3600;
    server.PutAlarm(alarm->UniqueID, testserver::StoredObject{testserver::ObjectBytes(*alarm), 1, "ann"});
    alarm->ScheduledOn = made;
    remote->SendCreateAlarm(*alarm);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 1u);
    EXPECT_TRUE(prompt.Questions().empty());
    // The refused create was sent once and not tried again.
    EXPECT_EQ(server.RequestsFor(39).size(), 1u);
}

// The user stores an edit the moment the worker, having found the reminder as
// it sent it, marks it in step: the edit stays in the cache and reaches the
// server.
TEST_F(WorkerSearchTest, AnEditStoredAsTheWorkerMarksTheReminderInStepIsStillSent)
{
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600));
    service.AddEvent(*event);
    // Works on a fresh copy from the service, as the window would, because it also runs on the
    // editor thread. The edit is stored as changed before it is sent. A failing ASSERT in here
    // leaves just the lambda, not the test.
    const auto edit = [this](const std::string& uniqueID, int32_t notice) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID(uniqueID));
        ASSERT_TRUE(alarm);
        alarm->AdvanceNotice = notice;
        alarm->Reconciled = RS_Changed;
        service.UpdateAlarm(*alarm);
        remote->SendUpdateAlarm(*alarm);
    };
    for (const bool confirmingCreate : {true, false}) {
        SCOPED_TRACE(confirmingCreate ? "a create's reply" : "an update's reply");
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(AddReminder(*event));
        const std::string id = alarm->UniqueID;
        // For the update round the reminder is first created and settled, so that the mark caught
        // by the hook below belongs to an update's reply.
        if (!confirmingCreate) {
            remote->SendCreateAlarm(*alarm);
            ASSERT_TRUE(WaitIdle());
        }
        // The server's record of requests runs on through both rounds, so the count at the end is
        // taken relative to this one.
        const size_t updates = server.RequestsFor(40).size();
        // The edit comes from the window's thread while the worker stores
        // its mark: it waits for the worker's write and lands after it.
        std::thread editor;
        // A thread cannot be joined with a time limit, so the end of the edit is signalled through
        // a promise that can be waited on for a limited time.
        std::promise<void> edited;
        std::future<void> editDone = edited.get_future();
        service.BeforeAlarmInStep([&] {
            editor = std::thread([&] {
                edit(id, 7200);
                edited.set_value();
            });
            // Gives the edit time to reach the store. The wait must be limited: the edit cannot
            // finish until the worker's write is done, and that write comes after this hook
            // returns.
            editDone.wait_for(std::chrono::milliseconds(100));
        });
        // Either request leads the worker to mark the reminder in step, which runs the hook. In
        // the update round this edit sets 3600 and the editor's 7200 comes on top of it.
        if (confirmingCreate)
            remote->SendCreateAlarm(*alarm);
        else
            edit(id, 3600);
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(service.AlarmHookArmed()) << "the worker never marked it";
        if (editDone.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Destroying a std::thread that is still joinable ends the program, so a stuck editor
            // is detached before FAIL leaves the test.
            editor.detach();
            FAIL() << "the edit waits for good on the worker's write";
        }
        editor.join();
        // The editor may have queued its update after the first wait ended, so the worker has to
        // go idle once more before the results are read.
        ASSERT_TRUE(WaitIdle());
        TAutoPtr<CAlarm> now;
        now.Reset(service.GetAlarmByUniqueID(id));
        ASSERT_TRUE(now);
        // 7200 shows that the worker's mark did not overwrite the edit. In step, with the server's
        // revision, shows that the edit itself was sent and confirmed.
        EXPECT_EQ(now->AdvanceNotice, 7200);
        EXPECT_EQ(now->Reconciled, RS_InStep);
        ASSERT_TRUE(server.GetAlarm(id));
        EXPECT_EQ(now->Revision, server.GetAlarm(id)->revision);
        // The edit went out last, as an update.
        EXPECT_EQ(server.RequestsFor(40).size(), updates + (confirmingCreate ? 1u : 2u));
    }
}

}  // namespace
