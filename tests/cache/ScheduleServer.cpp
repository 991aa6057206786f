// The data service over a real cache store: gets, adds, updates and removes of
// the kinds, key and list reads, change notices, and the error texts.
#include "cache/ScheduleServer.h"

#include <functional>
#include <memory>

#include "model/Alarm.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "settings/Settings.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeUnits.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::Throw;

namespace {

// Works on the service and store set up by ServiceTest, in which one server, north, is already
// stored.
class ScheduleServerTest : public ServiceTest {};

// A get of an id the cache lacks answers none and a remove of it false, for
// every kind; neither raises nor announces anything.
TEST_F(ScheduleServerTest, MissingObjectsAreNoErrorForAnyKind)
{
    // Pairs the get and the remove of one kind, so that a single loop can put all kinds to the
    // same checks.
    struct Kind {
        const char* name;
        std::function<bool()> got;  // true when the get found something
        std::function<bool()> removed;
    };
    // A get hands over a reference, so one that unexpectedly finds an object must release it here
    // or it would leak.
    auto found = [](CPersistentObject* object) {
        const bool any = object != nullptr;
        if (any)
            object->Release();
        return any;
    };
    // A server is not counted by references but owned by a unique_ptr, so it has its own check.
    // Custom fields have no remove call here, and their entry simply answers false.
    const std::vector<Kind> kinds{
        {"name", [&] { return found(service.GetName(77)); }, [&] { return service.RemoveName(77); }},
        {"event", [&] { return found(service.GetEvent(77)); }, [&] { return service.RemoveEvent(77); }},
        {"slip", [&] { return found(service.GetPermission(77)); }, [&] { return service.RemovePermission(77); }},
        {"alarm", [&] { return found(service.GetAlarm(77)); }, [&] { return service.RemoveAlarm(77); }},
        {"category", [&] { return found(service.GetCategory(77)); }, [&] { return service.RemoveCategory(77); }},
        {"contact", [&] { return found(service.GetContact(77)); }, [&] { return service.RemoveContact(77); }},
        {"label", [&] { return found(service.GetLabel(77)); }, [&] { return service.RemoveLabel(77); }},
        {"keyword", [&] { return found(service.GetKeyword(77)); }, [&] { return service.RemoveKeyword(77); }},
        {"server", [&] { std::unique_ptr<IRemoteServer> s(service.GetServer(77)); return s != nullptr; },
         [&] { return service.RemoveServer(77); }},
        {"custom field", [&] { return found(service.GetCustomField(1, 1, "north")); }, [] { return false; }},
    };
    ForgetMessages();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Both start as true, so a call that throws before it assigns also fails the two checks
        // for false.
        bool got = true;
        bool removed = true;
        EXPECT_NO_THROW(got = kind.got());
        EXPECT_NO_THROW(removed = kind.removed());
        EXPECT_FALSE(got);
        EXPECT_FALSE(removed);
    }
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(ScheduleServerTest, EventAddsChangesAndRemovesAreAnnouncedToEveryViewAtOnce)
{
    const int32_t ann = AddName("ann");
    // Adding ann is announced too, and her notice would otherwise stand in front of the event's.
    ForgetMessages();

    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kMonday + 9 * kHour, kHour));
    EXPECT_TRUE(service.AddEvent(*event));
    const int32_t id = event->GetID();
    // The add gives the caller's object its id, which the later calls and the expected notices
    // use.
    ASSERT_NE(id, 0);
    event->GetInfo().SetTitle("Review");
    EXPECT_TRUE(service.UpdateEvent(*event));
    event->GetInfo().SetTitle("Review 2");
    EXPECT_TRUE(service.UpdateEvent(*event));
    // A get reads and announces nothing.
    TAutoPtr<CScheduleEvent> again;
    again.Reset(service.GetEvent(id));
    ASSERT_NE(again, nullptr);
    // The get must return the second title, so the update has reached whatever the service reads
    // from.
    EXPECT_EQ(again->GetInfo().GetTitle(), "Review 2");
    EXPECT_TRUE(service.RemoveEvent(id));

    // Two changes of the same event are two notices, in order, none merged.
    const std::vector<PostedMessage> expected{{"QD_ObjectAdded", DBOT_Event, id},
                                              {"QD_ObjectChanged", DBOT_Event, id},
                                              {"QD_ObjectChanged", DBOT_Event, id},
                                              {"QD_ObjectDeleted", DBOT_Event, id}};
    EXPECT_EQ(Notices(), expected);
    EXPECT_TRUE(Broadcasts().empty()) << "no reminder, no QD_AlarmChanged";

    again.Reset(service.GetEvent(id));
    EXPECT_EQ(again, nullptr);
}

