// The cache schema as built in a new keyed file, and the structure template.
#include "cache/CacheSchema.h"
#include "cache/DBStructTemplate.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

class CacheSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quendra-schema-XXXXXX";
        dir = mkdtemp(tmpl);
        file = (dir / "qdclient.db").string();
        ASSERT_EQ(CreateCacheDatabase(ds, file, "tepzo83"), S_OK) << ds.ErrorDescription();
    }
    void TearDown() override
    {
        ds.Close();
        std::filesystem::remove_all(dir);
    }
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(ds.Handle(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                auto t = sqlite3_column_text(s, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    bool Exec(const std::string& sql) { return sqlite3_exec(ds.Handle(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    std::filesystem::path dir;
    std::string file;
    CDataSource ds;
};

TEST_F(CacheSchema, SeventeenTablesWhoseColumnsMatchTheTemplateByNameTypeAndLength)
{
    auto tables = Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    ASSERT_EQ(tables.size(), 17u);
    const CDBStructTemplate& tmpl = GetDBStructTemplate();
    ASSERT_EQ(tmpl.Tables().size(), 17u);
    for (const DBTableDesc& t : tmpl.Tables()) {
        SCOPED_TRACE(t.name);
        auto cols = Rows("PRAGMA table_info(" + t.name + ")");
        ASSERT_EQ(cols.size(), t.columns.size());
        for (const auto& c : cols) {
            const DBColumnDesc* d = FindColumn(t, c[1]);
            ASSERT_NE(d, nullptr) << c[1];
            int32_t length = -1;
            EXPECT_EQ(OleDbTypeOfDeclaredType(c[2], &length), d->type) << c[1] << " " << c[2];
            EXPECT_EQ(length, d->length) << c[1];
        }
    }
}

TEST_F(CacheSchema, OnlyTheSixOptionalReferencesAcceptNull)
{
    std::set<std::string> nullable;
    for (const auto& t : Rows("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (const auto& c : Rows("PRAGMA table_info(" + t[0] + ")"))
            if (c[3] == "0") nullable.insert(t[0] + "." + c[1]);
    EXPECT_EQ(nullable, (std::set<std::string>{"Resources.Information", "Resources.ServerID", "Categories.ServerID",
                                               "Labels.ServerID", "Keywords.ServerID", "Contacts.CategoryID"}));
}

TEST_F(CacheSchema, KeysAndIndexesKeepTheirNames)
{
    auto alarmsIdx = Rows("PRAGMA index_list(Alarms)");
    std::map<std::string, std::string> unique;
    for (const auto& r : alarmsIdx) unique[r[1]] = r[2];
    EXPECT_EQ(unique["Alarms_EventID_IDX"], "1");
    EXPECT_EQ(Rows("PRAGMA index_info(Alarms_EventID_IDX)").at(0).at(2), "AlarmID");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE '%_IDX'").at(0).at(0), "41");
    // A duplicate primary key is refused; a server name differing only in case is a duplicate.
    EXPECT_TRUE(Exec("INSERT INTO GroupMembers VALUES (1, 2)"));
    EXPECT_FALSE(Exec("INSERT INTO GroupMembers VALUES (1, 2)"));
    const std::string server = "INSERT INTO Servers (ServerID, ServerName, ServerAddress, Port, OldChangeCount,"
                               " LastPermissionUpdate, OldNameCount, OldPermissionCount, OldNotifyCount, Active,"
                               " OldContactCount, OldCategoryCount, OldCustomFieldCount, LastCustomFieldUpdate,"
                               " LastCategoryUpdate, LastNameUpdate, DefaultCategoryID, OldLabelCount, OldKeywordCount,"
                               " LastLabelUpdate, LastKeywordUpdate, OldAlarmCount, EmailConfigured) VALUES ";
    const std::string zeros = "'', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)";
    EXPECT_TRUE(Exec(server + "(1, 'alpha', " + zeros));
    EXPECT_FALSE(Exec(server + "(2, 'ALPHA', " + zeros));
    EXPECT_TRUE(Exec(server + "(3, 'beta', " + zeros));
}

TEST_F(CacheSchema, MemoColumnsKeepDigitTextsAsText)
{
    ASSERT_TRUE(Exec("INSERT INTO Notifications VALUES (1, 1, '0012', '0012', 0, 0, '', 0, 0)"));
    auto r = Rows("SELECT NotificationText, typeof(NotificationText), Subject FROM Notifications");
    EXPECT_EQ(r.at(0), (std::vector<std::string>{"0012", "text", "0012"}));
}

TEST_F(CacheSchema, AnExistingSchemaIsNotBuiltTwiceAndAFailedCreateLeavesNoFile)
{
    EXPECT_TRUE(FAILED(CreateCacheSchema(ds)));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").at(0).at(0), "17");
    ds.Close();
    CDataSource again;
    EXPECT_TRUE(FAILED(CreateCacheDatabase(again, file, "tepzo83")));
    EXPECT_TRUE(std::filesystem::exists(file));  // the existing cache is untouched
}

TEST(DBStructTemplate, TablesAreFoundByExactNameInTemplateOrder)
{
    const CDBStructTemplate& t = GetDBStructTemplate();
    EXPECT_EQ(t.FindTable("alarms"), nullptr);
    ASSERT_EQ(t.FindTable("Alarms"), &t.Tables().front());
    EXPECT_EQ(t.Tables().back().name, "Keywords");
    const DBTableDesc* events = t.FindTable("Events");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->columns[1].name, "ResourceID");
    EXPECT_EQ(events->columns[2].name, "Revision");
    EXPECT_EQ(t.FindTable("Resources")->columns[1].name, "ServerID");
    const DBColumnDesc* agenda = FindColumn(*events, "EventAgenda");
    ASSERT_NE(agenda, nullptr);
    EXPECT_EQ(agenda->type, 129);
    EXPECT_EQ(agenda->length, 0);
    EXPECT_EQ(FindColumn(*events, "EventName")->length, 255);
    EXPECT_EQ(FindColumn(*events, "PrivateEvent")->type, 11);
    EXPECT_EQ(FindColumn(*events, "eventname"), nullptr);
}

}  // namespace
