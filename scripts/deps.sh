#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages needed to build, run and test. Safe to rerun; non-interactive.
set -euo pipefail
PACKAGES=(
    build-essential cmake ninja-build pkg-config clang clang-tidy-14 libclang-rt-14-dev
    qtbase5-dev qtbase5-dev-tools fonts-dejavu-core
    libhidapi-dev libudev-dev libbenchmark-dev
    libreoffice-calc-nogui poppler-utils python3 python3-xlrd
    libtcmalloc-minimal4 zlib1g-dev # LibreOffice converts faster with tcmalloc; the .xlsx zip
    libqcustomplot-dev # benchmark only: the trend chart is measured against it
    # the Debian package: CPack's DEB generator needs file and dpkg-dev (dpkg-shlibdeps);
    # the package check runs lintian, appstreamcli, desktop-file-validate and man
    dpkg-dev file lintian appstream desktop-file-utils man-db groff-base
    xvfb x11-utils # the window test reads its title and class from a private X server
    libpaho-mqtt-dev libssl-dev # the broker client (Paho's C library, built with OpenSSL)
    mosquitto mosquitto-clients openssl # tests only: a private broker, a subscriber, a test CA
)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
