#!/usr/bin/env bash
# Configures and builds into ./build (or $QUENDRA_BUILD_DIR): the named
# targets, or everything when none is named.
#   scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${QUENDRA_JOBS:-$(nproc)}" "${targets[@]}"
