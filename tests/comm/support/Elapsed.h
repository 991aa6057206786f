// Seconds passed since a moment of the steady clock, for time-out checks.
#pragma once

#include <chrono>

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
