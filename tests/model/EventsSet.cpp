#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/EventInstance.h"
#include "model/UserImpl.h"

namespace {

EventInstance Instance(int32_t id, int64_t start, int64_t end, bool webLink = false)
{
    return EventInstance(id, webLink, TimeRange(CDateTime(start), CDateTime(end)));
}

// Answers from a bit mask and counts the questions.
class CMaskFlags : public IDefferedFlags {
public:
    explicit CMaskFlags(uint8_t bits) : m_bits(bits) {}
    bool GetFlag(int32_t flag) override
    {
        asked.push_back(flag);
        return (m_bits >> flag) & 1;
    }
    std::vector<int32_t> asked;

private:
    uint8_t m_bits;
};

// Data objects that report their destruction.
class CCountingSet : public CEventsSet {
public:
    class CData : public EventData {
    public:
        explicit CData(int& alive) : m_alive(alive) { ++m_alive; }
        ~CData() override { --m_alive; }

    private:
        int& m_alive;
    };
    std::unique_ptr<EventData> NewEventData() override { return std::make_unique<CData>(alive); }
    int alive = 0;
};

std::vector<EventInstance> Keys(const CEventsSet& set)
{
    std::vector<EventInstance> keys;
    for (const auto& entry : set.GetEvents())
        keys.push_back(entry.first);
    return keys;
}

TEST(EventsSetOrder, IdsCompareUnsignedAfterStartAndEnd)
{
    // A negative id is a large unsigned one: it sorts after positive ids.
    EXPECT_TRUE(Instance(7, 100, 200) < Instance(-1, 100, 200));
    EXPECT_FALSE(Instance(-1, 100, 200) < Instance(7, 100, 200));
    // Times stay signed.
    EXPECT_TRUE(Instance(1, -50, 0) < Instance(1, 10, 20));
    EXPECT_TRUE(Instance(1, 10, -5) < Instance(1, 10, 20));
}

TEST(EventsSetAdd, KeepsTheFirstOfTheSameInstanceAndAsksFlagsInOrder)
{
    CCountingSet set;
    CMaskFlags first(0x35);
    EXPECT_TRUE(set.AddEvent(Instance(3, 100, 200), first));
    EXPECT_EQ(first.asked, (std::vector<int32_t>{0, 1, 2, 3}));

    // Differs only in the web-link flag word: the same instance, flags not asked.
    CMaskFlags second(0x0F);
    EXPECT_FALSE(set.AddEvent(Instance(3, 100, 200, true), second));
    EXPECT_TRUE(second.asked.empty());
    uint8_t data = 0;
    ASSERT_TRUE(set.GetData(Instance(3, 100, 200), data));
    EXPECT_EQ(data, 0x05);
    EXPECT_EQ(set.GetEvents().begin()->first.hasWebLink, 0);

    // Same event and start, different ends: both kept, the shorter first.
    CMaskFlags all(0x0F);
    EXPECT_TRUE(set.AddEvent(Instance(3, 100, 150), all));
    EXPECT_EQ(Keys(set), (std::vector<EventInstance>{Instance(3, 100, 150), Instance(3, 100, 200)}));
    EXPECT_EQ(set.alive, 2);
}

TEST(EventsSetDelete, RemovesOnlyWhatIsHeldAndFreesItsData)
{
    CCountingSet set;
    CMaskFlags all(0x0F);
    set.AddEvent(Instance(1, 100, 200), all);
    set.AddEvent(Instance(2, 100, 200), all);

    set.DeleteEvent(Instance(1, 100, 201));
    set.DeleteEvent(Instance(9, 100, 200));
    EXPECT_EQ(set.GetCount(), 2u);

    set.DeleteEvent(Instance(1, 100, 200, true));  // the flag word does not count
    EXPECT_EQ(Keys(set), (std::vector<EventInstance>{Instance(2, 100, 200)}));
    EXPECT_EQ(set.alive, 1);
    EXPECT_EQ(set.FindInstanceData(Instance(1, 100, 200)), nullptr);
    EXPECT_NE(set.FindInstanceData(Instance(2, 100, 200)), nullptr);

    set.RemoveAll();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set.alive, 0);
}

TEST(EventsSetIDs, ListsAnEventOncePerInstanceInSetOrder)
{
    CCountingSet set;
    CMaskFlags all(0x0F);
    set.AddEvent(Instance(5, 300, 400), all);
    set.AddEvent(Instance(4, 200, 250), all);
    set.AddEvent(Instance(5, 100, 200), all);
    set.AddEvent(Instance(5, 500, 600), all);
    std::vector<uint32_t> ids{99};
    set.GetEventIDs(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{99, 5, 4, 5, 5}));
}

