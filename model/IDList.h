// CIDList: an ordered list of 32-bit object ids (names of an event, members
// of a group, linked contacts). Duplicates are kept; the order is the order
// of appending.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

class CIDList : public std::vector<int32_t> {
public:
    CIDList() = default;
    CIDList(std::initializer_list<int32_t> ids) : std::vector<int32_t>(ids) {}

    void Add(int32_t id) { push_back(id); }
    // Appends every id of other, in order.
    void Append(const CIDList& other)
    {
        if (&other == this) {
            // Inserting a vector's own range into itself is undefined.
            const CIDList copy(other);
            insert(end(), copy.begin(), copy.end());
            return;
        }
        insert(end(), other.begin(), other.end());
    }
    bool Contains(int32_t id) const { return std::find(begin(), end(), id) != end(); }
    // Removes the first occurrence of id; false when absent.
    bool Remove(int32_t id)
    {
        const auto it = std::find(begin(), end(), id);
        if (it == end())
            return false;
        erase(it);
        return true;
    }
    int32_t GetCount() const { return static_cast<int32_t>(size()); }
};
