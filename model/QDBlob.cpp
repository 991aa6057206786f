// Owned byte buffer.
#include "model/QDBlob.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "model/QDStream.h"

CQDBlob::CQDBlob(const CQDBlob& other) : IQDBlob(), IStreamable()
{
    // A source of size 0 that still holds an allocation is copied as one, and a source without
    // data leaves none; BlobsEqual tells the two apart.
    if (other.m_data)
        CopyIn(other.m_data, other.m_size);
}

CQDBlob& CQDBlob::operator=(const CQDBlob& other)
{
    if (this == &other)
        return *this;
    if (other.m_data)
        CopyIn(other.m_data, other.m_size);
    else
        Free();
    return *this;
}

// The source is left as after Free, so its destructor deletes a null pointer and the bytes keep
// one owner.
CQDBlob::CQDBlob(CQDBlob&& other) noexcept
    : m_size(std::exchange(other.m_size, 0)), m_data(std::exchange(other.m_data, nullptr))
{
}

CQDBlob& CQDBlob::operator=(CQDBlob&& other) noexcept
{
    // Without this test, Free would delete the very bytes about to be taken over.
    if (this != &other) {
        Free();
        m_size = std::exchange(other.m_size, 0);
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

CQDBlob::~CQDBlob()
{
    delete[] m_data;
}

void CQDBlob::Set(const void* data, int32_t size)
{
    CopyIn(data, size);
}

void CQDBlob::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

void CQDBlob::CopyIn(const void* data, int32_t size)
{
    if (size < 0)
        throw std::invalid_argument("blob size is negative");
    // Copy before freeing: data may point into the old bytes.
    auto* fresh = new uint8_t[static_cast<size_t>(size)];
    // Set with null and size 0 is valid: memcpy is skipped, since it may not be given a null
    // pointer even for no bytes.
    if (size > 0)
        std::memcpy(fresh, data, static_cast<size_t>(size));
    delete[] m_data;
    m_data = fresh;
    m_size = size;
}

void CQDBlob::Read(IQDStream& stream)
{
    // Emptied first, so that any throw below leaves no old bytes behind.
    Free();
    const int32_t n = stream.ReadLong();
    if (n < 0)
        throw ArchiveError(ArchiveError::badLength, "blob length is negative");
    if (n == 0)
        return;
    // The length comes from outside: make sure the bytes are there before
    // allocating for them.
    stream.Require(static_cast<uint64_t>(n));
    // Held here until the read succeeds; if it throws, the buffer is freed and the members still
    // describe an empty blob.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(n)]);
    stream.Read(bytes.get(), static_cast<uint32_t>(n));
    m_data = bytes.release();
    m_size = n;
}

void CQDBlob::Write(IQDStream& stream)
{
    stream.WriteLong(m_size);
    if (m_size != 0)
        stream.Write(m_data, static_cast<uint32_t>(m_size));
}

bool BlobsEqual(const IQDBlob& a, const IQDBlob& b)
{
    const int32_t sa = a.GetSize();
    const int32_t sb = b.GetSize();
    if (sa == sb && sa > 0)
        return std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(sa)) == 0;
    if (sa != 0 && sb != 0)
        return false;
    if (sa == 0 && sb == 0)
        return true;
    // Exactly one size is 0 here. No data against the single byte 0 is equal; after Set with size
    // 0 the pointer is not null, so the same comparison gives false.
    const IQDBlob& one = sa == 0 ? b : a;
    const IQDBlob& none = sa == 0 ? a : b;
    return none.GetData() == nullptr && one.GetSize() == 1 && one.GetData()[0] == 0;
}
