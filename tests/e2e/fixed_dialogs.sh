#!/usr/bin/env bash
# The error box, the Options dialog, the About box and the close question are fixed dialogs: they
# ask the window manager for a title bar with a close box and no minimise or maximise box, keep
# one size, close with the close box (Alt+F4), and come straight back when the window manager
# minimises them all the same (Openbox keeps a minimise box on every dialog, whatever it is asked).
# Every dialog and box that opens over the main window (those, an auto-save box, the file dialogs
# and the font dialog) is transient for it (WM_TRANSIENT_FOR), so a click on the main window
# leaves the dialog above it, and a dialog minimised with the main window comes back with it.
# (The print dialog needs a printer: print.sh.)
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
        deadline=$((SECONDS + 10))
        until "$@"; do
            ((SECONDS < deadline)) || break
            sleep 0.1
        done
        "$@" && return 0
        # Only while the dialog still has the keyboard is the key sent again: on a loaded machine
        # a dialog can take a while to go, and a second Alt+F4 would close the main window.
        e2e_window_shown "$window" || break
        [[ $(e2e_active_window) == "$window" ]] || break
    done
    e2e_wait "$what" "$@"
}

# The main window of the editor, once it is up.
main=""

# The window a window is transient for, as a decimal id; empty for none.
e2e_transient_for() {
    local id
    id=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
    [[ -n $id ]] && echo $((id))
}

# The stacking order, bottom to top, one decimal id a line.
e2e_stacking() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g'); do
        echo $((id))
    done
}

# e2e_stacked_above UPPER LOWER
e2e_stacked_above() {
    local stack upper lower
    stack=$(e2e_stacking)
    upper=$(grep -nx "$1" <<<"$stack" | cut -d: -f1)
    lower=$(grep -nx "$2" <<<"$stack" | cut -d: -f1)
    [[ -n $upper && -n $lower ]] && ((upper > lower))
}

# e2e_check_owned WINDOW WHAT: transient for the main window, and kept above it when the main
# window is clicked, as a user clicks it to get at it while the dialog is open.
e2e_check_owned() {
    local window=$1 what=$2 owner x y point clicked=""
    local mX mY mWIDTH mHEIGHT dX dY dWIDTH dHEIGHT
    owner=$(e2e_transient_for "$window")
    [[ $owner == "$main" ]] ||
        e2e_fail "$what: transient for '${owner:-nothing}', not for the main window $main"
    e2e_stacked_above "$window" "$main" || e2e_fail "$what: not above the main window"
    eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/m\1=/p')"
    eval "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/d\1=/p')"
    # A point of the main window's editor that the dialog leaves uncovered: a corner.
    for point in "$((mX + 12)) $((mY + mHEIGHT - 30))" "$((mX + mWIDTH - 12)) $((mY + mHEIGHT - 30))" \
        "$((mX + 12)) $((mY + 60))" "$((mX + mWIDTH - 12)) $((mY + 60))"; do
        read -r x y <<<"$point"
        if ((x < dX || x >= dX + dWIDTH || y < dY || y >= dY + dHEIGHT)); then
            xdotool mousemove "$x" "$y" click 1
            clicked=$point
            break
        fi
    done
    if [[ -z $clicked ]]; then
        e2e_pass "$what: transient for the main window (it covers the main window whole)"
        return
    fi
    # Negative by nature: a moment for a raise that must not happen.
    sleep 0.5
    e2e_stacked_above "$window" "$main" ||
        e2e_fail "$what: a click on the main window at $clicked raised it over the dialog"
    e2e_window_shown "$window" || e2e_fail "$what: a click on the main window hid it"
    # The keys that follow are for the dialog.
    [[ $(e2e_active_window) == "$window" ]] || e2e_activate "$window"
    e2e_pass "$what: transient for the main window, and a click on the main window leaves it above"
}

# e2e_check_back_with_main WINDOW WHAT: a dialog that the window manager may minimise (the
# toolkit's own) is, once minimised, shown again with the main window when the task bar brings
# that back, and above it.
e2e_check_back_with_main() {
    local window=$1 what=$2
    xdotool windowminimize "$window"
    sleep 0.5
    if ! e2e_window_shown "$window"; then
        timeout 10 xdotool windowactivate "$main" >/dev/null 2>&1 || true
    fi
    e2e_wait "$what to be shown again with the main window" e2e_window_shown "$window"
    e2e_wait "the main window to be shown again" e2e_window_shown "$main"
    e2e_stacked_above "$window" "$main" || e2e_fail "$what came back below the main window"
    [[ $(e2e_active_window) == "$window" ]] || e2e_activate "$window"
    e2e_pass "$what: minimised, it came back with the main window, above it"
}

