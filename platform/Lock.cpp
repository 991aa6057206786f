/*
 * Remembers in m_locked whether this object took the lock, so repeated calls lock or unlock once
 * and a null object is never touched.
 */
#include "platform/Lock.h"

CSingleLock::CSingleLock(CSyncObject* object, bool initialLock) : m_object(object)
{
    if (initialLock)
        Lock();
}

CSingleLock::~CSingleLock()
{
    Unlock();
}

bool CSingleLock::Lock()
{
    if (m_object == nullptr)
        return false;
    if (!m_locked) {
        m_object->Lock();
        m_locked = true;
    }
    return true;
}

bool CSingleLock::Unlock()
{
    if (m_locked) {
        m_object->Unlock();
        m_locked = false;
    }
    return true;
}
