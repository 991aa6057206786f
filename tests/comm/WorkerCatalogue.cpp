// The poll's catalogue kinds against the test server: labels, keywords,
// custom fields and categories by sync mark and batch, permission slips by
// their change marks, and reminders with the events and contacts they name.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;
using wire::CWireReader;
using wire::CWireWriter;

// Both ends are second 0, so the range spans no time. Tests that are not about an event window
// poll with it, and an event that reaches the cache there came for another reason, such as a
// reminder naming it.
const TimeRange kNoRange(CDateTime(int64_t{0}), CDateTime(int64_t{0}));

// Each test sets up the server's objects, moves the counter of their kind, connects, polls, waits
// for the worker to go idle and then reads the cache. The order matters: a poll compares counters,
// so an object put without its counter moving may go unnoticed, and reading the cache before the
// wait would race the worker.
class WorkerCatalogueTest : public WorkerTest {
protected:
    WorkerCatalogueTest() { ann = AddName("ann"); }

    // The empty id list asks for nobody's events, which leaves the catalogue kinds, slips and
    // reminders as the work of the poll. Tests that need events as well call PollAll with a range
    // and ann's id.
    void Poll(bool force = false) { PollAll(kNoRange, CIDList{}, force); }

    // ann's event "Launch" on day 5, on the server only, at revision 1.
    TAutoPtr<CScheduleEvent> PutLaunchOnServer()
    {
        // The event is never added to the cache, so finding it there later proves the worker
        // fetched it. The caller keeps the returned object to read its unique id, and to change
        // it, raise its revision and put it again as another client's edit.
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, 5 * kDay, 3600, "Launch"));
        event->GetInfo().SetRevision(1);
        server.PutEvent(*event, "ann");
        return event;
    }

    // The unique id is the server's number for the label, not the cache's row id. Putting a second
    // label under the same number stands for a rename made elsewhere.
    void PutLabel(int32_t uniqueID, const std::string& name)
    {
        CLabel label;
        label.SetUniqueID(uniqueID);
        label.SetLabelName(name);
        label.SetColor(1, 2, 3);
        server.PutCatalogueObject(wire::kClassLabel, uniqueID, label);
    }

    // A deletion travels as a category whose deleted flag is set, not as one missing from the
    // server. A test therefore deletes by putting the same unique id again with deleted true.
    void PutCategory(int32_t uniqueID, const std::string& name, bool isDefault, bool deleted = false)
    {
        CCategory category;
        category.SetUniqueID(uniqueID);
        category.SetCategoryName(name);
        category.SetDefault(isDefault);
        category.SetDeleted(deleted);
        server.PutCatalogueObject(wire::kClassCategory, uniqueID, category);
    }

    // Turns the server's number into the cache's own id. The lookup's result is not checked: id
    // starts at 0, and the tests read 0 as "not cached".
    int32_t CachedLabelID(int32_t uniqueID)
    {
        int32_t id = 0;
        service.GetLabelIDByUniqueIDAndServer(uniqueID, "TestServer", id);
        return id;
    }

    // Works as CachedLabelID does, with 0 for a category that is not cached. The server's default
    // category is compared with this cache id, not with the server's number.
    int32_t CachedCategoryID(int32_t uniqueID)
    {
        int32_t id = 0;
        service.GetCategoryIDByUniqueIDAndServer(uniqueID, "TestServer", id);
        return id;
    }

    // The number of ids of each fetch request for command (after pcnt,
    // class and selector).
    std::vector<int32_t> FetchedCounts(int32_t command)
    {
        std::vector<int32_t> counts;
        for (const auto& request : server.RequestsFor(command)) {
            CWireReader in(request.body);
            // Three four-byte fields come before the count, hence 12 bytes. A request for 100
            // labels gives 100 here, and the ids that follow are left unread.
            in.Skip(12);
            counts.push_back(in.Int32());
        }
        return counts;
    }

    // Lists command numbers in the order the requests arrived, since the last ClearRequests.
    // Comparing the whole list also catches a request that should not have been sent, which a
    // count for one command would miss.
    std::vector<int32_t> Commands()
    {
        std::vector<int32_t> commands;
        for (const auto& request : server.Requests())
            commands.push_back(request.command);
        return commands;
    }

    // With the clock on UTC, an offset such as 5 * kDay means the same instant in local time and
    // on the server. Being a member, it is set before the constructor's body adds ann and undone
    // before the base fixture is torn down.
    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerCatalogueTest, FirstPollFillsTheCataloguesThenAChangedCounterFetchesOnlyThatKind)
{
    PutLabel(11, "Urgent");
    PutLabel(12, "Travel");
    {
        CKeyword keyword;
        keyword.SetUniqueID(21);
        keyword.SetKeywordName("Budget");
        server.PutCatalogueObject(wire::kClassKeyword, 21, keyword);
        // A custom field has no single unique id here: the pair 3 and 0 identifies it, and the
        // same pair with the server's name finds it in the cache below.
        CCustomField field(3, 0, "");
        field.SetFieldName("Region");
        server.PutCustomField(3, 0, field);
    }
    PutCategory(31, "Clients", true);
    PutCategory(32, "Suppliers", false);
    // Each kind gets a mark of its own, and a counter of its own below, so a value stored under
    // the wrong kind fails the comparison instead of matching by chance.
    server.SetSyncMark(wire::kClassLabel, 1001);
    server.SetSyncMark(wire::kClassKeyword, 1002);
    server.SetSyncMark(wire::kClassCustomField, 1003);
    server.SetSyncMark(wire::kClassCategory, 1004);
    server.SetCounter(testserver::kLabels, 4);
    server.SetCounter(testserver::kKeywords, 5);
    server.SetCounter(testserver::kCustomFields, 6);
    server.SetCounter(testserver::kCategories, 7);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());

    ASSERT_NE(CachedLabelID(11), 0);
    ASSERT_NE(CachedLabelID(12), 0);
    int32_t keywordID = 0;
    ASSERT_TRUE(service.GetKeywordIDByUniqueIDAndServer(21, "TestServer", keywordID));
    TAutoPtr<CCustomField> field;
    field.Reset(service.GetCustomField(3, 0, "TestServer"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetFieldName(), "Region");
    ASSERT_NE(CachedCategoryID(31), 0);
    // The server sends the default as a flag on category 31, while the client remembers it as the
    // cache's id for that category. The two numbers need not be equal.
    EXPECT_EQ(remote->GetDefaultCategoryID(), CachedCategoryID(31));
    EXPECT_EQ(remote->GetSyncMark(SM_Labels), 1001);
    EXPECT_EQ(remote->GetSyncMark(SM_Keywords), 1002);
    EXPECT_EQ(remote->GetSyncMark(SM_CustomFields), 1003);
    EXPECT_EQ(remote->GetSyncMark(SM_Categories), 1004);
    // A kind stops counting as changed once its fetch has gone through. If a flag stayed set here,
    // the second poll would ask for that kind again and the exact command list below would not
    // match.
    for (ChangeKind kind : {CK_Labels, CK_Keywords, CK_CustomFields, CK_Categories})
        EXPECT_FALSE(remote->IsKindChanged(kind)) << kind;

    // Only the labels changed: one label is renamed in place.
    const int32_t urgentID = CachedLabelID(11);
    // Same unique id with a new name, and only the label counter moves, from 4 to 8. Keywords,
    // custom fields and categories keep 5, 6 and 7, so the next poll has no reason to ask for
    // them.
    PutLabel(11, "Very urgent");
    server.SetCounter(testserver::kLabels, 8);
    server.ClearRequests();
    Poll();
    ASSERT_TRUE(WaitIdle());
    // Command 5 opens the poll, 35 asks for the label summary and 36 fetches the label. Any
    // further number would mean an unchanged kind was asked for too.
    EXPECT_EQ(Commands(), (std::vector<int32_t>{5, 35, 36}));
    // The summary sent back the mark the last one returned.
    const auto summaries = server.RequestsFor(35);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(CWireReader(summaries[0].body).Int64(), 1001);
    // The rename must update the existing row. A delete followed by an insert could give the label
    // another id and leave whatever refers to the old one pointing at nothing.
    EXPECT_EQ(CachedLabelID(11), urgentID);
    TAutoPtr<CLabel> label;
    label.Reset(service.GetLabel(urgentID));
    EXPECT_EQ(label->GetLabelName(), "Very urgent");
}

