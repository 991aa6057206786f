/*
 * Turns values into the protocol's bytes and back. The writer appends to a vector its caller owns,
 * and the reader walks a body it does not own, with every advance going through one bounds check.
 * Headers are handled on raw pointers instead, so their callers must supply buffers of the full
 * header size. A reply header is first parsed, then checked for the body length, and only then is
 * there a body to read.
 */
#include "comm/Wire.h"

#include <cstring>

#include "model/StreamText.h"
#include "platform/TextEncoding.h"

namespace {

// Shifts out the lowest byte first, whatever the host's byte order: 0x0102 with width 2 appends 02
// 01.
void PutLE(std::vector<uint8_t>& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Starts at the last byte, the most significant one, so 02 01 gives 0x0102. The caller must have
// made sure that width bytes are readable.
uint64_t GetLE(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void StoreInt32(uint8_t* out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

CBadReplyMark::CBadReplyMark(int32_t mark)
    : CBadReply("reply mark " + std::to_string(mark) + " instead of 10"), m_mark(mark)
{
}

CServerError::CServerError(int32_t code) : CProtocolError("server error " + std::to_string(code)), m_code(code) {}

namespace wire {

CWireWriter& CWireWriter::Byte(uint8_t value)
{
    m_out.push_back(value);
    return *this;
}

CWireWriter& CWireWriter::Int16(int16_t value)
{
    PutLE(m_out, static_cast<uint16_t>(value), 2);
    return *this;
}

CWireWriter& CWireWriter::Int32(int32_t value)
{
    PutLE(m_out, static_cast<uint32_t>(value), 4);
    return *this;
}

CWireWriter& CWireWriter::Int64(int64_t value)
{
    PutLE(m_out, static_cast<uint64_t>(value), 8);
    return *this;
}

CWireWriter& CWireWriter::ShortText(const std::string& text)
{
    // Cut before the length is written, so the size fits the single length byte and matches the
    // bytes that follow.
    const std::string bytes = TextForOutsideCut(text, kMaxShortText);
    Byte(static_cast<uint8_t>(bytes.size()));
    return Raw(bytes.data(), bytes.size());
}

CWireWriter& CWireWriter::LongText(const std::string& text)
{
    // Converted first because the length counts outside bytes, which can be fewer than the bytes
    // held in memory.
    const std::string bytes = TextForOutside(text);
    Int32(static_cast<int32_t>(bytes.size()));
    return Raw(bytes.data(), bytes.size());
}

CWireWriter& CWireWriter::Time(const CDateTime& local)
{
    return Int64(LocalToUtcSeconds(local.value));
}

CWireWriter& CWireWriter::Raw(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0)
        m_out.insert(m_out.end(), bytes, bytes + size);
    return *this;
}

CWireWriter& CWireWriter::Zeros(size_t count)
{
    m_out.insert(m_out.end(), count, 0);
    return *this;
}

CWireReader::CWireReader(std::span<const uint8_t> data, size_t offset) : m_data(data), m_pos(offset)
{
    // An offset equal to the size is allowed and leaves nothing to read. Refusing a larger one
    // keeps m_pos within the body, without which Remaining would wrap around.
    if (offset > data.size())
        throw CBadReply("reply body of " + std::to_string(data.size()) + " bytes ends before offset " +
                        std::to_string(offset));
}

const uint8_t* CWireReader::Take(size_t count)
{
    // Compared with what is left rather than by adding to m_pos, so a huge count cannot overflow.
    // With 10 bytes and position 8, taking 4 throws "2 bytes early at offset 8" and the position
    // stays.
    if (count > Remaining())
        throw CBadReply("reply body ends " + std::to_string(count - Remaining()) + " bytes early at offset " +
                        std::to_string(m_pos));
    const uint8_t* at = m_data.data() + m_pos;
    m_pos += count;
    return at;
}

uint8_t CWireReader::Byte() { return *Take(1); }
int16_t CWireReader::Int16() { return static_cast<int16_t>(GetLE(Take(2), 2)); }
int32_t CWireReader::Int32() { return static_cast<int32_t>(GetLE(Take(4), 4)); }
int64_t CWireReader::Int64() { return static_cast<int64_t>(GetLE(Take(8), 8)); }

std::string CWireReader::ShortText(size_t maxLength)
{
    const size_t length = Byte();
    const auto* text = reinterpret_cast<const char*>(Take(length));
    return TruncateText(TextFromOutside(std::string_view(text, length)), maxLength);
}

std::string CWireReader::LongText(size_t maxLength)
{
    const int32_t length = Int32();
    // Tested before the cast to size_t, which would turn -1 into a huge length. The position has
    // already passed the length field, hence the 4 taken off in the message.
    if (length < 0)
        throw CBadReply("negative text length " + std::to_string(length) + " at offset " + std::to_string(m_pos - 4));
    const auto* text = reinterpret_cast<const char*>(Take(static_cast<size_t>(length)));
    return TruncateText(TextFromOutside(std::string_view(text, static_cast<size_t>(length))), maxLength);
}

CDateTime CWireReader::Time() { return CDateTime(UtcToLocalSeconds(Int64())); }

void CWireReader::Skip(size_t count) { Take(count); }

int32_t CWireReader::Count(size_t minEntrySize)
{
    const int32_t count = Int32();
    // Multiplied in 64 bits so the product cannot wrap: 1000 entries of 8 bytes need 8000, which
    // 100 remaining bytes refuse. A minEntrySize of 0 leaves only the sign check.
    if (count < 0 || (minEntrySize > 0 && static_cast<uint64_t>(count) * minEntrySize > Remaining()))
        throw CBadReply("count " + std::to_string(count) + " at offset " + std::to_string(m_pos - 4) +
                        " does not fit the " + std::to_string(Remaining()) + " bytes left");
    return count;
}

void WriteRequestHeader(uint8_t* out, int32_t totalLength, const Command& command, const std::string& clientID)
{
    // Clearing first supplies the padding: a 5-byte identifier leaves 11 zero bytes before the tag
    // at offset 24.
    std::memset(out, 0, kRequestHeaderSize);
    StoreInt32(out, kRequestMark);
    StoreInt32(out + 4, totalLength);
    std::memcpy(out + 8, clientID.data(), std::min(clientID.size(), kClientIDSize));
    StoreInt32(out + 24, static_cast<int32_t>(command.tag));
    StoreInt32(out + 28, command.number);
    StoreInt32(out + 32, command.number);
    StoreInt32(out + 36, command.bodyKind);
}

// Needs 20 readable bytes and judges none of the values; CheckReplyHeader does that.
ReplyHeader ParseReplyHeader(const uint8_t* bytes)
{
    ReplyHeader header;
    header.mark = static_cast<int32_t>(GetLE(bytes, 4));
    header.totalLength = static_cast<int32_t>(GetLE(bytes + 4, 4));
    header.tag = static_cast<uint32_t>(GetLE(bytes + 8, 4));
    header.reserved1 = static_cast<int32_t>(GetLE(bytes + 12, 4));
    header.reserved2 = static_cast<int32_t>(GetLE(bytes + 16, 4));
    return header;
}

size_t CheckReplyHeader(const ReplyHeader& header)
{
    if (header.mark != kReplyMark)
        throw CBadReplyMark(header.mark);
    const std::string announced = "reply announces a total length of " + std::to_string(header.totalLength);
    // The signed comparison comes first, so a negative length is refused before the unsigned
    // casts. This limit must also precede the smaller one below: 300 MiB is corrupt, while 100 MiB
    // is merely too large and can be read past.
    if (header.totalLength < static_cast<int32_t>(kReplyHeaderSize) ||
        static_cast<uint32_t>(header.totalLength) > kMaxSkippedReply)
        throw CBadReply(announced);
    if (static_cast<uint32_t>(header.totalLength) > kMaxReplyLength)
        throw CReplyTooLarge(announced);
    // The total includes the header, so 120 announces 100 body bytes and 20 an empty body.
    return static_cast<size_t>(header.totalLength) - kReplyHeaderSize;
}

// Bytes after the first four are ignored.
int32_t ErrorCode(std::span<const uint8_t> body)
{
    CWireReader reader(body);
    return reader.Int32();
}

}  // namespace wire
