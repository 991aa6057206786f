/*
 * Checks that string table ids are unique and that an absent id gives no value, or an empty
 * string.
 */
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StringTable, IdsAreUnique)
{
    std::set<uint32_t> ids;
    // The second of insert is false when the id was already there.
    for (const StringTableEntry& entry : StringTableEntries())
        EXPECT_TRUE(ids.insert(entry.id).second) << "duplicate id " << entry.id;
}

TEST(StringTable, LooksUpById)
{
    EXPECT_EQ(LoadStringResource(33326), "An internal database error occured.\nDescription: %s.");
    EXPECT_EQ(LoadStringResource(5), "Everyone");
    EXPECT_FALSE(FindStringResource(4).has_value());
    EXPECT_EQ(LoadStringResource(4), "");
}

} // namespace
