#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs clang-tidy over our sources, (as root) builds the Debian package, checks it, installs,
# runs and purges it, then runs every test under CTest, whose summary closes the run. Any tidy
# finding, package fault, failing test or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLX_SANITIZE=ON \
    -DLX_BUILD_TESTS=ON -DLX_BUILD_BENCH=ON
cmake --build "$BUILD" --parallel "$(nproc)"
scripts/tidy.sh "$BUILD"
if [ "$(id -u)" -eq 0 ]; then
    scripts/package-check.sh
else
    echo "package check skipped: installing the package needs root (CI runs as root)"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 600
