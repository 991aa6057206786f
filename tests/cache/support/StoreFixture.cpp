/*
 * Fills a store with valid rows and reads the file back through a second connection. The New
 * helpers only build records; the Add helpers insert them through the store and return the id that
 * the insert wrote into the record. Events, alarms and contacts draw their unique ids from one
 * shared counter.
 */
#include "tests/cache/support/StoreFixture.h"

#include "cache/CacheSchema.h"

#include <cstdio>
#include <cstring>

// The test database is declared before the store, so its file is there by the time this opens it.
StoreTest::StoreTest() { store.OpenFile(db.Path().string(), CacheTestDb::kKey); }

std::string StoreTest::Snapshot()
{
    std::string all;
    for (const CacheTable& table : CacheSchemaTables()) {
        std::string row;
        for (const CacheColumn& column : table.columns) {
            if (!row.empty()) row += " || ',' || ";
            // For columns A and B the expression becomes quote(A) || ',' || quote(B). quote()
            // keeps NULL apart from an empty text; a bare NULL would make the whole row NULL, and
            // group_concat would leave it out.
            row += std::string("quote(") + column.name + ")";
        }
        all += table.name;
        all += ": ";
        // Sorting by the row's text keeps the order of storage from affecting the comparison.
        all += db.Text("SELECT group_concat(r, ';') FROM (SELECT " + row + " AS r FROM " + table.name +
                       " ORDER BY 1)");
        all += '\n';
    }
    return all;
}

std::unique_ptr<AlarmRow> StoreTest::NewAlarm(int32_t scheduledFor, const char* uniqueID, int16_t reconciled)
{
    auto a = std::make_unique<AlarmRow>();
    // Zeroes the base fields, so whatever is not set below is inserted as 0 or empty text.
    static_cast<ALARMSBASE&>(*a) = ALARMSBASE{};
    a->ScheduledForID = scheduledFor;
    a->ScheduledByID = scheduledFor;
    a->NextOccurance = kStart;
    a->Reconciled = reconciled;
    std::snprintf(a->UniqueID, sizeof a->UniqueID, "%s", uniqueID);
    std::strcpy(a->MsgToSend, "Stand-up in five minutes");
    return a;
}

std::unique_ptr<EventRow> StoreTest::NewEvent(int32_t owner, double start, double end, const char* uniqueID)
{
    auto e = std::make_unique<EventRow>();
    CacheTestDb::FillEvent(*e, 0, owner, start, end);
    // Written after FillEvent, so the caller's unique id is the one that stands.
    std::snprintf(e->EventUniqueID, sizeof e->EventUniqueID, "%s", uniqueID);
    return e;
}

std::unique_ptr<ContactRow> StoreTest::NewContact(int32_t owner, const char* uniqueID)
{
    auto c = std::make_unique<ContactRow>();
    static_cast<CONTACTSBASE&>(*c) = CONTACTSBASE{};
    c->OwnerID = owner;
    std::snprintf(c->UniqueID, sizeof c->UniqueID, "%s", uniqueID);
    std::strcpy(c->LastName, "Okafor");
    return c;
}

ResourceRow StoreTest::NewName(const char* name, int32_t serverID, int16_t real, int32_t type)
{
    ResourceRow r{};
    std::snprintf(r.ResourceName, sizeof r.ResourceName, "%s", name);
    r.ServerID = serverID;
    r.RealResource = real;
    r.ResourceType = type;
    return r;
}

ServerRow StoreTest::NewServer(const char* name)
{
    ServerRow s{};
    std::snprintf(s.ServerName, sizeof s.ServerName, "%s", name);
    std::strcpy(s.ServerAddress, "127.0.0.1");
    s.Port = 2195;
    s.Active = -1;
    return s;
}

int32_t StoreTest::AddName(const char* name, int32_t serverID, int16_t real)
{
    ResourceRow r = NewName(name, serverID, real);
    store.InsertResource(r);
    return r.ResourceID;
}

int32_t StoreTest::AddServer(const char* name)
{
    ServerRow s = NewServer(name);
    store.InsertServer(s);
    return s.ServerID;
}

int32_t StoreTest::AddEvent(int32_t owner, std::initializer_list<int32_t> attendees, double start, double end)
{
    char uid[32];
    // The atomic increment gives each thread its own number. The counter is shared between kinds:
    // an event followed by an alarm gives event-1 and alarm-2.
    std::snprintf(uid, sizeof uid, "event-%d", ++m_serial);
    auto e = NewEvent(owner, start, end, uid);
    // Attendees are just the ids listed; the owner is not added to them here.
    for (int32_t a : attendees) e->Attendees.push_back({a, 0, 0});
    store.InsertEvent(*e);
    return e->EventID;
}

int32_t StoreTest::AddAlarm(int32_t scheduledFor, int32_t eventID, int16_t reconciled)
{
    char uid[32];
    std::snprintf(uid, sizeof uid, "alarm-%d", ++m_serial);
    auto a = NewAlarm(scheduledFor, uid, reconciled);
    // With event id 0 the alarm stays unattached, as both association fields keep the 0 set by
    // NewAlarm.
    if (eventID) {
        a->AssociatedItemType = 1;
        a->AssociatedItemID = eventID;
    }
    store.InsertAlarm(*a);
    return a->AlarmID;
}

int32_t StoreTest::AddContact(int32_t owner)
{
    char uid[32];
    std::snprintf(uid, sizeof uid, "contact-%d", ++m_serial);
    auto c = NewContact(owner, uid);
    store.InsertContact(*c);
    return c->ContactID;
}
