/*
 * Checks intrusive reference counting and the smart pointer built on it, using a probe that counts
 * its destructions. Objects start with one reference that belongs to their creator, and the last
 * Release destroys them. TAutoPtr can take over that reference through Reset or add one of its own
 * through assignment; the tests tell these apart by the count.
 */
#include "model/PersistentObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/AutoPtr.h"

namespace {

// Counts its destructions in a counter owned by the test.
class CPersistentProbe : public CPersistentObject {
public:
    explicit CPersistentProbe(int& destroyed) : m_destroyed(&destroyed) {}
    ~CPersistentProbe() override { ++*m_destroyed; }

private:
    // A pointer and not a reference, since a reference member would delete the copy assignment
    // that the copy test uses. Copies share the counter.
    int* m_destroyed;
};

TEST(PersistentObject, StartsWithOneReferenceAndDiesOnLastRelease)
{
    int destroyed = 0;
    auto* object = new CPersistentProbe(destroyed);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(PersistentObject, CopyIsANewObjectWithItsOwnReference)
{
    int destroyed = 0;
    auto* original = new CPersistentProbe(destroyed);
    original->AddRef();
    auto* copy = new CPersistentProbe(*original);
    EXPECT_EQ(copy->GetRefCount(), 1);
    *copy = *original;
    // Assignment copies the contents but leaves both counts alone: the target stays at 1, the
    // source at 2.
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(original->GetRefCount(), 2);
    copy->Release();
    original->Release();
    original->Release();
    EXPECT_EQ(destroyed, 2);
}

TEST(PersistentObject, CountIsExactUnderConcurrentUse)
{
    int destroyed = 0;
    auto* object = new CPersistentProbe(destroyed);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                // The creator's reference is held throughout, so the count cannot reach zero
                // between a thread's AddRef and Release.
                object->AddRef();
                object->Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(AutoPtr, ResetTakesOverTheCallersReference)
{
    int destroyed = 0;
    {
        TAutoPtr<CPersistentProbe> holder;
        auto* object = new CPersistentProbe(destroyed);
        holder.Reset(object);
        EXPECT_EQ(object->GetRefCount(), 1);
        EXPECT_EQ(holder.get(), object);

        auto* next = new CPersistentProbe(destroyed);
        holder.Reset(next);
        EXPECT_EQ(destroyed, 1); // the first one went with its only reference
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(AutoPtr, AssignmentSharesTheObject)
{
    int destroyed = 0;
    auto* object = new CPersistentProbe(destroyed);
    {
        TAutoPtr<CPersistentProbe> holder;
        holder = object;
        EXPECT_EQ(object->GetRefCount(), 2);
        TAutoPtr<CPersistentProbe> copy(holder);
        TAutoPtr<CPersistentProbe> other;
        other = copy;
        // The four are the creator, holder, copy and other. Moving passes copy's reference on, so
        // the count does not change.
        EXPECT_EQ(object->GetRefCount(), 4);
        TAutoPtr<CPersistentProbe> moved(std::move(copy));
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(object->GetRefCount(), 4);
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(AutoPtr, AssigningTheHeldObjectKeepsItAlive)
{
    int destroyed = 0;
    TAutoPtr<CPersistentProbe> holder;
    holder.Reset(new CPersistentProbe(destroyed)); // holder has the only reference
    CPersistentProbe* object = holder.get();
    // The holder has the only reference. Releasing the old pointer before adding a reference to
    // the new one would drop the count from 1 to 0 and destroy the object being assigned.
    holder = object;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(holder.get(), object);
    EXPECT_EQ(object->GetRefCount(), 1);

    TAutoPtr<CPersistentProbe>& alias = holder;
    // Through the alias, both copy and move assignment run with the holder as its own source.
    holder = alias;
    holder = std::move(alias);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
}

TEST(AutoPtr, AssigningNoneReleases)
{
    int destroyed = 0;
    TAutoPtr<CPersistentProbe> holder;
    holder.Reset(new CPersistentProbe(destroyed));
    holder = static_cast<CPersistentProbe*>(nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(holder.get(), nullptr);
}

} // namespace
