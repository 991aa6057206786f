/*
 * Tests how a user's rights on an event follow from permission slips, and how events are expanded
 * into occurrences for a date range and handed to a receiver. The fixture joins a mock server,
 * which finds names and events, to a fake application that answers slips from a table, so a test
 * steers the outcome by filling that table and setting an event's times and rule. Recording
 * receivers keep what arrives for comparison. Later tests run the same expansion in other time
 * zones, which must be set before any time is converted.
 */
#include "model/UserImpl.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/EventInstance.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"

namespace {

using ::testing::_;
using ::testing::Return;

// Seconds from 1970-01-01 0:00 to the given clock time, with no zone applied, so the same fields
// give the same number everywhere: Wall(1970, 1, 2, 1) is 86400 + 3600 = 90000.
int64_t Wall(int year, int month, int day, int hour = 0)
{
    using namespace std::chrono;
    // The type needs its full name because the parameter year hides the one brought in by the
    // using directive.
    const sys_days days{std::chrono::year{year} / month / day};
    return days.time_since_epoch().count() * 86400LL + hour * 3600;
}

// The three ids must stay consecutive with kMe lowest and kOther highest, since the fixture's
// FindName answers exactly that range.
constexpr int32_t kMe = 1;
constexpr int32_t kOwner = 2;
constexpr int32_t kOther = 3;

// Answers the effective slip from a table of rights by owner name id; no
// entry means no slip can be had.
class CSlipQuendra : public CFakeQuendra {
public:
    using CFakeQuendra::CFakeQuendra;
    // Only the owner's id picks the rights; the grantee is just written into the slip. Each call
    // makes a new slip whose reference passes to the caller.
    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee) override
    {
        // Counted before the lookup, so a request that ends without a slip counts too.
        ++slipRequests;
        const auto it = rights.find(owner.GetID());
        if (it == rights.end())
            return nullptr;
        auto* slip = new CPermissionSlip(owner.GetUser(), grantee.GetUser());
        slip->SetRights(it->second);
        return slip;
    }

    std::map<int32_t, uint32_t> rights;
    int slipRequests = 0;
};

// A set of plain data objects.
class CPlainEventsSet : public CEventsSet {
public:
    std::unique_ptr<EventData> NewEventData() override { return std::make_unique<EventData>(); }
};

// The new object carries one reference, which the caller takes over, as the fixture does with
// Reset.
CScheduleName* NewName(int32_t id)
{
    auto* name = new CScheduleName;
    name->SetID(id);
    name->SetUser(CUser("user" + std::to_string(id), "north"));
    name->SetKind(CScheduleName::kKindPerson);
    return name;
}

// One delivered occurrence: a copy of the instance, but only the address of the flags object,
// which stays the sender's. The tests compare that address and do not call through it.
struct Receipt {
    EventInstance instance;
    IDefferedFlags* flags;
};

class CRecordingReceiver : public CEventsReceiver {
public:
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override
    {
        receipts.push_back({instance, &flags});
        // The hook is optional, and calling an empty std::function would throw. It runs during
        // delivery, so a test can look at the application's state while loading is still under
        // way.
        if (onReceive)
            onReceive();
    }
    std::vector<int64_t> Starts() const
    {
        std::vector<int64_t> starts;
        for (const Receipt& r : receipts)
            starts.push_back(r.instance.start);
        return starts;
    }

    std::vector<Receipt> receipts;
    std::function<void()> onReceive;
};

// Common ground for the tests: UTC as the zone unless a test sets another, three known names, and
// an application whose rights table starts empty, so no slip can be had until a test fills it.
class UserImplTest : public ::testing::Test {
protected:
    UserImplTest()
    {
        // Every lookup makes a fresh name for the caller to own, as with NewName; ids outside kMe
        // to kOther are not found.
        ON_CALL(server, FindName(_)).WillByDefault([](int32_t id) {
            return id >= kMe && id <= kOther ? NewName(id) : nullptr;
        });
        me.Reset(NewName(kMe));
        owner.Reset(NewName(kOwner));
    }

    // An event of the owner from 9:00 to 10:00 on Monday 5 January 2026, with
    // the owner and kOther as its names.
    CScheduleEvent* NewEvent(int32_t id, bool isPrivate = false)
    {
        // kMe is deliberately not among the names, so by default the user's view right has to come
        // from a slip. The event is not recurring and lasts 3600 seconds, which gives a single
        // occurrence.
        auto* event = new CScheduleEvent;
        event->SetID(id);
        event->SetOwner(owner);
        event->GetAttendees() = {kOwner, kOther};
        event->GetInfo().SetTimes(Wall(2026, 1, 5, 9), Wall(2026, 1, 5, 10));
        event->GetInfo().SetPrivate(isPrivate);
        return event;
    }

    // Members are built in this order and destroyed in reverse: the zone is in force before
    // anything else exists, and the server outlives the application that holds its address.
    ScopedTimeZone zone{"UTC"};
    ::testing::NiceMock<CMockScheduleServer> server;
    CSlipQuendra app{&server};
    TAutoPtr<CScheduleName> me;
    TAutoPtr<CScheduleName> owner;
};

