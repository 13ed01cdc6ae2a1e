# shellcheck shell=bash
# Helpers for the end-to-end checks on Wayland: each check is a script that sources this file,
# runs the real executable natively on Wayland (Qt's wayland platform) under the private headless
# sway of run-under-sway.sh, and drives it as a user would: the keyboard through wtype, the mouse
# through the session's virtual pointer, the clipboard and the primary selection through
# wl-clipboard, the windows and their titles through sway's IPC, the screen through grim.
# The waits and failure reports of drive.sh hold here too; what drive.sh asks the X server is
# asked the compositor instead.
#
#   source wayland.sh PATH-TO-brackenscribe
#
# A window is named by sway's id of it. Every process started here is ended by its id when the
# script exits.

set -euo pipefail

if [[ -z ${WAYLAND_DISPLAY:-} || -z ${SWAYSOCK:-} ]]; then
    echo "FAIL: no WAYLAND_DISPLAY and SWAYSOCK; run this under tests/e2e/run-under-sway.sh"
    exit 1
fi
for tool in swaymsg wtype wl-copy wl-paste grim convert python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; run scripts/install-deps.sh"
        exit 1
    fi
done

# shellcheck source=SCRIPTDIR/drive.sh
source "$(dirname "${BASH_SOURCE[0]}")/drive.sh"
# shellcheck source=SCRIPTDIR/../../scripts/private-wayland.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-wayland.sh"

e2e_source_executable=$1
work=$(mktemp -d /tmp/bs-e2e-wayland.XXXXXX)
e2e_editor_log="$work/editor.log"

e2e_cleanup() {
    e2e_end_process "$e2e_editor_pid"
    rm -rf "$work"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

e2e_pass() {
    echo "PASS: $*"
}

# Starts the editor's copy in the scratch folder on the wayland platform, with a home of its own
# as lib.sh's e2e_start does; arguments go to the editor's command line.
e2e_start() {
    mkdir -p "$work/home" "$work/runtime"
    chmod 0700 "$work/runtime"
    cp "$e2e_source_executable" "$work/brackenscribe"
    (cd "$work" && exec env -u DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=wayland "$work/brackenscribe" "$@") \
        >"$e2e_editor_log" 2>&1 &
    e2e_editor_pid=$!
}

# Writes the settings file beside the editor's copy, as lib.sh's e2e_write_settings does:
#   e2e_write_settings TEXT-COLOUR BACKGROUND-COLOUR AUTO-SAVE(0/1) INTERVAL
e2e_write_settings() {
    printf '[Display]\r\nFont Name=MS San Serif\r\nFont Size=8\r\nFont Colour=%s\r\nBackGround Colour=%s\r\n\r\n[AutoSave]\r\nSave=%s\r\nMsec=%s\r\n' \
        "$@" >"$work/Brackenscribe.Ini"
}

e2e_file_is() {
    [[ -e $1 ]] && cmp -s "$1" <(printf '%b' "$2")
}

# --- the windows, as sway lists them ------------------------------------------------------------

# One line for each window: ID PID FOCUSED(0/1) X Y WIDTH HEIGHT APP-ID TITLE.
e2e_sway_windows() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        r = node["rect"]
        print(node["id"], node["pid"], int(node.get("focused", False)), r["x"], r["y"],
              r["width"], r["height"], node.get("app_id") or "-", node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' || true
}

e2e_window_field() {
    local id=$1 field=$2
    e2e_sway_windows | awk -v id="$id" -v field="$field" '$1 == id { print $field }'
}

e2e_active_window() {
    e2e_sway_windows | awk '$3 == 1 { print $1 }'
}

e2e_window_title() {
    e2e_sway_windows | awk -v id="$1" '$1 == id { $1 = $2 = $3 = $4 = $5 = $6 = $7 = $8 = ""; sub(/^ +/, ""); print }'
}

e2e_editor_windows() {
    [[ -n $e2e_editor_pid ]] || return 0
    e2e_sway_windows | awk -v pid="$e2e_editor_pid" '$2 == pid { print $1 }'
}

# Prints "X Y" of a window's top left corner on the screen, and "WIDTH HEIGHT" of it.
e2e_window_position() {
    e2e_sway_windows | awk -v id="$1" '$1 == id { print $4, $5 }'
}

e2e_window_size() {
    e2e_sway_windows | awk -v id="$1" '$1 == id { print $6, $7 }'
}

# A screenshot of a window (or a part: an ImageMagick geometry relative to the window) as PNG.
e2e_window_shot() {
    local window=$1 area=${2:-} x y width height crop=()
    read -r x y < <(e2e_window_position "$window")
    read -r width height < <(e2e_window_size "$window")
    [[ -n ${width:-} ]] || return 1
    if [[ -n $area ]]; then
        crop=(-crop "$area" +repage)
    fi
    timeout 10 grim -g "$x,$y ${width}x${height}" - 2>/dev/null | convert png:- "${crop[@]}" png:-
}

e2e_read_text() {
    e2e_window_shot "$1" "${2:-}" | convert png:- -resize 400% png:- 2>/dev/null |
        OMP_THREAD_LIMIT=1 timeout 20 tesseract stdin stdout 2>/dev/null |
        tr -s ' \n\t' ' ' | sed 's/^ //; s/ $//' || true
}

e2e_describe_screen() {
    echo "--- what was on the screen"
    if [[ -n $e2e_editor_pid ]]; then
        if kill -0 "$e2e_editor_pid" 2>/dev/null; then
            echo "editor: running (pid $e2e_editor_pid)"
        else
            echo "editor: not running"
        fi
    fi
    echo "windows (id pid focused x y width height app-id title):"
    e2e_sway_windows | sed 's/^/  /'
    private_wayland_log
    if [[ -n $e2e_editor_log && -s $e2e_editor_log ]]; then
        echo "--- editor output"
        tail -n 20 "$e2e_editor_log"
    fi
    echo "---"
}

# Gives a window the keyboard, as a click on it would.
e2e_activate() {
    swaymsg "[con_id=$1] focus" >/dev/null || e2e_fail "sway could not focus window $1"
    e2e_wait "window $1 to be active" e2e_is_active "$1"
}

e2e_is_active() {
    [[ $(e2e_active_window) == "$1" ]]
}

# --- the keyboard and the mouse ----------------------------------------------------------------

# e2e_keys CHORD...: each chord as xdotool names it (ctrl+shift+End, Return, ctrl+v), pressed in
# turn by one wtype.
e2e_keys() {
    local chord parts key modifier args=()
    for chord in "$@"; do
        IFS=+ read -r -a parts <<<"$chord"
        key=${parts[-1]}
        unset 'parts[-1]'
        for modifier in "${parts[@]}"; do
            args+=(-M "$modifier")
        done
        args+=(-k "$key")
        for modifier in "${parts[@]}"; do
            args+=(-m "$modifier")
        done
        args+=(-s 40)
    done
    wtype "${args[@]}"
}

e2e_type() {
    wtype -d 10 -- "$1"
}

e2e_pointer() {
    private_wayland_pointer "$@" || e2e_fail "the pointer did not move or click"
}

e2e_click() {
    local x=$1 y=$2 button=${3:-left}
    e2e_pointer "move $x $y" "press $button" "release $button"
}

# A hand's drag with the left button: press, a few pixels down to start the drag, moves in
# steps, a rest over the target while it answers, release.
e2e_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 step steps=12
    e2e_pointer "move $x1 $y1" "press left"
    sleep 0.05
    y1=$((y1 + 15))
    e2e_pointer "move $x1 $y1"
    for ((step = 1; step <= steps; step++)); do
        e2e_pointer "move $((x1 + (x2 - x1) * step / steps)) $((y1 + (y2 - y1) * step / steps))"
        sleep 0.03
    done
    for step in 1 2 3 4 5 6; do
        e2e_pointer "move $((x2 + step % 2)) $y2"
        sleep 0.06
    done
    e2e_pointer "release left"
}

