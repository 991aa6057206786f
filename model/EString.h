// Streamable string used inside domain objects. Stream form: a signed 32-bit
// byte count, then the bytes without terminator (the form of a blob). Read
// text is taken as TextFromOutside takes it; written is TextForOutside's form.
#pragma once

#include <string>

#include "model/Streamable.h"

class CEString : public IStreamable {
public:
    CEString() = default;
    CEString(std::string text) : m_str(std::move(text)) {}

    const std::string& GetString() const { return m_str; }
    void SetString(std::string text) { m_str = std::move(text); }
    operator const std::string&() const { return m_str; }
    bool operator==(const CEString& other) const { return m_str == other.m_str; }

    // A stored count of 0 leaves the string as it was; a negative count or
    // one beyond the end of the stream throws ArchiveError.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

private:
    std::string m_str;
};

// Compares two fixed 255-byte text fields byte by byte as unsigned values,
// all 255 bytes, not stopping at a terminator: -1, 0 or 1.
int CompareFixedText255(const char (&a)[255], const char (&b)[255]);
