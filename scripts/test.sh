#!/usr/bin/env bash
# Builds everything and runs every test: first in the normal build, then again
# under the address and undefined-behaviour sanitizers (scripts/test-sanitize.sh).
# Both stages run; the exit status is non-zero when either failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
jobs="${QUENDRA_JOBS:-$(nproc)}"
status=0
if scripts/build.sh; then
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1
else
  status=1
fi
echo "== The suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/test-sanitize.sh || status=1
exit $status
