// Contacts, labels and keywords in the store.
#include "tests/cache/support/StoreFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace {

using StoreContacts = StoreTest;

TEST_F(StoreContacts, AContactReadsWithItsLinksAndANullCategoryAsZero)
{
    auto c = NewContact(1, "c-1");
    c->LinkedEvents = {{0, 5}, {0, 6}};  // not stored by the insert
    store.InsertContact(*c);
    EXPECT_EQ(c->ContactID, 1);
    auto read = std::make_unique<ContactRow>();
    ASSERT_TRUE(store.GetContact(1, *read));
    EXPECT_STREQ(read->LastName, "Okafor");
    EXPECT_EQ(read->CategoryID, 0);
    EXPECT_TRUE(read->LinkedEvents.empty());

    read->LinkedEvents = {{1, 5}};
    std::strcpy(read->FirstName, "Ada");
    store.UpdateContact(*read);
    store.SetContactRevision(1, 9);
    store.SetContactReconciled(1, 3);
    store.SetContactMarked(1, -1);
    auto again = std::make_unique<ContactRow>();
    ASSERT_TRUE(store.GetContact(1, *again));
    EXPECT_STREQ(again->FirstName, "Ada");
    EXPECT_EQ(again->Revision, 9);
    EXPECT_EQ(again->Reconciled, 3);
    EXPECT_EQ(again->Marked, -1);
    ASSERT_EQ(again->LinkedEvents.size(), 1u);
    EXPECT_EQ(again->LinkedEvents[0].EventID, 5);

    int32_t id = 0;
    EXPECT_TRUE(store.GetContactIDByUniqueID("C-1", id));
    EXPECT_FALSE(store.GetContactIDByUniqueID(std::string(255, 'c'), id));
    EXPECT_FALSE(store.GetContact(2, *again));
    EXPECT_EQ(again->ContactID, 0);

    store.DeleteContact(1);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Contacts") + db.Int("SELECT COUNT(*) FROM LinkedEvents"), 0);
}

