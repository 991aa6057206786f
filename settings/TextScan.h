// Reading "n , n , n" lists the way the stored texts were written by sscanf:
// blanks around the commas are allowed, a sign is optional, and digits beyond
// 32 bits wrap rather than overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads count comma-separated decimals into values. On success returns true
// and leaves pos just after the last digit read.
bool ScanCommaSeparated(std::string_view text, uint32_t* values, size_t count, size_t& pos);

// Skips blanks, then one comma; true when a comma was there.
bool ScanComma(std::string_view text, size_t& pos);
