// Reminders and events in the store: reads with their child rows, the range
// reads, inserts, updates and deletes.
#include "tests/cache/support/StoreFixture.h"

#include "model/TimeRange.h"
#include "tests/support/SqlTextBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace {

using StoreEvents = StoreTest;

TimeRange Range(double start, double end)
{
    return TimeRange(CDateTime(static_cast<int64_t>(start)), CDateTime(static_cast<int64_t>(end)));
}

TEST_F(StoreEvents, AReminderReadsBackWithItsAddresseesAndMissingOnesLeaveTheRecord)
{
    int32_t lena = AddName("lena");
    auto a = NewAlarm(lena, "r-1");
    a->SendToAddrs = {{0, lena, 1}, {0, 7, 2}};
    store.InsertAlarm(*a);
    EXPECT_EQ(a->AlarmID, 1);
    EXPECT_EQ(a->SendToAddrs[1].AlarmID, 1);

    auto read = std::make_unique<AlarmRow>();
    ASSERT_TRUE(store.GetAlarm(1, *read));
    EXPECT_STREQ(read->MsgToSend, "Stand-up in five minutes");
    ASSERT_EQ(read->SendToAddrs.size(), 2u);
    EXPECT_EQ(read->SendToAddrs[1].ResourceID, 7);

    auto none = NewAlarm(99, "untouched");
    EXPECT_FALSE(store.GetAlarm(42, *none));
    EXPECT_STREQ(none->UniqueID, "untouched");

    int32_t id = -5;
    EXPECT_TRUE(store.GetAlarmIDByUniqueID("R-1", id));  // unique ids compare without case
    EXPECT_EQ(id, 1);
    id = -5;
    EXPECT_FALSE(store.GetAlarmIDByUniqueID("r-2", id));
    EXPECT_EQ(id, -5);
    // A key longer than its column finds nothing, not the row of its first 254 bytes.
    std::string longID(254, 'u');
    auto b = NewAlarm(lena, longID.c_str());
    store.InsertAlarm(*b);
    EXPECT_TRUE(store.GetAlarmIDByUniqueID(longID, id));
    EXPECT_FALSE(store.GetAlarmIDByUniqueID(longID + "x", id));
    EXPECT_FALSE(store.GetAlarmIDByUniqueID(std::string("r-1\0x", 5), id));
}

TEST_F(StoreEvents, ReminderListsLeaveOutDeletedStatesWhereAsked)
{
    int32_t lena = AddName("lena");
    int32_t ev = AddEvent(lena, {lena});
    int32_t live = AddAlarm(lena, ev);
    int32_t gone = AddAlarm(lena, ev, 2);
    int32_t sent = AddAlarm(lena, ev, 4);
    int32_t changed = AddAlarm(lena, 0, 3);

    IDVector ids{100};
    EXPECT_TRUE(store.GetAlarmIDsByResource(lena, ids));
    EXPECT_EQ(ids, (IDVector{100, uint32_t(live), uint32_t(changed)}));
    ids.clear();
    EXPECT_TRUE(store.GetAlarmIDsByEvent(ev, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(live), uint32_t(gone), uint32_t(sent)}));
    ids.clear();
    EXPECT_TRUE(store.GetAlarmIDs(ids));
    EXPECT_EQ(ids.size(), 4u);
    int32_t id = 0;
    EXPECT_TRUE(store.GetAlarmIDByItemAndResource(ev, lena, id));
    EXPECT_EQ(id, live);
    ids.clear();
    EXPECT_TRUE(store.GetUnreconciledAlarmIDs(ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(gone), uint32_t(sent), uint32_t(changed)}));

    ids.clear();
    EXPECT_FALSE(store.GetAlarmIDsByResource(lena + 50, ids));
    db.Exec("UPDATE Alarms SET Reconciled = 0");
    EXPECT_TRUE(store.GetUnreconciledAlarmIDs(ids));
    EXPECT_TRUE(ids.empty());
}

