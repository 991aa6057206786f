#!/usr/bin/env bash
# Builds everything and runs every test under the address and undefined-
# behaviour sanitizers (scripts/test-sanitize.sh, build folder ./build-asan,
# in the zone America/New_York), then the threaded tests under ThreadSanitizer
# (scripts/test-tsan.sh, build folder ./build-tsan, in the zone Asia/Kolkata;
# QUENDRA_TEST_TSAN=0 leaves that out).
# With --both (or QUENDRA_TEST_NORMAL=1) the suite first runs in the normal
# build as well (./build, what scripts/run.sh and the benchmarks use); the
# exit status is then non-zero when either run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
jobs="${QUENDRA_JOBS:-$(nproc)}"
normal="${QUENDRA_TEST_NORMAL:-0}"
[ "${1:-}" = "--both" ] && normal=1
status=0
if [ "$normal" = "1" ]; then
  if scripts/build.sh; then
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1
  else
    status=1
  fi
  echo "== The suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
fi
scripts/test-sanitize.sh || status=1
if [ "${QUENDRA_TEST_TSAN:-1}" = "1" ]; then
  echo "== The threaded tests under ThreadSanitizer"
  scripts/test-tsan.sh || status=1
fi
exit $status
