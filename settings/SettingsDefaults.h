// First-run labels and locations, and the settings colours of the window palette.
#pragma once

#include "platform/Palette.h"

// Appends each colour of ColorsSettings that the palette lacks (red, green and
// blue compared, flags not), up to 256 entries.
void AddColorsToPalette(LOGPALETTE& palette);
// Registers the seven default labels and the locations "Home" and "Office";
// a name already present keeps its value.
void AddDefaultLabels();
