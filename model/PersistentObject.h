// Reference-counted base of every domain object.
//
// Objects live on the heap and are shared between the user-interface thread
// and the communication workers; the count is atomic and the last Release may
// destroy the object on either thread. Nothing else of an object is guarded.
#pragma once

#include <atomic>
#include <cstdint>

class CPersistentObject {
public:
    // A new object starts with one reference, which belongs to its creator.
    CPersistentObject() { AddRef(); }
    // A copy is a new object: it starts with its own single reference.
    CPersistentObject(const CPersistentObject&) : CPersistentObject() {}
    // Assigning the contents of an object leaves its holders as they are.
    CPersistentObject& operator=(const CPersistentObject&) { return *this; }

    virtual ~CPersistentObject() = default;

    // Drops one reference; at 0 the object deletes itself. Returns the count
    // left (0 once the object is gone).
    virtual int32_t Release();
    // Returns the new count.
    virtual int32_t AddRef();
    virtual int32_t GetRefCount() const;

private:
    std::atomic<int32_t> m_refCount{0};
};
