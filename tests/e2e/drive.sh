# shellcheck shell=bash
# Driving the real program on a private X display through the keyboard alone, as a user would,
# with xdotool, and reading back what the user sees: xdotool (window titles), import (pixels) and
# tesseract (the text of a box). The end-to-end checks use it through lib.sh; the screenshots
# script uses it directly.
#
#   source drive.sh     (then private_x_start, or DISPLAY set by a parent script)
#
# Every wait polls with a deadline of E2E_STEP_SECONDS (default 30: generous, since the machines
# are shared and loaded) and fails early when the editor of e2e_editor_pid ends meanwhile. A
# failure prints what it was waiting for and what was on the screen, with the end of the file
# e2e_editor_log (the editor's output); with E2E_ARTIFACTS set to a folder it keeps a screenshot
# there, and with E2E_DEBUG set it adds the window tree, the X connections and the stacks of the
# editor and the window manager.

# shellcheck source=SCRIPTDIR/../../scripts/private-x.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-x.sh"

E2E_STEP_SECONDS=${E2E_STEP_SECONDS:-30}
# shellcheck disable=SC2034 # read by private-x.sh
private_x_seconds=$E2E_STEP_SECONDS
# The editor being driven: the script that starts it sets these.
e2e_editor_pid=""
e2e_editor_log=""

e2e_end_process() {
    private_x_end "$1"
}

# --- what is on the screen ---------------------------------------------------------------------

e2e_active_window() {
    xdotool getactivewindow 2>/dev/null || true
}

e2e_window_title() {
    xdotool getwindowname "$1" 2>/dev/null || true
}

e2e_active_title() {
    local window
    window=$(e2e_active_window)
    if [[ -n $window ]]; then
        e2e_window_title "$window"
    fi
}

# The editor's windows that are mapped: the main window, dialogs, boxes, open menus.
e2e_editor_windows() {
    [[ -n $e2e_editor_pid ]] || return 0
    xdotool search --onlyvisible --pid "$e2e_editor_pid" 2>/dev/null || true
}

# The editor's mapped top-level windows that carry the title, one per line.
e2e_editor_titles() {
    local window
    for window in $(e2e_editor_windows); do
        e2e_window_title "$window"
    done
}

# import waits without end for a window that has gone, hence the time limits below.

# Text in a window (or a part of it: an ImageMagick geometry such as 200x20+0+100), read from a
# screenshot enlarged four times, which tesseract reads reliably at the screen's small font sizes.
# Blank runs are folded into single blanks.
e2e_read_text() {
    local window=$1 area=${2:-} crop=()
    if [[ -n $area ]]; then
        crop=(-crop "$area")
    fi
    timeout 10 import -window "$window" "${crop[@]}" +repage -resize 400% png:- 2>/dev/null |
        OMP_THREAD_LIMIT=1 timeout 20 tesseract stdin stdout 2>/dev/null |
        tr -s ' \n\t' ' ' | sed 's/^ //; s/ $//' || true
}

# The colour of one pixel of a window as #RRGGBB.
e2e_pixel() {
    timeout 10 import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 || true
}

# True when some pixel of the window has this colour (#RRGGBB).
e2e_window_has_colour() {
    timeout 10 import -window "$1" -depth 8 txt:- 2>/dev/null | grep -i -- " $2 " >/dev/null
}

# Prints "WIDTH HEIGHT" of a window's client area.
e2e_window_size() {
    xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'
}

# True while the editor shows exactly one window, a large one: the main window.
e2e_main_window_shown() {
    local windows width height
    windows=$(e2e_editor_windows)
    [[ -n $windows && $(wc -l <<<"$windows") -eq 1 ]] || return 1
    read -r width height < <(e2e_window_size "$windows")
    ((width >= 600 && height >= 400))
}

# The X server's process id: started by this script, or by the one that runs it (run-under-xvfb.sh).
e2e_server_pid() {
    if [[ -n $private_x_server_pid ]]; then
        echo "$private_x_server_pid"
    else
        pgrep -P "$PPID" -x Xvfb
    fi
}