// 250 labels need three fetches, of 100, 100 and 50. The sync mark may be stored only after the
// last of them: stored earlier, it would tell the server that the client already has labels it
// never received.
TEST_F(WorkerCatalogueTest, LabelsComeInBatchesAndAFailedBatchKeepsTheMark)
{
    for (int32_t id = 1; id <= 250; ++id)
        PutLabel(id, "L" + std::to_string(id));
    server.SetSyncMark(wire::kClassLabel, 77);
    server.SetCounter(testserver::kLabels, 1);
    // After(1) lets the first label fetch through and Times(1) fails just the next one, so the
    // error falls on labels 101 to 200 and the fault is spent before the second poll.
    server.SetFault(36, Fault::Error(5000).After(1).Times(1));
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());
    // The failed request is counted as well, since the server did receive it. There is no third
    // entry because the worker stops asking for labels after the error.
    EXPECT_EQ(FetchedCounts(36), (std::vector<int32_t>{100, 100}));
    EXPECT_NE(CachedLabelID(100), 0);  // the first batch stays
    EXPECT_EQ(CachedLabelID(101), 0);
    // The mark is still 0 and the kind still counts as changed. Together they make the next poll
    // start the labels over, although the server's counter has not moved.
    EXPECT_EQ(remote->GetSyncMark(SM_Labels), 0);
    EXPECT_TRUE(remote->IsKindChanged(CK_Labels));

    remote->Disconnect();
    ASSERT_TRUE(ConnectAndOpen());
    server.ClearRequests();
    Poll();
    ASSERT_TRUE(WaitIdle());
    // With the mark at 0 everything is listed again, so the first 100 labels are fetched a second
    // time although they are cached. Only now, with all three batches in, does the mark become 77.
    EXPECT_EQ(FetchedCounts(36), (std::vector<int32_t>{100, 100, 50}));
    EXPECT_NE(CachedLabelID(250), 0);
    EXPECT_EQ(remote->GetSyncMark(SM_Labels), 77);
}