TEST_F(ScheduleServerTest, ReminderChangesAlsoBroadcastAlarmChangedInTheProcess)
{
    const int32_t ann = AddName("ann");
    const int32_t eventID = AddEvent({ann}, kMonday + 9 * kHour, kHour);
    // Clears the notices of adding the name and the event, leaving those of the reminder.
    ForgetMessages();

    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    // The type goes with the id below and ties the reminder to the event just added.
    alarm->AssociatedItemType = 1;
    alarm->AssociatedItemID = eventID;
    alarm->RecipientIDs.push_back(static_cast<uint32_t>(ann));
    alarm->RecipientTypes.push_back(CAlarm::AT_Name);
    ASSERT_TRUE(service.AddAlarm(*alarm));
    const int32_t id = alarm->GetID();
    alarm->MsgToSend = "Bring the slides";
    ASSERT_TRUE(service.UpdateAlarm(*alarm));

    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{"QD_ObjectAdded", DBOT_Alarm, id},
                                                     {"QD_ObjectChanged", DBOT_Alarm, id}}));
    // The broadcast carries the id in wParam and 0 in lParam, unlike a notice, which has the type
    // first. The add and the update each send one.
    EXPECT_EQ(Broadcasts(), (std::vector<PostedMessage>{{"QD_AlarmChanged", static_cast<WPARAM>(id), 0},
                                                        {"QD_AlarmChanged", static_cast<WPARAM>(id), 0}}));
}

