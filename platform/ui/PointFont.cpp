/*
 * Turns a size in tenths of a point into a negative lfHeight, which asks for character height
 * rather than cell height, and creates the font from it.
 */
#include "platform/ui/PointFont.h"

#include <cstdlib>

CFont CreatePointFont(int pointSizeTenths, const std::string& face, const CDC* dc)
{
    LOGFONT font;
    font.lfHeight = pointSizeTenths;
    font.lfWeight = 400;
    font.SetFaceName(face);
    return CreatePointFontIndirect(font, dc);
}

CFont CreatePointFontIndirect(const LOGFONT& font, const CDC* dc)
{
    LOGFONT made = font;
    if (dc == nullptr) {
        // 720 tenths make an inch: 120 at 96 dpi gives -16.
        made.lfHeight = -MulDiv(font.lfHeight, ScreenLogPixelsY(), 720);
    } else {
        // Device pixels of the size, then the context's logical units.
        POINT ends[2] = {{0, 0}, {0, MulDiv(font.lfHeight, dc->GetDeviceCaps(LOGPIXELSY), 720)}};
        dc->DPtoLP(ends, 2);
        // The difference cancels the origin; abs handles an upward y axis.
        made.lfHeight = -std::abs(ends[1].y - ends[0].y);
    }
    CFont result;
    result.CreateFontIndirect(made);
    return result;
}
