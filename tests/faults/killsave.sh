#!/usr/bin/env bash
# kill -9 while a 50 MB text is saved, at random moments and at each exact step of the save:
# whatever moment the process dies, the file holds either the old text or the new one, whole.
# A killed save cannot remove its temporary file; the rounds clear it and count it.
source "$(dirname "$0")/lib.sh"

size=$((50 * 1024 * 1024))
rounds=${FAULT_KILL_ROUNDS:-30}

# The two texts, 50 MB each, and the target holding the first.
make_texts() {
    text_of_size "$size" "the first text of a fifty megabyte document" >"$work/A"
    text_of_size "$size" "THE SECOND TEXT OF A FIFTY MEGABYTE DOCUMENT" >"$work/B"
    mkdir "$dir/docs"
    target=$dir/docs/unit.pas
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

# Removes the temporary files that killed saves left, after checking that nothing else is there.
clear_leftovers() {
    local name
    leftovers=0
    while IFS= read -r name; do
        if [[ $name == .unit.pas.* ]]; then
            rm -f "$dir/docs/$name"
            leftovers=$((leftovers + 1))
        elif [[ $name != unit.pas ]]; then
            fail "unexpected file $name after a killed save"
            rm -f "$dir/docs/$name"
        fi
    done < <(ls -A "$dir/docs")
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Two texts, the target and a temporary file: about 200 MB at once.
if (($(free_bytes "$scratch") < 400 * 1024 * 1024)); then
    begin "kill -9 during a 50 MB save"
    skip "less than 400 MB free in $scratch"
    finish
fi

begin "kill -9 at $rounds random moments of a 50 MB save"
make_texts
# How long a whole save takes here, to spread the kills over it.
started=$(now_ms)
output=$(drive write "$target" <"$work/B")
duration=$(($(now_ms) - started))
expect_eq "a save without a kill" "ok" "$output"
expect_eq "the text after a save without a kill" B "$(holds)"
current=B
declare -A seen=([old]=0 [new]=0)
left_total=0
for ((round = 1; round <= rounds; round++)); do
    next=$(other "$current")
    delay=$((RANDOM % (duration + duration / 5 + 1)))
    "$driver" write "$target" <"$work/$next" >/dev/null 2>>"$work/stderr" &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    now=$(holds)
    if [[ $now == neither ]]; then
        fail "round $round, killed after $delay ms: the file holds neither text"
        break
    fi
    if [[ $now == "$next" ]]; then
        seen[new]=$((seen[new] + 1))
    else
        seen[old]=$((seen[old] + 1))
    fi
    clear_leftovers
    ((left_total += leftovers))
    current=$now
done
echo "      (a save takes about $duration ms; rounds that kept the old text: ${seen[old]:-0}," \
    "that had the new one: ${seen[new]:-0}; temporary files left by killed saves: $left_total)"

# The exact steps, through the fault shim: the kill comes just before or just after the call.
# name | call | which one | action | the text expected afterwards (old or new)
steps=(
    "before the first write|write|1|kill-before|old"
    "after the tenth write of 1 MB|write|10|kill-after|old"
    "before the flush to disk|fsync|1|kill-before|old"
    "after the flush, before the rename|fsync|1|kill-after|old"
    "before the rename|rename|1|kill-before|old"
    "after the rename|rename|1|kill-after|new"
    "after the directory is synced|fsync|2|kill-after|new"
)
for row in "${steps[@]}"; do
    IFS='|' read -r name call nth action expected <<<"$row"
    begin "kill -9 $name"
    make_texts
    output=$(BS_FAULT_CALL=$call BS_FAULT_NTH=$nth BS_FAULT_ACTION=$action \
        BS_FAULT_CHUNK=$((1024 * 1024)) drive_with_fault "$dir/docs" write "$target" <"$work/B")
    grep -q "^$call #$nth $action" "$work/fault.log" 2>/dev/null ||
        fail "the kill ($call #$nth) never came"
    [[ -z $output ]] || fail "the killed save still reported: $output"
    expect_eq "the text afterwards" "$([[ $expected == old ]] && echo A || echo B)" "$(holds)"
    clear_leftovers
    # And the next save, after the crash, goes through.
    expect_eq "the next save" "ok" "$(drive write "$target" <"$work/B")"
    expect_eq "the text after the next save" B "$(holds)"
    rm -f "$work/A" "$work/B"
done

finish
