// New unique ids: random UUIDs from libuuid.
#pragma once

#include <string>

// A new UUID as its 36-character text, lower-case hexadecimal in groups of
// 8-4-4-4-12 separated by hyphens.
std::string NewUuidText();
