#!/usr/bin/env bash
# The X11 selection and the clipboard with another program (xclip), both ways: a word selected
# by a double click is the X11 selection for every program, and stays so after the editor's
# selection has gone (a middle click elsewhere pastes it) and after the text has changed; the
# selection and the clipboard of another program paste into the editor; what the editor copies
# reaches other programs as UTF-8 and, in its own format, as the exact bytes.
#   selection_clipboard.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need xclip convert

# An undecodable byte at the end of the second line.
printf 'alpha beta\ngamma\xE9' >"$work/a.pas"
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window
e2e_place "$editor" 0 0

# What a program gets when it asks for the selection or the clipboard (xclip -o ARGS...), and
# whether that is BYTES (printf %b escapes).
e2e_xclip_gives() {
    local bytes=$1
    shift
    cmp -s <(timeout 5 xclip -o "$@" 2>/dev/null) <(printf '%b' "$bytes")
}

# Sets the selection or the clipboard from another program; xclip serves it until another
# program takes it over, and is ended with the check.
e2e_xclip_offers() {
    local bytes=$1
    shift
    printf '%b' "$bytes" | xclip -i -quiet "$@" >/dev/null 2>&1 &
    e2e_other_pids+=("$!")
    e2e_wait "xclip to offer the text" e2e_xclip_gives "$bytes" "$@"
}

e2e_middle_click() {
    xdotool mousemove "$1" "$2" click 2
}

# Where "beta" is: selected with the keys, its middle on the screen; a row is as high as the
# selection drawn in it, and the ends of the lines are well left of the window's right edge.
e2e_keys ctrl+Home End ctrl+shift+Left
e2e_wait_selection "$editor"
read -r beta_x beta_y <<<"$e2e_selection"
read -r left top < <(e2e_window_position "$editor")
read -r width height < <(e2e_window_size "$editor")
row=$(timeout 10 import -window "$editor" png:- | convert png:- -fill black +opaque "$e2e_highlight" -trim -format '%h' info:-)
line_end_x=$((left + width - 60))
e2e_keys Home

status_area="$((width - 40))x24+0+$((height - 24))"

xdotool mousemove "$beta_x" "$beta_y" click --repeat 2 --delay 80 1
e2e_wait "the double-clicked word to be the X11 selection" e2e_xclip_gives 'beta' -selection primary
e2e_pass "a double-clicked word is the X11 selection for other programs"

# The middle click moves the caret, which ends the editor's selection, and pastes: the first
# edit, which the status line tells.
e2e_middle_click "$line_end_x" $((beta_y + row))
e2e_wait_text "$editor" "Modified" "$status_area"
e2e_xclip_gives 'beta' -selection primary ||
    e2e_fail "the X11 selection lost the word when the editor's selection went"
e2e_wait "the word pasted at the end of the second line" \
    e2e_copied_bytes_are "$editor" 'alpha beta\ngamma\xE9beta'
e2e_pass "the middle click pastes the word at the end of another line, and the X11 selection keeps it once the editor's selection has gone"

# Ctrl+A, Ctrl+C above copied the whole text.
e2e_xclip_gives 'alpha beta\ngamma\xEF\xBF\xBDbeta' -selection clipboard ||
    e2e_fail "the clipboard does not hold the copied text as UTF-8"
e2e_xclip_gives 'alpha beta\ngamma\xE9beta' -selection clipboard -t application/x-brackenscribe-bytes ||
    e2e_fail "the clipboard does not hold the exact bytes in the editor's own format"
# The text types other toolkits ask for, each offered once: GTK asks for UTF8_STRING on X11 and
# for text/plain;charset=utf-8 on Wayland and in drags.
for type in UTF8_STRING 'text/plain;charset=utf-8' text/plain; do
    e2e_xclip_gives 'alpha beta\ngamma\xEF\xBF\xBDbeta' -selection clipboard -t "$type" ||
        e2e_fail "the clipboard does not give the copied text as UTF-8 for $type"
done
targets=$(timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null)
for type in UTF8_STRING 'text/plain;charset=utf-8' text/plain application/x-brackenscribe-bytes; do
    [[ $(grep -cxF -- "$type" <<<"$targets") == 1 ]] ||
        e2e_fail "the clipboard's types do not list $type once: $(tr '\n' ' ' <<<"$targets")"
done
[[ -z $(sort <<<"$targets" | uniq -d) ]] ||
    e2e_fail "the clipboard lists a type twice: $(tr '\n' ' ' <<<"$targets")"
e2e_pass "what the editor copies reaches other programs as UTF-8 in every text type, each listed once, and as the exact bytes"

e2e_xclip_offers 'from another program' -selection primary
e2e_middle_click "$line_end_x" "$beta_y"
e2e_wait "the other program's selection to be pasted at the end of the first line" \
    e2e_copied_bytes_are "$editor" 'alpha betafrom another program\ngamma\xE9beta'
e2e_xclip_offers 'caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80' -selection clipboard
e2e_keys ctrl+End ctrl+v
e2e_wait "the other program's clipboard to be pasted" e2e_copied_bytes_are "$editor" \
    'alpha betafrom another program\ngamma\xE9betacaf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80'
e2e_pass "another program's X11 selection and clipboard paste into the editor"
