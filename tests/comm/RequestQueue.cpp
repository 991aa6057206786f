/*
 * Exercises the prioritised queue of requests, the rule by which a newer poll displaces queued
 * ones, and the values the request classes carry. Labelled requests go in with explicit
 * priorities, and the labels read back while popping spell the order out as a string. Polls are
 * built from a window or from a set of flags, pushed, and then matched against a filter made from
 * a newer poll. The threaded test runs two pushers and one popper on a shared queue and compares
 * the pops and deletions with the number of pushes.
 */
#include "comm/RequestQueue.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A request that records its own deletion and carries a label.
class Marked : public CQueueRequest {
public:
    Marked(char label, int* deletions = nullptr) : m_label(label), m_deletions(deletions) {}
    ~Marked() override
    {
        // A null counter turns counting off, which the tests that only look at order rely on.
        if (m_deletions)
            ++*m_deletions;
    }
    // The kind is fixed, so tests that want different priorities pass them to Push explicitly.
    RequestKind GetType() const override { return RK_CreateEvent; }
    char Label() const { return m_label; }

private:
    char m_label;
    int* m_deletions;
};

std::unique_ptr<CQueueRequest> Make(char label, int* deletions = nullptr)
{
    return std::make_unique<Marked>(label, deletions);
}

char PopLabel(CRequestQueue& queue)
{
    auto request = queue.Pop();
    // dynamic_cast of a null pointer gives null, so an empty queue and a request of another type
    // both yield '-', and the mistake shows in the compared string.
    const auto* marked = dynamic_cast<const Marked*>(request.get());
    return marked ? marked->Label() : '-';
}

std::unique_ptr<CRequestPoll> MakePoll(HWND window)
{
    // With no range, no owners and all flags off, two of these polls differ by window alone.
    return std::make_unique<CRequestPoll>(TimeRange(), CIDList{1}, "ann", CIDList{}, false, false, false, false,
                                          window);
}

TEST(RequestQueue, HigherPrioritiesLeaveFirst)
{
    CRequestQueue queue;
    queue.Push(Make('a'), 1);
    queue.Push(Make('b'), 2);
    queue.Push(Make('c'), 0);
    queue.Push(Make('d'), 2);
    queue.Push(Make('e'), 1);
    std::string order;
    for (int i = 0; i < 5; ++i)
        order += PopLabel(queue);
    // Both 2s, then both 1s, then the 0.
    EXPECT_EQ(order, "bdaec");
    // An empty queue answers with null and does not wait for a push.
    EXPECT_EQ(queue.Pop(), nullptr);
}

// Equal priorities do not leave first in, first out. With A B C D E in a binary heap, popping A
// moves the last entry into the gap, and the right child wins a tie, so C rises next, then E, B
// and D. Another heap algorithm could respect the priorities and still fail here, because the
// exact tie order is checked.
TEST(RequestQueue, EqualPrioritiesLeaveInHeapOrder)
{
    CRequestQueue queue;
    for (char label : std::string("ABCDE"))
        queue.Push(Make(label), 2);
    std::string order;
    for (int i = 0; i < 5; ++i)
        order += PopLabel(queue);
    EXPECT_EQ(order, "ACEBD");
}

TEST(RequestQueue, MixedPrioritiesFollowTheHeap)
{
    // Priorities pushed in this order; the pop order worked out by hand on
    // the heap (equal 1s leave as g, e, a).
    CRequestQueue queue;
    // After the seven pushes the heap reads b d f a e c g. Popping b lets f up before d, since
    // both are 2 and the right child wins the tie, although d was pushed first.
    const std::vector<std::pair<char, int32_t>> pushes = {{'a', 1}, {'b', 2}, {'c', 0}, {'d', 2}, {'e', 1},
                                                          {'f', 2}, {'g', 1}};
    for (const auto& [label, priority] : pushes)
        queue.Push(Make(label), priority);
    std::string order;
    for (size_t i = 0; i < pushes.size(); ++i)
        order += PopLabel(queue);
    EXPECT_EQ(order, "bfdgeac");
}

