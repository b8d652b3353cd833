#!/usr/bin/env bash
# orvfax demo: the headless tour over the virtual fax line, as scripts/run.sh
# starts it without a display. Checks the exit status, the files the tour
# says it wrote, and that its summary states what those files hold.
set -u
orvfax=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
out=$home/out.txt
ORVELLE_HOME=$home timeout 300 "$orvfax" demo > "$out" 2>&1 || fail "demo exited $?: $(tail -5 "$out")"
pages() { "$orvfax" info "$1" | sed -n 's/^Pages: *//p'; }
# Two PBM pages hold the same picture: same width and the same rows once the
# white rows above and below are set aside (the sender adds a white band at
# the top of each page).
same_page() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
def read(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[pos:end]); pos = end
    width, height = int(fields[1]), int(fields[2])
    stride = (width + 7) // 8
    bits = data[pos + 1:]
    return width, [bits[i * stride:(i + 1) * stride] for i in range(height)]
(wa, a), (wb, b) = read(sys.argv[1]), read(sys.argv[2])
def inked(rows):
    marked = [i for i, r in enumerate(rows) if any(r)]
    return rows[marked[0]:marked[-1] + 1] if marked else []
ok = wa == wb and inked(a) == inked(b) and len(inked(a)) > 0
sys.exit(0 if ok else 1)
PY
}

# The samples and their fax files.
for f in demo/sample-letter.txt demo/sample-picture.bmp demo/letter.ofa demo/picture.ofa; do
  [ -s "$home/$f" ] || fail "$f was not written"
done
head -c 2 "$home/demo/sample-picture.bmp" | grep -q '^BM' || fail "the sample image is not a BMP file"
[ "$(pages "$home/demo/letter.ofa")" = 1 ] || fail "letter.ofa: $(pages "$home/demo/letter.ofa") pages"
[ "$(pages "$home/demo/picture.ofa")" = 1 ] || fail "picture.ofa: $(pages "$home/demo/picture.ofa") pages"
"$orvfax" info "$home/demo/picture.ofa" | grep -q "resolution fine" || fail "picture.ofa is not fine resolution"

# What the simulated machine received: both documents, in order.
sent=$home/virtual-line/fax0001.ofa
[ "$(pages "$sent")" = 2 ] || fail "the virtual fax machine's file has $(pages "$sent") pages"
"$orvfax" unpack "$sent" --page 2 --format pbm -o "$home/sent-p2" > /dev/null || fail "cannot unpack $sent"
"$orvfax" unpack "$home/demo/picture.ofa" --page 1 --format pbm -o "$home/pic-p1" > /dev/null || fail "cannot unpack the picture"
same_page "$home/sent-p2.pbm" "$home/pic-p1.pbm" || fail "the second page sent is not the picture"

# What Orvelle received from it: the picture, page for page.
received=$home/receive/FAX0001.OFA
[ "$(pages "$received")" = 1 ] || fail "the received fax has $(pages "$received") pages"
"$orvfax" unpack "$received" --page 1 --format pbm -o "$home/rec-p1" > /dev/null || fail "cannot unpack $received"
same_page "$home/rec-p1.pbm" "$home/pic-p1.pbm" || fail "the received page is not the picture"

# The summary.
grep -qx "  Sent:      2 pages, 14400 bps, fine resolution: OK" "$out" || fail "summary's sent line: $(grep Sent: "$out")"
grep -qx "  Received:  1 page, 14400 bps, fine resolution: OK" "$out" ||
  fail "summary's received line: $(grep Received: "$out")"
for f in demo/sample-letter.txt demo/sample-picture.bmp demo/letter.ofa demo/picture.ofa virtual-line/fax0001.ofa \
         receive/FAX0001.OFA; do
  grep -q "^    $home/$f  (" "$out" || fail "the summary does not list $f"
done
grep -qx "    orvelle $received" "$out" || fail "the summary does not say how to view the received fax"
grep -qx "    orvfax unpack $received --all --format pbm" "$out" || fail "no unpack command in the summary"
echo "1 passed, 0 failed"
