// Owning reference to a domain object: holds one reference of the object (a
// class whose first base is CPersistentObject) and releases it when it lets go.
#pragma once

#include <utility>

template <class T>
class TAutoPtr {
public:
    TAutoPtr() = default;
    TAutoPtr(const TAutoPtr& other) : m_p(other.m_p)
    {
        if (m_p != nullptr)
            m_p->AddRef();
    }
    TAutoPtr(TAutoPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}

    virtual ~TAutoPtr()
    {
        if (m_p != nullptr) {
            T* p = std::exchange(m_p, nullptr);
            p->Release();
        }
    }

    // Takes over the caller's reference of p (typed gets of the data service
    // hand one over) and releases the object held before.
    void Reset(T* p = nullptr)
    {
        T* old = std::exchange(m_p, p);
        if (old != nullptr)
            old->Release();
    }

    // Shares p: adds a reference of its own. The new reference is taken before
    // the old one is dropped, so assigning the object already held is safe
    // even when this holds its last reference.
    TAutoPtr& operator=(T* p)
    {
        if (p != nullptr)
            p->AddRef();
        Reset(p);
        return *this;
    }
    TAutoPtr& operator=(const TAutoPtr& other) { return *this = other.m_p; }
    TAutoPtr& operator=(TAutoPtr&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_p, nullptr));
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }

private:
    T* m_p = nullptr;
};
