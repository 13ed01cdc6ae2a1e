#!/usr/bin/env bash
# Auto-save to a target that keeps failing: first the disk is full, then, after a write that
# succeeded again, the file is immutable. The error box stays open a while as a user would leave
# it, with ticks coming all the time: there must be one box at a time, never a stack, and one box
# per failure (the ticks after it try again without a box until a write succeeds); the file must
# stay the last text written; and once the fault is gone the next tick must write again.
source "$(dirname "$0")/lib.sh"

# The lines of the driver's output between two marker lines.
phase() { # output from to
    awk -v from="$2" -v to="$3" '$0 == from { inside = 1; next } $0 == to { inside = 0 } inside' \
        <<<"$1"
}

begin "auto-save on a full disk, then on an immutable file, then writable again"
if need_namespace; then
    if ! mount_tmpfs "$dir/disk" 256k; then
        skip "cannot mount a tmpfs"
    elif ! can_make_immutable "$dir/disk"; then
        skip "the tmpfs here does not take chattr +i"
    else
        target=$dir/disk/unit.pas
        printf 'the text on disk\r\n' >"$target"
        output=$(drive autosave "$target" <<EOF
interval 100
hold 1000
type first edit
ticks 2
same
run cp '$target' '$work/good'
run echo :: full
run head -c 1M /dev/zero > '$dir/disk/filler' 2>/dev/null; echo filled
type , second edit
ticks 3
run cmp -s '$target' '$work/good' && echo the last good text
run ls -A '$dir/disk' | grep -qvx -e unit.pas -e filler || echo no stray files
run echo :: room again
run rm '$dir/disk/filler' && echo removed the filler
ticks 2
same
run cp '$target' '$work/good'
run echo :: immutable
run chattr +i '$target' && echo made immutable
type , third edit
ticks 3
run cmp -s '$target' '$work/good' && echo the last good text
run ls -A '$dir/disk' | grep -qvx unit.pas || echo no stray files
run echo :: cleared
run chattr -i '$target' && echo cleared
ticks 2
same
EOF
        )
        chattr -i "$target" 2>/dev/null
        expect_line "$output" "file same"
        full=$(phase "$output" ":: full" ":: room again")
        room=$(phase "$output" ":: room again" ":: immutable")
        immutable=$(phase "$output" ":: immutable" ":: cleared")
        cleared=$(sed -n '/^:: cleared$/,$p' <<<"$output")
        expect_line "$full" "filled"
        expect_line "$full" "box: Stream write error."
        expect_line "$full" "the last good text"
        expect_no_line "$full" "^box: [^S]"
        expect_eq "boxes while the disk was full" 1 "$(grep -c '^box:' <<<"$full")"
        expect_line "$full" "no stray files"
        expect_line "$room" "removed the filler"
        expect_line "$room" "file same"
        expect_no_line "$room" "^box:"
        expect_line "$immutable" "made immutable"
        expect_line "$immutable" "box: Cannot create file $target."
        expect_line "$immutable" "the last good text"
        expect_no_line "$immutable" "^box: [^C]"
        expect_eq "boxes while the file was immutable" 1 "$(grep -c '^box:' <<<"$immutable")"
        expect_line "$immutable" "no stray files"
        expect_line "$cleared" "cleared"
        expect_line "$cleared" "file same"
        expect_no_line "$cleared" "^box:"
        # Ticks came while each box was open, and none of them opened another box.
        grep -qE '^box closed after [1-9][0-9]* ticks$' <<<"$output" ||
            fail "no tick came while a box was open: $(one_line "$output")"
        expect_line "$output" "most boxes open at once 1"
        # Auto-save leaves the document's flag alone: the edits were never saved by the user.
        expect_line "$output" "modified: 1"
        expect_line "$output" "status: Modified"
    fi
fi

# The pause box, as the error box shows it.
changed_box() { # path
    echo "box: The file $1 was changed by another program; auto-save is paused until you save it."
}

