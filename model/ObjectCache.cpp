#include "model/ObjectCache.h"

#include <iterator>
#include <limits>

CPersistentObjectCache::CPersistentObjectCache(uint32_t capacity)
    : m_capacity(capacity == 0 ? kUnboundedCapacity : capacity)
{
}

CPersistentObjectCache::~CPersistentObjectCache()
{
    Clear();
}

void CPersistentObjectCache::Add(uint32_t id, CPersistentObject* object)
{
    if (object == nullptr || m_entries.contains(id))
        return;
    object->AddRef();

    CPersistentObject* evicted = nullptr;
    if (m_entries.size() >= m_capacity) {
        // Fewest hits wins; only a strictly smaller count replaces the
        // candidate, so the smallest id wins a tie. Starting from the first
        // entry (not from an impossible count) always finds one.
        auto victim = m_entries.begin();
        for (auto it = std::next(victim); it != m_entries.end(); ++it) {
            if (it->second.hits < victim->second.hits)
                victim = it;
        }
        evicted = victim->second.object;
        m_entries.erase(victim);
    }
    m_entries.emplace(id, Entry{object, 0});
    // Released last: the evicted object's destructor may reach back into
    // whatever owns this cache.
    if (evicted != nullptr)
        evicted->Release();
}

bool CPersistentObjectCache::Lookup(uint32_t id, CPersistentObject*& object)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    // Saturates: wrapping to 0 would make the most used entry the next victim.
    if (it->second.hits != std::numeric_limits<uint32_t>::max())
        ++it->second.hits;
    object = it->second.object;
    return true;
}

void CPersistentObjectCache::Remove(uint32_t id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    CPersistentObject* object = it->second.object;
    m_entries.erase(it);
    object->Release();
}

void CPersistentObjectCache::Clear()
{
    while (!m_entries.empty())
        Remove(m_entries.begin()->first);
}

uint32_t CPersistentObjectCache::GetHits(uint32_t id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? 0 : it->second.hits;
}