TEST_F(WorkerCatalogueTest, ADeletedDefaultCategoryClearsTheServersDefault)
{
    PutCategory(31, "Clients", true);
    server.SetCounter(testserver::kCategories, 1);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());
    const int32_t id = CachedCategoryID(31);
    ASSERT_NE(id, 0);
    ASSERT_EQ(remote->GetDefaultCategoryID(), id);

    // The category arrives both default and deleted. Deletion has to win, or the client would go
    // on offering a category that no longer exists as its default.
    PutCategory(31, "Clients", true, true);
    server.SetCounter(testserver::kCategories, 2);
    Poll();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(remote->GetDefaultCategoryID(), 0);
    // Reads the server's row back from the cache, because clearing the default only in the live
    // object would bring it back at the next start. The returned object belongs to the caller,
    // hence the unique_ptr.
    std::unique_ptr<CRemoteServer> stored(static_cast<CRemoteServer*>(service.GetServer(remote->GetID())));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetDefaultCategoryID(), 0);
    TAutoPtr<CCategory> category;
    category.Reset(service.GetCategory(id));
    // The row stays in the cache with its deleted flag set, so it can still be looked up by its
    // id.
    EXPECT_TRUE(category->IsDeleted());
}

// The worker decides by comparing change marks. Bob's goes from 10 to 20 and is fetched, carl's is
// 10 on both sides and is left alone, eve's is not cached and is fetched, and dora's is cached but
// no longer listed and is removed.
TEST_F(WorkerCatalogueTest, OnlyChangedNewAndDroppedSlipsTouchTheCache)
{
    const CUser annUser("ann", "TestServer");
    // Builds a slip from the given owner to ann on TestServer. The same helper makes the cached
    // and the server's slips, so they differ only in the rights and marks passed in.
    auto slip = [](const std::string& owner, int32_t uniqueID, uint32_t rights, int64_t mark) {
        TAutoPtr<CPermissionSlip> made;
        made.Reset(new CPermissionSlip(CUser(owner, "TestServer"), CUser("ann", "TestServer")));
        made->SetUniqueID(uniqueID);
        made->SetRights(rights);
        made->SetLastChanged(mark);
        return made;
    };
    // Cached: bob's slip for ann (mark 10), carl's (mark 10), dora's (gone
    // from the server).
    for (const auto& [owner, uniqueID] : {std::pair{"bob", 1}, std::pair{"carl", 2}, std::pair{"dora", 3}}) {
        TAutoPtr<CPermissionSlip> cached = slip(owner, uniqueID, RIGHT_ViewEvents, 10);
        TAutoPtr<CScheduleName> name;
        name.Reset(app.GetPersonName("TestServer", owner));
        ASSERT_TRUE(service.AddPermission(*cached));
    }
    // The server: bob's changed (mark 20), carl's as cached, eve's new.
    TAutoPtr<CPermissionSlip> bob = slip("bob", 1, RIGHT_ViewEvents | RIGHT_ScheduleEvents, 20);
    TAutoPtr<CPermissionSlip> carl = slip("carl", 2, RIGHT_ViewEvents, 10);
    TAutoPtr<CPermissionSlip> eve = slip("eve", 4, RIGHT_Basic, 30);
    server.PutSlip(1, 20, *bob);
    server.PutSlip(2, 10, *carl);
    server.PutSlip(4, 30, *eve);
    server.SetCounter(testserver::kPermissions, 1);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());

    // One fetch, of the changed and the new slip.
    const auto fetches = server.RequestsFor(13);
    ASSERT_EQ(fetches.size(), 1u);
    // The body has the same shape as a label fetch: 12 bytes to skip, then a count and that many
    // ids. Here that is 2, then 1 for bob and 4 for eve, with carl's 2 absent.
    CWireReader in(fetches[0].body);
    in.Skip(12);
    ASSERT_EQ(in.Int32(), 2);
    EXPECT_EQ(in.Int32(), 1);
    EXPECT_EQ(in.Int32(), 4);

    TAutoPtr<CPermissionSlip> stored;
    stored.Reset(service.GetPermissionForUsers(CUser("bob", "TestServer"), annUser));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetRights(), RIGHT_ViewEvents | RIGHT_ScheduleEvents);
    stored.Reset(service.GetPermissionForUsers(CUser("eve", "TestServer"), annUser));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetRights(), RIGHT_Basic);
    stored.Reset(service.GetPermissionForUsers(CUser("dora", "TestServer"), annUser));
    EXPECT_FALSE(stored);
    EXPECT_FALSE(remote->IsKindChanged(CK_Permissions));
    // Progress of kind 1, removed at the end.
    bool sawProgress = false;
    // The low 16 bits of lParam hold the kind of progress. An lParam of -1 takes the display away
    // and is no progress, so it is passed over.
    for (const auto& message : window.Received())
        if (message.message == WM_QD_EVENTPROGRESS && message.lParam != -1)
            sawProgress = sawProgress || (message.lParam & 0xFFFF) == 1;
    EXPECT_TRUE(sawProgress);
}