TEST_F(StoreEvents, UpdatingAndDeletingAReminderReplacesItsAddressees)
{
    int32_t lena = AddName("lena");
    auto a = NewAlarm(lena, "r-1");
    a->SendToAddrs = {{0, lena, 1}};
    store.InsertAlarm(*a);
    a->SendToAddrs.clear();
    a->Reconciled = 1;
    store.UpdateAlarm(*a);
    auto read = std::make_unique<AlarmRow>();
    ASSERT_TRUE(store.GetAlarm(a->AlarmID, *read));
    EXPECT_TRUE(read->SendToAddrs.empty());
    EXPECT_EQ(read->Reconciled, 1);

    store.DeleteAlarm(a->AlarmID);
    EXPECT_FALSE(store.GetAlarm(a->AlarmID, *read));
    // The highest id is drawn again after its reminder went.
    EXPECT_EQ(AddAlarm(lena), a->AlarmID);
}

TEST_F(StoreEvents, AnEventReadsWithItsThreeChildListsAndAMissingOneZeroesTheRow)
{
    int32_t lena = AddName("lena");
    int32_t kofi = AddName("kofi");
    auto e = NewEvent(lena, kStart, kStart + 3600, "ev-1");
    e->Attendees = {{lena, -1, 0}, {kofi, 0, 0}, {lena + 10, 0, 0}};
    e->LinkedEvents = {{5, 0}};
    e->RecurExcepts = {{kStart + 86400, 0}};
    std::strcpy(e->EventAgenda, "Figures of the week");
    store.InsertEvent(*e);
    ASSERT_EQ(e->EventID, 1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees WHERE EventID = 1"), 3);

    auto read = std::make_unique<EventRow>();
    read->Attendees = {{99, 0, 99}};  // appended to, never cleared
    ASSERT_TRUE(store.GetEvent(1, *read));
    EXPECT_STREQ(read->EventAgenda, "Figures of the week");
    EXPECT_EQ(read->Attendees.size(), 4u);
    EXPECT_EQ(read->Attendees[1].HasAlarm, -1);
    ASSERT_EQ(read->LinkedEvents.size(), 1u);
    EXPECT_EQ(read->LinkedEvents[0].ContactID, 5);
    ASSERT_EQ(read->RecurExcepts.size(), 1u);

    EXPECT_FALSE(store.GetEvent(2, *read));
    EXPECT_EQ(read->EventID, 0);
    EXPECT_EQ(read->EventName[0], '\0');
    EXPECT_EQ(read->Attendees.size(), 4u);
}

TEST_F(StoreEvents, EventsReadTogetherKeepTheOrderOfTheIdsAndLeaveOutMissingOnes)
{
    int32_t lena = AddName("lena");
    int32_t kofi = AddName("kofi");
    auto e = NewEvent(lena, kStart, kStart + 3600, "ev-1");
    e->Attendees = {{lena, -1, 0}, {kofi, 0, 0}};
    e->LinkedEvents = {{5, 0}};
    e->RecurExcepts = {{kStart + 86400, 0}};
    store.InsertEvent(*e);
    const int32_t second = AddEvent(kofi, {kofi});

    std::vector<EventRow> rows(1);
    std::strcpy(rows[0].EventName, "kept");
    store.GetEvents({static_cast<uint32_t>(second), 77, static_cast<uint32_t>(e->EventID)}, rows);
    ASSERT_EQ(rows.size(), 3u) << "appended; the missing id leaves no row";
    EXPECT_STREQ(rows[0].EventName, "kept");
    EXPECT_EQ(rows[1].EventID, second);
    EXPECT_EQ(rows[1].Attendees.size(), 1u);
    EXPECT_TRUE(rows[1].LinkedEvents.empty());
    // The same row as GetEvent reads.
    auto single = std::make_unique<EventRow>();
    ASSERT_TRUE(store.GetEvent(e->EventID, *single));
    EXPECT_EQ(std::memcmp(static_cast<const EVENTSBASE*>(&rows[2]), static_cast<const EVENTSBASE*>(single.get()),
                          sizeof(EVENTSBASE)),
              0);
    ASSERT_EQ(rows[2].Attendees.size(), 2u);
    EXPECT_EQ(rows[2].Attendees[1].ResourceID, kofi);
    ASSERT_EQ(rows[2].LinkedEvents.size(), 1u);
    ASSERT_EQ(rows[2].RecurExcepts.size(), 1u);

    rows.clear();
    store.GetEvents({}, rows);
    EXPECT_TRUE(rows.empty());
}

// The child lists of a row as text, in their order.
std::string ChildText(const EventRow& row)
{
    std::string text;
    for (const ATTENDEESBASE& a : row.Attendees)
        text += "a" + std::to_string(a.ResourceID) + "/" + std::to_string(a.HasAlarm) + "/" + std::to_string(a.EventID) + " ";
    for (const LINKEDEVENTSBASE& l : row.LinkedEvents)
        text += "l" + std::to_string(l.ContactID) + "/" + std::to_string(l.EventID) + " ";
    for (const RECUREXCEPTSBASE& x : row.RecurExcepts)
        text += "x" + std::to_string(static_cast<int64_t>(x.ExceptDate)) + "/" + std::to_string(x.EventID) + " ";
    return text;
}

TEST_F(StoreEvents, EventsReadTogetherAreTheRowsReadOneByOne)
{
    const int32_t lena = AddName("lena");
    const int32_t kofi = AddName("kofi");
    const int32_t ana = AddName("ana");
    // Child rows stored out of key order keep the order a single read gives.
    auto full = NewEvent(lena, kStart, kStart + 3600, "full");
    full->Attendees = {{ana, 0, 0}, {lena, -1, 0}, {kofi, 0, 0}};
    full->LinkedEvents = {{9, 0}, {3, 0}};
    full->RecurExcepts = {{kStart + 2 * 86400, 0}, {kStart + 86400, 0}};
    store.InsertEvent(*full);
    auto bare = NewEvent(kofi, kStart, kStart + 60, "bare");  // no child rows at all
    store.InsertEvent(*bare);
    auto excepted = NewEvent(ana, kStart, kStart + 60, "excepted");  // exceptions only
    excepted->RecurExcepts = {{kStart + 7 * 86400, 0}};
    store.InsertEvent(*excepted);
    // Enough events that the child reads take more than one statement.
    IDVector ids{static_cast<uint32_t>(excepted->EventID), 99999, static_cast<uint32_t>(full->EventID),
                 static_cast<uint32_t>(bare->EventID), static_cast<uint32_t>(full->EventID), 0};
    for (int i = 0; i < 520; ++i)
        ids.push_back(static_cast<uint32_t>(AddEvent(i % 2 ? lena : kofi, {i % 2 ? kofi : ana, lena})));

    std::vector<EventRow> rows;
    store.GetEvents(ids, rows);
    size_t at = 0;
    for (uint32_t id : ids) {
        auto single = std::make_unique<EventRow>();
        if (!store.GetEvent(static_cast<int32_t>(id), *single))
            continue;
        ASSERT_LT(at, rows.size()) << "no row for " << id;
        EXPECT_EQ(rows[at].EventID, static_cast<int32_t>(id));
        EXPECT_EQ(std::memcmp(static_cast<const EVENTSBASE*>(&rows[at]), static_cast<const EVENTSBASE*>(single.get()),
                              sizeof(EVENTSBASE)),
                  0)
            << "event " << id;
        EXPECT_EQ(ChildText(rows[at]), ChildText(*single)) << "event " << id;
        ++at;
    }
    EXPECT_EQ(at, rows.size());
    EXPECT_EQ(rows.size(), ids.size() - 2) << "the two missing ids leave no row, the repeated one reads twice";
    ASSERT_EQ(rows[1].Attendees.size(), 3u);
    EXPECT_EQ(rows[1].Attendees[0].ResourceID, ana);
    EXPECT_TRUE(rows[2].Attendees.empty() && rows[2].LinkedEvents.empty() && rows[2].RecurExcepts.empty());
}

TEST_F(StoreEvents, NamesInRangeFindLongEventsAndNamesPastOneStatement)
{
    int32_t lena = AddName("lena");
    const double day = 86400;
    double s = kStart + 30 * day, e = s + day;
    // A month-long event beside short ones: the longest sets how far back the read looks.
    int32_t month = AddEvent(lena, {lena}, s - 29 * day, s + 3600);
    AddEvent(lena, {lena}, s - 2 * day, s - 2 * day + 3600);
    int32_t shortOne = AddEvent(lena, {lena}, s + 7200, s + 9000);
    // More names than one statement binds; lena's id comes last.
    IDVector names;
    for (uint32_t id = 100000; id < 100700; ++id) names.push_back(id);
    names.push_back(uint32_t(lena));
    IDVector ids;
    EXPECT_TRUE(store.GetEventIDsOfResourcesInRange(Range(s, e), names, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(month), uint32_t(shortOne)}));
    ids.clear();
    names.pop_back();
    EXPECT_FALSE(store.GetEventIDsOfResourcesInRange(Range(s, e), names, ids));
    EXPECT_TRUE(ids.empty());
}

