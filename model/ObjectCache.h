// Bounded cache of domain objects by id, as kept by the schedule data service.
//
// Each entry holds one reference of its object and counts its look-ups; a full
// cache makes room by evicting the entry with the fewest hits (on a tie the
// smallest id). No lock of its own: the owner guards every call with the
// cache's mutex.
#pragma once

#include <cstdint>
#include <map>

#include "model/PersistentObject.h"

template <class Key, class Value>
class TCache {
public:
    virtual ~TCache() = default;
    virtual void Add(Key key, Value value) = 0;
    virtual bool Lookup(Key key, Value& value) = 0;
    virtual void Remove(Key key) = 0;
    virtual void Clear() = 0;
};

class CPersistentObjectCache : public TCache<uint32_t, CPersistentObject*> {
public:
    // Capacity 0: as many entries as the map was ever meant to take.
    static constexpr uint32_t kUnboundedCapacity = 357913941;

    explicit CPersistentObjectCache(uint32_t capacity = 0);
    ~CPersistentObjectCache() override;
    CPersistentObjectCache(const CPersistentObjectCache&) = delete;
    CPersistentObjectCache& operator=(const CPersistentObjectCache&) = delete;

    // Adds a reference of object under id, evicting first when full. When id is
    // already present the present entry stays and object is not taken.
    void Add(uint32_t id, CPersistentObject* object) override;
    // True and the object when present; counts a hit. Adds no reference.
    bool Lookup(uint32_t id, CPersistentObject*& object) override;
    void Remove(uint32_t id) override;
    // Releases every entry, in ascending id order.
    void Clear() override;

    uint32_t GetCapacity() const { return m_capacity; }
    size_t GetCount() const { return m_entries.size(); }
    // The hit count of id, 0 when absent (for diagnostics and tests).
    uint32_t GetHits(uint32_t id) const;

private:
    struct Entry {
        CPersistentObject* object;
        uint32_t hits;
    };

    std::map<uint32_t, Entry> m_entries;
    uint32_t m_capacity;
};
