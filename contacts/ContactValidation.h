// The checks a contact's texts pass before they are stored: each fits its
// cache column (which would otherwise cut it silently) and none holds a
// "<", which the server refuses. The editor's pages, Quick Add and Paste all
// check through here.
#pragma once

#include <cstddef>
#include <span>
#include <string>

struct ContactTextField {
    std::string name;   // as the user knows the field (its label)
    const std::string* text;
    size_t limit;       // most characters, as the message names it
    // Most UTF-8 bytes the cache column holds (its width less one); 0: the
    // same as limit. A text within limit but over this is refused with the
    // same message: accented letters take two bytes each.
    size_t maxBytes = 0;
};

// Characters (code points) of a UTF-8 text; a stray byte counts as one.
size_t Utf8Length(const std::string& text);

// Lengths first, then the "<" check, each in field order; the first fault's
// message, or empty when every text passes.
std::string CheckContactTexts(std::span<const ContactTextField> fields);
