#!/usr/bin/env bash
# A command-line file that does not exist: an error box "Brackenscribe" with "Cannot open file"
# and the path comes before the main window; after Enter the main window shows.
#   missing_file.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

e2e_start "$work/missing.pas"
e2e_wait_active "Brackenscribe"
box=$e2e_window
windows=$(e2e_editor_titles)
[[ $windows == "Brackenscribe" ]] || e2e_fail "expected only the error box, found: $windows"
read -r width height < <(e2e_window_size "$box")
((width < 600 && height < 300)) || e2e_fail "expected a box before the main window, found a window of ${width}x${height}"
# The message ends with the path and the full stop that the box adds.
e2e_wait_text "$box" "Cannot open file"
e2e_wait_text "$box" "/missing.pas."
e2e_pass "an error box \"Cannot open file ...missing.pas.\" comes first and alone"

e2e_keys Return
e2e_wait "the box to close and the main window to show" e2e_main_window_shown
e2e_wait_active "Brackenscribe"
e2e_pass "after Enter the main window shows with the bare title"
