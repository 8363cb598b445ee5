#!/bin/sh
# Builds Zandrel (Release) and starts it with the given arguments.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target zandrel
exec ./build/release/src/app/zandrel "$@"
