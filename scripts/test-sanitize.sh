#!/usr/bin/env bash
# Builds everything with -fsanitize=address,undefined into ./build-asan (or
# $QUENDRA_ASAN_BUILD_DIR) and runs every test there; further arguments go to
# ctest. Any sanitizer report ends its test program with a failure: UBSan
# halts on its first report, and
# LeakSanitizer checks at exit, with the leaks of system libraries listed in
# scripts/lsan.supp left out. A stack frame is kept after its function
# returns, so a callback or job reaching into a finished test body shows.
# The tests run in New York's zone (QUENDRA_ASAN_TZ sets another): a date or
# time that goes wrong only away from UTC fails here. A test that needs one
# zone sets it itself.
# QUENDRA_CLOCK_FROM starts the wall clock at another instant (below).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${QUENDRA_ASAN_BUILD_DIR:-build-asan}"
jobs="${QUENDRA_JOBS:-$(nproc)}"
scripts/install-deps.sh
# -O1 and line tables only: the sanitizers need no more, and the build is
# much faster than with full optimisation and debug information. A unity
# build compiles a folder's sources a few at a time in one unit, so the heavy
# headers (GoogleTest, Qt) are parsed far less often; file-local names must
# therefore differ within a folder.
cmake -S . -B "$build" -G Ninja -DQUENDRA_SANITIZE=ON -DQUENDRA_BENCH=OFF -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build "$build" -j "$jobs"
# QUENDRA_ASAN_LEAKS=0 leaves the leak check out.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=${QUENDRA_ASAN_LEAKS:-1}:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export TZ="${QUENDRA_ASAN_TZ:-America/New_York}"
# QUENDRA_CLOCK_FROM="2026-12-15 23:30:00" (a UTC time) runs the suite with the
# wall clock started there: every process of the run shares one offset, so the
# clock moves on from that instant alike in a test and the programs it starts.
# Monotonic clocks (timers, waits) are left as they are.
if [ -n "${QUENDRA_CLOCK_FROM:-}" ]; then
  faketime_lib="$(dpkg -L libfaketime | grep '/libfaketimeMT\.so' | head -n 1)"
  export FAKETIME="$(printf '%+d' $(( $(date -u -d "$QUENDRA_CLOCK_FROM" +%s) - $(date +%s) )))"
  # Files keep the times they have: a test that sets a file's time reads it back.
  export FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
  export LD_PRELOAD="$faketime_lib"
  # The sanitizer runtime then no longer comes first among the libraries.
  export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
fi
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
