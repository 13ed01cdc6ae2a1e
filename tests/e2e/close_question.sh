#!/usr/bin/env bash
# Every way of closing asks "Close Brackenscribe": No and Escape keep the window with its text,
# Yes ends the program without writing anything.
#   close_question.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

printf 'unit Unit1;\n' >"$work/unit1.pas"

# Auto-save, on by default, would write the opened file while the checks run.
e2e_write_settings 1 16 0 5
e2e_start
e2e_wait_active "Brackenscribe"
e2e_menu f o
e2e_choose_file "Open Source File" "$work/unit1.pas"
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_keys ctrl+End
e2e_type "unsaved"

# Alt+F4 goes through the window manager, like the close box.
e2e_keys alt+F4
e2e_wait_active "Confirm"
e2e_wait_text "$e2e_window" "Close Brackenscribe"
e2e_keys alt+n
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_wait "the question to close" e2e_dialog_gone "Confirm"
e2e_pass "Alt+F4 asks \"Close Brackenscribe\", and No keeps the window"

e2e_menu f e
e2e_wait_active "Confirm"
e2e_keys Escape
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_pass "File > Exit asks too, and Escape keeps the window"

# Yes is the default button.
e2e_menu f e
e2e_wait_active "Confirm"
e2e_keys Return
e2e_wait_editor_end
((e2e_editor_status == 0)) || e2e_fail "the editor ended with status $e2e_editor_status"
e2e_expect_file "$work/unit1.pas" 'unit Unit1;\n' "closing saved nothing"
e2e_settings_unchanged || e2e_fail "closing changed the settings file"
e2e_pass "Yes ends the program and writes nothing"
