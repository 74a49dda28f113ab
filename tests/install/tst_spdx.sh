#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, build and script file the repository tracks names its licence in its first
# lines, as a packager checks it.
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case "$file" in
    *.cpp | *.h | *.c | *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt) ;;
    *) [ "$(head -c 2 "$file" | tr -d '\0')" = "#!" ] || continue ;;
    esac
    if ! head -n 3 "$file" | grep -q "SPDX-License-Identifier: MIT"; then
        echo "no SPDX licence line: $file"
        missing=$((missing + 1))
    fi
done < <(git ls-files)
echo "$missing files without a licence line"
[ "$missing" -eq 0 ]
