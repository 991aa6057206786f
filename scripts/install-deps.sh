#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quendra need, when
# missing, and those named as arguments.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config ccache
  libicu-dev libsqlcipher-dev uuid-dev
  libgtest-dev libgmock-dev libbenchmark-dev libical-dev
  qt6-base-dev fonts-liberation locales tzdata poppler-utils faketime
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
