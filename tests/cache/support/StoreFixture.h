// A cache store opened on a fresh keyed file with the full schema, a second
// connection on the same file to look at what is committed, and small
// builders of valid records.
#pragma once

#include "cache/OLEDBImpl.h"
#include "cache/commands/RowRecords.h"
#include "tests/cache/commands/support/CacheTestDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class StoreTest : public ::testing::Test {
protected:
    StoreTest();

    // Every row of every table as text: equal snapshots mean an unchanged file.
    std::string Snapshot();

    // Records ready to insert (ids drawn by the insert).
    static std::unique_ptr<AlarmRow> NewAlarm(int32_t scheduledFor, const char* uniqueID, int16_t reconciled = 0);
    static std::unique_ptr<EventRow> NewEvent(int32_t owner, double start, double end, const char* uniqueID);
    static std::unique_ptr<ContactRow> NewContact(int32_t owner, const char* uniqueID);
    static ResourceRow NewName(const char* name, int32_t serverID, int16_t real = 1, int32_t type = 0x50657273);
    static ServerRow NewServer(const char* name);

    // Inserts and answers the new id.
    int32_t AddName(const char* name, int32_t serverID = 0, int16_t real = 1);
    int32_t AddServer(const char* name);
    int32_t AddEvent(int32_t owner, std::initializer_list<int32_t> attendees, double start = kStart,
                     double end = kStart + 3600);
    int32_t AddAlarm(int32_t scheduledFor, int32_t eventID = 0, int16_t reconciled = 0);
    int32_t AddContact(int32_t owner);

    static constexpr double kStart = 1'700'000'000.0;

    CacheTestDb db;
    COLEDBImpl store;

private:
    std::atomic<int> m_serial{0};  // tests may add rows from several threads
};