TEST_F(UserImplTest, FlagsFollowTheNamesAndTheSlipOnTheOwner)
{
    // One row: whether the user is among the event's names, whether the event is private, the
    // slips on offer, and the four flags expected. The index into flags is the flag number passed
    // to ComputeEventFlag.
    struct Case {
        const char* name;
        bool meAmongNames;
        bool isPrivate;
        std::map<int32_t, uint32_t> rights;  // by owner name id
        bool flags[4];                       // view, change time, change names, see details
    };
    // The rows differ by bits: 0x2 alone is enough to view, 0x22 also allows changing the time,
    // and 0x4002A adds 0x8 and 0x40000 to that. The edit bits count for nothing without a view
    // right. In the row with 0x40020 on the owner and 0x2 on kOther, the view comes through
    // kOther, yet the owner's edit bits still give no change right, because the owner's own slip
    // lacks 0x2.
    const Case cases[] = {
        {"own name listed, empty slip on owner", true, false, {{kOwner, 0}}, {true, false, false, true}},
        {"own name listed, may edit time", true, false, {{kOwner, 0x22}}, {true, true, false, true}},
        {"private without private right", false, true, {{kOwner, 0x22}}, {true, false, false, false}},
        {"private with every right", false, true, {{kOwner, 0x4002A}}, {true, true, true, true}},
        {"edit bits without view", false, false, {{kOwner, 0x40020}}, {false, false, false, false}},
        {"view through another name only", false, false, {{kOwner, 0x40020}, {kOther, 0x2}},
         {true, false, false, true}},
        {"no slip on the owner, not private", true, false, {}, {true, false, false, true}},
        {"no slip on the owner, private", true, true, {}, {true, false, false, false}},
        {"no slip at all", false, false, {}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole table, so no slip of the previous row is left over.
        app.rights = c.rights;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent(10, c.isPrivate));
        if (c.meAmongNames)
            event->GetAttendees().Add(kMe);
        CUserImpl user(me);

        for (int32_t flag = 0; flag < 4; ++flag)
            EXPECT_EQ(ComputeEventFlag(*event, user, flag), c.flags[flag]) << "flag " << flag;
        // The named functions must agree with the numbered flags: 0 is view, 1 change time, 2
        // change names, 3 see details.
        EXPECT_EQ(HasEventViewRight(*event, user), c.flags[0]);
        EXPECT_EQ(CanUserChangeEventTime(*event, user), c.flags[1]);
        EXPECT_EQ(CanUserChangeEventNames(*event, user), c.flags[2]);
        EXPECT_EQ(CanUserViewEvent(*event, user), c.flags[3]);
        CDefferedFlagsImpl deferred(user, *event);
        // Asked out of order, with dependent flags before flag 0, to show that the answer does not
        // hang on which flag is asked first.
        for (int32_t flag : {3, 1, 0, 2})
            EXPECT_EQ(deferred.GetFlag(flag), c.flags[flag]) << "deferred flag " << flag;
    }
}

TEST_F(UserImplTest, EventWithoutOwnerCanBeSeenButNotChanged)
{
    // The slip on kOther has every bit of a positive int32_t set, and still neither change right
    // is granted: those are taken from the slip on the owner, and here there is no owner. Viewing
    // works, since any of the event's names can give it.
    app.rights = {{kOther, 0x7FFFFFFF}};
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent(10));
    event->SetOwner(nullptr);
    CUserImpl user(me);
    EXPECT_TRUE(HasEventViewRight(*event, user));
    EXPECT_FALSE(CanUserChangeEventTime(*event, user));
    EXPECT_FALSE(CanUserChangeEventNames(*event, user));
    EXPECT_TRUE(CanUserViewEvent(*event, user));
}

TEST_F(UserImplTest, DeferredFlagsAreComputedOnce)
{
    app.rights = {{kOwner, 0x22}};
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent(10));
    CUserImpl user(me);
    CDefferedFlagsImpl flags(user, *event);
    // Constructing the object asks for nothing; the first GetFlag does the work.
    EXPECT_EQ(app.slipRequests, 0);

    EXPECT_TRUE(flags.GetFlag(1));
    const int afterFirst = app.slipRequests;  // flag 0 through the owner, then the owner's slip
    EXPECT_EQ(afterFirst, 2);
    // Neither a repeated flag nor flag 0, already worked out on the way to flag 1, may ask for
    // another slip.
    EXPECT_TRUE(flags.GetFlag(1));
    EXPECT_TRUE(flags.GetFlag(0));
    EXPECT_EQ(app.slipRequests, afterFirst);
    // Numbers outside 0 to 3 answer false instead of reading past the known flags.
    EXPECT_FALSE(flags.GetFlag(4));
    EXPECT_FALSE(flags.GetFlag(-1));
}