// Two reads of a reminder's row hold the same reminder until the user's
// store changes a column or a recipient; a write of the state and revision
// alone (a worker's answer), or a read of another reminder between the two
// (whose texts pass through the same buffers), leaves them the same.
TEST_F(ScheduleServerTest, AReminderRowReadsTheSameUntilAColumnOfTheUsersChanges)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    const int32_t eventID = AddEvent({ann}, kMonday + 9 * kHour, kHour);
    // Adds a reminder that is the same each time apart from what `shape` changes before it is
    // stored. The caller gets the object with its new id and can go on changing it.
    const auto stored = [&](const std::function<void(CAlarm&)>& shape) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = eventID;
        alarm->EventOccurance = kMonday + 9 * kHour;
        // The next firing is worked out from the default notice, so later changing the notice
        // alone leaves this column as it was.
        alarm->NextOccurance = alarm->EventOccurance - alarm->AdvanceNotice;
        alarm->MsgToSend = "Bring the slides";
        alarm->SetRecipients({static_cast<uint32_t>(ann)}, {CAlarm::AT_Name});
        shape(*alarm);
        EXPECT_TRUE(service.AddAlarm(*alarm));
        return alarm;
    };
    // Its texts are much longer than those of the compared reminder. Whatever they leave behind in
    // a shared buffer must not count as a difference.
    const TAutoPtr<CAlarm> other = stored([](CAlarm& alarm) {
        alarm.MsgToSend = std::string(300, 'm');
        alarm.SoundToPlay = std::string(200, 's');
    });
    // `make` changes the reminder between the two reads, and `same` tells whether the rows must
    // still compare as equal.
    struct Case {
        const char* change;
        std::function<void(CAlarm&)> make;
        bool same;
    };
    // The changed message only loses its last letter, so a comparison that stopped at the end of
    // the shorter text would miss it. The last case keeps the recipient's id and changes the kind
    // alone.
    const Case cases[] = {
        {"nothing", [](CAlarm&) {}, true},
        {"the state and revision alone",
         [&](CAlarm& alarm) {
             // This case writes by itself because the loop below updates only the cases that
             // expect a difference. StateOnly limits the write to the state and the revision.
             alarm.Reconciled = RS_InStep;
             alarm.Revision = 7;
             alarm.StateOnly = true;
             service.UpdateAlarm(alarm);
         },
         true},
        {"another reminder read between",
         [&](CAlarm&) {
             // Reads the other reminder's row between the two reads that are compared and throws
             // the result away.
             auto row = std::make_unique<AlarmRow>();
             EXPECT_TRUE(service.GetAlarmRow(other->GetID(), *row));
         },
         true},
        {"the advance notice", [](CAlarm& alarm) { alarm.AdvanceNotice = 900; }, false},
        {"the next firing", [](CAlarm& alarm) { alarm.NextOccurance += 60; }, false},
        {"the message", [](CAlarm& alarm) { alarm.MsgToSend = "Bring the slide"; }, false},
        {"the sound", [](CAlarm& alarm) { alarm.SoundToPlay = "bell.wav"; }, false},
        {"shown or not", [](CAlarm& alarm) { alarm.DisplayAlarm = 1 - alarm.DisplayAlarm; }, false},
        {"sent or not", [](CAlarm& alarm) { alarm.SendAlarm = 1 - alarm.SendAlarm; }, false},
        {"the repeat", [](CAlarm& alarm) { alarm.RepeatInterval = 300; }, false},
        {"a recipient added",
         [&](CAlarm& alarm) {
             // The ids and the kinds are two lists that belong together by position, so both must
             // grow by one.
             alarm.SetRecipients({static_cast<uint32_t>(ann), static_cast<uint32_t>(bob)},
                                 {CAlarm::AT_Name, CAlarm::AT_Name});
         },
         false},
        {"the recipient's kind",
         [&](CAlarm& alarm) { alarm.SetRecipients({static_cast<uint32_t>(ann)}, {CAlarm::AT_Contact}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A new reminder for each case, so that one case's change is not part of the next case's
        // first read.
        TAutoPtr<CAlarm> alarm = stored([](CAlarm&) {});
        auto before = std::make_unique<AlarmRow>();
        ASSERT_TRUE(service.GetAlarmRow(alarm->GetID(), *before));
        c.make(*alarm);
        // Cases that expect no difference have either changed nothing or done their own write, so
        // a full update here would blur what they test.
        if (!c.same)
            ASSERT_TRUE(service.UpdateAlarm(*alarm));
        auto after = std::make_unique<AlarmRow>();
        ASSERT_TRUE(service.GetAlarmRow(alarm->GetID(), *after));
        // Compared both ways round, since a check that walked only the first row's recipients
        // could miss one added to the second.
        EXPECT_EQ(SameAlarmContent(*before, *after), c.same);
        EXPECT_EQ(SameAlarmContent(*after, *before), c.same);
    }
}

TEST_F(ScheduleServerTest, UniqueIDLookupsAndFindOrAdd)
{
    const int32_t ann = AddName("ann");
    // A look-up by an unknown unique id is no error: it answers 0 for an id and null for an
    // object.
    EXPECT_EQ(service.GetEventIDByUniqueID("no-such-event"), 0);
    EXPECT_EQ(service.GetEventByUniqueID("no-such-event"), nullptr);
    EXPECT_EQ(service.GetContactIDByUniqueID("no-such-contact"), 0);

    TAutoPtr<CScheduleEvent> fresh;
    fresh.Reset(NewEvent({ann}, kMonday, kHour));
    const std::string uid = fresh->GetInfo().GetUniqueID();
    // Without the flag an unknown event gives null and is not stored, although the caller has
    // handed over a complete one.
    EXPECT_EQ(service.FindOrAddEvent(fresh.get(), false), nullptr);
    EXPECT_EQ(service.GetEventIDByUniqueID(uid), 0) << "nothing added without the flag";

    // With the flag the caller's own event is added and handed back without a
    // new reference.
    fresh->AddRef();
    // The result is the caller's own pointer and brings no reference with it. The AddRef above
    // makes up for that, so releasing the result still leaves `fresh` its own.
    CScheduleEvent* added = service.FindOrAddEvent(fresh.get(), true);
    EXPECT_EQ(added, fresh.get());
    // One reference from creation, one from AddRef and one taken by the cache make three.
    EXPECT_EQ(added->GetRefCount(), 3) << "the caller's two and the event cache's";
    added->Release();
    const int32_t id = fresh->GetID();
    EXPECT_EQ(service.GetEventIDByUniqueID(uid), id);

    // Found: the stored one, with a reference of its own; the caller's is untouched.
    TAutoPtr<CScheduleEvent> other;
    other.Reset(NewEvent({ann}, kMonday + kHour, kHour, "Other"));
    // Another object with another title and time but the same unique id, so the unique id alone
    // decides the match.
    ASSERT_TRUE(other->GetInfo().SetUniqueID(uid));
    TAutoPtr<CScheduleEvent> stored;
    stored.Reset(service.FindOrAddEvent(other.get(), true));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetID(), id);
    // The given event was not added and so has no id; its single reference shows that the service
    // kept no hold on it either.
    EXPECT_EQ(other->GetID(), 0);
    EXPECT_EQ(other->GetRefCount(), 1);
}

TEST_F(ScheduleServerTest, NameIDWithoutServerFindsOnlyUnboundNames)
{
    const int32_t bound = AddName("bob", "north");
    // A failed look-up must leave the caller's variable alone, so it starts with a value that no
    // stored name has.
    int32_t id = -1;
    EXPECT_FALSE(service.FindNameID("bob", "", id));
    EXPECT_EQ(id, -1);
    // A second bob without a server may stand beside the one on north. Each look-up then has to
    // pick its own of the two.
    const int32_t unbound = AddName("bob", "");
    EXPECT_TRUE(service.FindNameID("bob", "", id));
    EXPECT_EQ(id, unbound);
    EXPECT_TRUE(service.FindNameID("bob", "north", id));
    EXPECT_EQ(id, bound);
}

TEST_F(ScheduleServerTest, ListSlotsAppendToTheCallersListAndKeepItWithoutRows)
{
    // The two made-up entries show that a read neither clears the list nor changes what the caller
    // had put there.
    CIDList ids{-1, -2};
    service.GetEventIDsOfName(4242, ids);
    EXPECT_EQ(ids, (CIDList{-1, -2}));

    const int32_t ann = AddName("ann");
    const int32_t first = AddEvent({ann}, kMonday + 9 * kHour, kHour);
    const int32_t second = AddEvent({ann}, kMonday + 11 * kHour, kHour);
    AddEvent({ann}, kMonday + 48 * kHour, kHour);  // outside the range
    // The range covers Monday alone, so the event 48 hours after its start must be left out and
    // the other two follow the old entries.
    service.GetEventIDsInRange(TimeRange(kMonday, kMonday + 24 * kHour), ids);
    EXPECT_EQ(ids, (CIDList{-1, -2, first, second}));

    CIDList names{7};
    service.GetNameIDs(names);
    EXPECT_EQ(names, (CIDList{7, ann}));

    // Owners are a set: the duplicate counts once.
    TAutoPtr<CContact> added;
    added.Reset(AddContact(ann));
    const int32_t contact = added->GetID();
    CIDList contacts;
    // Ann is given twice, yet her contact must appear in the list once.
    service.GetContactIDsOfOwners(CIDList{ann, ann}, contacts);
    EXPECT_EQ(contacts, (CIDList{contact}));
}

TEST_F(ScheduleServerTest, PermissionForUsersNeedsBothNames)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    TAutoPtr<CPermissionSlip> slip;
    // The slip is made from user and server names; adding it ties it to the two stored names, so
    // it can also be found by their ids below.
    slip.Reset(new CPermissionSlip(CUser("ann", "north"), CUser("bob", "north")));
    ASSERT_TRUE(service.AddPermission(*slip));

    TAutoPtr<CPermissionSlip> found;
    found.Reset(service.GetPermissionForUsers(CUser("ann", "north"), CUser("bob", "north")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetID(), slip->GetID());
    found.Reset(service.GetPermissionFor(ann, bob));
    EXPECT_NE(found, nullptr);
    // Cy is not stored, and with either side unknown the answer is null and not an error.
    found.Reset(service.GetPermissionForUsers(CUser("ann", "north"), CUser("cy", "north")));
    EXPECT_EQ(found, nullptr);
    found.Reset(service.GetPermissionForUsers(CUser("cy", "north"), CUser("bob", "north")));
    EXPECT_EQ(found, nullptr);
}

TEST_F(ScheduleServerTest, ASlipFromTheServerIsStoredAndAnnouncedOnlyWhenItDiffers)
{
    AddName("ann");
    AddName("bob");
    const CUser ann("ann", "north");
    const CUser bob("bob", "north");
    // Builds a slip as it would arrive from the server. The unique id stays the same, and only the
    // three given values vary.
    auto received = [&](uint32_t rights, uint32_t more, int64_t mark) {
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(new CPermissionSlip(ann, bob));
        slip->SetUniqueID(7);
        slip->SetRights(rights);
        slip->SetMoreFlags(more);
        slip->SetLastChanged(mark);
        return slip;
    };
    // The first slip is stored as a new one, outside the cases, so that all of them deal with a
    // slip that already exists.
    StorePermissionFromServer(service, ann, bob, *received(RIGHT_ViewEvents, 0, 10));
    TAutoPtr<CPermissionSlip> stored;
    stored.Reset(service.GetPermissionForUsers(ann, bob));
    ASSERT_NE(stored, nullptr);
    const int32_t id = stored->GetID();

    struct Case {
        uint32_t rights;
        uint32_t more;
        int64_t mark;
        bool announced;
    };
    // Each row is compared with what the row before it stored. The first repeats the slip above
    // and the last repeats the fourth, so neither is announced; those between differ in the
    // rights, the further flags or the mark alone.
    const Case cases[] = {
        {RIGHT_ViewEvents, 0, 10, false},
        {RIGHT_ViewEvents | RIGHT_ScheduleEvents, 0, 10, true},
        {RIGHT_ViewEvents | RIGHT_ScheduleEvents, 1, 10, true},
        {RIGHT_ViewEvents | RIGHT_ScheduleEvents, 1, 20, true},
        {RIGHT_ViewEvents | RIGHT_ScheduleEvents, 1, 20, false},
    };
    for (const Case& c : cases) {
        ForgetMessages();
        StorePermissionFromServer(service, ann, bob, *received(c.rights, c.more, c.mark));
        // The notice must name the same id each time, since the slip is changed in place and not
        // added again.
        const std::vector<PostedMessage> changed{{"QD_ObjectChanged", DBOT_PermissionSlip, id}};
        EXPECT_EQ(Notices(), c.announced ? changed : std::vector<PostedMessage>{}) << c.rights << " " << c.mark;
        stored.Reset(service.GetPermissionForUsers(ann, bob));
        // The stored values must match after every case, whether or not there was something to
        // announce.
        EXPECT_EQ(stored->GetRights(), c.rights);
        EXPECT_EQ(stored->GetMoreFlags(), c.more);
        EXPECT_EQ(stored->GetLastChanged(), c.mark);
    }
}

TEST_F(ScheduleServerTest, ServersAreCountedFoundAndRemoved)
{
    EXPECT_EQ(service.CountServers(), 1);
    EXPECT_TRUE(service.ServerExists("north"));
    EXPECT_FALSE(service.ServerExists("south"));
    // The caller owns the server object returned, hence the unique_ptr, and can still use it to
    // name the server to remove.
    std::unique_ptr<IRemoteServer> north(service.GetServerByName("north"));
    ASSERT_NE(north, nullptr);
    // The cast holds because the fixture makes its remote servers as CRecordingRemoteServer.
    EXPECT_EQ(static_cast<CRecordingRemoteServer&>(*north).name, "north");
    EXPECT_TRUE(service.RemoveServer(north->GetID()));
    EXPECT_EQ(service.CountServers(), 0);
    // After the removal the look-up by name gives null, just as for a server that was never there.
    EXPECT_EQ(service.GetServerByName("north"), nullptr);
}

// ---- over a scripted store ----

class ScheduleServerOverMock : public ::testing::Test {
protected:
    ScheduleServerOverMock()
    {
        // The service takes ownership of the mock. The plain pointer must be taken before the move
        // and is good for as long as the service lives.
        auto owned = std::make_unique<::testing::NiceMock<CMockNativeDB>>();
        store = owned.get();
        service = std::make_unique<CScheduleServer>(std::move(owned), &connect);
    }

    static COLEDBImpl::COledb_error Failure(const char* text) { return COLEDBImpl::COledb_error(text, -2147467259); }

    // Must stay declared before the service, which keeps working with its address, so that it is
    // destroyed after it.
    DBConnectParams connect;
    ::testing::NiceMock<CMockNativeDB>* store = nullptr;
    std::unique_ptr<CScheduleServer> service;
    CFakeQuendra app{nullptr};
};

// Returns the text of the error a call raises, or a fixed text when it raises none, so that a
// missing error shows up in the comparison. An exception that is not a runtime_error passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing raised)";
}

