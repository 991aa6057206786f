// System values that the core reads from the desktop: screen resolution,
// system colours and the stock system font. Until the windows supply the real
// values (Set...), they hold those of a standard Windows desktop: 96 dpi,
// black window text on white, and so on.
#pragma once

#include "platform/LogFont.h"

#include <cstdint>

// A colour as Windows keeps it: red in the low byte, then green, then blue.
using COLORREF = uint32_t;

constexpr COLORREF MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 | static_cast<COLORREF>(blue) << 16;
}
constexpr uint8_t ColorRed(COLORREF color) { return static_cast<uint8_t>(color); }
constexpr uint8_t ColorGreen(COLORREF color) { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t ColorBlue(COLORREF color) { return static_cast<uint8_t>(color >> 16); }

// System colour indices, numbered as GetSysColor numbers them.
enum SystemColor : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    SystemColorCount = 31
};

// The colour of a system colour index; 0 (black) for an index out of range.
COLORREF GetSysColor(int index);
// Replaces one system colour (ignored for an index out of range).
void SetSysColor(int index, COLORREF color);
// Puts every system colour back to its standard value.
void ResetSysColors();

// Pixels per logical inch of the screen (LOGPIXELSX, LOGPIXELSY).
int32_t ScreenLogPixelsX();
int32_t ScreenLogPixelsY();
void SetScreenLogPixels(int32_t x, int32_t y);

// The stock system font (SYSTEM_FONT): the fallback when a font cannot be made.
LOGFONT StockSystemFont();
