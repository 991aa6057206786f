/*
 * Checks that NextSequenceNumber counts up from 1 with neither gap nor repeat, first in one thread
 * and then in four at once.
 */
#include "model/SequenceNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(SequenceNumber, StartsAtOneAndNeverRepeatsAcrossThreads)
{
    // Holds only if nothing else in the process has drawn a number before.
    EXPECT_EQ(NextSequenceNumber(), 1u);
    EXPECT_EQ(NextSequenceNumber(), 2u);

    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::vector<uint32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(NextSequenceNumber());
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<uint32_t> all;
    for (const auto& list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t{kThreads * kEach});
    // 1 and 2 are gone, so the 20000 drawn sort to 3 through 20002.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], 3 + i);
}

} // namespace