TEST_F(ScheduleServerOverMock, StoreFailuresNameTheObjectAndTheAction)
{
    app.SetScheduleServer(service.get());
    // A failed get is reported with the action Revert. The store's own text goes into the
    // description, with a full stop added.
    EXPECT_CALL(*store, GetEvent(17, _)).WillOnce(Throw(Failure("disk I/O error")));
    EXPECT_EQ(ErrorOf([&] { service->GetEvent(17); }),
              "An internal database error occured.\nReasons: object - Schedule event, action - Revert, object id - "
              "17.\nDescription: disk I/O error.");

    EXPECT_CALL(*store, DeleteContact(_)).WillOnce(Throw(Failure("database is locked")));
    // The remove reads the contact as well; reporting it as present lets the call get as far as
    // the delete that fails.
    EXPECT_CALL(*store, GetContact(5, _)).WillOnce(Return(true));
    EXPECT_EQ(ErrorOf([&] { service->RemoveContact(5); }),
              "An internal database error occured.\nReasons: object - Contact, action - Remove, object id - "
              "5.\nDescription: database is locked.");

    // This look-up gives no object, action or id, so the message goes straight from its first line
    // to the description.
    EXPECT_CALL(*store, GetServerIDByName("north", _)).WillOnce(Throw(Failure("no such table: Servers")));
    int32_t id = 0;
    EXPECT_EQ(ErrorOf([&] { service->GetServerIDByName("north", id); }),
              "An internal database error occured.\nDescription: no such table: Servers.");
}