// A reminder cannot be stored on its own: it refers to its event, and the event to its contacts,
// by cache ids. The worker has to bring in all three from one listed reminder, although the poll
// itself asks for no events.
TEST_F(WorkerCatalogueTest, RemindersBringTheirEventsAndContactsAndDroppedOnesLeave)
{
    // The server's event for the new reminder names a contact the client
    // lacks.
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    server.PutContact(*contact);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, 5 * kDay, 3600, "Launch"));
    event->GetLinkedContacts().Add(contact->GetID());
    event->GetInfo().SetRevision(1);
    server.PutEvent(*event, "ann");
    // The contact leaves the cache only after the event naming it has been put on the server. From
    // here on the client can get it back only by fetching it, possibly under another cache id, so
    // the checks below find it by unique id.
    service.RemoveContact(contact->GetID());
    const std::string eventID = event->GetInfo().GetUniqueID();
    server.PutAlarm("al-new", {AlarmReply("al-new", 1, eventID, {{"ann", 1}, {contact->UniqueID, 2}}), 1, {}});

    // Two cached reminders the server does not list: one in step, one with
    // a create still to send.
    TAutoPtr<CScheduleEvent> local;
    local.Reset(NewEvent({ann}, 2 * kDay, 3600, "Local"));
    service.AddEvent(*local);
    // Both cached reminders hang on the same local event, on day 2, and are due half an hour
    // before it. They differ only in unique id and state, so the state alone explains why one goes
    // and the other stays.
    auto cachedAlarm = [&](const std::string& uniqueID, int16_t state) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->UniqueID = uniqueID;
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = local->GetID();
        alarm->EventOccurance = 2 * kDay;
        alarm->NextOccurance = 2 * kDay - 1800;
        alarm->Reconciled = state;
        service.AddAlarm(*alarm);
    };
    // Missing from the server's list, a reminder in step was deleted elsewhere and must go. One
    // still marked RS_Created was never on the server, so its absence means nothing and dropping
    // it would lose the user's work.
    cachedAlarm("al-gone", RS_InStep);
    cachedAlarm("al-unsent", RS_Created);

    server.SetCounter(testserver::kReminders, 1);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());

    TAutoPtr<CAlarm> added;
    added.Reset(service.GetAlarmByUniqueID("al-new"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Reconciled, RS_InStep);
    TAutoPtr<CScheduleEvent> cachedEvent = Cached(eventID);
    ASSERT_TRUE(cachedEvent);
    EXPECT_EQ(added->AssociatedItemID, cachedEvent->GetID());
    EXPECT_EQ(cachedEvent->GetReconcileState(), RS_InStep);
    TAutoPtr<CContact> fetched;
    fetched.Reset(service.GetContactByUniqueID(contact->UniqueID));
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(cachedEvent->GetLinkedContacts().Contains(fetched->GetID()));
    ASSERT_EQ(added->RecipientTypes, (std::vector<int16_t>{CAlarm::AT_Name, CAlarm::AT_Contact}));
    // The reply names its second recipient by the contact's unique id. The cached reminder must
    // hold the cache's id instead, which exists only once the contact has been stored.
    EXPECT_EQ(added->RecipientIDs[1], static_cast<uint32_t>(fetched->GetID()));
    // AlarmReply was given no title, so "Launch" in the message shows that the event was at hand
    // when the reminder's text was made.
    EXPECT_NE(added->MsgToSend.find("Launch"), std::string::npos);

    TAutoPtr<CAlarm> gone;
    gone.Reset(service.GetAlarmByUniqueID("al-gone"));
    EXPECT_FALSE(gone);
    EXPECT_TRUE(server.GetAlarm("al-unsent"));  // sent again as a create
    EXPECT_FALSE(remote->IsKindChanged(CK_Reminders));
}

