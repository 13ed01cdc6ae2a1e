#!/usr/bin/env bash
# Views a file through File > View Source: the title names it, typing changes nothing, and
# Save still writes the viewed text.
#   view_mode.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

printf 'program P;\nbegin\nend.\n' >"$work/view.pas"

e2e_start
e2e_wait_active "Brackenscribe"
main=$e2e_window
read -r width height < <(e2e_window_size "$main")
status_area="$((width - 40))x24+0+$((height - 24))"

e2e_menu f v
e2e_choose_file "Open Source File" "$work/view.pas"
e2e_wait_active "Brackenscribe - view.pas"
e2e_pass "View shows the file's name in the title"

e2e_keys ctrl+End
e2e_type "typed"
e2e_keys Return BackSpace BackSpace ctrl+Home Delete
e2e_type "x"
# Ctrl+S works in view mode and saves the viewed text, which typing has left alone.
e2e_keys ctrl+s
e2e_choose_file "Save Source File" "$work/saved.pas"
e2e_wait_active "Brackenscribe - view.pas"
e2e_wait "saved.pas to be written" test -e "$work/saved.pas"
e2e_expect_file "$work/saved.pas" 'program P;\r\nbegin\r\nend.\r\n' \
    "the text saved in view mode is the viewed file's, untouched by typing"
e2e_expect_file "$work/view.pas" 'program P;\nbegin\nend.\n' "the viewed file stays as it was"
e2e_wait "the status line to stay empty" e2e_text_lacks "$main" "Modified" "$status_area"
e2e_pass "in view mode typing changes nothing, and Save writes the viewed text"
