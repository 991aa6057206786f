/*
 * Checks that a blob holding one typed payload survives a trip through a binary stream. Stream and
 * ReadFrom wrap a MemoryArchive in a CQDStream, so tests can compare whole byte sequences: four
 * bytes of type, four of length, then the payload. kRecordStream is the expected output of
 * writing, the input of reading and the source of the truncated prefixes, so a format change has
 * to be made there too.
 */
#include "model/DataDescBlob.h"

#include <gtest/gtest.h>

#include "model/QDStream.h"

namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Stream(CDataDescBlob& blob)
{
    MemoryArchive ar;
    CQDStream s(&ar);
    blob.Write(s);
    return ar.Detach();
}

void ReadFrom(CDataDescBlob& blob, const ByteVector& bytes)
{
    MemoryArchive ar(bytes);
    CQDStream s(&ar);
    blob.Read(s);
}

// A record of 'pnam' TEXT "Lab" and 'colr' cRGB (1, 2, 3), in its stream form.
const ByteVector kRecordStream = {
    'o', 'c', 'e', 'r', 58, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 'r', 'e', 'c', 'o', 0, 0, 0, 2, 0, 0, 0, 0,
    'p', 'n', 'a', 'm', 'T', 'E', 'X', 'T', 0, 0, 0, 3, 'L', 'a', 'b', 0,
    'c', 'o', 'l', 'r', 'c', 'R', 'G', 'B', 0, 0, 0, 6, 0, 1, 0, 2, 0, 3};

TEST(DataDescBlob, StreamsTypeLengthAndPayload)
{
    CDataDescBlob blob;
    EXPECT_EQ(blob.GetType(), kDescNull);
    EXPECT_EQ(Stream(blob), (ByteVector{'l', 'l', 'u', 'n', 0, 0, 0, 0}));

    DataDesc text;
    text.SetText("ab");
    blob.SetDescriptor(text);
    EXPECT_TRUE(blob.HasData());
    // The type is stored lowest byte first, so TEXT appears as T, X, E, T, and the length 2
    // follows in the same byte order.
    EXPECT_EQ(Stream(blob), (ByteVector{0x54, 0x58, 0x45, 0x54, 2, 0, 0, 0, 'a', 'b'}));

    DataDesc rec;
    rec.MakeRecord();
    rec.PutRecordText(FourCC("pnam"), "Lab");
    rec.PutRecordColor(FourCC("colr"), {1, 2, 3});
    blob.SetDescriptor(rec);
    // The length 58 is 24 bytes before the first item, 16 for the name (12 of key, type and
    // length, 3 letters, 1 pad byte) and 18 for the colour.
    EXPECT_EQ(Stream(blob), kRecordStream);
}

TEST(DataDescBlob, ReadsARecordThatCallersViewWithoutCopy)
{
    CDataDescBlob blob;
    ReadFrom(blob, kRecordStream);
    EXPECT_EQ(blob.GetType(), kDescRecord);
    ASSERT_TRUE(blob.HasData());
    {
        DataDesc view;
        blob.GetDescriptor(view, false);
        // With false the view points at the blob's own bytes, so it must not outlive them.
        EXPECT_EQ(view.GetData(), blob.GetData());
        char name[256];
        RGBColor16 colour{};
        EXPECT_TRUE(view.GetRecordText(FourCC("pnam"), name, 255));
        EXPECT_STREQ(name, "Lab");
        EXPECT_TRUE(view.GetRecordColor(FourCC("colr"), colour));
        EXPECT_EQ(colour, (RGBColor16{1, 2, 3}));
        // Changing a view gives it a payload of its own.
        view.DeleteRecordItem(FourCC("pnam"));
    }
    // The view went away without freeing the blob's bytes.
    EXPECT_EQ(Stream(blob), kRecordStream);

    DataDesc copy;
    blob.GetDescriptor(copy, true);
    EXPECT_NE(copy.GetData(), blob.GetData());
    EXPECT_EQ(copy.GetType(), kDescRecord);
    EXPECT_EQ(copy.GetDataSize(), 58);
}

TEST(DataDescBlob, EmptyBlobsHaveNoData)
{
    CDataDescBlob blob;
    ReadFrom(blob, {'T', 'X', 'E', 'T', 0, 0, 0, 0});
    EXPECT_EQ(blob.GetType(), kDescText);
    EXPECT_FALSE(blob.HasData());
    DataDesc target;
    blob.GetDescriptor(target, false);
    EXPECT_EQ(target.GetType(), kDescNull);
    EXPECT_EQ(target.GetData(), nullptr);
    // A target that held something is emptied but keeps its type.
    target.SetLong(7);
    blob.GetDescriptor(target, true);
    EXPECT_EQ(target.GetType(), kDescLong);
    EXPECT_EQ(target.GetData(), nullptr);

    DataDesc empty;
    empty.SetText("");
    blob.SetDescriptor(empty);
    EXPECT_FALSE(blob.HasData());
    // Setting this descriptor resets the type, whereas reading TEXT with length 0 above kept it.
    EXPECT_EQ(blob.GetType(), kDescNull);

    // ByteVector under a 'null' type are not data either.
    ReadFrom(blob, {'l', 'l', 'u', 'n', 1, 0, 0, 0, 'x'});
    EXPECT_FALSE(blob.HasData());
}

TEST(DataDescBlob, EveryTruncatedPrefixIsRefused)
{
    // The stream has 66 bytes, so the cuts run from 0 to 65 and fall in the type, the length and
    // the payload.
    for (size_t n = 0; n < kRecordStream.size(); ++n) {
        CDataDescBlob blob;
        EXPECT_THROW(ReadFrom(blob, ByteVector(kRecordStream.begin(), kRecordStream.begin() + n)),
                     ArchiveError)
            << n;
        EXPECT_FALSE(blob.HasData()) << n;
    }
    CDataDescBlob blob;
    EXPECT_THROW(ReadFrom(blob, {'T', 'X', 'E', 'T', 0xFF, 0xFF, 0xFF, 0xFF}), ArchiveError);
    EXPECT_FALSE(blob.HasData());
}

TEST(DataDescBlob, CopiesAreIndependent)
{
    DataDesc text;
    text.SetText("one");
    CDataDescBlob a;
    a.SetDescriptor(text);
    CDataDescBlob b = a;
    // The source changes after the copy was made, so b still reads "one" only if it has bytes of
    // its own.
    text.SetText("two");
    a.SetDescriptor(text);
    DataDesc view;
    b.GetDescriptor(view, false);
    char buf[8];
    view.GetText(buf, 7);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(b.GetType(), kDescText);
}

}  // namespace
