#!/usr/bin/env bash
# orvfax send's progress lines over the virtual fax line: three pages, the
# third fine (so EOM before it), in Class 1 and Class 2.0. Each page is sent
# once and accepted once, in order, each line naming its page and the
# post-page message that went out after it; the speed, resolution and coding
# are printed when negotiated, and again when the resolution changes (the
# virtual line's fax machine does not offer 2-D coding). Without
# --bps the fastest speed the modem reports is used (the virtual line's
# modem has 14400), with --bps at most that.
set -u
orvfax=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export ORVELLE_HOME="$dir/home"
mkdir -p "$ORVELLE_HOME"
fail() { echo "FAIL: $*"; exit 1; }
printf 'one\ntwo\nthree\nfour\n' > two.txt
printf 'fine page\n' > fine.txt
"$orvfax" convert two.txt -o two.ofa --lines-per-page 2 > /dev/null || fail "convert two.txt"
"$orvfax" convert fine.txt -o fine.ofa --fine > /dev/null || fail "convert fine.txt"
want_pages='Sending page data (page 1 of 3)
Sending EOP: MPS after page 1 of 3
Page accepted by remote (page 1 of 3)
Sending page data (page 2 of 3)
Sending EOP: EOM after page 2 of 3
Page accepted by remote (page 2 of 3)
Sending page data (page 3 of 3)
Sending EOP: EOP after page 3 of 3
Page accepted by remote (page 3 of 3)'
while read -r class speed bps_option; do
  timeout 300 "$orvfax" send --device virtual: --number 5550100 --class $class $bps_option two.ofa fine.ofa < /dev/null \
    > out.txt 2>&1 ||
    fail "class $class: send exited $?: $(cat out.txt)"
  got=$(grep -E '^(Sending page data|Sending EOP|Page accepted)' out.txt)
  [ "$got" = "$want_pages" ] || fail "class $class: page lines:
$got
full output:
$(cat out.txt)"
  grep -q '^Getting connection params ' out.txt && fail "class $class: parameters before they are known: $(cat out.txt)"
  order=$(grep -E '^(Negotiated|Sending page data)' out.txt | sed -E 's/ \(page.*//')
  [ "$order" = "Negotiated $speed bps, standard resolution, 1-D coding
Sending page data
Sending page data
Negotiated $speed bps, fine resolution, 1-D coding
Sending page data" ] || fail "class $class: negotiated lines: $order"
done <<'EOF'
1 14400
2.0 9600 --bps 9600
EOF
echo "1 passed, 0 failed"
