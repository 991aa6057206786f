#!/usr/bin/env bash
# Builds the threaded tests with -fsanitize=thread into ./build-tsan (or
# $QUENDRA_TSAN_BUILD_DIR) and runs them there: the communication worker and
# its sockets (test_comm), the cache store's threads (test_cache), the
# application's worker, control channel and wait tests (test_app) and the
# message queue and prompt hand-over of the platform layer (test_platform,
# test_platform_ui), and the date conversions' calendars kept per thread
# (test_model). A data race, lock-order or thread-leak report fails its
# test. Further arguments go to ctest (e.g. -R Worker). The tests run in
# Kolkata's zone, half an hour off the hour from UTC (QUENDRA_TSAN_TZ sets
# another).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${QUENDRA_TSAN_BUILD_DIR:-build-tsan}"
jobs="${QUENDRA_JOBS:-$(nproc)}"
scripts/install-deps.sh
# A unity build, as in the sanitizer stage: far fewer compiles on a cold machine.
cmake -S . -B "$build" -G Ninja -DQUENDRA_TSAN=ON -DQUENDRA_BENCH=OFF -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build "$build" -j "$jobs" --target test_comm worker_child test_cache test_app test_platform test_platform_ui test_model
# The first report ends the test program, so ctest counts the case failed.
export TZ="${QUENDRA_TSAN_TZ:-Asia/Kolkata}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 -L '^test_(comm|cache|app|platform|platform_ui|model)$' "$@"
