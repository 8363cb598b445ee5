#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release, runs them all and prints one summary line per figure.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF \
      -DZD_BUILD_BENCH=ON >/dev/null
cmake --build build/bench
SUMMARY=""
for b in build/bench/bench/zd_bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    OUT=$(QT_QPA_PLATFORM=offscreen "$b")
    echo "$OUT"
    SUMMARY="$SUMMARY
$(echo "$OUT" | grep -E '^[a-z0-9_]+: ' || true)"
done
echo
echo "== summary"
echo "$SUMMARY" | sed '/^$/d'