TEST_F(ScheduleServerOverMock, CountServersIsZeroWhenTheStoreReportsNoCount)
{
    // The mock fills in 9 but answers false, so the number must be thrown away and not passed on.
    EXPECT_CALL(*store, CountServers(_)).WillOnce(DoAll(SetArgReferee<0>(9), Return(false)));
    EXPECT_EQ(service->CountServers(), 0);
}

TEST_F(ScheduleServerOverMock, TimeRangesReachTheStoreInUtc)
{
    const TimeRange local(CDateTime(kMonday), CDateTime(kMonday + kHour));
    // The same hour with both ends converted on their own. The mock accepts only this range, so a
    // local range passed on unchanged would not match.
    const TimeRange utc(CDateTime(LocalToUtcSeconds(kMonday)), CDateTime(LocalToUtcSeconds(kMonday + kHour)));
    EXPECT_CALL(*store, GetEventIDsInRange(utc, _)).WillOnce(Return(false));
    EXPECT_CALL(*store, GetEventIDsStartingInRange(utc, _)).WillOnce(Return(false));
    // The names must reach the store in the order given, 4 before 2.
    EXPECT_CALL(*store, GetEventIDsOfResourcesInRange(utc, IDVector{4, 2}, _)).WillOnce(Return(false));
    CIDList ids;
    service->GetEventIDsInRange(local, ids);
    service->GetEventIDsStartingInRange(local, ids);
    std::vector<int32_t> found;
    service->GetEventIDsOfNamesInRange(local, {4, 2}, found);
}

