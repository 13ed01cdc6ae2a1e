# shellcheck shell=bash
# Helpers for the checks in which other programs take the editor's text and give it theirs:
# windows of the toolkit's own text widget (bs_text_window), more copies of the editor, the
# mouse as a hand moves it, and the X11 selection and clipboard as xclip reads and sets them.
# Sourced after lib.sh.
#
#   e2e_need TOOL...             skips the check (status 77) when a tool is missing
#   e2e_start_text_window NAME [OPTION...] TEXT
#                                starts a bs_text_window titled NAME with TEXT; its text is in
#                                $work/NAME.txt, what it says in $work/NAME.log, its window id
#                                is left in e2e_window and its process id in e2e_text_window_pid
#   e2e_start_other_editor NAME [ARG...]
#                                starts another copy of the editor in $work/NAME/; its window id
#                                is left in e2e_window once it shows
#   e2e_place WINDOW X Y         moves a window and waits until it is there
#   e2e_wait_selection WINDOW    waits for selected text in a window; its middle on the screen
#                                is left in e2e_selection ("X Y")
#   e2e_drag X1 Y1 X2 Y2 [KEY]   drags with the left button (KEY held at the drop)
#   e2e_copied_bytes_are WINDOW BYTES
#                                true when Ctrl+A, Ctrl+C in WINDOW gives these exact bytes
#                                (printf %b escapes) in the editor's own clipboard format

# shellcheck disable=SC2154 # work and e2e_source_executable are lib.sh's
e2e_text_window=${BS_TEXT_WINDOW:-}

e2e_need() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is missing; run scripts/install-deps.sh"
            exit 77
        fi
    done
}

# Windows whose exact title is NAME, one id a line.
e2e_windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

e2e_window_named_shows() {
    [[ -n $(e2e_windows_named "$1") ]]
}

e2e_start_text_window() {
    local name=$1
    shift
    [[ -x $e2e_text_window ]] || e2e_fail "BS_TEXT_WINDOW does not name bs_text_window"
    QT_QPA_PLATFORM=xcb "$e2e_text_window" "${@:1:$#-1}" "$name" "$work/$name.txt" "${!#}" \
        >"$work/$name.log" 2>&1 &
    e2e_text_window_pid=$!
    e2e_other_pids+=("$e2e_text_window_pid")
    e2e_wait "the window \"$name\" to show" e2e_window_named_shows "$name"
    e2e_window=$(e2e_windows_named "$name" | head -n 1)
}

e2e_start_other_editor() {
    local name=$1
    shift
    mkdir -p "$work/$name/home" "$work/$name/runtime"
    chmod 0700 "$work/$name/runtime"
    cp "$e2e_source_executable" "$work/$name/brackenscribe"
    cp "$work/Brackenscribe.Ini" "$work/$name/" 2>/dev/null || true
    (cd "$work/$name" && exec env HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/home/.config" \
        XDG_RUNTIME_DIR="$work/$name/runtime" QT_QPA_PLATFORM=xcb "$work/$name/brackenscribe" "$@") \
        >"$work/$name/editor.log" 2>&1 &
    local pid=$!
    e2e_other_pids+=("$pid")
    e2e_wait "the editor \"$name\" to show its window" e2e_has_window "$pid"
    # shellcheck disable=SC2034 # read by the checks
    e2e_window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
}

e2e_has_window() {
    [[ -n $(xdotool search --onlyvisible --pid "$1" 2>/dev/null) ]]
}

# The top left corner of a window's client area on the screen, "X Y".
e2e_window_position() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}

e2e_window_at() {
    local x y
    read -r x y < <(e2e_window_position "$1")
    ((${x:--1000} >= $2 && x <= $2 + 40 && ${y:--1000} >= $3 && y <= $3 + 40))
}

e2e_place() {
    xdotool windowmove "$1" "$2" "$3"
    e2e_wait "window $1 to move to $2,$3" e2e_window_at "$1" "$2" "$3"
}

