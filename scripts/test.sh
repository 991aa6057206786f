#!/usr/bin/env bash
# Builds everything and runs every test under the address and undefined-
# behaviour sanitizers (scripts/test-sanitize.sh, build folder ./build-asan,
# in the zone America/New_York; then again from 23:30 UTC in Kolkata's zone, where
# the two zones' dates differ), then the threaded tests under ThreadSanitizer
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
# A test that reads today in one zone and checks it in another, or passes only
# at some hours, fails at 23:30 UTC, when New York is still on the 15th and
# Kolkata already on the 16th. The clock starts there and moves on. The
# programs run a suite at a time run whole; of those run a case at a time
# (most of the suite's time), the suites whose tests pin a zone or read the
# clock. The clock library holds descriptors of its own in every process, so
# the suites that count a started program's descriptors are left out.
echo "== The suite again from 23:30 UTC, in Kolkata's zone"
case_by_case='^test_(app|app_main|editing|contacts)$'
clock_suites="$(grep -l -E 'ScopedTimeZone|currentDate|CDateTime\(\)|time\(nullptr\)|NowUtcSeconds' \
  tests/app/*.cpp tests/app/main/*.cpp tests/editing/*.cpp tests/contacts/*.cpp 2>/dev/null |
  xargs sed -n -E 's/^TEST(_F|_P)?\(([A-Za-z0-9_]+),.*/\2/p' | sort -u | paste -sd '|')"
# Leaks do not hang on the hour: the first pass checks them.
export QUENDRA_CLOCK_FROM="2026-12-15 23:30:00" QUENDRA_ASAN_TZ=Asia/Kolkata QUENDRA_ASAN_LEAKS=0
scripts/test-sanitize.sh -LE "$case_by_case" -E '^(ProcessTest|LauncherStartup)\.' || status=1
scripts/test-sanitize.sh -L "$case_by_case" -R "^(${clock_suites})\." || status=1
unset QUENDRA_CLOCK_FROM QUENDRA_ASAN_TZ QUENDRA_ASAN_LEAKS
if [ "${QUENDRA_TEST_TSAN:-1}" = "1" ]; then
  echo "== The threaded tests under ThreadSanitizer"
  scripts/test-tsan.sh || status=1
fi
exit $status
