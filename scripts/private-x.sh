# shellcheck shell=bash
# A private X session for the scripts that run the program on a display of their own (the
# end-to-end checks, the screenshots, the benchmarks): an Xvfb server that no other run shares,
# optionally the Openbox window manager and a D-Bus session bus, all ended by their process ids.
#
#   source scripts/private-x.sh
#   private_x_start [--wm] [--runtime-dir] [--bus] WIDTHxHEIGHT
#       starts Xvfb with a screen of that size and exports DISPLAY; --wm starts Openbox on it as
#       private_x_start_wm does; --runtime-dir exports XDG_RUNTIME_DIR as a fresh folder of the
#       session, so that the sockets and locks of Qt and the desktop libraries meet no others;
#       --bus starts the session's bus as private_x_start_bus does
#   private_x_start_bus
#       starts a D-Bus session bus of the session's own, as a desktop session has one, and exports
#       DBUS_SESSION_BUS_ADDRESS. Without one the toolkit starts a bus by itself where dbus-x11 is
#       installed (dbus-launch, which writes under the home folder and outlives the session), or
#       talks to the bus of the desktop the script was started from. The services the bus starts
#       on demand (the accessibility bus) get a home and a runtime folder in the session's folder.
#   private_x_start_wm
#       starts Openbox on $DISPLAY (a server started here or by a parent script), unless it runs
#       already, and returns once it takes events
#   private_x_server_log
#       prints the last messages of the server started here, if it said anything
#   private_x_stop
#       ends the window manager, the bus with the services it started, and the server started
#       here, and removes the session's folder
#   private_x_end PID
#       ends a process by its id: TERM, KILL after five seconds, and reaps it
#
# The functions print what went wrong on standard error and return 1; each wait ends after
# private_x_seconds (30 by default; a loaded machine may take long to start a server).

private_x_seconds=${private_x_seconds:-30}
private_x_dir=""
private_x_server_pid=""
private_x_wm_pid=""
private_x_bus_pid=""
# Openbox's messages, kept for failure reports.
private_x_wm_log=""

# The session's scratch folder (the display pipe, the logs, the window manager's home), made on
# first use.
private_x_make_dir() {
    if [[ -z $private_x_dir ]]; then
        private_x_dir=$(mktemp -d "${TMPDIR:-/tmp}/private-x.XXXXXX")
    fi
}

private_x_end() {
    local pid=$1 deadline
    [[ -n $pid ]] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        deadline=$((SECONDS + 5))
        while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

private_x_start() {
    local wm=0 runtime=0 bus=0 size="" display_number
    while (($# > 0)); do
        case $1 in
        --wm) wm=1 ;;
        --runtime-dir) runtime=1 ;;
        --bus) bus=1 ;;
        *) size=$1 ;;
        esac
        shift
    done
    if [[ ! $size =~ ^[0-9]+x[0-9]+$ ]]; then
        echo "private-x: expected a screen size such as 1280x1024, found \"$size\"" >&2
        return 1
    fi
    private_x_make_dir
    local attempt display_number=""
    # Servers started side by side can both pick the same free display number; the one that loses
    # the race for its lock file ends at once ("Server is already active"), and is started again.
    for attempt in 1 2 3; do
        rm -f "$private_x_dir/display"
        mkfifo "$private_x_dir/display"
        # -displayfd: the server takes the first free display number and writes it to the pipe
        # once it accepts clients, so that runs side by side never meet on one display.
        # -noreset: the server stays as it is when its last client disconnects, instead of
        # starting over while the next client may be connecting.
        Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
            3>"$private_x_dir/display" >"$private_x_dir/xvfb.log" 2>&1 &
        private_x_server_pid=$!
        if read -r -t "$private_x_seconds" display_number <"$private_x_dir/display"; then
            break
        fi
        display_number=""
        if kill -0 "$private_x_server_pid" 2>/dev/null; then
            break # still starting after the whole wait: a retry would not help
        fi
        wait "$private_x_server_pid" 2>/dev/null || true
        echo "private-x: Xvfb ended at start (attempt $attempt):" >&2
        tail -n 3 "$private_x_dir/xvfb.log" >&2
    done
    if [[ -z $display_number ]]; then
        echo "private-x: Xvfb did not start" >&2
        cat "$private_x_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display_number"
    if ((runtime)); then
        export XDG_RUNTIME_DIR="$private_x_dir/runtime"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
    fi
    if ((bus)); then
        private_x_start_bus || return 1
    fi
    if ((wm)); then
        private_x_start_wm
    fi
}

