#!/usr/bin/env bash
# orvfax convert and unpack from the command line: exit codes, messages and
# the files they write.
set -u
orvfax=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }

for i in $(seq 1 65); do echo "line $i"; done > doc.txt
"$orvfax" convert doc.txt --fine --station "TEST 1" > out.txt || fail "convert exited $?"
[ "$(cat out.txt)" = "doc.OFA" ] || fail "convert printed $(cat out.txt)"
"$orvfax" unpack doc.OFA --all --format pbm > pages.txt || fail "unpack exited $?"
[ "$(wc -l < pages.txt)" = 2 ] || fail "expected 2 pages, got $(cat pages.txt)"
# A fine page of 60 text lines is 1920 rows; netpbm agrees on the size.
pamfile doc-1.pbm | grep -q " by 1920$" || fail "page 1: $(pamfile doc-1.pbm)"
"$orvfax" unpack doc.OFA --page 2 --scale 1/2,1/2 -o half.bmp > /dev/null || fail "scaled unpack"
bmptopnm half.bmp > /dev/null 2>&1 || fail "netpbm cannot read our BMP"

# Errors: a clear message on standard error and a non-zero exit status.
"$orvfax" convert missing.txt 2> err.txt && fail "missing input accepted"
grep -q "orvfax:" err.txt || fail "no message for a missing input: $(cat err.txt)"
"$orvfax" unpack doc.txt 2> err.txt && fail "a text file unpacked"
grep -q "not an OFA file" err.txt || fail "wrong message: $(cat err.txt)"
"$orvfax" unpack doc.OFA --page 9 2> err.txt && fail "page 9 of 2 accepted"
"$orvfax" convert doc.txt --bogus 2> err.txt && fail "unknown option accepted"
grep -q "unknown option --bogus" err.txt || fail "wrong message: $(cat err.txt)"
"$orvfax" convert --help | grep -q "Usage: orvfax convert" || fail "no help"
echo "1 passed, 0 failed"
