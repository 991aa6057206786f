/*
 * Lets threads signal each other through a flag that the first successful wait clears. A wait on
 * one event sleeps on that event's condition variable; a wait on several registers one shared
 * waiter with each of them. A set raises the flag before waking both kinds, and a woken thread
 * must still win the flag under the event's lock.
 */
#include "comm/SyncEvent.h"

#include <algorithm>

void CSyncEvent::Set()
{
    // Copied so that no waiter's lock is taken while m_lock is held; the shared pointers keep a
    // waiter alive if its wait ends meanwhile.
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signalled = true;
        waiters = m_waiters;
    }
    m_changed.notify_all();
    for (const auto& waiter : waiters) {
        std::lock_guard<std::mutex> guard(waiter->lock);
        waiter->woken = true;
        waiter->wake.notify_all();
    }
}

void CSyncEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = false;
}

bool CSyncEvent::IsSet() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_signalled;
}

bool CSyncEvent::TryConsume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const bool was = m_signalled;
    m_signalled = false;
    return was;
}

bool CSyncEvent::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (milliseconds == kInfinite)
        m_changed.wait(guard, [this] { return m_signalled; });
    else if (!m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

void CSyncEvent::AddWaiter(const std::shared_ptr<Waiter>& waiter)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiters.push_back(waiter);
}

void CSyncEvent::RemoveWaiter(const std::shared_ptr<Waiter>& waiter)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

int CSyncEvent::WaitForAny(std::initializer_list<CSyncEvent*> events, uint32_t milliseconds)
{
    auto waiter = std::make_shared<Waiter>();
    // Registered before the first test: a Set between test and sleep leaves woken true, so the
    // sleep is skipped.
    for (CSyncEvent* event : events)
        event->AddWaiter(waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int found = -1;
    for (;;) {
        int index = 0;
        // List order decides: with events 0 and 2 both set, 0 is returned and 2 stays signalled.
        for (CSyncEvent* event : events) {
            if (event->TryConsume()) {
                found = index;
                break;
            }
            ++index;
        }
        if (found >= 0)
            break;
        std::unique_lock<std::mutex> guard(waiter->lock);
        if (!waiter->woken) {
            if (milliseconds == kInfinite)
                waiter->wake.wait(guard, [&] { return waiter->woken; });
            else if (!waiter->wake.wait_until(guard, deadline, [&] { return waiter->woken; }))
                break;
        }
        // Cleared before the events are tested again, so a later Set raises it anew. If another
        // thread took the signal, the loop sleeps on towards the same deadline.
        waiter->woken = false;
    }
    for (CSyncEvent* event : events)
        event->RemoveWaiter(waiter);
    return found;
}
