// Statement text of the IN-list commands.
#include "cache/commands/CommandFramework.h"

#include <gtest/gtest.h>

// Checks how id lists become SQL text: JoinIDs follows the container, so a set sorts and drops
// duplicates while a vector keeps both, and FormatInList puts the result in place of %s.
TEST(InList, IDsJoinInContainerOrderWithoutBlanks)
{
    EXPECT_EQ(JoinIDs(IDSet{12, 4, 7}), "4,7,12");
    EXPECT_EQ(JoinIDs(IDVector{7, 3, 7}), "7,3,7");
    EXPECT_EQ(JoinIDs(IDSet{4}), "4");
    EXPECT_EQ(JoinIDs(IDSet{}), "");
    EXPECT_EQ(JoinIDs(IDVector{4294967295u, 1000000000u}), "4294967295,1000000000");
}

TEST(InList, TheListTakesThePlaceOfTheOneMarkerWhateverItsLength)
{
    const char* format = "    DELETE FROM Events WHERE EventID IN (%s)";
    EXPECT_EQ(FormatInList(format, "4,7,12"), "    DELETE FROM Events WHERE EventID IN (4,7,12)");
    IDVector many(5000, 4294967295u);
    std::string text = FormatInList(format, JoinIDs(many));
    // The two characters of %s go, and 5000 ids of ten digits plus 4999 commas come in: 54,997
    // characters more than the format.
    EXPECT_EQ(text.size(), std::string(format).size() - 2 + 5000 * 10 + 4999);
    EXPECT_EQ(text.substr(text.size() - 11), "4294967295)");
}

TEST(InList, BoundMarkersAreOnePerIDCommaSeparated)
{
    EXPECT_EQ(BoundMarkers(0), "");
    EXPECT_EQ(BoundMarkers(1), "?");
    EXPECT_EQ(BoundMarkers(3), "?,?,?");
}
