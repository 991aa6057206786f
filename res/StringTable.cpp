#include "res/StringTable.h"

#include <unordered_map>

namespace {

// Append new texts anywhere; ids must stay unique (a test checks).
constexpr StringTableEntry kStrings[] = {
    {5, "Everyone"},
    {6, "Guest"},
    {33322, "An internal database error occured.\nReasons: object - %s, action - %s, object id - %u.\nDescription: %s."},
    {33326, "An internal database error occured.\nDescription: %s."},
};

const std::unordered_map<uint32_t, std::string_view>& Index()
{
    static const std::unordered_map<uint32_t, std::string_view> index = [] {
        std::unordered_map<uint32_t, std::string_view> map;
        for (const StringTableEntry& entry : kStrings)
            map.emplace(entry.id, entry.text);
        return map;
    }();
    return index;
}

} // namespace

std::optional<std::string_view> FindStringResource(uint32_t id)
{
    const auto& index = Index();
    const auto it = index.find(id);
    if (it == index.end())
        return std::nullopt;
    return it->second;
}

std::string LoadStringResource(uint32_t id)
{
    return std::string(FindStringResource(id).value_or(std::string_view()));
}

std::span<const StringTableEntry> StringTableEntries()
{
    return kStrings;
}
