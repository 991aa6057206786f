// The structure check against files whose structure is written by hand.
#include "cache/CacheSchema.h"
#include "cache/OLEDBImpl.h"
#include "cache/StructCheck.h"
#include "tests/cache/support/CacheFile.h"

#include <gtest/gtest.h>

namespace {

// Builds database files, reads their structure through CDBStructOLEDBImpl and compares it with the
// template, or looks at the tables and columns read. Most comparisons start from a current file
// that one piece of SQL has changed, so a wrong answer points at that change. The last two tests
// cover a catalogue read that fails and the check made through an open store.
class StructCheck : public ::testing::Test {
protected:
    // A current file changed by one statement, then checked.
    bool CheckAfter(const std::string& change)
    {
        // The counter gives each call its own file, so tables dropped in one case cannot affect
        // the next.
        const std::string path = folder.File("check-" + std::to_string(++files) + ".db");
        CreateCurrentFile(path, 0);
        CPlainDb db(path, false);
        if (!change.empty()) db.Exec(change);
        CDBStructOLEDBImpl actual(db.Session());
        return MatchesStructure(GetDBStructTemplate(), actual);
    }

    CTempFolder folder;
    int files = 0;
};

TEST_F(StructCheck, ReadsTablesInCatalogueOrderWithTypesAsTheTemplateTypesThem)
{
    const std::string path = folder.File("plain.db");
    CPlainDb db(path, true);
    // B is created before A, so a list sorted by name would be told apart from one in catalogue
    // order.
    db.Exec("CREATE TABLE B (x INTEGER, y SMALLINT, z DOUBLE, f BIT, v VARCHAR(12), m TEXT, d DATETIME)");
    db.Exec("CREATE TABLE A (id INTEGER)");
    CDBStructOLEDBImpl actual(db.Session());
    ASSERT_EQ(actual.Tables().size(), 2u);
    EXPECT_EQ(actual.Tables()[0].name, "B");
    EXPECT_EQ(actual.Tables()[1].name, "A");
    std::vector<std::tuple<std::string, int32_t, int32_t>> columns;
    for (const DBColumnDesc& c : actual.Tables()[0].columns) columns.emplace_back(c.name, c.type, c.length);
    // Name, type and length of each column. VARCHAR(12) and TEXT share type 129 and differ in
    // length alone, 12 against 0.
    const std::vector<std::tuple<std::string, int32_t, int32_t>> expected = {
        {"x", 3, 0}, {"y", 2, 0}, {"z", 5, 0}, {"f", 11, 0}, {"v", 129, 12}, {"m", 129, 0}, {"d", 0, 0}};
    EXPECT_EQ(columns, expected);
    // Table names are compared with regard to case, so "a" does not find A.
    EXPECT_EQ(actual.FindTable("a"), nullptr);
    EXPECT_NE(actual.FindTable("A"), nullptr);
}

TEST_F(StructCheck, AnswersForEachKindOfDifference)
{
    struct Case {
        const char* change;
        bool matches;
    };
    // Additions are accepted, but a missing table, or a column whose name, type or length differs,
    // is not. A new kind of difference belongs here as one more row.
    const Case cases[] = {
        {"", true},
        {"CREATE TABLE Extra (x INTEGER)", true},
        {"ALTER TABLE Servers ADD COLUMN Extra INTEGER", true},
        // Keys, indexes and nullability are not compared.
        {"DROP INDEX Servers_ServerName_IDX", true},
        {"DROP TABLE Alarms", false},
        // The length of a text column counts; MEMO is length 0.
        {"DROP TABLE Servers; "
         "CREATE TABLE Servers (ServerID INTEGER, ServerName VARCHAR(64), ServerAddress VARCHAR(255), Port INTEGER, "
         "OldChangeCount INTEGER, LastPermissionUpdate DOUBLE, OldNameCount INTEGER, OldPermissionCount INTEGER, "
         "OldNotifyCount INTEGER, Active BIT, OldContactCount INTEGER, OldCategoryCount INTEGER, "
         "OldCustomFieldCount INTEGER, LastCustomFieldUpdate DOUBLE, LastCategoryUpdate DOUBLE, LastNameUpdate DOUBLE, "
         "DefaultCategoryID INTEGER, OldLabelCount INTEGER, OldKeywordCount INTEGER, LastLabelUpdate DOUBLE, "
         "LastKeywordUpdate DOUBLE, OldAlarmCount INTEGER, EmailConfigured BIT)",
         false},
        {"DROP TABLE Keywords; CREATE TABLE Keywords (KeywordID INTEGER, UniqueID "
         "INTEGER, ServerID INTEGER, KeywordName TEXT, Revision DOUBLE, Deleted BIT)",
         false},
        // BIT where INTEGER is expected; a name differing only in case.
        {"DROP TABLE GroupMembers; CREATE TABLE GroupMembers (GroupID BIT, MemberID INTEGER)", false},
        {"DROP TABLE GroupMembers; CREATE TABLE GroupMembers (groupid INTEGER, MemberID INTEGER)", false},
        // Nullable columns still match.
        {"DROP TABLE GroupMembers; CREATE TABLE GroupMembers (GroupID INTEGER, MemberID INTEGER)", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckAfter(c.change), c.matches) << c.change;
}

TEST_F(StructCheck, AnEmptyFileDoesNotMatch)
{
    const std::string path = folder.File("empty.db");
    CPlainDb db(path, true);
    CDBStructOLEDBImpl actual(db.Session());
    EXPECT_TRUE(actual.Tables().empty());
    // A comparison that walked the tables of the file instead of those of the template would find
    // nothing wrong with an empty file.
    EXPECT_FALSE(MatchesStructure(GetDBStructTemplate(), actual));
}

TEST_F(StructCheck, AFailedCatalogueReadRaisesInsteadOfEndingTheList)
{
    const std::string path = folder.File("denied.db");
    CreateCurrentFile(path, 0);
    CStatementFailure failure;
    CPlainDb db(path, false);
    // Set after the file is built and opened, so that the failure hits the catalogue read and not
    // the preparation.
    CStatementFailure::FailText("table_info");
    EXPECT_THROW(CDBStructOLEDBImpl{db.Session()}, COLEDBImpl::COledb_error);
    // Makes sure the exception came from the failure set above and not from some other cause.
    EXPECT_TRUE(failure.Fired());
}

TEST_F(StructCheck, VerifyStructureOfTheStoreReadsAfresh)
{
    const std::string path = folder.File("store.db");
    CreateCurrentFile(path, 0);
    COLEDBImpl store;
    ASSERT_EQ(store.OpenDataSource(path, CPlainDb::kKey), S_OK);
    EXPECT_TRUE(store.VerifyStructure());
    // The store has already answered true once; a remembered answer would still be true after this
    // drop.
    store.GetDataSource().ExecuteDirect("DROP TABLE Labels");
    EXPECT_FALSE(store.VerifyStructure());
}

} // namespace
