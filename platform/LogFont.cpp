// LOGFONT face name handling.
#include "platform/LogFont.h"

#include <algorithm>
#include <cstring>

#include "platform/TextEncoding.h"

std::string_view LOGFONT::FaceName() const
{
    return std::string_view(lfFaceName, ::strnlen(lfFaceName, kFaceNameBufferSize));
}

bool LOGFONT::SetFaceName(std::string_view name)
{
    // Clearing the whole buffer supplies the terminator for whatever length is copied below.
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), '\0');
    // Text from the first null on is dropped before measuring, so it does not make the result
    // false.
    name = name.substr(0, name.find('\0'));
    // The limit of 31 counts bytes of the outside form, while kept counts bytes of name.
    const size_t kept = OutsideCutLength(name, LF_FACESIZE - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(kept), lfFaceName);
    return kept == name.size();
}

bool LOGFONT::operator==(const LOGFONT& other) const
{
    // Names compare through FaceName, so bytes after the terminator do not matter.
    return lfHeight == other.lfHeight && lfWidth == other.lfWidth && lfEscapement == other.lfEscapement &&
           lfOrientation == other.lfOrientation && lfWeight == other.lfWeight && lfItalic == other.lfItalic &&
           lfUnderline == other.lfUnderline && lfStrikeOut == other.lfStrikeOut && lfCharSet == other.lfCharSet &&
           lfOutPrecision == other.lfOutPrecision && lfClipPrecision == other.lfClipPrecision &&
           lfQuality == other.lfQuality && lfPitchAndFamily == other.lfPitchAndFamily && FaceName() == other.FaceName();
}