# --- the clipboard and the selection ------------------------------------------------------------

# What a program gets when it asks for the clipboard (wl-paste ARGS...), and whether that is BYTES
# (printf %b escapes); -n keeps the text as it is.
e2e_paste_gives() {
    local bytes=$1
    shift
    cmp -s <(timeout 5 wl-paste -n "$@" 2>/dev/null) <(printf '%b' "$bytes")
}

# True when Ctrl+A, Ctrl+C in the editor gives these exact bytes in its own clipboard format.
e2e_copied_bytes_are() {
    e2e_keys ctrl+a ctrl+c
    e2e_paste_gives "$1" -t application/x-brackenscribe-bytes
}

# The selection is drawn in the toolkit's highlight colour (the Fusion style's): the middle of the
# box of those pixels on the screen.
e2e_highlight="#308CC6"
e2e_selection_centre() {
    local window=$1 left top box width height x y
    read -r left top < <(e2e_window_position "$window")
    box=$(e2e_window_shot "$window" | convert png:- -fill black +opaque "$e2e_highlight" -trim \
        -format '%w %h %X %Y' info:- 2>/dev/null)
    read -r width height x y <<<"$box"
    ((${width:-0} > 2 && ${height:-0} > 2)) || return 1
    echo "$((left + x + width / 2)) $((top + y + height / 2))"
}

e2e_selection_shows() {
    # shellcheck disable=SC2034 # read by the checks
    e2e_selection=$(e2e_selection_centre "$1")
}

e2e_wait_selection() {
    e2e_wait "a selection to show in window $1" e2e_selection_shows "$1"
}
