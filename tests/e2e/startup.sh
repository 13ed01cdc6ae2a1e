#!/usr/bin/env bash
# Starts the editor with a file on its command line: its one window comes up with the bare
# title, and starting writes no settings file; the window carries the class and the icon sizes that
# desktops match and show it with.
#   startup.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

printf 'unit Unit1;\ninterface\nend.\n' >"$work/unit1.pas"
e2e_start "$work/unit1.pas"
e2e_wait_active "Brackenscribe"
windows=$(e2e_editor_titles)
[[ $windows == "Brackenscribe" ]] || e2e_fail "expected one window \"Brackenscribe\", found: $windows"
[[ ! -e $work/Brackenscribe.Ini ]] || e2e_fail "starting wrote a settings file"
e2e_pass "the window came up with the bare title, and no settings file was written"

# What a desktop matches the window with: its class (WM_CLASS) is the desktop entry's
# StartupWMClass, and its icon (_NET_WM_ICON) comes at the sizes that panels and switchers show.
desktop_entry="$(dirname "$0")/../../desktop/org.brackenscribe.Brackenscribe.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[[ -n $wm_class ]] || e2e_fail "the desktop entry has no StartupWMClass"
window_class=$(xprop -id "$e2e_window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[[ $window_class == "$wm_class" ]] ||
    e2e_fail "the window's class is '$window_class' ($(xprop -id "$e2e_window" WM_CLASS)), the desktop entry's StartupWMClass '$wm_class'"
e2e_pass "the window's class $window_class is the desktop entry's StartupWMClass"
icon_sizes=$(xprop -id "$e2e_window" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):$/\1x\2/p' |
    sort -n | tr '\n' ' ')
[[ $icon_sizes == "16x16 22x22 24x24 32x32 48x48 64x64 128x128 " ]] ||
    e2e_fail "the window icon comes at the sizes '$icon_sizes', not 16 to 128"
e2e_pass "the window icon comes at the sizes $icon_sizes"
