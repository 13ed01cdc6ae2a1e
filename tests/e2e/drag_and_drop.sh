#!/usr/bin/env bash
# Drag and drop with another program on the same display, dragged as a hand drags with the mouse
# (XDND between separate processes): a word moves from the editor into the toolkit's own text
# widget (bs_text_window) and from there back into the editor; a program that refuses the drop
# leaves the editor's text as it was; a program that takes its time over a drop gets the text
# that was dragged, and the editor, edited meanwhile, loses exactly that text.
#   drag_and_drop.sh PATH-TO-brackenscribe   (BS_TEXT_WINDOW names bs_text_window)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need xclip convert

printf 'alpha beta' >"$work/a.pas"
# Auto-save, on by default, would write the opened files while the check runs.
e2e_write_settings 1 16 0 5
e2e_start "$work/a.pas"
e2e_wait_active "Brackenscribe"
editor=$e2e_window
e2e_place "$editor" 0 0
e2e_start_text_window Plain "one two"
plain=$e2e_window
e2e_place "$plain" 700 0
e2e_start_text_window Refusing --refuse-drops "no"
refusing=$e2e_window
e2e_place "$refusing" 700 260
e2e_start_text_window Holding --hold-drops "$work/release" "held"
holding=$e2e_window
e2e_place "$holding" 700 520

# Each drop lands in the middle of the target window, below its one line of text: at its end.
e2e_activate "$editor"
e2e_keys ctrl+Home ctrl+shift+Right
e2e_drag_selection "$editor" "$plain"
e2e_wait "the word to arrive in the other program" e2e_file_is "$work/Plain.txt" 'one twoalpha '
e2e_wait "the word to leave the editor" e2e_copied_bytes_are "$editor" 'beta'
e2e_log_says "$work/Plain.log" "drop: proposed move, taken move, accepted" ||
    e2e_fail "QPlainTextEdit did not take the drop as a move: $(cat "$work/Plain.log")"
e2e_pass "a word dragged into another program's text widget moves there"

e2e_activate "$plain"
e2e_keys ctrl+Home ctrl+shift+Right
e2e_drag_selection "$plain" "$editor"
e2e_wait "the word to arrive in the editor" e2e_copied_bytes_are "$editor" 'betaone '
e2e_wait "the word to leave the other program" e2e_file_is "$work/Plain.txt" 'twoalpha '
e2e_pass "a word dragged from another program's text widget moves into the editor"

e2e_activate "$editor"
e2e_keys ctrl+Home ctrl+shift+Right
e2e_drag_selection "$editor" "$refusing"
e2e_wait "the other program to refuse the drop" \
    e2e_log_says "$work/Refusing.log" "drop: proposed move, taken move, refused"
e2e_copied_bytes_are "$editor" 'betaone ' ||
    e2e_fail "the editor lost the text of a drop that the other program refused"
e2e_file_is "$work/Refusing.txt" 'no' || e2e_fail "the refusing program's text changed"
e2e_pass "a drop that the other program refuses leaves the editor's text"

# While the other program holds the drop, text typed before the dragged word moves it on, and
# text typed after it keeps the caret there.
e2e_keys ctrl+Home ctrl+shift+Right
e2e_drag_selection "$editor" "$holding"
e2e_wait "the other program to hold the drop" e2e_log_says "$work/Holding.log" "drop held"
e2e_keys ctrl+Home
e2e_type "12"
e2e_keys ctrl+End
e2e_type "34"
e2e_wait "the typing to arrive while the drop is held" \
    e2e_copied_bytes_are "$editor" '12betaone 34'
e2e_keys ctrl+End
touch "$work/release"
e2e_wait "the dragged text to arrive in the other program" \
    e2e_file_is "$work/Holding.txt" 'heldbetaone '
# The text before the caret, read through the X11 selection that Shift+Home sets; Right then
# puts the caret back at the selection's end, where it was.
before_caret_is() {
    e2e_keys shift+Home Right
    [[ $(timeout 5 xclip -o -selection primary 2>/dev/null) == "$1" ]]
}
e2e_wait "the dragged text, and only it, to leave the editor, the caret staying at the end" \
    before_caret_is '1234'
e2e_copied_bytes_are "$editor" '1234' || e2e_fail "the editor holds more than the typed text"
e2e_pass "a slow drop takes the text that was dragged, and the editor loses exactly that text"
e2e_pass "the text leaving at a slow drop's end leaves the caret where the user put it"