// A range of days runs from the first instant of its first date to the
// first of the date after its last: where midnight comes twice (Havana goes
// back from 1:00 to 0:00 on 7 November 2027), the first.
TEST_F(ScheduleServerOverMock, ARangeOfDaysStartsAtTheFirstOfAMidnightThatComesTwice)
{
    // Changes the time zone until the end of the test, so it has to come before any local time is
    // worked out.
    const ScopedTimeZone havana("America/Havana");
    const int64_t day = MakeLocalSeconds(2027, 11, 7, 0, 0, 0);
    const int64_t firstMidnight = 1825560000;  // 2027-11-07 04:00 UTC
    // The two midnights are 90000 seconds apart, which is 25 hours. Starting at the second
    // midnight of 7 November would drop the first of these hours.
    const int64_t nextMidnight = 1825650000;   // 2027-11-08 05:00 UTC
    const TimeRange utc{CDateTime(firstMidnight), CDateTime(nextMidnight)};
    // The day before must end at exactly the instant where 7 November starts, so that the two
    // ranges neither overlap nor leave a gap.
    const TimeRange before{CDateTime(firstMidnight - 24 * kHour), CDateTime(firstMidnight)};
    EXPECT_CALL(*store, GetEventIDsOfResourcesInRange(utc, IDVector{4}, _)).WillOnce(Return(false));
    EXPECT_CALL(*store, GetEventIDsOfResourcesInRange(before, IDVector{4}, _)).WillOnce(Return(false));
    std::vector<int32_t> found;
    service->GetEventIDsOfNamesInRange(TimeRange(CDateTime(day), CDateTime(day + 86400)), {4}, found);
    service->GetEventIDsOfNamesInRange(TimeRange(CDateTime(day - 86400), CDateTime(day)), {4}, found);
}

