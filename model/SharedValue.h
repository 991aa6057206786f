// A plain value that one thread may set while another reads it (a field a
// worker stores on an object the user-interface thread holds). Copies and
// compares as the value.
#pragma once

#include <atomic>

template <class T>
class TSharedValue {
public:
    TSharedValue(T value = T()) : m_value(value) {}
    TSharedValue(const TSharedValue& other) : m_value(other) {}
    TSharedValue& operator=(const TSharedValue& other) { return *this = static_cast<T>(other); }
    TSharedValue& operator=(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator T() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};
