#!/usr/bin/env bash
# One error box per failed auto-save: the file opened through File > Open Source lies on a small
# file system that is full, with a settings file that asks for a tick every second. The first
# failing tick shows one box "Stream write error."; the ticks while it is open, and the ticks that
# fail again after it is closed, show none. Once there is room again, a tick writes the editor's
# text; when the disk is full again and the text changes, one new box comes.
#   autosave_failure.sh PATH-TO-brackenscribe
#
# The small file system is a tmpfs mounted in a private mount namespace, so that no mount
# outlives the check; it needs root, otherwise the check is skipped.
if [[ -z ${BS_E2E_NAMESPACE:-} ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "SKIP: needs root to mount a small file system"
        exit 77
    fi
    if ! unshare -m --propagation private true 2>/dev/null; then
        # As in a chroot whose root is no mount of its own: no propagation can be set on "/".
        echo "SKIP: no private mount namespace here (unshare -m; in a chroot, its root must be a mount point)"
        exit 77
    fi
    BS_E2E_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

disk=$work/disk
mkdir "$disk"
mount -t tmpfs -o size=64k,mode=755 tmpfs "$disk" || e2e_fail "cannot mount a tmpfs on $disk"
trap 'umount -l "$disk" 2>/dev/null; e2e_cleanup' EXIT

# Takes every free block with a filler file, so that writing any further byte fails with ENOSPC
# (a tmpfs still has inodes to give: the new file is made, and writing it fails).
fill_disk() {
    head -c 1M /dev/zero >"$disk/filler" 2>/dev/null || true
    [[ $(stat -f -c '%a' "$disk") -eq 0 ]] || e2e_fail "the disk still has room after filling it"
}

free_disk() {
    : >"$disk/filler"
}

# The error boxes of the editor: the main window's title names the file, a box's is bare.
error_boxes() {
    local window
    for window in $(e2e_editor_windows); do
        if [[ $(e2e_window_title "$window") == Brackenscribe ]]; then
            echo "$window"
        fi
    done
}

any_error_box() {
    [[ -n $(error_boxes) ]]
}

# Waits for a new box, which must come alone, and leaves its id in box.
wait_for_box() {
    e2e_wait "an error box for the failed auto-save" any_error_box
    box=$(error_boxes)
    [[ $box != *$'\n'* ]] || e2e_fail "more than one error box came at once: ${box//$'\n'/ }"
    e2e_wait_text "$box" "Stream write error."
}

# Polls the boxes for SECONDS: nothing but the box given (or none) may be shown meanwhile.
# Negative by nature: the ticks while a box is open do nothing that could be counted instead.
expect_only_box_for() {
    local until=$((SECONDS + $1)) shown=$2 what=$3 boxes
    while ((SECONDS < until)); do
        boxes=$(error_boxes)
        [[ $boxes == "$shown" ]] || e2e_fail "$what: error boxes [${boxes//$'\n'/ }] instead of [$shown]"
        sleep 0.1
    done
}

# A tick's write leaves nothing on the disk when it fails (the new text goes into a file without
# a name), so the editor runs with the fault shim, which only notes each write it makes to the
# disk's folder. Waits until COUNT more writes were tried, failing as soon as a box shows.
writes_tried() {
    grep -c '^write #[0-9]* note' "$work/writes.log" 2>/dev/null || echo 0
}

expect_silent_retries() {
    local count=$1 before tried=0 deadline=$((SECONDS + E2E_STEP_SECONDS))
    before=$(writes_tried)
    while ((tried < count)); do
        [[ -z $(error_boxes) ]] ||
            e2e_fail "a new error box came for a tick that failed again ($tried writes tried before it)"
        tried=$(($(writes_tried) - before))
        kill -0 "$e2e_editor_pid" 2>/dev/null || e2e_fail "the editor ended while ticks failed"
        ((SECONDS < deadline)) ||
            e2e_fail "waited ${E2E_STEP_SECONDS} s for ticks to try the write again ($tried of $count seen)"
        sleep 0.1
    done
}

only_the_files_left() {
    [[ $(find "$disk" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ') == "a.pas filler " ]]
}

e2e_write_settings 1 16 1 1
printf 'unit A;\nend.\n' >"$disk/a.pas"
on_disk='unit A;\nend.\n'
[[ -n ${FAULT_SHIM:-} && -f $FAULT_SHIM ]] || e2e_fail "FAULT_SHIM names no fault shim library"
LD_PRELOAD=$FAULT_SHIM BS_FAULT_DIR=$disk BS_FAULT_LOG=$work/writes.log BS_FAULT_CALL=write \
    BS_FAULT_ACTION=note BS_FAULT_TIMES=0 e2e_start
e2e_wait_active "Brackenscribe"
e2e_keys ctrl+o
e2e_choose_file "Open Source File" "$disk/a.pas"
e2e_wait_active "Brackenscribe - a.pas"
e2e_keys ctrl+End

# One key, so that a box that comes at once takes no keys meant for the editor.
fill_disk
e2e_type "x"
wait_for_box
e2e_expect_file "$disk/a.pas" "$on_disk" "the file is unchanged after the failed write"
e2e_pass "a failed auto-save on a full disk shows an error box \"Stream write error.\""

expect_only_box_for 3 "$box" "while the box was open"
e2e_keys Return
e2e_wait "the box to close" e2e_dialog_gone Brackenscribe
e2e_wait_active "Brackenscribe - a.pas"
e2e_pass "the ticks while the box was open showed no other box"

expect_silent_retries 3
e2e_wait "no temporary file to be left on the disk" only_the_files_left
e2e_expect_file "$disk/a.pas" "$on_disk" "the file is unchanged after the writes tried again"
e2e_pass "the ticks after the box was closed tried again without a box"

free_disk
e2e_wait "a tick to write the text once there is room" \
    e2e_file_equals "$disk/a.pas" 'unit A;\r\nend.\r\nx'
[[ -z $(error_boxes) ]] || e2e_fail "an error box came although the write succeeded"
e2e_pass "once there is room, a tick writes the editor's text"

fill_disk
e2e_wait_active "Brackenscribe - a.pas"
e2e_type "y"
wait_for_box
expect_only_box_for 2 "$box" "after the disk was full again"
e2e_expect_file "$disk/a.pas" 'unit A;\r\nend.\r\nx' "the file keeps the text last written"
e2e_keys Return
e2e_wait "the box to close" e2e_dialog_gone Brackenscribe
e2e_pass "after a write that succeeded, the next failure shows one new box"
