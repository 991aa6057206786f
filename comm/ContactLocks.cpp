#include "comm/ContactLocks.h"

#include <chrono>

#include "comm/CommThread.h"

namespace {

// How often a worker waiting for the window's unlock looks whether it is
// told to stop, and how long it waits at most (the unlock is one exchange,
// which its own time-out ends).
constexpr auto kStopCheck = std::chrono::milliseconds(50);
constexpr auto kLongestUnlock = std::chrono::seconds(60);

void Decrement(std::map<int32_t, int>& counts, int32_t contactID)
{
    const auto it = counts.find(contactID);
    if (it != counts.end() && --it->second <= 0)
        counts.erase(it);
}

}  // namespace

void CContactLocks::HandToWorker(int32_t contactID, const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handed[contactID] = uniqueID;
    if (GetLockedContactID() == contactID)
        SetLockedContactID(0);
}

bool CContactLocks::BeginUnlock(int32_t contactID, bool windowsLock)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Cleared under the book's lock: the worker deciding whether the window
    // keeps the lock sees either the window's lock or this unlock's deferral.
    if (windowsLock && GetLockedContactID() == contactID)
        SetLockedContactID(0);
    if (m_handed.count(contactID) != 0 || m_changes.count(contactID) != 0)
        return false;
    ++m_unlocks[contactID];
    return true;
}

void CContactLocks::EndUnlock(int32_t contactID, const std::string& uniqueID, bool answered)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Decrement(m_unlocks, contactID);
        if (!answered)
            m_giveBack[contactID] = uniqueID;
    }
    m_unlocked.notify_all();
}

void CContactLocks::BeginChange(int32_t contactID, const std::function<bool()>& stopping)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    ++m_changes[contactID];
    const auto until = std::chrono::steady_clock::now() + kLongestUnlock;
    while (m_unlocks.count(contactID) != 0 && !stopping() && std::chrono::steady_clock::now() < until)
        m_unlocked.wait_for(guard, kStopCheck);
}

bool CContactLocks::TakeOver(int32_t contactID, bool held)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const bool handed = m_handed.erase(contactID) != 0;
    if (held || handed)
        return true;
    Decrement(m_changes, contactID);
    return false;
}

bool CContactLocks::LeaveToWindow(int32_t contactID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // 0: a contact no longer cached, which the window cannot hold.
    if (contactID == 0 || GetLockedContactID() != contactID)
        return false;
    Decrement(m_changes, contactID);
    return true;
}

void CContactLocks::EndChange(int32_t contactID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Decrement(m_changes, contactID);
}

void CContactLocks::KeepForGiveBack(int32_t contactID, const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_giveBack[contactID] = uniqueID;
}

void CContactLocks::ConnectionLost()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_giveBack.merge(m_handed);
    m_handed.clear();
}

std::vector<std::pair<int32_t, std::string>> CContactLocks::TakeGiveBacks()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::pair<int32_t, std::string>> taken(m_giveBack.begin(), m_giveBack.end());
    m_giveBack.clear();
    return taken;
}

bool CContactLocks::HasGiveBacks() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_giveBack.empty();
}
