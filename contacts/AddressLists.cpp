/*
 * Supplies the fixed choices of the address boxes and refills a City box when its state is known.
 * The state, country and city data are tables that live as long as the program; the state list and
 * the city table are handed out as views, while the country list is built as new strings on each
 * call. FillCitiesForState does the work at run time: it trims the state, looks its row up with
 * FindCityRow and puts that row's cities in the box. The lookup compares against the city table's
 * own names and abbreviations, so a spelling changed in the state list must be changed there too.
 */
#include "contacts/AddressLists.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "editing/DialogParts.h"

namespace {

// States and provinces, in the list's order.
constexpr const char* kStates[] = {
    "Alabama",
    "Alaska",
    "Arizona",
    "Arkansas",
    "California",
    "Colorado",
    "Connecticut",
    "Delaware",
    "District of Columbia",
    "Florida",
    "Georgia",
    "Hawaii",
    "Idaho",
    "Illinois",
    "Indiana",
    "Iowa",
    "Kansas",
    "Kentucky",
    "Louisiana",
    "Maine",
    "Maryland",
    "Massachusetts",
    "Michigan",
    "Minnesota",
    "Mississippi",
    "Missouri",
    "Montana",
    "Nebraska",
    "Nevada",
    "New Hampshire",
    "New Jersey",
    "New Mexico",
    "New York",
    "North Carolina",
    "North Dakota",
    "Ohio",
    "Oklahoma",
    "Oregon",
    "Pennsylvania",
    "Rhode Island",
    "South Carolina",
    "South Dakota",
    "Tennessee",
    "Texas",
    "Utah",
    "Vermont",
    "Virginia",
    "Washington",
    "West Virginia",
    "Wisconsin",
    "Wyoming",
    "Alberta",
    "British Columbia",
    "Manitoba",
    "New Brunswick",
    "Newfoundland and Labrador",
    "Northwest Territories",
    "Nova Scotia",
    "Nunavut",
    "Ontario",
    "Prince Edward Island",
    "Quebec",
    "Saskatchewan",
    "Yukon",
};
// Countries after "USA"; each list entry adds its trailing blank.
constexpr const char* kCountries[] = {
    "Albania", "Algeria", "American Samoa", "Andorra", "Angola", "Anguilla", "Antigua", "Argentina", "Armenia",
    "Aruba", "Australia", "Austria", "Azerbaijan", "Bahamas", "Bahrain", "Bangladesh", "Barbados", "Barbuda",
    "Belarus", "Belgium", "Belize", "Benin", "Bermuda", "Bhutan", "Bolivia", "Bonaire", "Botswana", "Brazil",
    "British Virgin Islands", "Brunei", "Bulgaria", "Burkina Faso", "Burundi", "Cambodia", "Cameroon",
    "Canada - English", "Canada - Francais", "Cape Verde", "Cayman Islands", "Central African Republic", "Chad",
    "Channel Islands", "Chile", "China", "Colombia", "Congo-Brazzaville", "Congo-Kinshasa", "Cook Islands",
    "Costa Rica", "Croatia", "Curacao", "Cyprus", "Czech Republic", "Denmark", "Djibouti", "Dominica",
    "Dominican Republic", "Ecuador", "Egypt", "El Salvador", "Equatorial Guinea", "Eritrea", "Estonia", "Ethiopia",
    "Faroe Islands", "Fiji", "Finland", "France", "French Guiana", "French Polynesia", "Gabon", "Gambia", "Georgia",
    "Germany", "Ghana", "Gibraltar", "Greece", "Greenland", "Grenada", "Guadeloupe", "Guam", "Guatemala",
    "Guinea Bissau", "Guinea", "Guyana", "Haiti", "Honduras", "Hong Kong", "Hungary", "Iceland", "India", "Indonesia",
    "Iran", "Iraq", "Ireland", "Israel", "Italy", "Ivory Coast", "Jamaica", "Japan", "Jordan", "Kazakhstan", "Kenya",
    "Kuwait", "Kyrgyzstan", "Laos", "Latvia", "Lebanon", "Lesotho", "Liberia", "Libya", "Liechtenstein", "Lithuania",
    "Luxembourg", "Macau", "Macedonia", "Madagascar", "Malawi", "Malaysia", "Mali", "Malta", "Marshall Islands",
    "Martinique", "Mauritania", "Mauritius", "Mexico", "Micronesia", "Moldova", "Monaco", "Mongolia", "Montserrat",
    "Morocco", "Mozambique", "Myanmar/Burma", "Namibia", "Nepal", "Netherlands Antilles", "Netherlands",
    "New Caledonia", "New Zealand", "Nicaragua", "Niger", "Nigeria", "Norway", "Oman", "Pakistan", "Palau", "Panama",
    "Papua New Guinea", "Paraguay", "Peru", "Philippines", "Poland", "Portugal", "Puerto Rico", "Qatar", "Reunion",
    "Romania", "Russia", "Rwanda", "Saba", "Saipan", "San Marino", "Saudi Arabia", "Senegal", "Seychelles",
    "Sierra Leone", "Singapore", "Slovak Republic", "Slovenia", "Somalia", "South Africa", "South Korea", "Spain",
    "Sri Lanka", "St. Barthelemy", "St. Croix", "St. Eustatius", "St. Kitts and Nevis", "St. Lucia",
    "St. Maarten/St. Martin", "St. Thomas", "St. Vincent", "Sudan", "Suriname", "Swaziland", "Sweden", "Switzerland",
    "Syria", "Taiwan", "Tanzania", "Thailand", "Togo", "Tortola", "Trinidad and Tobago", "Tunisia", "Turkey",
    "Turkmenistan", "Turks and Caicos Islands", "U.S. Virgin Islands", "Uganda", "Ukraine", "United Arab Emirates",
    "United Kingdom", "Uruguay", "Uzbekistan", "Vanuatu", "Vatican City", "Venezuela", "Vietnam", "Wallis & Futuna",
    "Yemen", "Zambia", "Zimbabwe",
};
// One row for each entry of kStates, in the same order, though nothing here looks rows up by
// position: FindCityRow goes by the name or the abbreviation. A state added to kStates without a
// row here can still be chosen, but its City box then offers nothing. The cities appear in the box
// in the order written, which is not alphabetical in some rows (Colorado starts with Denver). The
// vectors are filled during static initialization, so code that runs that early in another source
// file must not count on them. Accented names are read as UTF-8.
const CitySuggestionRow kCityRows[] = {
    {"Alabama", "AL", {"Birmingham", "Huntsville", "Mobile", "Montgomery"}},
    {"Alaska", "AK", {"Anchorage", "Fairbanks", "Juneau", "Nome"}},
    {"Arizona", "AZ", {"Chandler", "Gilbert", "Glendale", "Mesa", "Peoria", "Phoenix", "Scottsdale", "Tempe",
        "Tucson"}},
    {"Arkansas", "AR", {"Fayetteville", "Fort Smith", "Jonesboro", "Little Rock", "North Little Rock"}},
    {"California", "CA", {"Anaheim", "Bakersfield", "Berkeley", "Burbank", "Chula Vista", "Concord", "Corona",
        "Costa Mesa", "Daly City", "Downey", "El Monte", "Elk Grove", "Escondido", "Fairfield", "Fontana",
        "Fremont", "Fresno", "Fullerton", "Garden Grove", "Glendale", "Hayward", "Huntington Beach", "Inglewood",
        "Irvine", "Lancaster", "Long Beach", "Los Angeles", "Modesto", "Moreno Valley", "Norwalk", "Oakland",
        "Oceanside", "Ontario", "Orange", "Oxnard", "Palmdale", "Pasadena", "Pomona", "Rancho Cucamonga",
        "Riverside", "Sacramento", "Salinas", "San Bernadino", "San Diego", "San Francisco", "San Jose",
        "Santa Ana", "Santa Clara", "Santa Clarita", "Santa Rosa", "Simi Valley", "Stockton", "Sunnyvale",
        "Thousand Oaks", "Torrance", "Vallejo", "Ventura", "Victorville", "Visalia", "West Covina"}},
    {"Colorado", "CO", {"Denver", "Colorado Springs", "Aurora", "Lakewood", "Fort Collins", "Pueblo", "Arvada",
        "Westminster", "Boulder", "Thornton"}},
    {"Connecticut", "CT", {"Bridgeport", "Hartford", "New Haven", "Norwalk", "Stamford", "Waterbury"}},
    {"Delaware", "DE", {"Dover", "Wilmington"}},
    {"District of Columbia", "DC", {"Washington"}},
    {"Florida", "FL", {"Cape Coral", "Clearwater", "Coral Springs", "Fort Lauderdale", "Gainesville", "Hialeah",
        "Hollywood", "Jacksonville", "Miami", "Orlando", "Pembroke Pines", "Pompano Beach", "St. Petersburg",
        "Tallahassee", "Tampa"}},
    {"Georgia", "GA", {"Athens", "Atlanta", "Augusta", "Columbus", "Savannah"}},
    {"Hawaii", "HI", {"Honolulu"}},
    {"Idaho", "ID", {"Boise", "Nampa", "Pocatello"}},
    {"Illinois", "IL", {"Aurora", "Chicago", "Elgin", "Joliet", "Naperville", "Peoria", "Rockford"}},
    {"Indiana", "IN", {"Evansville", "Fort Wayne", "Indianapolis", "South Bend"}},
    {"Iowa", "IA", {"Cedar Rapids", "Davenport", "Des Moines"}},
    {"Kansas", "KS", {"Kansas City", "Lawrence", "Olathe", "Overland Park", "Wichita"}},
    {"Kentucky", "KY", {"Bowling Green", "Lexington", "Louisville"}},
    {"Louisiana", "LA", {"Baton Rouge", "Lafayette", "New Orleans", "Shreveport"}},
    {"Maine", "ME", {"Augusta", "Bangor", "Portland"}},
    {"Maryland", "MD", {"Annapolis", "Baltimore", "Frederick"}},
    {"Massachusetts", "MA", {"Boston", "Cambridge", "Lowell", "Springfield", "Worcester"}},
    {"Michigan", "MI", {"Ann Arbor", "Detroit", "Flint", "Grand Rapids", "Lansing", "Sterling Heights", "Warren"}},
    {"Minnesota", "MN", {"Minneapolis", "Rochester", "St. Paul"}},
    {"Mississippi", "MS", {"Gulfport", "Jackson", "Southaven"}},
    {"Missouri", "MO", {"Columbia", "Independence", "Kansas City", "Springfield", "St. Louis"}},
    {"Montana", "MT", {"Billings", "Great Falls", "Missoula"}},
    {"Nebraska", "NE", {"Bellevue", "Lincoln", "Omaha"}},
    {"Nevada", "NV", {"Carson City", "Henderson", "Las Vegas", "North Las Vegas", "Reno"}},
    {"New Hampshire", "NH", {"Concord", "Manchester", "Nashua"}},
    {"New Jersey", "NJ", {"Elizabeth", "Jersey City", "Newark", "Paterson", "Trenton"}},
    {"New Mexico", "NM", {"Albuquerque", "Las Cruces", "Santa Fe"}},
    {"New York", "NY", {"Albany", "Buffalo", "New York", "Rochester", "Syracuse", "Yonkers"}},
    {"North Carolina", "NC", {"Charlotte", "Durham", "Fayetteville", "Greensboro", "Raleigh", "Winston-Salem"}},
    {"North Dakota", "ND", {"Bismarck", "Fargo", "Grand Forks"}},
    {"Ohio", "OH", {"Akron", "Cincinnati", "Cleveland", "Columbus", "Dayton", "Toledo"}},
    {"Oklahoma", "OK", {"Norman", "Oklahoma City", "Tulsa"}},
    {"Oregon", "OR", {"Eugene", "Portland", "Salem"}},
    {"Pennsylvania", "PA", {"Allentown", "Erie", "Harrisburg", "Philadelphia", "Pittsburgh"}},
    {"Rhode Island", "RI", {"Cranston", "Pawtucket", "Providence", "Warwick"}},
    {"South Carolina", "SC", {"Charleston", "Columbia", "Greenville"}},
    {"South Dakota", "SD", {"Pierre", "Rapid City", "Sioux Falls"}},
    {"Tennessee", "TN", {"Chattanooga", "Clarksville", "Knoxville", "Memphis", "Nashville"}},
    {"Texas", "TX", {"Abilene", "Amarillo", "Arlington", "Austin", "Beaumont", "Brownsville", "Carrollton",
        "Corpus Christi", "Dallas", "El Paso", "Fort Worth", "Garland", "Grand Prairie", "Houston", "Irving",
        "Laredo", "Lubbock", "McAllen", "Mesquite", "Pasadena", "Plano", "San Antonio", "Waco", "Wichita Falls"}},
    {"Utah", "UT", {"Provo", "Salt Lake City", "West Valley City"}},
    {"Vermont", "VT", {"Burlington", "Montpelier", "Rutland"}},
    {"Virginia", "VA", {"Alexandria", "Arlington", "Chesapeake", "Hampton", "Newport News", "Norfolk", "Richmond",
        "Virginia Beach"}},
    {"Washington", "WA", {"Bellevue", "Everett", "Seattle", "Spokane", "Tacoma", "Vancouver"}},
    {"West Virginia", "WV", {"Charleston", "Huntington", "Morgantown"}},
    {"Wisconsin", "WI", {"Green Bay", "Madison", "Milwaukee"}},
    {"Wyoming", "WY", {"Cheyenne", "Sherian", "Casper", "Jackson"}},
    {"Alberta", "AB", {"Calgary", "Edmonton", "Lethbridge", "Red Deer", "St. Albert"}},
    {"British Columbia", "BC", {"Abbotsford", "Burnaby", "Coquitlam", "Kamloops", "Kelowna", "Nanaimo", "Richmond",
        "Surrey", "Vancouver", "Victoria"}},
    {"Manitoba", "MB", {"Brandon", "Winnipeg"}},
    {"New Brunswick", "NB", {"Fredericton", "Moncton", "Saint John"}},
    {"Newfoundland and Labrador", "NL", {"Conception Bay South", "Corner Brook", "Mount Pearl", "St. John's"}},
    {"Northwest Territories", "NT", {"Hay River", "Yellowknife"}},
    {"Nova Scotia", "NS", {"Halifax", "Sydney"}},
    {"Nunavut", "NU", {"Iqaluit"}},
    {"Ontario", "ON", {"Toronto", "Ottawa", "Mississauga", "Hamilton", "Brampton", "London", "Markham", "Vaughan",
        "Windsor", "Kitchener", "Burlington", "Oakville", "Richmond Hill", "Greater Sudbury", "Oshawa",
        "St. Catharines", "Barrie", "Cambridge", "Kingston", "Guelph", "Whitby", "Thunder Bay", "Waterloo", "Ajax",
        "Pickering", "Niagara Falls", "Peterborough"}},
    {"Prince Edward Island", "PE", {"Charlottetown"}},
    {"Quebec", "QC", {"Montréal", "Québec", "Longueuil", "Laval", "Hull-Gatineau", "Saguenay", "Sherbrooke",
        "Lévis", "Trois-Rivières"}},
    {"Saskatchewan", "SK", {"Regina", "Saskatoon"}},
    {"Yukon", "YT", {"Whitehorse"}},
};

}  // namespace

