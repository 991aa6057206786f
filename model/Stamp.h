// Created, changed and owner-change stamps (local seconds) as a person reads
// them. A stamp of 0 (the UTC epoch, which a writer that set none leaves)
// shows nothing.
#pragma once

#include <cstdint>
#include <string>

bool IsNoStamp(int64_t localSeconds);
// "<time>, <long date>"; empty for no stamp.
std::string FormatStamp(int64_t localSeconds);
