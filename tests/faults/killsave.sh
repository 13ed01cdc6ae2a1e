#!/usr/bin/env bash
# kill -9 while a 50 MB text is saved, at random moments and at each exact step of the save:
# whatever moment the process dies, the file holds either the old text or the new one, whole.
# On file systems with files without a name (ext4, tmpfs), the folder then holds the file and
# nothing else, every time. Where the file system has no such files (as the shim makes it), the
# save goes through a hidden temporary file, which a killed save cannot remove: those rounds
# clear it and count it.
#
# The random moments come from a seed, printed first; FAULT_KILL_SEED=N runs the same moments
# again (the times a save takes still vary). FAULT_KILL_ROUNDS sets the rounds per file system.
source "$(dirname "$0")/lib.sh"

size=$((50 * 1024 * 1024))
rounds=${FAULT_KILL_ROUNDS:-30}
seed=${FAULT_KILL_SEED:-$(($(date +%s%N) % 32768))}
RANDOM=$seed
echo "      (seed $seed; FAULT_KILL_SEED=$seed repeats these moments)"

# The two texts, 50 MB each, in $work, and the target in $1/docs holding the first.
make_texts() { # folder
    [[ -f $work/A ]] || text_of_size "$size" "the first text of a fifty megabyte document" >"$work/A"
    [[ -f $work/B ]] || text_of_size "$size" "THE SECOND TEXT OF A FIFTY MEGABYTE DOCUMENT" >"$work/B"
    docs=$1/docs
    mkdir -p "$docs"
    target=$docs/unit.pas
    cp "$work/A" "$target"
}

# Which text the target holds: A, B, or "neither".
holds() {
    if cmp -s "$target" "$work/A"; then
        echo A
    elif cmp -s "$target" "$work/B"; then
        echo B
    else
        echo neither
    fi
}

other() { [[ $1 == A ]] && echo B || echo A; }

