// The texts of the communication subsystem's status lines and messages, by
// their string-table ids. The program's string table wins where it holds the
// id; these are the texts when it does not.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "res/TextFormat.h"

std::string CommString(uint32_t id);
// The text with its placeholders filled.
std::string FormatCommString(uint32_t id, std::initializer_list<FormatArg> args);
// "Quendra", or "Scheduler" in embedded mode.
std::string DisplayName();