TEST_F(StoreEvents, RangeReadsTellBoundsAndRecurrenceApart)
{
    int32_t lena = AddName("lena");
    int32_t kofi = AddName("kofi");
    const double day = 86400;
    double s = kStart, e = kStart + day;  // the range
    int32_t endsAtStart = AddEvent(lena, {lena}, s - 3600, s);
    int32_t inside = AddEvent(lena, {lena, kofi}, s + 3600, s + 7200);
    int32_t startsAtEnd = AddEvent(kofi, {kofi}, e, e + 3600);
    auto weekly = NewEvent(kofi, s - 14 * day, s - 14 * day + 3600, "weekly");
    weekly->HowOften = 2;
    weekly->RepeatUntil = s;  // last occurrence starts at the range start
    weekly->Attendees = {{kofi, 0, 0}};
    store.InsertEvent(*weekly);
    int32_t w = weekly->EventID;

    IDVector ids;
    EXPECT_TRUE(store.GetEventIDsStartingInRange(Range(s, e), ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(inside)}));
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsInRange(Range(s, e), ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(endsAtStart), uint32_t(inside), uint32_t(startsAtEnd), uint32_t(w)}));
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsOfResourcesInRange(Range(s, e), {uint32_t(lena), uint32_t(kofi)}, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(inside), uint32_t(w)}));  // inside once for its two attendees
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsOfResourcesInRange(Range(s, e), {uint32_t(lena)}, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(inside)}));
    EXPECT_FALSE(store.GetEventIDsOfResourcesInRange(Range(s, e), {}, ids));
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsByResource(kofi, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(startsAtEnd), uint32_t(w)}));
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsByResource(kofi + 10, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(store.GetAllEventIDs(ids));
    EXPECT_EQ(ids.size(), 4u);
}