TEST(RequestQueue, PollForAWindowReplacesOnlyThatWindowsPoll)
{
    CRequestQueue queue;
    queue.Push(MakePoll(11));
    queue.Push(MakePoll(22));
    // None of these three pushes names a priority. The delete event still comes out first below,
    // in line with RequestPriority, which gives a delete 2 and a poll 1.
    queue.Push(std::make_unique<CRequestSendDeleteEvent>("e1"));
    // The temporary poll lives until the end of this statement, so it outlasts the RemoveIf call
    // whether or not the filter keeps a reference to it.
    queue.RemoveIf(PollFilter(*MakePoll(11)));
    EXPECT_EQ(queue.GetCount(), 2u);
    auto first = queue.Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), RK_DeleteEvent);
    auto second = queue.Pop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dynamic_cast<CRequestPoll&>(*second).GetResultWindow(), 22u);
}

// A poll of one window, as its flags and arguments make it.
struct PollShape {
    bool force;
    bool eventsOnly;
    bool contactsOnly;
    bool namesOnly;
    bool range;   // a range to fetch events for
    bool owners;  // contacts owners
};

// Every poll made by this overload has window 0, so when two of them are compared the window
// matches and the outcome rests on the flags and arguments.
std::unique_ptr<CRequestPoll> MakePoll(const PollShape& shape)
{
    // One day, from 86400 to 172800 seconds. The cases need only the presence of a range, which
    // adds events to what the poll fetches.
    const TimeRange range = shape.range ? TimeRange(CDateTime(int64_t{86400}), CDateTime(int64_t{2 * 86400}))
                                        : TimeRange();
    return std::make_unique<CRequestPoll>(range, CIDList{1}, "ann", shape.owners ? CIDList{7} : CIDList{},
                                          shape.force, shape.eventsOnly, shape.contactsOnly, shape.namesOnly, 0);
}

// A queued poll goes only if the newer one fetches at least the same kinds and, where the queued
// one is forced, is forced as well. So view survives eventsNow, which would fetch no names or
// catalogues, but gives way to allNow. Dropping more than that would lose work nobody else in the
// queue has asked for.
TEST(RequestQueue, ANewerPollReplacesOnlyAQueuedPollItCovers)
{
    constexpr PollShape connect{false, false, false, false, false, false};  // every catalogue
    constexpr PollShape namesOnly{true, false, false, true, false, false};  // a new view's names
    constexpr PollShape view{false, false, false, false, true, false};      // the timer's, for a view
    constexpr PollShape eventsNow{true, true, false, false, true, false};   // Poll Now, events
    constexpr PollShape allNow{true, false, false, false, true, false};     // Poll Now, everything
    constexpr PollShape contacts{false, false, false, false, false, true};
    const struct {
        PollShape queued;
        PollShape newer;
        bool replaced;
    } cases[] = {
        {connect, namesOnly, false},  // the first log-in's case
        {namesOnly, allNow, true},
        {namesOnly, connect, false},  // not forced
        {connect, view, true},
        {view, connect, false},       // no range: no events
        {view, eventsNow, false},     // events only
        {eventsNow, view, false},     // not forced
        {eventsNow, allNow, true},
        {view, allNow, true},
        {contacts, view, false},      // no owners: no contacts
        {connect, contacts, true},
        {connect, connect, true},
    };
    // c must be a reference: the failure message gets the row number from &c - cases, which means
    // nothing for a copy.
    for (const auto& c : cases) {
        CRequestQueue queue;
        queue.Push(MakePoll(c.queued));
        const auto newer = MakePoll(c.newer);
        queue.RemoveIf(PollFilter(*newer));
        EXPECT_EQ(queue.GetCount(), c.replaced ? 0u : 1u)
            << "queued " << &c - cases << " (" << MakePoll(c.queued)->GetKinds() << " against "
            << newer->GetKinds() << ")";
    }
}

