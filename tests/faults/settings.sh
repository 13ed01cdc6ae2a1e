#!/usr/bin/env bash
# The settings file under faults and bad content. The program must start and read what the
# reading rules give (first section and first key win, odd lines are no keys); a write changes
# exactly the key's line or adds lines and keeps every other byte; a value with a line break is
# refused; a file that may not be written gives "Unable to write to %s" and stays as it was.
source "$(dirname "$0")/lib.sh"

ini=Brackenscribe.Ini

# The six fields the program's start leaves in the Options dialog, as one line.
fields() { # driver output
    local line values=()
    for line in font size colour background autosave interval; do
        values+=("$(sed -n "s/^$line: //p" <<<"$1")")
    done
    (IFS='|' && echo "${values[*]}")
}

# Writes one key with the settings writer and checks exactly what changed in the file.
expect_write_changes() { # section key value removed added
    local file=$dir/$ini output
    cp "$file" "$work/before"
    output=$(drive ini-write "$file" "$1" "$2" "$3")
    expect_eq "the write" "ok" "$output"
    output=$(drive changes "$work/before" "$file")
    expect_line "$output" "removed: $4"
    expect_line "$output" "added: $5"
    expect_eq "the value read back" "value: $3" "$(drive ini-read "$file" "$1" "$2" "-")"
}

# name | file content (printf format) | fields at start | write: section | key | value |
# bytes it removes | bytes it adds (as the driver shows them, \xHH for others than ASCII)
table=(
    "odd lines: unclosed [, text after ], =v, a key without =, blanks|[Display\r\nFont Name=Wrong\r\n[Display] text after\r\n=v\r\nFont Size\r\n\r\n  Font Size = 12  \r\nFont Colour=0x0D\r\n[AutoSave]\r\nMsec=3\r\n|ERROR|12|13|-1|1|3|Display|Font Name|Courier||Font Name=Courier\x0d\x0a"
    "CR-only line ends, no final line break|[Display]\rFont Size=9\r[AutoSave]\rSave=0\rMsec=2|ERROR|9|-1|-1|0|2|AutoSave|Msec|7|2|7"
    "mixed line ends and a UTF-8 byte-order mark|\xef\xbb\xbf[Display]\r\nFont Name=Courier New\n\rFont Size=10\r\n[AutoSave]\nSave=1\r|Courier New|10|-1|-1|1|ERROR|Display|Font Colour|4||Font Colour=4\x0d\x0a"
    "a zero byte in a value|[Display]\r\nFont Name=Cou\0rier\r\nFont Size=11\r\n|Cou\x00rier|11|-1|-1|1|ERROR|Display|Font Size|99|11|99"
    "duplicate sections and keys: the first wins|[Display]\r\nFont Size=10\r\nFont Size=20\r\n[display]\r\nFont Name=Second\r\nFont Size=30\r\n[AutoSave]\r\nMsec=6\r\n[AUTOSAVE]\r\nSave=0\r\n|ERROR|10|-1|-1|1|6|Display|Font Size|99|10|99"
    "only blank lines: a new section goes at the end|\r\n   \r\n\n|ERROR|ERROR|-1|-1|1|ERROR|Display|Font Name|X||[Display]\x0d\x0aFont Name=X\x0d\x0a"
    "a missing final line break before a new key|[Display]\r\nFont Size=8|ERROR|8|-1|-1|1|ERROR|Display|Font Name|X||\x0d\x0aFont Name=X\x0d\x0a"
)
for row in "${table[@]}"; do
    IFS='|' read -r name content font size colour background autosave interval \
        section key value removed added <<<"$row"
    begin "settings file with $name"
    # shellcheck disable=SC2059 # the content is a format, for its escapes
    printf -- "$content" >"$dir/$ini"
    output=$(drive start "$dir")
    expect_eq "the fields at start" "$font|$size|$colour|$background|$autosave|$interval" \
        "$(fields "$output")"
    expect_write_changes "$section" "$key" "$value" "$removed" "$added"
done

begin "settings file of random bytes"
head -c 65536 /dev/urandom >"$dir/$ini"
output=$(drive start "$dir")
expect_line "$output" "autosave: 1"
cp "$dir/$ini" "$work/before"
expect_eq "the write" "ok" "$(drive ini-write "$dir/$ini" Display "Font Name" Courier)"
output=$(drive changes "$work/before" "$dir/$ini")
expect_line "$output" "removed: "
expect_eq "the value read back" "value: Courier" \
    "$(drive ini-read "$dir/$ini" Display "Font Name" -)"

begin "settings file of 200 MB"
{
    printf '[Display]\r\nFont Name=Courier\r\n'
    yes $'filler=a line of the kind that fills the file\r' | head -c 200M
    printf '\r\n[AutoSave]\r\nMsec=3\r\n'
} >"$dir/$ini"
output=$(drive start "$dir")
expect_eq "the fields at start" "Courier|ERROR|-1|-1|1|3" "$(fields "$output")"
expect_write_changes AutoSave Msec 9 3 9
rm -f "$work/before"

# Far larger than any settings file: read whole six times over it would take gigabytes and
# seconds. It is read as a file that cannot be read (the defaults for missing keys), within a
# memory limit that a whole read would break, and OK refuses to rewrite it.
begin "settings file of 4 GB (sparse): refused from its size"
printf '[Display]\r\nFont Name=Courier\r\n' >"$dir/$ini"
if ! truncate -s 4G "$dir/$ini" 2>/dev/null; then
    skip "cannot make a sparse 4 GB file here"
else
    output=$(timeout -k 5 "$drive_limit" prlimit --as=$((1536 * 1024 * 1024)) \
        "$driver" start "$dir" 2>>"$work/stderr")
    expect_eq "the fields at start" "ERROR|ERROR|-1|-1|1|ERROR" "$(fields "$output")"
    expect_no_line "$output" "^box: Out of memory"
    # Its size, inode, time and first megabyte; a digest of all of it would take long.
    before=$(stat -c '%s %i %Y' "$dir/$ini"; head -c 1M "$dir/$ini" | md5sum; ls -A "$dir")
    output=$(timeout -k 5 "$drive_limit" prlimit --as=$((1536 * 1024 * 1024)) \
        "$driver" options-ok "$dir" interval=7 2>>"$work/stderr")
    expect_line "$output" "box: Unable to write to $dir/$ini."
    expect_eq "the file after OK" "$before" \
        "$(stat -c '%s %i %Y' "$dir/$ini"; head -c 1M "$dir/$ini" | md5sum; ls -A "$dir")"
fi
rm -f "$dir/$ini"

complete=$'[Display]\r\nFont Name=Courier\r\nFont Size=12\r\nFont Colour=13\r\n'
complete+=$'BackGround Colour=17\r\n[AutoSave]\r\nSave=1\r\nMsec=5\r\n'
complete_fields="Courier|12|13|17|1|5"

# A value that would end its line is refused, and nothing of the Options dialog's pass is written.
for value in $'Cour\nier' $'Cour\rier'; do
    begin "a font name with a line break ($(printf '%q' "$value"))"
    printf '%s' "$complete" >"$dir/$ini"
    cp "$dir/$ini" "$work/before"
    expect_eq "the writer" "box: Unable to write to $dir/$ini." \
        "$(drive ini-write "$dir/$ini" Display "Font Name" "$value")"
    output=$(drive options-ok "$dir" "font=$value")
    expect_line "$output" "box: Unable to write to $dir/$ini."
    expect_same "$dir/$ini" "$work/before"
done

# The Options dialog's OK rewrites all six keys; with only the interval changed, only its line
# may change.
begin "OK with one field changed changes one line"
printf '%s' "$complete" >"$dir/$ini"
cp "$dir/$ini" "$work/before"
output=$(drive options-ok "$dir" interval=7)
expect_no_line "$output" "^box:"
output=$(drive changes "$work/before" "$dir/$ini")
expect_line "$output" "removed: 5"
expect_line "$output" "added: 7"

# A file the program may not write: it starts with what the file says, and OK reports it.
refused_ok() {
    local output
    output=$(drive start "$dir")
    expect_eq "the fields at start" "$complete_fields" "$(fields "$output")"
    local before
    before=$(snapshot "$dir")
    output=$(drive options-ok "$dir" interval=7)
    expect_line "$output" "box: Unable to write to $dir/$ini."
    expect_eq "the directory after OK" "$before" "$(snapshot "$dir")"
}

begin "immutable settings file"
if need_root; then
    printf '%s' "$complete" >"$dir/$ini"
    if ! chattr +i "$dir/$ini" 2>/dev/null; then
        skip "the file system here does not take chattr +i"
    else
        refused_ok
        chattr -i "$dir/$ini"
    fi
fi

begin "settings file on a read-only mount"
if need_namespace; then
    printf '%s' "$complete" >"$dir/$ini"
    mount --bind -o ro "$dir" "$dir" 2>/dev/null || mount -o remount,bind,ro "$dir"
    refused_ok
fi

begin "settings file that is a FIFO: no wait, built-in settings, OK refused"
mkfifo "$dir/$ini"
output=$(drive start "$dir")
expect_eq "the fields at start" "MS San Serif|8|1|16|1|5" "$(fields "$output")"
before=$(snapshot "$dir")
output=$(drive options-ok "$dir" interval=7)
expect_line "$output" "box: Unable to write to $dir/$ini."
expect_eq "the directory after OK" "$before" "$(snapshot "$dir")"

begin "writable settings file in a read-only directory: OK writes it in place"
if need_root; then
    printf '%s' "$complete" >"$dir/$ini"
    cp "$dir/$ini" "$work/before"
    chown $nobody_id:$nobody_id "$dir/$ini"
    chmod 0555 "$dir"
    output=$(drive_as_nobody options-ok "$dir" interval=7)
    expect_no_line "$output" "^box:"
    output=$(drive changes "$work/before" "$dir/$ini")
    expect_line "$output" "removed: 5"
    expect_line "$output" "added: 7"
    expect_entries "$dir" $ini
fi

# A copy of the program in a folder its user may not write, as in a system folder, with no
# settings file there: the settings live in the user's configuration folder, which the first OK
# makes (private to the user); the next start reads what OK wrote, and nothing is made beside the
# executable. $1 is how the user's environment names that folder: "config" ($XDG_CONFIG_HOME) or
# "home" ($HOME/.config, with $XDG_CONFIG_HOME unset).
settings_in_the_users_folder() {
    local user=$work/user config output
    mkdir -p "$user/home"
    chown -R $nobody_id:$nobody_id "$user"
    chmod 0555 "$dir"
    if [[ $1 == config ]]; then
        config=$user/config
        as_user() { HOME=$user/home XDG_CONFIG_HOME=$config drive_as_nobody "$@"; }
    else
        config=$user/home/.config
        as_user() { (unset XDG_CONFIG_HOME && HOME=$user/home drive_as_nobody "$@"); }
    fi
    output=$(as_user start "$dir")
    expect_eq "the fields at start" "MS San Serif|8|1|16|1|5" "$(fields "$output")"
    expect_entries "$user/home"
    output=$(as_user options-ok "$dir" interval=7)
    expect_no_line "$output" "^box:"
    expect_entries "$dir"
    expect_eq "the folders made" "700 700" \
        "$(stat -c %a "$config" "$config/brackenscribe" 2>&1 | tr '\n' ' ' | sed 's/ $//')"
    expect_entries "$config/brackenscribe" $ini
    output=$(as_user start "$dir")
    expect_eq "the fields at the next start" "MS San Serif|8|1|16|1|7" "$(fields "$output")"
}

begin "no settings file and a read-only directory: OK writes \$XDG_CONFIG_HOME/brackenscribe"
if need_root; then
    settings_in_the_users_folder config
fi

begin "no settings file and a read-only directory: OK writes ~/.config/brackenscribe"
if need_root; then
    settings_in_the_users_folder home
fi

begin "no settings file, a read-only directory and no configuration folder to be made"
if need_root; then
    chmod 0555 "$dir"
    mkdir -p "$work/home"
    chmod 0555 "$work/home"
    output=$(HOME=$work/home XDG_CONFIG_HOME= drive_as_nobody options-ok "$dir" interval=7)
    expect_line "$output" "box: Unable to write to $work/home/.config/brackenscribe/$ini."
    expect_entries "$dir"
    expect_entries "$work/home"
fi

finish