// A server's parts the rows cannot hold: a file without the table has none
// and gets it from the first store that keeps one; a store of a server's copy
// replaces the owner's parts, any other store leaves them, a delete takes
// them, and an id given out again after a delete starts with none. Events'
// and contacts' parts of the same id stay apart.
TEST_F(StoreContacts, KeptPartsFollowTheirOwnersStores)
{
    const auto parts = [&](int16_t kind, int32_t id) {
        std::vector<KeptPart> read;
        store.GetKeptParts(kind, id, read);
        return read;
    };
    const auto sideTable = [&] { return db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ServerKept'"); };
    const std::string whole(40000, 'n');
    const std::vector<KeptPart> first = {{kKeptLink, "e-gone"}, {"Notes", whole}, {kKeptLink, "e-\xC3\xA9"}};

    auto c = NewContact(1, "c-1");
    c->Kept = std::vector<KeptPart>{};  // a server's copy with nothing to keep
    store.InsertContact(*c);
    EXPECT_EQ(parts(kKeptOfContact, 1), std::vector<KeptPart>{});

    c->Kept = first;
    store.UpdateContact(*c);
    EXPECT_EQ(sideTable(), 1);
    EXPECT_EQ(parts(kKeptOfContact, 1), first);
    EXPECT_EQ(parts(kKeptOfEvent, 1), std::vector<KeptPart>{});

    c->Kept.reset();  // a change made here
    store.UpdateContact(*c);
    EXPECT_EQ(parts(kKeptOfContact, 1), first);

    c->Kept = std::vector<KeptPart>{{kKeptLink, "e-other"}};
    store.UpdateContact(*c);
    EXPECT_EQ(parts(kKeptOfContact, 1), (std::vector<KeptPart>{{kKeptLink, "e-other"}}));

    store.DeleteContact(1);
    EXPECT_EQ(parts(kKeptOfContact, 1), std::vector<KeptPart>{});

    // Left behind as a removal by a name's contacts leaves them; the id is
    // given out again.
    auto again = NewContact(1, "c-2");
    db.Exec("INSERT INTO ServerKept (Kind, OwnerID, Part, Bytes, Revision) VALUES (5, 1, 'link', 'e-stale', " +
            std::to_string(again->Revision) + ")");
    store.InsertContact(*again);
    EXPECT_EQ(again->ContactID, 1);
    EXPECT_EQ(parts(kKeptOfContact, 1), std::vector<KeptPart>{});
}

// Kept parts are read only while their object has the revision they were
// kept at: a revision this build stores takes the current parts along, one
// a build that ignores the table stored leaves them behind for good (they
// may be of an older copy of the server's), until the next store of the
// server's copy. A table an earlier build made without the stamp gets it as
// the file opens, its parts unread.
TEST_F(StoreContacts, KeptPartsAreReadOnlyAtTheRevisionTheyWereKeptAt)
{
    const auto parts = [&](COLEDBImpl& from, int16_t kind, int32_t id) {
        std::vector<KeptPart> read;
        from.GetKeptParts(kind, id, read);
        return read;
    };
    const std::vector<KeptPart> first = {{kKeptLink, "e-gone"}, {"Notes", std::string(40000, 'n')}};
    const std::vector<KeptPart> none;

    // A table as the build before the stamp made it, with a part.
    db.Exec("CREATE TABLE ServerKept(Kind SMALLINT NOT NULL, OwnerID INTEGER NOT NULL,"
            " Part VARCHAR(32) NOT NULL, Bytes MEMO NOT NULL)");
    db.Exec("INSERT INTO ServerKept (Kind, OwnerID, Part, Bytes) VALUES (5, 1, 'link', 'e-unstamped')");
    auto c = NewContact(1, "c-1");
    c->Revision = 7;
    store.InsertContact(*c);
    COLEDBImpl later;
    ASSERT_TRUE(later.OpenFile(db.Path().string(), CacheTestDb::kKey));
    EXPECT_EQ(db.Int("SELECT COUNT(Revision) FROM ServerKept"), 0);  // the column, unstamped
    EXPECT_EQ(parts(later, kKeptOfContact, 1), none);
    later.SetContactRevision(1, 8);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), none) << "an unstamped part came to life";

    c->Revision = 8;
    c->Kept = first;  // the server's copy
    later.UpdateContact(*c);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), first);
    later.SetContactRevision(1, 9);  // the answer to our change
    EXPECT_EQ(parts(later, kKeptOfContact, 1), first);
    c->Revision = 9;
    c->Kept.reset();  // a change made here
    later.UpdateContact(*c);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), first);

    // A build that ignores the table stores a newer copy.
    db.Exec("UPDATE Contacts SET Revision = 12 WHERE ContactID = 1");
    EXPECT_EQ(parts(later, kKeptOfContact, 1), none);
    later.SetContactRevision(1, 13);
    c->Revision = 13;
    later.UpdateContact(*c);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), none) << "stale parts came to life";

    // The parts of the server's copy once it took a change of ours: at the
    // revision stored first.
    const std::vector<KeptPart> sent = {{"Notes", std::string(33000, 'm')}};
    later.ReplaceKeptParts(kKeptOfContact, 1, sent);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), sent);
    later.SetContactRevision(1, 14);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), sent);
    later.ReplaceKeptParts(kKeptOfContact, 1, none);
    EXPECT_EQ(parts(later, kKeptOfContact, 1), none);
    later.ReplaceKeptParts(kKeptOfContact, 2, sent);  // no such contact
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM ServerKept WHERE OwnerID = 2"), 0);
}

