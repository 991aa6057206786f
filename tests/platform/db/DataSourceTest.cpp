// The keyed data source, its session and transactions.
#include "platform/db/Command.h"
#include "platform/db/DataSource.h"
#include "platform/db/Statement.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/quendra-db-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void MakeTable(CDataSource& ds)
{
    ASSERT_EQ(ds.ExecuteDirect("CREATE TABLE T (ID INTEGER NOT NULL, Name VARCHAR(10), Flag BIT, Ref INTEGER)"), S_OK);
}

TEST(DataSource, NewFileIsPrivateEncryptedAndOpensOnlyWithItsKey)
{
    TempDir dir;
    auto file = (dir.path / "c.db").string();
    {
        CDataSource ds;
        ASSERT_EQ(ds.Open(file, "right", CDataSource::OpenMode::CreateNew), S_OK) << ds.ErrorDescription();
        MakeTable(ds);
        ASSERT_EQ(ds.ExecuteDirect("INSERT INTO T VALUES (1, 'secret', 0, NULL)"), S_OK);
    }
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));

    CDataSource wrong;
    EXPECT_TRUE(FAILED(wrong.Open(file, "wrong")));
    EXPECT_EQ(wrong.ErrorDescription(), "file is encrypted or is not a database");
    EXPECT_FALSE(wrong.IsOpen());

    CDataSource right;
    ASSERT_EQ(right.Open(file, "right"), S_OK);
    EXPECT_EQ(right.ExecuteDirect("SELECT * FROM T"), S_OK);
}

TEST(DataSource, ExistingAndMissingFilesAreNeverMixedUp)
{
    TempDir dir;
    auto file = (dir.path / "c.db").string();
    CDataSource ds;
    EXPECT_TRUE(FAILED(ds.Open(file, "k")));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(ds.Open(file, "k", CDataSource::OpenMode::CreateNew), S_OK);
    ds.Close();
    CDataSource again;
    EXPECT_TRUE(FAILED(again.Open(file, "k", CDataSource::OpenMode::CreateNew)));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(DataSource, KeyIsNeverReadAsSql)
{
    TempDir dir;
    auto file = (dir.path / "c.db").string();
    const std::string key = "x'; ATTACH DATABASE 'y' AS y; --";
    CDataSource ds;
    ASSERT_EQ(ds.Open(file, key, CDataSource::OpenMode::CreateNew), S_OK);
    MakeTable(ds);
    ds.Close();
    EXPECT_FALSE(std::filesystem::exists("y"));
    EXPECT_EQ(ds.Open(file, key), S_OK);
    EXPECT_TRUE(FAILED(CDataSource().Open(file, "x")));
}

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ds.Open((dir.path / "c.db").string(), "k", CDataSource::OpenMode::CreateNew), S_OK);
        MakeTable(ds);
        session.Open(ds);
    }
    int64_t Count()
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(ds.Handle(), "SELECT COUNT(*) FROM T", -1, &s, nullptr);
        sqlite3_step(s);
        int64_t n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    TempDir dir;
    CDataSource ds;
    CSession session;
};

TEST_F(Session, AbortUndoesTheTransactionAndIsHarmlessWhenSQLiteAlreadyEndedIt)
{
    ASSERT_EQ(session.StartTransaction(), S_OK);
    ASSERT_EQ(ds.ExecuteDirect("INSERT INTO T VALUES (1, 'a', 0, NULL)"), S_OK);
    EXPECT_TRUE(session.InTransaction());
    EXPECT_EQ(session.Abort(), S_OK);
    EXPECT_EQ(Count(), 0);

    ASSERT_EQ(session.StartTransaction(), S_OK);
    ASSERT_EQ(ds.ExecuteDirect("ROLLBACK"), S_OK);
    EXPECT_EQ(session.Abort(), S_OK);

    ASSERT_EQ(session.StartTransaction(), S_OK);
    ASSERT_EQ(ds.ExecuteDirect("INSERT INTO T VALUES (1, 'a', 0, NULL)"), S_OK);
    EXPECT_EQ(session.Commit(), S_OK);
    EXPECT_EQ(Count(), 1);
}

