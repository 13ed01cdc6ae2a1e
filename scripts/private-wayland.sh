# shellcheck shell=bash
# A private Wayland session for the scripts that run the program natively on Wayland (the
# end-to-end checks, the benchmarks): a headless sway that no other run shares, with a keyboard
# and a pointer of its own and optionally a D-Bus session bus, all ended by their process ids.
#
# Sway (wlroots) rather than Weston: Debian 12's Weston 10 gives its headless backend no seat at
# all, so no client there can take keyboard input or the clipboard, and it offers no protocol to
# type into it. Headless sway has the virtual keyboard and pointer protocols (wtype types through
# the first, scripts/wayland-pointer.py moves and clicks through the second), the clipboard
# manager protocol that wl-clipboard uses, the primary selection, screenshots (grim) and an IPC
# that lists the windows with their titles.
#
#   source scripts/private-wayland.sh
#   private_wayland_start [--bus] WIDTHxHEIGHT
#       starts sway with one output of that size and exports WAYLAND_DISPLAY (the full path of
#       its socket), SWAYSOCK (its IPC socket) and XDG_RUNTIME_DIR (a fresh folder of the
#       session's own, for the clients); --bus also starts a D-Bus session bus of the session's
#       own as private_x_start_bus does. Returns once the seat has its keyboard and pointer.
#   private_wayland_pointer COMMAND...
#       moves the pointer or presses or releases a button, each COMMAND one word list as
#       wayland-pointer.py reads it ("move X Y", "press left", "release middle"), and returns
#       once the compositor has taken it (in this script or in any script it starts)
#   private_wayland_log
#       prints the last messages of the compositor started here
#   private_wayland_stop
#       ends the keyboard, the pointer, the bus and the compositor, and removes the session's
#       folder
#
# Sway refuses to run as root; run as root, it runs as the user nobody, in a folder of its own
# that only that user can enter (the clients, run as root, reach its socket all the same).
#
# The functions print what went wrong on standard error and return 1; each wait ends after
# private_x_seconds (30 by default).

# shellcheck source=SCRIPTDIR/private-x.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-x.sh"

private_wayland_compositor_pid=""
private_wayland_keyboard_pid=""
private_wayland_pointer_pid=""
private_wayland_log_file=""

private_wayland_seat_has() {
    swaymsg -t get_seats 2>/dev/null | grep -q "\"identifier\": \"0:0:$1\""
}