// The server's copy of an event carries no reminder marks: a name's mark
// (the bell the views draw) follows that name's reminders in the cache. A
// fresh cache taking ann's reminder marks ann on its event; the event
// fetched again after a change elsewhere keeps the mark; the reminder
// deleted elsewhere takes it off.
TEST_F(WorkerCatalogueTest, AReminderFromTheServerMarksItsEventForItsName)
{
    TAutoPtr<CScheduleEvent> event = PutLaunchOnServer();
    const std::string eventID = event->GetInfo().GetUniqueID();
    server.PutAlarm("al-1", {AlarmReply("al-1", 1, eventID, {{"ann", 1}}), 1, {}});
    server.SetCounter(testserver::kEvents, 1);
    server.SetCounter(testserver::kReminders, 1);
    const TimeRange days(CDateTime(int64_t{0}), CDateTime(int64_t{10 * kDay}));
    // Reads the event from the cache afresh on each call, so every check sees what the last poll
    // stored and not an object held from before.
    auto marked = [&] {
        TAutoPtr<CScheduleEvent> cached = Cached(eventID);
        EXPECT_TRUE(cached);
        return cached && cached->HasReminderMark(ann);
    };

    ASSERT_TRUE(ConnectAndOpen());
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CAlarm> taken;
    taken.Reset(service.GetAlarmByUniqueID("al-1"));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(marked()) << "a fresh cache";

    event->GetInfo().SetTitle("Launch moved");
    event->GetInfo().SetRevision(2);
    server.PutEvent(*event, "ann");
    // Only the event counter moves. The reminder is unchanged, so the mark has to survive the
    // event being overwritten without counting on a new reminder pass to restore it.
    server.SetCounter(testserver::kEvents, 2);
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Cached(eventID)->GetInfo().GetTitle(), "Launch moved");
    EXPECT_TRUE(marked()) << "the event fetched again";

    server.RemoveAlarm("al-1");
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    taken.Reset(service.GetAlarmByUniqueID("al-1"));
    ASSERT_FALSE(taken);
    EXPECT_FALSE(marked()) << "the reminder deleted elsewhere";
}

