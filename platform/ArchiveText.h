// Texts in the archive's own string form, as saved documents keep them.
//
//   length < 255            1 byte length
//   length < 65534          0xFF, 16-bit length
//   otherwise               0xFF, 0xFFFF, 32-bit length
// then the characters, no terminator. A wide text is marked by 0xFF, 0xFFFE
// in front of such a length, which then counts UTF-16LE code units.
//
// Texts are written as their outside bytes (TextForOutside: Windows-1252)
// and read as Windows-1252 (TextFromOutside); a wide text is converted from
// UTF-16. Every length is checked against the bytes left before anything is
// allocated.
#pragma once

#include <string>
#include <string_view>

#include "platform/Archive.h"

std::string ReadArchiveText(Archive& archive);
void WriteArchiveText(Archive& archive, std::string_view text);