TEST_F(Session, UsersOwnChangesAreWrittenWithFullSync)
{
    auto sync = [&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(ds.Handle(), "PRAGMA synchronous", -1, &s, nullptr);
        sqlite3_step(s);
        int v = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return v;
    };
    ASSERT_EQ(session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Full), S_OK);
    EXPECT_EQ(sync(), 2);
    session.Commit();
    ASSERT_EQ(session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Normal), S_OK);
    EXPECT_EQ(sync(), 1);
    session.Commit();

    // The setting belongs to the one connection, not to a session object:
    // another session's poll in between must not leave a user's change at NORMAL.
    CSession other(ds);
    ASSERT_EQ(session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Full), S_OK);
    session.Commit();
    ASSERT_EQ(other.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Full), S_OK);
    other.Commit();
    ASSERT_EQ(other.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Normal), S_OK);
    other.Commit();
    ASSERT_EQ(session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Full), S_OK);
    EXPECT_EQ(sync(), 2);
    session.Commit();
}

struct RowAccessor {
    int32_t ID;
    char Name[4];
    int16_t Flag;
    int32_t Ref;
    int32_t RefStatus;
    QD_COMMAND_TEXT("SELECT ID, Name, Flag, Ref FROM T ORDER BY ID")
    QD_COLUMN_MAP(ID, Name, Flag, WithStatus(Ref, RefStatus))
};

struct InsertAccessor {
    int32_t ID;
    char Name[4];
    int16_t Flag;
    int32_t Ref;
    int32_t RefStatus;
    QD_COMMAND_TEXT("INSERT INTO T VALUES (?, ?, ?, ?)")
    QD_PARAM_MAP(ID, Name, AsBool(Flag), WithStatus(Ref, RefStatus))
};

TEST_F(Session, RowsAreWalkedIntoTheAccessorWithStatusesFlagsAndCutTexts)
{
    ASSERT_EQ(ds.ExecuteDirect("INSERT INTO T VALUES (1, 'abcdef', 1, NULL), (2, 'a\xC3\xA9z', 0, 7)"), S_OK);
    CCommand<RowAccessor> cmd;
    std::memset(cmd.Name, 'x', sizeof cmd.Name);
    ASSERT_EQ(cmd.Open(session), S_OK);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);
    EXPECT_STREQ(cmd.Name, "abc");
    EXPECT_EQ(cmd.Flag, -1);
    EXPECT_EQ(cmd.RefStatus, DBSTATUS_S_ISNULL);
    ASSERT_EQ(cmd.MoveNext(), S_OK);
    EXPECT_STREQ(cmd.Name, "a\xC3\xA9");  // exactly fits
    EXPECT_EQ(cmd.Ref, 7);
    EXPECT_EQ(cmd.RefStatus, DBSTATUS_S_OK);
    EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_EQ(cmd.MoveNext(), DB_S_ENDOFROWSET);
    ASSERT_EQ(cmd.MoveFirst(), S_OK);  // restarts
    EXPECT_EQ(cmd.ID, 1);
    cmd.CloseRowset();
}

// A text built at run time (an IN-list for so many names) comes back
// compiled while it is among the last few built; older ones are finalized,
// so the connection holds no more than that few of them.
TEST_F(Session, BuiltTextsAreKeptCompiledOnlyTheLastFew)
{
    const auto statements = [&] {
        size_t count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(ds.Handle(), nullptr); s != nullptr;
             s = sqlite3_next_stmt(ds.Handle(), s))
            ++count;
        return count;
    };
    const auto text = [](size_t markers) {
        std::string in = "?";
        for (size_t i = 1; i < markers; ++i) in += ",?";
        return "SELECT ID FROM T WHERE ID IN (" + in + ")";
    };
    CCommand<RowAccessor> first;
    ASSERT_EQ(first.CreateCommand(session, text(1), false), S_OK);
    first.ReleaseCommand();
    HRESULT hr = S_OK;
    sqlite3_stmt* kept = ds.TakeStatement(text(1), hr);
    EXPECT_EQ(statements(), 1u) << "the one compiled, taken again";
    ds.ReturnBuiltStatement(text(1), kept);

    for (size_t markers = 2; markers <= CDataSource::kBuiltStatementsKept + 5; ++markers) {
        CCommand<RowAccessor> command;
        ASSERT_EQ(command.CreateCommand(session, text(markers), false), S_OK);
    }
    EXPECT_EQ(statements(), CDataSource::kBuiltStatementsKept);
}

