// Spans of time in seconds, as the tests write them.
#pragma once

#include <cstdint>

inline constexpr int64_t kHour = 3600;
inline constexpr int64_t kDay = 24 * kHour;
// Monday 2023-11-20 00:00 UTC: a week's start for tests that want one.
inline constexpr int64_t kMonday = 1'700'438'400;
