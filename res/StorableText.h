// Texts the user types or pastes must fit the code page the server and the
// other clients hold them in (Windows-1252): a character it lacks could be
// neither sent nor cached as they read it, so it is refused where it enters.
#pragma once

#include <string>
#include <string_view>

// The message refusing a text that holds a character Windows-1252 lacks,
// naming the first such character; empty when the text may be stored.
std::string UnstorableTextMessage(std::string_view text);
