// Waits for an event on the window thread without freezing its windows:
// while it waits, the windows' pending repaints are delivered, and nothing
// else (no input, timer, message or handed call), so nothing can re-enter the
// code that waits. A worker that needs the window thread meanwhile (a
// question) must give up once it is told to stop (platform/Prompt.h).
#pragma once

#include <cstdint>

#include "comm/SyncEvent.h"

// Wake masks kept for the callers' sake; only paint is delivered.
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_ALLINPUT = 0x04FF;

class CObjectWaiter {
public:
    virtual ~CObjectWaiter() = default;

    // Waits for the event, delivering paint meanwhile. True when it was
    // signalled (OnSignaled ran), false when OnTimeout ended the wait.
    bool Wait(CSyncEvent& event, uint32_t milliseconds = CSyncEvent::kInfinite, uint32_t wakeMask = QS_PAINT);

    // True stops waiting.
    virtual bool OnTimeout() { return true; }
    virtual void OnSignaled() {}
};
