/*
 * Checks a byte blob that streams as a 32-bit little-endian length followed by its bytes. Helpers
 * turn a blob into bytes and back through memory archives. The failure tests feed in lengths that
 * the input cannot satisfy and expect an ArchiveError, with the blob left empty where its state is
 * checked. The rest covers copying, self-assignment of a part, and equality.
 */
#include "model/QDBlob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "model/QDStream.h"

namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Stream(IStreamable&& obj)
{
    MemoryArchive ar;
    CQDStream s(&ar);
    obj.Write(s);
    return ar.Detach();
}

void ReadFrom(IStreamable& obj, const ByteVector& bytes)
{
    MemoryArchive ar(bytes);
    CQDStream s(&ar);
    obj.Read(s);
}

CQDBlob Blob(const ByteVector& bytes)
{
    CQDBlob b;
    b.Set(bytes.data(), static_cast<int32_t>(bytes.size()));
    return b;
}

TEST(QDBlob, StreamsAsLengthAndBytes)
{
    // The zero byte in the middle shows that the length, not a terminator, decides where the data
    // ends.
    EXPECT_EQ(Stream(Blob({0x61, 0x00, 0xFF})), (ByteVector{3, 0, 0, 0, 0x61, 0x00, 0xFF}));
    EXPECT_EQ(Stream(CQDBlob()), (ByteVector{0, 0, 0, 0}));

    CQDBlob b;
    ReadFrom(b, {3, 0, 0, 0, 0x61, 0x00, 0xFF});
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(ByteVector(b.GetData(), b.GetData() + 3), (ByteVector{0x61, 0x00, 0xFF}));

    // Reading length 0 into a filled blob drops the old bytes and leaves a null pointer, unlike
    // CopyIn with length 0, which leaves a non-null one.
    ReadFrom(b, {0, 0, 0, 0});
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(QDBlob, BadLengthsAreRefusedAndLeaveNoData)
{
    struct Case {
        const char* name;
        ByteVector bytes;
        ArchiveError::Cause cause;
    } cases[] = {
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, ArchiveError::badLength},
        // Must fail on the count, not by trying to allocate 2 GB.
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, ArchiveError::endOfFile},
        {"one short", {3, 0, 0, 0, 1, 2}, ArchiveError::endOfFile},
    };
    for (const auto& c : cases) {
        // Starts with two bytes so that a failed read has old content to discard.
        CQDBlob b = Blob({9, 9});
        try {
            ReadFrom(b, c.bytes);
            ADD_FAILURE() << c.name;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), c.cause) << c.name;
        }
        EXPECT_EQ(b.GetSize(), 0) << c.name;
        EXPECT_EQ(b.GetData(), nullptr) << c.name;
    }
}

TEST(QDBlob, FileLengthIsCheckedAgainstTheFileSize)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("blob-test-" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream f(path, std::ios::binary);
        // The bytes 00 00 00 40 are 0x40000000, read little-endian. The literal is split because
        // a, b, c and d are hex digits and would otherwise extend the last escape. The explicit 8
        // is needed because of the embedded zeros.
        f.write("\x00\x00\x00\x40" "abcd", 8);  // claims 1 GB
    }
    FileArchive ar(path.string(), Archive::load);
    CQDStream s(&ar);
    CQDBlob b;
    try {
        b.Read(s);
        ADD_FAILURE() << "read a blob longer than the file";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.GetCause(), ArchiveError::endOfFile);
    }
    EXPECT_EQ(b.GetData(), nullptr);
    std::filesystem::remove(path);
}

TEST(QDBlob, EveryTruncatedPrefixIsRefused)
{
    const ByteVector full{4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    // Prefixes of 0 to 3 bytes cut the length itself, those of 4 to 7 cut the data.
    for (size_t n = 0; n < full.size(); ++n) {
        CQDBlob b;
        EXPECT_THROW(ReadFrom(b, ByteVector(full.begin(), full.begin() + n)), ArchiveError) << n;
    }
}

TEST(QDBlob, CopyInAndFree)
{
    CQDBlob b;
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);

    b.CopyIn("x", 0);  // a zero-length allocation
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_NE(b.GetData(), nullptr);

    b.Set("abcd", 4);
    // The source lies inside the buffer being replaced, so the bytes must be copied before it is
    // freed.
    b.Set(b.GetData() + 1, 2);  // from its own bytes
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 2), "bc");

    CQDBlob copy = b;
    b.Free();
    EXPECT_EQ(b.GetData(), nullptr);
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetData()[0], 'b');

    EXPECT_THROW(b.CopyIn("x", -1), std::invalid_argument);
}

TEST(QDBlob, BlobsEqual)
{
    CQDBlob zeroLengthAlloc;
    // This blob has size 0 but a non-null pointer. A blob without data equals a single zero byte,
    // while this one does not.
    zeroLengthAlloc.CopyIn("", 0);
    struct Case {
        const char* name;
        CQDBlob a, b;
        bool equal;
    } cases[] = {
        {"both empty", CQDBlob(), CQDBlob(), true},
        {"empty and single zero byte", CQDBlob(), Blob({0}), true},
        {"single zero byte and empty", Blob({0}), CQDBlob(), true},
        {"allocated empty and single zero byte", zeroLengthAlloc, Blob({0}), false},
        {"empty and 61", CQDBlob(), Blob({0x61}), false},
        {"same bytes", Blob({0x61, 0x62}), Blob({0x61, 0x62}), true},
        {"different bytes", Blob({0x61, 0x62}), Blob({0x61, 0x63}), false},
        {"different sizes", Blob({0x61}), Blob({0x61, 0x62}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlobsEqual(c.a, c.b), c.equal) << c.name;
}

}  // namespace
