/*
 * Checks how a CCategory converts between object, stream bytes and cache row, and how it acts on
 * the cache. The stream tests compare with bytes built by hand, so writer and reader are both held
 * to a fixed layout and not merely to each other. In the cache tests a mocked database fills or
 * matches the row, and doc holds the notices that the operations raised. The fixture shares app,
 * db and doc with the tests; a new category takes its server name from app, so a test that changes
 * app.serverName must do so before it constructs the object.
 */
#include "model/Category.h"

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

using CategoryTest = NorthServerTest;

TEST_F(CategoryTest, NewCategoryBelongsToTheCurrentServer)
{
    // No server is set here: "north" is picked up during construction. The reference count starts
    // at 1, which makes the creator the first holder.
    CCategory category;
    EXPECT_EQ(category.GetServerName(), "north");
    EXPECT_EQ(category.GetObjectType(), DBOT_Category);
    EXPECT_EQ(category.GetRefCount(), 1);
    EXPECT_EQ(category.GetUniqueID(), 0);
    EXPECT_FALSE(category.IsDefault());
    EXPECT_FALSE(category.IsDeleted());
}

TEST_F(CategoryTest, StreamFormMatchesFixture)
{
    CCategory category;
    // The four bytes differ, so a wrong byte order would show; the revision likewise has bits in
    // both halves, so a cut to 32 bits would show.
    category.SetUniqueID(0x01020304);
    category.SetDefault(true);
    category.SetCategoryName("Sales");
    category.SetRevision(0x0000000100000002);
    category.SetDeleted(false);

    // The name takes a fixed 25 bytes: the five of "Sales" and 20 zeros. A change in the width or
    // order of a field breaks this comparison even if Write and Read still agree with each other.
    const ByteVector expected = Bytes()
                                    .I32(2)
                                    .I32(0x01020304)
                                    .Bool(true)
                                    .Raw("Sales")
                                    .Zeros(20)
                                    .I64(0x0000000100000002)
                                    .Bool(false);
    EXPECT_EQ(WriteToBytes(category), expected);

    app.serverName = "elsewhere";  // the stream does not carry the server
    CCategory copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy.GetUniqueID(), 0x01020304);
    EXPECT_TRUE(copy.IsDefault());
    EXPECT_EQ(copy.GetCategoryName(), "Sales");
    EXPECT_EQ(copy.GetRevision(), 0x0000000100000002);
    EXPECT_FALSE(copy.IsDeleted());
    EXPECT_EQ(copy.GetServerName(), "elsewhere");

    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CCategory c;
        c.Read(s);
    });
}

TEST_F(CategoryTest, FixedNameFieldFillsWithoutTerminatorAndCutsLongerNames)
{
    const std::string full(25, 'x');
    CCategory category;
    category.SetCategoryName(full + "yyyyy");
    const ByteVector bytes = WriteToBytes(category);
    // The name starts after 4 + 4 + 1 = 9 bytes and ends before byte 34. With 25 characters it
    // leaves no room for a zero byte, so a reader must stop at the width of the field.
    ASSERT_EQ(bytes.size(), 4u + 4 + 1 + 25 + 8 + 1);
    EXPECT_EQ(std::string(bytes.begin() + 9, bytes.begin() + 34), full);

    CCategory copy;
    ReadFromBytes(copy, bytes);
    EXPECT_EQ(copy.GetCategoryName(), full);

    // Any true byte reads as true; the name ends at its first zero byte.
    ByteVector other = bytes;
    // Byte 8 is the default flag and byte 11 the third byte of the name, which leaves "xx" in
    // front of the zero.
    other[8] = 0x01;
    other[11] = 0x00;
    ReadFromBytes(copy, other);
    EXPECT_TRUE(copy.IsDefault());
    EXPECT_EQ(copy.GetCategoryName(), "xx");

    // The field counts Windows-1252 bytes: an accent fills it as one byte.
    category.SetCategoryName(std::string(24, 'a') + "\xC3\xA9");
    const ByteVector full1252 = WriteToBytes(category);
    EXPECT_EQ(std::string(full1252.begin() + 9, full1252.begin() + 34), std::string(24, 'a') + '\xE9');
    // An earlier build's UTF-8 (a character the code page lacks) is left
    // out where it does not fit whole rather than split.
    category.SetCategoryName(std::string(24, 'a') + "\xC5\x81");
    const ByteVector cut = WriteToBytes(category);
    // After 24 letters one byte is left, and the character needs two, so the last byte stays zero.
    EXPECT_EQ(std::string(cut.begin() + 9, cut.begin() + 34), std::string(24, 'a') + '\0');
}

