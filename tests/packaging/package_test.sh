#!/usr/bin/env bash
# Builds the Debian package from the build tree BUILD and checks what a user
# installing it gets: the control fields, every installed file, valid desktop
# entry, metainfo, MIME type and manual pages, and a working orvfax demo run
# from the unpacked package.
#   package_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/out/orvelle_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single orvelle_*.deb in $(ls "$work/out")"
deb=${debs[0]}

# Control fields: name, version, and run-time dependencies found by
# dpkg-shlibdeps (Qt, libtiff, the C++ library) plus the declared ones.
control=$(dpkg-deb -f "$deb" Package Version Architecture Depends Recommends)
echo "$control"
grep -qx "Package: orvelle" <<<"$control" || fail "package name"
grep -q "^Version: [0-9]" <<<"$control" || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6printsupport6 libqt6multimedia6 libtiff6 libstdc++6 fonts-dejavu-core; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# Every file a user needs is in the package.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/bin/orvelle usr/bin/orvfax \
         usr/share/orvelle/orv.dct usr/share/orvelle/help/orvelle.html usr/share/orvelle/help/contexts.txt \
         usr/share/applications/orvelle.desktop \
         usr/share/icons/hicolor/scalable/apps/orvelle.svg \
         usr/share/mime/packages/orvelle.xml \
         usr/share/metainfo/org.orvelle.Orvelle.metainfo.xml \
         usr/share/man/man1/orvelle.1.gz usr/share/man/man1/orvfax.1.gz; do
  grep -qx "\./$f" <<<"$contents" || fail "package lacks /$f"
done
if grep -q "^\./usr/local\|^\./usr/include\|\.a$" <<<"$contents"; then
  fail "package holds build leftovers: $(grep "^\./usr/local\|^\./usr/include\|\.a$" <<<"$contents" | head -3)"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

desktop-file-validate "$share/applications/orvelle.desktop"
grep -qx "MimeType=application/x-orvelle-fax;" "$share/applications/orvelle.desktop" || fail "desktop entry MIME type"
appstreamcli validate --no-net "$share/metainfo/org.orvelle.Orvelle.metainfo.xml"
rsvg-convert -w 64 -o "$work/icon.png" "$share/icons/hicolor/scalable/apps/orvelle.svg" || fail "icon does not render"

# The MIME database built from the package's type recognises an OFA file
# by its content, whatever the file's name.
mkdir -p "$work/mime/mime/packages"
cp "$share/mime/packages/orvelle.xml" "$work/mime/mime/packages/"
XDG_DATA_DIRS="$work/mime" update-mime-database "$work/mime/mime"
printf 'OFA10\032\000\000' >"$work/sample.bin"
type=$(XDG_DATA_HOME="$work/mime" XDG_DATA_DIRS="$work/mime:/usr/share" \
       gio info -a standard::content-type "$work/sample.bin" | sed -n 's/.*content-type: //p')
[ "$type" = "application/x-orvelle-fax" ] || fail "OFA content recognised as '$type'"

# Manual pages format without warnings, and orvfax's names every command.
for page in orvelle orvfax; do
  warnings=$(zcat "$share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
orvfax_page=$(zcat "$share/man/man1/orvfax.1.gz")
commands=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvfax" --help | awk '/^Commands:/{on=1;next} on&&/^  [a-z]/{print $1} on&&/^$/{on=0}')
[ -n "$commands" ] || fail "orvfax --help lists no commands"
for c in $commands; do
  grep -qx "\.SS $c" <<<"$orvfax_page" || fail "orvfax.1 lacks the command $c"
done

# apt accepts the package and can resolve its dependencies on this system.
if ! apt-get install -s "$deb" >"$work/apt.log" 2>&1 || ! grep -q "^Inst orvelle" "$work/apt.log"; then
  cat "$work/apt.log"; fail "apt-get install -s refuses the package"
fi

# The packaged programs run, and the demo tour works from the unpacked files.
"$root/usr/bin/orvelle" --version | grep -q "^orvelle " || fail "orvelle --version"
ORVELLE_HOME="$work/home" QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvfax" demo >"$work/demo.log" 2>&1 \
  || { cat "$work/demo.log"; fail "orvfax demo from the package"; }
echo "package_test: $(basename "$deb") passes"