private_wayland_start() {
    local bus=0 size="" runtime as_user=() width height deadline socket
    while (($# > 0)); do
        case $1 in
        --bus) bus=1 ;;
        *) size=$1 ;;
        esac
        shift
    done
    if [[ ! $size =~ ^([0-9]+)x([0-9]+)$ ]]; then
        echo "private-wayland: expected a screen size such as 1280x1024, found \"$size\"" >&2
        return 1
    fi
    width=${BASH_REMATCH[1]}
    height=${BASH_REMATCH[2]}
    local tool
    for tool in sway swaymsg wtype python3; do
        if ! command -v "$tool" >/dev/null; then
            echo "private-wayland: $tool is missing; run scripts/install-deps.sh" >&2
            return 1
        fi
    done
    private_x_make_dir
    runtime="$private_x_dir/compositor"
    mkdir -m 700 "$runtime"
    if (($(id -u) == 0)); then
        local nobody
        nobody=$(id -u nobody)
        chmod 711 "$private_x_dir"
        chown "$nobody:$(id -g nobody)" "$runtime"
        as_user=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
    fi
    # No bar, no borders, no Xwayland, and the focus stays where the keyboard put it when the
    # pointer moves.
    cat >"$private_x_dir/sway.config" <<EOF
output HEADLESS-1 resolution ${width}x${height} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
EOF
    chmod 644 "$private_x_dir/sway.config"
    private_wayland_log_file="$private_x_dir/sway.log"
    # An environment of its own: no display, bus or configuration of the caller's.
    env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_user[@]}" sway -c "$private_x_dir/sway.config" \
        >"$private_wayland_log_file" 2>&1 </dev/null &
    private_wayland_compositor_pid=$!
    deadline=$((SECONDS + private_x_seconds))
    socket=""
    until [[ -n $socket ]]; do
        socket=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock' 2>/dev/null | head -n 1)
        if ! kill -0 "$private_wayland_compositor_pid" 2>/dev/null; then
            echo "private-wayland: sway ended at start:" >&2
            tail -n 10 "$private_wayland_log_file" >&2
            return 1
        fi
        if ((SECONDS >= deadline)); then
            echo "private-wayland: waited $private_x_seconds s for sway to start" >&2
            return 1
        fi
        [[ -n $socket ]] || sleep 0.1
    done
    export SWAYSOCK=$socket
    # Sway opens its Wayland socket before its IPC one.
    export WAYLAND_DISPLAY="$runtime/wayland-1"
    if [[ ! -S $WAYLAND_DISPLAY ]]; then
        echo "private-wayland: sway did not open $WAYLAND_DISPLAY" >&2
        return 1
    fi
    # The same folder as private_x_start --runtime-dir gives the clients of its X server.
    export XDG_RUNTIME_DIR="$private_x_dir/runtime"
    [[ -d $XDG_RUNTIME_DIR ]] || mkdir -m 700 "$XDG_RUNTIME_DIR"

    # A keyboard and a pointer that stay plugged in: a client binds its keyboard and pointer when
    # the seat gains them, so a device that comes and goes with each command would lose the
    # first keys to that race. wtype, run for each command, adds a keyboard of its own besides,
    # whose key map the compositor passes on before its keys.
    wtype -s 2000000000 >"$private_x_dir/keyboard.log" 2>&1 </dev/null &
    private_wayland_keyboard_pid=$!
    export PRIVATE_WAYLAND_POINTER_COMMANDS="$private_x_dir/pointer-commands"
    export PRIVATE_WAYLAND_POINTER_ANSWERS="$private_x_dir/pointer-answers"
    mkfifo -m 600 "$PRIVATE_WAYLAND_POINTER_COMMANDS" "$PRIVATE_WAYLAND_POINTER_ANSWERS"
    python3 "$(dirname "${BASH_SOURCE[0]}")/wayland-pointer.py" "$width" "$height" \
        "$PRIVATE_WAYLAND_POINTER_COMMANDS" "$PRIVATE_WAYLAND_POINTER_ANSWERS" \
        >"$private_x_dir/pointer.log" 2>&1 </dev/null &
    private_wayland_pointer_pid=$!
    until private_wayland_seat_has virtual_keyboard && private_wayland_seat_has virtual_pointer; do
        if ! kill -0 "$private_wayland_keyboard_pid" 2>/dev/null ||
            ! kill -0 "$private_wayland_pointer_pid" 2>/dev/null; then
            echo "private-wayland: the keyboard or the pointer did not plug in:" >&2
            cat "$private_x_dir/keyboard.log" "$private_x_dir/pointer.log" >&2
            return 1
        fi
        if ((SECONDS >= deadline)); then
            echo "private-wayland: waited $private_x_seconds s for the seat's keyboard and pointer" >&2
            return 1
        fi
        sleep 0.1
    done
    if ((bus)); then
        private_x_start_bus || return 1
    fi
}

private_wayland_pointer() {
    local command answer
    if [[ ! -p ${PRIVATE_WAYLAND_POINTER_COMMANDS:-} ]]; then
        echo "private-wayland: no pointer; start the session with private_wayland_start" >&2
        return 1
    fi
    for command in "$@"; do
        echo "$command" >"$PRIVATE_WAYLAND_POINTER_COMMANDS"
        # The answers pipe opens once the pointer answers: timeout ends the wait for one that has
        # gone.
        answer=$(timeout "$private_x_seconds" head -n 1 "$PRIVATE_WAYLAND_POINTER_ANSWERS") || true
        if [[ $answer != "done" ]]; then
            echo "private-wayland: the pointer did not take \"$command\": ${answer:-no answer}" >&2
            return 1
        fi
    done
}

private_wayland_log() {
    if [[ -n $private_wayland_log_file && -s $private_wayland_log_file ]]; then
        echo "--- sway said"
        # wlroots' complaints about the missing DRM devices and Xwayland come on every start.
        grep -v -e drmGetDevices2 -e 'No DRM backend' -e Xwayland "$private_wayland_log_file" |
            tail -n 20
    fi
}

private_wayland_stop() {
    private_x_end "$private_wayland_keyboard_pid"
    private_x_end "$private_wayland_pointer_pid"
    private_wayland_keyboard_pid=""
    private_wayland_pointer_pid=""
    private_x_stop_bus
    private_x_end "$private_wayland_compositor_pid"
    private_wayland_compositor_pid=""
    private_wayland_log_file=""
    private_x_stop
}
