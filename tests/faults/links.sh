#!/usr/bin/env bash
# Save through symbolic links (relative, absolute, a chain, into another file system, dangling,
# a loop) and onto things that are not regular files (FIFO, device node, directory). A link is
# written through to its final target and stays the same link; everything else is refused with
# "Cannot create file %s" and left exactly as it was, without waiting on a FIFO.
source "$(dirname "$0")/lib.sh"

old_text=$'the text on disk before the save\r\n'
new_text=$'the new text\r\nof the document'

save_bytes() { # path
    output=$(printf '%s' "$new_text" | drive write "$1")
}

# Saves through the link $1 and checks that $2 got the text, that the link still reads the same
# and that no temporary file is left in the directories $3...
expect_written_through() { # link final directory...
    local link=$1 final=$2 before
    before=$(readlink "$link")
    save_bytes "$link"
    expect_eq "outcome" "ok" "$output"
    printf '%s' "$new_text" >"$work/new"
    expect_same "$final" "$work/new"
    [[ -L $link ]] || fail "$link is no longer a link"
    expect_eq "the link" "$before" "$(readlink "$link")"
    local place
    for place in "${@:3}"; do
        if ls -A "$place" | grep -q '^\.'; then
            fail "a hidden file was left in $place: $(ls -A "$place" | tr '\n' ' ')"
        fi
    done
}

expect_refused() { # path
    local before
    before=$(snapshot "$dir")
    save_bytes "$1"
    expect_eq "outcome" "box: Cannot create file $1." "$output"
    expect_eq "the directory after the save" "$before" "$(snapshot "$dir")"
}

begin "relative link"
mkdir "$dir/src"
printf '%s' "$old_text" >"$dir/src/real.pas"
ln -s real.pas "$dir/src/link.pas"
expect_written_through "$dir/src/link.pas" "$dir/src/real.pas" "$dir/src"

begin "absolute link into another directory"
mkdir "$dir/src" "$dir/elsewhere"
printf '%s' "$old_text" >"$dir/elsewhere/real.pas"
ln -s "$dir/elsewhere/real.pas" "$dir/src/link.pas"
expect_written_through "$dir/src/link.pas" "$dir/elsewhere/real.pas" "$dir/src" "$dir/elsewhere"

begin "chain of three links, relative and absolute, through a linked directory"
mkdir -p "$dir/a" "$dir/b/deep"
printf '%s' "$old_text" >"$dir/b/deep/real.pas"
ln -s "$dir/b" "$dir/b-link"
ln -s ../b-link/deep/real.pas "$dir/a/third"
ln -s "$dir/a/third" "$dir/a/second"
ln -s second "$dir/a/first.pas"
expect_written_through "$dir/a/first.pas" "$dir/b/deep/real.pas" "$dir/a" "$dir/b/deep"
expect_eq "the middle links" "$dir/a/third ../b-link/deep/real.pas" \
    "$(readlink "$dir/a/second") $(readlink "$dir/a/third")"

begin "link into another file system"
if need_namespace; then
    if ! mount_tmpfs "$dir/other" 1m; then
        skip "cannot mount a tmpfs"
    else
        mkdir "$dir/src"
        printf '%s' "$old_text" >"$dir/other/real.pas"
        ln -s "$dir/other/real.pas" "$dir/src/link.pas"
        expect_written_through "$dir/src/link.pas" "$dir/other/real.pas" "$dir/src" "$dir/other"
    fi
fi

begin "dangling link: creates the file it names"
mkdir "$dir/src"
ln -s missing.pas "$dir/src/link.pas"
expect_written_through "$dir/src/link.pas" "$dir/src/missing.pas" "$dir/src"

begin "dangling link into a missing directory"
ln -s nowhere/missing.pas "$dir/link.pas"
expect_refused "$dir/link.pas"

begin "link loop"
ln -s second.pas "$dir/first.pas"
ln -s first.pas "$dir/second.pas"
expect_refused "$dir/first.pas"

begin "link to itself"
ln -s self.pas "$dir/self.pas"
expect_refused "$dir/self.pas"

begin "FIFO"
mkfifo "$dir/pipe.pas"
expect_refused "$dir/pipe.pas"

begin "link to a FIFO"
mkfifo "$dir/pipe"
ln -s pipe "$dir/link.pas"
expect_refused "$dir/link.pas"

begin "device node"
if need_root; then
    # The same device as /dev/null, made here so that nothing outside the case is at stake.
    if ! mknod "$dir/device.pas" c 1 3 2>/dev/null; then
        skip "cannot make device nodes here"
    else
        expect_refused "$dir/device.pas"
        expect_eq "the node" "character special file 1 3" \
            "$(stat -c '%F %t %T' "$dir/device.pas")"
    fi
fi

begin "directory"
mkdir -p "$dir/unit.pas/inside"
printf 'kept' >"$dir/unit.pas/inside/file"
expect_refused "$dir/unit.pas"

begin "link to a directory"
mkdir "$dir/folder"
ln -s folder "$dir/link.pas"
expect_refused "$dir/link.pas"

# Root opening a path in a sticky, world-writable folder (such as /tmp) where another user has
# planted a link to a file of root's: the kernel's protected-links rule forbids following it, and
# so does the program, whatever the system's setting says. Load and save refuse it; root's file
# stays untouched.
begin "a link planted by another user in a sticky folder, as root: refused for load and save"
if need_root; then
    mkdir -m 1777 "$dir/shared"
    mkdir -m 700 "$dir/root-only"
    printf '* * * * * root true\n' >"$dir/root-only/crontab"
    setpriv --reuid=$nobody_id --regid=$nobody_id --clear-groups \
        ln -s "$dir/root-only/crontab" "$dir/shared/unit.pas"
    before=$(snapshot "$dir")
    output=$(drive load "$dir/shared/unit.pas")
    expect_eq "the load" "box: Cannot open file $dir/shared/unit.pas." "$output"
    save_bytes "$dir/shared/unit.pas"
    expect_eq "the save" "box: Cannot create file $dir/shared/unit.pas." "$output"
    expect_eq "the folders after both" "$before" "$(snapshot "$dir")"
    # The same link of root's own is followed as before.
    rm "$dir/shared/unit.pas"
    ln -s "$dir/root-only/crontab" "$dir/shared/unit.pas"
    expect_written_through "$dir/shared/unit.pas" "$dir/root-only/crontab" "$dir/shared"
fi

finish
