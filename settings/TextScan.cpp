/*
 * Scans separated decimals from left to right: each step moves the shared position past what it
 * accepted, and the first mismatch ends the scan.
 */
#include "settings/TextScan.h"

namespace {

void SkipBlanks(std::string_view text, size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
}

// The sign must touch its digits, and at least one digit is needed. Unsigned arithmetic wraps:
// "-1" gives 4294967295.
bool ScanNumber(std::string_view text, size_t& pos, uint32_t& value)
{
    SkipBlanks(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
    if (pos == start) return false;
    if (negative) value = 0u - value;
    return true;
}

}  // namespace

bool ScanComma(std::string_view text, size_t& pos)
{
    SkipBlanks(text, pos);
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    return true;
}

// After a failure, pos and the values already read stay changed, so use them only on success.
bool ScanCommaSeparated(std::string_view text, uint32_t* values, size_t count, size_t& pos)
{
    for (size_t n = 0; n < count; ++n) {
        if (n > 0 && !ScanComma(text, pos)) return false;
        if (!ScanNumber(text, pos, values[n])) return false;
    }
    return true;
}
