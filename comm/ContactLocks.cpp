#include "comm/ContactLocks.h"

#include <chrono>

#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/WorkerHelpers.h"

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

void CContactLocks::SetServerName(const std::string& serverName)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_serverName = serverName;
}

void CContactLocks::WindowLocks(int32_t contactID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handedByWindow.erase(contactID);
    SetLockedContactID(contactID);
}

void CContactLocks::HandToWorker(int32_t contactID, const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handed[contactID] = uniqueID;
    m_handedByWindow.insert(contactID);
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
    // The window's edit ends after its change was handed over: the lock is
    // the worker's to give back, also when its change is over already (an
    // unlock now would be refused, or release a lock taken since by another
    // of our connections).
    if (windowsLock && m_handedByWindow.erase(contactID) != 0)
        return false;
    if (WorkerHolds(contactID))
        return false;
    ++m_unlocks[contactID];
    return true;
}

bool CContactLocks::BeginTouch(int32_t contactID)
{
    // A touch's unlock is one of the window's that gives back no edit lock.
    return BeginUnlock(contactID, false);
}

bool CContactLocks::ChangeUnderWay(int32_t contactID) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return WorkerHolds(contactID);
}

bool CContactLocks::WorkerHolds(int32_t contactID) const
{
    return m_handed.count(contactID) != 0 || m_changes.count(contactID) != 0;
}

void CContactLocks::EndUnlock(int32_t contactID, const std::string& uniqueID, bool answered)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Decrement(m_unlocks, contactID);
        if (!answered)
            m_giveBack[uniqueID] = contactID;
    }
    m_unlocked.notify_all();
    if (!answered)
        Keep({uniqueID});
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
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_giveBack[uniqueID] = contactID;
    }
    Keep({uniqueID});
}

void CContactLocks::ConnectionLost()
{
    std::vector<std::string> handed;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& [contactID, uniqueID] : m_handed) {
            m_giveBack[uniqueID] = contactID;
            handed.push_back(uniqueID);
        }
        m_handed.clear();
        m_giveBack.insert(m_unrecorded.begin(), m_unrecorded.end());
        m_unrecorded.clear();
    }
    Keep(handed);
}

std::vector<std::pair<int32_t, std::string>> CContactLocks::TakeGiveBacks(bool withKept)
{
    std::vector<std::pair<std::string, int32_t>> kept;
    if (withKept)
        for (const std::string& uniqueID : worker::Service().GetLocksToGiveBack(ServerName()))
            kept.emplace_back(uniqueID, worker::Service().GetContactIDByUniqueID(uniqueID));
    std::lock_guard<std::mutex> guard(m_mutex);
    m_giveBack.insert(kept.begin(), kept.end());
    std::vector<std::pair<int32_t, std::string>> taken;
    for (const auto& [uniqueID, contactID] : m_giveBack)
        taken.emplace_back(contactID, uniqueID);
    m_giveBack.clear();
    return taken;
}

void CContactLocks::Settle(const std::string& uniqueID)
{
    worker::Service().SettleLockToGiveBack(uniqueID, ServerName());
}

void CContactLocks::Granted(int32_t contactID, const std::string& uniqueID)
{
    if (Keep({uniqueID}).empty())
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_unrecorded[uniqueID] = contactID;
}

void CContactLocks::UnlockAnswered(const std::string& uniqueID)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_unrecorded.erase(uniqueID);
    }
    Settle(uniqueID);
}

std::vector<std::string> CContactLocks::Keep(const std::vector<std::string>& uniqueIDs)
{
    std::vector<std::string> refused;
    if (uniqueIDs.empty())
        return refused;
    const std::string serverName = ServerName();
    for (const std::string& uniqueID : uniqueIDs)
        if (!worker::Service().NoteLockToGiveBack(uniqueID, serverName))
            refused.push_back(uniqueID);
    return refused;
}

std::string CContactLocks::ServerName() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_serverName;
}
