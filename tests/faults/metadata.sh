#!/usr/bin/env bash
# A save replaces the file with a new one; the new one must keep the replaced file's mode, owner,
# group and access control list, so that a save never gives anyone access the file did not give.
source "$(dirname "$0")/lib.sh"

new_text=$'the new text\r\nof the document'

# Makes $dir/docs/unit.pas; the caller sets its metadata.
make_target() {
    mkdir -p "$dir/docs"
    target=$dir/docs/unit.pas
    printf 'the old text\r\n' >"$target"
    printf '%s' "$new_text" >"$work/new"
}

# Saves (as root, or through the given runner) and checks that the file was replaced by one with
# the same metadata as before.
expect_metadata_kept() { # [runner...]
    local before inode output
    before=$(stat -c '%a %u %g' "$target")
    inode=$(stat -c '%i' "$target")
    local acl_before=
    command -v getfacl >/dev/null && acl_before=$(getfacl -cp "$target" 2>/dev/null)
    output=$("${@:-drive}" write "$target" <"$work/new")
    expect_eq "outcome" "ok" "$output"
    expect_same "$target" "$work/new"
    expect_eq "mode, owner and group" "$before" "$(stat -c '%a %u %g' "$target")"
    [[ $inode != $(stat -c '%i' "$target") ]] || fail "the file was not replaced but written over"
    if [[ -n $acl_before ]]; then
        expect_eq "access control list" "$acl_before" "$(getfacl -cp "$target" 2>/dev/null)"
    fi
    expect_entries "$dir/docs" unit.pas
}

# mode | owner | group
for row in "0644|0|0" "0600|0|0" "0640|$nobody_id|$nobody_id" "0604|$nobody_id|0" \
    "4755|$nobody_id|$nobody_id" "2775|0|$nobody_id" "0200|$nobody_id|$nobody_id"; do
    IFS='|' read -r mode owner group <<<"$row"
    begin "mode $mode, owner $owner, group $group, saved by root"
    if need_root; then
        make_target
        chown "$owner:$group" "$target"
        chmod "$mode" "$target"
        expect_metadata_kept
    fi
done

# Without privilege the group can be kept where the user belongs to it.
begin "a user's file in one of the user's other groups, saved by that user"
if need_root; then
    make_target
    chown -R "$nobody_id:$nobody_id" "$dir/docs"
    chgrp 100 "$target"
    chmod 0660 "$target"
    expect_metadata_kept timeout -k 5 "$drive_limit" setpriv --reuid=$nobody_id \
        --regid=$nobody_id --groups=100 "$driver"
fi

# The group bits of a file with an ACL are the ACL's mask; the owning group's own entry may be
# narrower. A replacement without the ACL would give the group the mask's access.
begin "access control list with a named user and a narrower owning group"
if ! command -v setfacl >/dev/null; then
    skip "no setfacl (package acl)"
else
    make_target
    if ! setfacl -m u:$nobody_id:rw,g::-,m::rw,o::- "$target" 2>/dev/null; then
        skip "the file system here takes no ACLs"
    else
        expect_metadata_kept
    fi
fi

# A default ACL on the directory would otherwise give the replacement entries the old file
# never had.
begin "file without an ACL in a directory with a default ACL"
if ! command -v setfacl >/dev/null; then
    skip "no setfacl (package acl)"
else
    make_target
    chmod 0640 "$target"
    if ! setfacl -d -m u:$nobody_id:rwx "$dir/docs" 2>/dev/null; then
        skip "the file system here takes no ACLs"
    else
        expect_metadata_kept
        # And the user the default names still may not read it.
        if is_root; then
            output=$(timeout -k 5 "$drive_limit" setpriv --reuid=$nobody_id \
                --regid=$nobody_id --clear-groups "$driver" load "$target" 2>>"$work/stderr")
            expect_eq "a load by the user the default ACL names" \
                "box: Cannot open file $target." "$output"
        fi
    fi
fi

finish
