/*
 * Checks a label in the stream, in the cache row and through the cache commands, along with what
 * identity and copying mean for it. Names are UTF-8 inside the object and Windows-1252 in both
 * outside forms, so the name test goes in and back out through each. The cache test expects each
 * change to reach the recording document with the label's ID.
 */
#include "model/Label.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "tests/model/NorthServerFixture.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::Return;
using Notice = CRecordingDoc::Notice;

using LabelTest = NorthServerTest;

TEST_F(LabelTest, StreamFormMatchesFixture)
{
    CLabel label;
    label.SetUniqueID(17);
    label.SetLabelName("Holiday");
    label.SetColor(255, 128, 1);
    // Needs more than 32 bits: cut to its low half it would read back as 1.
    label.SetRevision(0x100000001);
    label.SetDeleted(false);

    const ByteVector expected =
        Bytes().I32(2).I32(17).Text("Holiday").I32(255).I32(128).I32(1).I64(0x100000001).Bool(false);
    EXPECT_EQ(WriteToBytes(label), expected);

    CLabel copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy.GetUniqueID(), 17);
    EXPECT_EQ(copy.GetLabelName(), "Holiday");
    EXPECT_EQ(copy.GetColorRed(), 255);
    EXPECT_EQ(copy.GetColorGreen(), 128);
    EXPECT_EQ(copy.GetColorBlue(), 1);
    EXPECT_EQ(copy.GetRevision(), 0x100000001);
    EXPECT_FALSE(copy.IsDeleted());

    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CLabel l;
        l.Read(s);
    });

    // Here the name's length field holds -5, which is refused as an archive error.
    const ByteVector negative = Bytes().I32(2).I32(17).I32(-5);
    EXPECT_THROW(ReadFromBytes(copy, negative), ArchiveError);
}

// A name another client of the platform wrote, as the server sends it and
// as an older client left it in the cache: Windows-1252 bytes.
TEST_F(LabelTest, NamesInWindows1252ReadAsUtf8AndAreWrittenBackAsTheirBytes)
{
    CLabel streamed;
    // 0xE9 and 0xFC are single Windows-1252 bytes; in UTF-8 they become C3 A9 and C3 BC.
    const ByteVector bytes =
        Bytes().I32(2).I32(17).Text("Caf\xE9 M\xFCller").I32(1).I32(2).I32(3).I64(1).Bool(false);
    EXPECT_EQ(ReadFromBytes(streamed, bytes), 0u);
    EXPECT_EQ(streamed.GetLabelName(), "Caf\xC3\xA9 M\xC3\xBCller");
    // Written back as the bytes that came.
    EXPECT_EQ(WriteToBytes(streamed), bytes);

    LABELSBASE row{};
    // The zeroed row supplies the terminator after the three copied bytes.
    std::memcpy(row.LabelName, "Zo\xEB", 3);
    CLabel cached;
    cached.FromRow(row);
    EXPECT_EQ(cached.GetLabelName(), "Zo\xC3\xAB");
    LABELSBASE stored{};
    cached.ToRow(stored);
    EXPECT_STREQ(stored.LabelName, "Zo\xEB");
}

TEST_F(LabelTest, RowWithoutKnownServerStoresNoServer)
{
    CLabel label;
    label.SetID(6);
    label.SetUniqueID(2);
    label.SetLabelName("Blue");
    label.SetColor(1, 2, 3);
    label.SetDeleted(true);
    // A later ON_CALL overrides the fixture's, so this lookup now fails and the row gets server ID
    // 0 instead of 7.
    ON_CALL(server, GetServerIDByName("north", _)).WillByDefault(Return(false));
    LABELSBASE row;
    label.ToRow(row);  // the data service knows no server "north"
    EXPECT_EQ(row.LabelID, 6);
    EXPECT_EQ(row.ServerID, 0);
    EXPECT_EQ(std::string(row.LabelName), "Blue");
    EXPECT_EQ(row.ColorRed, 1);
    EXPECT_EQ(row.ColorGreen, 2);
    EXPECT_EQ(row.ColorBlue, 3);
    EXPECT_EQ(row.Deleted, 1);

    CLabel loaded;
    loaded.FromRow(row);
    EXPECT_EQ(loaded.GetLabelName(), "Blue");
    EXPECT_EQ(loaded.GetColorBlue(), 3);
    EXPECT_TRUE(loaded.IsDeleted());
}

TEST_F(LabelTest, CacheOperationsNotify)
{
    CLabel label;
    // The ID assigned by the insert must end up in the label, since the delete and load after it
    // look for 21.
    EXPECT_CALL(db, InsertLabel(_)).WillOnce([](LABELSBASE& row) { row.LabelID = 21; });
    label.AddToDB(db);
    EXPECT_EQ(label.GetID(), 21);
    EXPECT_CALL(db, UpdateLabel(_));
    label.UpdateInDB(db);
    EXPECT_CALL(db, DeleteLabel(21));
    label.DeleteFromDB(db);
    EXPECT_CALL(db, GetLabel(21, _)).WillOnce(Return(false));
    EXPECT_THROW(label.LoadFromDB(db), INativeDB::Cdb_error);

    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_Label, 21},
        {Notice::Changed, DBOT_Label, 21},
        {Notice::Deleted, DBOT_Label, 21},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

TEST_F(LabelTest, SameUniqueIdOnAnotherServerIsAnotherLabel)
{
    CLabel a;
    CLabel b;
    a.SetUniqueID(5);
    b.SetUniqueID(5);
    // Both labels start on the same server, so an equal unique ID is enough here.
    EXPECT_TRUE(a.Equals(b));
    b.SetServerName("south");
    EXPECT_FALSE(a.Equals(b));

    b.SetID(40);
    b.SetUniqueID(6);
    b.SetLabelName("Red");
    b.SetColor(9, 8, 7);
    b.SetRevision(12);
    b.SetDeleted(true);
    // CopyFrom takes the contents and the server but leaves both IDs alone: the target keeps ID 0
    // and unique ID 5 although the source has 40 and 6.
    a.CopyFrom(b);
    EXPECT_EQ(a.GetID(), 0);
    EXPECT_EQ(a.GetUniqueID(), 5);
    EXPECT_EQ(a.GetLabelName(), "Red");
    EXPECT_EQ(a.GetServerName(), "south");
    EXPECT_EQ(a.GetColorRed(), 9);
    EXPECT_EQ(a.GetColorBlue(), 7);
    EXPECT_EQ(a.GetRevision(), 12);
    EXPECT_TRUE(a.IsDeleted());
}

}  // namespace