TEST_F(UserImplTest, UsersHoldTheirNameAndTheCacheHoldsEachSlipOnce)
{
    // Hands out the same slip object every time, so its reference count shows who is holding on to
    // it.
    class CFixedSlipQuendra : public CFakeQuendra {
    public:
        using CFakeQuendra::CFakeQuendra;
        CPermissionSlip* GetPermissionSlip(const CScheduleName&, const CScheduleName&) override
        {
            ++requests;
            // The caller releases what it gets, so each answer needs a reference of its own;
            // without it the count of the slip member would run down to nothing.
            slip.AddRef();
            return &slip;
        }
        CPermissionSlip slip;
        int requests = 0;
    };
    // Built while the fixture's application is still alive, this one takes over as the current
    // application, which is why the requests below arrive here.
    CFixedSlipQuendra fixedApp(&server);

    {
        CUserImplWithPermissionCache user(me);
        // One reference is the fixture's and one the user's; after the block it must be back to 1.
        EXPECT_EQ(me->GetRefCount(), 2);
        EXPECT_EQ(user.GetUser(), me.get());
        for (int i = 0; i < 3; ++i) {
            TAutoPtr<CPermissionSlip> slip;
            // Each pass drops its own reference at the end of the loop body, so three calls leave
            // only the cache's reference behind.
            slip.Reset(user.GetPermissionSlip(*owner));
            EXPECT_EQ(slip.get(), &fixedApp.slip);
        }
        EXPECT_EQ(fixedApp.requests, 1);
        EXPECT_EQ(fixedApp.slip.GetRefCount(), 2);  // its creator and the cache
        TAutoPtr<CPermissionSlip> other;
        // A different owner is a different cache entry, so a second request goes out even though
        // the same slip object comes back.
        other.Reset(user.GetPermissionSlip(*me));
        EXPECT_EQ(fixedApp.requests, 2);
    }
    EXPECT_EQ(fixedApp.slip.GetRefCount(), 1);
    EXPECT_EQ(me->GetRefCount(), 1);

    {
        CUserImpl user(me);
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(user.GetPermissionSlip(*owner));
        slip.Reset(user.GetPermissionSlip(*owner));
        // Two requests came from the caching user above and two more from these two calls.
        EXPECT_EQ(fixedApp.requests, 4);  // no cache
    }
    EXPECT_EQ(fixedApp.slip.GetRefCount(), 1);
}

TEST_F(UserImplTest, ViewRightByIdIsFalseForAnEventThatNoLongerLoads)
{
    app.rights = {{kOwner, 0x2}};
    // WillOnce also limits each id to one lookup. The event made here belongs to the code that
    // asked for it.
    EXPECT_CALL(server, FindEvent(10)).WillOnce([this](int32_t id) { return NewEvent(id); });
    EXPECT_CALL(server, FindEvent(11)).WillOnce(Return(nullptr));
    CUserImpl user(me);
    EXPECT_TRUE(HasEventViewRightByID(10, user));
    EXPECT_FALSE(HasEventViewRightByID(11, user));
}

TEST_F(UserImplTest, WeeklyEventGivesItsOccurrencesInOrderWithSharedFlags)
{
    // The series starts on Monday 5 January, one day before the range opens, so the first
    // occurrence expected is the 12th. The 26th is the last Monday before the range ends at 0:00
    // on the 27th.
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent(10));
    event->GetInfo().SetWebLink("http://example.org");
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    rule.SetInterval(1);
    rule.SetWeekdayMask(1u << 1);  // Mondays
    rule.SetWeekOfMonthMask(31);
    rule.SetUntil(Wall(2027, 1, 1));
    CUserImpl user(me);

    CRecordingReceiver receiver;
    AddEventInstancesInRange(user, *event, CDateTime(Wall(2026, 1, 6)), CDateTime(Wall(2026, 1, 27)), receiver);
    EXPECT_EQ(receiver.Starts(),
              (std::vector<int64_t>{Wall(2026, 1, 12, 9), Wall(2026, 1, 19, 9), Wall(2026, 1, 26, 9)}));
    for (const Receipt& r : receiver.receipts) {
        // All occurrences of one event share a flags object, so rights are worked out at most once
        // for the event and not once per occurrence.
        EXPECT_EQ(r.flags, receiver.receipts.front().flags);
        EXPECT_EQ(r.instance.eventID, 10);
        EXPECT_EQ(r.instance.hasWebLink, 1);
        EXPECT_EQ(r.instance.end - r.instance.start, 3600);
    }
}

