/*
 * Waits for an event in short slices, painting between them, and lets OnTimeout decide whether an
 * elapsed limit ends the wait.
 */
#include "comm/ObjectWaiter.h"

#include <chrono>

#include "platform/Messages.h"

namespace {

// How long one wait lasts before pending paint is delivered again.
constexpr uint32_t kSliceMs = 5;

}  // namespace

bool CObjectWaiter::Wait(CSyncEvent& event, uint32_t milliseconds, uint32_t /*wakeMask*/)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (;;) {
        if (event.Wait(kSliceMs)) {
            OnSignaled();
            return true;
        }
        DeliverPendingPaint();
        if (milliseconds != CSyncEvent::kInfinite && Clock::now() - start >= std::chrono::milliseconds(milliseconds)) {
            if (OnTimeout())
                return false;
            // The limit starts anew: with 1000 ms, OnTimeout is asked about once a second.
            start = Clock::now();
        }
    }
}
