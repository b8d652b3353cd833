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
  # Only the programs of the unit and fuzz tests are built in this tree.
  if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORV_BUILD_FUZZ=ON -DORV_SANITIZE=ON -DORV_BUILD_GUI=OFF -DORV_BUILD_BENCH=OFF
  fi
  mapfile -t tests < <(cd build-fuzz && ctest -N -L 'unit|fuzz' | sed -n 's/^ *Test *#[0-9]*: //p')
  mapfile -t known < <(ninja -C build-fuzz -t targets all | sed -n 's/^\([^:/]*\): .*/\1/p')
  targets=()
  for t in "${tests[@]}"; do
    if printf '%s\n' "${known[@]}" | grep -qx "$t"; then targets+=("$t"); fi
  done
  cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
  (cd build-fuzz && ctest --output-on-failure -j "$(nproc)" -L 'unit|fuzz')
fi