// The mark is the cache's own: a server's copy taken over another user's
// change keeps it, whether the user's check took it (opening or moving the
// event) or the worker's update was answered "take the server's".
TEST_F(WorkerCatalogueTest, AMarkedEventTakenByTheUsersCheckKeepsItsMark)
{
    // Both passes share one server and cache, so the second uses another reminder id and higher
    // counters: events go 1, 3, 4 and reminders 1, 2. A repeated counter value would look
    // unchanged and nothing would be fetched.
    for (const bool editedHere : {false, true}) {
        SCOPED_TRACE(editedHere ? "the worker's update answered Yes" : "the user's check");
        TAutoPtr<CScheduleEvent> event = PutLaunchOnServer();
        const std::string eventID = event->GetInfo().GetUniqueID();
        const std::string alarmID = editedHere ? "al-edit" : "al-check";
        server.PutAlarm(alarmID, {AlarmReply(alarmID, 1, eventID, {{"ann", 1}}), 1, {}});
        server.SetCounter(testserver::kEvents, editedHere ? 3 : 1);
        server.SetCounter(testserver::kReminders, editedHere ? 2 : 1);
        const TimeRange days(CDateTime(int64_t{0}), CDateTime(int64_t{10 * kDay}));
        ASSERT_TRUE(ConnectAndOpen());
        PollAll(days, CIDList{ann});
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(Cached(eventID)->HasReminderMark(ann));

        event->GetInfo().SetTitle("Launch moved");
        event->GetInfo().SetRevision(2);
        server.PutEvent(*event, "ann");
        CScriptedPrompt answering({IDYES});
        TAutoPtr<CScheduleEvent> cached = Cached(eventID);
        if (editedHere) {
            // The edit is made over revision 1 while the server already holds revision 2, so
            // sending it meets a conflict. Marking the event RS_Changed after the update is what
            // leaves the edit waiting for the worker to send.
            cached->GetInfo().SetTitle("Launch here");
            cached->SetStoreMode(CScheduleEvent::SM_Full);
            service.UpdateEvent(*cached);
            service.SetEventReconciled(*cached, RS_Changed);
            server.SetCounter(testserver::kEvents, 4);
            PollAll(days, CIDList{ann});
            ASSERT_TRUE(WaitIdle());
            // One question, answered Yes, settles the conflict: "Launch here" is given up and the
            // server's "Launch moved" takes its place.
            EXPECT_EQ(answering.Questions().size(), 1u);
        } else {
            // No counter moved and no poll ran in this pass, so the check must find revision 2 by
            // asking the server itself. It returns 1 here, where the server's copy was taken.
            EXPECT_EQ(remote->CheckEventForUpdates(*cached), 1);
        }
        cached = Cached(eventID);
        ASSERT_EQ(cached->GetInfo().GetTitle(), "Launch moved");
        EXPECT_EQ(cached->GetReconcileState(), RS_InStep);
        EXPECT_TRUE(cached->HasReminderMark(ann));
        remote->Disconnect();
    }
}

TEST_F(WorkerCatalogueTest, AReminderWhoseEventTheServerLacksIsNotStored)
{
    server.PutAlarm("al-1", {AlarmReply("al-1", 1, "no-such-event", {{"ann", 1}}), 1, {}});
    server.SetCounter(testserver::kReminders, 1);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service.GetAlarmByUniqueID("al-1"));
    EXPECT_FALSE(alarm);
    EXPECT_EQ(server.RequestsFor(7).size(), 1u);
}

TEST_F(WorkerCatalogueTest, AReminderTheClientCannotTakeLeavesTheOthersToBeFetched)
{
    // Listed before the others (the server lists by id): one of an event
    // the server lacks, one that does not read. Each poll met them first
    // and fetched no reminder after them.
    TAutoPtr<CScheduleEvent> event = PutLaunchOnServer();
    const std::string eventID = event->GetInfo().GetUniqueID();
    server.PutAlarm("al-1", {AlarmReply("al-1", 1, "no-such-event", {{"ann", 1}}), 1, {}});
    // Three bytes are too few to be a reminder, so reading this reply fails. That must cost only
    // al-2: the worker goes on to al-3 and, as the last check shows, keeps its connection.
    server.PutAlarm("al-2", {{1, 2, 3}, 1, {}});
    server.PutAlarm("al-3", {AlarmReply("al-3", 1, eventID, {{"ann", 1}}), 1, {}});
    server.SetCounter(testserver::kReminders, 1);
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());
    for (const char* uniqueID : {"al-1", "al-2"}) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID(uniqueID));
        EXPECT_FALSE(alarm) << uniqueID;
    }
    TAutoPtr<CAlarm> taken;
    taken.Reset(service.GetAlarmByUniqueID("al-3"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Reconciled, RS_InStep);
    EXPECT_TRUE(remote->IsConnected());
}

