#!/usr/bin/env bash
# Prints how long a key takes from the X server to the screen in the real program and in a bare
# QPlainTextEdit window, measured in the same run: real key presses through the X test extension,
# each timed to the first rectangle its window draws wider than a blinking caret (the damage
# extension), the median of 120 keys in milliseconds (bench_keywatch). The cases:
#   - typing in an empty text;
#   - typing at the end of 50 MiB of source lines, and at the end of 1 GiB (the program alone:
#     QPlainTextEdit cannot hold 1 GiB in this machine's memory);
#   - typing at the start of a line of 1 MiB (words and numbers, the first line of a file of
#     10 MiB);
#   - Page Down from the start of the 50 MiB text;
# each without and then with a screen reader on the bus: the accessibility bus started, a
# screen reader announced, as Orca does, so that both programs turn their accessibility on at
# start, and a listener registered for the events a screen reader follows while typing
# (screenreader.py), so that both send them. Everything runs under a private Xvfb without a window manager, with a D-Bus session bus
# of its own (scripts/private-x.sh).
#
#   bench/run-bench-keys.sh [BUILD-DIRECTORY]    (default: build; built first if needed)
#   KEYS=N bench/run-bench-keys.sh               (keys per case; default 120)
#   ROUNDS=N bench/run-bench-keys.sh             (each program started N times per case, in
#                                                 turn with the other, the keys shared out among
#                                                 them, so that a change of the machine's load
#                                                 meets both, each first in every other round;
#                                                 default 12)
#   BS_BENCH_HUGE=0 bench/run-bench-keys.sh      (leaves out the file of 1 GiB)
#   CASES="empty end50" bench/run-bench-keys.sh  (only the cases named, of: empty end50 end1g
#                                                 line1m pagedown50; default all)
#   READERS="yes" bench/run-bench-keys.sh        (only with a screen reader ("yes") or only
#                                                 without ("no"); default both)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
keys=${KEYS:-120}
rounds=${ROUNDS:-12}
huge=${BS_BENCH_HUGE:-1}
only_cases=" ${CASES:-empty end50 end1g line1m pagedown50} "
readers=" ${READERS:-no yes} "

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 2 \
    --target brackenscribe bench_documents bench_barewindow bench_keywatch >/dev/null
if [[ ! -x $build/bench/bench_keywatch ]]; then
    echo "bench_keywatch was not built: run scripts/install-deps.sh (xcb-xtest, xcb-damage)" >&2
    exit 1
fi

if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || [[ ! -x /usr/libexec/at-spi-bus-launcher ]]; then
    echo "pyatspi or the accessibility bus is missing: run scripts/install-deps.sh" >&2
    exit 1
fi

# shellcheck source=../scripts/private-x.sh
source "$root/scripts/private-x.sh"
work=$(mktemp -d)
reader_pid=""
cleanup() {
    private_x_end "$reader_pid"
    private_x_stop
    rm -rf "$work"
}
trap cleanup EXIT

private_x_start --runtime-dir --bus 1280x1024
unset QT_QPA_PLATFORM QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON

echo "Generating the files..." >&2
mkdir "$work/bin" "$work/files"
# A copy of the program with no settings file beside it: the built-in settings.
cp "$build/brackenscribe" "$work/bin/brackenscribe"
"$build/bench/bench_documents" generate "$work/files"
if [[ $huge != 0 && $only_cases == *" end1g "* ]]; then
    parts=()
    for ((k = 0; k < 20; k++)); do parts+=("$work/files/source50.pas"); done
    parts+=("$work/files/source10.pas" "$work/files/source10.pas")
    for ((k = 0; k < 4; k++)); do parts+=("$work/files/source1.pas"); done
    cat "${parts[@]}" >"$work/files/source1g.pas"
fi
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The cases: name, file (empty for none), keys pressed first, the key timed, whether the bare
# window takes it too.
cases=(
    "empty||-|a|yes"
    "end50|source50.pas|Control+End|a|yes"
    "end1g|source1g.pas|Control+End|a|no"
    "line1m|longlines10.pas|-|a|yes"
    "pagedown50|source50.pas|-|Next|yes"
)
declare -A label=(
    [empty]="typing in an empty text"
    [end50]="typing at the end of 50 MiB"
    [end1g]="typing at the end of 1 GiB"
    [line1m]="typing at the start of a 1 MiB line"
    [pagedown50]="Page Down in 50 MiB"
)
declare -A result

# One start of a program for a case: appends the times of its keys, one a line, to a file.
measure() {
    local out=$1 count=$2 program=$3 file=$4 setup=$5 key=$6 args=() line
    [[ $setup == - ]] || args+=(--setup "$setup")
    args+=(--key "$key" --count "$count" "$program")
    [[ -z $file ]] || args+=("$work/files/$file")
    if line=$("$build/bench/bench_keywatch" "${args[@]}" 2>"$work/keywatch.err"); then
        sed -n 's/.* times_ms=\([^ ]*\).*/\1/p' <<<"$line" | tr ',' '\n' >>"$out"
        # The processor time of the program's threads per key, once per start.
        sed -n 's/.* cpu_ms=\([^ ]*\).*/\1/p' <<<"$line" >>"$out.cpu"
    else
        echo "bench_keywatch failed: $(tail -n 1 "$work/keywatch.err")" >&2
    fi
}

