// System values of the desktop, held until the windows supply real ones.
#include "platform/SystemInfo.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

// The table is built at compile time so that it can seed g_colors by constant initialisation.
// Index 25 has no entry and keeps the 0 it was initialised with.
constexpr std::array<COLORREF, SystemColorCount> kStandardColors = [] {
    std::array<COLORREF, SystemColorCount> colors{};
    auto set = [&](int index, uint8_t r, uint8_t g, uint8_t b) { colors[index] = MakeColorRef(r, g, b); };
    set(COLOR_SCROLLBAR, 200, 200, 200);
    set(COLOR_BACKGROUND, 0, 0, 0);
    set(COLOR_ACTIVECAPTION, 153, 180, 209);
    set(COLOR_INACTIVECAPTION, 191, 205, 219);
    set(COLOR_MENU, 240, 240, 240);
    set(COLOR_WINDOW, 255, 255, 255);
    set(COLOR_WINDOWFRAME, 100, 100, 100);
    set(COLOR_MENUTEXT, 0, 0, 0);
    set(COLOR_WINDOWTEXT, 0, 0, 0);
    set(COLOR_CAPTIONTEXT, 0, 0, 0);
    set(COLOR_ACTIVEBORDER, 180, 180, 180);
    set(COLOR_INACTIVEBORDER, 244, 247, 252);
    set(COLOR_APPWORKSPACE, 171, 171, 171);
    set(COLOR_HIGHLIGHT, 51, 153, 255);
    set(COLOR_HIGHLIGHTTEXT, 255, 255, 255);
    set(COLOR_BTNFACE, 240, 240, 240);
    set(COLOR_BTNSHADOW, 160, 160, 160);
    set(COLOR_GRAYTEXT, 109, 109, 109);
    set(COLOR_BTNTEXT, 0, 0, 0);
    set(COLOR_INACTIVECAPTIONTEXT, 67, 78, 84);
    set(COLOR_BTNHIGHLIGHT, 255, 255, 255);
    set(COLOR_3DDKSHADOW, 105, 105, 105);
    set(COLOR_3DLIGHT, 227, 227, 227);
    set(COLOR_INFOTEXT, 0, 0, 0);
    set(COLOR_INFOBK, 255, 255, 225);
    set(COLOR_HOTLIGHT, 0, 102, 204);
    set(COLOR_GRADIENTACTIVECAPTION, 185, 209, 234);
    set(COLOR_GRADIENTINACTIVECAPTION, 215, 228, 242);
    set(COLOR_MENUHILIGHT, 51, 153, 255);
    set(COLOR_MENUBAR, 240, 240, 240);
    return colors;
}();

// Constant-initialised so that settings registered by other globals can read them.
constinit std::mutex g_mutex;
// Read and written only under g_mutex.
constinit std::array<COLORREF, SystemColorCount> g_colors = kStandardColors;
// Each axis is its own atomic outside g_mutex, so a single read needs no lock, but the two are not
// changed as one step.
constinit std::atomic<int32_t> g_dpiX{96};
constinit std::atomic<int32_t> g_dpiY{96};

}  // namespace

COLORREF GetSysColor(int index)
{
    // 31 is the first index refused at the top. The 0 returned is also the value of real black
    // entries, so callers cannot tell the two apart.
    if (index < 0 || index >= SystemColorCount) return 0;
    std::lock_guard lock(g_mutex);
    return g_colors[index];
}

void SetSysColor(int index, COLORREF color)
{
    if (index < 0 || index >= SystemColorCount) return;
    std::lock_guard lock(g_mutex);
    g_colors[index] = color;
}

void ResetSysColors()
{
    // The whole table is copied under the lock, so no reader or writer gets in halfway.
    std::lock_guard lock(g_mutex);
    g_colors = kStandardColors;
}

int32_t ScreenLogPixelsX() { return g_dpiX; }
int32_t ScreenLogPixelsY() { return g_dpiY; }

void SetScreenLogPixels(int32_t x, int32_t y)
{
    // Each axis falls back to 96 by itself: (120, 0) gives 120 by 96.
    g_dpiX = x > 0 ? x : 96;
    g_dpiY = y > 0 ? y : 96;
}

LOGFONT StockSystemFont()
{
    LOGFONT font;
    font.lfHeight = 16;
    font.lfWeight = 700;
    font.lfPitchAndFamily = 34;
    font.SetFaceName("System");
    return font;
}
