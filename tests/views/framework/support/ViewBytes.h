// Hand-written byte fixtures of the saved view files and the print settings
// record: a little-endian builder with the files' own items (flag bytes
// 0 or 1, texts in the archive's string form, name references, fonts).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/LogFont.h"

using ByteVector = std::vector<uint8_t>;

class ViewBytes {
public:
    ViewBytes& I16(int32_t v) { return Int(static_cast<uint64_t>(v), 2); }
    ViewBytes& I32(int64_t v) { return Int(static_cast<uint64_t>(v), 4); }
    ViewBytes& I64(int64_t v) { return Int(static_cast<uint64_t>(v), 8); }
    ViewBytes& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ViewBytes& Flag(bool v) { return U8(v ? 1 : 0); }
    ViewBytes& Flags(std::initializer_list<bool> values)
    {
        for (bool v : values)
            Flag(v);
        return *this;
    }
    ViewBytes& Double(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return Int(bits, 8);
    }
    ViewBytes& Raw(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The archive string form: a one-byte length below 255, else 0xFF and a
    // 16-bit length.
    ViewBytes& Str(const std::string& s)
    {
        if (s.size() < 255)
            U8(static_cast<uint8_t>(s.size()));
        else
            U8(0xFF).I16(static_cast<int32_t>(s.size()));
        return Raw(s);
    }
    ViewBytes& NameRef(const std::string& server, const std::string& name)
    {
        return I32(1).Str(server).Str(name);
    }
    ViewBytes& Font(const LOGFONT& f)
    {
        I32(f.lfHeight).I32(f.lfWidth).I32(f.lfEscapement).I32(f.lfOrientation).I32(f.lfWeight);
        U8(f.lfItalic).U8(f.lfUnderline).U8(f.lfStrikeOut).U8(f.lfCharSet);
        U8(f.lfOutPrecision).U8(f.lfClipPrecision).U8(f.lfQuality).U8(f.lfPitchAndFamily);
        return Str(std::string(f.FaceName()));
    }
    ViewBytes& Append(const ByteVector& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    operator const ByteVector&() const { return m_bytes; }
    const ByteVector& Get() const { return m_bytes; }

private:
    ViewBytes& Int(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    ByteVector m_bytes;
};

// A font with every member distinct, to see each land in its place.
inline LOGFONT SampleFont(const char* face, int32_t height)
{
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = 7;
    f.lfEscapement = 1;
    f.lfOrientation = 2;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 0;
    f.lfStrikeOut = 1;
    f.lfCharSet = 2;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 4;
    f.lfQuality = 5;
    f.lfPitchAndFamily = 0x22;
    f.SetFaceName(face);
    return f;
}
