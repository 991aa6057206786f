// The kill at a write, armed and disarmed while another thread writes to the
// cache, as the tests arm it while a worker may still be storing: each arming
// refuses that thread's next write and no other, and none once disarmed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cache/OLEDBImpl.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/WorkerFixture.h"

namespace {

TEST(KillAtWriteTest, ArmedAndDisarmedWhileAnotherThreadWrites)
{
    CTempCache cache;
    std::unique_ptr<INativeDB> store = OpenCacheStore(cache.Path(), CTempCache::kKey);
    auto& impl = static_cast<COLEDBImpl&>(*store);
    // Its table made first: a refused write would take that with it.
    store->AddLockToGiveBack("c-0", "TestServer");
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            try {
                store->AddLockToGiveBack("c-" + std::to_string(i % 8), "TestServer");
            } catch (const INativeDB::Cdb_error&) {
                ++refused;
            }
        }
    });
    constexpr int kRounds = 40;
    int armings = 0;
    for (; armings < kRounds; ++armings) {
        CKillAtWrite refuse(impl, 1, {}, CKillAtWrite::Mode::RefuseOne);
        const auto deadline = std::chrono::steady_clock::now() + DefaultWait();
        while (!refuse.Killed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (!refuse.Killed())
            break;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(armings, kRounds) << "a write went through while armed";
    EXPECT_EQ(refused.load(), armings);
}

}  // namespace
