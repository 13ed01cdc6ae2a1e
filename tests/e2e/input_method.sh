#!/usr/bin/env bash
# Composing text with the input methods users have: a real ibus daemon of the check's own (its
# socket, configuration and cache in the scratch folder, its settings on the session's private
# bus), the toolkit's ibus client, and the Hangul engine (ibus-hangul) and an m17n one (Latin
# letters with accents typed after them, from ibus-m17n), typed at through xdotool. A click
# elsewhere in the text, or the keyboard going to another window that takes input through ibus
# too, while a composition is under way leaves the composed text in the text once, where it was
# composed.
#   input_method.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/clients.sh"
e2e_need ibus-daemon ibus xclip convert
for part in /usr/libexec/ibus-engine-hangul /usr/libexec/ibus-engine-m17n \
    /usr/share/m17n/latn-post.mim; do
    if [[ ! -e $part ]]; then
        echo "SKIP: $part is missing; run scripts/install-deps.sh"
        exit 77
    fi
done

# --- a private ibus ----------------------------------------------------------------------------

ibus_dir="$work/ibus"
mkdir -p "$ibus_dir/home" "$ibus_dir/config" "$ibus_dir/cache"
# The ibus tool finds the daemon by this address; the toolkit's client by the file the daemon
# writes under its configuration folder, which IBUS_ADDRESS_FILE names.
export IBUS_ADDRESS="unix:path=$ibus_dir/socket"
env HOME="$ibus_dir/home" XDG_CONFIG_HOME="$ibus_dir/config" XDG_CACHE_HOME="$ibus_dir/cache" \
    ibus-daemon --panel=disable --emoji-extension=disable --address="$IBUS_ADDRESS" \
    >"$ibus_dir/daemon.log" 2>&1 &
ibus_pid=$!
e2e_other_pids+=("$ibus_pid")

