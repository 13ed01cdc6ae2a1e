#!/usr/bin/env bash
# Logging off, as a desktop session does it through its session manager: the program asks "Close
# Brackenscribe" exactly once. Yes lets the logoff go on and the program ends when the session
# ends it, without a second question; No cancels the logoff and the program carries on, asking
# again at the next Exit; a logoff that may ask nothing ends the program without a question. The
# program asks the session not to start it again, since it keeps nothing to restore.
#   logoff.sh PATH-TO-brackenscribe   (BS_SESSION_MANAGER names bs_session_manager)
source "$(dirname "$0")/lib.sh"

session_manager=${BS_SESSION_MANAGER:?BS_SESSION_MANAGER names bs_session_manager}
sm_pid=""
sm_run=0
trap 'exec 7>&- 2>/dev/null; e2e_end_process "$sm_pid"; e2e_cleanup' EXIT

# Starts a session manager of its own for the next run of the editor; its commands go to fd 7,
# and what happens is in $sm_log.
start_session() {
    sm_run=$((sm_run + 1))
    sm_log=$work/session$sm_run.log
    rm -f "$work/session.in" "$work/session.address"
    mkfifo "$work/session.in"
    "$session_manager" "$work/session.address" <"$work/session.in" >"$sm_log" 2>&1 &
    sm_pid=$!
    exec 7>"$work/session.in"
    e2e_wait "the session manager to listen" test -s "$work/session.address"
    SESSION_MANAGER=$(cat "$work/session.address")
    export SESSION_MANAGER
}

end_session() {
    exec 7>&-
    e2e_end_process "$sm_pid"
    sm_pid=""
}

session_said() {
    grep -qxF -- "$1" "$sm_log"
}

expect_session() {
    e2e_wait "the session manager to see \"$1\"" session_said "$1"
}

# The question boxes the editor has shown so far, one window id a line, in $work/boxes.
note_boxes() {
    local window
    for window in $(e2e_editor_windows); do
        if [[ $(e2e_window_title "$window") == Confirm ]] && ! grep -qx "$window" "$work/boxes"; then
            echo "$window" >>"$work/boxes"
        fi
    done
}

box_count() {
    note_boxes
    grep -c . "$work/boxes" || true
}

# Starts the editor under a new session with text typed into it, so that it has unsaved changes.
start_editor() {
    : >"$work/boxes"
    start_session
    e2e_start
    e2e_wait_active "Brackenscribe"
    expect_session "registered"
    e2e_type "unsaved"
}

logoff_asks() {
    echo "logoff any" >&7
    expect_session "interact-request"
    e2e_wait_active "Confirm"
    e2e_wait_text "$e2e_window" "Close Brackenscribe"
    note_boxes
}

# Waits until the editor has ended, watching all the while for a further question.
wait_end_without_question() {
    local deadline=$((SECONDS + E2E_STEP_SECONDS))
    until e2e_editor_ended; do
        (($(box_count) <= $1)) || e2e_fail "the editor asked again as the session ended it"
        ((SECONDS < deadline)) || e2e_fail "waited ${E2E_STEP_SECONDS} s for the editor to end"
        sleep 0.1
    done
    e2e_wait_editor_end
    ((e2e_editor_status == 0)) || e2e_fail "the editor ended with status $e2e_editor_status"
}

# Auto-save stays off: these checks write nothing.
e2e_write_settings 1 16 0 5

start_editor
logoff_asks
e2e_keys Return
expect_session "save-yourself-done success=1"
expect_session "die"
wait_end_without_question 1
expect_session "restart-hint 3"
(($(box_count) == 1)) || e2e_fail "expected one question, the editor showed $(box_count)"
e2e_settings_unchanged || e2e_fail "the logoff changed the settings file"
end_session
e2e_pass "logoff asks once; Yes lets the session end the program without a second question"

start_editor
logoff_asks
e2e_keys alt+n
expect_session "interact-done cancel=1"
expect_session "shutdown-cancelled"
e2e_wait_active "Brackenscribe"
sleep 1
(($(box_count) == 1)) || e2e_fail "expected one question, the editor showed $(box_count)"
e2e_pass "No cancels the logoff and the editor carries on"
e2e_menu f e
e2e_wait_active "Confirm"
(($(box_count) == 2)) || e2e_fail "Exit after a refused logoff did not ask"
e2e_keys Escape
e2e_wait_active "Brackenscribe"
e2e_pass "after a refused logoff, Exit asks again"
e2e_end_process "$e2e_editor_pid"
e2e_editor_pid=""
end_session

start_editor
echo "logoff none" >&7
expect_session "save-yourself-done success=1"
expect_session "die"
wait_end_without_question 0
session_said "interact-request" && e2e_fail "the editor asked to interact when it may not"
e2e_pass "a logoff that may ask nothing ends the editor without a question"
