#!/usr/bin/env bash
# Auto-save with a settings file that asks for a tick every second: a file given on the command
# line is never written, not even after Save has made it the save target, while a file opened
# through File > Open Source is written with the editor's text, and written again on later ticks
# when the text has changed, never when it has not.
#   autosave.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

e2e_write_settings 1 16 1 1
printf 'program Start;\n' >"$work/start.pas"
printf 'unit A;\nend.\n' >"$work/a.pas"

e2e_start "$work/start.pas"
e2e_wait_active "Brackenscribe"
main=$e2e_window
read -r width height < <(e2e_window_size "$main")
status_area="$((width - 40))x24+0+$((height - 24))"
e2e_keys ctrl+End
e2e_type "typed"
e2e_wait_text "$main" "Modified" "$status_area"
# Saving gives a save target, but the title stays bare: ticks must still not write.
e2e_keys ctrl+s
e2e_choose_file "Save Source File" "$work/start.pas"
e2e_wait "start.pas to be saved" e2e_file_equals "$work/start.pas" 'program Start;\r\ntyped'
e2e_type " more"
# Negative by nature: give the one-second timer three ticks' time to do what it must not.
sleep 3
e2e_expect_file "$work/start.pas" 'program Start;\r\ntyped' \
    "auto-save left the command-line file alone after Save (the title is bare)"
e2e_pass "a file from the command line is not auto-saved"

e2e_keys ctrl+o
e2e_choose_file "Open Source File" "$work/a.pas"
e2e_wait_active "Brackenscribe - a.pas"
e2e_keys ctrl+End
e2e_type "{x}"
e2e_wait "auto-save to write the edited text to a.pas" \
    e2e_file_equals "$work/a.pas" 'unit A;\r\nend.\r\n{x}'
e2e_expect_file "$work/start.pas" 'program Start;\r\ntyped' "auto-save wrote only the opened file"
e2e_pass "auto-save writes the opened file with the editor's text"

# A tick writes only a text that the file does not hold yet: once written, the file is left as it
# is, its identity included, until the text changes again. A save replaces the file with a new
# one, so a write shows in the file's inode and time.
written=$(stat -c '%i %y' "$work/a.pas")
# Negative by nature: give the one-second timer three ticks' time to do what it must not.
sleep 3
[[ $(stat -c '%i %y' "$work/a.pas") == "$written" ]] ||
    e2e_fail "a tick wrote the file again although its text had not changed"
e2e_pass "later ticks leave the file alone while the text is unchanged"

e2e_type "{y}"
e2e_rewritten() {
    [[ $(stat -c '%i %y' "$work/a.pas") != "$written" ]]
}
e2e_wait "a tick to write the changed text to a.pas" e2e_rewritten
e2e_expect_file "$work/a.pas" 'unit A;\r\nend.\r\n{x}{y}' "a later tick wrote the changed text"
# A write in progress has its temporary file beside the target; none may stay.
e2e_strays() {
    find "$work" -maxdepth 1 -type f ! -name a.pas ! -name start.pas ! -name brackenscribe \
        ! -name Brackenscribe.Ini ! -name settings.written ! -name '*.log'
}
e2e_no_strays() {
    [[ -z $(e2e_strays) ]]
}
e2e_wait "no other file than the editor's to be left: $(e2e_strays)" e2e_no_strays
e2e_pass "a later tick writes the changed text, and leaves no other file"
