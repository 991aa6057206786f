// Object stream: the binary form every domain object reads and writes for
// request and reply bodies, the clipboard and saved documents.
//
// Items follow one another with no header, alignment or padding:
//   16/32/64-bit integer  2/4/8 bytes, little-endian, two's complement
//   truth value           1 byte, written 0xFF or 0x00; any non-zero reads true
//   raw bytes             n bytes as they are (no length written)
// Blobs and strings add a 32-bit length (model/QDBlob.h, model/EString.h).
//
// Failures are ArchiveError (platform/Archive.h) and pass to the caller: a
// read past the end throws endOfFile, a read from a storing archive writeOnly,
// a write to a loading archive readOnly.
#pragma once

#include <cstdint>

#include "platform/Archive.h"

class IQDStream {
public:
    virtual ~IQDStream() = default;
    virtual bool IsValid() const = 0;
    virtual int32_t ReadLong() = 0;
    virtual int64_t ReadLongLong() = 0;
    virtual void Read(void* buffer, uint32_t length) = 0;
    virtual bool ReadBool() = 0;
    virtual int16_t ReadShort() = 0;
    virtual void WriteLongLong(int64_t value) = 0;
    virtual void WriteLong(int32_t value) = 0;
    virtual void Write(const void* buffer, uint32_t length) = 0;
    virtual void WriteBool(bool value) = 0;
    virtual void WriteShort(int16_t value) = 0;
    // Throws ArchiveError(endOfFile) unless at least n bytes remain to be read.
    // Readers call it with a length taken from the data before allocating.
    virtual void Require(uint64_t n) = 0;
};

class CQDStream : public IQDStream {
public:
    // The archive is not owned; its mode is the stream's direction.
    explicit CQDStream(Archive* archive) : m_archive(archive) {}

    bool IsValid() const override { return m_archive != nullptr; }
    int32_t ReadLong() override;
    int64_t ReadLongLong() override;
    void Read(void* buffer, uint32_t length) override;
    bool ReadBool() override;
    int16_t ReadShort() override;
    void WriteLongLong(int64_t value) override;
    void WriteLong(int32_t value) override;
    void Write(const void* buffer, uint32_t length) override;
    void WriteBool(bool value) override;
    void WriteShort(int16_t value) override;
    void Require(uint64_t n) override;

private:
    Archive& Ar() const;
    Archive* m_archive;
};