TEST_F(UserImplTest, DailyEventInTheRepeatedHourGoesOnAfterTheClocksGoBack)
{
    struct Case {
        const char* zone;
        int hour;  // the occurrences start at hour:30, inside the hour that comes twice
    };
    // The clocks go back on 25 October 2026 in Berlin and on 1 November 2026
    // in New York.
    for (const Case c : {Case{"Europe/Berlin", 2}, Case{"America/New_York", 1}}) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone local{c.zone};
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent(10));
        // From half past to the full hour, for example 2:30 to 3:00 in Berlin. Both are clock
        // times, set after the zone has been switched.
        event->GetInfo().SetTimes(Wall(2026, 10, 1, c.hour) + 1800, Wall(2026, 10, 1, c.hour) + 3600);
        CRecurringInfo& rule = event->GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetWeekOfMonthMask(31);
        rule.SetUntil(Wall(2027, 1, 1));
        CUserImpl user(me);

        CRecordingReceiver receiver;
        AddEventInstancesInRange(user, *event, CDateTime(Wall(2026, 10, 20)), CDateTime(Wall(2026, 11, 10)),
                                 receiver);
        std::vector<int64_t> expected;
        // Clock times advance by exactly 86400 a day even where the real day has 25 hours. This
        // gives 21 starts, 20 October to 9 November, with none doubled or lost on the day of the
        // change.
        for (int64_t day = Wall(2026, 10, 20); day < Wall(2026, 11, 10); day += 86400)
            expected.push_back(day + c.hour * 3600 + 1800);
        EXPECT_EQ(receiver.Starts(), expected);
    }
}

TEST_F(UserImplTest, DeletedEventsGiveNoOccurrence)
{
    const CDateTime from(Wall(2026, 1, 1));
    const CDateTime to(Wall(2026, 2, 1));
    CUserImpl user(me);
    // An event is left out for either of two independent reasons: its deleted mark, or the
    // reconcile state RS_Deleted. The first row shows that another state, RS_Changed, does not
    // hide it.
    struct Case {
        const char* name;
        bool deleted;
        int16_t state;
        size_t expected;
    };
    for (const Case c : {Case{"live", false, RS_Changed, 1}, Case{"deleted", true, RS_InStep, 0},
                         Case{"deleted locally", false, RS_Deleted, 0}}) {
        SCOPED_TRACE(c.name);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent(10));
        event->SetDeleted(c.deleted);
        event->SetReconcileState(c.state);
        CRecordingReceiver receiver;
        AddEventInstancesInRange(user, *event, from, to, receiver);
        EXPECT_EQ(receiver.receipts.size(), c.expected);
    }

    // A live event can also give nothing: this one lies on 5 January, wholly before the February
    // range.
    TAutoPtr<CScheduleEvent> outside;
    outside.Reset(NewEvent(11));
    CRecordingReceiver receiver;
    AddEventInstancesInRange(user, *outside, CDateTime(Wall(2026, 2, 1)), CDateTime(Wall(2026, 3, 1)), receiver);
    EXPECT_TRUE(receiver.receipts.empty());
}

TEST_F(UserImplTest, LoadingShowsProgressEveryFifthEventAndSkipsMissingOnes)
{
    const std::vector<int32_t> names = {kOwner, kOther};
    const TimeRange range(CDateTime(Wall(2026, 1, 1)), CDateTime(Wall(2026, 2, 1)));
    EXPECT_CALL(server, GetEventIDsOfNamesInRange(range, names, _))
        .WillOnce([this](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
            // The ids are fetched with the wait cursor already up and exactly one status message
            // showing.
            EXPECT_EQ(app.waitCursorDepth, 1);
            EXPECT_EQ(app.statusMessages.size(), 1u);
            // EXPECT does not stop on failure, so the guard keeps an empty map from being read
            // through begin().
            if (!app.statusMessages.empty()) {
                EXPECT_EQ(app.statusMessages.begin()->second, "Loading events ...");
            }
            // Twelve ids; 107 will not load, which leaves the eleven occurrences counted below.
            for (int32_t id = 101; id <= 112; ++id)
                ids.push_back(id);
        });
    // The events are read under the second text, not the first.
    EXPECT_CALL(server, FindEvent(_)).WillRepeatedly([this](int32_t id) {
        // An ASSERT cannot stand here, since it returns without a value and this lambda must
        // return an event; hence the check by hand.
        EXPECT_EQ(app.statusMessages.size(), 1u);
        if (!app.statusMessages.empty()) {
            EXPECT_EQ(app.statusMessages.begin()->second, "Processing events ...");
        }
        return id == 107 ? nullptr : NewEvent(id);
    });

    CRecordingReceiver receiver;
    receiver.onReceive = [this] {
        EXPECT_EQ(app.waitCursorDepth, 1);
        ASSERT_EQ(app.statusMessages.size(), 1u);
        EXPECT_EQ(app.statusMessages.begin()->second, "Processing events ...");
    };
    CUserImpl user(me);
    LoadEventInstances(user, range.start, range.end, names, receiver);

    // The progress text counts ids, not events delivered: it appears at positions 0, 5 and 10 of
    // 12, and the missing event at position 6 neither shifts it nor lowers the total.
    EXPECT_EQ(receiver.receipts.size(), 11u);
    EXPECT_EQ(app.paneTexts,
              (std::vector<std::string>{"Processing 0 of 12", "Processing 5 of 12", "Processing 10 of 12"}));
    EXPECT_TRUE(app.statusMessages.empty());
    EXPECT_EQ(app.waitCursorDepth, 0);
}

