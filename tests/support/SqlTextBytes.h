// An SQL literal of a text column's exact bytes, for fixtures that store
// bytes a connection would not (an earlier build's UTF-8 beside
// Windows-1252).
#pragma once

#include <string>

inline std::string SqlTextBytes(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return "CAST(X'" + hex + "' AS TEXT)";
}