private_x_start_bus() {
    local home runtime
    if ! command -v dbus-daemon >/dev/null; then
        echo "private-x: dbus-daemon is missing; run scripts/install-deps.sh" >&2
        return 1
    fi
    private_x_make_dir
    home="$private_x_dir/bus-home"
    runtime="$private_x_dir/bus-runtime"
    mkdir -p "$home"
    mkdir -m 700 "$runtime"
    # --fork returns once the bus takes connections, having written its address and its id.
    if ! env HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        dbus-daemon --session --fork --nosyslog --print-address=3 --print-pid=4 \
        3>"$private_x_dir/bus-address" 4>"$private_x_dir/bus-pid" </dev/null \
        >"$private_x_dir/bus.log" 2>&1; then
        echo "private-x: the session bus did not start:" >&2
        cat "$private_x_dir/bus.log" >&2
        return 1
    fi
    read -r private_x_bus_pid <"$private_x_dir/bus-pid"
    read -r DBUS_SESSION_BUS_ADDRESS <"$private_x_dir/bus-address"
    export DBUS_SESSION_BUS_ADDRESS
}

# The processes a process started, and theirs, deepest first.
private_x_descendants() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        private_x_descendants "$child"
        echo "$child"
    done
}

private_x_stop_bus() {
    local pid services
    [[ -n $private_x_bus_pid ]] || return 0
    # What the bus started on demand (through its helper processes) is ended with it; it is no
    # child of this shell, so it is waited for here and not reaped.
    services=$(private_x_descendants "$private_x_bus_pid")
    for pid in $private_x_bus_pid $services; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    local deadline=$((SECONDS + 5))
    for pid in $private_x_bus_pid $services; do
        while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    private_x_bus_pid=""
    unset DBUS_SESSION_BUS_ADDRESS
}

private_x_wm_announced() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

private_x_start_wm() {
    local home ready deadline
    if [[ -z ${DISPLAY:-} ]]; then
        echo "private-x: no DISPLAY to start the window manager on" >&2
        return 1
    fi
    if [[ -n $private_x_wm_pid ]] && kill -0 "$private_x_wm_pid" 2>/dev/null; then
        return 0
    fi
    private_x_make_dir
    home="$private_x_dir/wm-home"
    ready="$private_x_dir/wm-ready"
    private_x_wm_log="$private_x_dir/openbox.log"
    mkdir -p "$home"
    rm -f "$ready"
    # Openbox runs its start-up command when it is about to take events: a window mapped before
    # then can be left unmanaged and never shown. Its home is empty, so that it reads no
    # configuration of the user's and shows its defaults.
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" \
        openbox --sm-disable --startup "touch $(printf '%q' "$ready")" >"$private_x_wm_log" 2>&1 &
    private_x_wm_pid=$!
    deadline=$((SECONDS + private_x_seconds))
    until [[ -e $ready ]]; do
        if ! kill -0 "$private_x_wm_pid" 2>/dev/null; then
            echo "private-x: Openbox ended before it took events:" >&2
            tail -n 10 "$private_x_wm_log" >&2
            return 1
        fi
        if ((SECONDS >= deadline)); then
            echo "private-x: waited $private_x_seconds s for Openbox to take events" >&2
            return 1
        fi
        sleep 0.1
    done
    if ! private_x_wm_announced; then
        echo "private-x: Openbox started but did not announce itself on the root window" >&2
        return 1
    fi
}

private_x_server_log() {
    if [[ -n $private_x_dir && -s $private_x_dir/xvfb.log ]]; then
        echo "--- Xvfb on ${DISPLAY:-} said"
        tail -n 20 "$private_x_dir/xvfb.log"
    fi
}

private_x_stop() {
    private_x_end "$private_x_wm_pid"
    private_x_wm_pid=""
    private_x_stop_bus
    private_x_end "$private_x_server_pid"
    private_x_server_pid=""
    if [[ -n $private_x_dir ]]; then
        rm -rf "$private_x_dir"
        private_x_dir=""
    fi
}
