// Who of this client holds a contact's lock on one server. The server gives
// the client one lock per contact, whichever of its connections asked: the
// contacts window's (on the system connection) and the worker's (on the
// request connection) are the same lock, so an unlock from either releases
// it for both. The book keeps an unlock from reaching the server while the
// other side still needs the lock:
//
// - A lock the window passes to the worker with a saved change is the
//   worker's until that change is answered; the window's unlock of the
//   contact meanwhile is not sent, and the worker gives the lock back after
//   its change unless the window has locked the contact again by then.
// - A change the worker sends waits for an unlock from the window that is
//   on its way, and the window's unlock waits for the worker's change.
// - Locks held when the connection was lost, or whose unlock got no answer,
//   may still be held on the server: they are given back after the next
//   connect, unless the window holds the contact locked again then.
// - Every lock the server grants is kept in the cache until an unlock of it
//   is answered, so that a later start gives back what this run could not
//   (it was killed, or lost the connection); a record goes once the server
//   has answered for the lock.
//
// The window's own lock is the contact id of GetLockedContactID
// (comm/CommThread.h); the book clears it where it decides.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CContactLocks {
public:
    // The server's name, under which the locks to give back are kept.
    void SetServerName(const std::string& serverName);

    // ---- window thread ----
    // The window is about to ask for the contact's lock: its own from now on
    // (GetLockedContactID).
    void WindowLocks(int32_t contactID);
    // The window's lock goes with the change about to be queued: the worker
    // holds it from now on, and the window none until it locks the contact
    // again.
    void HandToWorker(int32_t contactID, const std::string& uniqueID);
    // Before an unlock of the contact is sent from the window thread
    // (windowsLock: the window's edit lock, which is forgotten here): false
    // when the worker holds the lock, which then gives it back itself, or
    // when the window's edit lock went to the worker, which may have given
    // it back already; nothing is to be sent then.
    bool BeginUnlock(int32_t contactID, bool windowsLock);
    // After that unlock; one the server did not answer is given back after
    // the next connect.
    void EndUnlock(int32_t contactID, const std::string& uniqueID, bool answered);
    // Before the window thread locks a contact and at once unlocks it (the
    // server sees it touched): false when a change of the worker's holds the
    // lock or is about to take it. The touch is then left out: its lock could
    // land after the worker's unlock, and its unlock would be left to the
    // worker, so the server would keep the lock. True: the touch counts as an
    // unlock on its way, which a change waits for; EndUnlock ends it.
    bool BeginTouch(int32_t contactID);
    // Whether a change of the worker's holds the contact's lock or is about
    // to take it.
    bool ChangeUnderWay(int32_t contactID) const;

    // ---- worker ----
    // Before the worker asks for the lock of a change: waits while an unlock
    // from the window thread is on its way (until stopping says to give up).
    void BeginChange(int32_t contactID, const std::function<bool()>& stopping);
    // Whether the worker is to give the lock back after its change: it took
    // the lock (held) or the window handed it over. False ends the change.
    bool TakeOver(int32_t contactID, bool held);
    // True, and the change is over, when the window holds the contact locked
    // now: the lock stays for it. Otherwise the worker gives it back and
    // asks again (the window may have locked it while it was given back).
    bool LeaveToWindow(int32_t contactID);
    // The change is over.
    void EndChange(int32_t contactID);

    // ---- lost connections ----
    void KeepForGiveBack(int32_t contactID, const std::string& uniqueID);
    // The connection went with its queue: the locks handed to the worker
    // are given back after the next connect.
    void ConnectionLost();
    // The locks to give back now, with those an earlier run kept in the
    // cache (the list empties; the cache keeps them until Settle).
    std::vector<std::pair<int32_t, std::string>> TakeGiveBacks(bool withKept);
    // The server answered for a lock to give back: whatever became of it,
    // it is no longer this client's to give back.
    void Settle(const std::string& uniqueID);

    // ---- the server's answers, on either connection ----
    // The server granted the contact's lock: kept in the cache until an
    // unlock of it is answered.
    void Granted(int32_t contactID, const std::string& uniqueID);
    // The server answered an unlock of the contact, granted or refused: the
    // lock is not this client's now.
    void UnlockAnswered(const std::string& uniqueID);

private:
    // ChangeUnderWay, under the book's lock.
    bool WorkerHolds(int32_t contactID) const;
    // Keeps the locks in the cache (outside the book's lock); those the
    // cache's record cannot hold are returned (a lock to give back now is in
    // m_giveBack as well, and so given back in this run all the same).
    std::vector<std::string> Keep(const std::vector<std::string>& uniqueIDs);
    std::string ServerName() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_unlocked;
    std::string m_serverName;
    std::map<int32_t, std::string> m_handed;  // handed to the worker
    std::set<int32_t> m_handedByWindow;       // ... and not locked by the window since
    std::map<int32_t, int> m_changes;         // the worker's changes under way
    std::map<int32_t, int> m_unlocks;         // the window thread's unlocks on their way
    // By unique id: one no longer cached (id 0) is given back all the same.
    std::map<std::string, int32_t> m_giveBack;
    // Granted locks that the cache's record cannot hold: given back after a
    // lost connection in this run, as the cache would have them given back.
    std::map<std::string, int32_t> m_unrecorded;
};
