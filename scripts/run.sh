#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is needed, builds the program and runs it against the meter. When no CP2110
# bridge (10c4:ea80) is attached, it starts the virtual meter first and runs against that.
# With a display it starts the window program; without one it says so and runs the console
# reader instead. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLX_BUILD_TESTS=OFF -DLX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
BIN="$BUILD/bin"

real_bridge_present() {
    grep -qsi 'HID_ID=0003:000010C4:0000EA80' /sys/class/hidraw/hidraw*/device/uevent
}

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; true; }
trap cleanup EXIT INT TERM

if ! real_bridge_present; then
    echo "No LX5310 bridge attached: starting the virtual meter (lx5310-sim)."
    log="$BUILD/lx5310-sim.log"
    "$BIN/lx5310-sim" --function 1 --range 1 </dev/null >"$log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q '^ready' "$log" && break
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q '^ready' "$log" || { echo "The virtual meter did not start:" >&2; cat "$log" >&2; exit 1; }
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    "$BIN/lx5310" "$@"
else
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the console reader."
    "$BIN/lx5310-console" "$@"
fi
