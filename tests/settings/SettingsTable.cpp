// Settings tables: growth, exact name matching, ids, dirty flags and the
// store-wide lock.
#include "settings/SettingsTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Checks the settings tables on their own, without files: what each way of adding, reading and
// changing an entry returns, and what it does to the count, the capacity and the dirty flags.
// Entries are reached by index, by exact name or by id; a refused add returns -1. Most tests build
// local tables, so they share nothing. The last one runs a worker against a reader and relies on
// the store-wide lock.
TEST(SettingsTable, GrowsInStepsOfTenAndKeepsEntries)
{
    IntSettingsTable table{"T", SettingsKind::Dword};
    EXPECT_EQ(table.Capacity(), 0);
    EXPECT_EQ(table.AddWithDefault(100, "k0"), 0);
    EXPECT_EQ(table.Capacity(), 10);
    table.Write(0, 7);  // entry 0 dirty, table dirty
    // Each add returns the new entry's index; these nine fill the first block of ten, so the
    // capacity must not move yet.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(table.AddById(100 + i, 50 + i), i);
    EXPECT_EQ(table.Capacity(), 10);
    // The eleventh entry forces the growth from 10 to 20. The checks below make sure that values,
    // names, ids and flags all came across, entry 0 with its changed value 7 and its mark.
    EXPECT_EQ(table.AddWithDefault(110, "k10"), 10);
    EXPECT_EQ(table.Capacity(), 20);
    EXPECT_EQ(table.Count(), 11);

    EXPECT_EQ(table[0], 7);
    EXPECT_EQ(table.Entry(0).name, "k0");
    EXPECT_EQ(table.Entry(0).dirty, 1u);
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(table[i], 100 + i);
        EXPECT_EQ(table.Entry(i).id, 50u + i);
        EXPECT_EQ(table.Entry(i).name, "");
        EXPECT_EQ(table.Entry(i).dirty, 0u);
    }
}

TEST(SettingsTable, NamesMatchExactly)
{
    StringSettingsTable table{"T", SettingsKind::String};
    ASSERT_EQ(table.AddWithDefault("v", "Name"), 0);

    EXPECT_EQ(table.AddWithDefault("other", "Name"), -1);  // refused: nothing changes
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Capacity(), 10);
    EXPECT_EQ(table[0], "v");
    EXPECT_EQ(table.Add("Name"), -1);

    for (const char* other : {"name", "NAME", "Nam", "Names", " Name", "Name "}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(table.Find(other));
        EXPECT_EQ(table.Get(other), "");
        // Setting an unknown name changes nothing and adds nothing; the count is still 1 after the
        // loop.
        table.Set(other, "changed");
        EXPECT_EQ(table[0], "v");
    }
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.AddWithDefault("w", "name"), 1);  // differs in case: a second entry
    EXPECT_EQ(table.Get("name"), "w");

    IntSettingsTable numbers{"T", SettingsKind::Dword};
    numbers.AddWithDefault(5, "a");
    // An unknown name reads as 0, so Get alone cannot tell it from a stored 0; Find can.
    EXPECT_EQ(numbers.Get("b"), 0);
    DateSettingsTable dates{"T", SettingsKind::Date};
    // 2^40 does not fit in 32 bits; cut down to them it would read as 0, the same as a missing
    // name.
    dates.AddWithDefault(int64_t{1} << 40, "a");
    EXPECT_EQ(dates.Get("a"), int64_t{1} << 40);
    EXPECT_EQ(dates.Get("b"), 0);
}

