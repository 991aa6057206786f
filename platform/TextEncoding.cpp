#include "platform/TextEncoding.h"

#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

bool IsValidUtf8(std::string_view bytes)
{
    size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == bytes.size())
        return true;
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const auto length = static_cast<int32_t>(bytes.size());
    auto i = static_cast<int32_t>(ascii);
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string TextFromWindows1252(std::string_view bytes)
{
    if (bytes.size() >= static_cast<size_t>(INT32_MAX))
        return std::string(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status), &ucnv_close);
    if (U_FAILURE(status))
        return std::string(bytes);
    // One byte is one UTF-16 unit.
    std::vector<UChar> units(bytes.size() + 1);
    const int32_t count = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::string(bytes);
    int32_t needed = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, units.data(), count, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::string(bytes);
    std::string text(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(text.data(), needed, &needed, units.data(), count, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return std::string(bytes);
    return text;
}

std::string TextFromOutside(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return TextFromWindows1252(bytes);
}
