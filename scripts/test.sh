#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test under CTest, then clang-tidy over our sources. Any failing test, sanitizer
# report or tidy finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLX_SANITIZE=ON \
    -DLX_BUILD_TESTS=ON -DLX_BUILD_BENCH=ON
cmake --build "$BUILD" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 600
scripts/tidy.sh "$BUILD"