// More ids than one statement binds, out of order, with a missing and a
// repeated one: each row once, in id order, as GetContact reads it.
TEST_F(StoreContacts, ContactsOfManyIdsReadAsGetContactReadsEachOnceInIdOrder)
{
    constexpr uint32_t kCount = 505;
    store.BeginBatch();
    for (uint32_t i = 1; i <= kCount; ++i) {
        auto c = NewContact(1, ("c-" + std::to_string(i)).c_str());
        std::snprintf(c->FirstName, sizeof c->FirstName, "First %u", i);
        c->CategoryID = i % 2 == 0 ? 2 : 0;
        store.InsertContact(*c);
    }
    store.CommitBatch();
    // Links of the first and the last statement's contacts, stored out of
    // event order.
    db.Exec("INSERT INTO LinkedEvents (ContactID, EventID) VALUES (2, 9), (2, 4), (503, 7), (4, 1)");
    IDVector ids{kCount + 100, 2};
    for (uint32_t id = kCount; id >= 1; --id)
        ids.push_back(id);
    const std::set<int32_t> kept{2, 3, 503};
    std::vector<int32_t> order;
    std::map<int32_t, std::unique_ptr<ContactRow>> rows;
    store.GetContacts(ids, [&](const ContactRow& row) {
        order.push_back(row.ContactID);
        if (kept.count(row.ContactID) != 0)
            rows[row.ContactID] = std::make_unique<ContactRow>(row);
    });
    ASSERT_EQ(order.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(order[i], static_cast<int32_t>(i + 1));
    for (int32_t id : kept) {
        auto single = std::make_unique<ContactRow>();
        ASSERT_TRUE(store.GetContact(id, *single));
        EXPECT_EQ(std::memcmp(static_cast<const CONTACTSBASE*>(rows[id].get()),
                              static_cast<const CONTACTSBASE*>(single.get()), sizeof(CONTACTSBASE)),
                  0)
            << id;
        ASSERT_EQ(rows[id]->LinkedEvents.size(), single->LinkedEvents.size()) << id;
        for (size_t i = 0; i < single->LinkedEvents.size(); ++i)
            EXPECT_EQ(rows[id]->LinkedEvents[i].EventID, single->LinkedEvents[i].EventID) << id;
    }
    EXPECT_EQ(rows[3]->CategoryID, 0);
    EXPECT_STREQ(rows[3]->FirstName, "First 3");
    ASSERT_EQ(rows[2]->LinkedEvents.size(), 2u);
    EXPECT_EQ(rows[2]->LinkedEvents[0].EventID, 4);
    EXPECT_EQ(rows[2]->LinkedEvents[1].ContactID, 2);
    EXPECT_EQ(rows[503]->LinkedEvents.size(), 1u);

    order.clear();
    store.GetContacts({}, [&](const ContactRow& row) { order.push_back(row.ContactID); });
    store.GetContacts({kCount + 1}, [&](const ContactRow& row) { order.push_back(row.ContactID); });
    EXPECT_TRUE(order.empty());
}

// Whatever set of ids is asked for (dense runs, scattered ids, ids of
// contacts that are gone or never were, ids next to other contacts'), the
// list rows are those of exactly the asked contacts that exist, once each,
// in id order, each with its own texts; the read answers whether any was
// found.
TEST_F(StoreContacts, ListRowsOfAnyIdSetAreThoseOfItsContactsOnceInIdOrder)
{
    constexpr uint32_t kCount = 400;
    store.BeginBatch();
    for (uint32_t i = 1; i <= kCount; ++i) {
        auto c = NewContact(1 + i % 3, ("c-" + std::to_string(i)).c_str());
        std::snprintf(c->FirstName, sizeof c->FirstName, "First %u", i);
        store.InsertContact(*c);
    }
    store.CommitBatch();
    std::set<uint32_t> present;
    for (uint32_t i = 1; i <= kCount; ++i)
        if (i % 7 != 0 && (i < 100 || i > 160))
            present.insert(i);
        else
            store.DeleteContact(static_cast<int32_t>(i));
    const int cases = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 3000 : 150;
    std::mt19937 random(92);
    for (int c = 0; c < cases; ++c) {
        IDSet asked;
        // A few runs of near ids with holes, a few lone ids, some past the end.
        const int runs = static_cast<int>(random() % 4);
        for (int r = 0; r < runs; ++r) {
            const uint32_t start = 1 + random() % (kCount + 20);
            const uint32_t length = random() % 120;
            const uint32_t step = 1 + random() % 40;
            for (uint32_t id = start; id < start + length; id += step)
                asked.insert(id);
        }
        for (int lone = static_cast<int>(random() % 6); lone > 0; --lone)
            asked.insert(1 + random() % (kCount + 50));
        std::vector<uint32_t> expected;
        for (uint32_t id : asked)
            if (present.count(id) != 0)
                expected.push_back(id);
        std::vector<uint32_t> got;
        bool texts = true;
        const bool any = store.GetContactListInfos(asked, [&](const CONTACTSLISTINFO& row) {
            got.push_back(static_cast<uint32_t>(row.ContactID));
            texts = texts && std::string(row.FirstName) == "First " + std::to_string(row.ContactID) &&
                    row.OwnerID == static_cast<int32_t>(1 + row.ContactID % 3);
        });
        std::string ids;
        for (uint32_t id : asked)
            ids += std::to_string(id) + " ";
        ASSERT_EQ(got, expected) << "case " << c << " asked " << ids;
        EXPECT_TRUE(texts) << "case " << c << " asked " << ids;
        EXPECT_EQ(any, !expected.empty()) << "case " << c << " asked " << ids;
    }
}

// The summary's comparison reads every contact's id, unique id and revision
// of the shown names (268 bytes a row): the vector is sized once.
TEST_F(StoreContacts, RevisionsOfOwnersFillAVectorSizedOnce)
{
    constexpr uint32_t kCount = 1000;
    store.BeginBatch();
    for (uint32_t i = 1; i <= kCount; ++i)
        store.InsertContact(*NewContact(1 + i % 2, ("c-" + std::to_string(i)).c_str()));
    store.CommitBatch();
    std::vector<CONTACTSUIDREV> revs;
    ASSERT_TRUE(store.GetContactUIDRevsOfOwners({1, 2}, revs));
    ASSERT_EQ(revs.size(), kCount);
    EXPECT_EQ(revs.capacity(), revs.size());
    for (uint32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(std::string(revs[i].UniqueID), "c-" + std::to_string(i + 1));
}

TEST_F(StoreContacts, OwnerSetReadsSelectByPrivacyMarkCategoryAndState)
{
    struct Row {
        int32_t owner;
        int16_t priv;
        int16_t marked;
        int32_t category;
        int16_t reconciled;
    };
    const Row rows[] = {
        {1, 0, 0, 0, 0},   // 1 public
        {1, 0, -1, 2, 0},  // 2 public, marked, category 2
        {1, -1, 0, 2, 0},  // 3 private, category 2
        {1, -1, -1, 0, 3}, // 4 private, marked, created locally
        {1, 0, 0, 0, 2},   // 5 public, deleted
        {2, 0, 0, 0, 0},   // 6 another owner
    };
    int n = 0;
    for (const Row& r : rows) {
        auto c = NewContact(r.owner, ("c-" + std::to_string(++n)).c_str());
        c->Private = r.priv;
        c->Marked = r.marked;
        c->CategoryID = r.category;
        c->Reconciled = r.reconciled;
        store.InsertContact(*c);
    }
    const IDSet one{1};
    auto ids = [](std::initializer_list<uint32_t> l) { return IDVector(l); };
    IDVector got;
    EXPECT_TRUE(store.GetContactIDsOfOwners(one, got));
    EXPECT_EQ(got, ids({1, 2, 3, 4, 5}));
    got.clear();
    EXPECT_TRUE(store.GetPublicContactIDs(one, got));
    EXPECT_EQ(got, ids({1, 2}));
    got.clear();
    EXPECT_TRUE(store.GetMarkedPublicContactIDs(one, got));
    EXPECT_EQ(got, ids({2}));
    got.clear();
    EXPECT_TRUE(store.GetPublicContactIDsInCategory(2, one, got));
    EXPECT_EQ(got, ids({2}));
    got.clear();
    EXPECT_TRUE(store.GetPrivateContactIDs(one, got));
    EXPECT_EQ(got, ids({3, 4}));
    got.clear();
    EXPECT_TRUE(store.GetMarkedPrivateContactIDs(one, got));
    EXPECT_EQ(got, ids({4}));
    got.clear();
    EXPECT_TRUE(store.GetPrivateContactIDsInCategory(2, one, got));
    EXPECT_EQ(got, ids({3}));
    got.clear();
    EXPECT_TRUE(store.GetUnreconciledContactIDsOfOwners(3, {1, 2}, got));
    EXPECT_EQ(got, ids({4}));
    got.clear();
    EXPECT_TRUE(store.GetUnreconciledContactIDs(got));
    EXPECT_EQ(got, ids({4, 5}));

    std::vector<CONTACTSUIDREV> revs;
    EXPECT_TRUE(store.GetContactUIDRevsOfOwners({2}, revs));
    ASSERT_EQ(revs.size(), 1u);
    EXPECT_STREQ(revs[0].UniqueID, "c-6");
    std::vector<CONTACTSLISTINFO> infos;
    const auto collect = [&infos](const CONTACTSLISTINFO& row) { infos.push_back(row); };
    EXPECT_TRUE(store.GetContactListInfos({1, 3}, collect));
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].CategoryID, 0);
    EXPECT_EQ(infos[1].CategoryID, 2);

    got = ids({77});
    EXPECT_FALSE(store.GetPublicContactIDs({}, got));
    EXPECT_FALSE(store.GetContactListInfos({}, collect));
    EXPECT_FALSE(store.GetPublicContactIDs({9}, got));
    EXPECT_EQ(got, ids({77}));
    EXPECT_TRUE(store.GetAllContactIDs(got));
    EXPECT_EQ(got.size(), 7u);
}

