// The fixed lists of the contact editor's address boxes: states and
// provinces, countries, and the larger cities of each state or province that
// the City boxes offer once a state is entered.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

struct CitySuggestionRow {
    const char* name;          // as in the state list
    const char* abbreviation;  // two capitals
    std::vector<const char*> cities;
};

// The 64 states and provinces, in the list's order (not sorted).
std::span<const char* const> StateProvinceList();
// "USA", then the countries, each with one trailing blank; the alternate
// list's last entry has none.
std::vector<std::string> CountryList(bool alternate);
std::span<const CitySuggestionRow> CitySuggestionTable();
// The first row whose full name or abbreviation equals state exactly (case
// counts); nullptr when none does.
const CitySuggestionRow* FindCityRow(std::string_view state);

// Trims state in place and refills box with the cities of its row (nothing
// when no row matches). The box's text stays what it was: a suggestion is
// offered, never put in the user's place, so showing a contact cannot change
// its city behind the user's back. Signals are blocked while filling.
void FillCitiesForState(QComboBox& box, std::string& state);
