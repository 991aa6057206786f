// How long tests wait for what another thread or process does: 10 s, or
// QUENDRA_TEST_WAIT_SECONDS seconds for a long run at a low priority on a
// loaded machine, where a step that takes milliseconds can be kept off the
// processors for longer than that. Read once a process.
#pragma once

#include <chrono>
#include <cstdint>

std::chrono::seconds TestWait();

// A client's time-out (seconds) made at least as long as the waits: a client
// kept off the processors for longer than its time-out gives up a connection
// the test holds to be up, and its next step waits for a loss that came
// before it.
uint32_t AsLongAsTheWaits(uint32_t timeoutSeconds);