ibus_address_written() {
    local file
    for file in "$ibus_dir"/config/ibus/bus/*; do
        if [[ -s $file ]] && grep -q "^IBUS_DAEMON_PID=$ibus_pid\$" "$file"; then
            IBUS_ADDRESS_FILE=$file
            return 0
        fi
    done
    kill -0 "$ibus_pid" 2>/dev/null || e2e_fail "ibus-daemon ended: $(tail -n 5 "$ibus_dir/daemon.log")"
    return 1
}
e2e_wait "ibus-daemon to write its address" ibus_address_written
export IBUS_ADDRESS_FILE QT_IM_MODULE=ibus

ibus_engine_is() {
    [[ $(ibus engine 2>/dev/null) == "$1" ]]
}

# Makes ENGINE the engine of the focused window. (The tool's exit status says nothing: it is 1
# whether or not the engine was set.) The engines the daemon started are ended with it.
ibus_use_engine() {
    ibus engine "$1" >/dev/null 2>&1 || true
    e2e_wait "ibus to take the engine $1" ibus_engine_is "$1"
    # shellcheck disable=SC2207 # process ids
    e2e_other_pids=($(private_x_descendants "$ibus_pid") "${e2e_other_pids[@]}")
}

# --- reading the row being composed ------------------------------------------------------------

# Where the ink on the first row of the editor ends, in pixels from the left of the text: the end
# of the last run of inked columns at least 3 pixels wide (the caret, one or two pixels, is left
# out). The text being composed is drawn as wide as it is, with its highlight; a character the
# fonts lack is drawn as a box as wide as any character of the (fixed-pitch) font.
row_end() {
    timeout 10 import -window "$editor" -crop 400x14+4+23 +repage png:- 2>/dev/null |
        convert png:- -colorspace gray -negate -threshold 30% -scale '400x1!' -threshold 0 \
            -depth 8 txt:- 2>/dev/null |
        awk -F'[,:() ]+' 'NR > 1 { if ($3 > 0) { run++ } else { if (run >= 3) end = $1; run = 0 } }
            END { if (run >= 3) end = 400; print end + 0 }'
}

# The width of one character, and where the first begins, from a row of Latin letters that the
# engine lets through before it is turned to Hangul: "x" and "xxxx" end three characters apart.
measure_characters() {
    local one four
    e2e_type x
    e2e_wait "x to be typed" e2e_copied_bytes_are "$editor" "x"
    one=$(row_end)
    # (The copy selected the text.)
    e2e_keys End
    e2e_type xxx
    e2e_wait "xxxx to be typed" e2e_copied_bytes_are "$editor" "xxxx"
    four=$(row_end)
    char_width=$(((four - one) / 3))
    ((char_width >= 4)) || e2e_fail "could not measure the characters of the row: $one, $four"
    text_left=$((one - char_width))
}

# True when the ink of the row ends nearer to the end of COUNT characters than to that of one
# fewer.
row_shows_characters() {
    local end
    end=$(row_end)
    ((2 * (end - text_left) > (2 * $1 - 1) * char_width && 2 * (end - text_left) < (2 * $1 + 1) * char_width))
}

# Empties the text (through the input method, which lets these keys pass while it composes
# nothing).
empty_text() {
    e2e_keys ctrl+a BackSpace
    e2e_wait "the text to empty" row_is_empty
}

# (A copy of no text would leave the clipboard as it was.)
row_is_empty() {
    (($(row_end) == 0))
}

# Types KEYS, whose last key commits what was composed and begins the composition of the next
# character, and waits until the row shows COUNT characters: only then has the composition as
# the last key leaves it come (the input method answers keys in order).
compose() {
    local keys=$1 count=$2
    e2e_type "$keys"
    e2e_wait "the composition of \"$keys\" to show ($count characters)" row_shows_characters "$count"
}

# A click at the start of the row, away from the composition at its end.
click_row_start() {
    local x y
    read -r x y < <(e2e_window_position "$editor")
    xdotool mousemove $((x + 5)) $((y + 30)) click 1
}

# The keyboard to the other window and back.
focus_elsewhere_and_back() {
    e2e_activate "$other"
    e2e_activate "$editor"
}

# check ENGINE WHAT KEYS COUNT EXPECTED: composes, does WHAT during the composition, and waits
# for the text to be EXPECTED (printf %b escapes).
check() {
    local engine=$1 what=$2 keys=$3 count=$4 expected=$5
    empty_text
    compose "$keys" "$count"
    case $what in
    click) click_row_start ;;
    focus) focus_elsewhere_and_back ;;
    esac
    # Keys typed now reach the editor after whatever the input method sent before them.
    e2e_wait "the text composed with $engine to be there once after a $what" \
        e2e_copied_bytes_are "$editor" "$expected"
}

# --- the checks --------------------------------------------------------------------------------

e2e_start
e2e_wait_active "Brackenscribe"
editor=$e2e_window
# Another program that takes input through ibus, as users have them side by side.
e2e_start_text_window Other "other"
other=$e2e_window
e2e_activate "$editor"

# Hangul in the two-set layout: g k s k is 하 and then 나 (the s goes on to begin the second
# syllable when the vowel k follows it), 나 still being composed. Shift+Space turns the engine
# from Latin letters (where it starts) to Hangul.
ibus_use_engine hangul
measure_characters
e2e_keys shift+space
for what in click focus; do
    check hangul "$what" gksk 2 '\xED\x95\x98\xEB\x82\x98'
done
e2e_pass "a click or the focus going elsewhere while ibus-hangul composes leaves the syllable in once, where it was composed"

# Latin letters with accents typed after them: k, then a with ' is á, and e is composed on,
# waiting for an accent of its own.
e2e_activate "$editor"
ibus_use_engine m17n:t:latn-post
for what in click focus; do
    check m17n "$what" "ka'e" 3 'k\xC3\xA1e'
done
e2e_pass "a click or the focus going elsewhere while an m17n engine composes leaves the letter in once, where it was composed"
