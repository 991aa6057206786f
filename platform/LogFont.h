// LOGFONT: the description of a font as the settings store and the windows
// exchange it. The windows build their real fonts from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Face name bytes in the code page the name is saved in, terminating null
// included: a face name holds at most LF_FACESIZE - 1 characters of it.
constexpr size_t LF_FACESIZE = 32;
// In memory the name is UTF-8, where such a character takes up to 3 bytes.
constexpr size_t kFaceNameBufferSize = 3 * (LF_FACESIZE - 1) + 1;

struct LOGFONT {
    int32_t lfHeight = 0;         // negative: character height in pixels
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;         // 400 normal, 700 bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[kFaceNameBufferSize] = {};  // always null-terminated

    std::string_view FaceName() const;
    // A name whose outside form (TextForOutside) does not fit in
    // LF_FACESIZE - 1 bytes is cut to the longest start that does, on a
    // character; returns whether the whole name fit. Every face name stored
    // goes through here.
    bool SetFaceName(std::string_view name);

    bool operator==(const LOGFONT& other) const;
};
