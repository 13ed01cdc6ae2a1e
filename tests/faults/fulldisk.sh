#!/usr/bin/env bash
# Save on a full disk: a tiny tmpfs, texts just over its free space, a file that exists and one
# that does not, and writes in small pieces so that the failure comes at the last one. The old
# file must stay byte for byte, no temporary file may be left, the error box must say
# "Stream write error" and the document must stay modified.
source "$(dirname "$0")/lib.sh"

old_text=$'the text on disk before the save\r\nsecond line\r\n'

# $1 "existing" or "new"; $2 how far over the free space the text goes, in bytes; $3 the size of
# each write in bytes, or 0 for the program's own.
full_disk_case() {
    local target_kind=$1 over=$2 chunk=$3
    begin "full disk: $target_kind file, free space + $over bytes, writes of ${chunk/#0/any} bytes"
    need_namespace || return
    mount_tmpfs "$dir/disk" 128k || {
        skip "cannot mount a tmpfs"
        return
    }
    local target=$dir/disk/unit.pas
    if [[ $target_kind == existing ]]; then
        printf '%s' "$old_text" >"$target"
        cp "$target" "$work/old"
    fi
    local size=$(($(free_bytes "$dir/disk") + over))
    text_of_size "$size" >"$work/text"

    local output
    if ((chunk > 0)); then
        output=$(BS_FAULT_CHUNK=$chunk BS_FAULT_CALL=none drive_with_fault "$dir/disk" \
            save "$target" <"$work/text")
    else
        output=$(drive save "$target" <"$work/text")
    fi
    if ((chunk > 0)); then
        grep -q "cut to the chunk size" "$work/fault.log" 2>/dev/null ||
            fail "the writes were not cut to $chunk bytes"
    fi
    expect_line "$output" "box: Stream write error."
    expect_line "$output" "modified: 1"
    expect_line "$output" "status: Modified"
    expect_line "$output" "target: $target"
    if [[ $target_kind == existing ]]; then
        expect_same "$target" "$work/old"
        expect_entries "$dir/disk" unit.pas
    else
        expect_entries "$dir/disk"
    fi
}

for target_kind in existing new; do
    for over in 1 4096 200000; do
        full_disk_case "$target_kind" "$over" 0
    done
    # Small writes: the program's write loop goes round many times and the last one fails.
    full_disk_case "$target_kind" 1 1000
    full_disk_case "$target_kind" 1 4096
done

# A limit on the size of files a process may write (ulimit -f) works like a quota, except that
# by default the kernel kills the process that goes over it, and with it the unsaved text.
for target_kind in existing new; do
    begin "file size limit below the text, $target_kind file: reported, and the program lives on"
    mkdir "$dir/docs"
    target=$dir/docs/unit.pas
    if [[ $target_kind == existing ]]; then
        printf '%s' "$old_text" >"$target"
        cp "$target" "$work/old"
    fi
    text_of_size 100000 >"$work/text"
    output=$(prlimit --fsize=65536 "$driver" save "$target" <"$work/text" 2>>"$work/stderr")
    expect_line "$output" "box: Stream write error."
    expect_line "$output" "modified: 1"
    if [[ $target_kind == existing ]]; then
        expect_same "$target" "$work/old"
        expect_entries "$dir/docs" unit.pas
    else
        expect_entries "$dir/docs"
    fi
done

# The check that the disk has room must not count blocks that this process may not use. Blocks
# an ext4 file system reserves go to the user named by resuid (and to CAP_SYS_RESOURCE) only;
# here they are reserved for another user and the capability is dropped, so root cannot use
# them. The directory is immutable, which makes the save write the file in place.
begin "full disk: in place on ext4 whose free blocks are reserved for another user"
if need_namespace; then
    if ! command -v mkfs.ext4 >/dev/null; then
        skip "no mkfs.ext4"
    elif ! { truncate -s 8M "$work/image" && mkfs.ext4 -q -F -m 25 "$work/image" &&
        mkdir "$dir/disk" && mount -o loop,resuid=12345 "$work/image" "$dir/disk"; } 2>/dev/null
    then
        skip "cannot mount a loop device"
    else
        mkdir "$dir/disk/locked"
        head -c 100000 /dev/urandom >"$dir/disk/locked/unit.pas"
        cp "$dir/disk/locked/unit.pas" "$work/old"
        dd if=/dev/zero of="$dir/disk/filler" bs=64k 2>/dev/null
        chattr +i "$dir/disk/locked"
        text_of_size 500000 >"$work/text"
        output=$(timeout -k 5 "$drive_limit" setpriv --bounding-set -sys_resource \
            "$driver" write "$dir/disk/locked/unit.pas" <"$work/text" 2>>"$work/stderr")
        expect_eq "outcome" "box: Stream write error." "$output"
        expect_same "$dir/disk/locked/unit.pas" "$work/old"
        chattr -i "$dir/disk/locked"
        expect_entries "$dir/disk/locked" unit.pas
        umount "$dir/disk"
    fi
fi

finish
