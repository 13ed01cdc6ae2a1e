#!/usr/bin/env bash
# Natively on Wayland: the editor starts with a file on its command line and its one window comes
# up with the bare title, as a window of the compositor's own (no X server runs); typed text, a
# character outside ASCII among it, reaches the editor; Ctrl+S and a name typed into the save
# dialog write the text; starting writes no settings file.
#   wayland_open_edit_save.sh PATH-TO-brackenscribe
source "$(dirname "$0")/wayland.sh"

printf 'unit Unit1;\ninterface\nend.\n' >"$work/unit1.pas"
# Auto-save, on by default, would write the opened file while the check runs.
e2e_write_settings 1 16 0 5
cp "$work/Brackenscribe.Ini" "$work/settings.written"
e2e_start "$work/unit1.pas"
e2e_wait_active "Brackenscribe"
main=$e2e_window
[[ $(e2e_window_field "$main" 8) == org.brackenscribe.Brackenscribe ]] ||
    e2e_fail "the window's application id is not the desktop entry's name"
[[ $(e2e_editor_windows) == "$main" ]] || e2e_fail "expected the editor to show one window"
read -r width height < <(e2e_window_size "$main")
((width >= 600 && height >= 400)) || e2e_fail "the main window is only ${width}x$height"
e2e_pass "the window came up on Wayland with the bare title and the desktop entry's application id"

e2e_keys ctrl+End
e2e_type "// edité"
e2e_keys Return
e2e_type "x := 1;"
e2e_keys ctrl+s
e2e_choose_file "Save Source File" "$work/copy.pas"
e2e_wait_active "Brackenscribe"
e2e_wait "copy.pas to be written" test -e "$work/copy.pas"
e2e_wait "copy.pas to hold the typed text" e2e_file_is "$work/copy.pas" \
    'unit Unit1;\r\ninterface\r\nend.\r\n// edit\xC3\xA9\r\nx := 1;'
e2e_file_is "$work/unit1.pas" 'unit Unit1;\ninterface\nend.\n' ||
    e2e_fail "the opened file changed on Save under another name"
cmp -s "$work/Brackenscribe.Ini" "$work/settings.written" ||
    e2e_fail "starting, typing or saving changed the settings file"
e2e_pass "typed text and Ctrl+S with a typed name write the text on Wayland"
