#!/usr/bin/env bash
# Configures and builds everything into ./build (or $QUENDRA_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j "${QUENDRA_JOBS:-$(nproc)}"
