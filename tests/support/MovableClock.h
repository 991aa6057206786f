// A wall clock a test moves forward, as to a user's next day: the test
// program runs again for the one test under libfaketime (the fake clock of
// CI's run from 23:30 UTC) with its cache off, so that a new offset in
// FAKETIME holds from the next reading of the clock on, in every thread of
// the process and every library that reads it. Monotonic clocks (timers,
// waits) and file times are left as they are.
#pragma once

#include <cstdint>

namespace movableclock {

// True in a run whose wall clock the test can move.
bool Movable();

// Runs this program again for the running test alone under a movable clock
// (starting where this run's clock stands), its output passed on; the test
// fails when that run fails, cannot start, or outlasts boundSeconds.
void RunThisTestUnderMovableClock(int boundSeconds);

// Moves the wall clock forward to utc (never back); false when it did not
// move there.
bool MoveTo(int64_t utc);

}  // namespace movableclock