TEST_F(ScheduleServerOverMock, OpenWritesTheConnectionBackWithAnEmptyPassword)
{
    OLEDBStringSettings.Write(idxOLEDBDBPath, "/tmp/q/qdclient.mdb");
    OLEDBStringSettings.Write(idxOLEDBPassword, "secret");
    // The writes above have marked the settings as changed. Clearing the mark means that it can be
    // set again only by Open.
    OLEDBStringSettings.SetDirty(false);
    // Runs inside Open, when the service has already filled `connect` from the settings, and so
    // sees what the store would be opened with.
    EXPECT_CALL(*store, Open()).WillOnce([&] {
        EXPECT_EQ(connect.DataSource, "/tmp/q/qdclient.mdb");
        EXPECT_EQ(connect.Password, "") << "the password setting is not read";
        // The service reads `connect` again after the store has opened, and so this path must end
        // up in the settings.
        connect.DataSource = "/tmp/q/other.mdb";  // the user chose another file
        return true;
    });
    EXPECT_TRUE(service->Open());
    EXPECT_EQ(GetOLEDBDBPathSetting(), "/tmp/q/other.mdb");
    // The password was never used, yet Open writes it back as empty, which removes the one stored
    // before.
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBPassword], "");
    EXPECT_TRUE(OLEDBStringSettings.IsDirty());
}

