// PartitionPoint: a binary search whose cost does not depend on how
// predictable the keys are.
#pragma once

#include <cstddef>

// The first of the n items at base for which before(item) is false (they
// are partitioned: true ones first). The halving takes a conditional move,
// not a branch, so no search pays for mispredicted comparisons.
template <typename T, typename Before>
T* PartitionPoint(T* base, size_t n, Before before)
{
    if (n == 0)
        return base;
    while (n > 1) {
        const size_t half = n / 2;
        base = before(base[half]) ? base + half : base;
        n -= half;
    }
    return base + (before(*base) ? 1 : 0);
}
