#!/usr/bin/env bash
# Instructions to code (and to decode) one page, per codec and page, counted
# by callgrind on the coding call alone (stable on a shared machine, unlike
# wall time). Without --2d: MH, ours against libtiff and spandsp; with --2d:
# MR and MMR, ours against libtiff (a page takes minutes).
#   bench/faximage/callgrind.sh [--2d] BUILD_DIR [PAGE...]
set -euo pipefail
two_dim=0
if [ "${1:-}" = "--2d" ]; then two_dim=1; shift; fi
bench="${1:?build dir}/bench/faximage/t4_codec_bench"
shift
pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  pages=(text_std text_fine letter_std letter_fine table_std table_fine photo_std photo_fine
         bayer_std bayer_fine noise_std noise_fine white_std white_fine)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Instructions inside the function callgrind toggles on, for one run of the bench.
instructions() {  # toggle-function bench-arguments...
  local toggle=$1; shift
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="$toggle" \
    --callgrind-out-file="$out/cg" "$bench" "$@" >/dev/null 2>&1
  grep -m1 '^summary:' "$out/cg" | awk '{print $2}'
}
count() {  # mode codec page
  instructions "${2}_${1}_page" "--callgrind$([ "$1" = decode ] && echo -decode)" "$2" "$3"
}
count_2d() {  # op coding codec page
  instructions "${3}_${1}2d_page" --callgrind-2d "$1" "$2" "$3" "$4"
}
if [ "$two_dim" = 1 ]; then
  printf "%-12s %-4s %11s %11s %9s | %11s %11s %9s\n" page coding code:ours libtiff libtiff/x decode:ours libtiff libtiff/x
  for page in "${pages[@]}"; do
    for coding in mr mmr; do
      eo=$(count_2d encode "$coding" orvelle "$page"); et=$(count_2d encode "$coding" libtiff "$page")
      do=$(count_2d decode "$coding" orvelle "$page"); dt=$(count_2d decode "$coding" libtiff "$page")
      awk -v p="$page" -v c="$coding" -v eo="$eo" -v et="$et" -v d="$do" -v dt="$dt" \
        'BEGIN { printf "%-12s %-4s %11d %11d %8.2fx | %11d %11d %8.2fx\n", p, c, eo, et, et / eo, d, dt, dt / d }'
    done
  done
  exit 0
fi
printf "%-12s %11s %11s %11s %9s %9s | %11s %11s %9s\n" page code:ours libtiff spandsp libtiff/x spandsp/x \
  decode:ours libtiff libtiff/x
for page in "${pages[@]}"; do
  o=$(count encode orvelle "$page"); t=$(count encode libtiff "$page"); s=$(count encode spandsp "$page")
  d=$(count decode orvelle "$page"); dt=$(count decode libtiff "$page")
  awk -v p="$page" -v o="$o" -v t="$t" -v s="$s" -v d="$d" -v dt="$dt" \
    'BEGIN { printf "%-12s %11d %11d %11d %8.2fx %8.2fx | %11d %11d %8.2fx\n", p, o, t, s, t / o, s / o, d, dt, dt / d }'
done