TEST_F(UserImplTest, LoadingClearsStatusAndCursorWhenTheCacheFails)
{
    EXPECT_CALL(server, GetEventIDsOfNamesInRange(_, _, _))
        .WillOnce([](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) { ids = {1, 2}; });
    // The return type is spelled out because a body that only throws would be deduced as void.
    // WillOnce also demands that loading stops at the first failure, without trying the second id.
    EXPECT_CALL(server, FindEvent(_)).WillOnce([](int32_t) -> CScheduleEvent* {
        throw INativeDB::Cdb_error("disk gone");
    });
    CRecordingReceiver receiver;
    CUserImpl user(me);
    EXPECT_THROW(LoadEventInstances(user, CDateTime(int64_t{0}), CDateTime(int64_t{1}), {kMe}, receiver),
                 INativeDB::Cdb_error);
    // The error must reach the caller, and the message and the cursor must still be taken back on
    // the way out; otherwise they would stay up after a failed load.
    EXPECT_TRUE(app.statusMessages.empty());
    EXPECT_EQ(app.waitCursorDepth, 0);
}

// --- occurrences and their set ---------------------------------------------

TEST(EventInstance, OrderIsStartEndIdAndTheSetKeepsOnePerKey)
{
    // The ranges are set against the ids so that each comparison tests one rank of the order: the
    // larger id 5 still sorts first when its start is earlier, or when the starts agree and its
    // end is earlier.
    const TimeRange nine(CDateTime(int64_t{900}), CDateTime(int64_t{1000}));
    const TimeRange nineLong(CDateTime(int64_t{900}), CDateTime(int64_t{1100}));
    const TimeRange eight(CDateTime(int64_t{800}), CDateTime(int64_t{2000}));
    EXPECT_TRUE(EventInstance(5, false, eight) < EventInstance(1, false, nine));
    EXPECT_TRUE(EventInstance(5, false, nine) < EventInstance(1, false, nineLong));
    EXPECT_TRUE(EventInstance(1, false, nine) < EventInstance(2, false, nine));
    // The web link mark takes part in equality but not in the order. Two instances that differ
    // only in it are therefore unequal, yet hold the same place in a sorted set.
    EXPECT_FALSE(EventInstance(1, true, nine) < EventInstance(1, false, nine));
    EXPECT_FALSE(EventInstance(1, true, nine) == EventInstance(1, false, nine));
    EXPECT_TRUE(EventInstance(1, true, nine) == EventInstance(1, true, nine));

    class CFlags : public IDefferedFlags {
    public:
        explicit CFlags(uint8_t bits) : m_bits(bits) {}
        // The range test comes first because a negative shift, or one as wide as the type, is
        // undefined. The & binds tighter than &&, so the last operand is the single bit.
        bool GetFlag(int32_t flag) override { return flag >= 0 && flag < 8 && (m_bits >> flag) & 1; }

    private:
        uint8_t m_bits;
    };
    CFlags flags(0xF5);
    CPlainEventsSet set;
    EXPECT_TRUE(set.AddEvent(EventInstance(2, false, nine), flags));
    EXPECT_TRUE(set.AddEvent(EventInstance(1, false, nine), flags));
    // Same start, end and id as the first entry, so the set refuses it despite the different web
    // link mark.
    EXPECT_FALSE(set.AddEvent(EventInstance(2, true, nine), flags));
    EXPECT_EQ(set.GetCount(), 2u);
    uint8_t data = 0;
    ASSERT_TRUE(set.GetData(EventInstance(2, false, nine), data));
    // 0xF5 is 1111 0101 in binary. The set keeps the low four bits, 0101, and the upper ones,
    // though the flags object reports them as set, must not show up.
    EXPECT_EQ(data, 0x05);  // flags 0 to 3 only
    // Id 1 was added second but comes first, since the set is kept in key order.
    EXPECT_EQ(set.GetEvents().begin()->first.eventID, 1);
}

TEST_F(UserImplTest, ChangingTheUserRecomputesFlagsOfOccurrencesThatStillLoad)
{
    const TimeRange slot(CDateTime(Wall(2026, 1, 5, 9)), CDateTime(Wall(2026, 1, 5, 10)));
    // Answers yes to everything, so both entries start with 0x0F and any flag lost later is plain
    // to see.
    class CAllFlags : public IDefferedFlags {
    public:
        bool GetFlag(int32_t) override { return true; }
    } all;
    CPlainEventsSet set;
    set.AddEvent(EventInstance(10, false, slot), all);
    set.AddEvent(EventInstance(11, false, slot), all);

    // Other bits of the data byte stay as they are.
    class CMarkHigh : public IEventInstancesSet::CEventsReceiver {
    public:
        // The data byte comes by reference, so the change is written into the set. Both entries
        // now hold 0x8F.
        void ReceiveEvent(const EventInstance&, uint8_t& data) override { data |= 0x80; }
    } markHigh;
    set.WalkEvents(markHigh);

    app.rights = {{kOwner, 0x2}};  // view only
    EXPECT_CALL(server, FindEvent(10)).WillOnce([this](int32_t id) { return NewEvent(id); });
    EXPECT_CALL(server, FindEvent(11)).WillOnce(Return(nullptr));
    CUserImpl user(me);
    // Event 10 loads and has its low four bits worked out again for this user; event 11 cannot be
    // loaded, so there is nothing to work from.
    ChangeEventsOwner(set, user);

    uint8_t data = 0;
    ASSERT_TRUE(set.GetData(EventInstance(10, false, slot), data));
    // 0x89: the two change flags are gone from the old 0x8F, while the high bit set by the walk is
    // untouched.
    EXPECT_EQ(data, 0x80 | 0x1 | 0x8);  // view and details, no changes
    ASSERT_TRUE(set.GetData(EventInstance(11, false, slot), data));
    EXPECT_EQ(data, 0x8F);  // gone from the cache: kept
}

}  // namespace

