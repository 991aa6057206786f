/*
 * Supplies the tests' common waiting time and stretches client time-outs to match it.
 */
#include "tests/support/TestWait.h"

#include <algorithm>
#include <cstdlib>

std::chrono::seconds TestWait()
{
    static const std::chrono::seconds wait = [] {
        const char* value = std::getenv("QUENDRA_TEST_WAIT_SECONDS");
        // Text without a leading number gives 0 and so falls back to 10.
        const long seconds = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
        return std::chrono::seconds(seconds > 0 ? seconds : 10);
    }();
    return wait;
}

uint32_t AsLongAsTheWaits(uint32_t timeoutSeconds)
{
    return std::max(timeoutSeconds, static_cast<uint32_t>(TestWait().count()));
}