TEST_F(StoreContacts, LabelsAndKeywordsAreFoundByNameOrUniqueIDAndUnboundFromEventsOnDelete)
{
    int32_t north = AddServer("north");
    LABELSBASE label{};
    std::string name254(254, 'l');
    std::strcpy(label.LabelName, name254.c_str());
    label.UniqueID = 3;
    label.ServerID = north;
    label.ColorRed = 200;
    store.InsertLabel(label);
    EXPECT_EQ(label.LabelID, 1);
    LABELSBASE loose{};
    loose.UniqueID = 3;
    store.InsertLabel(loose);
    EXPECT_EQ(loose.LabelID, 2);

    int32_t id = 0;
    EXPECT_TRUE(store.GetLabelIDByNameAndServer(name254, "north", id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(store.GetLabelIDByNameAndServer(name254 + "l", "north", id));
    EXPECT_TRUE(store.GetLabelIDByUniqueIDAndServer(3, "north", id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(store.GetLabelIDByUniqueID(3, id));
    EXPECT_EQ(id, 2);
    IDVector ids{9};
    EXPECT_TRUE(store.GetLabelIDsByServer(north, ids));
    EXPECT_EQ(ids, (IDVector{9, 1}));
    LABELSBASE read{};
    ASSERT_TRUE(store.GetLabel(1, read));
    EXPECT_EQ(read.ColorRed, 200);
    EXPECT_STREQ(read.ServerName, "north");
    read.ColorRed = 10;
    read.ServerID = north;
    store.UpdateLabel(read);
    ASSERT_TRUE(store.GetLabel(1, read));
    EXPECT_EQ(read.ColorRed, 10);

    KEYWORDSBASE keyword{};
    std::strcpy(keyword.KeywordName, "Budget");
    keyword.ServerID = north;
    keyword.UniqueID = 5;
    store.InsertKeyword(keyword);
    EXPECT_TRUE(store.GetKeywordIDByNameAndServer("budget", "north", id));
    EXPECT_TRUE(store.GetKeywordIDByUniqueIDAndServer(5, "north", id));
    EXPECT_FALSE(store.GetKeywordIDByUniqueID(5, id));
    ids.clear();
    EXPECT_TRUE(store.GetKeywordIDsByServer(north, ids));
    KEYWORDSBASE kread{};
    ASSERT_TRUE(store.GetKeyword(keyword.KeywordID, kread));
    EXPECT_STREQ(kread.KeywordName, "Budget");
    std::strcpy(kread.KeywordName, "Costs");
    kread.ServerID = north;
    store.UpdateKeyword(kread);

    int32_t lena = AddName("lena");
    auto e = NewEvent(lena, kStart, kStart + 60, "labelled");
    e->LabelID = 1;
    e->KeywordID = keyword.KeywordID;
    store.InsertEvent(*e);
    store.DeleteLabel(1);
    store.DeleteKeyword(keyword.KeywordID);
    auto ev = std::make_unique<EventRow>();
    ASSERT_TRUE(store.GetEvent(e->EventID, *ev));
    EXPECT_EQ(ev->LabelID, 0);
    EXPECT_EQ(ev->KeywordID, 0);
    EXPECT_FALSE(store.GetLabel(1, read));
    EXPECT_FALSE(store.GetKeyword(keyword.KeywordID, kread));
    // Ids follow the highest left: label 2.
    LABELSBASE next{};
    store.InsertLabel(next);
    EXPECT_EQ(next.LabelID, 3);
}

}  // namespace

namespace {

// The sends still unanswered, kept beside the checked tables: a file without
// the table finds none and gets it with the first, the keys compare without
// letter case as the unique ids and server names do, settling one server
// leaves another's, and a later opening of the file still finds them.
TEST_F(StoreContacts, SentChangesAreKeptPerObjectAndServerUntilSettled)
{
    const auto hasTable = [&] { return db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'SentChanges'"); };
    EXPECT_EQ(hasTable(), 0);
    std::vector<std::string> none;
    store.GetSentChanges(5, "c-1", "south", none);
    store.GetSentChangeServers(5, "c-1", none);
    store.DeleteSentChanges(5, "c-1", "south");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(hasTable(), 0);
    EXPECT_TRUE(store.AddSentChange(5, "c-1", "south", "aaaa"));
    EXPECT_EQ(hasTable(), 1);
    EXPECT_TRUE(store.AddSentChange(5, "c-1", "south", "bbbb"));
    EXPECT_TRUE(store.AddSentChange(5, "c-1", "north", "cccc"));
    EXPECT_TRUE(store.AddSentChange(1, "c-1", "south", "dddd"));
    EXPECT_FALSE(store.AddSentChange(5, std::string(256, 'c'), "south", "eeee"));
    EXPECT_FALSE(store.AddSentChange(5, "c-2", "south", std::string(81, 'f')));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM SentChanges"), 4);

    std::vector<std::string> forms;
    store.GetSentChanges(5, "C-1", "SOUTH", forms);
    EXPECT_EQ(std::set<std::string>(forms.begin(), forms.end()), (std::set<std::string>{"aaaa", "bbbb"}));
    std::vector<std::string> servers;
    store.GetSentChangeServers(5, "c-1", servers);
    EXPECT_EQ(std::set<std::string>(servers.begin(), servers.end()), (std::set<std::string>{"south", "north"}));
    EXPECT_EQ(servers.size(), 2u);

    store.DeleteSentChanges(5, "c-1", "South");
    forms.clear();
    store.GetSentChanges(5, "c-1", "south", forms);
    EXPECT_TRUE(forms.empty());

    COLEDBImpl later;
    ASSERT_TRUE(later.OpenFile(db.Path().string(), CacheTestDb::kKey));
    servers.clear();
    later.GetSentChangeServers(5, "c-1", servers);
    EXPECT_EQ(servers, std::vector<std::string>{"north"});
    forms.clear();
    later.GetSentChanges(1, "c-1", "south", forms);
    EXPECT_EQ(forms, std::vector<std::string>{"dddd"});
}

// What is kept for an object and server (a server's revision of an event,
// a mark) is replaced in one write: the key's rows give way to the one form,
// other keys keep theirs, a key that does not fit changes nothing, and a
// write refused at its commit (a program ended there) leaves the old rows,
// never none.
TEST_F(StoreContacts, AReplacedSentChangeIsTheOldOrTheNewNeverNone)
{
    const auto formsOf = [&](int16_t kind, const char* id, const char* server) {
        std::vector<std::string> forms;
        store.GetSentChanges(kind, id, server, forms);
        return std::multiset<std::string>(forms.begin(), forms.end());
    };
    using Forms = std::multiset<std::string>;
    EXPECT_TRUE(store.ReplaceSentChanges(201, "e-1", "south", "5003"));
    EXPECT_EQ(formsOf(201, "e-1", "south"), Forms{"5003"});
    EXPECT_TRUE(store.AddSentChange(201, "e-1", "south", "5004"));
    EXPECT_TRUE(store.AddSentChange(201, "e-1", "north", "17"));
    EXPECT_TRUE(store.AddSentChange(1, "e-1", "south", "aaaa"));
    EXPECT_TRUE(store.ReplaceSentChanges(201, "E-1", "South", "5005"));
    EXPECT_EQ(formsOf(201, "e-1", "south"), Forms{"5005"});
    EXPECT_EQ(formsOf(201, "e-1", "north"), Forms{"17"});
    EXPECT_EQ(formsOf(1, "e-1", "south"), Forms{"aaaa"});
    EXPECT_FALSE(store.ReplaceSentChanges(201, "e-1", "south", std::string(81, 'f')));
    EXPECT_FALSE(store.ReplaceSentChanges(201, std::string(256, 'e'), "south", "1"));
    EXPECT_EQ(formsOf(201, "e-1", "south"), Forms{"5005"});

    // Every commit refused from here on, as a kill leaves the file.
    int commits = 0;
    sqlite3_commit_hook(
        store.GetDataSource().Handle(),
        [](void* count) {
            ++*static_cast<int*>(count);
            return 1;
        },
        &commits);
    EXPECT_THROW(store.ReplaceSentChanges(201, "e-1", "south", "5006"), COLEDBImpl::COledb_error);
    sqlite3_commit_hook(store.GetDataSource().Handle(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(formsOf(201, "e-1", "south"), Forms{"5005"});
}

// A side table made by a write that then fails (its commit refused, its
// batch given up) goes with the rollback: the store must not take it for
// made, or every later write of its rows fails until the file is opened
// again. Each table: a refused commit, an aborted batch, then a write that
// keeps its row.
TEST_F(StoreContacts, ASideTableMadeByAFailedWriteIsMadeAgainByTheNext)
{
    auto owner = NewContact(1, "c-1");
    owner->Kept = std::vector<KeptPart>{};
    store.InsertContact(*owner);
    const std::vector<KeptPart> parts = {{"Notes", "n"}};
    const struct {
        const char* table;
        std::function<void()> write;
    } cases[] = {
        {"ContactLocksToGiveBack", [&] { store.AddLockToGiveBack("c-1", "south"); }},
        {"SentChanges", [&] { store.AddSentChange(5, "c-1", "south", "aaaa"); }},
        {"ServerKept", [&] { store.ReplaceKeptParts(kKeptOfContact, 1, parts); }},
    };
    sqlite3* handle = store.GetDataSource().Handle();
    for (const auto& [table, write] : cases) {
        SCOPED_TRACE(table);
        const auto made = [&, name = std::string(table)] {
            return db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + name + "'");
        };
        ASSERT_EQ(made(), 0);
        sqlite3_commit_hook(handle, [](void*) { return 1; }, nullptr);
        EXPECT_THROW(write(), COLEDBImpl::COledb_error);
        sqlite3_commit_hook(handle, nullptr, nullptr);
        EXPECT_EQ(made(), 0);
        store.BeginBatch();
        write();
        store.AbortBatch();
        EXPECT_EQ(made(), 0);
        EXPECT_NO_THROW(write());
        EXPECT_EQ(made(), 1);
        EXPECT_EQ(db.Int(std::string("SELECT COUNT(*) FROM ") + table), 1);
    }
}

// The contact locks to give back, kept beside the checked tables too: one
// row per contact and server however often kept, keys without letter case,
// and a later opening of the file still finds them.
TEST_F(StoreContacts, LocksToGiveBackAreKeptPerContactAndServerUntilDeleted)
{
    const auto hasTable = [&] {
        return db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ContactLocksToGiveBack'");
    };
    std::vector<std::string> ids;
    store.GetLocksToGiveBack("south", ids);
    store.DeleteLockToGiveBack("c-1", "south");
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(hasTable(), 0);
    EXPECT_TRUE(store.AddLockToGiveBack("c-1", "south"));
    EXPECT_EQ(hasTable(), 1);
    EXPECT_TRUE(store.AddLockToGiveBack("C-1", "South"));
    EXPECT_TRUE(store.AddLockToGiveBack("c-2", "south"));
    EXPECT_TRUE(store.AddLockToGiveBack("c-1", "north"));
    EXPECT_FALSE(store.AddLockToGiveBack(std::string(256, 'c'), "south"));
    EXPECT_FALSE(store.AddLockToGiveBack("c-3", std::string(33, 's')));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM ContactLocksToGiveBack"), 3);
    store.GetLocksToGiveBack("SOUTH", ids);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"c-1", "c-2"}));
    EXPECT_EQ(ids.size(), 2u);

    store.DeleteLockToGiveBack("C-1", "south");
    COLEDBImpl later;
    ASSERT_TRUE(later.OpenFile(db.Path().string(), CacheTestDb::kKey));
    ids.clear();
    later.GetLocksToGiveBack("south", ids);
    EXPECT_EQ(ids, std::vector<std::string>{"c-2"});
    ids.clear();
    later.GetLocksToGiveBack("north", ids);
    EXPECT_EQ(ids, std::vector<std::string>{"c-1"});
}

// A lock's record is keyed as an unanswered send's: by the Windows-1252 bytes
// of the unique id and the server's name, so that one fits where the other
// does (a 31-character name with two accents is 33 bytes of UTF-8, 31 of the
// code page).
TEST_F(StoreContacts, LocksToGiveBackAreKeyedAsUnansweredSendsInWindows1252)
{
    const std::string accented = "B\xC3\xBCro D\xC3\xBCsseldorf, Etage 3, Raum7";
    const std::string id255 = "\xC3\xA9" + std::string(254, 'u');
    const std::string id256 = "\xC3\xA9" + std::string(255, 'u');
    const struct {
        const char* what;
        std::string uniqueID;
        std::string serverName;
        bool kept;
        std::string stored;  // UniqueID|ServerName as the row holds them
    } cases[] = {
        {"ASCII", "c-1", "south", true, "c-1|south"},
        {"31 characters, two accents", "c\xC3\xA9", accented, true, "c\xE9|B\xFCro D\xFCsseldorf, Etage 3, Raum7"},
        {"a unique id of 255 bytes", id255, "south", true, "\xE9" + std::string(254, 'u') + "|south"},
        {"a unique id of 256 bytes", id256, "south", false, ""},
        {"a server name of 33 bytes", "c-1", accented + "xy", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.AddLockToGiveBack(c.uniqueID, c.serverName), c.kept);
        EXPECT_EQ(store.AddSentChange(1, c.uniqueID, c.serverName, "f"), c.kept);
        std::vector<std::string> ids;
        store.GetLocksToGiveBack(c.serverName, ids);
        EXPECT_EQ(ids, c.kept ? std::vector<std::string>{c.uniqueID} : std::vector<std::string>{});
        if (c.kept) {
            EXPECT_EQ(db.Text("SELECT UniqueID || '|' || ServerName FROM ContactLocksToGiveBack"), c.stored);
            EXPECT_EQ(db.Text("SELECT UniqueID || '|' || ServerName FROM SentChanges"), c.stored);
        }
        store.DeleteLockToGiveBack(c.uniqueID, c.serverName);
        store.DeleteSentChanges(1, c.uniqueID, c.serverName);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM ContactLocksToGiveBack") + db.Int("SELECT COUNT(*) FROM SentChanges"),
                  0);
    }
}

// An earlier build's table of locks to give back, with those rows.
void MakeEarlierLocksTable(CacheTestDb& db, const std::string& rows)
{
    db.Exec("CREATE TABLE LocksToGiveBack(UniqueID VARCHAR(255) NOT NULL COLLATE NOCASE,"
            " ServerName VARCHAR(32) NOT NULL COLLATE NOCASE, PRIMARY KEY (UniqueID, ServerName))");
    db.Exec("INSERT INTO LocksToGiveBack VALUES " + rows);
}

// The records this client's builds before kept in UTF-8 (in a table of
// their own name) are given back all the same: carried over once, in
// Windows-1252, at their first use. Rows there that are no valid UTF-8 are
// Windows-1252 (an earlier conversion wrote them).
TEST_F(StoreContacts, AnEarlierBuildsLocksToGiveBackAreCarriedOverOnce)
{
    MakeEarlierLocksTable(db, "(CAST(X'63C3A9' AS TEXT), CAST(X'44C3BC7373656C646F7266' AS TEXT)),"
                              " (CAST(X'64E9' AS TEXT), CAST(X'44FC7373656C646F7266' AS TEXT)), ('c-1', 'south')");
    COLEDBImpl later;
    ASSERT_TRUE(later.OpenFile(db.Path().string(), CacheTestDb::kKey));
    std::vector<std::string> ids;
    later.GetLocksToGiveBack("D\xC3\xBCsseldorf", ids);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"c\xC3\xA9", "d\xC3\xA9"}));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'LocksToGiveBack'"), 0);
    EXPECT_EQ(db.Text("SELECT group_concat(UniqueID || '|' || ServerName, ';') FROM"
                      " (SELECT * FROM ContactLocksToGiveBack ORDER BY UniqueID)"),
              "c-1|south;c\xE9|D\xFCsseldorf;d\xE9|D\xFCsseldorf");
    later.DeleteLockToGiveBack("c\xC3\xA9", "D\xC3\xBCsseldorf");
    later.DeleteLockToGiveBack("d\xC3\xA9", "D\xC3\xBCsseldorf");
    ids.clear();
    later.GetLocksToGiveBack("south", ids);
    EXPECT_EQ(ids, std::vector<std::string>{"c-1"});
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM ContactLocksToGiveBack"), 1);
}

// The carry-over made inside a batch that is given up goes with it: the
// next use carries the earlier build's locks over again, and none is lost
// until the file is opened again.
TEST_F(StoreContacts, AnEarlierBuildsLocksCarriedOverInABatchGivenUpAreCarriedOverByTheNextUse)
{
    MakeEarlierLocksTable(db, "('c-1', 'south')");
    COLEDBImpl later;
    ASSERT_TRUE(later.OpenFile(db.Path().string(), CacheTestDb::kKey));
    later.BeginBatch();
    EXPECT_TRUE(later.AddLockToGiveBack("c-2", "south"));
    later.AbortBatch();
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM LocksToGiveBack"), 1);
    std::vector<std::string> ids;
    later.GetLocksToGiveBack("south", ids);
    EXPECT_EQ(ids, std::vector<std::string>{"c-1"});
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'LocksToGiveBack'"), 0);
}

}  // namespace
