#!/usr/bin/env bash
# Opens a file through File > Open Source and the real file dialog, edits it, and saves it with
# Ctrl+S under another name typed into the save dialog, then once more under the name the dialog
# offers. Checks the titles, the "Modified" status line and the bytes on disk.
#   open_edit_save.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

printf 'unit Unit1;\ninterface\nend.\n' >"$work/unit1.pas"

# Auto-save, on by default, would write the opened file while the checks run.
e2e_write_settings 1 16 0 5
e2e_start
e2e_wait_active "Brackenscribe"
main=$e2e_window
read -r width height < <(e2e_window_size "$main")
status_area="$((width - 40))x24+0+$((height - 24))"

e2e_menu f o
e2e_choose_file "Open Source File" "$work/unit1.pas"
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_pass "Open shows the file's name in the title"

e2e_keys ctrl+End
e2e_type "// edited"
# Tab is no character of the text; the focus stays in the editor.
e2e_keys Return Tab
e2e_type "x := 1;"
e2e_wait_text "$main" "Modified" "$status_area"
e2e_pass "typing shows \"Modified\" in the status line"

e2e_keys ctrl+s
e2e_choose_file "Save Source File" "$work/copy.pas"
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_wait "copy.pas to be written" test -e "$work/copy.pas"
# The file's LF breaks come back as CR LF, and Enter adds one; no break is added at the end.
e2e_expect_file "$work/copy.pas" 'unit Unit1;\r\ninterface\r\nend.\r\n// edited\r\nx := 1;' \
    "Save wrote the editor's text to the chosen file"
e2e_expect_file "$work/unit1.pas" 'unit Unit1;\ninterface\nend.\n' \
    "the opened file stays as it was after Save under another name"
e2e_wait "the status line to drop \"Modified\" after Save" \
    e2e_text_lacks "$main" "Modified" "$status_area"
e2e_pass "Save under a typed name writes the text and clears \"Modified\"; the title stays"

# The save dialog now offers the file saved last; Enter takes it and replaces it unasked.
e2e_type "!"
e2e_keys ctrl+s
e2e_wait_active "Save Source File"
e2e_keys Return
e2e_wait "the dialog \"Save Source File\" to close" e2e_dialog_gone "Save Source File"
e2e_wait_active "Brackenscribe - unit1.pas"
e2e_wait "copy.pas to hold the new text" \
    e2e_file_equals "$work/copy.pas" 'unit Unit1;\r\ninterface\r\nend.\r\n// edited\r\nx := 1;!'
e2e_pass "the next Save offers the file saved last and replaces it"

# The program keeps no state but its settings file: the file dialogs leave nothing in the home.
left=$(find "$work/home" -mindepth 1 -not -type d)
[[ -z $left ]] || e2e_fail "the editor wrote into its home folder: $left"
e2e_settings_unchanged || e2e_fail "opening and saving changed the settings file"
e2e_pass "the editor wrote nothing but the saved file"
