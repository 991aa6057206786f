// Byte archive: the sequential little-endian byte sink or source that object
// streams (model/QDStream.h) read from and write to, over a growable memory
// buffer or over a file.
//
// An archive is either loading (read) or storing (written), fixed at
// construction. Every read is exact: asking for more bytes than remain throws
// ArchiveError(endOfFile) and consumes nothing. Bytes come from servers, the
// clipboard and files that any program can write, so readers that take a
// length from the data check it with Require() before they allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// The one error type of archives and streams.
class ArchiveError : public std::runtime_error {
public:
    enum Cause {
        generic,    // I/O failure, no archive
        readOnly,   // write to a loading archive
        writeOnly,  // read from a storing archive
        endOfFile,  // fewer bytes remain than asked for
        badLength,  // a length read from the data is negative or out of range
        badIndex,   // a version or kind read from the data is not one the reader knows
    };

    ArchiveError(Cause cause, const std::string& what);
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};

class Archive {
public:
    enum Mode { load, store };

    explicit Archive(Mode mode) : m_mode(mode) {}
    virtual ~Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // Reads exactly n bytes, or throws without consuming any.
    void Read(void* buffer, size_t n);
    void Write(const void* buffer, size_t n);
    // Bytes left to read (loading archives).
    uint64_t Remaining() const;
    // Throws endOfFile unless at least n bytes remain to be read.
    void Require(uint64_t n) const;
    virtual void Flush() {}

protected:
    virtual uint64_t DoRemaining() const = 0;
    virtual void DoRead(void* buffer, size_t n) = 0;  // n <= DoRemaining()
    virtual void DoWrite(const void* buffer, size_t n) = 0;

private:
    void CheckLoading() const;
    Mode m_mode;
};

// Over bytes in memory: a loading archive reads a copy of the given bytes, a
// storing archive appends to a buffer that grows as needed.
class MemoryArchive : public Archive {
public:
    MemoryArchive();  // storing
    explicit MemoryArchive(std::vector<uint8_t> bytes);  // loading
    MemoryArchive(const void* data, size_t size);         // loading

    const std::vector<uint8_t>& Buffer() const { return m_bytes; }
    std::vector<uint8_t> Detach();

protected:
    uint64_t DoRemaining() const override;
    void DoRead(void* buffer, size_t n) override;
    void DoWrite(const void* buffer, size_t n) override;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Over a file opened by path: loading reads it from the start, storing
// creates or truncates it. Remaining() is measured against the file's size.
class FileArchive : public Archive {
public:
    FileArchive(const std::string& path, Mode mode);
    ~FileArchive() override;

    void Flush() override;
    // Flushes and closes; throws generic when the bytes could not be written.
    void Close();

protected:
    uint64_t DoRemaining() const override;
    void DoRead(void* buffer, size_t n) override;
    void DoWrite(const void* buffer, size_t n) override;

private:
    void CheckOpen() const;
    std::string m_path;
    std::FILE* m_file = nullptr;
};
