/*
 * Checks a custom field definition in its two stored forms, the byte stream and the cache row, and
 * the notices that cache operations raise. The fixture supplies db, a strict mock on which an
 * unexpected call fails the test, and doc, which records notices. A definition names its server by
 * text, while the row carries a numeric id, so writing to the cache depends on the server being
 * known.
 */
#include "model/CustomField.h"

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

using CustomFieldTest = NorthServerTest;

TEST_F(CustomFieldTest, StreamFormMatchesFixtureAndSetsTheNumber)
{
    CCustomField field(3, CCustomField::eventField, "north");
    field.SetFieldName("Cost centre");
    field.SetRevision(-9);

    // The number follows a first 32-bit value, then come 15 name bytes, the revision and the type.
    // The server name is not in the stream, yet the copy reports "north", so it must come from the
    // reading side.
    const ByteVector expected = Bytes().I32(2).I32(3).Fixed("Cost centre", 15).I64(-9).I16(1);
    EXPECT_EQ(WriteToBytes(field), expected);

    CCustomField copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy.GetID(), 3);
    EXPECT_EQ(copy.GetFieldName(), "Cost centre");
    EXPECT_EQ(copy.GetRevision(), -9);
    EXPECT_EQ(copy.GetFieldType(), CCustomField::eventField);
    EXPECT_EQ(copy.GetServerName(), "north");

    // A fresh field for each prefix keeps a partial read from influencing the next one.
    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CCustomField f;
        f.Read(s);
    });
}

TEST_F(CustomFieldTest, LongNameIsCutTo15OnTheWireAnd14InTheCache)
{
    const std::string name = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    CCustomField field(1, CCustomField::contactField, "north");
    field.SetFieldName(name);

    const ByteVector bytes = WriteToBytes(field);
    // Two 4-byte integers come first, so the name fills bytes 8 to 22, here "abcdefghijklmno" with
    // no terminator.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 23), name.substr(0, 15));
    CCustomField copy;
    ReadFromBytes(copy, bytes);
    EXPECT_EQ(copy.GetFieldName(), name.substr(0, 15));

    CUSTOMFIELDSBASE row;
    ASSERT_TRUE(field.ToRow(row));
    // The row name is read as a C string and needs its closing zero, so it stops one letter
    // earlier, at "n".
    EXPECT_EQ(std::string(row.FieldName), name.substr(0, 14));
    EXPECT_EQ(row.FieldNumber, 1);
    EXPECT_EQ(row.FieldType, 0);
    // ToRow has replaced the name "north" with the id the fixture holds for that server.
    EXPECT_EQ(row.ServerID, 7);
}

TEST_F(CustomFieldTest, EqualityNeedsNumberTypeAndServer)
{
    const CCustomField base(2, 0, "north");
    EXPECT_TRUE(base.Equals(CCustomField(2, 0, "north")));
    EXPECT_FALSE(base.Equals(CCustomField(2, 1, "north")));
    EXPECT_FALSE(base.Equals(CCustomField(3, 0, "north")));
    // Server names are compared with regard to case.
    EXPECT_FALSE(base.Equals(CCustomField(2, 0, "North")));
}

TEST_F(CustomFieldTest, CacheOperations)
{
    CCustomField field(4, CCustomField::contactField, "north");
    EXPECT_CALL(db, InsertCustomField(::testing::Field(&CUSTOMFIELDSBASE::FieldNumber, 4)));
    field.AddToDB(db);
    EXPECT_EQ(field.GetID(), 4);
    EXPECT_CALL(db, UpdateCustomField(_));
    field.UpdateInDB(db);
    field.DeleteFromDB(db);  // strict mock: no call at all

    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_CustomField, 4},
        {Notice::Changed, DBOT_CustomField, 4},
    };
    // The delete left no notice, just as it made no database call.
    EXPECT_EQ(doc.Notices(), expected);

    // The two actions are used up in order: the first load finds no row and throws, the second
    // fills one. The revision 3.7 loses its fraction and becomes 3.
    EXPECT_CALL(db, GetCustomFieldByNumberAndServerName(4, 0, "north", _))
        .WillOnce(Return(false))
        .WillOnce([](int16_t, int16_t, const std::string&, CUSTOMFIELDSBASE& row) {
            std::snprintf(row.FieldName, sizeof row.FieldName, "%s", "Hobby");
            row.FieldNumber = 99;  // the number is the key, not taken from the row
            row.Revision = 3.7;
            return true;
        });
    EXPECT_THROW(field.LoadFromDB(db), INativeDB::Cdb_error);
    field.LoadFromDB(db);
    EXPECT_EQ(field.GetFieldName(), "Hobby");
    EXPECT_EQ(field.GetID(), 4);
    EXPECT_EQ(field.GetRevision(), 3);
    EXPECT_EQ(field.GetServerName(), "north");
}

TEST_F(CustomFieldTest, DefinitionOfNoStoredServerIsNotWritten)
{
    CCustomField field(4, CCustomField::contactField, "gone");
    // The server lookup fails before the mock is reached, since an insert or update without an
    // expectation would fail the test.
    EXPECT_THROW(field.AddToDB(db), INativeDB::Cdb_error);
    EXPECT_THROW(field.UpdateInDB(db), INativeDB::Cdb_error);
    EXPECT_TRUE(doc.Notices().empty());
}

}  // namespace
