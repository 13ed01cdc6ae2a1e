#!/usr/bin/env bash
# Drag and drop between two copies of the editor, dragged as a hand drags with the mouse (XDND
# between separate processes): the exact bytes move, an undecodable one included, and with Ctrl
# held at the drop they are copied.
#   drag_between_editors.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need xclip convert

printf 'ab' >"$work/a.pas"
# An undecodable byte, which only the editor's own clipboard format carries exactly.
printf 'm\xE9x end' >"$work/b.pas"
# Auto-save, on by default, would write the opened files while the check runs.
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window
e2e_place "$editor" 0 0
e2e_start_other_editor second "$work/b.pas"
second=$e2e_window
e2e_place "$second" 640 0

# Each drop lands in the middle of the target window, below its one line of text: at its end.
e2e_activate "$second"
e2e_keys ctrl+Home shift+Right shift+Right shift+Right
e2e_drag_selection "$second" "$editor"
e2e_wait "the exact bytes to arrive in the first editor" e2e_copied_bytes_are "$editor" 'abm\xE9x'
e2e_wait "the bytes to leave the second editor" e2e_copied_bytes_are "$second" ' end'
e2e_pass "the exact bytes move between two copies of the editor"

e2e_activate "$editor"
e2e_keys ctrl+a
e2e_drag_selection "$editor" "$second" ctrl
e2e_wait "a copy to arrive in the second editor" e2e_copied_bytes_are "$second" ' endabm\xE9x'
e2e_wait "the first editor to keep its text" e2e_copied_bytes_are "$editor" 'abm\xE9x'
e2e_pass "with Ctrl held at the drop the bytes are copied"
