#!/usr/bin/env bash
# Starts the real executable with a file on its command line under a virtual display and checks
# that its window comes up with the bare title, then ends it.
#   startup.sh PATH-TO-brackenscribe
set -euo pipefail
executable=$1
work=$(mktemp -d)
trap 'kill "$editor_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# A copy of the executable runs anywhere, with its own settings file beside it.
cp "$executable" "$work/brackenscribe"
printf 'unit Unit1;\ninterface\nend.\n' >"$work/unit1.pas"
QT_QPA_PLATFORM=xcb "$work/brackenscribe" "$work/unit1.pas" &
editor_pid=$!

title=""
for _ in $(seq 1 100); do
    if ! kill -0 "$editor_pid" 2>/dev/null; then
        echo "FAIL: the editor exited early"
        exit 1
    fi
    title=$(xwininfo -root -tree 2>/dev/null | grep -o '"Brackenscribe[^"]*"' | head -n 1 || true)
    [[ -n "$title" ]] && break
    sleep 0.1
done

if [[ "$title" != '"Brackenscribe"' ]]; then
    echo "FAIL: expected a window titled \"Brackenscribe\", found: ${title:-none}"
    exit 1
fi
if [[ -e "$work/Brackenscribe.Ini" ]]; then
    echo "FAIL: starting wrote a settings file"
    exit 1
fi
echo "PASS: the window came up with the bare title"
