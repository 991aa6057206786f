// Waits for an event on the user-interface thread without freezing it: the
// thread's messages are delivered while it waits.
#pragma once

#include <cstdint>
#include <functional>

#include "comm/SyncEvent.h"

// Delivers one pending message of the calling thread; false when none was
// pending. The window layer installs one over its event loop; by default the
// process's CMessageQueue is pumped when that is the queue in use.
using MessagePumpOne = std::function<bool()>;
// Returns the pump installed before.
MessagePumpOne SetObjectWaiterPump(MessagePumpOne pump);

// Wake masks kept for the callers' sake; every message wakes the waiter.
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_ALLINPUT = 0x04FF;

class CObjectWaiter {
public:
    virtual ~CObjectWaiter() = default;

    // Waits for the event, delivering messages meanwhile; after each
    // delivered message the event is tested again. True when it was
    // signalled (OnSignaled ran), false when OnTimeout ended the wait.
    bool Wait(CSyncEvent& event, uint32_t milliseconds = CSyncEvent::kInfinite, uint32_t wakeMask = QS_PAINT);

    // True stops waiting.
    virtual bool OnTimeout() { return true; }
    virtual void OnSignaled() {}
};
