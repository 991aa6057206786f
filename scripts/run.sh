#!/usr/bin/env bash
# Builds everything and runs the Quendra client.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
scripts/build.sh
if [ -x "$build/app/quendra" ]; then
  exec "$build/app/quendra" "$@"
fi
echo "Built. The client's window does not exist yet, so there is nothing to run."
echo "The server launcher, when built, is $build/launcher/pelloran."