# The median of the times in a file, "-" for none.
median() {
    if [[ ! -s $1 ]]; then
        echo "-"
        return
    fi
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        printf "%.2f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_cases() {
    local reader=$1 entry name file setup key bare round count
    for entry in "${cases[@]}"; do
        IFS='|' read -r name file setup key bare <<<"$entry"
        [[ $name != end1g || $huge != 0 ]] || continue
        [[ $only_cases == *" $name "* ]] || continue
        echo "  ${label[$name]}..." >&2
        rm -f "$work/editor.times" "$work/bare.times" "$work/editor.times.cpu" \
            "$work/bare.times.cpu"
        for ((round = 0; round < rounds; round++)); do
            count=$(((keys + round) / rounds))
            # Each program goes first in every other round, so that neither always meets the
            # machine as the other left it.
            if [[ $bare == yes ]] && ((round % 2 == 1)); then
                measure "$work/bare.times" "$count" "$build/bench/bench_barewindow" "$file" \
                    "$setup" "$key"
            fi
            measure "$work/editor.times" "$count" "$work/bin/brackenscribe" "$file" "$setup" "$key"
            if [[ $bare == yes ]] && ((round % 2 == 0)); then
                measure "$work/bare.times" "$count" "$build/bench/bench_barewindow" "$file" \
                    "$setup" "$key"
            fi
        done
        result[$name, $reader, editor]=$(median "$work/editor.times")
        result[$name, $reader, bare]=$(median "$work/bare.times")
        result[$name, $reader, editor, cpu]=$(median "$work/editor.times.cpu")
        result[$name, $reader, bare, cpu]=$(median "$work/bare.times.cpu")
    done
}

if [[ $readers == *" no "* ]]; then
    echo "Measuring without a screen reader..." >&2
    run_cases no
fi
# As a screen reader does: the accessibility bus asked for (the session bus starts it) and a
# screen reader announced; programs started from now on turn their accessibility on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
    variant:boolean:true >/dev/null
/usr/bin/python3 "$root/bench/screenreader.py" "$work/heard" </dev/null >"$work/reader.log" 2>&1 &
reader_pid=$!
sleep 1
if [[ $readers == *" yes "* ]]; then
    echo "Measuring with a screen reader on the bus..." >&2
    run_cases yes
fi
private_x_end "$reader_pid"
heard=$(cat "$work/heard" 2>/dev/null || echo 0)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
qt=$(dpkg-query -W -f='${Version}' libqt6widgets6 2>/dev/null || echo "?")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' "$build/CMakeCache.txt")

echo "Brackenscribe keys to screen, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $cpu, nproc $(nproc), $memory RAM, Linux $(uname -r), Qt $qt, $build_type build"
echo "Load average at start: $load_start; at end: $load_end"
echo
echo "Median of $keys keys in ms (each program started $rounds times per case, in turn), from the"
echo "key press sent to the first damage of the window wider than a caret; QPlainTextEdit: the"
echo "bare window bench_barewindow. With a reader: the screen reader's listener heard $heard events."
printf '| %-36s | %13s | %14s | %13s | %14s |\n' "Case" "Brackenscribe" "QPlainTextEdit" \
    "with reader" "QPlainTextEdit"
printf '|%s|%s:|%s:|%s:|%s:|\n' "--------------------------------------" "---------------" \
    "----------------" "---------------" "----------------"
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ <<<"$entry"
    [[ $name != end1g || $huge != 0 ]] || continue
    [[ $only_cases == *" $name "* ]] || continue
    printf '| %-36s | %13s | %14s | %13s | %14s |\n' "${label[$name]}" \
        "${result[$name, no, editor]:--}" "${result[$name, no, bare]:--}" \
        "${result[$name, yes, editor]:--}" "${result[$name, yes, bare]:--}"
done
echo
echo "Processor time per key in ms (all the program's threads, from the first key to the end of"
echo "the last; median of the starts): less at the mercy of the machine's load than the times above."
printf '| %-36s | %13s | %14s | %13s | %14s |\n' "Case" "Brackenscribe" "QPlainTextEdit" \
    "with reader" "QPlainTextEdit"
printf '|%s|%s:|%s:|%s:|%s:|\n' "--------------------------------------" "---------------" \
    "----------------" "---------------" "----------------"
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ <<<"$entry"
    [[ $name != end1g || $huge != 0 ]] || continue
    [[ $only_cases == *" $name "* ]] || continue
    printf '| %-36s | %13s | %14s | %13s | %14s |\n' "${label[$name]}" \
        "${result[$name, no, editor, cpu]:--}" "${result[$name, no, bare, cpu]:--}" \
        "${result[$name, yes, editor, cpu]:--}" "${result[$name, yes, bare, cpu]:--}"
done
