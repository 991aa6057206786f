#include "model/PersistentObject.h"

#include <cassert>

int32_t CPersistentObject::AddRef()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CPersistentObject::Release()
{
    // acq_rel: the thread that deletes sees every write made under the other
    // references.
    const int32_t left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    assert(left >= 0 && "released more often than referenced");
    if (left == 0) {
        delete this;
        return 0;
    }
    // The count just reached, not a second read: another thread may have
    // released (and freed) the object meanwhile.
    return left;
}

int32_t CPersistentObject::GetRefCount() const
{
    return m_refCount.load(std::memory_order_relaxed);
}
