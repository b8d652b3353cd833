#!/usr/bin/env bash
# Installs what is missing, builds Orvelle and starts it. Without a display it
# says so and runs the headless demo instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo"
  echo "over the built-in virtual fax line (about a minute)."
  exec build/apps/orvfax/orvfax demo
fi
exec build/apps/orvelle/orvelle "$@"
