#!/usr/bin/env bash
# Which platform the editor runs on where both a Wayland compositor and an X server are there, as
# on a Wayland desktop with Xwayland: Wayland by itself, X11 when QT_QPA_PLATFORM=xcb asks for it,
# and X11 when no Wayland display is named.
#   wayland_platform_choice.sh PATH-TO-brackenscribe
source "$(dirname "$0")/wayland.sh"
command -v xdotool >/dev/null || e2e_fail "xdotool is missing; run scripts/install-deps.sh"
private_x_start 1024x768 || e2e_fail "the private X server did not start"
trap 'e2e_cleanup; private_x_stop' EXIT

e2e_on_wayland() {
    [[ -n $(e2e_editor_windows) ]]
}

e2e_on_x11() {
    [[ -n $(xdotool search --onlyvisible --pid "$e2e_editor_pid" 2>/dev/null) ]]
}

# e2e_runs_on PLATFORM [ENV-ARG...]: starts the editor with the environment changed as env(1)
# reads ENV-ARG, waits for its window on PLATFORM and checks that none shows on the other one.
e2e_runs_on() {
    local platform=$1 other
    shift
    mkdir -p "$work/home" "$work/runtime"
    chmod 0700 "$work/runtime"
    cp "$e2e_source_executable" "$work/brackenscribe"
    (cd "$work" && exec env -u QT_QPA_PLATFORM "$@" HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
        "$work/brackenscribe") >"$e2e_editor_log" 2>&1 &
    e2e_editor_pid=$!
    other=$([[ $platform == wayland ]] && echo x11 || echo wayland)
    e2e_wait "the window to show on $platform" "e2e_on_$platform"
    ! "e2e_on_$other" || e2e_fail "a window showed on $other too"
    e2e_end_process "$e2e_editor_pid"
    e2e_editor_pid=""
}

e2e_runs_on wayland
e2e_pass "with a Wayland display and an X display, the editor runs on Wayland"
e2e_runs_on x11 QT_QPA_PLATFORM=xcb
e2e_pass "QT_QPA_PLATFORM=xcb runs it on X11"
e2e_runs_on x11 -u WAYLAND_DISPLAY
e2e_pass "without a Wayland display it runs on X11"
