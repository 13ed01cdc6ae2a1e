#!/usr/bin/env bash
# A failure injected at each step of a save: the first write, a later one, the last one, the
# flush to disk, the close, the naming (the link of the file without a name, the rename). Each
# must leave the old file byte for byte (or no file), no temporary file, the error box "Stream
# write error" and the document still modified. A write that moves only part of its bytes, or is
# interrupted, is no failure: the rest must follow. Every step is tried twice: on a file system
# with files without a name, and on one without them (as the shim makes it), where the save goes
# through a hidden temporary file. The faults come from the project's preload shim, and for two
# steps also from strace.
source "$(dirname "$0")/lib.sh"

old_text=$'the text on disk before the save\r\n'
# 20,000 bytes in writes of 4,096: five writes, the last one short.
text_size=20000
chunk=4096

# Runs the Save command under one fault. $1 existing|new; then the fault: call, first hit,
# action, errno. Sets $output and leaves the text in $work/text and the old file in $work/old.
save_under_fault() {
    local target_kind=$1 call=$2 nth=$3 action=$4 error=$5
    mkdir "$dir/docs"
    target=$dir/docs/unit.pas
    if [[ $target_kind == existing ]]; then
        printf '%s' "$old_text" >"$target"
        cp "$target" "$work/old"
    fi
    text_of_size "$text_size" >"$work/text"
    output=$(BS_FAULT_CALL=$call BS_FAULT_NTH=$nth BS_FAULT_ACTION=$action \
        BS_FAULT_ERRNO=$error BS_FAULT_CHUNK=$chunk BS_FAULT_NO_TMPFILE=$no_tmpfile \
        drive_with_fault "$dir/docs" save "$target" <"$work/text")
    grep -q "^$call #$nth " "$work/fault.log" 2>/dev/null ||
        fail "the fault ($call #$nth) never came: $(cat "$work/fault.log" 2>/dev/null)"
}

expect_failed_save() {
    local target_kind=$1
    expect_line "$output" "box: Stream write error."
    expect_line "$output" "modified: 1"
    expect_line "$output" "status: Modified"
    if [[ $target_kind == existing ]]; then
        expect_same "$target" "$work/old"
        expect_entries "$dir/docs" unit.pas
    else
        expect_entries "$dir/docs"
    fi
}

expect_good_save() {
    expect_no_line "$output" "^box:"
    expect_line "$output" "modified: 0"
    expect_same "$target" "$work/text"
    expect_entries "$dir/docs" unit.pas
}

# name | call | first hit | action | errno
failing_steps=(
    "first write, disk full|write|1|fail|ENOSPC"
    "first write, I/O error|write|1|fail|EIO"
    "a later write, I/O error|write|3|fail|EIO"
    "the last write, quota|write|5|fail|EDQUOT"
    "the flush to disk|fsync|1|fail|EIO"
    "the close (a deferred write error)|close|1|fail|EIO"
)
# The steps that give the new file its name: a file without one is linked to the name of a new
# target, or to a temporary name that is renamed over an existing one; a named temporary file
# is renamed.
naming_steps() { # scheme target-kind
    if [[ $1 == unnamed ]]; then
        echo "the link, directory full|link|1|fail|ENOSPC"
        echo "the link, I/O error|link|1|fail|EIO"
        [[ $2 == new ]] && return
    fi
    echo "the rename, directory full|rename|1|fail|ENOSPC"
    echo "the rename, I/O error|rename|1|fail|EIO"
}
for scheme in unnamed named; do
no_tmpfile=$([[ $scheme == named ]] && echo 1 || echo 0)
for target_kind in existing new; do
    mapfile -t naming < <(naming_steps "$scheme" "$target_kind")
    for row in "${failing_steps[@]}" "${naming[@]}"; do
        IFS='|' read -r name call nth action error <<<"$row"
        begin "$scheme, $target_kind file: $name"
        save_under_fault "$target_kind" "$call" "$nth" "$action" "$error"
        expect_failed_save "$target_kind"
    done

    begin "$scheme, $target_kind file: a write that moves only half its bytes is followed by the rest"
    save_under_fault "$target_kind" write 2 short 0
    expect_good_save

    begin "$scheme, $target_kind file: an interrupted write is tried again"
    save_under_fault "$target_kind" write 2 fail EINTR
    expect_good_save

    # The new file is in place by then; what counts is that the failure is not passed over.
    begin "$scheme, $target_kind file: the directory cannot be synced after the rename"
    save_under_fault "$target_kind" fsync 2 fail EIO
    expect_line "$output" "box: Stream write error."
    expect_line "$output" "modified: 1"
    expect_same "$target" "$work/text"
    expect_entries "$dir/docs" unit.pas
done
done

# The same through strace's fault injection, which works on the system calls themselves rather
# than on the C library's functions.
strace_case() { # name syscall errno
    begin "strace: $1"
    strace_works || {
        skip "no strace, or it may not trace here"
        return
    }
    mkdir "$dir/docs"
    target=$dir/docs/unit.pas
    printf '%s' "$old_text" >"$target"
    cp "$target" "$work/old"
    text_of_size "$text_size" >"$work/text"
    # The byte-level save starts no toolkit, so the first such call is the save's own.
    output=$(timeout -k 5 "$drive_limit" strace -f -qq -o "$work/strace.log" \
        -e trace="$2" -e inject="$2:error=$3:when=1" \
        "$driver" write "$target" <"$work/text" 2>>"$work/stderr")
    grep -q "$3 .*(INJECTED)" "$work/strace.log" ||
        fail "strace did not inject: $(head -c 300 "$work/strace.log")"
    expect_eq "outcome" "box: Stream write error." "$output"
    expect_same "$target" "$work/old"
    expect_entries "$dir/docs" unit.pas
}
strace_case "the flush to disk fails" fsync EIO
# The save renames through the directory's descriptor; every form of the call counts.
strace_case "the rename finds the directory full" rename,renameat,renameat2 ENOSPC
strace_case "the link of the file without a name finds the directory full" link,linkat ENOSPC

finish
