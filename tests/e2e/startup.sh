#!/usr/bin/env bash
# Starts the editor with a file on its command line: its one window comes up with the bare
# title, and starting writes no settings file.
#   startup.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

printf 'unit Unit1;\ninterface\nend.\n' >"$work/unit1.pas"
e2e_start "$work/unit1.pas"
e2e_wait_active "Brackenscribe"
windows=$(e2e_editor_titles)
[[ $windows == "Brackenscribe" ]] || e2e_fail "expected one window \"Brackenscribe\", found: $windows"
[[ ! -e $work/Brackenscribe.Ini ]] || e2e_fail "starting wrote a settings file"
e2e_pass "the window came up with the bare title, and no settings file was written"