// A range holds an event of no length at its first moment, as a day holds
// its midnight, and not one at its end; the same for the last occurrence of
// a series. First with no one-off event of any length in the cache.
TEST_F(StoreEvents, NamesInRangeHoldEventsOfNoLengthAtTheirStart)
{
    int32_t lena = AddName("lena");
    const double day = 86400;
    double s = kStart, e = kStart + day;
    int32_t atStart = AddEvent(lena, {lena}, s, s);
    AddEvent(lena, {lena}, e, e);
    auto series = NewEvent(lena, s - 14 * day, s - 14 * day, "milestone");
    series->HowOften = 2;
    series->RepeatUntil = s;
    series->Attendees = {{lena, 0, 0}};
    store.InsertEvent(*series);
    IDVector ids;
    EXPECT_TRUE(store.GetEventIDsOfResourcesInRange(Range(s, e), {uint32_t(lena)}, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(atStart), uint32_t(series->EventID)}));

    AddEvent(lena, {lena}, s - 3600, s);
    auto hourly = NewEvent(lena, s - 14 * day - 3600, s - 14 * day, "ends at the start");
    hourly->HowOften = 2;
    hourly->RepeatUntil = s - 3600;
    hourly->Attendees = {{lena, 0, 0}};
    store.InsertEvent(*hourly);
    ids.clear();
    EXPECT_TRUE(store.GetEventIDsOfResourcesInRange(Range(s, e), {uint32_t(lena)}, ids));
    EXPECT_EQ(ids, (IDVector{uint32_t(atStart), uint32_t(series->EventID)}));
}

