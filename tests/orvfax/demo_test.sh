#!/usr/bin/env bash
# orvfax demo: a fax sent to and received from the virtual fax line, with
# no modem, as the headless start of scripts/run.sh shows it.
set -u
orvfax=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ORVELLE_HOME=$home timeout 600 "$orvfax" demo > "$home/out.txt" 2>&1 || fail "demo exited $?: $(tail -5 "$home/out.txt")"
[ -f "$home/virtual-line/fax0001.ofa" ] || fail "nothing arrived at the virtual fax machine"
"$orvfax" info "$home/virtual-line/fax0001.ofa" | grep -q "^Pages: *2$" ||
  fail "the virtual fax machine's file: $("$orvfax" info "$home/virtual-line/fax0001.ofa" | head -3)"
ls "$home"/receive/*.OFA > /dev/null 2>&1 || fail "nothing was received"
grep -q "2 pages  OK" "$home/out.txt" || fail "no receive line: $(tail -3 "$home/out.txt")"
echo "1 passed, 0 failed"
