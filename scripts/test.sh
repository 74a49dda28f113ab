#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs clang-tidy over our sources, then every test under CTest, then (as root) builds the Debian
# package, checks it, installs, runs and purges it. Any tidy finding, failing test, sanitizer
# report or package fault fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLX_SANITIZE=ON \
    -DLX_BUILD_TESTS=ON -DLX_BUILD_BENCH=ON
cmake --build "$BUILD" --parallel "$(nproc)"
scripts/tidy.sh "$BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 600
if [ "$(id -u)" -eq 0 ]; then
    scripts/package-check.sh
else
    echo "package check skipped: installing the package needs root (CI runs as root)"
fi
