// Reading shown times back: the times a text writes ("11/07/2027 12:00 AM
// GMT-5", "10:00 PM"), each with its date where it has one and its zone
// mark, and the instants such a time names on the default zone's clock. For
// the law that every time shown is the instant it stands for.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "tests/support/EdgeEvents.h"

namespace shown {

struct Time {
    std::optional<int64_t> date;  // the local midnight of a written date
    int64_t timeOfDay = 0;        // seconds
    std::string mark;             // "EDT", "GMT-5"; empty when none
    // The mark of the range's end it starts ("12:30 AM-12:45 AM EDT"): a
    // range whose ends are in one copy of a repeated hour names it once.
    std::string rangeMark;
    std::string text;  // as written
    // Cut short where it is printed: its date or mark ends in an ellipsis.
    bool cut = false;
    // Where it stands in the text read, and whether it closes a range
    // ("...-<this>").
    size_t begin = 0;
    size_t end = 0;
    bool rangeEnd = false;
};

// The local seconds of a date's midnight, which the clock may skip.
inline int64_t MidnightOf(int year, int month, int day)
{
    // Days from 1970-01-01 in the proleptic Gregorian calendar.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t ofEra = year - era * 400;
    const int64_t ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t ofCycle = ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
    return (era * 146097 + ofCycle - 719468) * edges::kDay;
}

// The times text writes, in order: "[MM/DD/YYYY ]h:mm AM|PM[ mark]", blanks
// between the parts as a wrapped line may leave them. A time whose
// designator a range leaves out ("9:00-10:00 AM") takes the next one's.
inline std::vector<Time> ReadTimes(const std::string& text)
{
    // A mark's offset is not followed by a digit, by ":" and a digit or by
    // a designator: in "12:00 AM GMT-12:00 AM GMT-1" the first mark is
    // "GMT", in "1:39am GMT+10:30:R0" it is "GMT+10:30".
    static const std::regex pattern(
        R"(((\d{2})/(\d{2})/(\d{4})\s*)?\b(\d{1,2}):\s*(\d{2})\s*([AaPp][Mm])?)"
        R"((\s*(GMT(?:[+-]\d{1,2}(?::\d{2})?(?!\d|:\d|\s*[AaPp][Mm]\b))?|[A-Z]{3,5})\b)?)");
    std::vector<Time> times;
    std::vector<std::string> designators;
    std::vector<std::pair<size_t, size_t>> places;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        places.push_back({static_cast<size_t>(m.position(0)), static_cast<size_t>(m.position(0) + m.length(0))});
        Time time;
        if (m[1].matched)
            time.date = MidnightOf(std::stoi(m[4]), std::stoi(m[2]), std::stoi(m[3]));
        time.timeOfDay = std::stoi(m[5]) % 12 * 3600 + std::stoi(m[6]) * 60;
        if (m[9].matched && m[9].str() != "AM" && m[9].str() != "PM")
            time.mark = m[9].str();
        time.text = m[0].str();
        const auto endsCut = [](const std::string& part) {
            const size_t last = part.find_last_not_of(' ');
            return last != std::string::npos && last + 1 >= 3 &&
                   (part.compare(last - 2, 3, "\xE2\x80\xA6") == 0 || part.compare(last - 2, 3, "...") == 0);
        };
        const size_t at = static_cast<size_t>(m.position(0));
        const size_t after = at + static_cast<size_t>(m.length(0));
        time.cut = endsCut(text.substr(0, at)) || text.compare(after, 3, "\xE2\x80\xA6") == 0 ||
                   text.compare(after, 3, "...") == 0;
        time.begin = at;
        time.end = after;
        times.push_back(time);
        designators.push_back(m[7].matched ? std::string(1, static_cast<char>(std::toupper(m[7].str()[0]))) + "M"
                                           : std::string());
    }
    std::string next;
    for (size_t i = times.size(); i-- > 0;) {
        if (!designators[i].empty())
            next = designators[i];
        if (next == "PM")
            times[i].timeOfDay += 12 * 3600;
        if (i + 1 < times.size()) {
            const std::string between = text.substr(places[i].second, places[i + 1].first - places[i].second);
            if (between.find_first_not_of(" -") == std::string::npos && between.find('-') != std::string::npos) {
                times[i].rangeMark = times[i + 1].mark;
                times[i + 1].rangeEnd = true;
            }
        }
    }
    return times;
}

// ICU's short name of the default zone at an instant ("EDT", "GMT-5").
inline std::string ZoneMarkAt(int64_t utc)
{
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("z"), icu::Locale::getDefault(), status);
    format.setTimeZone(*here);
    icu::UnicodeString name;
    format.format(static_cast<double>(utc) * 1000.0, name);
    std::string text;
    name.toUTF8String(text);
    return text;
}

// The instants a clock time on the local date day names: those the clock
// shows it at, only the one of its mark where it has one; a time the clock
// skips names the instant the skip ends (a day's 12:00 AM where midnight is
// skipped, an end written on the day it ends).
inline std::vector<int64_t> InstantsNamed(int64_t day, const Time& time)
{
    const int64_t local = day + time.timeOfDay;
    std::vector<int64_t> instants = edges::InstantsReading(local);
    if (instants.empty())
        return {FirstInstantOf(local)};
    const std::string& mark = !time.mark.empty() ? time.mark : instants.size() > 1 ? time.rangeMark : time.mark;
    if (mark.empty())
        return instants;
    std::vector<int64_t> marked;
    for (const int64_t instant : instants)
        if (ZoneMarkAt(instant) == mark)
            marked.push_back(instant);
    return marked;
}

// What is wrong with time standing for instant, read on one of days where
// it has no date of its own; empty when it names the instant, on its date
// or on one of days, and carries a mark where the clock shows it twice.
inline std::string Misreading(const Time& time, int64_t instant, const std::set<int64_t>& days)
{
    const std::set<int64_t> dates = time.date ? std::set<int64_t>{*time.date} : days;
    for (const int64_t day : dates) {
        const std::vector<int64_t> named = InstantsNamed(day, time);
        if (named.size() == 1 && named.front() == instant)
            return {};
        if (named.size() > 1 && std::find(named.begin(), named.end(), instant) != named.end())
            return "\"" + time.text + "\" has no mark but the clock shows it twice";
    }
    std::ostringstream wrong;
    wrong << "\"" << time.text << "\" does not name " << instant << " ("
          << CDateTime(UtcToLocalSeconds(instant)).FormatDateTime("%Y-%m-%d %H:%M", false) << " "
          << ZoneMarkAt(instant) << ")";
    return wrong.str();
}

}  // namespace shown