// The span points straight at the constant table: nothing is copied, the caller frees nothing, and
// the view stays valid for the whole run. The names are constant-initialized, so they can be read
// even while other static objects are being set up.
std::span<const char* const> StateProvinceList()
{
    return kStates;
}

// Builds a fresh list on each call, so the caller owns the strings and may change them. With
// alternate false it reads "USA", "Albania ", and so on to "Zimbabwe "; with alternate true just
// the last entry differs and is "Zimbabwe". Code that compares a stored country with an entry has
// to allow for the trailing blank.
std::vector<std::string> CountryList(bool alternate)
{
    std::vector<std::string> list;
    // Room for the countries and the one extra entry "USA", so that the pushes below do not
    // reallocate.
    list.reserve(std::size(kCountries) + 1);
    // "USA" goes in ahead of the loop, which keeps it first and without the blank the loop adds to
    // the others.
    list.emplace_back("USA");
    for (const char* country : kCountries)
        list.push_back(std::string(country) + " ");
    // Takes one character off the last string, not an entry off the list. That character is the
    // blank just added by the loop, which holds as long as kCountries is not empty; otherwise the
    // last entry would be "USA" and would lose its final letter.
    if (alternate)
        list.back().pop_back();
    return list;
}

// Gives the rows themselves, not copies, so a pointer to a row or to one of its city names stays
// good until the program ends. The same static initialization rule applies as for the table.
std::span<const CitySuggestionRow> CitySuggestionTable()
{
    return kCityRows;
}

