// Byte fixtures for the stream forms of domain objects: a little-endian
// builder for the expected bytes, and writing and reading objects through a
// memory archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/QDStream.h"
#include "platform/Archive.h"

using ByteVector = std::vector<uint8_t>;

class Bytes {
public:
    Bytes& I16(int16_t v) { return Int(static_cast<uint64_t>(static_cast<uint16_t>(v)), 2); }
    Bytes& I32(int64_t v) { return Int(static_cast<uint64_t>(v), 4); }
    Bytes& I64(int64_t v) { return Int(static_cast<uint64_t>(v), 8); }
    Bytes& Bool(bool v) { return U8(v ? 0xFF : 0x00); }
    Bytes& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    // The characters, no count or terminator.
    Bytes& Raw(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A counted text: int32 length, then the bytes.
    Bytes& Text(const std::string& s) { return I32(static_cast<int64_t>(s.size())).Raw(s); }
    // s followed by zero bytes up to width.
    Bytes& Fixed(const std::string& s, size_t width)
    {
        Raw(s);
        return Zeros(width - s.size());
    }
    Bytes& Zeros(size_t n)
    {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    Bytes& Append(const ByteVector& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    operator const ByteVector&() const { return m_bytes; }
    const ByteVector& Get() const { return m_bytes; }

private:
    Bytes& Int(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    ByteVector m_bytes;
};

template <class T>
ByteVector WriteToBytes(T& object)
{
    MemoryArchive ar;
    CQDStream stream(&ar);
    object.Write(stream);
    return ar.Detach();
}

template <class T>
ByteVector WriteExToBytes(T& object, int32_t mode)
{
    MemoryArchive ar;
    CQDStream stream(&ar);
    object.WriteEx(stream, mode);
    return ar.Detach();
}

// Reads object from bytes; returns the number of bytes left unread.
template <class T>
uint64_t ReadFromBytes(T& object, const ByteVector& bytes)
{
    MemoryArchive ar(bytes);
    CQDStream stream(&ar);
    object.Read(stream);
    return ar.Remaining();
}

// Every proper prefix of bytes must be refused with an ArchiveError.
inline void ExpectEveryPrefixRefused(const ByteVector& bytes, const std::function<void(IQDStream&)>& read)
{
    for (size_t n = 0; n < bytes.size(); ++n) {
        MemoryArchive ar(bytes.data(), n);
        CQDStream stream(&ar);
        EXPECT_THROW(read(stream), ArchiveError) << "prefix of " << n << " bytes";
    }
}