TEST_F(StoreEvents, UpdatesRewriteTheRowAndReplaceTheChildRowsDeletesRemoveThem)
{
    int32_t lena = AddName("lena");
    int32_t kofi = AddName("kofi");
    auto e = NewEvent(lena, kStart, kStart + 60, "ev");
    e->Attendees = {{lena, 0, 0}, {kofi, 0, 0}};
    e->RecurExcepts = {{kStart, 0}};
    store.InsertEvent(*e);
    int32_t id = e->EventID;

    std::strcpy(e->EventName, "Moved");
    e->Attendees = {{kofi, 0, id}};
    e->LinkedEvents = {{3, id}};
    e->RecurExcepts.clear();
    store.UpdateEvent(*e);
    store.SetEventRevision(id, 7);
    store.SetEventReconciled(id, 3);
    auto read = std::make_unique<EventRow>();
    ASSERT_TRUE(store.GetEvent(id, *read));
    EXPECT_STREQ(read->EventName, "Moved");
    EXPECT_EQ(read->Revision, 7);
    EXPECT_EQ(read->Reconciled, 3);
    ASSERT_EQ(read->Attendees.size(), 1u);
    EXPECT_EQ(read->Attendees[0].ResourceID, kofi);
    EXPECT_EQ(read->LinkedEvents.size(), 1u);
    EXPECT_TRUE(read->RecurExcepts.empty());

    int32_t reminder = AddAlarm(kofi, id);
    store.DeleteEvent(id);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees") + db.Int("SELECT COUNT(*) FROM LinkedEvents") +
                  db.Int("SELECT COUNT(*) FROM RecurringExceptions"),
              0);
    // Reminders of the event are the caller's to delete.
    auto a = std::make_unique<AlarmRow>();
    EXPECT_TRUE(store.GetAlarm(reminder, *a));
    // Writes on rows that do not exist change nothing and succeed.
    store.SetEventRevision(id, 8);
    store.DeleteEvent(id);
}


