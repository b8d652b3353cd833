#!/usr/bin/env bash
# Installs every Debian package Orvelle builds, runs or tests with. Packages
# already present are skipped, so a second run does nothing.
set -euo pipefail

packages=(
  # compiler and build
  g++ cmake ninja-build pkg-config
  # user interface and sound
  qt6-base-dev qt6-multimedia-dev
  # documents the converter reads: PDF through poppler, PostScript through
  # Ghostscript, WebP and other images through Qt's image format plugins
  libpoppler-qt6-dev ghostscript qt6-image-formats-plugins
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
  # real peers used by the tests
  libspandsp-dev netpbm libtiff-tools libtiff-dev python3 python3-dbf python3-dbfread
  libdbd-xbase-perl
  unrtf imagemagick efax mgetty-fax poppler-utils
  # packaging and its checks: cpack's dependency scan, the freedesktop validators
  dpkg-dev desktop-file-utils appstream shared-mime-info libglib2.0-bin librsvg2-bin groff-base
  # built-in fax font and spelling word list
  fonts-dejavu-core libfreetype-dev wamerican
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
