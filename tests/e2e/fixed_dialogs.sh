#!/usr/bin/env bash
# The error box, the Options dialog, the About box and the close question are fixed dialogs: they
# ask the window manager for a title bar with a close box and no minimise or maximise box, keep
# one size, close with the close box (Alt+F4), and come straight back when the window manager
# minimises them all the same (Openbox keeps a minimise box on every dialog, whatever it is asked).
#   fixed_dialogs.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

# A property of a window as xprop prints it, after the "=" (or ":" for WM_NORMAL_HINTS lines).
e2e_property() {
    xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]*= //p'
}

# e2e_check_fixed WINDOW WHAT: what the dialog asks of the window manager, and what it allows.
e2e_check_fixed() {
    local window=$1 what=$2 motif flags functions decorations actions sizes minimum maximum
    local width height
    # _MOTIF_WM_HINTS: flags, functions, decorations. Functions: 8 minimise, 16 maximise,
    # 32 close; decorations: 32 minimise box, 64 maximise box.
    motif=$(e2e_property "$window" _MOTIF_WM_HINTS)
    IFS=', ' read -r flags functions decorations _ <<<"$motif"
    [[ -n $decorations ]] || e2e_fail "$what: no _MOTIF_WM_HINTS ($motif)"
    ((flags & 1 && flags & 2)) || e2e_fail "$what: the hints leave out functions or decorations ($motif)"
    ((!(functions & 24) && functions & 32)) ||
        e2e_fail "$what: the hints ask for functions $functions, not close alone without minimise and maximise ($motif)"
    ((!(decorations & 96))) || e2e_fail "$what: the hints ask for a minimise or maximise box ($motif)"

    sizes=$(xprop -id "$window" WM_NORMAL_HINTS)
    minimum=$(sed -n 's/.*minimum size: //p' <<<"$sizes")
    maximum=$(sed -n 's/.*maximum size: //p' <<<"$sizes")
    [[ -n $minimum && $minimum == "$maximum" ]] ||
        e2e_fail "$what: the smallest size ($minimum) is not the largest ($maximum)"

    actions=$(e2e_property "$window" _NET_WM_ALLOWED_ACTIONS)
    [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || e2e_fail "$what: the window manager offers no close ($actions)"
    [[ $actions != *RESIZE* && $actions != *MAXIMIZE* ]] ||
        e2e_fail "$what: the window manager offers resizing or maximising ($actions)"

    read -r width height < <(e2e_window_size "$window")
    xdotool windowsize "$window" $((width + 120)) $((height + 80))
    # Negative by nature: a moment for a resize that must not happen.
    sleep 0.5
    [[ $(e2e_window_size "$window") == "$width $height" ]] ||
        e2e_fail "$what: resized from ${width}x$height to $(e2e_window_size "$window")"
    e2e_pass "$what: a fixed dialog with a close box and no minimise or maximise box asked for"
}

e2e_window_shown() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable &&
        xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}

# e2e_check_comes_back WINDOW WHAT: minimised by the window manager, the dialog is shown again.
e2e_check_comes_back() {
    local window=$1 what=$2 spy_pid
    xprop -spy -id "$window" WM_STATE >"$work/states" 2>/dev/null &
    spy_pid=$!
    sleep 0.3
    xdotool windowminimize "$window"
    sleep 0.5
    e2e_wait "$what to be shown again after being minimised" e2e_window_shown "$window"
    e2e_end_process "$spy_pid"
    if grep -q Iconic "$work/states"; then
        e2e_pass "$what: minimised by the window manager, it came straight back"
    else
        e2e_pass "$what: the window manager did not minimise it"
    fi
}

# e2e_close_restored WINDOW WHAT CHECK...: closes a dialog that has just come back from being
# minimised with its close box (Alt+F4), until CHECK holds. The window manager may hand the
# keyboard to the restored window a moment after it shows it; a close that came too early is
# sent again while the dialog is still on the screen.
e2e_close_restored() {
    local window=$1 what=$2 attempt deadline
    shift 2
    for attempt in 1 2 3; do
        e2e_keys alt+F4
        deadline=$((SECONDS + 5))
        until "$@"; do
            ((SECONDS < deadline)) || break
            sleep 0.1
        done
        "$@" && return 0
        e2e_window_shown "$window" || break
    done
    e2e_wait "$what" "$@"
}

# Auto-save would write while the checks run.
e2e_write_settings 1 16 0 5
e2e_start "$work/missing.pas"
e2e_wait_active "Brackenscribe"
e2e_wait_text "$e2e_window" "Cannot open file"
box=$e2e_window
e2e_check_fixed "$box" "the error box"
e2e_check_comes_back "$box" "the error box"
e2e_wait_active "Brackenscribe"
e2e_close_restored "$box" "the main window to show after the error box" e2e_main_window_shown
e2e_wait_active "Brackenscribe"

e2e_keys alt+o
e2e_wait_active "Options"
options=$e2e_window
e2e_check_fixed "$options" "the Options dialog"
e2e_check_comes_back "$options" "the Options dialog"
e2e_wait_active "Options"
e2e_close_restored "$options" "the Options dialog to close" e2e_dialog_gone "Options"
e2e_wait_active "Brackenscribe"

e2e_menu h a
e2e_wait_active "About"
about=$e2e_window
e2e_check_fixed "$about" "the About box"
e2e_check_comes_back "$about" "the About box"
e2e_wait_active "About"
e2e_close_restored "$about" "the About box to close" e2e_dialog_gone "About"
e2e_wait_active "Brackenscribe"

e2e_menu f e
e2e_wait_active "Confirm"
confirm=$e2e_window
e2e_check_fixed "$confirm" "the close question"
e2e_check_comes_back "$confirm" "the close question"
e2e_wait_active "Confirm"
# The close box answers No.
e2e_close_restored "$confirm" "the close question to close" e2e_dialog_gone "Confirm"
e2e_wait_active "Brackenscribe"
kill -0 "$e2e_editor_pid" || e2e_fail "closing the question ended the program"
e2e_pass "each dialog closes with its close box, which answers the close question No"
