#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and runs what landed there: the virtual meter, the
# console reader against it through the installed bridge library, and the window program.
#   tst_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/lx5310 bin/lx5310-console bin/lx5310-sim lib/lx5310/lx5310 lib/lx5310/lx5310-console \
         lib/lx5310/libSLABHIDtoUART.so lib/udev/rules.d/70-lx5310.rules \
         share/applications/org.example.lx5310.desktop \
         share/metainfo/org.example.lx5310.metainfo.xml share/icons/hicolor/48x48/apps/lx5310.png \
         share/icons/hicolor/scalable/apps/lx5310.svg share/man/man1/lx5310.1.gz \
         share/man/man1/lx5310-console.1.gz share/man/man1/lx5310-sim.1.gz \
         share/doc/lx5310/copyright share/doc/lx5310/changelog.gz share/doc/lx5310/LICENSE \
         share/doc/lx5310/README.md share/lintian/overrides/lx5310; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ -L "$prefix/bin/lx5310" ] || fail "bin/lx5310 is not a link into lib/lx5310"
grep -q '^Exec=lx5310$' "$prefix/share/applications/org.example.lx5310.desktop" || fail "desktop file"
# Manual pages are compressed without a time stamp, so the package builds reproducibly.
for page in "$prefix"/share/man/man1/*.1.gz "$prefix/share/doc/lx5310/changelog.gz"; do
    gzip -t "$page" || fail "$page is not gzip"
    [ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || fail "$page has a time stamp"
done
zcat "$prefix/share/man/man1/lx5310.1.gz" | grep -q 'lx5310 '"$version" || fail "man page version"

# The installed tree must not lean on the build tree: move it before running anything.
mv "$prefix" "$work/moved"
prefix=$work/moved

export HIDUART_VIRTUAL_DIR=$work/virtual XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$prefix/bin/lx5310-sim" --dir "$HIDUART_VIRTUAL_DIR" --rate 20 --id "installed" \
    </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/sim.log" && break; sleep 0.1; done
grep -q '^ready' "$work/sim.log" || fail "the installed virtual meter did not start"

out=$(timeout 30 "$prefix/bin/lx5310-console" --count 3 --rate 0 2>&1) || fail "console: $out"
echo "$out" | grep -q "installed" || fail "console did not show the device ID: $out"

# The version, from the moved tree and without a display.
[ "$("$prefix/bin/lx5310" --version)" = "lx5310 $version" ] || fail "installed --version"

# The window program starts from the installed tree and stays up until it is ended.
status=0
QT_QPA_PLATFORM=offscreen timeout -s TERM 5 "$prefix/bin/lx5310" >"$work/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/window.log" >&2; fail "the window program ended with $status"; }
echo "1 passed, 0 failed"
