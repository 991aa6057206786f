// Locks in place of the Win32 critical section, mutex and single-lock
// objects. Win32 locks are re-entrant, so every one of these is a
// std::recursive_mutex underneath.
#pragma once

#include <mutex>

// A lockable object; also BasicLockable, so std::lock_guard works on it.
class CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CCriticalSection : public CSyncObject {};

// In-process only: a named, cross-process lock is a lock file elsewhere.
class CMutex : public CSyncObject {};

// Locks a sync object on demand; unlocks on destruction when still locked.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, bool initialLock = false);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    // Waits without limit; a second Lock on a held lock does nothing.
    bool Lock();
    bool Unlock();
    bool IsLocked() const { return m_locked; }

private:
    CSyncObject* m_object;
    bool m_locked = false;
};

// Holds a sync object locked for the lifetime of a scope.
class CScopedLock {
public:
    explicit CScopedLock(CSyncObject& object) : m_lock(&object) { m_lock.Lock(); }
    ~CScopedLock() { m_lock.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CSingleLock m_lock;
};
