/*
 * Checks the binary stream that reads and writes fixed-size little-endian items over an archive.
 * The write and read tests compare against literal bytes, and the error tests check which cause is
 * reported for short input, a wrong direction or a null archive. A derived stream at the end shows
 * that truth values pass through the virtual raw operations.
 */
#include "model/QDStream.h"

#include <gtest/gtest.h>

#include <functional>
#include "tests/support/ArchiveErrors.h"

namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Written(const std::function<void(IQDStream&)>& write)
{
    MemoryArchive ar;
    CQDStream s(&ar);
    write(s);
    return ar.Detach();
}

TEST(QDStream, WritesLittleEndianItems)
{
    // 8943 is 0x22EF, so its low byte EF goes out first. True is written as the single byte FF,
    // and a raw write of length 0 adds nothing.
    struct Case {
        const char* name;
        std::function<void(IQDStream&)> write;
        ByteVector bytes;
    } cases[] = {
        {"long 8943", [](IQDStream& s) { s.WriteLong(8943); }, {0xEF, 0x22, 0x00, 0x00}},
        {"long -2", [](IQDStream& s) { s.WriteLong(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"longlong -1", [](IQDStream& s) { s.WriteLongLong(-1); }, ByteVector(8, 0xFF)},
        {"longlong", [](IQDStream& s) { s.WriteLongLong(0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"short", [](IQDStream& s) { s.WriteShort(-32768); }, {0x00, 0x80}},
        {"bool true", [](IQDStream& s) { s.WriteBool(true); }, {0xFF}},
        {"bool false", [](IQDStream& s) { s.WriteBool(false); }, {0x00}},
        {"raw", [](IQDStream& s) { s.Write("xy", 2); s.Write("z", 0); }, {'x', 'y'}},
        {"sequence, no padding", [](IQDStream& s) { s.WriteBool(true); s.WriteLong(1); s.WriteShort(2); },
         {0xFF, 1, 0, 0, 0, 2, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

TEST(QDStream, ReadsLittleEndianItems)
{
    // In order: four bytes for 8943, eight for a negative long long whose top byte 0x81 comes
    // last, FE FF for the short -2, three truth values and one raw byte. Both 01 and 80 read as
    // true, so a reader must not insist on the FF that the writer produces.
    MemoryArchive ar(ByteVector{0xEF, 0x22, 0, 0, 8, 7, 6, 5, 4, 3, 2, 0x81, 0xFE, 0xFF, 0x01, 0x80,
                           0x00, 'q'});
    CQDStream s(&ar);
    EXPECT_EQ(s.ReadLong(), 8943);
    EXPECT_EQ(s.ReadLongLong(), static_cast<int64_t>(0x8102030405060708));
    EXPECT_EQ(s.ReadShort(), -2);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_TRUE(s.ReadBool());
    EXPECT_FALSE(s.ReadBool());
    char c = 0;
    s.Read(&c, 1);
    EXPECT_EQ(c, 'q');
    s.Read(nullptr, 0);
}

TEST(QDStream, ShortInputThrowsEndOfFile)
{
    struct Case {
        const char* name;
        size_t available;
        std::function<void(IQDStream&)> read;
    } cases[] = {
        {"long", 2, [](IQDStream& s) { s.ReadLong(); }},
        {"longlong", 7, [](IQDStream& s) { s.ReadLongLong(); }},
        {"short", 1, [](IQDStream& s) { s.ReadShort(); }},
        {"bool", 0, [](IQDStream& s) { s.ReadBool(); }},
        {"raw", 3, [](IQDStream& s) { char b[4]; s.Read(b, 4); }},
    };
    for (const auto& c : cases) {
        // Each archive holds fewer bytes than the item needs, for example 7 for a long long.
        MemoryArchive ar(ByteVector(c.available, 0x11));
        CQDStream s(&ar);
        EXPECT_EQ(CauseOf([&] { c.read(s); }), ArchiveError::endOfFile) << c.name;
    }
}

TEST(QDStream, DirectionAndMissingArchive)
{
    // Built without bytes, a memory archive stores; built from bytes, it loads. Using it the other
    // way reports writeOnly or readOnly.
    MemoryArchive storing;
    MemoryArchive loading(ByteVector(8, 0));
    CQDStream out(&storing), in(&loading), none(nullptr);
    EXPECT_EQ(CauseOf([&] { out.ReadLong(); }), ArchiveError::writeOnly);
    EXPECT_EQ(CauseOf([&] { in.WriteLongLong(1); }), ArchiveError::readOnly);
    EXPECT_TRUE(in.IsValid());
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(CauseOf([&] { none.ReadLong(); }), ArchiveError::generic);
    // Zero-length raw operations do nothing, whatever the direction.
    EXPECT_NO_THROW(out.Read(nullptr, 0));
    EXPECT_NO_THROW(in.Write(nullptr, 0));
}

// A derived stream that overrides the raw operations also sees truth values.
class CountingStream : public CQDStream {
public:
    using CQDStream::CQDStream;
    // Counts calls, not bytes, so one truth value must cost exactly one raw operation in either
    // direction.
    int raw = 0;
    void Read(void* b, uint32_t n) override { ++raw; CQDStream::Read(b, n); }
    void Write(const void* b, uint32_t n) override { ++raw; CQDStream::Write(b, n); }
};

TEST(QDStream, TruthValuesGoThroughRawOperations)
{
    MemoryArchive out;
    CountingStream w(&out);
    w.WriteBool(true);
    EXPECT_EQ(w.raw, 1);
    MemoryArchive in(out.Detach());
    CountingStream r(&in);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_EQ(r.raw, 1);
}

}  // namespace
