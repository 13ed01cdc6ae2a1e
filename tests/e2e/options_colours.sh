#!/usr/bin/env bash
# Options: choosing a background colour and a size and pressing OK writes the settings file
# beside the executable and repaints the editor in the new colour; closing the dialog with its
# close box stores and applies nothing.
#   options_colours.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

e2e_start
e2e_wait_active "Brackenscribe"
main=$e2e_window
read -r width height < <(e2e_window_size "$main")
# Points of the editor well away from the menu, the status line and any text.
points=("$((width / 2)) $((height / 2))" "$((width - 40)) $((height - 60))" "40 $((height - 60))")

e2e_editor_colour_is() {
    local point
    for point in "${points[@]}"; do
        # shellcheck disable=SC2086 # a point is "X Y"
        [[ $(e2e_pixel "$main" $point) == "$1" ]] || return 1
    done
}

e2e_wait "the editor to have the default white background" e2e_editor_colour_is "#FFFFFF"

e2e_keys alt+o
e2e_wait_active "Options"
options=$e2e_window
# The dialog opens on its "Auto Save" page; Ctrl+Tab turns to "Display".
e2e_keys ctrl+Tab alt+s ctrl+a
e2e_type "12"
e2e_keys alt+b
e2e_keys_to_popup alt+Down
e2e_type "Red"
e2e_wait "the preview to turn red" e2e_window_has_colour "$options" "#FF0000"
# The first Enter closes the list, the second presses OK.
e2e_keys_closing_popup Return
e2e_keys Return
e2e_wait "the Options dialog to close" e2e_dialog_gone "Options"
e2e_wait_active "Brackenscribe"
settings='[Display]\r\nFont Name=MS San Serif\r\nFont Size=12\r\nFont Colour=1\r\nBackGround Colour=13\r\n\r\n[AutoSave]\r\nSave=1\r\nMsec=5\r\n'
e2e_wait "the settings file to hold the six settings" \
    e2e_file_equals "$work/Brackenscribe.Ini" "$settings"
e2e_wait "the editor to turn red" e2e_editor_colour_is "#FF0000"
e2e_pass "OK writes Brackenscribe.Ini beside the executable and the editor takes the new colour"

e2e_keys alt+o
e2e_wait_active "Options"
e2e_keys alt+b
e2e_keys_to_popup alt+Down
e2e_type "Blue"
e2e_keys_closing_popup Return
# Qt makes a new native window for each showing of the dialog.
e2e_wait "the preview to turn blue" e2e_window_has_colour "$e2e_window" "#0000FF"
e2e_keys alt+F4
e2e_wait "the Options dialog to close" e2e_dialog_gone "Options"
e2e_wait_active "Brackenscribe"
e2e_expect_file "$work/Brackenscribe.Ini" "$settings" "closing Options with its close box stored nothing"
e2e_editor_colour_is "#FF0000" || e2e_fail "closing Options with its close box changed the editor's colour"
e2e_pass "closing Options with its close box leaves the file and the editor alone"
