#!/usr/bin/env bash
# Installs, when missing, what the libFuzzer targets need beyond the build's own
# packages: clang and its sanitizer and fuzzer runtimes. Not part of CI.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" clang libclang-rt-dev
