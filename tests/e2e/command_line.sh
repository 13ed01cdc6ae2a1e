#!/usr/bin/env bash
# Qt takes no options from the command line: the first argument that is not empty is the file to
# load, whatever it looks like, so files named like Qt's options load as files; and "--help" and
# "--version", which print a text when no such file exists (help_version.sh), load a file that does.
#   command_line.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

# The arguments, separated by "|", and the word the loaded file holds.
rows=(
    "-reverse|REVERSE"
    "-style|windows|STYLE"
    "--|-reverse|DASHES"
    "-platform|offscreen|PLATFORM"
    "|-reverse|REVERSE"
    "--help|HELPFILE"
    "|--version|x.pas|VERSIONFILE"
)
printf 'REVERSE\n' >"$work/-reverse"
printf 'STYLE\n' >"$work/-style"
printf 'DASHES\n' >"$work/--"
printf 'PLATFORM\n' >"$work/-platform"
printf 'HELPFILE\n' >"$work/--help"
printf 'VERSIONFILE\n' >"$work/--version"

for row in "${rows[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    word=${fields[-1]}
    arguments=("${fields[@]:0:${#fields[@]}-1}")
    shown=$(printf '"%s" ' "${arguments[@]}")
    e2e_start "${arguments[@]}"
    e2e_wait_active "Brackenscribe"
    e2e_wait "the main window of the start with $shown" e2e_main_window_shown
    e2e_wait_text "$e2e_window" "$word"
    e2e_pass "started with $shown, the editor holds the file \"${word}\" came from"
    e2e_end_process "$e2e_editor_pid"
    e2e_editor_pid=""
done
