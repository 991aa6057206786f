// The event icons that the event drawers place in an event box: the
// process-wide masked bitmaps that the screen draws
// them from, each loaded on its first use.
#pragma once

#include <cstdint>

#include "platform/ui/Images.h"
#include "res/images/ImageIDs.h"

// The shared bitmap of one of the nine ids; nullptr for another id.
const CMaskedBitmap* EventIconBitmap(uint32_t id);
// Makes every icon load again on its next use (after the resources changed).
void ResetEventIconBitmaps();
