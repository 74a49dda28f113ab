#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program's command line, answered before anything needs a display: the platform is
# forced to xcb with no X server, so any start of Qt's GUI fails the case.
#   tst_commandline.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0

# case NAME EXPECTED_STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...
# A pattern of "-" means the stream must be empty, "*" that anything goes.
limit=10
check() {
    local name=$1 want=$2 out_pattern=$3 err_pattern=$4
    shift 5
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HIDUART_VIRTUAL_DIR="$work/virtual" \
        XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        timeout "$limit" "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
    local why=""
    [ "$status" -eq "$want" ] || why="exit $status, not $want"
    if [ "$out_pattern" = - ]; then
        [ -s "$work/out" ] && why+=" stdout not empty"
    elif [ "$out_pattern" != "*" ]; then
        grep -qE -e "$out_pattern" "$work/out" || why+=" stdout lacks /$out_pattern/"
    fi
    if [ "$err_pattern" = - ]; then
        [ -s "$work/err" ] && why+=" stderr not empty"
    elif [ "$err_pattern" != "*" ]; then
        grep -qE -e "$err_pattern" "$work/err" || why+=" stderr lacks /$err_pattern/"
    fi
    if [ -n "$why" ]; then
        echo "FAIL: $name:$why"
        sed 's/^/  out: /' "$work/out"
        sed 's/^/  err: /' "$work/err"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}

usage='^Usage: lx5310 '
check "help" 0 "$usage" - -- --help
check "short help" 0 "$usage" - -- -h
check "help lists --connect" 0 '^  --connect ' - -- --help
check "version" 0 "^lx5310 ${version//./\\.}\$" - -- --version
check "version after a Qt option" 0 "^lx5310 " - -- -platform offscreen --version
check "version after Qt options in other forms" 0 "^lx5310 " - -- --style fusion -style=fusion -reverse --version
check "help after --connect" 0 "$usage" - -- --connect --help
check "unknown option" 64 - "$usage" -- --bogus
check "unknown option named" 64 - "^lx5310: unknown option --bogus$" -- --bogus
check "unknown after --connect" 64 - "$usage" -- --connect --frobnicate
check "unknown single dash" 64 - "$usage" -- -x
check "stray argument" 64 - "$usage" -- readings.csv
check "stray argument named" 64 - "^lx5310: unexpected argument readings.csv$" -- readings.csv
check "lone dash" 64 - "$usage" -- -
check "Qt option without its value" 64 - "^lx5310: missing value of -platform$" -- -platform
check "empty argument" 64 - "$usage" -- ""
# Qt's own options still reach Qt: with -platform offscreen the window starts and stays up.
limit=3
check "Qt option taken by Qt" 124 "*" "*" -- -platform offscreen

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
