#!/usr/bin/env bash
# Prints the speed and memory figures of Brackenscribe side by side, with the goals they are
# held to, for generated source-like files of 1, 10 and 50 MiB, a 10 MiB file with five lines
# of 1 MiB, a 10 MiB file in an 8-bit code page (its accented letters shown as placeholders), and
# files of a single line of 1 and 20 MiB without a break opportunity:
#   - start-up: from starting the real executable (a copy, with no settings file beside it) with
#     the file on its command line, to its window shown (mapped) and to the process idle, with
#     its peak resident size at that moment; beside it a bare Qt window with the same text;
#   - inside the program: reading and copying the file (the floor), QPlainTextEdit::setPlainText
#     of the text (the bare toolkit widget's floor), the Open command's load, Save, one auto-save
#     tick (the time the user interface is blocked), keystrokes.
# Everything runs under a private Xvfb without a window manager (scripts/private-x.sh).
#
#   bench/run-bench.sh [BUILD-DIRECTORY]    (default: build; built first if needed)
#   RUNS=N bench/run-bench.sh               (start-up runs per case; default 5, 15 without a file)
#   STARTUP_ONLY=1 bench/run-bench.sh       (only the start-up without a file, against the bare
#                                            window, and its goal)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
runs=${RUNS:-5}
startRuns=$((runs * 3))

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 2 \
    --target brackenscribe bench_documents bench_barewindow bench_windowwatch >/dev/null

# shellcheck source=../scripts/private-x.sh
source "$root/scripts/private-x.sh"
work=$(mktemp -d)
cleanup() {
    private_x_stop
    rm -rf "$work"
}
trap cleanup EXIT

private_x_start --runtime-dir 1280x1024
unset QT_QPA_PLATFORM

mkdir "$work/bin" "$work/files"
cp "$build/brackenscribe" "$work/bin/brackenscribe"
[[ ${STARTUP_ONLY:-0} == 1 ]] || "$build/bench/bench_documents" generate "$work/files"
files=(source1.pas source10.pas source50.pas longlines10.pas latin10.pas oneline1.pas oneline20.pas)
# QPlainTextEdit alone takes minutes on a long line without a break opportunity (over a minute
# for 1 MiB): the bare window and the widget's floor are left out for these.
is_one_line() { [[ $1 == oneline* ]]; }
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# Runs a command under the window watcher several times; prints the best map and idle times
# (milliseconds) and the median peak resident size (KiB).
watch_runs() {
    local count=$1
    shift
    for ((run = 0; run < count; run++)); do
        "$build/bench/bench_windowwatch" "$@" 2>/dev/null
    done | awk '
        { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1], NR] = kv[2] } }
        END {
            if (NR == 0) { print "- - -"; exit }
            map = v["map_ms", 1]; idle = v["idle_ms", 1]
            for (r = 2; r <= NR; r++) {
                if (v["map_ms", r] < map) map = v["map_ms", r]
                if (v["idle_ms", r] < idle) idle = v["idle_ms", r]
            }
            for (r = 1; r <= NR; r++) hwm[r] = v["hwm_kib", r]
            n = NR
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (hwm[j] < hwm[i]) { t = hwm[i]; hwm[i] = hwm[j]; hwm[j] = t }
            printf "%s %s %s\n", map, idle, hwm[int((n + 1) / 2)]
        }'
}

echo "Measuring start-up ($startRuns runs without a file, $runs with each file)..." >&2
read -r nofile_map nofile_idle nofile_hwm < <(watch_runs "$startRuns" "$work/bin/brackenscribe")
read -r bare_map bare_idle bare_hwm < <(watch_runs "$startRuns" "$build/bench/bench_barewindow")
if [[ ${STARTUP_ONLY:-0} == 1 ]]; then
    echo "Brackenscribe start-up, $(date -u '+%Y-%m-%d %H:%M UTC'); load average at start:" \
        "$load_start; at end: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "Without a file, best of $startRuns runs: shown $nofile_map ms, idle $nofile_idle ms;" \
        "bare window shown $bare_map ms, idle $bare_idle ms"
    printf '  %-62s %-7s %s\n' "start-up without a file shows the window within 1.05 x bare Qt" \
        "$(awk -v p="$nofile_map" -v b="$bare_map" 'BEGIN { print (p <= 1.05 * b) ? "met" : "MISSED" }')" \
        "$(awk -v p="$nofile_map" -v b="$bare_map" 'BEGIN { printf "%s ms against %s ms: %.2f x", p, b, p / b }')"
    exit 0
