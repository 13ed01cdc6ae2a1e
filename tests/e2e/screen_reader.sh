#!/usr/bin/env bash
# A screen reader's view of the editor: on the session's own D-Bus bus the accessibility bus is
# started and a screen reader announced, as Orca does; then screen_reader.py reads the editor
# and a bare QPlainTextEdit window with the same text through AT-SPI (pyatspi), and checks that
# the text, the caret, the words and lines at every offset and the events while typing agree
# with the screen and with QPlainTextEdit.
#   screen_reader.sh PATH-TO-brackenscribe   (BS_TEXT_WINDOW names bs_text_window)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need dbus-send
# The system's own Python, which the Debian package of pyatspi goes with.
python=/usr/bin/python3
if ! "$python" -c 'import pyatspi' 2>/dev/null || [[ ! -x /usr/libexec/at-spi-bus-launcher ]]; then
    echo "SKIP: pyatspi or the accessibility bus is missing; run scripts/install-deps.sh"
    exit 77
fi
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] ||
    e2e_fail "no session bus of the session's own (run this under tests/e2e/run-under-xvfb.sh)"

# Asking the session bus for the accessibility bus starts it (on the session's own bus, in the
# session's folder); a screen reader says it runs, which the toolkit reads when it starts.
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
e2e_place "$editor" 0 0
e2e_start_text_window Plain "$(printf '%b' "$text")"
plain=$e2e_window
e2e_place "$plain" 700 0

"$python" "$(dirname "$0")/screen_reader.py" "$e2e_editor_pid" "$editor" "$e2e_text_window_pid" \
    "$plain" "$(printf '%b' "$text")" || e2e_fail "the screen reader's view differs"
