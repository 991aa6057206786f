// Owned byte buffer and its stream form: a signed 32-bit length n, then n
// bytes (none when n is 0). An empty blob (size 0) may or may not hold an
// allocation: Set with size 0 leaves a zero-length one, Free and a read of
// length 0 leave none.
#pragma once

#include <cstdint>

#include "model/Streamable.h"

class IQDBlob {
public:
    virtual ~IQDBlob() = default;
    // Replaces the bytes by a copy of size bytes at data.
    virtual void Set(const void* data, int32_t size) = 0;
    virtual void Free() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual void CopyIn(const void* data, int32_t size) = 0;
    virtual int32_t GetSize() const = 0;
};

class CQDBlob : public IQDBlob, public IStreamable {
public:
    CQDBlob() = default;
    CQDBlob(const CQDBlob& other);
    CQDBlob& operator=(const CQDBlob& other);
    CQDBlob(CQDBlob&& other) noexcept;
    CQDBlob& operator=(CQDBlob&& other) noexcept;
    ~CQDBlob() override;

    void Set(const void* data, int32_t size) override;
    void Free() override;
    const uint8_t* GetData() const override { return m_data; }
    // A negative size throws std::invalid_argument. data may point into the
    // blob's own bytes.
    void CopyIn(const void* data, int32_t size) override;
    int32_t GetSize() const override { return m_size; }

    // Throws ArchiveError(badLength) for a negative length and endOfFile for
    // one beyond the end of the stream, before allocating; the blob is then
    // left without data.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

private:
    int32_t m_size = 0;
    uint8_t* m_data = nullptr;
};

// True when both hold the same bytes; two empty blobs are equal, and so are a
// blob without data and one holding the single byte 0 (a stored empty text).
bool BlobsEqual(const IQDBlob& a, const IQDBlob& b);
