// The checks a contact's texts pass before they are stored: none holds a
// character Windows-1252 lacks, each fits its cache column (which would
// otherwise cut it silently) and none holds a "<", which the server
// refuses. The editor's pages, Quick Add and Paste all check through here.
#pragma once

#include <cstddef>
#include <span>
#include <string>

struct ContactTextField {
    std::string name;   // as the user knows the field (its label)
    const std::string* text;
    // Most characters, as the message names it: bytes of Windows-1252, in
    // which the cache column and the server hold the text.
    size_t limit;
    // False for a stored text the user left as it was: it is kept as stored
    // and not checked at all (another client may have stored a longer text,
    // a "<", or an earlier build characters the code page lacks), so it never
    // blocks saving another change.
    bool typed = true;
};

// The code page (of typed texts) first, then lengths, then the "<" check, each in field
// order; the first fault's message, or empty when every text passes.
std::string CheckContactTexts(std::span<const ContactTextField> fields);
