#!/usr/bin/env bash
# Runs a command with WAYLAND_DISPLAY set to a private headless sway (with a keyboard and a
# pointer of its own) and DBUS_SESSION_BUS_ADDRESS to a D-Bus session bus of its own, both
# stopped afterwards. When the command fails, the compositor's own messages are shown too.
#   run-under-sway.sh COMMAND [ARG...]
set -euo pipefail
# shellcheck source=SCRIPTDIR/../../scripts/private-wayland.sh
source "$(dirname "$0")/../../scripts/private-wayland.sh"
trap private_wayland_stop EXIT
unset DISPLAY
# The scripts that run on either platform read this.
export E2E_PLATFORM=wayland
if ! private_wayland_start --bus 1280x1024; then
    echo "FAIL: the private Wayland session did not start"
    exit 1
fi
status=0
"$@" || status=$?
if ((status != 0 && status != 77)); then
    private_wayland_log
fi
exit "$status"
