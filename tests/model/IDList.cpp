/*
 * Checks that appending keeps order and duplicates, even when a list is appended to itself, and
 * that Remove takes out only the first match.
 */
#include "model/IDList.h"

#include <gtest/gtest.h>

namespace {

TEST(IDList, AppendKeepsOrderAndTakesItsOwnListTwice)
{
    CIDList ids;
    ids.Add(3);
    ids.Add(1);
    CIDList more;
    more.Add(7);
    ids.Append(more);
    EXPECT_EQ(ids, (CIDList{3, 1, 7}));

    ids.Append(ids);
    EXPECT_EQ(ids, (CIDList{3, 1, 7, 3, 1, 7}));

    EXPECT_TRUE(ids.Remove(1));
    EXPECT_EQ(ids, (CIDList{3, 7, 3, 1, 7}));
    EXPECT_FALSE(ids.Remove(9));
}

}  // namespace
