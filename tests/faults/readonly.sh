#!/usr/bin/env bash
# Save to targets that may not be written: a read-only file (also for root), an immutable or
# append-only one, a read-only mount, another user's file. Each must be refused with "Cannot
# create file %s", leaving the file and its directory as they were and the document modified.
# A writable file in a directory that may not be written is written in place instead.
source "$(dirname "$0")/lib.sh"

old_text=$'the text on disk before the save\r\n'
new_text=$'the new text\r\nof the document'

# Puts the old text in $dir/docs/unit.pas.
make_target() {
    mkdir -p "$dir/docs"
    target=$dir/docs/unit.pas
    printf '%s' "$old_text" >"$target"
}

# Saves the new text through the Save command, as root or as nobody, and checks a refusal.
expect_refused_save() { # [as-nobody]
    local before output
    before=$(snapshot "$dir/docs")
    if [[ ${1:-} == as-nobody ]]; then
        output=$(printf '%s' "$new_text" | drive_as_nobody save "$target")
    else
        output=$(printf '%s' "$new_text" | drive save "$target")
    fi
    expect_line "$output" "box: Cannot create file $target."
    expect_line "$output" "modified: 1"
    expect_line "$output" "status: Modified"
    expect_eq "the directory after the save" "$before" "$(snapshot "$dir/docs")"
}

# Saves and checks that the file was written where it is: same inode, owner and mode.
expect_saved_in_place() { # [as-nobody]
    local before_id output
    before_id=$(stat -c '%i %U %G %a' "$target")
    if [[ ${1:-} == as-nobody ]]; then
        output=$(printf '%s' "$new_text" | drive_as_nobody save "$target")
    else
        output=$(printf '%s' "$new_text" | drive save "$target")
    fi
    expect_no_line "$output" "^box:"
    expect_line "$output" "modified: 0"
    printf '%s' "$new_text" >"$work/new"
    expect_same "$target" "$work/new"
    expect_eq "inode, owner, group and mode" "$before_id" "$(stat -c '%i %U %G %a' "$target")"
    expect_entries "$dir/docs" unit.pas
}

begin "read-only file (0444), saved by root"
if need_root; then
    make_target
    chmod 0444 "$target"
    expect_refused_save
fi

begin "read-only file (0444) of the user, saved by that user"
if need_root; then
    make_target
    chown -R $nobody_id:$nobody_id "$dir/docs"
    chmod 0444 "$target"
    expect_refused_save as-nobody
fi

begin "another user's file (0644 of root) in a directory open to all"
if need_root; then
    make_target
    chmod 0777 "$dir/docs"
    expect_refused_save as-nobody
fi

for attribute in i a; do
    begin "chattr +$attribute file"
    if need_root; then
        make_target
        if ! chattr +$attribute "$target" 2>/dev/null; then
            skip "the file system here does not take chattr +$attribute"
        else
            expect_refused_save
            chattr -$attribute "$target"
        fi
    fi
done

begin "read-only mount, existing file"
if need_namespace; then
    make_target
    mount --bind -o ro "$dir/docs" "$dir/docs" 2>/dev/null || mount -o remount,bind,ro "$dir/docs"
    expect_refused_save
fi

begin "read-only mount, new file"
if need_namespace; then
    mkdir "$dir/docs"
    mount --bind -o ro "$dir/docs" "$dir/docs" 2>/dev/null || mount -o remount,bind,ro "$dir/docs"
    target=$dir/docs/new.pas
    output=$(printf '%s' "$new_text" | drive save "$target")
    expect_line "$output" "box: Cannot create file $target."
    expect_line "$output" "modified: 1"
    expect_entries "$dir/docs"
fi

# Root passes over permission bits on directories; an immutable directory stops even root.
begin "writable file in an immutable directory, saved by root: written in place"
if need_root; then
    make_target
    if ! chattr +i "$dir/docs" 2>/dev/null; then
        skip "the file system here does not take chattr +i"
    else
        expect_saved_in_place
        chattr -i "$dir/docs"
    fi