begin "another program writes the file between two ticks: its text stays, one box, Save resumes"
mkdir "$dir/docs"
target=$dir/docs/unit.pas
printf 'the text on disk\r\n' >"$target"
output=$(drive autosave "$target" <<EOF
interval 100
type mine
ticks 2
same
run printf 'another program wrote this\\n' > '$target' && cp '$target' '$work/theirs' && echo written by another program
type , more of mine
ticks 4
run cmp -s '$target' '$work/theirs' && echo their text kept
save $target
same
type , after the save
ticks 2
same
EOF
)
expect_line "$output" "written by another program"
expect_line "$output" "their text kept"
expect_eq "boxes" 1 "$(grep -c '^box:' <<<"$output")"
expect_line "$output" "$(changed_box "$target")"
expect_eq "times the file held the editor's text" 3 "$(grep -c '^file same$' <<<"$output")"
expect_no_line "$output" "^file differs"
expect_entries "$dir/docs" unit.pas

begin "the file replaced by a link to another file between two ticks: that file untouched"
mkdir "$dir/docs" "$dir/elsewhere"
target=$dir/docs/unit.pas
printf 'the text on disk\r\n' >"$target"
printf 'another file\n' >"$dir/elsewhere/other.pas"
cp "$dir/elsewhere/other.pas" "$work/other"
output=$(drive autosave "$target" <<EOF
interval 100
type mine
ticks 2
same
run rm '$target' && ln -s '$dir/elsewhere/other.pas' '$target' && echo replaced by a link
type , more of mine
ticks 4
EOF
)
expect_line "$output" "replaced by a link"
expect_line "$output" "file same"
expect_eq "boxes" 1 "$(grep -c '^box:' <<<"$output")"
expect_line "$output" "$(changed_box "$target")"
expect_same "$dir/elsewhere/other.pas" "$work/other"
[[ -L $target ]] || fail "the link was replaced"
expect_entries "$dir/docs" unit.pas
expect_entries "$dir/elsewhere" other.pas

# Opening a file changes nothing on disk: not its line ends, inode, owner or links, even over
# many ticks; another user's file in a shared folder stays theirs.
begin "an unedited file with LF line ends, open for several ticks, stays exactly as it was"
mkdir -m 1777 "$dir/shared"
target=$dir/shared/unit.pas
printf 'unit Shared;\ninterface\nend.\n' >"$target"
ln "$target" "$dir/shared/second-name.pas"
if is_root; then
    chown "$nobody_id:$nobody_id" "$target"
    chmod 664 "$target"
fi
before=$(snapshot "$dir/shared")
output=$(drive autosave "$target" <<EOF
interval 100
ticks 5
EOF
)
expect_no_line "$output" "^box:"
expect_line "$output" "modified: 0"
expect_eq "the folder after the ticks" "$before" "$(snapshot "$dir/shared")"

# As root, in a sticky folder such as /tmp: another user swaps the file that root has open for a
# link to a file of root's. No tick may write root's text into that file.
begin "a file in a sticky folder replaced by another user's link, as root: nothing written"
if need_root; then
    mkdir -m 1777 "$dir/shared"
    mkdir -m 700 "$dir/root-only"
    printf '* * * * * root true\n' >"$dir/root-only/crontab"
    cp "$dir/root-only/crontab" "$work/crontab"
    target=$dir/shared/unit.pas
    printf 'their unit\n' >"$target"
    chown "$nobody_id:$nobody_id" "$target"
    swap="rm '$target' && ln -s '$dir/root-only/crontab' '$target'"
    output=$(drive autosave "$target" <<EOF
interval 100
type root's edit
ticks 2
run setpriv --reuid=$nobody_id --regid=$nobody_id --clear-groups sh -c "$swap" && echo swapped
type , more
ticks 4
EOF
    )
    expect_line "$output" "swapped"
    expect_eq "boxes" 1 "$(grep -c '^box:' <<<"$output")"
    expect_line "$output" "$(changed_box "$target")"
    expect_same "$dir/root-only/crontab" "$work/crontab"
    expect_entries "$dir/root-only" crontab
fi

finish
