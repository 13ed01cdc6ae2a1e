#!/usr/bin/env bash
# A drag inside the editor's window natively on Wayland, dragged as a hand drags with the mouse
# (through the compositor's drag and drop): the selected word moves to where it is dropped, the
# exact bytes with it, and the drag is one step that Ctrl+Z takes back.
#   wayland_drag.sh PATH-TO-brackenscribe
source "$(dirname "$0")/wayland.sh"

# An undecodable byte in the word dragged, which only the editor's own format carries exactly.
printf 'alph\xE9 beta\ngamma' >"$work/a.pas"
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window

e2e_keys ctrl+Home ctrl+shift+Right
e2e_wait_selection "$editor"
read -r x y <<<"$e2e_selection"
# The drop lands below the last line and right of its end: at the end of the text.
read -r left top < <(e2e_window_position "$editor")
read -r width height < <(e2e_window_size "$editor")
e2e_drag "$x" "$y" $((left + width - 60)) $((top + height / 2))
e2e_wait "the dragged word to move to the end" e2e_copied_bytes_are 'beta\ngammaalph\xE9 '
e2e_pass "a word dragged inside the window moves, with its exact bytes"

e2e_keys ctrl+z
e2e_wait "Ctrl+Z to take the drag back" e2e_copied_bytes_are 'alph\xE9 beta\ngamma'
e2e_pass "Ctrl+Z takes the whole drag back in one step"
