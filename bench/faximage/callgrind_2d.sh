#!/usr/bin/env bash
# Instructions to code and to decode one page in MR and in MMR, ours against
# libtiff's, counted by callgrind on the coding call alone (stable on a
# shared machine, unlike wall time).
#   bench/faximage/callgrind_2d.sh BUILD_DIR [PAGE...]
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
count() {  # op coding codec page
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="${3}_${1}2d_page" \
    --callgrind-out-file="$out/cg" "$bench" --callgrind-2d "$1" "$2" "$3" "$4" >/dev/null 2>&1
  grep -m1 '^summary:' "$out/cg" | awk '{print $2}'
}
printf "%-12s %-4s %11s %11s %9s | %11s %11s %9s\n" page coding code:ours libtiff libtiff/x decode:ours libtiff libtiff/x
for page in "${pages[@]}"; do
  for coding in mr mmr; do
    eo=$(count encode "$coding" orvelle "$page"); et=$(count encode "$coding" libtiff "$page")
    do=$(count decode "$coding" orvelle "$page"); dt=$(count decode "$coding" libtiff "$page")
    awk -v p="$page" -v c="$coding" -v eo="$eo" -v et="$et" -v d="$do" -v dt="$dt" \
      'BEGIN { printf "%-12s %-4s %11d %11d %8.2fx | %11d %11d %8.2fx\n", p, c, eo, et, et / eo, d, dt, dt / d }'
  done
done