# The middle of a window's client area on the screen, "X Y".
e2e_window_centre() {
    local x y width height
    read -r x y < <(e2e_window_position "$1")
    read -r width height < <(e2e_window_size "$1")
    echo "$((x + width / 2)) $((y + height / 2))"
}

e2e_activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    e2e_wait "window $1 to be active" e2e_is_active "$1"
}

e2e_is_active() {
    [[ $(e2e_active_window) == "$1" ]]
}

# The selection is drawn in the toolkit's highlight colour (the Fusion style's, as no desktop
# theme is set in the private session): the middle of the box of those pixels on the screen.
e2e_highlight="#308CC6"
e2e_selection_centre() {
    local window=$1 left top box width height x y
    read -r left top < <(e2e_window_position "$window")
    box=$(timeout 10 import -window "$window" png:- 2>/dev/null |
        convert png:- -fill black +opaque "$e2e_highlight" -trim \
            -format '%w %h %X %Y' info:- 2>/dev/null)
    read -r width height x y <<<"$box"
    # -trim of a picture without the colour leaves a single pixel.
    ((${width:-0} > 2 && ${height:-0} > 2)) || return 1
    echo "$((left + x + width / 2)) $((top + y + height / 2))"
}

# Waits until a selection shows in the window and leaves its middle in e2e_selection.
e2e_wait_selection() {
    e2e_wait "a selection to show in window $1" e2e_selection_shows "$1"
}

e2e_selection_shows() {
    e2e_selection=$(e2e_selection_centre "$1")
}

# A hand's drag: press, a move of a few pixels down that starts the drag inside the window,
# moves on in steps (the toolkit follows the pointer from window to window), a rest over the
# target while it answers, and release, with KEY held from before the rest.
# (The start stays inside the window because QPlainTextEdit, when the move that starts its drag
# lands outside its window, starts a second drag by itself once the first has ended, which takes
# the next click.)
e2e_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 key=${5:-} step steps=12 path=()
    # One xdotool for the whole way, so that the steps come at a hand's pace on a busy machine.
    path+=(mousemove "$x1" "$y1" mousedown 1 sleep 0.05)
    y1=$((y1 + 15))
    path+=(mousemove "$x1" "$y1" sleep 0.05)
    for ((step = 1; step <= steps; step++)); do
        path+=(mousemove $((x1 + (x2 - x1) * step / steps)) $((y1 + (y2 - y1) * step / steps)))
        path+=(sleep 0.03)
    done
    if [[ -n $key ]]; then
        path+=(keydown "$key")
    fi
    # The target answers each position; a few more, a pixel apart, give it time to answer
    # before the release (a busy machine may take a while).
    for step in 1 2 3 4 5 6; do
        path+=(mousemove $((x2 + step % 2)) "$y2" sleep 0.06)
    done
    path+=(mouseup 1)
    if [[ -n $key ]]; then
        path+=(keyup "$key")
    fi
    xdotool "${path[@]}"
}

# Drags the selection shown in window FROM to the middle of window TO.
e2e_drag_selection() {
    local from=$1 to=$2 key=${3:-} x y
    e2e_activate "$from"
    e2e_wait_selection "$from"
    read -r x y <<<"$e2e_selection"
    # shellcheck disable=SC2046 # "X Y"
    e2e_drag "$x" "$y" $(e2e_window_centre "$to") "$key"
}

e2e_copied_bytes_are() {
    [[ $(e2e_active_window) == "$1" ]] || e2e_activate "$1"
    xdotool key ctrl+a ctrl+c
    cmp -s <(timeout 5 xclip -o -selection clipboard -t application/x-brackenscribe-bytes 2>/dev/null) \
        <(printf '%b' "$2")
}

e2e_file_is() {
    [[ -e $1 ]] && cmp -s "$1" <(printf '%b' "$2")
}

e2e_log_says() {
    grep -qF -- "$2" "$1"
}
