#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the build tree $1 with CPack into a scratch folder, then
# unpacks it and checks it the way a desktop uses it: the programs run, the menu entry
# is valid and opens project files, ".zand" files get the project MIME type, the man
# pages render, the demo finds every file it names, the licence and changelog are where
# Debian wants them, and lintian (when installed) finds no error and no warning.
set -eu
BUILD=$1
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1 \
    || { cat "$SCRATCH/cpack.log"; fail "cpack"; }
DEB=$(ls "$SCRATCH"/out/zandrel_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "no zandrel_*.deb in $(ls "$SCRATCH/out")"

dpkg-deb -c "$DEB" | awk '{print $NF}' >"$SCRATCH/list"
for f in ./usr/bin/zandrel ./usr/bin/zandrel-sim \
         ./usr/share/applications/zandrel.desktop \
         ./usr/share/icons/hicolor/scalable/apps/zandrel.svg \
         ./usr/share/mime/packages/zandrel.xml \
         ./usr/share/man/man1/zandrel.1.gz ./usr/share/man/man1/zandrel-sim.1.gz \
         ./usr/share/zandrel/examples/demo.zand ./usr/share/zandrel/examples/mqtt-demo.zand \
         ./usr/share/zandrel/examples/modbus-demo.zand \
         ./usr/share/zandrel/examples/replay-demo.zand \
         ./usr/share/zandrel/examples/sim-capture.txt \
         ./usr/share/zandrel/examples/kennlinie.txt ./usr/share/doc/zandrel/guide.md \
         ./usr/share/doc/zandrel/copyright ./usr/share/doc/zandrel/changelog.gz; do
    grep -qx "$f" "$SCRATCH/list" || fail "$f is not in the package"
done

# dpkg-shlibdeps found the libraries the programs link.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6widgets6 libmosquitto1 libcurl4 libc6; do
    echo "$DEPENDS" | grep -q "$lib" || fail "Depends lacks $lib: $DEPENDS"
done
[ "$(dpkg-deb -f "$DEB" Package)" = zandrel ] || fail "package name"
# The Chinese interface needs a CJK font, which no library pulls in.
dpkg-deb -f "$DEB" Recommends | grep -q fonts-noto-cjk || fail "Recommends lacks fonts-noto-cjk"

ROOT=$SCRATCH/root
dpkg-deb -x "$DEB" "$ROOT"
"$ROOT/usr/bin/zandrel-sim" --help >/dev/null 2>&1 || fail "zandrel-sim --help"

DESKTOP=$ROOT/usr/share/applications/zandrel.desktop
desktop-file-validate "$DESKTOP" || fail "desktop entry"
grep -qx 'Exec=zandrel %f' "$DESKTOP" || fail "the entry does not pass the file"
grep -qx 'MimeType=application/x-zandrel-project;' "$DESKTOP" || fail "entry MIME type"

# The shared MIME database built from the package's definition maps *.zand.
cp -r "$ROOT/usr/share/mime" "$SCRATCH/mime"
update-mime-database "$SCRATCH/mime" || fail "update-mime-database"
grep -q 'application/x-zandrel-project:\*\.zand' "$SCRATCH/mime/globs2" \
    || fail "*.zand is not mapped: $(cat "$SCRATCH/mime/globs2")"

for page in zandrel zandrel-sim; do
    gzip -t "$ROOT/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz"
    if command -v man >/dev/null; then
        warn=$(MANWIDTH=80 man --warnings -l "$ROOT/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warn" ] || fail "man page $page: $warn"
    fi
done

# Every file the demo projects name (lookup table, pictures) is installed beside them.
EX=$ROOT/usr/share/zandrel/examples
for project in "$EX/demo.zand" "$EX/mqtt-demo.zand"; do
    sed -n 's/^\(filename\|picFile[0-9]*\) "\(.*\)"$/\2/p' "$project" >"$SCRATCH/named"
    [ -s "$SCRATCH/named" ] || fail "$project names no files"
    while IFS= read -r name; do
        [ -n "$name" ] || continue
        [ -f "$EX/$name" ] || fail "$project names $name, which is not installed"
    done <"$SCRATCH/named"
done
# The replay demo's capture is installed beside it.
# The replay port's file (the demo's recorder has a "file" key too).
replayed=$(awk '/^ZD/ { inReplay = ($1 == "ZDREPLAYPORT") }
               inReplay && /^file "/ { sub(/^file "/, ""); sub(/"\r?$/, ""); print; exit }' \
           "$EX/replay-demo.zand")
[ -n "$replayed" ] && [ -f "$EX/$replayed" ] || fail "replay-demo.zand plays $replayed, which is not installed"
# The copyright file is machine-readable and names the licence QCustomPlot requires.
COPYRIGHT=$ROOT/usr/share/doc/zandrel/copyright
head -n 1 "$COPYRIGHT" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright is not in the machine-readable format"
grep -qx 'License: GPL-3.0-or-later' "$COPYRIGHT" || fail "copyright lacks GPL-3.0-or-later"
# The changelog's latest entry is this version, signed by the package's maintainer.
CHANGES=$(gzip -dc "$ROOT/usr/share/doc/zandrel/changelog.gz") || fail "changelog.gz"
VERSION=$(dpkg-deb -f "$DEB" Version)
echo "$CHANGES" | head -n 1 | grep -q "^zandrel ($VERSION) " \
    || fail "changelog does not start with version $VERSION: $(echo "$CHANGES" | head -n 1)"
MAINTAINER=$(dpkg-deb -f "$DEB" Maintainer)
echo "$CHANGES" | grep -qF -- " -- $MAINTAINER  " || fail "changelog is not signed by $MAINTAINER"

if command -v lintian >/dev/null; then
    # Exit status 1 means tags were found (checked below), 2 that lintian itself failed.
    rc=0
    lintian --allow-root "$DEB" >"$SCRATCH/lintian" 2>&1 || rc=$?
    [ "$rc" -le 1 ] || { cat "$SCRATCH/lintian"; fail "lintian did not run ($rc)"; }
    if grep -E '^(E|W): ' "$SCRATCH/lintian"; then
        fail "lintian reports errors or warnings"
    fi
else
    echo "lintian is not installed: skipped"
fi
echo "package $(basename "$DEB") checked"