TEST_F(CategoryTest, RowCarriesColumnsAndServerID)
{
    CCategory category;
    category.SetID(12);
    category.SetUniqueID(99);
    category.SetCategoryName(std::string(30, 'c'));
    category.SetDefault(true);
    category.SetDeleted(true);
    category.SetRevision(123456789012);

    CATEGORIESBASE row;
    category.ToRow(row);
    EXPECT_EQ(row.CategoryID, 12);
    EXPECT_EQ(row.UniqueID, 99);
    EXPECT_EQ(row.ServerID, 7);
    // The column has to hold a terminating zero, so the row keeps 24 characters where the stream
    // field keeps 25.
    EXPECT_EQ(std::string(row.CategoryName), std::string(24, 'c'));
    EXPECT_EQ(row.IsDefault, 1);
    EXPECT_EQ(row.Deleted, 1);
    // The row holds the revision as a double, which still represents this value beyond 32 bits
    // exactly.
    EXPECT_EQ(row.Revision, 123456789012.0);

    category.SetServerName("unknown");
    category.ToRow(row);
    EXPECT_EQ(row.ServerID, 0);  // stored as NULL

    CATEGORIESBASE stored{};
    stored.UniqueID = 5;
    std::snprintf(stored.CategoryName, sizeof stored.CategoryName, "%s", "Vendors");
    stored.IsDefault = -1;  // a BIT column reads back -1
    stored.Deleted = 0;
    // The fraction is dropped, not rounded: 77.9 loads as 77.
    stored.Revision = 77.9;
    std::snprintf(stored.ServerName, sizeof stored.ServerName, "%s", "south");
    CCategory loaded;
    loaded.FromRow(stored);
    EXPECT_EQ(loaded.GetUniqueID(), 5);
    EXPECT_EQ(loaded.GetCategoryName(), "Vendors");
    EXPECT_TRUE(loaded.IsDefault());
    EXPECT_FALSE(loaded.IsDeleted());
    EXPECT_EQ(loaded.GetRevision(), 77);
    EXPECT_EQ(loaded.GetServerName(), "south");
}

TEST_F(CategoryTest, CacheOperationsTakeTheIdAndNotify)
{
    CCategory category;
    // The database writes the new id into the row it is handed, and AddToDB must copy it back; the
    // update and delete below depend on that id.
    EXPECT_CALL(db, InsertCategory(_)).WillOnce([](CATEGORIESBASE& row) { row.CategoryID = 31; });
    category.AddToDB(db);
    EXPECT_EQ(category.GetID(), 31);

    EXPECT_CALL(db, UpdateCategory(::testing::Field(&CATEGORIESBASE::CategoryID, 31)));
    category.UpdateInDB(db);
    EXPECT_CALL(db, DeleteCategory(31));
    category.DeleteFromDB(db);

    const std::vector<CRecordingDoc::Entry> expected = {
        {Notice::Added, DBOT_Category, 31},
        {Notice::Changed, DBOT_Category, 31},
        {Notice::Deleted, DBOT_Category, 31},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

TEST_F(CategoryTest, LoadFillsFromRowOrFailsUnchanged)
{
    CCategory category;
    category.SetID(4);
    category.SetCategoryName("before");
    // The first call finds no row and the second fills one, so the same object goes through the
    // failure and then the success.
    EXPECT_CALL(db, GetCategory(4, _)).WillOnce(Return(false)).WillOnce([](int32_t, CATEGORIESBASE& row) {
        std::snprintf(row.CategoryName, sizeof row.CategoryName, "%s", "after");
        return true;
    });
    try {
        category.LoadFromDB(db);
        FAIL() << "a missing row must throw";
    } catch (const INativeDB::Cdb_error& e) {
        EXPECT_EQ(e.Message(), "");
    }
    EXPECT_EQ(category.GetCategoryName(), "before");

    category.LoadFromDB(db);
    EXPECT_EQ(category.GetCategoryName(), "after");
    // Loading changes just the object and not the cache, so no notice is raised.
    EXPECT_TRUE(doc.Notices().empty());
}

TEST_F(CategoryTest, EqualsByUniqueIdAndServerAndCopiesAllButIds)
{
    CCategory a;
    CCategory b;
    a.SetUniqueID(3);
    b.SetUniqueID(3);
    b.SetCategoryName("different name");
    EXPECT_TRUE(a.Equals(b));
    b.SetServerName("North");  // exact comparison
    EXPECT_FALSE(a.Equals(b));

    b.SetID(8);
    b.SetUniqueID(4);
    b.SetDefault(true);
    b.SetDeleted(true);
    b.SetRevision(6);
    // Differing ids on both sides prove that CopyFrom leaves the target's own 2 and 3 alone, while
    // the server name does come across.
    a.SetID(2);
    a.CopyFrom(b);
    EXPECT_EQ(a.GetID(), 2);
    EXPECT_EQ(a.GetUniqueID(), 3);
    EXPECT_EQ(a.GetCategoryName(), "different name");
    EXPECT_EQ(a.GetServerName(), "North");
    EXPECT_TRUE(a.IsDefault());
    EXPECT_TRUE(a.IsDeleted());
    EXPECT_EQ(a.GetRevision(), 6);
}

}  // namespace