TEST(RequestQueue, PollKindsFollowTheOnlyFlagsAndTheArguments)
{
    const TimeRange range(CDateTime(int64_t{86400}), CDateTime(int64_t{2 * 86400}));
    // ChangeKind values are bit positions, so each is shifted before being combined.
    const auto bit = [](ChangeKind kind) { return 1u << kind; };
    const uint32_t catalogues = bit(CK_Labels) | bit(CK_Keywords) | bit(CK_CustomFields) | bit(CK_Categories);
    const uint32_t identity = bit(CK_Permissions) | bit(CK_Reminders) | bit(CK_Notifications);
    // Arguments add kinds: the range brings events, the name brings permissions, reminders and
    // notifications, and the owners bring contacts. Catalogues and names need no argument, as the
    // next check shows.
    EXPECT_EQ(PollKinds(range, "ann", CIDList{7}, false, false, false),
              catalogues | identity | bit(CK_Events) | bit(CK_Names) | bit(CK_Contacts));
    EXPECT_EQ(PollKinds(TimeRange(), "", CIDList{}, false, false, false), catalogues | bit(CK_Names));
    // An only flag outweighs the arguments: range, name and owners are all given, yet a single bit
    // remains.
    EXPECT_EQ(PollKinds(range, "ann", CIDList{7}, true, false, false), bit(CK_Events));
    EXPECT_EQ(PollKinds(range, "ann", CIDList{7}, false, true, false), bit(CK_Contacts));
    EXPECT_EQ(PollKinds(range, "ann", CIDList{7}, false, false, true), bit(CK_Names));
}

TEST(RequestQueue, RemovingFromTheMiddleKeepsTheHeap)
{
    int deletions = 0;
    CRequestQueue queue;
    const std::vector<int32_t> priorities = {0, 2, 1, 2, 0, 1, 2, 1, 0};
    for (size_t i = 0; i < priorities.size(); ++i)
        queue.Push(Make(static_cast<char>('a' + i), &deletions), priorities[i]);
    // Two polls of one window enter at the highest and the lowest priority used here, so they
    // settle at different depths. RemoveIf has to take out both and leave a valid heap behind.
    queue.Push(MakePoll(5), 2);
    queue.Push(MakePoll(5), 0);
    queue.RemoveIf(PollFilter(*MakePoll(5)));
    // One above the highest priority, so the first pop passes the comparison.
    int32_t last = 3;
    size_t popped = 0;
    while (auto request = queue.Pop()) {
        const auto* marked = dynamic_cast<const Marked*>(request.get());
        ASSERT_NE(marked, nullptr);
        // Labels follow push order, so subtracting 'a' gives the index: 'c' is index 2, whose
        // priority is 1.
        const int32_t priority = priorities[static_cast<size_t>(marked->Label() - 'a')];
        EXPECT_LE(priority, last);
        last = priority;
        ++popped;
    }
    EXPECT_EQ(popped, priorities.size());
}

TEST(RequestQueue, ClearAndDestructionDeleteEveryRequestOnce)
{
    int deletions = 0;
    {
        CRequestQueue queue;
        for (char label : std::string("xyz"))
            queue.Push(Make(label, &deletions), 1);
        queue.Clear();
        EXPECT_EQ(deletions, 3);
        EXPECT_TRUE(queue.IsEmpty());
        // Pushing after Clear shows that the queue can be used again. This request is left for the
        // destructor, which brings the count from 3 to 4.
        queue.Push(Make('w', &deletions), 1);
    }
    EXPECT_EQ(deletions, 4);
}

// Sending notifications ranks lowest, while creating, updating and deleting events, contacts and
// alarms overtakes waiting polls and summaries.
TEST(RequestKinds, EveryKindHasItsPriority)
{
    EXPECT_EQ(RequestPriority(RK_SendNotifications), 0);
    for (RequestKind kind : {RK_Poll, RK_SendContactAddress, RK_GetEventSummary, RK_GetContactSummary,
                             RK_ChangePassword})
        EXPECT_EQ(RequestPriority(kind), 1) << kind;
    for (RequestKind kind : {RK_FindEvents, RK_CreateEvent, RK_UpdateEvent, RK_DeleteEvent, RK_GetNextAvailableTime,
                             RK_CreateContact, RK_UpdateContact, RK_DeleteContact, RK_CreateAlarm, RK_UpdateAlarm,
                             RK_DeleteAlarm})
        EXPECT_EQ(RequestPriority(kind), 2) << kind;
}

