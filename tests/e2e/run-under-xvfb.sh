#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server and DBUS_SESSION_BUS_ADDRESS to a D-Bus
# session bus of its own, both stopped afterwards. When the command fails, the server's own
# messages are shown too.
#   run-under-xvfb.sh COMMAND [ARG...]
set -euo pipefail
# shellcheck source=SCRIPTDIR/../../scripts/private-x.sh
source "$(dirname "$0")/../../scripts/private-x.sh"
trap private_x_stop EXIT
if ! private_x_start --bus 1280x1024; then
    echo "FAIL: the private X session did not start"
    exit 1
fi
status=0
"$@" || status=$?
if ((status != 0 && status != 77)); then
    private_x_server_log
fi
exit "$status"
