#!/usr/bin/env bash
# orvfax send over the virtual fax line, as a user runs it: a cover and a
# header line, first with the built-in fax font, then with a real font.
set -u
orvfax=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
export ORVELLE_HOME="$dir/home"
mkdir -p "$ORVELLE_HOME"
fail() { echo "FAIL: $*"; exit 1; }

printf 'Short document\nfor the send test\n' > doc.txt
printf 'Cover page\n' > cover.txt
"$orvfax" convert doc.txt -o doc.ofa > /dev/null || fail "convert exited $?"

send() {
  timeout 300 "$orvfax" send --device virtual: --number 5550100 --station "SEND TEST" \
    --header 'Orvelle page $P of $N' --cover cover.txt "$@" doc.ofa > out.txt 2>&1
}
send || fail "send exited $?: $(cat out.txt)"
grep -q "Sending page data (cover page)" out.txt || fail "no cover page line: $(cat out.txt)"
grep -q "Page accepted by remote (page 1 of 1)" out.txt || fail "no page result: $(cat out.txt)"
grep -q 'Fax sent to "' out.txt || fail "no final line: $(cat out.txt)"
send --enh-font "DejaVu Sans,10" || fail "send --enh-font exited $?: $(cat out.txt)"

stored="$ORVELLE_HOME/virtual-line"
for n in 1 2; do
  "$orvfax" info "$stored/fax000$n.ofa" > info$n.txt || fail "fax $n not stored"
  grep -q "^Pages: *2$" info$n.txt || fail "fax $n: $(cat info$n.txt)"
  grep -q "coding errors [1-9]" info$n.txt && fail "fax $n has coding errors: $(cat info$n.txt)"
  "$orvfax" unpack "$stored/fax000$n.ofa" --page 2 --format pbm -o page$n.pbm > /dev/null || fail "unpack $n"
done
# The same document under two header fonts: the pages differ, and only in
# the header band at the top.
cmp -s page1.pbm page2.pbm && fail "the header font made no difference"
rows1=$(pamfile page1.pbm | sed 's/.* by //'); rows2=$(pamfile page2.pbm | sed 's/.* by //')
doc_rows=$("$orvfax" info doc.ofa | sed -n 's/.*lines \([0-9]*\),.*/\1/p')
tail1=$(pamcut -top $((rows1 - doc_rows)) page1.pbm | md5sum); tail2=$(pamcut -top $((rows2 - doc_rows)) page2.pbm | md5sum)
[ "$tail1" = "$tail2" ] || fail "the document's rows differ between the two faxes"
echo "1 passed, 0 failed"