fi

# An append-only directory takes new names but never gives one up: a temporary file could be
# neither renamed over the file nor removed.
begin "writable file in an append-only directory: written in place, nothing left behind"
if need_root; then
    make_target
    if ! chattr +a "$dir/docs" 2>/dev/null; then
        skip "the file system here does not take chattr +a"
    else
        expect_saved_in_place
        chattr -a "$dir/docs"
    fi
fi

begin "new file in an append-only directory: refused, nothing left behind"
if need_root; then
    mkdir "$dir/docs"
    if ! chattr +a "$dir/docs" 2>/dev/null; then
        skip "the file system here does not take chattr +a"
    else
        target=$dir/docs/new.pas
        output=$(printf '%s' "$new_text" | drive save "$target")
        expect_line "$output" "box: Cannot create file $target."
        expect_line "$output" "modified: 1"
        expect_entries "$dir/docs"
        chattr -a "$dir/docs"
    fi
fi

begin "writable file in a read-only directory (0555), saved by its user: written in place"
if need_root; then
    make_target
    chown -R $nobody_id:$nobody_id "$dir/docs"
    chmod 0555 "$dir/docs"
    expect_saved_in_place as-nobody
fi

begin "writable file in a read-only directory on a full disk: refused before a byte is written"
if need_namespace; then
    if ! mount_tmpfs "$dir/docs" 64k; then
        skip "cannot mount a tmpfs"
    else
        make_target
        chown -R $nobody_id:$nobody_id "$dir/docs"
        head -c 1M /dev/zero >"$dir/docs/filler" 2>/dev/null
        chmod 0555 "$dir/docs"
        before=$(snapshot "$dir/docs")
        output=$(text_of_size 100000 | drive_as_nobody save "$target")
        expect_line "$output" "box: Stream write error."
        expect_line "$output" "modified: 1"
        expect_eq "the directory after the save" "$before" "$(snapshot "$dir/docs")"
    fi
fi

# Written in place, the text needs only the blocks that the file does not hold already: a full
# disk still takes a text no longer than the file.
begin "writable file in a read-only directory on a full disk, text no longer than the file: saved"
if need_namespace; then
    if ! mount_tmpfs "$dir/docs" 256k; then
        skip "cannot mount a tmpfs"
    else
        target=$dir/docs/unit.pas
        text_of_size 100000 "the old text of the file" >"$target"
        chown -R $nobody_id:$nobody_id "$dir/docs"
        head -c 1M /dev/zero >"$dir/docs/filler" 2>/dev/null
        chmod 0555 "$dir/docs"
        text_of_size 100000 "THE NEW TEXT OF THE FILE" >"$work/new"
        before_id=$(stat -c '%i %U %G %a' "$target")
        output=$(drive_as_nobody save "$target" <"$work/new")
        expect_no_line "$output" "^box:"
        expect_line "$output" "modified: 0"
        expect_same "$target" "$work/new"
        expect_eq "inode, owner, group and mode" "$before_id" "$(stat -c '%i %U %G %a' "$target")"
        expect_entries "$dir/docs" filler unit.pas
    fi
fi

# A file that is a mount point of its own (a bind-mounted configuration file, as containers
# have) cannot be renamed over: the rename fails with EBUSY. It is written in place.
begin "a bind-mounted file: written in place"
if need_namespace; then
    make_target
    mkdir "$work/outside"
    printf '%s' "$old_text" >"$work/outside/mounted.pas"
    if ! mount --bind "$work/outside/mounted.pas" "$target" 2>/dev/null; then
        skip "cannot bind-mount a file"
    else
        expect_saved_in_place
        expect_same "$work/outside/mounted.pas" "$work/new"
        findmnt -rn "$target" >/dev/null || fail "the file is no longer a mount point"
        expect_entries "$work/outside" mounted.pas
        umount "$target"
    fi
fi

finish
