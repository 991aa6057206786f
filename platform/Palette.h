// LOGPALETTE: a logical colour palette of up to 256 entries, as the main window
// builds it from the label and settings colours.
#pragma once

#include <cstdint>

struct PALETTEENTRY {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

struct LOGPALETTE {
    uint16_t palVersion = 0x300;
    uint16_t palNumEntries = 0;
    PALETTEENTRY palPalEntry[256] = {};
};

// A palette being assembled from the colours in use keeps one entry free.
constexpr uint16_t kMaxAssembledPaletteEntries = 255;

// Appends the colour with flags 0; false when the palette holds it already or
// has kMaxAssembledPaletteEntries entries.
bool AddColorToPalette(uint8_t red, uint8_t green, uint8_t blue, LOGPALETTE& palette);
