#!/usr/bin/env bash
# Installs what is missing, builds Orvelle and starts it. Without a display it
# says so and runs the headless demo instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo."
  if build/apps/orvfax/orvfax demo --help >/dev/null 2>&1; then
    exec build/apps/orvfax/orvfax demo
  fi
  # Until the demo exists: start the program offscreen once and report it.
  QT_QPA_PLATFORM=offscreen build/apps/orvelle/orvelle --quit-after-show
  echo "Orvelle $(build/apps/orvfax/orvfax --version | awk '{print $3}') started and closed offscreen."
  exit 0
fi
exec build/apps/orvelle/orvelle "$@"
