// Locale provider: what the user's locale says about writing dates and times,
// in the form the date code reads it (Windows date pictures such as
// "dddd, MMMM d, yyyy", order and clock flags as digit texts).
//
// The values default to US English. Tests replace them with SetLocaleValues
// and put the defaults back with ResetLocaleValues.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum class LocaleItem {
    ShortDate,      // short date picture, "M/d/yyyy"
    LongDate,       // long date picture, "dddd, MMMM d, yyyy"
    LongDateOrder,  // "0" month-day-year, "1" day-month-year, "2" year-month-day
    TimeSeparator,  // ":"
    TimeFormat,     // "0" 12-hour clock with AM/PM, "1" 24-hour clock
};

// One locale's answers; an empty optional is an item the locale does not give.
struct LocaleValues {
    std::optional<std::string> shortDate = "M/d/yyyy";
    std::optional<std::string> longDate = "dddd, MMMM d, yyyy";
    std::optional<std::string> longDateOrder = "0";
    std::optional<std::string> timeSeparator = ":";
    std::optional<std::string> timeFormat = "0";
};

// The value of an item read into a buffer of bufferSize bytes: nullopt when
// the locale does not give it or when it does not fit with its terminator.
std::optional<std::string> GetLocaleValue(LocaleItem item, std::size_t bufferSize);

LocaleValues GetLocaleValues();
void SetLocaleValues(const LocaleValues& values);
// Back to the US English defaults.
void ResetLocaleValues();
