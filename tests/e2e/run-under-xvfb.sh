#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which is stopped afterwards. When the
# command fails, the server's own messages are shown too.
#   run-under-xvfb.sh COMMAND [ARG...]
set -euo pipefail
scratch=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkfifo "$scratch/display"
# -noreset: the server stays as it is when its last client disconnects, instead of starting over
# while the next client may be connecting.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$scratch/display" \
    2>"$scratch/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 20 display_number <"$scratch/display"; then
    echo "FAIL: Xvfb did not start"
    cat "$scratch/xvfb.log"
    exit 1
fi
export DISPLAY=":$display_number"
status=0
"$@" || status=$?
if ((status != 0 && status != 77)) && [[ -s $scratch/xvfb.log ]]; then
    echo "--- Xvfb on $DISPLAY said"
    tail -n 20 "$scratch/xvfb.log"
fi
exit "$status"
