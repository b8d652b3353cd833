#!/usr/bin/env bash
# Instructions to code (and to decode) one page, per codec and page, counted
# by callgrind on the coding call alone (stable on a shared machine, unlike
# wall time).
#   bench/faximage/callgrind.sh BUILD_DIR [PAGE...]
set -euo pipefail
bench="${1:?build dir}/bench/faximage/t4_codec_bench"
shift
pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  pages=(text_std text_fine letter_std letter_fine table_std table_fine photo_std photo_fine
         bayer_std bayer_fine noise_std noise_fine white_std white_fine)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # mode codec page
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="${2}_${1}_page" \
    --callgrind-out-file="$out/cg" "$bench" "--callgrind$([ "$1" = decode ] && echo -decode)" "$2" "$3" >/dev/null 2>&1
  grep -m1 '^summary:' "$out/cg" | awk '{print $2}'
}
printf "%-12s %11s %11s %11s %9s %9s | %11s %11s %9s\n" page code:ours libtiff spandsp libtiff/x spandsp/x \
  decode:ours libtiff libtiff/x
for page in "${pages[@]}"; do
  o=$(count encode orvelle "$page"); t=$(count encode libtiff "$page"); s=$(count encode spandsp "$page")
  d=$(count decode orvelle "$page"); dt=$(count decode libtiff "$page")
  awk -v p="$page" -v o="$o" -v t="$t" -v s="$s" -v d="$d" -v dt="$dt" \
    'BEGIN { printf "%-12s %11d %11d %11d %8.2fx %8.2fx | %11d %11d %8.2fx\n", p, o, t, s, t / o, s / o, d, dt, dt / d }'
done
