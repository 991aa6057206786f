/*
 * Checks how a keyword passes through the byte stream, the cache row and the cache commands. The
 * stream test writes an object and reads the same bytes back, the row test copies it to a row and
 * into a second object, and the cache test follows one ID from insert to delete. The north server
 * fixture supplies the application, the strict cache mock and the document that records notices.
 */
#include "model/Keyword.h"

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "tests/model/NorthServerFixture.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using Notice = CRecordingDoc::Notice;

using KeywordTest = NorthServerTest;

constexpr int64_t kWideRevision = 0x123456789A;  // beyond 32 bits

TEST_F(KeywordTest, StreamFormMatchesFixture)
{
    CKeyword keyword;
    keyword.SetUniqueID(-2);
    keyword.SetKeywordName("Urgent");
    keyword.SetRevision(kWideRevision);
    keyword.SetDeleted(true);

    const ByteVector expected = Bytes().I32(2).I32(-2).Text("Urgent").I64(kWideRevision).Bool(true);
    EXPECT_EQ(WriteToBytes(keyword), expected);

    CKeyword copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy.GetUniqueID(), -2);
    EXPECT_EQ(copy.GetKeywordName(), "Urgent");
    EXPECT_EQ(copy.GetRevision(), kWideRevision);
    EXPECT_TRUE(copy.IsDeleted());
    // No server name travels in the stream, yet a keyword read from it belongs to the current
    // server.
    EXPECT_EQ(copy.GetServerName(), "north");

    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CKeyword k;
        k.Read(s);
    });
}

TEST_F(KeywordTest, BadNameLengthIsRefusedAfterEarlierFields)
{
    struct Case {
        const char* what;
        int32_t length;
    };
    for (const Case c : {Case{"negative", -1}, Case{"oversized", 0x7FFFFFF0}}) {
        SCOPED_TRACE(c.what);
        CKeyword keyword;
        const ByteVector bytes = Bytes().I32(2).I32(44).I32(c.length).Raw("abc").I64(1).Bool(false);
        try {
            ReadFromBytes(keyword, bytes);
            FAIL() << "must throw";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), ArchiveError::badLength);
        }
        // A failed read is not undone: the unique ID was assigned before the length was found bad.
        EXPECT_EQ(keyword.GetUniqueID(), 44);
    }
}

TEST_F(KeywordTest, RowKeepsWideRevisionAndCutsLongName)
{
    CKeyword keyword;
    keyword.SetID(3);
    keyword.SetUniqueID(40);
    keyword.SetKeywordName(std::string(300, 'k'));
    keyword.SetRevision(kWideRevision);

    KEYWORDSBASE row;
    keyword.ToRow(row);
    EXPECT_EQ(row.KeywordID, 3);
    EXPECT_EQ(row.UniqueID, 40);
    // The fixture resolves "north" to 7.
    EXPECT_EQ(row.ServerID, 7);
    EXPECT_EQ(std::string(row.KeywordName).size(), 254u);
    EXPECT_EQ(row.Deleted, 0);

    // A nonzero value other than 1 must also read as deleted.
    row.Deleted = -1;
    CKeyword loaded;
    loaded.FromRow(row);
    EXPECT_EQ(loaded.GetRevision(), kWideRevision);
    EXPECT_EQ(loaded.GetKeywordName(), std::string(254, 'k'));
    EXPECT_TRUE(loaded.IsDeleted());
    EXPECT_EQ(loaded.GetServerName(), "north");
}

TEST_F(KeywordTest, CacheOperationsAndEquality)
{
    CKeyword keyword;
    // The insert fills in the new ID, and AddToDB must copy it back to the object: the later
    // update, delete and load all expect 9.
    EXPECT_CALL(db, InsertKeyword(_)).WillOnce([](KEYWORDSBASE& row) { row.KeywordID = 9; });
    keyword.AddToDB(db);
    EXPECT_CALL(db, UpdateKeyword(::testing::Field(&KEYWORDSBASE::KeywordID, 9)));
    keyword.UpdateInDB(db);
    EXPECT_CALL(db, DeleteKeyword(9));
    keyword.DeleteFromDB(db);
    // A row that isn't found throws and sends no notice, so the list below ends with the delete.
    EXPECT_CALL(db, GetKeyword(9, _)).WillOnce(Return(false));
    EXPECT_THROW(keyword.LoadFromDB(db), INativeDB::Cdb_error);

    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_Keyword, 9},
        {Notice::Changed, DBOT_Keyword, 9},
        {Notice::Deleted, DBOT_Keyword, 9},
    };
    EXPECT_EQ(doc.Notices(), expected);

    CKeyword other;
    other.SetUniqueID(keyword.GetUniqueID());
    EXPECT_TRUE(keyword.Equals(other));
    other.SetServerName("south");
    EXPECT_FALSE(keyword.Equals(other));
}

}  // namespace