TEST(SettingsTable, DirtyFlags)
{
    IntSettingsTable table{"T", SettingsKind::Dword};
    // None of the three ways to add an entry marks the entry or the table.
    table.AddWithDefault(1, "a");
    table.Add("b");
    table.AddById(3, 9);
    EXPECT_FALSE(table.IsDirty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Entry(i).dirty, 0u);

    table.Set("a", 10);  // leaves both flags
    EXPECT_EQ(table[0], 10);
    EXPECT_FALSE(table.IsDirty());
    EXPECT_EQ(table.Entry(0).dirty, 0u);

    // SetAt marks the table as well as the entry, or a save of changed entries
    // would pass the new value by.
    table.SetAt(20, 1);
    EXPECT_EQ(table[1], 20);
    EXPECT_EQ(table.Entry(1).dirty, 1u);
    EXPECT_TRUE(table.IsDirty());

    // Clears the mark left by SetAt, so that the next check shows Write setting it by itself.
    table.SetDirty(false);
    table.Write(2, 30);
    EXPECT_TRUE(table.IsDirty());
    EXPECT_EQ(table.Entry(2).dirty, 1u);
    EXPECT_EQ(table.Read(2), 30);
}

TEST(SettingsTable, IdsAndTheZeroId)
{
    IntSettingsTable table{"T", SettingsKind::Dword};
    EXPECT_FALSE(table.HasId(0));
    EXPECT_EQ(table.AddById(1, 0), 0);  // empty table: id 0 is free
    EXPECT_EQ(table.AddById(2, 0), -1);
    EXPECT_EQ(table.AddById(3, 7), 1);
    EXPECT_EQ(table.AddById(4, 7), -1);
    EXPECT_TRUE(table.HasId(7));
    EXPECT_FALSE(table.HasId(8));

    IntSettingsTable named{"T", SettingsKind::Dword};
    named.AddWithDefault(1, "a");  // every entry added by name has id 0
    EXPECT_TRUE(named.HasId(0));
    // Refused because the entry named a already counts as id 0; ids and names share the same
    // entries.
    EXPECT_EQ(named.AddById(2, 0), -1);
    EXPECT_EQ(named.Count(), 1);
}

TEST(SettingsTable, ListNamesAndClear)
{
    IntSettingsTable table{"T", SettingsKind::Bool};
    EXPECT_TRUE(table.ListNames().empty());
    for (const char* name : {"c", "a", "b"}) table.AddWithDefault(1, name);
    // Names come in the order they were added, not sorted.
    EXPECT_EQ(table.ListNames(), (std::vector<std::string>{"c", "a", "b"}));

    // Clear gives back the storage as well as the entries and marks the table; the next add starts
    // again at index 0 with room for ten.
    table.Clear();
    EXPECT_TRUE(table.IsDirty());
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Capacity(), 0);
    EXPECT_TRUE(table.ListNames().empty());
    EXPECT_FALSE(table.Find("a"));
    EXPECT_EQ(table.AddWithDefault(1, "a"), 0);
    EXPECT_EQ(table.Capacity(), 10);
}

// The guest list is rebuilt on a communication worker while the user-interface
// thread saves and reads it: the store-wide lock keeps them apart.
TEST(SettingsTable, RebuildOnOneThreadWhileAnotherReadsTheList)
{
    // Static, so it keeps its guests if the test is repeated in one process; adding them again is
    // refused, and the count stays 30.
    static IntSettingsTable guests{"GuestList", SettingsKind::Memory};
    for (int i = 0; i < 30; ++i) guests.AddWithDefault(1, "guest" + std::to_string(i));
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int round = 0; round < 300; ++round) {
            std::lock_guard lock(SettingsLock());  // one step: list, clear, add back
            auto names = guests.ListNames();
            guests.Clear();
            for (const auto& name : names) guests.AddWithDefault(1, name);
        }
        stop = true;
    });
    size_t seen = 0;
    do {
        // The reader takes no lock here, so ListNames has to take it itself. The worker calls the
        // same method while holding it, so one thread must be able to take the lock twice.
        auto names = guests.ListNames();
        EXPECT_EQ(names.size(), 30u);
        seen += names.size();
        // guest29 is the last name added back, so a read in the middle of a rebuild would give 0.
        EXPECT_EQ(guests.Get("guest29"), 1);
    } while (!stop);
    worker.join();
    EXPECT_GT(seen, 0u);
}

}  // namespace