namespace {

// A UTC instant from its fields.
int64_t Instant(int year, int month, int day, int hour, int minute)
{
    // Wall applies no zone, so fields given in UTC yield the UTC instant directly.
    return Wall(year, month, day, hour) + minute * 60;
}

}  // namespace

// A daily series held as the instants a server sends (UTC), read into the
// viewer's zone as the cache reads it, and expanded as the views load it:
// every occurrence at its own instants, the series' real length on every
// day, an exception hiding the occurrence it was taken on.
TEST_F(UserImplTest, SeriesAroundAClockChangeKeepTheirLengthAndTheirExceptions)
{
    struct Span {
        int64_t start, end;  // UTC
    };
    struct Case {
        const char* what;
        const char* viewer;
        const char* ruleZone;
        Span first;
        int64_t until;  // UTC
        std::vector<int64_t> exceptions;  // UTC, as a client wrote them
        Span window;  // UTC
        std::vector<Span> expected;  // UTC
    };
    // Each window runs from one midnight to another on the viewer's clock; 4:00 UTC on 6 November
    // is 0:00 in New York. The rule's end counts as included: in the first case 6:30 UTC on 9
    // November is both the end and the start of the last occurrence expected.
    const std::vector<Case> cases = {
        // 1:30 EDT to 1:30 EST: an hour that reads as none on the clock.
        {"New York, from the first 1:30 of the repeated hour to the second", "America/New_York",
         "America/New_York", {Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 30)},
         Instant(2027, 11, 9, 6, 30), {}, {Instant(2027, 11, 6, 4, 0), Instant(2027, 11, 10, 5, 0)},
         {{Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 30)},
          {Instant(2027, 11, 8, 6, 30), Instant(2027, 11, 8, 7, 30)},
          {Instant(2027, 11, 9, 6, 30), Instant(2027, 11, 9, 7, 30)}}},
        // 1:30 EDT to 1:00 EST: half an hour that reads as a negative one.
        {"New York, half an hour across the change", "America/New_York", "America/New_York",
         {Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 0)}, Instant(2027, 11, 8, 6, 30), {},
         {Instant(2027, 11, 6, 4, 0), Instant(2027, 11, 10, 5, 0)},
         {{Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 0)},
          {Instant(2027, 11, 8, 6, 30), Instant(2027, 11, 8, 7, 0)}}},
        // 1:30 EST to 3:30 EDT is one hour.
        {"New York springs forward", "America/New_York", "America/New_York",
         {Instant(2027, 3, 14, 6, 30), Instant(2027, 3, 14, 7, 30)}, Instant(2027, 3, 15, 5, 30), {},
         {Instant(2027, 3, 13, 5, 0), Instant(2027, 3, 16, 4, 0)},
         {{Instant(2027, 3, 14, 6, 30), Instant(2027, 3, 14, 7, 30)},
          {Instant(2027, 3, 15, 5, 30), Instant(2027, 3, 15, 6, 30)}}},
        // Lord Howe goes back from +11:00 to +10:30 at 2:00 on 4 April 2027:
        // the first 1:45 to the second is half an hour.
        {"Lord Howe's half hour", "Australia/Lord_Howe", "Australia/Lord_Howe",
         {Instant(2027, 4, 3, 14, 45), Instant(2027, 4, 3, 15, 15)}, Instant(2027, 4, 5, 15, 15), {},
         {Instant(2027, 4, 2, 13, 0), Instant(2027, 4, 6, 13, 30)},
         {{Instant(2027, 4, 3, 14, 45), Instant(2027, 4, 3, 15, 15)},
          {Instant(2027, 4, 4, 15, 15), Instant(2027, 4, 4, 15, 45)},
          {Instant(2027, 4, 5, 15, 15), Instant(2027, 4, 5, 15, 45)}}},
        // Regina's 23:30 on 6 November is New York's first 1:30 on the 7th;
        // New York's client took the exception on it as its start, 1:30,
        // which it wrote as the second 1:30 (Regina's 00:30 on the 7th).
        {"Regina seen from New York, an exception in the repeated hour", "America/New_York", "America/Regina",
         {Instant(2027, 11, 2, 5, 30), Instant(2027, 11, 2, 6, 30)}, Instant(2027, 11, 20, 5, 30),
         {Instant(2027, 11, 7, 6, 30)}, {Instant(2027, 11, 6, 4, 0), Instant(2027, 11, 9, 5, 0)},
         {{Instant(2027, 11, 6, 5, 30), Instant(2027, 11, 6, 6, 30)},
          {Instant(2027, 11, 8, 5, 30), Instant(2027, 11, 8, 6, 30)}}},
        // Kolkata reads New York's cache: no hour of its own repeats.
        {"Kolkata reading New York's series", "Asia/Kolkata", "America/New_York",
         {Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 30)}, Instant(2027, 11, 9, 6, 30), {},
         {Instant(2027, 11, 6, 18, 30), Instant(2027, 11, 9, 18, 30)},
         {{Instant(2027, 11, 7, 5, 30), Instant(2027, 11, 7, 6, 30)},
          {Instant(2027, 11, 8, 6, 30), Instant(2027, 11, 8, 7, 30)},
          {Instant(2027, 11, 9, 6, 30), Instant(2027, 11, 9, 7, 30)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the conversion below, which goes by the zone in force at that moment.
        ScopedTimeZone viewer{c.viewer};
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent(10));
        CScheduleEventInfo& info = event->GetInfo();
        // Declares that the times about to be set are UTC. Without it the instants would be taken
        // for clock times.
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(c.first.start, c.first.end);
        CRecurringInfo& rule = info.GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetWeekOfMonthMask(31);
        rule.SetTimeZoneID(c.ruleZone);
        rule.SetUntil(c.until);
        rule.GetExceptionDates() = c.exceptions;
        // Comes last, once the times, the rule's zone, its end and the exceptions are all filled
        // in as UTC, because this step turns them into the viewer's clock times for the expansion.
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        CUserImpl user(me);

        CRecordingReceiver receiver;
        AddEventInstancesInRange(user, *event, CDateTime(UtcToLocalSeconds(c.window.start)),
                                 CDateTime(UtcToLocalSeconds(c.window.end)), receiver);
        // Ends are compared as well as starts, both sides on the viewer's clock, so a length
        // spoiled by a clock change shows up.
        std::vector<std::pair<int64_t, int64_t>> shown, expected;
        for (const Receipt& r : receiver.receipts)
            shown.emplace_back(r.instance.start, r.instance.end);
        for (const Span& span : c.expected)
            expected.emplace_back(UtcToLocalSeconds(span.start), UtcToLocalSeconds(span.end));
        EXPECT_EQ(shown, expected);
    }
}