fi
declare -A start_map start_idle start_hwm bare_file_idle
for file in "${files[@]}"; do
    read -r start_map[$file] start_idle[$file] start_hwm[$file] \
        < <(watch_runs "$runs" "$work/bin/brackenscribe" "$work/files/$file")
    if is_one_line "$file"; then
        bare_file_idle[$file]="-"
    else
        read -r _ bare_file_idle[$file] _ \
            < <(watch_runs "$runs" "$build/bench/bench_barewindow" "$work/files/$file")
    fi
done

echo "Measuring inside the program..." >&2
declare -A inside
while read -r line; do
    name=$(sed -n 's/^file=\([^ ]*\).*/\1/p' <<<"$line")
    inside[$name]=$line
done < <(cd "$work/files" && "$build/bench/bench_documents" measure "${files[@]}" 2>/dev/null)
# A load the editor refuses: 1.1 GiB of lone CRs, each saved as CR LF, which exceeds the capacity
# halfway through.
echo "Measuring a refused load..." >&2
head -c $((1100 * 1024 * 1024)) /dev/zero | tr '\0' '\r' >"$work/files/returns1100.pas"
refusal=$(cd "$work/files" && "$build/bench/bench_documents" refusal returns1100.pas 2>/dev/null)
rm -f "$work/files/returns1100.pas"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# One figure of a file's inside line.
fig() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"${inside[$1]:-}"; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
qt=$(dpkg-query -W -f='${Version}' libqt6widgets6 2>/dev/null || echo "?")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' "$build/CMakeCache.txt")

echo "Brackenscribe speed and memory, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $cpu, nproc $(nproc), $memory RAM, Linux $(uname -r), Qt $qt, $build_type build"
echo "Load average at start: $load_start; at end: $load_end"
echo
echo "Start-up: the real program with the file on its command line, until its window is shown and"
echo "until the process is idle; peak RSS (VmHWM) then; best of $runs runs ($startRuns without a file)."
printf '%-16s %8s %9s %9s %14s %18s %16s\n' "file" "size" "shown ms" "idle ms" "peak RSS MiB" \
    "(RSS-no file)/size" "bare window ms"
printf '%-16s %8s %9.1f %9.1f %14.1f %18s %16.1f\n' "(no file)" "-" "$nofile_map" \
    "$nofile_idle" "$(awk -v k="$nofile_hwm" 'BEGIN { print k / 1024 }')" "-" "$bare_idle"
for file in "${files[@]}"; do
    size=$(stat -c %s "$work/files/$file")
    printf '%-16s %4.0f MiB %9.0f %9.0f %14.1f %18.2f %16s\n' "$file" \
        "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "${start_map[$file]}" \
        "${start_idle[$file]}" "$(awk -v k="${start_hwm[$file]}" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="${start_hwm[$file]}" -v n="$nofile_hwm" -v s="$size" \
            'BEGIN { print (k - n) * 1024 / s }')" \
        "$(awk -v b="${bare_file_idle[$file]}" 'BEGIN { if (b == "-") print "-"; else printf "%.0f", b }')"
done
echo "(bare window: a Qt window with only a QPlainTextEdit like the editor; with a file, the same"
echo " read, then setPlainText once shown; its time is to idle; none for the files of one line, on"
echo " which it takes minutes)"
echo
echo "Inside the program (same display). Floor: reading the file and copying it into fresh memory."
echo "setPlainText: a bare QPlainTextEdit taking the text (none for one line); Open: the Open"
echo "command's load; both until painted; best of several."
printf '%-16s %8s %8s %10s %9s %6s\n' "file" "read ms" "copy ms" "setPlain ms" "Open ms" "ratio"
for file in "${files[@]}"; do
    printf '%-16s %8s %8s %10s %9s %6s\n' "$file" "$(fig "$file" read_ms)" \
        "$(fig "$file" copy_ms)" "$(fig "$file" widget_ms)" "$(fig "$file" open_ms)" \
        "$(awk -v o="$(fig "$file" open_ms)" -v w="$(fig "$file" widget_ms)" \
            'BEGIN { if (w > 0) printf "%.2f", o / w; else print "-" }')"
done
echo
echo "Save: the Save command's write (to a new file, synced). Auto-save tick: the time the user"
echo "interface is blocked, then the write on the writer's thread. Keys in the first line (in"
echo "longlines10.pas and oneline1.pas a line of 1 MiB, in oneline20.pas one of 20 MiB): a"
echo "character typed, Backspace, Right, each until repainted, median of five."
printf '%-16s %9s %9s %10s %9s %12s %9s\n' "file" "Save ms" "tick ms" "write ms" "type ms" \
    "Backspace ms" "Right ms"