# The active window is an error box over the main window (whose caption it shares).
e2e_error_box_active() {
    local active
    active=$(e2e_active_window)
    [[ -n $active && $active != "$main" && $(e2e_window_title "$active") == Brackenscribe ]]
}

e2e_main_active() {
    [[ $(e2e_active_window) == "$main" ]]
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
main=$e2e_window

e2e_keys alt+o
e2e_wait_active "Options"
options=$e2e_window
e2e_check_fixed "$options" "the Options dialog"
e2e_check_owned "$options" "the Options dialog"
e2e_check_comes_back "$options" "the Options dialog"
e2e_wait_active "Options"
e2e_close_restored "$options" "the Options dialog to close" e2e_dialog_gone "Options"
e2e_wait_active "Brackenscribe"

e2e_menu h a
e2e_wait_active "About"
about=$e2e_window
e2e_check_fixed "$about" "the About box"
e2e_check_owned "$about" "the About box"
e2e_check_comes_back "$about" "the About box"
e2e_wait_active "About"
e2e_close_restored "$about" "the About box to close" e2e_dialog_gone "About"
e2e_wait_active "Brackenscribe"

# An error box over the main window: Save to a FIFO, which is no file to write.
mkfifo "$work/pipe"
e2e_keys ctrl+s
e2e_choose_file "Save Source File" "$work/pipe"
e2e_wait "the error box over the main window" e2e_error_box_active
box=$(e2e_active_window)
e2e_wait_text "$box" "Cannot create file"
e2e_check_fixed "$box" "the error box over the main window"
e2e_check_owned "$box" "the error box over the main window"
e2e_check_comes_back "$box" "the error box over the main window"
e2e_close_restored "$box" "the error box to close" e2e_main_active

# The toolkit's dialogs: the file dialogs and the font dialog (the editor's right-click menu).
e2e_keys ctrl+o
e2e_wait_active "Open Source File"
open=$e2e_window
e2e_check_owned "$open" "the Open dialog"
e2e_check_back_with_main "$open" "the Open dialog"
e2e_keys Escape
e2e_wait "the Open dialog to close" e2e_dialog_gone "Open Source File"
e2e_wait "the main window to be active" e2e_main_active

e2e_keys ctrl+s
e2e_wait_active "Save Source File"
e2e_check_owned "$e2e_window" "the Save dialog"
e2e_keys Escape
e2e_wait "the Save dialog to close" e2e_dialog_gone "Save Source File"
e2e_wait "the main window to be active" e2e_main_active

e2e_keys_to_popup Menu
e2e_keys f
e2e_wait_active "Select Font"
font=$e2e_window
e2e_check_owned "$font" "the font dialog"
e2e_check_back_with_main "$font" "the font dialog"
e2e_keys Escape
e2e_wait "the font dialog to close" e2e_dialog_gone "Select Font"
e2e_wait "the main window to be active" e2e_main_active

e2e_menu f e
e2e_wait_active "Confirm"
confirm=$e2e_window
e2e_check_fixed "$confirm" "the close question"
e2e_check_owned "$confirm" "the close question"
e2e_check_comes_back "$confirm" "the close question"
e2e_wait_active "Confirm"
# The close box answers No.
e2e_close_restored "$confirm" "the close question to close" e2e_dialog_gone "Confirm"
e2e_wait_active "Brackenscribe"
kill -0 "$e2e_editor_pid" || e2e_fail "closing the question ended the program"
e2e_pass "each dialog closes with its close box, which answers the close question No"

# An auto-save box: the opened file changed by another program pauses auto-save and says so once.
e2e_end_process "$e2e_editor_pid"
e2e_editor_pid=""
e2e_write_settings 1 16 1 1
printf 'unit A;\nend.\n' >"$work/a.pas"
e2e_start
e2e_wait_active "Brackenscribe"
main=$e2e_window
e2e_keys ctrl+o
e2e_choose_file "Open Source File" "$work/a.pas"
e2e_wait_active "Brackenscribe - a.pas"
main=$e2e_window
printf 'unit B;\nend.\n' >"$work/a.pas.new"
mv "$work/a.pas.new" "$work/a.pas"
e2e_type "{x}"
e2e_wait "the auto-save box over the main window" e2e_error_box_active
box=$(e2e_active_window)
e2e_wait_text "$box" "changed by another program"
e2e_check_owned "$box" "the auto-save box"
e2e_close_restored "$box" "the auto-save box to close" e2e_main_active