// Records the order of deletions that reach the overridable DeleteEvent.
class CDeleteRecordingSet : public CCountingSet {
public:
    void DeleteEvent(EventInstance instance) override
    {
        deleted.push_back(instance);
        CCountingSet::DeleteEvent(instance);
    }
    std::vector<EventInstance> deleted;
};

TEST(EventsSetDeleteIf, DeletesEveryMatchThroughDeleteEventInSetOrder)
{
    CDeleteRecordingSet set;
    EXPECT_EQ(set.DeleteEventsIf(CEventIdIsCondition(5)), 0);

    CMaskFlags all(0x0F);
    set.AddEvent(Instance(5, 300, 400), all);
    set.AddEvent(Instance(4, 200, 250), all);
    set.AddEvent(Instance(5, 100, 200), all);
    set.AddEvent(Instance(-5, 100, 200), all);
    EXPECT_EQ(set.DeleteEventsIf(CEventIdIsCondition(5)), 2);
    EXPECT_EQ(set.deleted, (std::vector<EventInstance>{Instance(5, 100, 200), Instance(5, 300, 400)}));
    EXPECT_EQ(Keys(set), (std::vector<EventInstance>{Instance(-5, 100, 200), Instance(4, 200, 250)}));
    EXPECT_EQ(set.alive, 2);
}

TEST(EventsSetWalk, ReceiversRewriteTheFlagByte)
{
    CCountingSet set;
    CMaskFlags none(0);
    set.AddEvent(Instance(1, 100, 200), none);
    class CSetHigh : public IEventInstancesSet::CEventsReceiver {
    public:
        void ReceiveEvent(const EventInstance&, uint8_t& data) override { data = 0x81; }
    } setHigh;
    set.WalkEvents(setHigh);
    EXPECT_EQ(set.FindInstanceData(Instance(1, 100, 200))->flags, 0x81);
}

// Enough instances to fill, split, empty and join many runs of the storage,
// added and removed in random order against a std::map of the same
// instances: the order (walked both ways), the lookups and the data objects'
// addresses must agree after every step of each phase.
TEST(EventsSetStorage, ManyRunsKeepOrderAndDataAddresses)
{
    CCountingSet set;
    std::map<EventInstance, CEventsSet::EventData*> reference;
    std::mt19937 random(7);
    std::vector<EventInstance> pool;
    for (int32_t i = 0; i < 3000; ++i) {
        // Few distinct times, so that equal starts and ends are common and
        // the id decides, negative ids included.
        const int64_t start = static_cast<int64_t>(random() % 40) * 60;
        const int64_t end = start + static_cast<int64_t>(random() % 3) * 60;
        pool.push_back(Instance(static_cast<int32_t>(random() % 200) - 100, start, end));
    }
    auto check = [&](const char* phase) {
        ASSERT_EQ(set.GetCount(), reference.size()) << phase;
        auto expected = reference.begin();
        for (auto it = set.GetEvents().begin(); it != set.GetEvents().end(); ++it, ++expected) {
            ASSERT_EQ(it->first, expected->first) << phase;
            ASSERT_EQ(it->second.get(), expected->second) << phase;
        }
        auto back = reference.rbegin();
        for (auto it = set.GetEvents().end(); it != set.GetEvents().begin(); ++back) {
            --it;
            ASSERT_EQ(it->first, back->first) << phase;
        }
        EXPECT_EQ(set.alive, static_cast<int>(reference.size())) << phase;
    };
    CMaskFlags all(0x0F);
    for (size_t i = 0; i < pool.size(); ++i) {
        const bool added = set.AddEvent(pool[i], all);
        ASSERT_EQ(added, reference.count(pool[i]) == 0);
        if (added)
            reference[pool[i]] = set.FindInstanceData(pool[i]);
        if (i % 500 == 499)
            check("adding");
    }
    std::shuffle(pool.begin(), pool.end(), random);
    for (size_t i = 0; i < pool.size(); ++i) {
        set.DeleteEvent(pool[i]);
        reference.erase(pool[i]);
        ASSERT_EQ(set.FindInstanceData(pool[i]), nullptr);
        if (i % 250 == 249)
            check("deleting");
    }
    EXPECT_TRUE(set.GetEvents().empty());
    EXPECT_EQ(set.alive, 0);
}

}  // namespace
