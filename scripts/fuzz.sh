#!/usr/bin/env bash
# Builds the libFuzzer targets into ./build-fuzz (or $QUENDRA_FUZZ_BUILD_DIR)
# and runs each named entry (all when none is named) for a while, one after
# the other. New inputs go to build-fuzz/corpus/<entry>/, failing ones to
# build-fuzz/crashes/<entry>/; fuzz/corpus is only read.
#   scripts/fuzz.sh [-t seconds] [entry...]      (default 60 seconds each)
# Extra libFuzzer options can be given in $QUENDRA_FUZZ_OPTIONS, e.g.
# "-fork=1 -ignore_crashes=1" to go on past a known fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${QUENDRA_FUZZ_BUILD_DIR:-build-fuzz}"
seconds=60
if [ "${1:-}" = "-t" ]; then
  seconds="$2"
  shift 2
fi
scripts/install-fuzz-deps.sh
CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DQUENDRA_FUZZ=ON
cmake --build "$build" -j "${QUENDRA_JOBS:-$(nproc)}" --target fuzz_targets
entries=("$@")
if [ ${#entries[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do entries+=("$(basename "$dir")"); done
fi
status=0
for entry in "${entries[@]}"; do
  mkdir -p "$build/corpus/$entry" "$build/crashes/$entry"
  echo "== fuzz_$entry for $seconds s"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$entry" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$entry/" ${QUENDRA_FUZZ_OPTIONS:-} \
    "$build/corpus/$entry" "$root/fuzz/corpus/$entry" || status=1
done
exit $status
