// Auto-reset events in place of the Win32 event objects the worker and its
// server object signal each other with: a Set wakes one wait (or the next
// one to come) and is consumed by it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class CSyncEvent {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    CSyncEvent() = default;
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    void Set();
    void Reset();
    // Without consuming the signal.
    bool IsSet() const;
    // Consumes the signal when it is there; true then.
    bool TryConsume();
    // True when the event was signalled within milliseconds (kInfinite: no
    // limit); the signal is consumed.
    bool Wait(uint32_t milliseconds = kInfinite);

    // The index of the first signalled event of the list (its signal
    // consumed), waiting at most milliseconds; -1 on time-out.
    static int WaitForAny(std::initializer_list<CSyncEvent*> events, uint32_t milliseconds = kInfinite);

private:
    struct Waiter {
        std::mutex lock;
        std::condition_variable wake;
        bool woken = false;
    };
    void AddWaiter(const std::shared_ptr<Waiter>& waiter);
    void RemoveWaiter(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled = false;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};
