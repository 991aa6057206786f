// A test scrambler as wide as the application's: two hex digits of the
// length, then two a byte, and no text over 255 bytes.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

inline std::string HexScramble(const std::string& text)
{
    if (text.size() > 255)
        throw std::invalid_argument("text too long to scramble");
    if (text.empty())
        return {};
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(text.size()));
    std::string scrambled = pair;
    for (const char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        scrambled += pair;
    }
    return scrambled;
}

// Empty for a scrambled text cut short, as the application's.
inline std::string HexUnscramble(const std::string& scrambled)
{
    if (scrambled.size() < 2)
        return {};
    const size_t n = std::stoul(scrambled.substr(0, 2), nullptr, 16);
    if (scrambled.size() < 2 + 2 * n)
        return {};
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += static_cast<char>(std::stoul(scrambled.substr(2 + 2 * i, 2), nullptr, 16));
    return text;
}