TEST_F(ScheduleServerOverMock, OpenShowsAStoreFailureAndWritesNoSetting)
{
    OLEDBStringSettings.Write(idxOLEDBDBPath, "/tmp/q/qdclient.mdb");
    OLEDBStringSettings.Write(idxOLEDBPassword, "secret");
    OLEDBStringSettings.SetDirty(false);
    // Has to exist before Open is called, since it takes the message that would otherwise be shown
    // to the user.
    CScriptedPrompt prompt;
    EXPECT_CALL(*store, Open()).WillOnce(Throw(Failure("file is not a database")));
    // Open turns the store's exception into a message and a false result instead of letting it
    // through.
    EXPECT_FALSE(service->Open());
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "An internal database error occured.\nDescription: file is not a database.");
    // The write-back happens only after a successful open, so the password stays as it was and the
    // settings stay unmarked.
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBPassword], "secret");
    EXPECT_FALSE(OLEDBStringSettings.IsDirty());
}

}  // namespace

namespace {

// The service as the application makes it: over its own store, opened from
// the "OLEDB" settings.
TEST(ScheduleServerOpen, TheApplicationsServiceOpensTheCacheNamedInTheSettings)
{
    // Declared first and so destroyed last, after the service that has its file open.
    CacheTestDb db;
    // The settings go back as they were: later tests open their own files.
    struct Restore {
        // The initialisers copy the present settings when `restore` is created, so it must stand
        // before the writes below. Its destructor puts them back even when an ASSERT leaves the
        // test early.
        std::string path = OLEDBStringSettings[idxOLEDBDBPath], key = OLEDBStringSettings[idxOLEDBDBKey],
                    password = OLEDBStringSettings[idxOLEDBPassword];
        ~Restore()
        {
            OLEDBStringSettings.Write(idxOLEDBDBPath, path);
            OLEDBStringSettings.Write(idxOLEDBDBKey, key);
            OLEDBStringSettings.Write(idxOLEDBPassword, password);
        }
    } restore;
    OLEDBStringSettings.Write(idxOLEDBDBPath, db.Path().string());
    // The path and the key must belong together, as the test database was made with this key.
    OLEDBStringSettings.Write(idxOLEDBDBKey, CacheTestDb::kKey);
    OLEDBStringSettings.Write(idxOLEDBPassword, "secret");
    CScriptedPrompt prompt;
    CScheduleServerCache service;
    // Given the service's address and declared after it, so it is gone before the service is.
    CFakeQuendra app(&service);
    ASSERT_TRUE(service.Open());
    // An empty list of questions shows that the store opened without asking the user or reporting
    // an error.
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBPassword], "");
    EXPECT_EQ(GetOLEDBDBPathSetting(), db.Path().string());
    EXPECT_TRUE(service.GetStore().IsOpen());

    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName());
    name->SetUser(CUser("ann", ""));
    service.AddName(*name);
    // Empties the cache that still holds the new name, so the get below has to read it from the
    // file.
    service.ClearNameCache();
    TAutoPtr<CScheduleName> again;
    again.Reset(service.GetName(name->GetID()));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetUser().GetName(), "ann");
    // Closed explicitly, so that the store's state can be checked while the service still exists.
    service.Close();
    EXPECT_FALSE(service.GetStore().IsOpen());
}

}  // namespace
