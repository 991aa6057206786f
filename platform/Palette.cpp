/*
 * Appends a colour to a palette after a linear search for an equal one, comparing red, green and
 * blue but not the flags; the test for a full palette comes first.
 */
#include "platform/Palette.h"

bool AddColorToPalette(uint8_t red, uint8_t green, uint8_t blue, LOGPALETTE& palette)
{
    const int count = palette.palNumEntries < 256 ? palette.palNumEntries : 256;
    if (count >= kMaxAssembledPaletteEntries)
        return false;
    for (int i = 0; i < count; ++i) {
        const PALETTEENTRY& entry = palette.palPalEntry[i];
        if (entry.peRed == red && entry.peGreen == green && entry.peBlue == blue)
            return false;
    }
    palette.palPalEntry[count] = PALETTEENTRY{red, green, blue, 0};
    palette.palNumEntries = static_cast<uint16_t>(count + 1);
    return true;
}
