#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as a desktop sees it, on a private X server: its title names the program, and its
# WM_CLASS instance matches the desktop entry's StartupWMClass.
#   tst_windowname.sh PROGRAM DESKTOP_ENTRY
set -euo pipefail
program=$1
entry=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    set +e
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }
command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/deps.sh installs xvfb)"

# A free display number, chosen by the server itself.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/displayfd")
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

# A private copy: the program folder, the options and the virtual bridges are the test's own.
mkdir "$work/program"
cp "$program" "$work/program/"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HIDUART_VIRTUAL_DIR="$work/virtual" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$work/program/$(basename "$program")" >"$work/app.log" 2>&1 &
app_pid=$!

title="LX5310 Multimeter"
id=""
for _ in $(seq 300); do
    # The top-level window: the one with a WM_CLASS, not Qt's 1x1 client leader of the same name.
    id=$(xwininfo -root -tree 2>/dev/null |
        awk -v t="\"$title\": (\"" 'index($0, t) { print $1; exit }')
    [ -n "$id" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
[ -n "$id" ] || fail "no window titled \"$title\": $(xwininfo -root -tree | grep '"' | head)"

xprop -id "$id" _NET_WM_NAME WM_CLASS >"$work/props"
grep -qx "_NET_WM_NAME(UTF8_STRING) = \"$title\"" "$work/props" || fail "title: $(cat "$work/props")"
wmclass=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p' "$work/props")
startup=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wmclass" ] && [ "$wmclass" = "$startup" ] && [ "$startup" = lx5310 ] ||
    fail "WM_CLASS instance \"$wmclass\", the desktop entry's StartupWMClass \"$startup\""
echo "1 passed, 0 failed"
