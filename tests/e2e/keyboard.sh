#!/usr/bin/env bash
# The X keyboard as users have it: under the US international layout (setxkbmap us -variant
# intl) the apostrophe key is a dead key, and it then e gives é; xdotool types characters
# outside the Basic Multilingual Plane (by mapping a spare key to them, as input tools do) and a
# format character (the zero-width non-joiner that Persian needs). Every one of them arrives.
#   keyboard.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need setxkbmap xclip

e2e_start
e2e_wait_active "Brackenscribe"
editor=$e2e_window

setxkbmap -layout us -variant intl || e2e_fail "setxkbmap could not set the US international layout"
e2e_type "caf"
# The key of the apostrophe gives the dead acute under this layout.
e2e_keys dead_acute e space dead_acute space
e2e_wait "the dead key to compose" e2e_copied_bytes_are "$editor" "caf\xC3\xA9 '"
e2e_pass "the apostrophe key composes é under the US international layout, and stands alone before a blank"

# U+1D465 (mathematical italic x), U+1F600 (an emoji) and U+200C (zero-width non-joiner).
e2e_keys End
e2e_type " 𝑥😀 a‌b"
e2e_wait "the characters to arrive" e2e_copied_bytes_are "$editor" \
    "caf\xC3\xA9 ' \xF0\x9D\x91\xA5\xF0\x9F\x98\x80 a\xE2\x80\x8Cb"
e2e_pass "characters outside the Basic Multilingual Plane and a format character typed by xdotool arrive"
