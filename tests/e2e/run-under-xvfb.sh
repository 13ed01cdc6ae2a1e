#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which is stopped afterwards.
#   run-under-xvfb.sh COMMAND [ARG...]
set -euo pipefail
exec 3>&1
fifo_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$fifo_dir/display" 2>/dev/null &
xvfb_pid=$!
if ! read -r -t 20 display_number <"$fifo_dir/display"; then
    echo "FAIL: Xvfb did not start"
    exit 1
fi
export DISPLAY=":$display_number"
"$@"
