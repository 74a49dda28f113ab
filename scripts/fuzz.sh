#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs fuzz_receive.
#   scripts/fuzz.sh [seconds]      default 60
# The seed corpus in fuzz/corpus/receive stays untouched; new inputs go to fuzz/corpus-work/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLX_FUZZ=ON -DLX_BUILD_TESTS=OFF -DLX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_receive --parallel 2
WORK=fuzz/corpus-work/receive
ARTIFACTS=fuzz/corpus-work/artifacts
mkdir -p "$WORK" "$ARTIFACTS"
exec "$BUILD/bin/fuzz_receive" "$WORK" fuzz/corpus/receive \
    -max_total_time="$SECONDS_TO_RUN" -jobs=1 -workers=1 -max_len=4096 \
    -artifact_prefix="$ARTIFACTS/" -print_final_stats=1