// A new event takes the highest id + 1, so the top id comes back once its row
// goes, also after deletes in one batch and when another store object on the
// file inserted in between; its child rows carry the id.
TEST_F(StoreEvents, NewEventsAreNumberedAfterTheHighestIDWhoeverInsertedOrDeleted)
{
    int32_t lena = AddName("lena");
    COLEDBImpl other;
    other.OpenFile(db.Path().string(), CacheTestDb::kKey);
    const auto addOther = [&] {
        auto e = NewEvent(lena, kStart, kStart + 60, "other");
        other.InsertEvent(*e);
        return e->EventID;
    };
    const auto deleteInBatch = [&](std::initializer_list<int32_t> ids) {
        store.BeginBatch();
        for (int32_t id : ids) store.DeleteEvent(id);
        store.CommitBatch();
    };
    struct Step {
        const char* what;
        std::function<void()> before;
        int32_t next;
    };
    const Step steps[] = {
        {"empty table", [] {}, 1},
        {"after 1", [] {}, 2},
        {"after 2", [] {}, 3},
        {"top row deleted", [&] { store.DeleteEvent(3); }, 3},
        {"a lower row deleted", [&] { store.DeleteEvent(2); }, 4},
        {"the two top rows deleted in a batch", [&] { deleteInBatch({4, 3}); }, 2},
        {"another store inserted", [&] { EXPECT_EQ(addOther(), 3); }, 4},
        {"another store deleted the top row", [&] { other.DeleteEvent(4); }, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        auto e = NewEvent(lena, kStart, kStart + 60, "");
        std::snprintf(e->EventUniqueID, sizeof e->EventUniqueID, "ev-%s", step.what);
        e->Attendees = {{lena, 0, 0}};
        e->RecurExcepts = {{kStart, 0}};
        store.InsertEvent(*e);
        EXPECT_EQ(e->EventID, step.next);
        EXPECT_EQ(e->Attendees[0].EventID, step.next);
        EXPECT_EQ(e->RecurExcepts[0].EventID, step.next);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Attendees WHERE EventID = " + std::to_string(step.next)), 1);
    }
    other.Close();
}

TEST_F(StoreEvents, NoEventIDBeyondTheLargest32BitValueAndTheFailedInsertLeavesNoRow)
{
    int32_t lena = AddName("lena");
    db.Exec("UPDATE Events SET EventID = 2147483647 WHERE EventID = " + std::to_string(AddEvent(lena, {})));
    const std::string before = Snapshot();
    auto e = NewEvent(lena, kStart, kStart + 60, "past-the-top");
    e->Attendees = {{lena, 0, 0}};
    EXPECT_THROW(store.InsertEvent(*e), COLEDBImpl::COledb_error);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(e->EventID, 0);
}

// Law: whatever earlier reads left in the rows, a read into them leaves each
// row the same to the byte as the single read of its event gives (a zeroed
// row that took the statement's row), its child rows alike, whatever the
// texts: empty, short, filling their column, cut from a longer stored one,
// NULL, holding a NUL, the agenda an empty blob. Reads of random id lists
// (missing and repeated ids among them) go into the same rows in turn, some
// appended by GetEvents. QUENDRA_FULL_SWEEP runs more seeds.
TEST_F(StoreEvents, RowsReadOverEarlierRowsAreTheRowsReadOneByOne)
{
    struct Text {
        const char* column;
        size_t size;  // the buffer's bytes, terminator included
    };
    const Text texts[] = {{"EventName", 256},   {"EventLocation", 64}, {"EventAgenda", 32768}, {"EventLabel", 1024},
                          {"Link", 256},        {"EventScript", 1024}, {"TimeZone", 256},      {"Custom1", 256},
                          {"Custom1Name", 256}, {"Custom2", 256}};
    // Whether the table's statement lets the column hold NULL.
    const std::string table = db.Text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Events'");
    const auto nullable = [&](const char* column) {
        const size_t at = table.find(std::string(" ") + column + " ");
        EXPECT_NE(at, std::string::npos) << column;
        const std::string declared = table.substr(at, table.find(',', at) - at);
        return declared.find("NOT NULL") == std::string::npos;
    };
    const int32_t lena = AddName("lena");
    const int32_t kofi = AddName("kofi");
    const bool full = std::getenv("QUENDRA_FULL_SWEEP") != nullptr;
    const uint32_t seeds = full ? 60 : 4;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
        // The events, each text of a kind drawn at random.
        std::vector<uint32_t> events;
        std::string steps;
        for (int i = 0; i < 12; ++i) {
            auto e = NewEvent(i % 2 ? lena : kofi, kStart + 60 * i, kStart + 60 * i + 600,
                              ("law-" + std::to_string(seed) + "-" + std::to_string(i)).c_str());
            if (below(2) == 0) e->Attendees = {{lena, -1, 0}};
            if (below(3) == 0) e->RecurExcepts = {{kStart + 86400, 0}};
            if (below(3) == 0) e->LinkedEvents = {{static_cast<int32_t>(i), 0}};
            store.InsertEvent(*e);
            const std::string id = std::to_string(e->EventID);
            events.push_back(static_cast<uint32_t>(e->EventID));
            for (const Text& text : texts) {
                const size_t room = text.size - 1;
                std::string value;
                switch (below(8)) {
                case 0: value = "''"; break;
                case 1: value = "'x" + id + "'"; break;
                case 2: value = "printf('%.*c', " + std::to_string(room) + ", 'm')"; break;
                case 3: value = "printf('%.*c', " + std::to_string(room + 1 + below(40)) + ", 'o')"; break;
                case 4: value = nullable(text.column) ? "NULL" : "''"; break;
                case 5: value = "CAST(X'61620063646566' AS TEXT)"; break;  // "ab", a NUL, "cdef"
                case 6: value = std::string(text.column) == "EventAgenda" ? "X''" : "'y'"; break;
                default: value = "printf('%.*c', " + std::to_string(1 + below(static_cast<uint32_t>(room))) + ", 's')";
                }
                steps += "event " + id + " " + text.column + " = " + value + "\n";
                db.Exec(std::string("UPDATE Events SET ") + text.column + " = " + value + " WHERE EventID = " + id);
            }
        }
        std::vector<EventRow> rows;
        for (int round = 0; round < 25; ++round) {
            IDVector ids;
            for (uint32_t n = below(9); n > 0; --n)
                ids.push_back(below(8) == 0 ? 99999 : events[below(static_cast<uint32_t>(events.size()))]);
            const bool append = below(4) == 0;
            const size_t before = append ? rows.size() : 0;
            // A read in place leaves the rows past those it read for the next.
            const size_t end = append ? (store.GetEvents(ids, rows), rows.size()) : store.ReadEvents(ids, rows);
            steps += std::string(append ? "GetEvents" : "ReadEvents") + " of " + JoinIDs(ids) + "\n";
            size_t at = before;
            for (uint32_t id : ids) {
                auto single = std::make_unique<EventRow>();
                if (!store.GetEvent(static_cast<int32_t>(id), *single))
                    continue;
                ASSERT_LT(at, rows.size()) << "seed " << seed << "\n" << steps;
                ASSERT_EQ(std::memcmp(static_cast<const EVENTSBASE*>(&rows[at]),
                                      static_cast<const EVENTSBASE*>(single.get()), sizeof(EVENTSBASE)),
                          0)
                    << "seed " << seed << ", event " << id << "\n" << steps;
                ASSERT_EQ(ChildText(rows[at]), ChildText(*single)) << "seed " << seed << "\n" << steps;
                ASSERT_FALSE(rows[at].Kept.has_value());
                ++at;
            }
            ASSERT_EQ(at, end) << "seed " << seed << "\n" << steps;
        }
    }
}

