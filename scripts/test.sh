#!/usr/bin/env bash
# Installs what is missing, builds Orvelle with its tests and runs every test
# with ctest. Under CI (CI=true) the engine libraries are also built with
# AddressSanitizer and UndefinedBehaviorSanitizer and the unit and fuzz tests
# run under them; set ORV_SANITIZE=1 to do that outside CI too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCH=ON -DORV_BUILD_GUI=ON
(cd build && ctest --output-on-failure -j "$(nproc)")
if [ "${CI:-}" = "true" ] || [ "${ORV_SANITIZE:-}" = "1" ]; then
  scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_GUI=OFF -DORV_BUILD_BENCH=OFF
  (cd build-asan && ctest --output-on-failure -j "$(nproc)" -L 'unit|fuzz')
fi