// A daily event two days long overlaps the next two occurrences: the views'
// walk gives each, also one that starts after the last one ends past the
// range, and the previous occurrence of each is the day before.
TEST_F(UserImplTest, OverlappingOccurrencesAreEachListedAndEachHasItsPrevious)
{
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone local{zone};
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent(10));
        const int64_t start = Wall(2026, 1, 5, 9);
        // 49 hours, not 48: the occurrence of the 5th ends at 10:00 on the 7th, an hour after that
        // day's has begun, so three overlap for a while instead of merely touching.
        event->GetInfo().SetTimes(start, start + 49 * 3600);
        CRecurringInfo& rule = event->GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetWeekOfMonthMask(31);
        rule.SetUntil(Wall(2026, 2, 1));
        CUserImpl user(me);

        CRecordingReceiver receiver;
        AddEventInstancesInRange(user, *event, CDateTime(Wall(2026, 1, 10)), CDateTime(Wall(2026, 1, 13)), receiver);
        std::vector<int64_t> expected;
        // The occurrence of the 8th ends at 10:00 on the 10th and so reaches into the range; that
        // of the 7th ends on the 9th and does not. Five starts are expected, 8 to 12 January.
        for (int64_t day = Wall(2026, 1, 8, 9); day < Wall(2026, 1, 13); day += 86400)
            expected.push_back(day);
        EXPECT_EQ(receiver.Starts(), expected);

        // Begins with the 6th because the series starts on the 5th, which has no previous
        // occurrence.
        for (int64_t day = Wall(2026, 1, 6, 9); day < Wall(2026, 1, 13); day += 86400) {
            RecurInstance previous;
            event->GetInfo().GetPreviousInstance(CDateTime(day), previous);
            EXPECT_EQ(previous.start, day - 86400) << day;
        }
    }
}

