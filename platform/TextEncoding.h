// Text that comes from outside the program: saved files, objects from the
// server (which other clients of the platform fill with Windows-1252 text),
// cache rows an older client wrote, the clipboard. The program keeps, sends
// and stores UTF-8; outside bytes that are not valid UTF-8 are taken as
// Windows-1252 and converted, here and nowhere else.
#pragma once

#include <string>
#include <string_view>

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// The UTF-8 form of Windows-1252 bytes.
std::string TextFromWindows1252(std::string_view bytes);
// Outside bytes as text: valid UTF-8 as it stands, anything else converted
// from Windows-1252.
std::string TextFromOutside(std::string_view bytes);
