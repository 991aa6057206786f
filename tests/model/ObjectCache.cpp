/*
 * Exercises the cache's eviction choice, hit counting and reference handling with probe objects
 * that log their id when destroyed. Where the cache holds the only reference, a log entry shows
 * when and in what order it let an object go; where the test keeps a reference of its own, the
 * reference count is read as well. The log is declared before the cache in each test, because the
 * cache's destructor still destroys probes that write to it.
 */
#include "model/ObjectCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Appends its id to a log owned by the test when it is destroyed.
class CProbe : public CPersistentObject {
public:
    CProbe(uint32_t id, std::vector<uint32_t>& log) : m_id(id), m_log(log) {}
    ~CProbe() override { m_log.push_back(m_id); }

private:
    uint32_t m_id;
    std::vector<uint32_t>& m_log;
};

// Adds a new object under id and drops the creator's reference, so the cache
// holds the only one and an eviction shows in the log.
void AddOwned(CPersistentObjectCache& cache, uint32_t id, std::vector<uint32_t>& log)
{
    auto* object = new CProbe(id, log);
    cache.Add(id, object);
    // If Add took no reference, as happens for an id already present, this call destroys the
    // object at once.
    object->Release();
}

// A failing ASSERT_TRUE returns from this helper only; the calling test carries on.
void Hit(CPersistentObjectCache& cache, uint32_t id, int times)
{
    CPersistentObject* object = nullptr;
    for (int i = 0; i < times; ++i)
        ASSERT_TRUE(cache.Lookup(id, object));
}

struct EvictionCase {
    const char* name;
    std::vector<std::pair<uint32_t, int>> entries; // id, hits, in insertion order
    uint32_t added;
    uint32_t evicted;
};

TEST(ObjectCache, FullCacheEvictsFewestHitsSmallestIdOnTie)
{
    // In the first case 5 has three hits and 9 has one, so adding 7 evicts 9. In the last case the
    // new id 1 would tie with 5 at zero hits and win as the smaller id, so the victim must be
    // chosen among the old entries before the newcomer counts.
    const EvictionCase cases[] = {
        {"fewest hits", {{5, 3}, {9, 1}}, 7, 9},
        {"tie goes to smallest id", {{5, 1}, {9, 1}}, 7, 5},
        {"tie at zero, inserted out of order", {{9, 0}, {5, 0}}, 1, 5},
        {"smallest count among three", {{2, 4}, {4, 2}, {6, 3}}, 8, 4},
        {"new id smaller than all", {{5, 0}, {9, 2}}, 1, 5},
    };
    for (const EvictionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> log;
        // The capacity equals the number of entries, so filling evicts nothing and the next new id
        // evicts exactly one.
        CPersistentObjectCache cache(static_cast<uint32_t>(c.entries.size()));
        for (const auto& [id, hits] : c.entries) {
            AddOwned(cache, id, log);
            Hit(cache, id, hits);
        }
        AddOwned(cache, c.added, log);
        EXPECT_EQ(log, std::vector<uint32_t>{c.evicted});
        EXPECT_EQ(cache.GetCount(), c.entries.size());
        CPersistentObject* object = nullptr;
        EXPECT_FALSE(cache.Lookup(c.evicted, object));
        EXPECT_TRUE(cache.Lookup(c.added, object));
    }
}

TEST(ObjectCache, LookupCountsHitsAndAddsNoReference)
{
    std::vector<uint32_t> log;
    CPersistentObjectCache cache(4);
    auto* object = new CProbe(1, log);
    cache.Add(1, object);
    EXPECT_EQ(object->GetRefCount(), 2);

    CPersistentObject* found = nullptr;
    EXPECT_TRUE(cache.Lookup(1, found));
    EXPECT_EQ(found, object);
    // The pointer from Lookup is borrowed: the two references are still the creator's and the
    // cache's.
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(cache.GetHits(1), 1u);

    found = nullptr;
    EXPECT_FALSE(cache.Lookup(2, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(cache.GetHits(1), 1u);
    object->Release();
}

TEST(ObjectCache, AddingAPresentIdKeepsTheEntryAndTakesNoReference)
{
    std::vector<uint32_t> log;
    CPersistentObjectCache cache(4);
    AddOwned(cache, 1, log);
    Hit(cache, 1, 2);
    // The probe's own id, 100, differs from its cache key, 1, so the log tells which of the two
    // objects died.
    auto* other = new CProbe(100, log);
    cache.Add(1, other);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(cache.GetHits(1), 2u);
    CPersistentObject* found = nullptr;
    cache.Lookup(1, found);
    EXPECT_NE(found, other);
    other->Release();
    EXPECT_EQ(log, std::vector<uint32_t>{100});

    // A full cache makes no room for an id it already holds, not even by
    // evicting that id's own entry.
    log.clear();
    CPersistentObjectCache full(2);
    AddOwned(full, 1, log);
    AddOwned(full, 2, log);
    // Id 1 stays at zero hits, which makes it the victim if Add were to evict before checking for
    // the id.
    Hit(full, 2, 3);
    auto* again = new CProbe(101, log);
    full.Add(1, again);
    EXPECT_EQ(again->GetRefCount(), 1);
    EXPECT_EQ(full.GetCount(), 2u);
    full.Lookup(1, found);
    EXPECT_NE(found, again);
    again->Release();
    EXPECT_EQ(log, std::vector<uint32_t>{101});
}

TEST(ObjectCache, RemoveAndClearReleaseTheirObjects)
{
    std::vector<uint32_t> log;
    {
        CPersistentObjectCache cache(10);
        for (uint32_t id : {8u, 2u, 5u, 9u})
            AddOwned(cache, id, log);
        cache.Remove(7); // absent: nothing happens
        EXPECT_TRUE(log.empty());
        cache.Remove(5);
        EXPECT_EQ(log, std::vector<uint32_t>{5});
        cache.Clear();
        // Clear releases in ascending id order, 2, 8, 9, although the insertion order was 8, 2, 9.
        EXPECT_EQ(log, (std::vector<uint32_t>{5, 2, 8, 9}));
        EXPECT_EQ(cache.GetCount(), 0u);
        AddOwned(cache, 1, log);
    }
    // The destructor clears what is left.
    EXPECT_EQ(log, (std::vector<uint32_t>{5, 2, 8, 9, 1}));
}

TEST(ObjectCache, CapacityZeroMeansUnbounded)
{
    std::vector<uint32_t> log;
    CPersistentObjectCache cache(0);
    EXPECT_EQ(cache.GetCapacity(), CPersistentObjectCache::kUnboundedCapacity);
    for (uint32_t id = 1; id <= 1000; ++id)
        AddOwned(cache, id, log);
    EXPECT_EQ(cache.GetCount(), 1000u);
    EXPECT_TRUE(log.empty());
}

TEST(ObjectCache, EvictedObjectStillHeldElsewhereSurvives)
{
    std::vector<uint32_t> log;
    CPersistentObjectCache cache(1);
    auto* kept = new CProbe(1, log);
    cache.Add(1, kept);
    // With room for one, this evicts object 1: its count falls from 2 to 1 and the creator's
    // reference keeps it alive.
    AddOwned(cache, 2, log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
    EXPECT_EQ(log, std::vector<uint32_t>{1});
}

} // namespace