// Kept statements are found by their text's address first: another text at
// the same address must still get its own statement.
TEST_F(Session, AKeptStatementIsTheTextsEvenWhenAnotherTextHadItsAddress)
{
    ASSERT_EQ(ds.ExecuteDirect("INSERT INTO T VALUES (1, 'a', 0, NULL), (2, 'b', 0, NULL)"), S_OK);
    std::string text = "SELECT ID, Name, Flag, Ref FROM T WHERE ID = 1";
    const auto idOf = [&] {
        CCommand<RowAccessor> command;
        EXPECT_EQ(command.Open(session, text, true), S_OK);
        EXPECT_EQ(command.MoveFirst(), S_OK);
        return command.ID;
    };
    EXPECT_EQ(idOf(), 1);
    const char* before = text.data();
    text.back() = '2';
    ASSERT_EQ(text.data(), before);
    EXPECT_EQ(idOf(), 2);
    text.back() = '1';
    EXPECT_EQ(idOf(), 1);

    // A command's own text, by its address: one statement, run again.
    for (int i = 0; i < 3; ++i) {
        CCommand<RowAccessor> own;
        ASSERT_EQ(own.Open(session), S_OK);
        ASSERT_EQ(own.MoveFirst(), S_OK);
        EXPECT_EQ(own.ID, 1);
    }
    size_t statements = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(ds.Handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(ds.Handle(), s))
        ++statements;
    EXPECT_EQ(statements, 3u) << "the two texts above and the command's own";
}

// The same text under another command: its map binds the first marker only.
struct InsertIDAccessor {
    int32_t ID;
    QD_COMMAND_TEXT("INSERT INTO T VALUES (?, ?, ?, ?)")
    QD_PARAM_MAP(ID)
};

