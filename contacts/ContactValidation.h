// The checks a contact's texts pass before they are stored: each fits its
// cache column (which would otherwise cut it silently) and none holds a
// "<", which the server refuses.
#pragma once

#include <cstddef>
#include <span>
#include <string>

struct ContactTextField {
    std::string name;   // as the user knows the field (its label)
    const std::string* text;
    size_t limit;       // longest text in bytes
};

// Lengths first, then the "<" check, each in field order; the first fault's
// message, or empty when every text passes.
std::string CheckContactTexts(std::span<const ContactTextField> fields);
