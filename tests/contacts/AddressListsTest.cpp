// The address boxes' fixed lists and the city suggestions: which rows match,
// what the lists hold, and that a fill never changes the city text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>

#include "contacts/AddressLists.h"
#include "tests/support/QtApp.h"

namespace {

// Checks the tables behind the address boxes and how an editable combo box is filled from them.
// One test pins the tables by size, order and sample entries, one looks rows up by the state's
// text, and the last fills a single box round after round. What one fill leaves in the box is
// still there at the next, so each round also shows that old entries are replaced.
std::vector<std::string> Entries(const QComboBox& box)
{
    std::vector<std::string> entries;
    for (int i = 0; i < box.count(); ++i)
        entries.push_back(box.itemText(i).toStdString());
    return entries;
}

TEST(AddressListsTest, TheTableHoldsEveryStateWithItsCityCount)
{
    const auto table = CitySuggestionTable();
    // Fatal checks, because the loop below uses one index for the table, the state list and the 64
    // counts.
    ASSERT_EQ(table.size(), 64u);
    const auto states = StateProvinceList();
    ASSERT_EQ(states.size(), 64u);
    // Counts per row, in table order.
    const size_t counts[] = {4, 4, 9,  5, 60, 10, 6, 2, 1, 15, 5,  1, 3, 7, 4, 3, 5, 3, 4, 3, 3, 5,
                             7, 3, 3,  5, 3,  3,  5, 3, 5, 3,  6,  6, 3, 6, 3, 3, 5, 4, 3, 3, 5, 24,
                             3, 3, 8,  6, 3,  3,  4, 5, 10, 2, 3,  4, 2, 2, 1, 27, 1, 9, 2, 1};
    size_t total = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].cities.size(), counts[i]) << table[i].name;
        EXPECT_STREQ(table[i].name, states[i]) << i;
        EXPECT_EQ(std::strlen(table[i].abbreviation), 2u) << table[i].name;
        total += table[i].cities.size();
    }
    // The counts above add up to 372, so a city added to the table changes both its row's count
    // and this total.
    EXPECT_EQ(total, 372u);
    EXPECT_STREQ(table[4].cities.front(), "Anaheim");
    EXPECT_STREQ(table[4].cities.back(), "West Covina");
    EXPECT_EQ(std::vector<std::string>(table[50].cities.begin(), table[50].cities.end()),
              (std::vector<std::string>{"Cheyenne", "Sherian", "Casper", "Jackson"}));
    EXPECT_STREQ(table[61].cities[0], "Montréal");

    const std::vector<std::string> main = CountryList(false);
    const std::vector<std::string> alternate = CountryList(true);
    ASSERT_EQ(main.size(), 215u);
    ASSERT_EQ(alternate.size(), 215u);
    EXPECT_EQ(main[0], "USA");
    // The trailing blank belongs to the entry in this list; the other list ends with the same
    // country without it.
    EXPECT_EQ(main[1], "Albania ");
    EXPECT_EQ(main.back(), "Zimbabwe ");
    EXPECT_EQ(alternate.back(), "Zimbabwe");
}

TEST(AddressListsTest, RowsMatchByExactNameOrAbbreviation)
{
    const struct {
        const char* state;
        const char* firstCity;  // nullptr: no row
    } cases[] = {{"AL", "Birmingham"}, {"Alabama", "Birmingham"}, {"al", nullptr},
                 {"ALABAMA", nullptr}, {"Bavaria", nullptr},      {"QC", "Montréal"},
                 {"", nullptr}};
    for (const auto& c : cases) {
        const CitySuggestionRow* row = FindCityRow(c.state);
        if (c.firstCity == nullptr) {
            EXPECT_EQ(row, nullptr) << c.state;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.state;
        EXPECT_STREQ(row->cities[0], c.firstCity) << c.state;
    }
}

TEST(AddressListsTest, AFillOffersTheCitiesAndLeavesTheTextAlone)
{
    TestQtApp();
    QComboBox box;
    box.setEditable(true);
    const struct {
        const char* state;
        const char* city;
        size_t entries;
    } cases[] = {
        {"Bavaria", "Munich", 0},     // unknown state: empty list, typed city stays
        {"Bavaria", "", 0},           // and an empty one stays empty
        {"IL", "Springfield", 7},     // no suggestion matches: the text stays
        {"CA", "San", 60},            // a suggestion begins with it: the text still stays
        {"CA", "", 60},               // no first suggestion put in the user's place
        {"  Alabama  ", "Mobile", 4}, // blanks around the state are trimmed
    };
    for (const auto& c : cases) {
        // A leftover entry makes the "Bavaria" rounds mean something: their count of 0 is reached
        // by clearing, not by starting empty.
        box.addItem(QStringLiteral("stale"));
        box.setEditText(QString::fromUtf8(c.city));
        int emitted = 0;
        // Connected after the text is set, so that the counter sees the signals of the fill alone.
        QObject::connect(&box, &QComboBox::editTextChanged, &box, [&emitted] { ++emitted; });
        std::string state = c.state;
        FillCitiesForState(box, state);
        EXPECT_EQ(box.count(), static_cast<int>(c.entries)) << c.state;
        EXPECT_EQ(box.currentText().toStdString(), c.city) << c.state;
        EXPECT_EQ(emitted, 0) << "a fill is no edit: " << c.state;
        // The state is passed by reference and trimmed in place: "  Alabama  " comes back without
        // a blank.
        EXPECT_EQ(state.find(' '), std::string::npos) << c.state;
        // The lambda writes to this round's counter, which ends with the round while the box lives
        // on.
        QObject::disconnect(&box, nullptr, &box, nullptr);
    }
    std::string illinois = "IL";
    FillCitiesForState(box, illinois);
    const std::vector<std::string> cities = Entries(box);
    // Confirms the premise of the "Springfield" round: its text stayed with no suggestion to match
    // it.
    EXPECT_EQ(std::count(cities.begin(), cities.end(), "Springfield"), 0);
    EXPECT_EQ(cities.front(), "Aurora");
}

}  // namespace
