// LOGFONT face name handling.
#include "platform/LogFont.h"

#include <algorithm>
#include <cstring>

std::string_view LOGFONT::FaceName() const
{
    return std::string_view(lfFaceName, ::strnlen(lfFaceName, LF_FACESIZE));
}

bool LOGFONT::SetFaceName(std::string_view name)
{
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), '\0');
    name = name.substr(0, name.find('\0'));
    if (name.size() < LF_FACESIZE) {
        std::copy(name.begin(), name.end(), lfFaceName);
        return true;
    }
    // Keep what fits, backing off over a character the cut would split.
    size_t n = LF_FACESIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), lfFaceName);
    return false;
}

bool LOGFONT::operator==(const LOGFONT& other) const
{
    return lfHeight == other.lfHeight && lfWidth == other.lfWidth && lfEscapement == other.lfEscapement &&
           lfOrientation == other.lfOrientation && lfWeight == other.lfWeight && lfItalic == other.lfItalic &&
           lfUnderline == other.lfUnderline && lfStrikeOut == other.lfStrikeOut && lfCharSet == other.lfCharSet &&
           lfOutPrecision == other.lfOutPrecision && lfClipPrecision == other.lfClipPrecision &&
           lfQuality == other.lfQuality && lfPitchAndFamily == other.lfPitchAndFamily && FaceName() == other.FaceName();
}
