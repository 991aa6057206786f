#!/usr/bin/env bash
# Builds the Quendra client and starts it on the desktop. Arguments go to the
# client: a saved schedule (".qds") to open, or "/rc" for embedded mode.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUENDRA_BUILD_DIR:-build}"
# The client alone: it starts no program of this build, and the tests and
# benchmarks would more than double a first build.
scripts/build.sh quendra
if [ ! -x "$build/app/quendra" ]; then
  echo "run.sh: the client was not built ($build/app/quendra is missing)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it from a desktop session, or over 'ssh -X', or set QT_QPA_PLATFORM=offscreen to try it without a window." >&2
  exit 2
fi
exec "$build/app/quendra" "$@"
