// The program's string table: message and label texts by numeric id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct StringTableEntry {
    uint32_t id;
    const char* text;
};

// The text with that id, or nullopt when the table has none.
std::optional<std::string_view> FindStringResource(uint32_t id);

// The text with that id; empty when the table has none.
std::string LoadStringResource(uint32_t id);

// Every entry, in table order.
std::span<const StringTableEntry> StringTableEntries();

// " None": the empty choice of the label and keyword lists.
constexpr uint32_t kNoneItemText = 33453;
