#!/usr/bin/env bash
# Checks that the C++ sources follow the checked-in .clang-format, and prints what differs.
#   scripts/format.sh          check only; fails when a file would change
#   scripts/format.sh --fix    rewrite the files that differ
# The tree is formatted with the clang-format of Debian 12 (version 14); other versions may
# break some lines differently.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

# The sources of the repository; outside a git checkout, those the build directories leave.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) \
        -type f -print | sort)
fi

if [[ ${1:-} == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi

unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if ((${#unformatted[@]} > 0)); then
    echo "format: these files differ from .clang-format (scripts/format.sh --fix rewrites them):" >&2
    for file in "${unformatted[@]}"; do
        echo "--- $file" >&2
        clang-format "$file" | diff -u "$file" - | head -n 20 >&2 || true
    done
    exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
