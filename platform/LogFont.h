// LOGFONT: the description of a font as the settings store and the windows
// exchange it. The windows build their real fonts from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t LF_FACESIZE = 32;  // face name bytes, terminating null included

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
    char lfFaceName[LF_FACESIZE] = {};  // always null-terminated

    std::string_view FaceName() const;
    // A name that does not fit (LF_FACESIZE bytes or more) is cut to the
    // longest start that fits without splitting a UTF-8 character; returns
    // whether the whole name fit. Every face name stored goes through here.
    bool SetFaceName(std::string_view name);

    bool operator==(const LOGFONT& other) const;
};
