#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Zandrel (Release) and starts it with the given arguments. Without
# arguments it starts the device simulator and the demo project, connected, and
# stops the simulator when Zandrel exits; with --modbus-demo the simulator serves
# Modbus TCP on 127.0.0.1:1502 and the Modbus demo project polls it.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target zandrel zandrel-sim
if [ "$1" = "--modbus-demo" ]; then
    ./build/release/tools/zandrel-sim/zandrel-sim --modbus-tcp 1502 --rate 10 &
    SIM=$!
    trap 'kill $SIM 2>/dev/null || true' EXIT INT TERM
    ./build/release/src/app/zandrel examples/modbus-demo.zand -connect
    exit
fi
if [ "$#" -gt 0 ]; then
    exec ./build/release/src/app/zandrel "$@"
fi
./build/release/tools/zandrel-sim/zandrel-sim --rate 10 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT INT TERM
./build/release/src/app/zandrel examples/demo.zand -connect