// The reminder list's counter moves only when a reminder changes: a pass
// that could not take every listed reminder must not settle it.
TEST_F(WorkerCatalogueTest, AReminderLeftOutIsFetchedOnceItCanBeTaken)
{
    // Cut off while fetching the second of two: the next connection's
    // poll, with the counter unchanged, fetches it.
    TAutoPtr<CScheduleEvent> event = PutLaunchOnServer();
    const std::string eventID = event->GetInfo().GetUniqueID();
    server.PutAlarm("al-1", {AlarmReply("al-1", 1, eventID, {{"ann", 1}}), 1, {}});
    server.PutAlarm("al-2", {AlarmReply("al-2", 1, eventID, {{"ann", 1}}), 1, {}});
    server.SetCounter(testserver::kReminders, 1);
    // The first reminder fetch is answered and the second one drops the connection, so al-1
    // arrives and al-2 does not.
    server.SetFault(wire::kFetchAlarm.number, Fault::Drop().After(1).Times(1));
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    // Waits for both the lost-connection message and the end of the worker's current job, so that
    // Disconnect and the new connection do not cut across work still going on.
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    remote->Disconnect();
    server.ClearFaults();
    ASSERT_TRUE(ConnectAndOpen());
    Poll();
    ASSERT_TRUE(WaitIdle());
    for (const char* uniqueID : {"al-1", "al-2"}) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID(uniqueID));
        EXPECT_TRUE(alarm) << uniqueID;
    }

    // One whose event the server lacks: not fetched again while nothing
    // changed, taken once its event is there.
    TAutoPtr<CScheduleEvent> later;
    later.Reset(NewEvent({ann}, 6 * kDay, 3600, "Review"));
    later->GetInfo().SetRevision(1);
    const std::string laterID = later->GetInfo().GetUniqueID();
    server.PutAlarm("al-3", {AlarmReply("al-3", 1, laterID, {{"ann", 1}}), 1, {}});
    server.SetCounter(testserver::kReminders, 2);
    const TimeRange days(CDateTime(int64_t{0}), CDateTime(int64_t{10 * kDay}));
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CAlarm> missing;
    missing.Reset(service.GetAlarmByUniqueID("al-3"));
    EXPECT_FALSE(missing);
    // Counted after the poll that failed to take al-3. The next poll must add nothing to it, or a
    // reminder that cannot be taken would be fetched again on every poll.
    const size_t fetches = server.RequestsFor(wire::kFetchAlarm.number).size();
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(wire::kFetchAlarm.number).size(), fetches);
    server.PutEvent(*later, "ann");
    // The reminder counter stays at 2 and only the events change. The poll's range and ann's id
    // cover day 6, so the event is fetched, and al-3 must then be taken although the reminder list
    // itself looks unchanged.
    server.SetCounter(testserver::kEvents, 3);
    PollAll(days, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CAlarm> taken;
    taken.Reset(service.GetAlarmByUniqueID("al-3"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Reconciled, RS_InStep);
    EXPECT_TRUE(remote->IsConnected());
}

TEST_F(WorkerCatalogueTest, ASecondServerTouchesOnlyItsOwnSlipsAndReminders)
{
    // A second server with a user of its own, dan.
    testserver::CTestServer other;
    ASSERT_TRUE(other.Start());
    other.SetServerName("Other");
    auto* second = new CRemoteServer("Other", "127.0.0.1", other.Port(), 5);
    second->SetResultWindow(window.GetSafeHwnd());
    CContactedServer entry(second);
    service.AddServer(*second);
    // The map holds a pointer to a local object, so the entry has to be erased before this test
    // returns.
    app.contactedServers["Other"] = &entry;

    // Cached: a slip and a reminder of ann on TestServer, and of dan on
    // Other.
    auto cache = [&](const std::string& serverName, const std::string& owner, const std::string& grantee) {
        TAutoPtr<CScheduleName> ownerName, granteeName;
        ownerName.Reset(app.GetPersonName(serverName, owner));
        granteeName.Reset(app.GetPersonName(serverName, grantee));
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(new CPermissionSlip(CUser(owner, serverName), CUser(grantee, serverName)));
        slip->SetUniqueID(serverName == "Other" ? 2 : 1);
        slip->SetRights(RIGHT_ViewEvents);
        // An ASSERT inside a lambda ends only the lambda, not the test. After a failure here the
        // reminder is not cached and the test runs on.
        ASSERT_TRUE(service.AddPermission(*slip));
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->UniqueID = "al-" + grantee;
        alarm->AssociatedItemType = 0;
        // This reminder belongs to no event, so the name it is scheduled for is what ties it to a
        // server.
        alarm->SetScheduledFor(granteeName.get());
        alarm->Reconciled = RS_InStep;
        service.AddAlarm(*alarm);
    };
    cache("TestServer", "bob", "ann");
    cache("Other", "eve", "dan");
    auto slipOf = [&](const std::string& serverName, const std::string& owner, const std::string& grantee) {
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(service.GetPermissionForUsers(CUser(owner, serverName), CUser(grantee, serverName)));
        return slip.get() != nullptr;
    };
    auto reminderOf = [&](const std::string& grantee) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID("al-" + grantee));
        return alarm.get() != nullptr;
    };

    // Other lists no slip and no reminder at all.
    other.SetCounter(testserver::kPermissions, 1);
    other.SetCounter(testserver::kReminders, 1);
    ASSERT_TRUE(second->Connect());
    second->OpenSession("dan");
    struct Case {
        const char* identity;
        bool danKept;  // whether dan's slip and reminder stay
    };
    // The empty identity has to come first, because the pass as dan removes the rows that the
    // first pass expects to keep. Without an identity the worker cannot tell whose lists to ask
    // for, so it sends neither request and deletes nothing.
    for (const Case& c : {Case{"", true}, Case{"dan", false}}) {
        SCOPED_TRACE(c.identity);
        other.ClearRequests();
        second->Poll(kNoRange, CIDList{}, c.identity, CIDList{}, true, false, false, false, window.GetSafeHwnd());
        // WaitIdle is not told which server to watch, so the second one's state is tested
        // directly: nothing queued, nothing running and no signal pending that would start more
        // work.
        ASSERT_TRUE(WaitUntil([&] {
            return second->GetQueue().IsEmpty() && !second->IsBusy() && !second->QueuedEvent().IsSet();
        }));
        EXPECT_EQ(other.RequestsFor(12).size(), c.danKept ? 0u : 1u);
        EXPECT_EQ(other.RequestsFor(43).size(), c.danKept ? 0u : 1u);
        EXPECT_TRUE(slipOf("TestServer", "bob", "ann"));
        EXPECT_TRUE(reminderOf("ann"));
        EXPECT_EQ(slipOf("Other", "eve", "dan"), c.danKept);
        EXPECT_EQ(reminderOf("dan"), c.danKept);
    }
    second->Disconnect();
    app.contactedServers.erase("Other");
}

TEST_F(WorkerCatalogueTest, OnlyFlagsSkipTheCatalogueKinds)
{
    PutLabel(11, "Urgent");
    server.SetCounter(testserver::kLabels, 1);
    server.SetCounter(testserver::kPermissions, 1);
    server.SetCounter(testserver::kReminders, 1);
    server.SetCounter(testserver::kCategories, 1);
    server.SetCounter(testserver::kNames, 1);
    ASSERT_TRUE(ConnectAndOpen());
    server.ClearRequests();
    EXPECT_FALSE(remote->HaveNamesBeenFetched());
    // The last true among the flags limits the poll. Four catalogue kinds have moved counters, yet
    // only command 5 and the names request, 11, may go out.
    remote->Poll(kNoRange, CIDList{}, "ann", CIDList{}, false, false, false, true, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Commands(), (std::vector<int32_t>{5, 11}));
    // The label change is noted but not fetched. The flag must stay set, so that a later full poll
    // still knows there are labels to bring in.
    EXPECT_TRUE(remote->IsKindChanged(CK_Labels));
    EXPECT_TRUE(remote->HaveNamesBeenFetched());
}

}  // namespace