TEST(RequestKinds, PollIsOneRequestWhicheverWayItIsReached)
{
    auto poll = std::make_unique<CRequestPoll>(TimeRange(int64_t{1}, int64_t{2}), CIDList{4, 5}, "ann", CIDList{9},
                                               true, false, true, false, 7);
    CRequestGetEventSummary& summary = *poll;
    CRequestWithIdentity& identity = *poll;
    EXPECT_EQ(static_cast<CQueueRequest&>(summary).GetType(), RK_Poll);
    EXPECT_EQ(static_cast<CQueueRequest&>(identity).GetType(), RK_Poll);
    // The poll reaches CQueueRequest through two bases. Equal addresses show that it holds one
    // shared copy, as virtual inheritance gives; two copies would sit at different addresses.
    EXPECT_EQ(&static_cast<CQueueRequest&>(summary), &static_cast<CQueueRequest&>(identity));
    EXPECT_EQ(identity.GetIdentity(), "ann");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(summary.GetIDs(), (CIDList{4, 5}));
    EXPECT_TRUE(poll->GetForceCompare());
    // The flags passed alternate true, false, true, false, so an index off by one would read
    // false.
    EXPECT_TRUE(poll->GetFlag(2));
    EXPECT_EQ(poll->GetSecondIDs(), CIDList{9});
    EXPECT_EQ(poll->GetResultWindow(), 7u);
    // release() leaves poll null, so the object has a single owner. The references summary and
    // identity dangle after the reset.
    std::unique_ptr<CQueueRequest> base(poll.release());
    base.reset();  // deleted once through the base; ASan would catch a second
}

TEST(RequestKinds, SimpleRequestsCarryTheirValues)
{
    CRequestSendDeleteAlarm alarm("r1", 1);
    EXPECT_EQ(alarm.GetType(), RK_DeleteAlarm);
    EXPECT_EQ(alarm.GetUniqueID(), "r1");
    EXPECT_EQ(alarm.GetFlag(), 1);
    CRequestChangePassword password("ann", "pw");
    EXPECT_EQ(password.GetPassword(), "pw");
    EXPECT_EQ(password.GetType(), RK_ChangePassword);
    CRequestSendContactAddress address("ann", "a@b");
    EXPECT_EQ(address.GetAddress(), "a@b");
    CRequestGetContactSummary contacts(CIDList{3}, 0);
    EXPECT_EQ(contacts.GetType(), RK_GetContactSummary);
    CRequestSendNotifications notes;
    EXPECT_EQ(notes.GetType(), RK_SendNotifications);
    AvailableTimeQuery query;
    query.duration = 1800;
    CRequestGetNextAvailableTime next(query, CIDList{1, 2}, 3);
    EXPECT_EQ(next.GetQuery().duration, 1800);
    EXPECT_EQ(next.GetIDs().size(), 2u);
    EventFindCriteria criteria;
    criteria.text = "x";
    CRequestDoFindEvents find(CIDList{1}, criteria, std::nullopt, CIDList{}, CIDList{2}, CIDList{}, true, 4);
    EXPECT_EQ(find.GetCriteria().text, "x");
    // Of the three lists after the criteria only the middle one is filled, so index 1 proves that
    // counting starts at zero.
    EXPECT_EQ(find.GetList(1), CIDList{2});
    EXPECT_TRUE(find.GetIDsOnly());
}

TEST(RequestQueueThreads, PushersAndAPopperShareTheQueue)
{
    CRequestQueue queue;
    std::atomic<int> deletions{0};
    struct Counted : CQueueRequest {
        explicit Counted(std::atomic<int>& count) : m_count(count) {}
        ~Counted() override { ++m_count; }
        RequestKind GetType() const override { return RK_Poll; }
        std::atomic<int>& m_count;
    };
    constexpr int kEach = 2000;
    std::atomic<bool> done{false};
    // A plain int is enough, as only the popper writes it and the main thread reads it after the
    // join.
    int popped = 0;
    std::thread popper([&] {
        // done is set after both pushers have been joined, so once it is seen no push can follow
        // and an empty queue is final. Testing done alone could leave requests behind, and testing
        // IsEmpty alone could stop before the first push.
        while (!done || !queue.IsEmpty()) {
            // The popped request is a temporary that dies with the condition, so its deletion is
            // counted before popped goes up.
            if (queue.Pop())
                ++popped;
            else
                std::this_thread::yield();
        }
    });
    std::vector<std::thread> pushers;
    for (int t = 0; t < 2; ++t)
        pushers.emplace_back([&, t] {
            // The priorities cycle through 0, 1 and 2, with the second thread one step ahead of
            // the first.
            for (int i = 0; i < kEach; ++i)
                queue.Push(std::make_unique<Counted>(deletions), (i + t) % 3);
        });
    for (auto& pusher : pushers)
        pusher.join();
    done = true;
    popper.join();
    EXPECT_EQ(popped, 2 * kEach);
    EXPECT_EQ(deletions.load(), 2 * kEach);
}

}  // namespace
