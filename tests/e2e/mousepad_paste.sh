#!/usr/bin/env bash
# A user's GTK editor, Mousepad, pastes what the editor copied (Ctrl+V) and what it selected (a
# middle click), and saves it: the saved bytes are the editor's text as UTF-8, its line breaks
# LF, an undecodable byte U+FFFD. The same script runs on X11 and, under run-under-sway.sh,
# natively on Wayland.
#   mousepad_paste.sh PATH-TO-brackenscribe
if [[ ${E2E_PLATFORM:-x11} == wayland ]]; then
    source "$(dirname "$0")/wayland.sh"
    backend=wayland
else
    source "$(dirname "$0")/lib.sh"
    source "$(dirname "$0")/clients.sh"
    backend=x11
fi
for tool in mousepad xclip wl-paste; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/install-deps.sh"
done

mousepad_pid=""
trap 'e2e_end_process "$mousepad_pid"; e2e_cleanup' EXIT

# The windows a process shows, one id a line.
e2e_windows_of() {
    if [[ $backend == wayland ]]; then
        e2e_sway_windows | awk -v pid="$1" '$2 == pid { print $1 }'
    else
        xdotool search --onlyvisible --pid "$1" 2>/dev/null || true
    fi
}

e2e_shows_window() {
    [[ -n $(e2e_windows_of "$1") ]]
}

e2e_middle_click() {
    if [[ $backend == wayland ]]; then
        e2e_click "$1" "$2" middle
    else
        xdotool mousemove "$1" "$2" click 2
    fi
}

# e2e_editor_offers BYTES [--primary]: the clipboard (or the primary selection) holds these exact
# bytes in the editor's own format, so the editor has taken the keys that copied or selected them.
e2e_editor_offers() {
    if [[ $backend == wayland ]]; then
        e2e_paste_gives "$1" -t application/x-brackenscribe-bytes "${@:2}"
    else
        local selection=clipboard
        [[ ${2:-} != --primary ]] || selection=primary
        cmp -s <(timeout 5 xclip -o -selection "$selection" -t application/x-brackenscribe-bytes \
            2>/dev/null) <(printf '%b' "$1")
    fi
}

# Keys for Mousepad. GTK 3 on Wayland finds a shortcut's key only below the highest key code of the
# keyboard's key map (Ctrl+S would do nothing), and wtype's key map holds just the keys it
# presses, the last at the highest code: a Shift pressed last puts the others below it.
e2e_mousepad_keys() {
    if [[ $backend == wayland ]]; then
        e2e_keys "$@" Shift_L
    else
        e2e_keys "$@"
    fi
}

# Mousepad marks a document with changes not yet saved by a "*" before its name in the title.
e2e_mousepad_changed() {
    [[ $(e2e_window_title "$mousepad") == '*'* ]]
}

e2e_mousepad_saved() {
    local title
    title=$(e2e_window_title "$mousepad")
    [[ -n $title && $title != '*'* ]]
}

# e2e_mousepad_pastes WHAT BYTES: after the paste that the caller's keys or click started, Mousepad
# shows a change, and Ctrl+S saves exactly these bytes (printf %b escapes).
e2e_mousepad_pastes() {
    local what=$1 bytes=$2
    e2e_wait "Mousepad to paste $what" e2e_mousepad_changed
    e2e_mousepad_keys ctrl+s
    # The title loses its mark once the file is written.
    e2e_wait "Mousepad to save what it pasted" e2e_mousepad_saved
    e2e_file_is "$pasted" "$bytes" || e2e_fail "Mousepad saved other bytes after pasting $what:
expected:
$(printf '%b' "$bytes" | od -c | sed 's/^/  /')
found:
$(od -c "$pasted" | sed 's/^/  /')"
}

# CR LF line breaks, as the editor saves them; an accented letter, a tab, two ideographs, and an
# undecodable byte at the end.
printf 'program Caf\xC3\xA9\r\n\t{ \xE6\xBC\xA2\xE5\xAD\x97 }\r\nend.\xE9' >"$work/a.pas"
# The editor's own copy keeps the bytes, its line breaks joined; other programs get UTF-8.
held='program Caf\xC3\xA9\n\t{ \xE6\xBC\xA2\xE5\xAD\x97 }\nend.\xE9'
copied='program Caf\xC3\xA9\n\t{ \xE6\xBC\xA2\xE5\xAD\x97 }\nend.\xEF\xBF\xBD'
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window
e2e_keys ctrl+a ctrl+c
e2e_wait "the editor to copy its text" e2e_editor_offers "$held"

# Mousepad opens an empty file of its own, with a home, a runtime folder and settings of its own
# (GSettings in memory, so neither dconf nor a user's settings take part); the editor keeps
# running, as the owner of the clipboard.
pasted="$work/mousepad/pasted.txt"
mkdir -p "$work/mousepad/home"
[[ -d $work/mousepad/runtime ]] || mkdir -m 700 "$work/mousepad/runtime"
: >"$pasted"
(cd "$work/mousepad" && exec env GDK_BACKEND=$backend HOME="$work/mousepad/home" \
    XDG_CONFIG_HOME="$work/mousepad/home/.config" XDG_CACHE_HOME="$work/mousepad/home/.cache" \
    XDG_DATA_HOME="$work/mousepad/home/.local/share" XDG_RUNTIME_DIR="$work/mousepad/runtime" \
    GSETTINGS_BACKEND=memory GIO_USE_VFS=local GTK_IM_MODULE=gtk-im-context-simple \
    NO_AT_BRIDGE=1 mousepad "$pasted") >"$work/mousepad.log" 2>&1 &
mousepad_pid=$!
e2e_wait "Mousepad to show its window" e2e_shows_window "$mousepad_pid"
mousepad=$(e2e_windows_of "$mousepad_pid" | head -n 1)
e2e_wait "Mousepad to show the file it opened" e2e_mousepad_saved
e2e_activate "$mousepad"

e2e_mousepad_keys ctrl+v
e2e_mousepad_pastes "the clipboard" "$copied"
e2e_pass "Mousepad on $backend pastes what the editor copied and saves it as UTF-8"

# The first line, selected with the keys, is the primary selection; a middle click below the text
# pastes it at the end of Mousepad's last line.
e2e_activate "$editor"
e2e_keys ctrl+Home shift+End
e2e_wait "the first line to be the primary selection" \
    e2e_editor_offers 'program Caf\xC3\xA9' --primary
e2e_activate "$mousepad"
read -r left top < <(e2e_window_position "$mousepad")
read -r width height < <(e2e_window_size "$mousepad")
e2e_middle_click $((left + width * 3 / 4)) $((top + height * 3 / 4))
e2e_mousepad_pastes "the primary selection" "${copied}program Caf\\xC3\\xA9"
e2e_pass "Mousepad on $backend pastes the text selected in the editor with a middle click"
