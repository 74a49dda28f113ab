#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs fuzz_receive.
#   scripts/fuzz.sh [seconds]      default 60
# The seed corpus in fuzz/corpus/receive stays untouched; new inputs, crash artifacts and the
# fuzzer's log (fuzz-0.log) go to fuzz/corpus-work/, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
ROOT=$PWD
SECONDS_TO_RUN=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLX_FUZZ=ON -DLX_BUILD_TESTS=OFF -DLX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_receive --parallel 2
WORK=$ROOT/fuzz/corpus-work
mkdir -p "$WORK/receive" "$WORK/artifacts"
cd "$WORK"
"$BUILD/bin/fuzz_receive" "$WORK/receive" "$ROOT/fuzz/corpus/receive" \
    -max_total_time="$SECONDS_TO_RUN" -jobs=1 -workers=1 -max_len=4096 \
    -artifact_prefix="$WORK/artifacts/" -print_final_stats=1 && status=0 || status=$?
tail -n 20 "$WORK/fuzz-0.log"
exit $status
