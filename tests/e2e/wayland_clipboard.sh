#!/usr/bin/env bash
# The clipboard and the primary selection natively on Wayland, both ways, with wl-clipboard as
# the other program: what the editor copies is offered as text/plain, as
# text/plain;charset=utf-8 (the type GTK programs ask for) and in its own format, each type once;
# the text selected with the keys is the primary selection; another program's clipboard pastes
# with Ctrl+V and its primary selection with a middle click.
#   wayland_clipboard.sh PATH-TO-brackenscribe
source "$(dirname "$0")/wayland.sh"

# An undecodable byte at the end of the second line.
printf 'alpha beta\ngamma\xE9' >"$work/a.pas"
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window

e2e_types_are() {
    local expected=$1 found
    shift
    found=$(timeout 5 wl-paste --list-types "$@" 2>/dev/null | sort | tr '\n' ' ')
    [[ $found == "$expected" ]]
}

e2e_keys ctrl+a ctrl+c
types='application/x-brackenscribe-bytes text/plain text/plain;charset=utf-8 '
e2e_wait "the clipboard to offer the editor's types" e2e_types_are "$types"
for type in 'text/plain;charset=utf-8' text/plain; do
    e2e_paste_gives 'alpha beta\ngamma\xEF\xBF\xBD' -t "$type" ||
        e2e_fail "the clipboard does not give the copied text as UTF-8 for $type"
done
e2e_paste_gives 'alpha beta\ngamma\xE9' -t application/x-brackenscribe-bytes ||
    e2e_fail "the clipboard does not give the exact bytes in the editor's own format"
e2e_pass "what the editor copies reaches other programs as UTF-8 in both text types and as the exact bytes"

e2e_keys ctrl+Home End ctrl+shift+Left
e2e_wait "the word selected with the keys to be the primary selection" \
    e2e_paste_gives 'beta' --primary
e2e_types_are "$types" --primary || e2e_fail "the primary selection lacks some of the editor's types"
e2e_pass "text selected with the keys is the primary selection, in the same types"

# Another program's clipboard; wl-copy serves it until another program takes it over (and then
# says "Broken pipe" as it ends). Whether it offers the text is what the wait below sees.
e2e_offer() {
    local bytes=$1
    shift
    printf '%b' "$bytes" | wl-copy "$@" 2>/dev/null
    e2e_wait "wl-copy to offer the text" e2e_paste_gives "$bytes" "$@"
}

e2e_offer 'caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80'
e2e_keys ctrl+End ctrl+v
e2e_wait "the other program's clipboard to be pasted" e2e_copied_bytes_are \
    'alpha beta\ngamma\xE9caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80'
e2e_pass "another program's clipboard pastes with Ctrl+V"

# The middle click, below the last line and right of its end, moves the caret to the end of the
# text and pastes there.
e2e_offer 'from another program' --primary
read -r left top < <(e2e_window_position "$editor")
read -r width height < <(e2e_window_size "$editor")
e2e_click $((left + width - 60)) $((top + height / 2)) middle
e2e_wait "the other program's primary selection to be pasted" e2e_copied_bytes_are \
    'alpha beta\ngamma\xE9caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80from another program'
e2e_pass "another program's primary selection pastes with the middle click"
