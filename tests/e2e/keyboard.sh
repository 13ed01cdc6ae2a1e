#!/usr/bin/env bash
# The X keyboard as users have it: under the US international layout (setxkbmap us -variant
# intl) the apostrophe key is a dead key, and it then e gives é; keys mapped to characters outside
# the Basic Multilingual Plane and to a format character (the zero-width non-joiner that Persian
# needs) type them. Every one of them arrives. Undo and redo take the keys of the usual scheme.
#   keyboard.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need setxkbmap xmodmap xclip

e2e_start
e2e_wait_active "Brackenscribe"
editor=$e2e_window

setxkbmap -layout us -variant intl || e2e_fail "setxkbmap could not set the US international layout"
e2e_type "caf"
# The key of the apostrophe gives the dead acute under this layout.
e2e_keys dead_acute e space dead_acute space
e2e_wait "the dead key to compose" e2e_copied_bytes_are "$editor" "caf\xC3\xA9 '"
e2e_pass "the apostrophe key composes é under the US international layout, and stands alone before a blank"

# U+1D465 (mathematical italic x), U+1F600 (an emoji) and U+200C (zero-width non-joiner), on
# spare keys mapped for good, as users map them. (xdotool's own typing of such characters maps a
# spare key for each and takes the map back at once, which races with the toolkit reading the
# new map: on a busy machine QPlainTextEdit loses them that way too.)
mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 {print $2}' | head -n 3)
((${#spare[@]} == 3)) || e2e_fail "the keyboard map has no three spare keys"
xmodmap -e "keycode ${spare[0]} = U1D465" -e "keycode ${spare[1]} = U1F600" \
    -e "keycode ${spare[2]} = U200C" || e2e_fail "xmodmap could not map the spare keys"
e2e_keys End space U1D465 U1F600 space a U200C b
e2e_wait "the characters to arrive" e2e_copied_bytes_are "$editor" \
    "caf\xC3\xA9 ' \xF0\x9D\x91\xA5\xF0\x9F\x98\x80 a\xE2\x80\x8Cb"
e2e_pass "keys that give characters outside the Basic Multilingual Plane and a format character type them"

# Undo and redo under the usual key scheme, as the manual page says: Ctrl+Z undoes and
# Ctrl+Shift+Z redoes; Ctrl+Y does nothing. The keys reach the editor in order, so each copy reads
# the text as the key before it left it.
typed="caf\xC3\xA9 ' \xF0\x9D\x91\xA5\xF0\x9F\x98\x80 a\xE2\x80\x8Cb"
e2e_keys ctrl+a x
e2e_wait "x to replace the text" e2e_copied_bytes_are "$editor" "x"
e2e_keys ctrl+z
e2e_wait "Ctrl+Z to undo" e2e_copied_bytes_are "$editor" "$typed"
e2e_keys ctrl+y
e2e_copied_bytes_are "$editor" "$typed" || e2e_fail "Ctrl+Y changed the text"
e2e_keys ctrl+shift+z
e2e_wait "Ctrl+Shift+Z to redo" e2e_copied_bytes_are "$editor" "x"
e2e_pass "Ctrl+Z undoes and Ctrl+Shift+Z redoes; Ctrl+Y does nothing"
