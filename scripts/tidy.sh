#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (checks in /.clang-tidy) over our own C and C++ sources: every .c and .cpp in
# the layer, program and tool folders, never tests, benchmarks, fuzzers or generated moc files.
# Usage: scripts/tidy.sh [build dir with compile_commands.json]. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD_DIR:-build/test}}
TIDY=${CLANG_TIDY:-clang-tidy-14}
JOBS=${TIDY_JOBS:-2}
if [ ! -f "$BUILD/compile_commands.json" ]; then
    echo "tidy: no $BUILD/compile_commands.json (configure the build first)" >&2
    exit 2
fi
FOLDERS=(hiduart device meter views export app session sim tools record publish)
existing=()
for dir in "${FOLDERS[@]}"; do
    [ -d "$dir" ] && existing+=("$dir")
done
mapfile -t SOURCES < <(find "${existing[@]}" \( -name '*.c' -o -name '*.cpp' \) -type f | sort)
# Every source must be in the build: a file the compiler never sees would go unchecked.
for f in "${SOURCES[@]}"; do
    if ! grep -q "\"file\": \"$PWD/$f\"" "$BUILD/compile_commands.json"; then
        echo "tidy: $f is not in $BUILD/compile_commands.json" >&2
        exit 2
    fi
done
echo "tidy: ${#SOURCES[@]} files, $JOBS at a time"
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
# Our headers are checked where they are included; Qt's and the build's generated ones are not.
HEADERS="^$PWD/($(IFS='|'; echo "${FOLDERS[*]}"))/"
# One clang-tidy per file, $JOBS at a time; --quiet keeps the log to findings.
printf '%s\n' "${SOURCES[@]}" |
    xargs -P "$JOBS" -I{} sh -c \
        '"$0" --quiet -p "$1" --header-filter="$2" "$3" 2>/dev/null || echo "tidy failed: $3"' \
        "$TIDY" "$BUILD" "$HEADERS" {} >"$LOG"
if grep -qE '(warning|error): |^tidy failed' "$LOG"; then
    cat "$LOG"
    echo "tidy: findings above" >&2
    exit 1
fi
echo "tidy: no findings"
