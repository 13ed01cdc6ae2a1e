#!/usr/bin/env bash
# A disk that stops answering: the fault shim holds the first write of a save to one folder until
# a release file appears (or for good), as a network file system that hangs does. The window must
# keep answering while the write hangs, a Save to another folder must not wait for it, a Save to
# the same file waits while the window paints, and the end of the program (closing the window,
# SIGTERM, SIGHUP, SIGINT, a lost display) waits a bounded time, then gives the write up, with
# every file whole (old text or new) and no temporary file left. Nothing here asserts a time:
# heartbeats are counted, and each end of the program must come before a generous limit.
source "$(dirname "$0")/lib.sh"

old_text=$'the text on disk\r\n'
new_text=$'the text on disk\r\nmine'
# The program gives writes 10 s at its end; a run that is still there long after that has hung.
end_limit=30

# $dir/stalled/unit.pas holding the old text, $dir/healthy beside it.
make_folders() {
    mkdir "$dir/stalled" "$dir/healthy"
    target=$dir/stalled/unit.pas
    printf '%s' "$old_text" >"$target"
    printf '%s' "$old_text" >"$work/old"
    printf '%s' "$new_text" >"$work/new"
    release=$work/release
}

# The shim's settings for a stall of the first write under $dir/stalled.
stall_env() {
    echo BS_FAULT_DIR="$dir/stalled" BS_FAULT_LOG="$work/fault.log" LD_PRELOAD="$shim" \
        BS_FAULT_CALL=write BS_FAULT_ACTION=stall BS_FAULT_RELEASE="$release"
}

# A script line that waits (in the driver) until the write hangs.
wait_for_stall_line() {
    echo "run for i in \$(seq 200); do grep -q stall '$work/fault.log' && break; sleep 0.05; done;" \
        "grep -q stall '$work/fault.log' && echo the write hangs"
}

# Starts the driver in the background with the shim, the script in $work/script, and any
# further VARIABLE=value settings; sets $pid.
start_stalled_driver() {
    env $(stall_env) "$@" "$driver" autosave "$target" <"$work/script" >"$work/out" \
        2>>"$work/stderr" &
    pid=$!
}

now_ns() { date +%s%N; }

# Waits up to $end_limit seconds for the driver to end; sets $status (or kills it and fails) and
# $ended_ms, the time from $since (the moment the end was asked for) to the end.
wait_for_end() {
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < end_limit * 10)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program was still there after $end_limit s"
        kill -9 "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    status=$?
    ended_ms=$((($(now_ns) - since) / 1000000))
}

# The script that types, lets a tick start the write that hangs, and runs the program's loop
# until something ends it.
write_serve_script() {
    printf '%s\n' "interval 100" "type mine" "wait-ticks 1" "serve" >"$work/script"
}

# Waits until the fault log says that $1 writes (1 unless given) hang.
wait_for_stall() {
    local i wanted=${1:-1}
    for i in $(seq 200); do
        (($(grep -c stall "$work/fault.log" 2>/dev/null) >= wanted)) && return 0
        sleep 0.05
    done
    fail "the writes never hung"
    return 1
}

begin "a stalled disk holds up only its own file: ticks go on, Saves elsewhere and there finish"
make_folders
output=$(env $(stall_env) timeout -k 5 "$drive_limit" "$driver" autosave "$target" \
    2>>"$work/stderr" <<EOF
interval 100
type mine
wait-ticks 1
$(wait_for_stall_line)
beats
wait-ticks 5
save $dir/healthy/other.pas
run cmp -s '$dir/healthy/other.pas' '$work/new' && echo the other folder has the text
run grep -q released '$work/fault.log' || echo the write still hangs
beats
release-after 300 $release
save $target
same
EOF
)
expect_line "$output" "the write hangs"
expect_line "$output" "the other folder has the text"
expect_line "$output" "the write still hangs"
expect_eq "ticks that came while the write hung" 2 "$(grep -c '^ticks came$' <<<"$output")"
# The Save to the file whose write hung is the last one: heartbeats came while it waited.
beats=$(grep '^beats during the save ' <<<"$output" | tail -n 1 | awk '{ print $NF }')
[[ ${beats:-0} -gt 0 ]] ||
    fail "no heartbeat while the Save waited for the hanging write: $(one_line "$output")"
