#!/usr/bin/env bash
# A screen reader's view of the editor natively on Wayland, as screen_reader.sh checks it on X11:
# the accessibility bus is started on the session's own D-Bus bus and a screen reader announced;
# then screen_reader.py reads the editor and a bare QPlainTextEdit window (both on the wayland
# platform) through AT-SPI and checks that the text, the caret, the words and lines at every
# offset and the events while typing agree with the screen and with QPlainTextEdit.
#   wayland_screen_reader.sh PATH-TO-brackenscribe   (BS_TEXT_WINDOW names bs_text_window)
source "$(dirname "$0")/wayland.sh"
# The system's own Python, which the Debian package of pyatspi goes with.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null && [[ -x /usr/libexec/at-spi-bus-launcher ]] ||
    e2e_fail "pyatspi or the accessibility bus is missing; run scripts/install-deps.sh"
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] ||
    e2e_fail "no session bus of the session's own (run this under tests/e2e/run-under-sway.sh)"
[[ -x ${BS_TEXT_WINDOW:-} ]] || e2e_fail "BS_TEXT_WINDOW does not name bs_text_window"

dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null || e2e_fail "the accessibility bus did not start"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
    variant:boolean:true >/dev/null || e2e_fail "could not announce a screen reader"

text='alpha beta\ngamma delta, caf\xC3\xA9 au lait\n\xE6\xBC\xA2\xE5\xAD\x97 end'
printf '%b' "$text" >"$work/a.pas"
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window

# The toolkit's own text widget beside it, ended with the check.
QT_QPA_PLATFORM=wayland "$BS_TEXT_WINDOW" Plain "$work/Plain.txt" "$(printf '%b' "$text")" \
    >"$work/Plain.log" 2>&1 &
plain_pid=$!
trap 'e2e_end_process "$plain_pid"; e2e_cleanup' EXIT
e2e_plain_window() {
    plain=$(e2e_sway_windows | awk -v pid="$plain_pid" '$2 == pid { print $1 }')
    [[ -n $plain ]]
}
e2e_wait "the window of QPlainTextEdit to show" e2e_plain_window

SCREEN_READER_DRIVE=sway "$python" "$(dirname "$0")/screen_reader.py" "$e2e_editor_pid" \
    "$editor" "$plain_pid" "$plain" "$(printf '%b' "$text")" ||
    e2e_fail "the screen reader's view differs"
