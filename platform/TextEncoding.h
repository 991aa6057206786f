// Text at the program's edges. In memory texts are UTF-8; what leaves the
// program or rests in its files (the wire, the cache's text columns, saved
// views) is Windows-1252, as the server and the other clients of the platform
// hold and compare it. Both directions are converted here and nowhere else.
// Reading takes outside bytes as Windows-1252, always: an upper-case accented
// letter followed by a curly quote or "®" is valid UTF-8 too, so no guess
// is made. Only text the system hands over as UTF-8 (the clipboard's plain
// text) is read as UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// The UTF-8 form of Windows-1252 bytes.
std::string TextFromWindows1252(std::string_view bytes);
// Outside bytes as text: their Windows-1252 reading, whatever they look like.
std::string TextFromOutside(std::string_view bytes);
// Text the system hands over as UTF-8: valid UTF-8 as it stands, anything
// else (another program's bytes) read as Windows-1252.
std::string TextFromSystem(std::string_view bytes);

// The Windows-1252 bytes of a UTF-8 text; nothing when the text holds a
// character the code page lacks (FirstCharNotInWindows1252 names it).
std::optional<std::string> TextToWindows1252(std::string_view text);
// The bytes a text leaves the program as: its Windows-1252 bytes. A text
// holding a character the code page lacks can only come from an earlier
// build, which wrote UTF-8 everywhere (typing refuses such characters): it
// leaves as those UTF-8 bytes, whole, which are the bytes that build stored
// and sent (read back, they show as their Windows-1252 characters).
std::string TextForOutside(std::string_view text);
// The length in bytes of the longest start of a text whose outside form
// takes at most maxBytes bytes, never inside a character: field limits
// count the outside form's bytes.
size_t OutsideCutLength(std::string_view text, size_t maxBytes);
// The outside form of a text, cut to at most maxBytes bytes on a character
// boundary.
std::string TextForOutsideCut(std::string_view text, size_t maxBytes);

// The first character of a UTF-8 text that Windows-1252 lacks, if any.
std::optional<char32_t> FirstCharNotInWindows1252(std::string_view text);
// The bytes a UTF-8 text takes in Windows-1252: one a character. Field
// limits count these.
size_t Windows1252Length(std::string_view text);
