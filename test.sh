#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the whole test suite.
#   ./test.sh          normal build
#   ./test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer
#   ./test.sh --tsan   ThreadSanitizer
#   ./test.sh --fuzz   the libFuzzer targets of fuzz/, FUZZ_SECONDS (20) each
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh $([ "$1" = --fuzz ] && echo --fuzz)
./tools/check-layers.sh
./tools/check-licence.sh

if [ "$1" = "--fuzz" ]; then
    BUILD=build/fuzz
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZD_FUZZ=ON >/dev/null
    cmake --build "$BUILD" --target zd_fuzz
    # The corpus is copied so that what the fuzzer adds never lands in the tree.
    SCRATCH=$(mktemp -d)
    trap 'rm -rf "$SCRATCH"' EXIT
    export ASAN_OPTIONS=detect_leaks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    FAILED=""
    SUMMARY=""
    for target in frames formula fileloader portrecords luttable tabletext; do
        mkdir -p "$SCRATCH/$target/corpus" "$SCRATCH/$target/crash"
        cp fuzz/corpus/$target/* "$SCRATCH/$target/corpus/"
        echo "fuzzing $target for ${FUZZ_SECONDS:-20} s"
        rc=0
        DICT=""
        [ -f fuzz/$target.dict ] && DICT="-dict=fuzz/$target.dict"
        "$BUILD/fuzz/fuzz_$target" $DICT -max_total_time="${FUZZ_SECONDS:-20}" -timeout=25 \
            -print_final_stats=1 -artifact_prefix="$SCRATCH/$target/crash/" \
            "$SCRATCH/$target/corpus" >"$SCRATCH/$target/log" 2>&1 || rc=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$SCRATCH/$target/log")
        if [ "$rc" -ne 0 ]; then
            tail -n 60 "$SCRATCH/$target/log"
            for f in "$SCRATCH/$target/crash/"*; do
                [ -f "$f" ] && echo "input of $target (base64): $(base64 -w0 "$f")"
            done
            FAILED="$FAILED $target"
            SUMMARY="$SUMMARY
fuzz_$target: FAILED (exit $rc) after ${runs:-?} executions"
        else
            SUMMARY="$SUMMARY
fuzz_$target: ${runs:-?} executions, no crash"
        fi
    done
    echo "$SUMMARY"
    [ -z "$FAILED" ] || { echo "fuzzing found crashes in:$FAILED" >&2; exit 1; }
    exit 0
fi

MODE=""
BUILD=build/test
case "$1" in
    --asan) MODE=asan; BUILD=build/asan ;;
    --tsan) MODE=tsan; BUILD=build/tsan ;;
    "") ;;
    *) echo "usage: $0 [--asan|--tsan|--fuzz]" >&2; exit 2 ;;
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
