#!/usr/bin/env bash
# A GTK program pastes what the editor copied and what it selected, as GTK text widgets paste
# (they ask for UTF8_STRING on X11 and text/plain;charset=utf-8 on Wayland); the same script
# runs on X11 and, under run-under-sway.sh, natively on Wayland.
#   gtk_clipboard.sh PATH-TO-brackenscribe
if [[ ${E2E_PLATFORM:-x11} == wayland ]]; then
    source "$(dirname "$0")/wayland.sh"
    backend=wayland
else
    source "$(dirname "$0")/lib.sh"
    source "$(dirname "$0")/clients.sh"
    backend=x11
fi
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    e2e_fail "GTK 3 for Python is missing; run scripts/install-deps.sh"

# An undecodable byte, which other programs get as U+FFFD, and an ideograph.
printf 'alpha beta\ngamma\xE9 \xE6\xBC\xA2' >"$work/a.pas"
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window

# e2e_gtk_pastes BYTES [--primary]: a GTK program's paste gives these bytes (printf %b escapes).
e2e_gtk_pastes() {
    local bytes=$1
    shift
    # A home and a runtime folder of its own, so that GTK writes nothing where others look.
    mkdir -p "$work/gtk-home"
    [[ -d $work/gtk-runtime ]] || mkdir -m 700 "$work/gtk-runtime"
    env GDK_BACKEND=$backend HOME="$work/gtk-home" XDG_CONFIG_HOME="$work/gtk-home/.config" \
        XDG_CACHE_HOME="$work/gtk-home/.cache" XDG_DATA_HOME="$work/gtk-home/.local/share" \
        XDG_RUNTIME_DIR="$work/gtk-runtime" \
        timeout 60 /usr/bin/python3 "$(dirname "$0")/gtk_paste.py" "$@" "$E2E_STEP_SECONDS" \
        >"$work/pasted" 2>"$work/gtk.log" ||
        e2e_fail "the GTK program pasted nothing: $(cat "$work/gtk.log")"
    cmp -s "$work/pasted" <(printf '%b' "$bytes") ||
        e2e_fail "the GTK program pasted other text: $(od -c "$work/pasted")"
}

e2e_keys ctrl+a ctrl+c
e2e_gtk_pastes 'alpha beta\ngamma\xEF\xBF\xBD \xE6\xBC\xA2'
e2e_pass "a GTK program on $backend pastes what the editor copied"

# The GTK program's window had the keyboard; the editor gets it back for the next keys.
e2e_activate "$editor"
e2e_keys ctrl+Home End ctrl+shift+Left
e2e_gtk_pastes 'beta' --primary
e2e_pass "a GTK program on $backend pastes the text selected in the editor as the primary selection"