e2e_describe_screen() {
    local window
    echo "--- what was on the screen"
    if [[ -n $e2e_editor_pid ]]; then
        if kill -0 "$e2e_editor_pid" 2>/dev/null; then
            echo "editor: running (pid $e2e_editor_pid, $(grep '^State:' "/proc/$e2e_editor_pid/status" 2>/dev/null), waiting in $(cat "/proc/$e2e_editor_pid/wchan" 2>/dev/null))"
        else
            echo "editor: not running"
        fi
    fi
    window=$(e2e_active_window)
    if [[ -n $window ]]; then
        echo "active window: \"$(e2e_window_title "$window")\""
        echo "its text: $(e2e_read_text "$window")"
    else
        echo "active window: none"
    fi
    for window in $(e2e_editor_windows); do
        echo "editor window $window: \"$(e2e_window_title "$window")\" $(e2e_window_size "$window")"
    done
    # Under pipefail a pipe cut short by head fails: nothing here may end the report early.
    if [[ -n ${E2E_DEBUG:-} ]]; then
        echo "X servers listening: $(ss -xlp 2>/dev/null | grep -o '[@/][^ ]*X11-unix/X[0-9]* .*pid=[0-9]*' | tr -s ' ' | tr '\n' ';')"
        echo "Xvfb of this run: $(e2e_server_pid || true) on $DISPLAY"
        xwininfo -root -tree | head -n 40 || true
        ss -xp 2>/dev/null | grep -E "pid=($e2e_editor_pid|$private_x_wm_pid|$(e2e_server_pid || echo 0))," | tr -s ' ' || true
        if [[ -n $e2e_editor_pid ]] && command -v gdb >/dev/null; then
            timeout 60 gdb -p "$e2e_editor_pid" -batch -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(#|Thread)' | head -n 80 || true
        fi
        if [[ -n $private_x_wm_pid ]] && command -v gdb >/dev/null; then
            timeout 60 gdb -p "$private_x_wm_pid" -batch -ex 'bt 25' 2>/dev/null | grep -E '^#' | head -n 30 || true
        fi
    fi
    for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "mapped window $window: \"$(e2e_window_title "$window")\" $(e2e_window_size "$window")"
    done
    if [[ -n $private_x_wm_pid ]]; then
        echo "window manager: $(grep '^State:' "/proc/$private_x_wm_pid/status" 2>/dev/null || echo ended), waiting in $(cat "/proc/$private_x_wm_pid/wchan" 2>/dev/null)"
        if [[ -s $private_x_wm_log ]]; then
            tail -n 10 "$private_x_wm_log"
        fi
    fi
    if [[ -n $e2e_editor_log && -s $e2e_editor_log ]]; then
        echo "--- editor output"
        tail -n 20 "$e2e_editor_log"
    fi
    echo "---"
}

e2e_fail() {
    echo "FAIL: $*"
    e2e_describe_screen
    # E2E_ARTIFACTS names a folder that keeps a screenshot of each failure.
    if [[ -n ${E2E_ARTIFACTS:-} ]]; then
        mkdir -p "$E2E_ARTIFACTS"
        local shot
        shot="$E2E_ARTIFACTS/$(basename "$0" .sh)-$(date +%H%M%S)-$$.png"
        timeout 10 import -window root "$shot" 2>/dev/null && echo "screenshot: $shot"
    fi
    exit 1
}

# --- waiting -----------------------------------------------------------------------------------

# e2e_wait WHAT COMMAND [ARG...]: polls COMMAND until it succeeds; fails with WHAT when the
# step's deadline passes or the editor ends meanwhile.
e2e_wait() {
    local what=$1 deadline=$((SECONDS + E2E_STEP_SECONDS))
    shift
    until "$@"; do
        if [[ -n $e2e_editor_pid ]] && ! kill -0 "$e2e_editor_pid" 2>/dev/null; then
            e2e_fail "the editor ended while waiting for $what"
        fi
        if ((SECONDS >= deadline)); then
            e2e_fail "waited ${E2E_STEP_SECONDS} s for $what"
        fi
        sleep 0.1
    done
}

e2e_title_is() {
    [[ $(e2e_active_title) == "$1" ]]
}

# Waits until the window with this title is the active one; its id is left in e2e_window.
e2e_wait_active() {
    e2e_wait "the active window to be \"$1\"" e2e_title_is "$1"
    # shellcheck disable=SC2034 # read by the checks
    e2e_window=$(e2e_active_window)
}

# Text is compared without its blanks: OCR now and then splits a word ("missing. pas").
e2e_text_contains() {
    local seen
    seen=$(e2e_read_text "$1" "${3:-}")
    [[ ${seen// /} == *"${2// /}"* ]]
}

e2e_text_lacks() {
    ! e2e_text_contains "$@"
}

e2e_wait_text() {
    # e2e_wait_text WINDOW TEXT [AREA]
    e2e_wait "\"$2\" to show in window \"$(e2e_window_title "$1")\"" e2e_text_contains "$@"
}

e2e_editor_ended() {
    ! kill -0 "$e2e_editor_pid" 2>/dev/null
}

# Waits until the editor has ended and leaves its exit status in e2e_editor_status.
e2e_wait_editor_end() {
    local deadline=$((SECONDS + E2E_STEP_SECONDS)) status=0
    until e2e_editor_ended; do
        ((SECONDS < deadline)) || e2e_fail "waited ${E2E_STEP_SECONDS} s for the editor to end"
        sleep 0.1
    done
    wait "$e2e_editor_pid" || status=$?
    # shellcheck disable=SC2034 # read by the checks
    e2e_editor_status=$status
    e2e_editor_pid=""
}

# --- typing ------------------------------------------------------------------------------------

e2e_keys() {
    xdotool key --delay 60 "$@"
}

e2e_type() {
    xdotool type --delay 25 -- "$1"
}

e2e_editor_window_count() {
    e2e_editor_windows | grep -c . || true
}

e2e_more_windows_than() {
    (($(e2e_editor_window_count) > $1))
}

e2e_windows_at_most() {
    (($(e2e_editor_window_count) <= $1))
}

# Presses keys that open a menu or a list, and waits until it shows: keys typed at once after
# them would otherwise race the popup's keyboard grab.
e2e_keys_to_popup() {
    local before
    before=$(e2e_editor_window_count)
    e2e_keys "$@"
    e2e_wait "a menu or list to open after $*" e2e_more_windows_than "$before"
}

# Presses keys that close a menu or list, and waits until it has gone.
e2e_keys_closing_popup() {
    local before
    before=$(e2e_editor_window_count)
    e2e_keys "$@"
    e2e_wait "a menu or list to close after $*" e2e_windows_at_most "$((before - 1))"
}

# Chooses a menu command with the keyboard: e2e_menu f o is Alt+F, then O.
e2e_menu() {
    e2e_keys_to_popup "alt+$1"
    e2e_keys "$2"
}

# Types a path into the name field of the file dialog with this title and confirms it; then
# waits until the dialog has gone.
e2e_choose_file() {
    local title=$1 path=$2
    e2e_wait_active "$title"
    e2e_keys ctrl+a
    e2e_type "$path"
    e2e_keys Return
    e2e_wait "the dialog \"$title\" to close" e2e_dialog_gone "$title"
}

e2e_dialog_gone() {
    ! e2e_editor_titles | grep -qxF -- "$1"
}

