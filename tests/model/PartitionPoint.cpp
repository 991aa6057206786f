#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "model/PartitionPoint.h"

// Every split point of every length up to nine, with repeated keys: the
// search must land on the first key not below the value, as lower_bound does.
TEST(PartitionPointTest, FindsTheFirstItemNotBeforeTheValue)
{
    for (size_t n = 0; n <= 9; ++n) {
        std::vector<int64_t> items;
        for (size_t i = 0; i < n; ++i)
            items.push_back(static_cast<int64_t>(i / 2) * 10);
        for (int64_t value = -5; value <= 50; value += 5) {
            const int64_t* found =
                PartitionPoint(items.data(), items.size(), [value](int64_t item) { return item < value; });
            size_t expected = 0;
            while (expected < n && items[expected] < value)
                ++expected;
            EXPECT_EQ(static_cast<size_t>(found - items.data()), expected) << "n " << n << ", value " << value;
        }
    }
}
