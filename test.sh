#!/bin/sh
# Builds and runs the whole test suite.
#   ./test.sh          normal build
#   ./test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer
#   ./test.sh --tsan   ThreadSanitizer
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
./tools/check-layers.sh

MODE=""
BUILD=build/test
case "$1" in
    --asan) MODE=asan; BUILD=build/asan ;;
    --tsan) MODE=tsan; BUILD=build/tsan ;;
    "") ;;
    *) echo "usage: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_SANITIZE="$MODE" \
      -DZD_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt fills pixels on pooled threads of its own, which TSan cannot see joined.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1
RUN=""
# Newer kernels randomise mappings beyond what the TSan runtime of gcc 12 accepts.
if [ "$MODE" = tsan ] && command -v setarch >/dev/null; then RUN="setarch $(uname -m) -R"; fi
$RUN ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 300