// Walks the table from the top and stops at the first match, so a duplicate name or abbreviation
// further down would never be found. The cities are not searched: "Washington" gives the row of
// the state with that name, although it is also the city of the District of Columbia row. The
// caller must trim the text first, since "TX " matches nothing. The pointer returned belongs to
// the table and must not be deleted.
const CitySuggestionRow* FindCityRow(std::string_view state)
{
    for (const CitySuggestionRow& row : kCityRows) {
        // Comparing a string_view with a C string compares the contents over the whole length, so
        // neither a prefix such as "Tex" nor the spelling "tx" matches, while "TX" and "Texas"
        // lead to the same row. An empty state matches no row, as no name or abbreviation is
        // empty.
        if (state == row.name || state == row.abbreviation)
            return &row;
    }
    return nullptr;
}

// The order of the steps is what keeps the user's text: read it, empty and refill the list, drop
// the current item, then put the text back. With state " OR " and "Bend" in the box, state becomes
// "OR", the list becomes Eugene, Portland and Salem, and the box still shows "Bend" with no item
// current. It counts on an editable box, because setEditText does nothing on one that is not.
void FillCitiesForState(QComboBox& box, std::string& state)
{
    // Written back to the caller's string, so the caller goes on with the same trimmed value that
    // the lookup uses. FindCityRow does not trim, and a stray blank would otherwise cost the user
    // the suggestions.
    state = TrimBlanks(state);
    // Clearing, adding and resetting the index would each make the box report changes, which
    // listeners could take for the user's own. The blocker lasts to the end of the function and
    // then restores the state the box had before, so a caller that already blocked the signals
    // keeps them blocked.
    const QSignalBlocker quiet(&box);
    // Must be read before clear(), which empties the edit line of an editable box along with its
    // items.
    const QString text = box.currentText();
    box.clear();
    // Without a row the box stays empty of items, so cities of a state entered earlier are not
    // offered for one the table lacks. The text is still restored below.
    if (const CitySuggestionRow* row = FindCityRow(state)) {
        for (const char* city : row->cities)
            box.addItem(QString::fromUtf8(city));
    }
    // Qt makes the first item added to an empty box the current one, which would show the first
    // city as if it had been chosen. Index -1 undoes that.
    box.setCurrentIndex(-1);
    // Comes last because the index change above also rewrites the edit line; the other way round,
    // the text would be lost.
    box.setEditText(text);
}