// Idle statements keep their last user's bindings and are taken again by the
// next command on their text: that command must see none of them, and a
// rowset given back half read must start again from its first row.
TEST_F(Session, AStatementTakenAgainCarriesNothingOfItsLastUser)
{
    {
        CCommand<InsertAccessor> full;
        full.ID = 1;
        std::strcpy(full.Name, "abc");
        full.Flag = 1;
        full.Ref = 5;
        full.RefStatus = DBSTATUS_S_OK;
        ASSERT_EQ(full.Open(session), S_OK);
    }
    CCommand<InsertIDAccessor> partial;
    partial.ID = 2;
    ASSERT_EQ(partial.Open(session), S_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(ds.Handle(), "SELECT quote(Name), quote(Flag), quote(Ref) FROM T WHERE ID = 2", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    for (int column = 0; column < 3; ++column)
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), "NULL") << column;
    sqlite3_finalize(s);

    {
        CCommand<RowAccessor> halfRead;
        ASSERT_EQ(halfRead.Open(session), S_OK);
        ASSERT_EQ(halfRead.MoveFirst(), S_OK);
    }
    CCommand<RowAccessor> next;
    ASSERT_EQ(next.Open(session), S_OK);
    std::vector<int32_t> ids;
    for (HRESULT hr = next.MoveFirst(); hr == S_OK; hr = next.MoveNext()) ids.push_back(next.ID);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

TEST_F(Session, ParametersSendBoundedTextsTrueFlagsAsMinusOneAndNullByStatus)
{
    CCommand<InsertAccessor> cmd;
    cmd.ID = 1;
    std::memcpy(cmd.Name, "abcd", 4);  // no terminator: at most 3 bytes go
    cmd.Flag = 1;
    cmd.RefStatus = DBSTATUS_S_ISNULL;
    cmd.Ref = 9;
    ASSERT_EQ(cmd.Open(session), S_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(ds.Handle(), "SELECT Name, Flag, quote(Ref) FROM T", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "abc");
    EXPECT_EQ(sqlite3_column_int(s, 1), -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), "NULL");
    sqlite3_finalize(s);
}

// Statements bind a text as its Windows-1252 bytes, the form the cache's
// columns hold, and read a column back as Windows-1252 (bytes that would
// read as UTF-8 too); Bytes gives a column as it is stored.
TEST_F(Session, StatementsBindTextsInWindows1252AndReadThemBackAsUtf8)
{
    CStatement statement;
    ASSERT_EQ(statement.Prepare(session, "SELECT ?1, hex(?1), ?2, hex(?2), CAST(x'52656EC3A965' AS TEXT)"), S_OK);
    statement.BindAll(std::string("Ren\xC3\xA9" "e"), std::string("\xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D"));
    ASSERT_EQ(statement.Step(), S_OK);
    EXPECT_EQ(statement.Text(0), "Ren\xC3\xA9" "e");
    EXPECT_EQ(statement.Text(1), "52656EE965");
    EXPECT_EQ(statement.Text(2), "\xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D");
    EXPECT_EQ(statement.Text(3), "938094");
    EXPECT_EQ(statement.Text(4), "Ren\xC3\x83\xC2\xA9" "e");
    EXPECT_EQ(statement.Bytes(4), "Ren\xC3\xA9" "e");
    EXPECT_EQ(statement.Bytes(0), "Ren\xE9" "e");
}

TEST_F(Session, FailuresCarryTheProvidersTextAndAnOleDbCode)
{
    ASSERT_EQ(ds.ExecuteDirect("CREATE UNIQUE INDEX T_ID ON T (ID)"), S_OK);
    CCommand<InsertAccessor> cmd;
    cmd.ID = 1;
    ASSERT_EQ(cmd.Open(session), S_OK);
    EXPECT_EQ(cmd.Open(session), DB_E_INTEGRITYVIOLATION);
    EXPECT_NE(ds.ErrorDescription().find("UNIQUE constraint failed"), std::string::npos);

    CCommandBase bad;
    EXPECT_EQ(bad.CreateCommand(session, "SELECT * FROM Missing"), DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(ds.ErrorDescription(), "no such table: Missing");
}

// Binding goes on past a failing parameter no further, so the text kept is
// that of the parameter that failed, not the success of a later one.
TEST_F(Session, AParameterThatFailsToBindIsReportedWithItsOwnText)
{
    sqlite3_limit(ds.Handle(), SQLITE_LIMIT_LENGTH, 2);
    CCommand<InsertAccessor> cmd;
    cmd.ID = 1;
    std::strcpy(cmd.Name, "abc");  // longer than the limit; Flag and Ref follow it
    cmd.Flag = 1;
    EXPECT_EQ(cmd.Open(session), DB_E_DATAOVERFLOW);
    EXPECT_EQ(ds.ErrorDescription(), "string or blob too big");
    sqlite3_limit(ds.Handle(), SQLITE_LIMIT_LENGTH, 1'000'000);
    EXPECT_EQ(cmd.Open(session), S_OK);
}

// Stored text is Windows-1252, a byte a character: a text is cut at the
// buffer's last byte whatever its bytes look like ("\xC9\x92" is "É’" and
// reads as one UTF-8 character too).
TEST(TextCut, CutsAtTheLimitAndAlwaysTerminates)
{
    struct Case {
        const char* in;
        size_t size;
        const char* out;
    } cases[] = {
        {"abc", 4, "abc"},                        // N-1 characters fit
        {"abcd", 4, "abc"},
        {"", 1, ""},
        {"a\xE9\xA9", 3, "a\xE9"},
        {"\x93Q\x94", 3, "\x93Q"},
        {"JOS\xC9\x92S", 5, "JOS\xC9"},         // inside a pair that reads as UTF-8
        {"\xC9\x92\xC9\x92\xC9\x92", 6, "\xC9\x92\xC9\x92\xC9"},
        {"a\xC3\xA9", 3, "a\xC3"},               // an earlier build's UTF-8: bytes too
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        size_t n = CopyTextCut(buf, c.size, c.in, std::strlen(c.in));
        EXPECT_STREQ(buf, c.out) << c.in;
        EXPECT_EQ(n, std::strlen(c.out));
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
    }
    char full[3] = {'a', '\xC9', '\x92'};
    EXPECT_EQ(BoundedTextLength(full, 3), 2u);
    char terminated[3] = {'a', '\0', 'b'};
    EXPECT_EQ(BoundedTextLength(terminated, 3), 1u);
}

}  // namespace
