/*
 * Checks the lock classes from outside: a helper thread tries to take the lock while the test
 * thread holds it or after it has let go, since a try on the holding thread could succeed through
 * reentrancy. The last test has four threads raise a plain counter under one lock and compares the
 * total.
 */
#include "platform/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// True when another thread can take the lock right now.
bool FreeForOthers(CSyncObject& object)
{
    bool taken = false;
    // The flag needs no atomic: only the helper writes it, and join orders that write before the
    // return below. A successful try is undone on the thread that made it, so the probe leaves the
    // lock as it found it.
    std::thread other([&] {
        taken = object.TryLock();
        if (taken)
            object.Unlock();
    });
    other.join();
    return taken;
}

TEST(Lock, ReentrantOnOneThread)
{
    CCriticalSection section;
    CScopedLock outer(section);
    {
        CScopedLock inner(section);
        EXPECT_FALSE(FreeForOthers(section));
    }
    EXPECT_FALSE(FreeForOthers(section));
}

TEST(Lock, ScopedLockReleasesAtScopeEnd)
{
    CMutex mutex;
    {
        CScopedLock lock(mutex);
        EXPECT_FALSE(FreeForOthers(mutex));
    }
    EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(Lock, SingleLockUnlocksOnceOnlyWhenLocked)
{
    CCriticalSection section;
    {
        CSingleLock lock(&section);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(FreeForOthers(section));
        lock.Lock();
        lock.Lock(); // already held: no second lock level
        EXPECT_TRUE(lock.IsLocked());
        lock.Unlock();
        EXPECT_TRUE(FreeForOthers(section));
        lock.Unlock(); // not held: must not unlock someone else's level
        // Left locked on purpose, so that the destructor has a level to release; the probe after
        // the scope sees whether it did.
        lock.Lock();
    }
    EXPECT_TRUE(FreeForOthers(section));
}

TEST(Lock, GuardsAcrossThreads)
{
    CCriticalSection section;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CScopedLock lock(section);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
