#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the screenshot gallery: starts the simulator and the demo project in the real
# window under a virtual X display (Xvfb), lets the values flow, and saves the window
# and one picture per instrument kind into docs/gallery/, then the window in English and
# in Chinese (-lang=en, -lang=zh) as docs/ui-en.png and docs/ui-zh.png.
#   tools/screenshots.sh [PROJECT] [OUTDIR] [UIDIR]
set -e
cd "$(dirname "$0")/.."
PROJECT=${1:-examples/demo.zand}
OUTDIR=${2:-docs/gallery}
UIDIR=${3:-docs}
./tools/install-deps.sh
for p in xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || MISSING="$MISSING $p"
done
if [ -n "$MISSING" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $MISSING
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target zandrel-gallery zandrel-sim
./build/release/tools/zandrel-sim/zandrel-sim --rate 20 >/dev/null &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT INT TERM
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
    ./build/release/tools/gallery/zandrel-gallery "$PROJECT" "$OUTDIR" 6
# The Chinese window needs a CJK font (fonts-noto-cjk, installed by install-deps.sh).
# The Modbus demo against the simulator's Modbus server: its sheet and register map.
./build/release/tools/zandrel-sim/zandrel-sim --modbus-tcp 1502 --rate 20 >/dev/null &
MODBUS_SIM=$!
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
    ./build/release/tools/gallery/zandrel-gallery examples/modbus-demo.zand docs/modbus 4
kill $MODBUS_SIM
rm -f docs/modbus/ZD*.png # the instruments are in the main gallery already
# The replay demo needs no simulator: its sheet of charts and the replay port's page.
SCRATCH=$(mktemp -d)
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
    ./build/release/tools/gallery/zandrel-gallery examples/replay-demo.zand "$SCRATCH" 4
mkdir -p docs/replay
cp "$SCRATCH/ports.png" docs/replay/ports.png
cp "$SCRATCH/run-mode-3.png" docs/replay/run-mode.png
rm -rf "$SCRATCH"
for lang in en zh; do
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
        ./build/release/tools/gallery/zandrel-gallery "$PROJECT" "$UIDIR" 3 "-lang=$lang"
done