expect_line "$output" "wait cursor during the save 1"
expect_line "$output" "file same"
expect_no_line "$output" "^box:"
expect_same "$target" "$work/new"
expect_entries "$dir/stalled" unit.pas
expect_entries "$dir/healthy" other.pas
echo "      (heartbeats of 10 ms while the Save waited for the write released after 300 ms: $beats)"

begin "closing with a write that hangs for good: the file named, given up in time, the file whole"
make_folders
cat >"$work/script" <<EOF
interval 100
type mine
wait-ticks 1
$(wait_for_stall_line)
end
EOF
since=$(now_ns)
start_stalled_driver
wait_for_end
output=$(cat "$work/out")
expect_line "$output" "the write hangs"
expect_line "$output" "waiting window: Waiting for $target to be written"
expect_no_line "$output" "^ended after"
[[ $status == 1 ]] || fail "exit status $status, expected 1 for writes given up"
grep -qF "gave up writing $target" "$work/stderr" || fail "no note of the write given up"
expect_same "$target" "$work/old"
expect_entries "$dir/stalled" unit.pas
echo "      (ended $ended_ms ms after the start, the window closing at once; the program allows 10 s)"

# name | signal | whether the writes are released a second after the signal | a second signal |
# files written: one (an auto-save) or two (an auto-save and a Save to another file, both held)
signal_cases=(
    "SIGTERM, the write then finishes|TERM|release||1"
    "SIGHUP, the write then finishes|HUP|release||1"
    "SIGINT, the write then finishes|INT|release||1"
    "SIGTERM, writes to two files, then both finish|TERM|release||2"
    "SIGTERM, writes to two files that hang for good|TERM|||2"
    "SIGTERM twice: given up at once|TERM||again|1"
)
for row in "${signal_cases[@]}"; do
    IFS='|' read -r name signal released again files <<<"$row"
    begin "$name"
    make_folders
    second=$dir/stalled/second.pas
    if ((files == 2)); then
        # Every write there hangs; the Save waits for its write, with the window painting, when
        # the signal comes.
        printf '%s\n' "interval 100" "type mine" "wait-ticks 1" "save $second" "serve" \
            >"$work/script"
        start_stalled_driver BS_FAULT_TIMES=0
    else
        write_serve_script
        start_stalled_driver
    fi
    wait_for_stall "$files" || {
        kill -9 "$pid"
        continue
    }
    since=$(now_ns)
    kill -"$signal" "$pid"
    if [[ -n $again ]]; then
        sleep 0.5
        kill -"$signal" "$pid"
    fi
    if [[ -n $released ]]; then
        sleep 1
        : >"$release"
    fi
    wait_for_end
    output=$(cat "$work/out")
    expect_line "$output" "serving"
    waited=("$target")
    ((files == 2)) && waited+=("$second")
    for file in "${waited[@]}"; do
        grep -qF "waiting for $file to be written" "$work/stderr" ||
            fail "$file was not named as waited for"
    done
    if [[ -n $released ]]; then
        grep -q "^waiting window: Waiting for .* to be written" <<<"$output" ||
            fail "no window named the files waited for: $(one_line "$output")"
        [[ $status == 0 ]] || fail "exit status $status, expected 0"
        expect_same "$target" "$work/new"
        if ((files == 2)); then
            expect_same "$second" "$work/new"
            expect_entries "$dir/stalled" second.pas unit.pas
        else
            expect_entries "$dir/stalled" unit.pas
        fi
    else
        [[ $status != 0 ]] || fail "exit status 0 although the writes were given up"
        expect_same "$target" "$work/old"
        expect_entries "$dir/stalled" unit.pas
    fi
    echo "      (ended $ended_ms ms after the signal)"
