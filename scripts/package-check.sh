#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and checks it: its content list and fields, lintian (no error, no
# warning that is not overridden with its reason), the desktop entry and the AppStream metadata;
# then installs it with apt, runs the installed programs (the window's --version, the virtual
# meter with the logger reading it), purges it and checks that nothing of it is left.
# Needs root for the install (CI runs as root); leaves the machine as it found it, also when a
# step fails.
#   scripts/package-check.sh [build dir]      default build/package
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package-check: FAIL: $*" >&2; exit 1; }
step() { echo "package-check: $*"; }

[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
# Empty or "not-installed" once purged; anything else means dpkg still holds some of it.
package_state() { dpkg-query -W -f='${db:Status-Status}' lx5310 2>/dev/null || true; }
case "$(package_state)" in
    "" | not-installed) ;;
    *) fail "lx5310 is on this machine already ($(package_state)); this check installs and purges its own" ;;
esac

deb=$(scripts/package.sh "$@" | tail -n 1)
[ -f "$deb" ] || fail "no package was built"
step "built $(basename "$deb")"

work=$(mktemp -d)
installed=""
new_packages=()
sim_pid=""
cleanup() {
    set +e
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lx5310 "${new_packages[@]}" >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# --- The package's fields --------------------------------------------------------------------
version=$(sed -n 's/^project(lx5310 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lx5310 ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
[ "$(basename "$deb")" = "lx5310_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "file name $(basename "$deb")"
depends=$(field Depends)
for lib in libc6 libqt5widgets5 libqt5printsupport5 libhidapi-hidraw0 libudev1; do
    [[ "$depends" == *"$lib "* || "$depends" == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
[ "$(field Recommends)" = "libreoffice-calc-nogui, libtcmalloc-minimal4" ] ||
    fail "Recommends: $(field Recommends)"
[ "$(field Suggests)" = mosquitto ] || fail "Suggests: $(field Suggests)"
# The changelog's newest entry and the metainfo's newest release name the project's version.
[ "$(dpkg-parsechangelog -l dist/changelog -S Version)" = "$version" ] ||
    fail "dist/changelog's newest entry is not $version"
grep -q "<release version=\"$version\"" dist/org.example.lx5310.metainfo.xml ||
    fail "the metainfo names no release $version"

# --- The content list ------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$work/list"
contents=$(dpkg-deb -c "$deb")
for f in /usr/bin/lx5310 /usr/bin/lx5310-console /usr/bin/lx5310-sim \
    /usr/lib/lx5310/lx5310 /usr/lib/lx5310/lx5310-console /usr/lib/lx5310/libSLABHIDtoUART.so \
    /usr/lib/udev/rules.d/70-lx5310.rules \
    /usr/share/applications/org.example.lx5310.desktop \
    /usr/share/metainfo/org.example.lx5310.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/lx5310.png /usr/share/icons/hicolor/scalable/apps/lx5310.svg \
    /usr/share/man/man1/lx5310.1.gz /usr/share/man/man1/lx5310-console.1.gz \
    /usr/share/man/man1/lx5310-sim.1.gz \
    /usr/share/doc/lx5310/copyright /usr/share/doc/lx5310/changelog.gz \
    /usr/share/doc/lx5310/LICENSE /usr/share/doc/lx5310/README.md \
    /usr/share/lintian/overrides/lx5310; do
    grep -qx "$f" "$work/list" || fail "$f is not in the package"
done
# Links in bin, into the program folder.
for program in lx5310 lx5310-console; do
    echo "$contents" | grep -q "\./usr/bin/$program -> \.\./lib/lx5310/$program$" ||
        fail "/usr/bin/$program is not a link to ../lib/lx5310/$program"
done
# Nothing outside /usr, nothing of the build: no headers, static libraries, tests or benchmarks.
bad=$(grep -v '^/usr\(/\|$\)' "$work/list" || true)
[ -z "$bad" ] || fail "outside /usr: $bad"
bad=$(grep -E '\.(a|h|o|cmake)$|/include/|tst_|bench_|fuzz_|hidrawfake|fakehid' "$work/list" || true)
[ -z "$bad" ] || fail "build files in the package: $bad"
# Owned by root, and no file that anyone may write.
bad=$(echo "$contents" | awk '$2 != "root/root" || $1 ~ /^.{8}w/ && $1 !~ /^l/' || true)
[ -z "$bad" ] || fail "ownership or mode: $bad"
step "content list: $(wc -l <"$work/list") entries, as expected"

# --- Lintian, the desktop entry and the metainfo ---------------------------------------------
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian"; }
step "lintian: no error, no warning left without its reason"
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/org.example.lx5310.desktop" ||
    fail "desktop entry"
appstreamcli validate --no-net --pedantic \
    "$work/tree/usr/share/metainfo/org.example.lx5310.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "metainfo"; }
grep -q '^✔ Validation was successful\.$' "$work/appstream.log" ||
    { cat "$work/appstream.log" >&2; fail "the metainfo has remarks"; }
step "desktop entry and metainfo valid"

# --- Install, run, purge ---------------------------------------------------------------------
dpkg-query -W -f='${Package}\n' | sort >"$work/before"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
mapfile -t new_packages < <(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$work/before" - |
    grep -vx lx5310 || true)
step "installed${new_packages[*]:+, with ${new_packages[*]}}"

# No display, no meter: the version and the usage all the same.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/lx5310 --version) ||
    fail "lx5310 --version"
[ "$out" = "lx5310 $version" ] || fail "lx5310 --version printed: $out"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/lx5310 --help | grep -q '^Usage: lx5310' ||
    fail "lx5310 --help"
man -w lx5310 lx5310-console lx5310-sim >/dev/null || fail "the manual pages are not found"
# The window knows its installed folder (a UTF-16 string literal): it keeps options per user.
python3 -c 'import sys; sys.exit("/usr/lib/lx5310".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
    /usr/lib/lx5310/lx5310 || fail "lx5310 was not built for the /usr prefix"

# The installed virtual meter, read by the installed logger through the installed bridge library.
export HIDUART_VIRTUAL_DIR=$work/virtual XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
/usr/bin/lx5310-sim --rate 20 --id "package check" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^ready' "$work/sim.log" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^ready' "$work/sim.log" || { cat "$work/sim.log" >&2; fail "the installed sim did not start"; }
timeout 30 /usr/bin/lx5310-console --seconds 3 --rate 0 --output "$work/readings.csv" \
    2>"$work/console.log" || { cat "$work/console.log" >&2; fail "the installed logger"; }
rows=$(($(wc -l <"$work/readings.csv") - 1))
[ "$rows" -ge 10 ] || fail "the logger wrote $rows readings in 3 s at 20 a second"
grep -q ',DC,' "$work/readings.csv" || fail "the readings are not DC volts: $(head -3 "$work/readings.csv")"
step "the installed logger wrote $rows readings of the installed sim"
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# The installed window starts as root, and writes nothing into its folder.
status=0
QT_QPA_PLATFORM=offscreen timeout -s TERM 3 /usr/bin/lx5310 >"$work/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/window.log" >&2; fail "the installed window ended with $status"; }
extra=$(find /usr/lib/lx5310 -mindepth 1 | sort | comm -23 - "$work/list")
[ -z "$extra" ] || fail "written into the program folder: $extra"
step "the installed window starts"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lx5310 "${new_packages[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge"; }
installed=""
case "$(package_state)" in
    "" | not-installed) ;;
    *) fail "dpkg still knows the package: $(package_state)" ;;
esac
left=""
while read -r f; do
    # Folders shared with other packages (/usr/share/man/man1 ...) stay; ours are checked below.
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    if [ -e "$f" ] || [ -L "$f" ]; then left+=" $f"; fi
done <"$work/list"
for d in /usr/lib/lx5310 /usr/share/doc/lx5310; do [ -e "$d" ] && left+=" $d"; done
[ -z "$left" ] || fail "left after purge:$left"
step "purged, nothing of it left"
echo "package-check: passed"
