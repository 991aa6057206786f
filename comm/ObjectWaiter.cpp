#include "comm/ObjectWaiter.h"

#include <chrono>
#include <mutex>

#include "platform/Messages.h"

namespace {

std::mutex g_pumpLock;
MessagePumpOne g_pump;

bool PumpOne()
{
    MessagePumpOne pump;
    {
        std::lock_guard<std::mutex> guard(g_pumpLock);
        pump = g_pump;
    }
    if (pump)
        return pump();
    if (auto* queue = dynamic_cast<CMessageQueue*>(&GetMessageQueue()))
        return queue->PumpOne();
    return false;
}

// How long one wait lasts before the messages are looked at again.
constexpr uint32_t kSliceMs = 5;

}  // namespace

MessagePumpOne SetObjectWaiterPump(MessagePumpOne pump)
{
    std::lock_guard<std::mutex> guard(g_pumpLock);
    std::swap(g_pump, pump);
    return pump;
}

bool CObjectWaiter::Wait(CSyncEvent& event, uint32_t milliseconds, uint32_t /*wakeMask*/)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (;;) {
        if (event.Wait(kSliceMs)) {
            OnSignaled();
            return true;
        }
        while (PumpOne()) {
            if (event.TryConsume()) {
                OnSignaled();
                return true;
            }
        }
        if (milliseconds != CSyncEvent::kInfinite && Clock::now() - start >= std::chrono::milliseconds(milliseconds)) {
            if (OnTimeout())
                return false;
            start = Clock::now();
        }
    }
}
