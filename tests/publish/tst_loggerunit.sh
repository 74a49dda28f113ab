#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The unattended logger as installed: the template unit and the commented udev line land in the
# prefix, the unit passes systemd-analyze verify (where it is available), and its command line,
# expanded as systemd expands it, logs the virtual meter into its state folder.
#   tst_loggerunit.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
unit="$prefix/lib/systemd/system/lx5310-logger@.service"
[ -f "$unit" ] || fail "the template unit was not installed"
grep -q "^ExecStart=.*\"$prefix/lib/lx5310/lx5310-console\" --serial \"%I\"" "$unit" ||
    fail "ExecStart does not run the installed logger for the instance's serial"
rules="$prefix/lib/udev/rules.d/70-lx5310.rules"
grep -q '^#KERNEL=="hidraw\*".*ENV{SYSTEMD_WANTS}+="lx5310-logger@$attr{serial}.service"' "$rules" ||
    fail "the commented udev line that starts the logger is missing"

if command -v systemd-analyze >/dev/null; then
    out=$(systemd-analyze verify --man=no "$prefix/lib/systemd/system/lx5310-logger@0001A2B3.service" 2>&1) ||
        fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify complained: $out"
else
    echo "systemd-analyze not found: unit not verified"
fi

# The command line as systemd would run it for instance "lx5310-sim" (%I), with /var/lib in
# the test's folder (%S); $$ and %% are systemd's escapes for $ and %.
export HIDUART_VIRTUAL_DIR=$work/virtual
"$build/bin/lx5310-sim" --dir "$HIDUART_VIRTUAL_DIR" --rate 20 </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/sim.log" && break; sleep 0.1; done
grep -q '^ready' "$work/sim.log" || fail "the virtual meter did not start"
state=$work/var/lib
mkdir -p "$state/lx5310"
command=$(sed -n 's/^ExecStart=//p' "$unit")
command=${command//\$\$/\$}
command=${command//%%/@PERCENT@}
command=${command//%I/lx5310-sim}
command=${command//%S/$state}
command=${command//@PERCENT@/%}
# Nobody listens on port 9: the readings wait in the store, the CSV has them.
out=$(LX5310_MQTT_URL=mqtt://127.0.0.1:9 LX5310_LOGGER_ARGS="--count 3" timeout 30 \
    bash -c "$command" 2>&1) || fail "the unit's command failed: $out"
csv=$(ls "$state"/lx5310/lx5310-sim-*.csv 2>/dev/null | head -1)
[ -n "$csv" ] || fail "no CSV named after the serial and start time in the state folder: $out"
[ "$(wc -l <"$csv")" -eq 4 ] || fail "the CSV does not hold 3 readings: $(cat "$csv")"
# The store keeps each waiting reading under a key "c-<number>".
backlog=$(find "$state/lx5310/mqtt" -type f -name '*.backlog' | head -1)
[ -n "$backlog" ] || fail "no readings kept for the broker"
[ "$(grep -a -o 'c-[0-9]*' "$backlog" | sort -u | wc -l)" -ge 3 ] ||
    fail "the broker's store does not hold the 3 readings"
echo "1 passed, 0 failed"
