#!/usr/bin/env bash
# Help > About shows the About box with the program's name and version; Escape leaves it open,
# Enter closes it.
#   about_box.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_wait_active "Brackenscribe"
e2e_menu h a
e2e_wait_active "About"
box=$e2e_window
e2e_wait_text "$box" "Brackenscribe"
e2e_wait_text "$box" "Version 1.22.02.97"
e2e_keys Escape
# Negative by nature: a second for Escape to do what it must not.
sleep 1
e2e_title_is "About" || e2e_fail "Escape closed the About box"
e2e_keys Return
e2e_wait "the About box to close" e2e_dialog_gone "About"
e2e_wait_active "Brackenscribe"
e2e_pass "Help > About shows the name and version, and Enter closes the box"
