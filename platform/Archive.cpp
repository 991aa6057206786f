// Byte archive over memory or a file.
#include "platform/Archive.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

ArchiveError::ArchiveError(Cause cause, const std::string& what)
    : std::runtime_error(what), m_cause(cause)
{
}

void Archive::CheckLoading() const
{
    if (!IsLoading())
        throw ArchiveError(ArchiveError::writeOnly, "archive: read from a storing archive");
}

void Archive::Read(void* buffer, size_t n)
{
    // An empty read returns before the mode check, so it passes on a storing archive too.
    if (n == 0)
        return;
    CheckLoading();
    // Must come before DoRead(): the memory version copies without a bounds check of its own, and
    // a short archive has to throw with its position unmoved.
    Require(n);
    DoRead(buffer, n);
}

void Archive::Write(const void* buffer, size_t n)
{
    if (n == 0)
        return;
    if (!IsStoring())
        throw ArchiveError(ArchiveError::readOnly, "archive: write to a loading archive");
    DoWrite(buffer, n);
}

uint64_t Archive::Remaining() const
{
    // Require() asks through here as well, so it also throws writeOnly on a storing archive.
    CheckLoading();
    return DoRemaining();
}

void Archive::Require(uint64_t n) const
{
    if (Remaining() < n)
        throw ArchiveError(ArchiveError::endOfFile, "archive: unexpected end of data");
}

MemoryArchive::MemoryArchive() : Archive(store) {}

MemoryArchive::MemoryArchive(std::vector<uint8_t> bytes) : Archive(load), m_bytes(std::move(bytes)) {}

MemoryArchive::MemoryArchive(const void* data, size_t size)
    : Archive(load),
      m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{
}

std::vector<uint8_t> MemoryArchive::Detach()
{
    // The bytes are moved out, not copied. A position left above zero would make the size minus
    // the position wrap around in DoRemaining().
    m_pos = 0;
    return std::move(m_bytes);
}

uint64_t MemoryArchive::DoRemaining() const
{
    // Cannot go below zero, as m_pos grows only by amounts that Read() has checked.
    return m_bytes.size() - m_pos;
}

void MemoryArchive::DoRead(void* buffer, size_t n)
{
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
}

void MemoryArchive::DoWrite(const void* buffer, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    m_bytes.insert(m_bytes.end(), p, p + n);
}

FileArchive::FileArchive(const std::string& path, Mode mode) : Archive(mode), m_path(path)
{
    m_file = std::fopen(path.c_str(), mode == load ? "rb" : "wb");
    if (!m_file)
        throw ArchiveError(ArchiveError::generic,
                           "archive: cannot open " + path + ": " + std::strerror(errno));
}

// A failure of this last flush goes unreported, so a caller that must know whether its bytes were
// stored calls Close() first.
FileArchive::~FileArchive()
{
    if (m_file)
        std::fclose(m_file);
}

void FileArchive::CheckOpen() const
{
    if (!m_file)
        throw ArchiveError(ArchiveError::generic, "archive: " + m_path + " is closed");
}

void FileArchive::Flush()
{
    CheckOpen();
    if (IsStoring() && std::fflush(m_file) != 0)
        throw ArchiveError(ArchiveError::generic,
                           "archive: cannot write " + m_path + ": " + std::strerror(errno));
}

void FileArchive::Close()
{
    if (!m_file)
        return;
    // The error mark has to be read before fclose(), which ends the stream's life. The pointer is
    // cleared before the throw so that the destructor does not close a second time, and a repeated
    // Close() returns at once.
    const bool failed = std::ferror(m_file) != 0;
    const bool closeFailed = std::fclose(m_file) != 0;
    m_file = nullptr;
    if (IsStoring() && (failed || closeFailed))
        throw ArchiveError(ArchiveError::generic, "archive: cannot write " + m_path);
}

uint64_t FileArchive::DoRemaining() const
{
    CheckOpen();
    struct stat st {};
    // ftell() counts what has been handed out, not what stdio has read ahead: 40 bytes read of a
    // 100-byte file leave 60. A file cut to less than the position gives 0 instead of a huge
    // unsigned number.
    const long pos = std::ftell(m_file);
    if (fstat(fileno(m_file), &st) != 0 || pos < 0)
        throw ArchiveError(ArchiveError::generic,
                           "archive: cannot read " + m_path + ": " + std::strerror(errno));
    return st.st_size > pos ? static_cast<uint64_t>(st.st_size - pos) : 0;
}

// Needs no CheckOpen(), since Read() has already passed through DoRemaining(), which makes that
// check.
void FileArchive::DoRead(void* buffer, size_t n)
{
    // The file may have shrunk since Remaining() was asked.
    if (std::fread(buffer, 1, n, m_file) != n)
        throw ArchiveError(ArchiveError::endOfFile, "archive: unexpected end of " + m_path);
}

void FileArchive::DoWrite(const void* buffer, size_t n)
{
    CheckOpen();
    // Success may only mean that stdio has buffered the bytes; a full disk can show up as late as
    // Flush() or Close().
    if (std::fwrite(buffer, 1, n, m_file) != n)
        throw ArchiveError(ArchiveError::generic,
                           "archive: cannot write " + m_path + ": " + std::strerror(errno));
}
