// The store's frame on a real keyed file: open and close, the lock, the
// write transaction with its failures, the error texts and ExecuteSQL.
#include "tests/cache/support/StoreFixture.h"

#include "model/TimeRange.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

int SyncMode(COLEDBImpl& store)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store.GetDataSource().Handle(), "PRAGMA synchronous", -1, &s, nullptr);
    int mode = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    // Finalizing a null statement is a harmless no-op, so a failed prepare can also come through
    // here. The mode has to be read before this call, which frees the row.
    sqlite3_finalize(s);
    return mode;
}

using StoreFrame = StoreTest;

TEST_F(StoreFrame, CloseThenOpenAgainPreparesOnTheNewConnection)
{
    ASSERT_TRUE(store.IsOpen());
    // The id is kept so that both reopenings below can show that the same row came back from the
    // file.
    int32_t id = AddName("lena");
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    store.Close();  // closed already: nothing happens

    IDVector ids;
    EXPECT_THROW(store.GetRealResourceIDs(ids), COLEDBImpl::COledb_error);
    ResourceRow r = NewName("x", 0);
    EXPECT_THROW(store.InsertResource(r), COLEDBImpl::COledb_error);

    // The steps of an open: the slots serve once the read session is open,
    // before the open flag is set (the data upgrade runs there).
    ASSERT_EQ(store.OpenDataSource(db.Path().string(), CacheTestDb::kKey), S_OK);
    store.OpenReadSession();
    EXPECT_FALSE(store.IsOpen());
    int32_t found = 0;
    EXPECT_TRUE(store.GetResourceIDByName("lena", found));
    EXPECT_EQ(found, id);
    // Leaves the half-open state without the open flag ever having been set. The reads throw again
    // afterwards, and OpenFile below starts from a closed store.
    store.ReleaseDataSource();
    EXPECT_THROW(store.GetRealResourceIDs(ids), COLEDBImpl::COledb_error);

    ASSERT_TRUE(store.OpenFile(db.Path().string(), CacheTestDb::kKey));
    // A second open is refused by returning false, not by throwing. The lookup below shows that
    // the connection already open still serves.
    EXPECT_FALSE(store.OpenFile(db.Path().string(), CacheTestDb::kKey));  // open already
    found = 0;
    EXPECT_TRUE(store.GetResourceIDByName("lena", found));
    EXPECT_EQ(found, id);
}

TEST_F(StoreFrame, WrongKeyOrMissingFileDoesNotOpen)
{
    store.Close();
    COLEDBImpl other;
    // The two failures arrive differently: a wrong key throws out of OpenFile, while a missing
    // file comes back from OpenDataSource as a failed HRESULT.
    EXPECT_THROW(other.OpenFile(db.Path().string(), "not-the-key"), COLEDBImpl::COledb_error);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(FAILED(other.OpenDataSource((db.Path().parent_path() / "none.db").string(), CacheTestDb::kKey)));
    EXPECT_FALSE(other.GetDataSource().IsOpen());
}