done

# Loads from a disk that stops answering: the first read of the file opened waits there.
# $dir/healthy/other.pas is the file the driver opens first; $dir/stalled/unit.pas the one whose
# read hangs.
load_stall_env() {
    echo BS_FAULT_DIR="$dir/stalled" BS_FAULT_LOG="$work/fault.log" LD_PRELOAD="$shim" \
        BS_FAULT_CALL=read BS_FAULT_ACTION=stall BS_FAULT_RELEASE="$release"
}

begin "a load from a stalled disk: the window goes on painting with the wait cursor, then the text comes"
make_folders
printf 'the other text' >"$dir/healthy/other.pas"
# The read is let go from the program's own event loop: were the window's thread held up in
# the read, the release could never come and the driver would run into its time limit.
printf '%s\n' "release-after 300 $release" "open $target" >"$work/script"
output=$(env $(load_stall_env) timeout -k 5 "$drive_limit" "$driver" autosave \
    "$dir/healthy/other.pas" <"$work/script" 2>>"$work/stderr")
grep -q "^read #1 stall" "$work/fault.log" 2>/dev/null || fail "the read never hung"
grep -q "released" "$work/fault.log" 2>/dev/null || fail "the read was never let go"
beats=$(grep '^beats during the open ' <<<"$output" | awk '{ print $NF }')
[[ ${beats:-0} -gt 0 ]] || fail "no heartbeat while the load hung: $(one_line "$output")"
expect_line "$output" "wait cursor during the open 1"
expect_line "$output" "text: ${#old_text} $(md5sum <"$work/old" | cut -d' ' -f1)"
expect_line "$output" "target: $target"
expect_no_line "$output" "^box:"
echo "      (heartbeats of 10 ms while the load waited for the read released after 300 ms: $beats)"

begin "SIGTERM during a load that hangs for good: the program ends, the editor's file untouched"
make_folders
printf 'the other text' >"$dir/healthy/other.pas"
printf '%s\n' "open $target" "serve" >"$work/script"
env $(load_stall_env) "$driver" autosave "$dir/healthy/other.pas" <"$work/script" >"$work/out" \
    2>>"$work/stderr" &
pid=$!
since=$(now_ns)
if wait_for_stall; then
    since=$(now_ns)
    kill -TERM "$pid"
fi
wait_for_end
output=$(cat "$work/out")
expect_line "$output" "opened"
expect_line "$output" "serving"
[[ $status == 0 ]] || fail "exit status $status, expected 0: nothing was being written"
expect_same "$target" "$work/old"
expect_entries "$dir/stalled" unit.pas
expect_entries "$dir/healthy" other.pas
echo "      (ended $ended_ms ms after the signal)"

# Without the display, the toolkit calls exit(); the program still waits for its writes.
begin "the display goes away while a write hangs: the write finishes, nothing left behind"
if ! command -v Xvfb >/dev/null; then
    skip "no Xvfb"
else
    make_folders
    mkfifo "$work/display"
    Xvfb -displayfd 4 -screen 0 800x600x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
    xvfb=$!
    if ! read -r -t 20 number <"$work/display"; then
        skip "Xvfb did not start"
        kill "$xvfb" 2>/dev/null
    else
        write_serve_script
        start_stalled_driver DISPLAY=":$number" QT_QPA_PLATFORM=xcb
        since=$(now_ns)
        if wait_for_stall; then
            kill "$xvfb"
            sleep 1
            : >"$release"
        fi
        wait_for_end
        wait "$xvfb" 2>/dev/null
        grep -qF "waiting for $target to be written" "$work/stderr" ||
            fail "the file waited for was not named: $(tail -n 5 "$work/stderr")"
        expect_same "$target" "$work/new"
        expect_entries "$dir/stalled" unit.pas
    fi
fi

finish