# Whether a process of session $1 is still there. A save may leave a helper that finishes giving
# the new file its name after the program was killed; zombies have done all they will do.
session_alive() { # session
    ps -e -o sid=,stat= | awk -v session="$1" '$1 == session && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# Waits until every process of session $1 has ended: at most 10 s, then the case fails.
wait_for_session() { # session
    local i
    for ((i = 0; i < 200; i++)); do
        session_alive "$1" || return 0
        sleep 0.05
    done
    fail "a process of the killed program's session was still there after 10 s"
}

# Runs the driver in a session of its own in the background: $pid is its process id and the
# session's.
start_in_session() { # driver arguments...
    setsid "$driver" "$@" 2>>"$work/stderr" &
    pid=$!
}

# Removes the temporary files that killed saves left, after checking that nothing else is there;
# $leftovers counts them. With unnamed files allowed, none may be there at all.
clear_leftovers() { # what-is-allowed(none|temporary)
    local name
    leftovers=0
    while IFS= read -r name; do
        if [[ $name == .unit.pas.* && $1 == temporary ]]; then
            leftovers=$((leftovers + 1))
        elif [[ $name != unit.pas ]]; then
            fail "$context: $name was left beside the file"
        fi
        [[ $name == unit.pas ]] || rm -f "$docs/$name"
    done < <(ls -A "$docs")
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# kill -9 at $rounds random moments of a save in folder $1, the whole save's time and a fifth
# more; $2 says what may be left (none|temporary), $3... are settings for the driver.
kill_at_random_moments() { # folder allowed [VARIABLE=value...]
    local folder=$1 allowed=$2
    shift 2
    make_texts "$folder"
    # How long a whole save takes here, to spread the kills over it.
    local started duration output
    started=$(now_ms)
    output=$(env "$@" timeout -k 5 "$drive_limit" "$driver" write "$target" <"$work/B" 2>>"$work/stderr")
    duration=$(($(now_ms) - started))
    expect_eq "a save without a kill" "ok" "$output"
    expect_eq "the text after a save without a kill" B "$(holds)"
    local current=B round next delay now old=0 new=0 left_total=0
    for ((round = 1; round <= rounds; round++)); do
        next=$(other "$current")
        delay=$((RANDOM % (duration + duration / 5 + 1)))
        context="round $round, killed after $delay ms"
        env "$@" setsid "$driver" write "$target" <"$work/$next" >/dev/null 2>>"$work/stderr" &
        pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        wait_for_session "$pid"
        now=$(holds)
        if [[ $now == neither ]]; then
            fail "$context: the file holds neither text"
            break
        fi
        if [[ $now == "$next" ]]; then
            new=$((new + 1))
        else
            old=$((old + 1))
        fi
        clear_leftovers "$allowed"
        ((left_total += leftovers))
        current=$now
    done
    echo "      (a save takes about $duration ms; rounds that kept the old text: $old," \
        "that had the new one: $new; temporary files left by killed saves: $left_total)"
}

# Room for the two texts in $work, the target and the new file: about 200 MB at once.
if (($(free_bytes "$scratch") < 400 * 1024 * 1024)); then
    begin "kill -9 during a 50 MB save"
    skip "less than 400 MB free in $scratch"
    finish
fi

begin "kill -9 at $rounds random moments of a 50 MB save on ext4: the old text or the new, nothing else"
if need_namespace; then
    if ! command -v mkfs.ext4 >/dev/null; then
        skip "no mkfs.ext4"
    elif ! { truncate -s 192M "$work/ext4.image" && mkfs.ext4 -q -F "$work/ext4.image" &&
        mkdir "$dir/ext4" && mount -o loop "$work/ext4.image" "$dir/ext4"; } 2>/dev/null; then
        skip "cannot mount a loop device"
    else
        kill_at_random_moments "$dir/ext4" none
        umount "$dir/ext4"
    fi
fi

begin "kill -9 at $rounds random moments of a 50 MB save on tmpfs: the old text or the new, nothing else"
if need_namespace; then
    if ! mount_tmpfs "$dir/tmpfs" 160M; then
        skip "cannot mount a tmpfs"
    else
        kill_at_random_moments "$dir/tmpfs" none
        umount "$dir/tmpfs"
    fi
fi

begin "kill -9 at $rounds random moments of a 50 MB save without files without a name: the old text or the new"
kill_at_random_moments "$dir" temporary BS_FAULT_DIR="$dir/docs" BS_FAULT_NO_TMPFILE=1 \
    LD_PRELOAD="$shim"

# The exact steps, through the fault shim: the kill comes just before or just after the call.
# A kill of the program from the link on does not stop the helper that gives the new file its
# name: the new text is in place afterwards.
# scheme | name | call | which one | action | the text expected afterwards (old or new)
steps=(
    "unnamed|before the first write|write|1|kill-before|old"
    "unnamed|after the tenth write of 1 MB|write|10|kill-after|old"
    "unnamed|before the flush to disk|fsync|1|kill-before|old"
    "unnamed|after the flush, before the file is named|fsync|1|kill-after|old"
    "unnamed|before the link to a temporary name|link|1|kill-before|new"
    "unnamed|between the link and the rename|link|1|kill-after|new"
    "unnamed|before the rename|rename|1|kill-before|new"
    "unnamed|after the rename|rename|1|kill-after|new"
    "unnamed|after the directory is synced|fsync|2|kill-after|new"
    "named|before the first write|write|1|kill-before|old"
    "named|after the tenth write of 1 MB|write|10|kill-after|old"
    "named|before the flush to disk|fsync|1|kill-before|old"
    "named|after the flush, before the rename|fsync|1|kill-after|old"
    "named|before the rename|rename|1|kill-before|old"
    "named|after the rename|rename|1|kill-after|new"
    "named|after the directory is synced|fsync|2|kill-after|new"
)
for row in "${steps[@]}"; do
    IFS='|' read -r scheme name call nth action expected <<<"$row"
    begin "kill -9 $name ($([[ $scheme == named ]] && echo "a hidden temporary file" || echo "a file without a name"))"
    context=$name
    make_texts "$dir"
    no_tmpfile=$([[ $scheme == named ]] && echo 1 || echo 0)
    BS_FAULT_DIR=$docs BS_FAULT_LOG=$work/fault.log LD_PRELOAD=$shim BS_FAULT_CALL=$call \
        BS_FAULT_NTH=$nth BS_FAULT_ACTION=$action BS_FAULT_CHUNK=$((1024 * 1024)) \
        BS_FAULT_NO_TMPFILE=$no_tmpfile \
        setsid timeout -k 5 "$drive_limit" "$driver" write "$target" <"$work/B" >"$work/out" \
        2>>"$work/stderr" &
    pid=$!
    wait "$pid" 2>/dev/null
    wait_for_session "$pid"
    grep -q "^$call #$nth $action" "$work/fault.log" 2>/dev/null ||
        fail "the kill ($call #$nth) never came"
    [[ ! -s $work/out ]] || fail "the killed save still reported: $(cat "$work/out")"
    expect_eq "the text afterwards" "$([[ $expected == old ]] && echo A || echo B)" "$(holds)"
    clear_leftovers "$([[ $scheme == named ]] && echo temporary || echo none)"
    # And the next save, after the crash, goes through.
    expect_eq "the next save" "ok" "$(drive write "$target" <"$work/B")"
    expect_eq "the text after the next save" B "$(holds)"
    rm -rf "$docs" "$work/fault.log"
done

finish
