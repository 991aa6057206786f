#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
scripts/build.sh
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