namespace {

// Havana's clock goes back from 1:00 to 0:00 on 7 November 2027: the day
// runs from its first midnight, and what happens in the first 0:00-1:00 is
// that day's, not the day before's.
TEST_F(UserImplTest, ADayWhoseMidnightComesTwiceStartsAtTheFirst)
{
    ScopedTimeZone havana{"America/Havana"};
    struct Held {
        int32_t id;
        int64_t start, end;  // UTC
    };
    // 4:00 here is UTC. Havana is four hours behind before the change, so this is its first 0:00;
    // the second comes an hour later, at 5:00 UTC.
    const int64_t firstMidnight = Wall(2027, 11, 7, 4);
    // The first and last rows meet at the same instant: an event that only ends at midnight
    // belongs to the day before, while one of no length at midnight belongs to the day that
    // begins.
    const Held held[] = {
        {21, firstMidnight, firstMidnight},                // a milestone at the first 0:00
        {22, firstMidnight + 900, firstMidnight + 2700},   // the first 0:15-0:45
        {23, firstMidnight - 1800, firstMidnight},         // 23:30-0:00 the day before
    };
    CUserImpl user(me);
    struct Day {
        int64_t from, to;  // local midnights
        std::vector<int32_t> ids;
    };
    const Day days[] = {
        {Wall(2027, 11, 6), Wall(2027, 11, 7), {23}},
        {Wall(2027, 11, 7), Wall(2027, 11, 8), {21, 22}},
    };
    for (const Day& day : days) {
        // A single receiver gathers all three events, so the ids arrive in the order of held, and
        // each expected list is written in that order.
        CRecordingReceiver receiver;
        for (const Held& each : held) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(NewEvent(each.id));
            event->GetInfo().AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
            event->GetInfo().SetTimes(each.start, each.end);
            event->GetInfo().SetTimeBasis(CScheduleEventInfo::kLocalTimes);
            AddEventInstancesInRange(user, *event, CDateTime(day.from), CDateTime(day.to), receiver);
        }
        std::vector<int32_t> ids;
        for (const Receipt& receipt : receiver.receipts)
            ids.push_back(receipt.instance.eventID);
        EXPECT_EQ(ids, day.ids) << CDateTime(day.from).FormatLongDate();
    }
}

}  // namespace

namespace {

// The calendar's first day holds events like any other: at its first
// minute, of no length, through the day, and a daily series from it, in
// zones on each side of UTC (Kolkata's first midnight of the year 1 comes
// before UTC's).
TEST_F(UserImplTest, TheCalendarsFirstDaysGiveTheirOccurrences)
{
    const int64_t first = kFirstCalendarSecond;
    // Both loops share the one body, giving six passes: three zones, each with times set directly
    // and times converted from UTC.
    for (const char* zoneName : {"UTC", "America/New_York", "Asia/Kolkata"})
    for (const bool readInstants : {false, true}) {
        SCOPED_TRACE(std::string(zoneName) + (readInstants ? ", read as instants" : ", set as clock times"));
        ScopedTimeZone local{zoneName};
        CUserImpl user(me);
        struct Held {
            int32_t id;
            int64_t start, end;  // clock times
            bool daily;
        };
        // Covers the edges of the first day: no length at its first moment, a start on that
        // moment, a plain hour, and an end exactly at the next midnight, which must not spill into
        // 2 January.
        const Held held[] = {
            {31, first, first, false},                 // of no length at the first moment
            {32, first, first + 1800, false},          // the first half hour
            {33, first + 9 * 3600, first + 10 * 3600, false},
            {34, first + 86400 - 60, first + 86400, false},  // the first day's last minute
            {35, first + 8 * 3600, first + 9 * 3600, true},  // daily from the first day
        };
        for (int64_t day = first; day < first + 3 * 86400; day += 86400) {
            SCOPED_TRACE(day == first ? "1 January" : day == first + 86400 ? "2 January" : "3 January");
            CRecordingReceiver receiver;
            std::vector<std::pair<int32_t, int64_t>> expected;
            for (const Held& each : held) {
                TAutoPtr<CScheduleEvent> event;
                event.Reset(NewEvent(each.id));
                if (readInstants) {
                    // As read from the server's bytes: the instants first.
                    event->GetInfo().AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
                    // Goes to UTC and back, which has to return the same clock time even where the
                    // instant falls before the first second of the calendar in UTC.
                    event->GetInfo().SetTimes(LocalToUtcSeconds(each.start), LocalToUtcSeconds(each.end));
                    event->GetInfo().SetTimeBasis(CScheduleEventInfo::kLocalTimes);
                } else {
                    event->GetInfo().SetTimes(each.start, each.end);
                }
                if (each.daily) {
                    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
                    rule.SetType(CRecurringInfo::daily);
                    rule.SetInterval(1);
                    rule.SetWeekdayMask(127);
                    rule.SetWeekOfMonthMask(31);
                    rule.SetUntil(first + 30 * 86400);
                    // The series is expected on each of the three days at its own hour: the offset
                    // from the first midnight, 8 hours, is added to the day being looked at.
                    expected.push_back({each.id, day + (each.start - first)});
                } else if (day == first) {
                    // The events without a rule lie wholly in the first day, so nothing is
                    // expected from them on 2 and 3 January.
                    expected.push_back({each.id, each.start});
                }
                AddEventInstancesInRange(user, *event, CDateTime(day), CDateTime(day + 86400), receiver);
            }
            std::vector<std::pair<int32_t, int64_t>> got;
            for (const Receipt& receipt : receiver.receipts)
                got.push_back({receipt.instance.eventID, receipt.instance.start});
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
