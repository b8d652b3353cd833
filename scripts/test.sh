#!/usr/bin/env bash
# Installs what is missing, builds Orvelle with its tests and runs every test
# with ctest. Under CI (CI=true) the engine libraries are also built with
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and the
# unit and fuzz tests run under them; set ORV_SANITIZE=1 to do that outside
# CI too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DORV_BUILD_TESTS=ON -DORV_BUILD_BENCH=ON -DORV_BUILD_GUI=ON
(cd build && ctest --output-on-failure -j "$(nproc)")
if [ "${CI:-}" = "true" ] || [ "${ORV_SANITIZE:-}" = "1" ]; then
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_BUILD_FUZZ=ON -DORV_SANITIZE=ON -DORV_BUILD_GUI=OFF -DORV_BUILD_BENCH=OFF
  (cd build-fuzz && ctest --output-on-failure -j "$(nproc)" -L 'unit|fuzz')
fi
