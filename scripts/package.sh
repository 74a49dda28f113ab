#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package lx5310_<version>_<arch>.deb from the install rules: a Release build
# of the shipped programs only, with Debian's hardening flags, installed under /usr, packed by
# CPack. Prints the package's path last.
#   scripts/package.sh [build dir]      default build/package
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${PACKAGE_BUILD_DIR:-build/package}}
# Debian's flags without -g: CPack strips the programs anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
# The flags are read on the first configure only: start afresh so that they always apply.
cmake --fresh -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DLX_BUILD_TESTS=OFF -DLX_BUILD_BENCH=OFF -DLX_SANITIZE=OFF -DLX_FUZZ=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
rm -f "$BUILD"/lx5310_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls "$PWD/$BUILD"/lx5310_*.deb