TEST_F(StoreFrame, AFailingWriteRaisesTheDatabaseTextAndCodeAndStoresNothing)
{
    int32_t owner = AddName("lena");
    AddEvent(owner, {owner});
    std::string before = Snapshot();

    auto e = NewEvent(owner, kStart, kStart + 60, "dup");
    // The repeat stands last, so what was written ahead of it has to be undone for the two
    // snapshots to match.
    e->Attendees = {{owner, 0, 0}, {owner + 1, 0, 0}, {owner, 0, 0}};  // the third repeats the first
    try {
        store.InsertEvent(*e);
        FAIL() << "no error";
    } catch (const COLEDBImpl::COledb_error& error) {
        EXPECT_EQ(error.GetResult(), DB_E_INTEGRITYVIOLATION);
        // This is SQLite's extended code, 1555, which is SQLITE_CONSTRAINT (19) plus 6 * 256. An
        // error that carried only the primary code 19 would not pass.
        EXPECT_EQ(error.GetSqliteCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_NE(std::string(error.what()).find("UNIQUE constraint failed"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Snapshot(), before);
    // The store is usable after the failure.
    EXPECT_GT(AddEvent(owner, {owner}), 0);
}

TEST_F(StoreFrame, AFailedCommitIsAnErrorAndLeavesNothing)
{
    int32_t owner = AddName("lena");
    std::string before = Snapshot();
    auto e = NewEvent(owner, kStart, kStart + 60, "commit");
    e->Attendees = {{owner, 0, 0}};
    // Two statements run before the commit: the event (which takes its id)
    // and its attendee (the other child lists are empty).
    store.GetDataSource().InjectFailure(2);
    // The injected number is how many statements may still succeed. With 2, the event and the
    // attendee go through and the third, the commit, fails.
    EXPECT_THROW(store.InsertEvent(*e), COLEDBImpl::COledb_error);
    EXPECT_EQ(Snapshot(), before);
    int32_t id = 0;
    EXPECT_FALSE(store.GetEventIDByUniqueID("commit", id));
    // One statement later there is none left to fail: the commit was the one.
    store.GetDataSource().InjectFailure(3);
    store.InsertEvent(*e);
    // The event, the attendee and the commit have used up the three passes. Without switching the
    // injection off, the lookup below would be the statement that fails.
    store.GetDataSource().InjectFailure(-1);
    EXPECT_TRUE(store.GetEventIDByUniqueID("commit", id));
}

TEST_F(StoreFrame, AFailedFirstFetchIsAnErrorNeverNoRow)
{
    int32_t owner = AddName("lena");
    AddServer("north");
    // Pairs a label for the failure message with a closure, so that reads with different
    // parameters can go through one loop. The closures write into the locals above by reference.
    struct Read {
        const char* name;
        std::function<void()> run;
    };
    IDVector ids;
    int32_t id = 0;
    PERMISSIONSBASE perm{};
    ServerRow server{};
    LABELSBASE label{};
    int32_t count = 0;
    // This test adds no permission and no label, so an unharmed read of those might simply find
    // nothing. Requiring a throw keeps a failed query apart from an empty answer.
    const Read reads[] = {
        {"key read", [&] { store.GetResourceIDByName("lena", id); }},
        {"list read", [&] { store.GetRealResourceIDs(ids); }},
        {"permission", [&] { store.GetPermission(1, perm); }},
        {"server", [&] { store.GetServer(1, server); }},
        {"label", [&] { store.GetLabel(1, label); }},
        {"count", [&] { store.CountServers(count); }},
        {"unreconciled", [&] { store.GetUnreconciledAlarmIDs(ids); }},
        {"in-list", [&] { store.GetPublicContactIDs({static_cast<uint32_t>(owner)}, ids); }},
        {"range", [&] { store.GetEventIDsOfResourcesInRange(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{9})), {1}, ids); }},
    };
    for (const Read& read : reads) {
        // Zero lets nothing pass, so the very first statement of the read fails. The counter is
        // armed anew for each read and switched off after it, which keeps the cases independent.
        store.GetDataSource().InjectFailure(0);
        EXPECT_THROW(read.run(), COLEDBImpl::COledb_error) << read.name;
        store.GetDataSource().InjectFailure(-1);
    }
    // A failure while reading the child rows raises too.
    ServerRow s{};
    store.GetDataSource().InjectFailure(1);
    // With one pass the server row itself is read, and the failure hits the statement after it.
    // Returning the server with its child lists cut short would be the wrong outcome.
    EXPECT_THROW(store.GetServer(1, s), COLEDBImpl::COledb_error);
    store.GetDataSource().InjectFailure(-1);
    // The same call succeeds once the injection is off, so the throw above came from the injection
    // and not from a missing server.
    EXPECT_TRUE(store.GetServer(1, s));
}

TEST_F(StoreFrame, TheUsersOwnChangesCommitWithFullSyncWhatAPollFetchedWithNormal)
{
    AddName("lena");
    EXPECT_EQ(SyncMode(store), 2);  // FULL
    {
        // The scope needs a name: an unnamed temporary would end at the semicolon, before the
        // write it is meant to cover.
        CFetchedDataScope fetched;
        AddName("kofi");
        EXPECT_EQ(SyncMode(store), 1);  // NORMAL
    }
    // Each reading of the mode follows a write and shows what that write left on the connection,
    // so a new write is needed here after the scope has ended.
    AddName("mia");
    EXPECT_EQ(SyncMode(store), 2);
}

TEST_F(StoreFrame, ErrorTextWithoutADescription)
{
    store.GetDataSource().ClearError();
    EXPECT_EQ(store.GetOLEDBErrorText(), "Error description unavailable");
}

TEST_F(StoreFrame, ExecuteSQLReportsTheStageThatFailed)
{
    // Starts at 1, which is not S_OK (0), so the check below proves that ExecuteSQL filled it in.
    HRESULT hr = 1;
    EXPECT_EQ(store.ExecuteSQL(*store.GetSession(), "CREATE TABLE Extra (A INTEGER)", &hr), COLEDBImpl::ExecOK);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(store.ExecuteSQL(*store.GetSession(), "SELECT A FROM Extra", &hr), COLEDBImpl::ExecOK);
    // Rejected when compiled: unknown table.
    EXPECT_EQ(store.ExecuteSQL(*store.GetSession(), "ALTER TABLE Missing ADD COLUMN B INTEGER", &hr),
              COLEDBImpl::PrepareFailed);
    EXPECT_EQ(hr, DB_E_ERRORSINCOMMAND);
    // Accepted, refused when run.
    EXPECT_EQ(store.ExecuteSQL(*store.GetSession(), "INSERT INTO Servers (ServerID) VALUES (NULL)", &hr),
              COLEDBImpl::ExecFailed);
    EXPECT_EQ(hr, DB_E_INTEGRITYVIOLATION);
    // A session that was never opened fails before any SQL is compiled, which gives the third of
    // the failure stages.
    CSession closed;
    EXPECT_EQ(store.ExecuteSQL(closed, "SELECT 1", &hr), COLEDBImpl::CreateFailed);
}

TEST_F(StoreFrame, ReadsAndWritesFromSeveralThreadsEachSeeWholeRows)
{
    int32_t owner = AddName("lena");
    // An exception that leaves a thread function ends the process. The threads therefore catch it
    // and raise this flag, which also stops the other loops early.
    std::atomic<bool> failed{false};
    auto writer = [&](int base) {
        for (int i = 0; i < 40 && !failed; ++i) {
            try {
                AddEvent(owner, {owner}, kStart + base + i, kStart + base + i + 60);
            } catch (const std::exception&) {
                failed = true;
            }
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 80 && !failed; ++i) {
            try {
                IDVector ids;
                store.GetEventIDsInRange(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{2'000'000'000})), ids);
                for (uint32_t id : ids) {
                    auto e = std::make_unique<EventRow>();
                    // No thread deletes events, so a listed id must still be found. An attendee
                    // count other than one would mean the reader got in between the event row and
                    // its attendee.
                    if (!store.GetEvent(static_cast<int32_t>(id), *e) || e->Attendees.size() != 1) failed = true;
                }
            } catch (const std::exception&) {
                failed = true;
            }
        }
    };
    std::thread a(writer, 0), b(writer, 10'000), c(reader);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(failed);
    // Two writers with 40 events each make 80, so no insert was lost.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 80);
}

// A write that fails hands its statement back to the connection: that, too,
// must happen under the store's lock while another thread works on it.
TEST_F(StoreFrame, FailingWritesBesideOtherThreadsTouchTheConnectionOnlyUnderTheLock)
{
    int32_t owner = AddName("lena");
    const int32_t refused = AddEvent(owner, {owner});
    const int32_t accepted = AddEvent(owner, {owner}, kStart + 7200, kStart + 10800);
    // The trigger refuses negative revisions only, so one thread can fail on each write while the
    // other succeeds on the same table.
    db.Exec("CREATE TRIGGER refuse BEFORE UPDATE OF Revision ON Events WHEN NEW.Revision < 0 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::atomic<int> refusals{0};
    std::atomic<bool> failed{false};
    auto failing = [&] {
        for (int i = 0; i < 300; ++i) {
            try {
                // The values run from -1 to -300, all negative. This loop does not stop early
                // either, so exactly 300 refusals are expected.
                store.SetEventRevision(refused, -1 - i);
            } catch (const COLEDBImpl::COledb_error&) {
                ++refusals;
            }
        }
    };
    auto working = [&] {
        for (int i = 0; i < 300 && !failed; ++i) {
            try {
                store.SetEventRevision(accepted, i);
                auto e = std::make_unique<EventRow>();
                // No other thread writes this event, so the revision read back must be the one
                // just set.
                if (!store.GetEvent(accepted, *e) || e->Revision != i) failed = true;
            } catch (const std::exception&) {
                failed = true;
            }
        }
    };
    std::thread a(failing), b(working);
    a.join();
    b.join();
    EXPECT_EQ(refusals, 300);
    EXPECT_FALSE(failed);
    EXPECT_EQ(db.Int("SELECT Revision FROM Events WHERE EventID = " + std::to_string(accepted)), 299);
}

// What one fetch from a server brings is written as one transaction; a write
// that fails in it leaves nothing of it.
TEST_F(StoreFrame, ABatchCommitsItsWritesTogetherAndAFailedWriteSpoilsIt)
{
    int32_t owner = AddName("lena");
    const std::string before = Snapshot();
    auto first = NewEvent(owner, kStart, kStart + 60, "first");
    first->Attendees = {{owner, 0, 0}};
    auto last = NewEvent(owner, kStart, kStart + 60, "last");
    last->Attendees = {{owner, 0, 0}};
    {
        CFetchedDataScope fetched;
        store.BeginBatch();
        // The refused second begin leaves the first batch intact: the inserts below still join it
        // and commit.
        EXPECT_THROW(store.BeginBatch(), COLEDBImpl::COledb_error) << "batches do not nest";
        store.InsertEvent(*first);
        store.InsertEvent(*last);
        EXPECT_EQ(SyncMode(store), 1) << "what a poll fetched commits with NORMAL";
        // Both events are already written on the batch's own connection, so equality here means
        // that Snapshot sees committed rows only.
        EXPECT_EQ(Snapshot(), before) << "nothing is committed before the batch is";
        store.CommitBatch();
    }
    // InsertEvent puts the new id into the row it is given, which is where the expected values
    // come from.
    EXPECT_EQ(db.Ints("SELECT EventID FROM Events ORDER BY EventID"),
              (std::vector<int64_t>{first->EventID, last->EventID}));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees"), 2);

    // The event row of the refused write went in before its attendees failed.
    const std::string committed = Snapshot();
    auto refused = NewEvent(owner, kStart, kStart + 60, "refused");
    refused->Attendees = {{owner, 0, 0}, {owner, 0, 0}};  // the second repeats the first
    auto another = NewEvent(owner, kStart, kStart + 60, "another");
    another->Attendees = {{owner, 0, 0}};
    store.BeginBatch();
    store.InsertEvent(*another);
    EXPECT_THROW(store.InsertEvent(*refused), COLEDBImpl::COledb_error);
    // This row went in without trouble a moment ago. It is refused now because the failed write
    // has spoiled the whole batch.
    EXPECT_THROW(store.InsertEvent(*another), COLEDBImpl::COledb_error) << "nor can the batch go on";
    EXPECT_THROW(store.CommitBatch(), COLEDBImpl::COledb_error);
    EXPECT_EQ(Snapshot(), committed);
    // AbortBatch was not called, so the throwing CommitBatch must itself have ended the spoiled
    // batch. Otherwise this write could not commit on its own.
    EXPECT_GT(AddEvent(owner, {owner}), 0) << "the store is free again";
}

TEST_F(StoreFrame, ABatchKeepsOtherThreadsOutUntilItEnds)
{
    int32_t owner = AddName("lena");
    store.BeginBatch();
    const int32_t id = AddEvent(owner, {owner});
    std::atomic<bool> read{false};
    std::atomic<bool> found{false};
    std::thread reader([&] {
        auto e = std::make_unique<EventRow>();
        found = store.GetEvent(id, *e);
        read = true;
    });
    // Gives the reader time to reach the store and wait there. A reader that starts late cannot
    // make the check below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(read) << "a read inside the batch would see rows it may never keep";
    // The commit has to come before the join: the reader waits for the batch to end, so joining
    // first would wait forever.
    store.CommitBatch();
    reader.join();
    EXPECT_TRUE(found);
}

TEST_F(StoreFrame, ABatchWhoseCommitFailsKeepsNothingAndGivesTheStoreBack)
{
    int32_t owner = AddName("lena");
    const std::string before = Snapshot();
    store.BeginBatch();
    AddEvent(owner, {owner});
    AddEvent(owner, {owner});
    // Hits the commit alone, however many statements ran before it, so both inserts succeed first.
    store.GetDataSource().InjectCommitFailure();
    EXPECT_THROW(store.CommitBatch(), COLEDBImpl::COledb_error);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_THROW(store.CommitBatch(), COLEDBImpl::COledb_error) << "no batch is open any more";
    // Another thread gets the store, and a write of its own commits alone.
    std::thread other([&] { AddEvent(owner, {owner}); });
    // The join returns only if the failed commit released the store; otherwise the test would hang
    // here.
    other.join();
    // One and not three: the two events of the failed batch are gone, and only the other thread's
    // remains.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 1);

    // A batch given up rolls back.
    store.BeginBatch();
    AddEvent(owner, {owner});
    store.AbortBatch();
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 1);
}

}  // namespace
