// The process-wide sequence counter (status-bar keys, request numbers).
#pragma once

#include <atomic>
#include <cstdint>

// The next value; the first is 1. Safe on any thread.
inline uint32_t NextSequenceNumber()
{
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