for file in "${files[@]}"; do
    printf '%-16s %9s %9s %10s %9s %12s %9s\n' "$file" "$(fig "$file" save_ms)" \
        "$(fig "$file" tick_ms)" "$(fig "$file" tickwrite_ms)" "$(fig "$file" key_ms)" \
        "$(fig "$file" backspace_ms)" "$(fig "$file" right_ms)"
done
echo

echo "Refused load: the Open command on 1.1 GiB of lone CRs (each saved as CR LF: the text passes"
echo "the capacity halfway through), from OK in the dialog to the refusal, and the longest the"
echo "window's event loop went without running meanwhile; best of two."
printf '  %s ms to the refusal; longest pause %s ms\n' \
    "$(sed -n 's/.* refused_ms=\([^ ]*\).*/\1/p' <<<"$refusal")" \
    "$(sed -n 's/.* longest_pause_ms=\([^ ]*\).*/\1/p' <<<"$refusal")"
echo

# The goals, each with the figure it is judged by.
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
tick10=$(fig source10.pas tick_ms)
open50=$(fig source50.pas open_ms)
floor50=$(fig source50.pas widget_ms)
long_idle=${start_idle[longlines10.pas]}
open_line1=$(fig oneline1.pas open_ms)
open_line20=$(fig oneline20.pas open_ms)
line_growth=$(awk -v a="$open_line1" -v b="$open_line20" 'BEGIN { printf "%.2f", (b / 20) / a }')
# The slowest of the keys in the lines of 1 MiB, with its name.
slowest_key=$(for file in longlines10.pas oneline1.pas; do
    for key in key backspace right; do
        echo "$(fig "$file" ${key}_ms) $key:$file"
    done
done | sort -g | tail -n 1)
read -r slowest_key_ms slowest_key_name <<<"$slowest_key"
start_ratio=$(awk -v p="$nofile_map" -v b="$bare_map" 'BEGIN { printf "%.2f", p / b }')
# The 50 MiB file ready (start to idle) against the start without a file and the read floor.
read50=$(fig source50.pas read_ms)
load50=$(awk -v f="${start_idle[source50.pas]}" -v n="$nofile_idle" 'BEGIN { printf "%.1f", f - n }')
rss_ratio() {
    awk -v k="${start_hwm[$1]}" -v n="$nofile_hwm" -v s="$(stat -c %s "$work/files/$1")" \
        'BEGIN { printf "%.2f\n", (k - n) * 1024 / s }'
}
worst_ratio=$(for file in source10.pas source50.pas longlines10.pas; do
    echo "$(rss_ratio "$file") $file"
done | sort -g | tail -n 1)
read -r worst_ratio worst_ratio_file <<<"$worst_ratio"
echo "Goals"
printf '  %-62s %-7s %s\n' \
    "auto-save tick on the 10 MiB text blocks at most 50 ms" "$(verdict "$tick10 <= 50")" \
    "$tick10 ms" \
    "Open of the 50 MiB file within setPlainText's floor + 10 %" \
    "$(verdict "$open50 <= 1.1 * $floor50")" "$open50 ms against $floor50 ms" \
    "10 MiB file with 1 MiB lines open (start to idle) in < 3 s" \
    "$(verdict "$long_idle < 3000")" "$long_idle ms" \
    "a line without break opportunities opens in linear time" \
    "$(verdict "$line_growth <= 2")" \
    "$open_line1 ms for 1 MiB, $open_line20 ms for 20 MiB: $line_growth x per MiB (at most 2; squared time: 20)" \
    "keys in a 1 MiB line repainted within a 60 Hz frame (16.7 ms)" \
    "$(verdict "$slowest_key_ms <= 16.7")" "slowest $slowest_key_ms ms ($slowest_key_name)" \
    "start-up without a file shows the window within 1.05 x bare Qt" \
    "$(verdict "$start_ratio <= 1.05")" \
    "$nofile_map ms against $bare_map ms: $start_ratio x" \
    "50 MiB ready (to idle) within the start + 1.5 x its read" \
    "$(verdict "$load50 <= 1.5 * $read50")" \
    "start + $load50 ms (${start_idle[source50.pas]} against $nofile_idle ms); read $read50 ms" \
    "peak RSS after loading - no-file RSS <= 4 x file size" \
    "$(verdict "$worst_ratio <= 4")" \
    "worst ${worst_ratio} x ($worst_ratio_file; of source10, source50, longlines10)"
