// Instants around New York's repeated hour of 7 November 2027 and the mark a
// time shown at each takes: which copy it is where the reader's clock shows
// that time twice, nothing where it shows it once.
#pragma once

#include <cstdint>
#include <string>

#include "tests/app/support/ClockChangeShapes.h"

namespace clock_shapes {

struct RepeatedHourRow {
    const char* zone;  // the reader's
    int64_t utc;
    const char* mark;
    std::string Trace() const { return std::string(zone) + " " + std::to_string(utc); }
};

inline const RepeatedHourRow kRepeatedHourRows[] = {
    {"America/New_York", kFirstHalfPastOne, " EDT"},
    {"America/New_York", kSecondHalfPastOne, " EST"},
    {"America/New_York", kNine, ""},
    // Kolkata's clock shows that instant once.
    {"Asia/Kolkata", kFirstHalfPastOne, ""},
};

}  // namespace clock_shapes
