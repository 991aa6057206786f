// Object stream over a byte archive.
#include "model/QDStream.h"

#include <type_traits>

namespace {

template <typename T>
T LoadLE(const uint8_t* p)
{
    using U = std::make_unsigned_t<T>;
    U v = 0;
    // Goes from the highest byte down: for a 16-bit value stored as 34 12, v becomes 0x12, then
    // 0x1234. The result does not depend on the machine's byte order.
    for (size_t i = sizeof(T); i-- > 0;)
        v = static_cast<U>((v << 8) | p[i]);
    return static_cast<T>(v);
}

template <typename T>
void StoreLE(uint8_t* p, T value)
{
    // Shifted as unsigned, so negative values need no special case: -2 in 16 bits is 0xFFFE and is
    // stored as FE FF.
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i, v >>= 8)
        p[i] = static_cast<uint8_t>(v & 0xFF);
}

template <typename T>
T ReadLE(Archive& ar)
{
    uint8_t b[sizeof(T)];
    // A read past the end throws, so LoadLE never sees a partly filled buffer.
    ar.Read(b, sizeof b);
    return LoadLE<T>(b);
}

template <typename T>
void WriteLE(Archive& ar, T value)
{
    uint8_t b[sizeof(T)];
    StoreLE(b, value);
    ar.Write(b, sizeof b);
}

}  // namespace

Archive& CQDStream::Ar() const
{
    // Every operation fetches the archive through here, so a stream built on null throws when
    // first used, not when constructed; IsValid lets a caller ask beforehand.
    if (!m_archive)
        throw ArchiveError(ArchiveError::generic, "stream has no archive");
    return *m_archive;
}

int32_t CQDStream::ReadLong() { return ReadLE<int32_t>(Ar()); }
int64_t CQDStream::ReadLongLong() { return ReadLE<int64_t>(Ar()); }
int16_t CQDStream::ReadShort() { return ReadLE<int16_t>(Ar()); }
void CQDStream::WriteLongLong(int64_t value) { WriteLE(Ar(), value); }
void CQDStream::WriteLong(int32_t value) { WriteLE(Ar(), value); }
void CQDStream::WriteShort(int16_t value) { WriteLE(Ar(), value); }

void CQDStream::Read(void* buffer, uint32_t length)
{
    Ar().Read(buffer, length);
}

void CQDStream::Write(const void* buffer, uint32_t length)
{
    Ar().Write(buffer, length);
}

// Truth values go through the virtual raw operations so that a derived stream
// sees them too.
bool CQDStream::ReadBool()
{
    uint8_t b = 0;
    Read(&b, 1);
    return b != 0;
}

void CQDStream::WriteBool(bool value)
{
    const uint8_t b = value ? 0xFF : 0x00;
    Write(&b, 1);
}

void CQDStream::Require(uint64_t n)
{
    Ar().Require(n);
}