// A row read after a longer one holds nothing of it past its own texts, read
// together or one by one.
TEST_F(StoreEvents, ARowReadHoldsNothingOfTheLongerRowReadBeforeIt)
{
    int32_t lena = AddName("lena");
    auto longer = NewEvent(lena, kStart, kStart + 60, "longer");
    std::memset(longer->EventAgenda, 'x', 200);
    longer->EventAgenda[200] = '\0';
    std::strcpy(longer->EventName, "A much longer title than the next");
    store.InsertEvent(*longer);
    auto shorter = NewEvent(lena, kStart, kStart + 60, "shorter");
    std::strcpy(shorter->EventAgenda, "y");
    std::strcpy(shorter->EventName, "Short");
    store.InsertEvent(*shorter);

    const auto clean = [](const EVENTSBASE& row, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_STREQ(row.EventAgenda, "y");
        EXPECT_STREQ(row.EventName, "Short");
        EXPECT_EQ(std::string(row.EventAgenda + 2, 198), std::string(198, '\0'));
        EXPECT_EQ(std::string(row.EventName + 6, 30), std::string(30, '\0'));
    };
    std::vector<EventRow> rows;
    store.GetEvents({static_cast<uint32_t>(longer->EventID), static_cast<uint32_t>(shorter->EventID)}, rows);
    ASSERT_EQ(rows.size(), 2u);
    clean(rows[1], "read together");
    auto single = std::make_unique<EventRow>();
    ASSERT_TRUE(store.GetEvent(longer->EventID, *single));
    ASSERT_TRUE(store.GetEvent(shorter->EventID, *single));
    clean(*single, "read one by one");
}

// Stored texts are Windows-1252 bytes, whatever they look like: a title is
// written and read back byte for byte, and one longer than its 255-byte
// column is cut at the 255th byte, never back to a UTF-8 boundary. "\xC9\x92"
// is "É’" in Windows-1252 and also one UTF-8 character, so a cut that looked
// at the bytes dropped the É (or a whole run of such pairs).
TEST_F(StoreEvents, TitlesAreStoredAndReadAsTheirBytesAndCutAtTheColumnsLimit)
{
    const int32_t lena = AddName("lena");
    std::string pairs;  // "É’É’…": valid UTF-8 throughout
    while (pairs.size() < 300) pairs += "\xC9\x92";
    struct Case {
        const char* what;
        std::string bytes;     // in the record's buffer, or in the row for a read
        std::string expected;  // in the row and read back
    } cases[] = {
        {"plain ASCII", "Stand-up", "Stand-up"},
        {"JOS\xC9\x92S", "JOS\xC9\x92S", "JOS\xC9\x92S"},
        {"an earlier build's UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"one under the limit", pairs.substr(0, 254), pairs.substr(0, 254)},
        {"at the limit, ending inside a pair", pairs.substr(0, 255), pairs.substr(0, 255)},
        {"one over, cut inside a pair", pairs.substr(0, 256), pairs.substr(0, 255)},
        {"over, the cut inside a pair", pairs.substr(0, 299), pairs.substr(0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written from a record whose buffer holds the bytes (all 256 of it,
        // unterminated, when they are longer).
        auto event = NewEvent(lena, kStart, kStart + 60, "t");
        std::memset(event->EventName, 0, sizeof event->EventName);
        std::memcpy(event->EventName, c.bytes.data(), std::min(c.bytes.size(), sizeof event->EventName));
        store.InsertEvent(*event);
        const std::string where = " WHERE EventID = " + std::to_string(event->EventID);
        EXPECT_EQ(db.Text("SELECT EventName FROM Events" + where), c.expected);
        auto read = std::make_unique<EventRow>();
        ASSERT_TRUE(store.GetEvent(event->EventID, *read));
        EXPECT_EQ(std::string(read->EventName), c.expected);

        // Read from a row that holds the bytes whole (another program's).
        db.Exec("UPDATE Events SET EventName = " + SqlTextBytes(c.bytes) + where);
        ASSERT_TRUE(store.GetEvent(event->EventID, *read));
        EXPECT_EQ(std::string(read->EventName), c.expected);
        store.DeleteEvent(event->EventID);
    }
}

}  // namespace
