#!/usr/bin/env bash
# Prints the speed and memory figures of the program's own edit control (TEditControl) beside the
# bare QPlainTextEdit window of bench_barewindow, measured in the same run, with the goals they
# are held to:
#   - open: from starting a window that holds only the editor with the file, to the window shown
#     and the process idle, and its peak resident size less that with no file, per byte;
#   - a keystroke typed into the first line, until repainted (in single20.pas a line of 20 MiB);
#   - a file of 1 GiB of source lines: open, Ctrl+End, Save.
# Files: source10.pas and source50.pas (source lines), longlines10.pas (10 MiB, five lines of
# 1 MiB), single20.pas (one line of 20 MiB of words), single20x.pas (one line of 20 MiB without
# a break opportunity, which QPlainTextEdit takes longer than ten minutes to open, so it is left
# out there), huge1g.pas (1 GiB; BS_BENCH_HUGE=0 leaves it out). Everything runs under a
# private Xvfb without a window manager (scripts/private-x.sh).
#
#   bench/run-bench-editcontrol.sh [BUILD-DIRECTORY]    (default: build; built first if needed)
#   RUNS=N bench/run-bench-editcontrol.sh               (start-up runs per case; default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
runs=${RUNS:-3}
huge=${BS_BENCH_HUGE:-1}

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 2 \
    --target bench_editcontrol bench_documents bench_barewindow bench_windowwatch >/dev/null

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

echo "Generating the files..." >&2
mkdir "$work/files"
"$build/bench/bench_documents" generate "$work/files"
files=(source10.pas source50.pas longlines10.pas single20.pas single20x.pas)
if [[ $huge != 0 ]]; then
    "$build/bench/bench_editcontrol" generate "$work/files" --huge
    files+=(huge1g.pas)
else
    "$build/bench/bench_editcontrol" generate "$work/files"
fi
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# Runs a command under the window watcher several times; prints the best map and idle times
# (milliseconds) and the median peak resident size (KiB).
watch_runs() {
    local count=$1
    shift
    for ((run = 0; run < count; run++)); do
        # A long quiet time: on a busy machine a process may get no CPU for a while, which is
        # not idleness. The time reported is when its CPU time last grew.
        "$build/bench/bench_windowwatch" --quiet 1000 --timeout 300 "$@" 2>/dev/null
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

own=("$build/bench/bench_editcontrol" window)
bare=("$build/bench/bench_barewindow")
echo "Measuring start-up and open..." >&2
read -r own_none_map own_none_idle own_none_hwm < <(watch_runs $((runs * 3)) "${own[@]}")
read -r bare_none_map bare_none_idle bare_none_hwm < <(watch_runs $((runs * 3)) "${bare[@]}")
read -r plain_none_map plain_none_idle _ \
    < <(watch_runs $((runs * 3)) "$build/bench/bench_editcontrol" plainwindow)
declare -A own_idle own_hwm bare_idle bare_hwm
for file in "${files[@]}"; do
    read -r _ own_idle[$file] own_hwm[$file] \
        < <(watch_runs "$runs" "${own[@]}" "$work/files/$file")
    case $file in
    huge1g.pas | single20x.pas) # the toolkit's widget would take many minutes
        bare_idle[$file]="-" bare_hwm[$file]="-" ;;
    single20.pas | longlines10.pas) # seconds a run: one is enough
        read -r _ bare_idle[$file] bare_hwm[$file] \
            < <(watch_runs 1 "${bare[@]}" "$work/files/$file") ;;
    *)
        read -r _ bare_idle[$file] bare_hwm[$file] \
            < <(watch_runs "$runs" "${bare[@]}" "$work/files/$file") ;;
    esac
done

echo "Measuring inside the program..." >&2
declare -A inside
measured=()
for file in "${files[@]}"; do
    case $file in
    huge1g.pas | single20x.pas) measured+=("own:$work/files/$file") ;;
    *) measured+=("$work/files/$file") ;;
    esac
done
while read -r line; do
    name=$(sed -n 's/^file=\([^ ]*\).*/\1/p' <<<"$line")
    inside[$name]=$line
done < <("$build/bench/bench_editcontrol" measure "${measured[@]}" 2>/dev/null)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
fig() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"${inside[$1]:-}"; }
per_byte() { # peak KiB, no-file KiB, size in bytes
    awk -v k="$1" -v n="$2" -v s="$3" 'BEGIN { if (k == "-") print "-"; else printf "%.2f", (k - n) * 1024 / s }'
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
qt=$(dpkg-query -W -f='${Version}' libqt6widgets6 2>/dev/null || echo "?")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' "$build/CMakeCache.txt")
echo "Brackenscribe edit control beside QPlainTextEdit, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $cpu, nproc $(nproc), $memory RAM, Linux $(uname -r), Qt $qt, $build_type build"
echo "Load average at start: $load_start; at end: $load_end"
echo
echo "Open: a window holding only the editor, from start to shown and idle with the file (own: loaded"
echo "before the window shows, as the program does; QPlainTextEdit: setPlainText once shown); best"
echo "of $runs runs (one for the bare window on lines of megabytes). Memory: peak RSS less the RSS"
echo "with no file, per file byte (median). Key: one keystroke into the first line until repainted"
echo "(median of 7; one for QPlainTextEdit in a line of 20 MiB; in single20.pas and single20x.pas the"
echo "first line is the whole file)."
printf '%-16s %9s | %9s %8s %8s | %9s %8s %9s | %6s\n' "file" "size" "own ms" "RSS/B" "key ms" \
    "plain ms" "RSS/B" "key ms" "open x"
printf '%-16s %9s | %9.1f %8s %8s | %9.1f %8s %9s | %6s\n' "(no file)" "-" "$own_none_idle" "-" \
    "-" "$bare_none_idle" "-" "-" "-"
echo "(no file: the same program with a QPlainTextEdit in place of the control is shown in"
echo " ${plain_none_map} ms, idle at ${plain_none_idle} ms; the bare window is a smaller program)"
for file in "${files[@]}"; do
    size=$(stat -c %s "$work/files/$file")
    ratio=$(awk -v o="${own_idle[$file]}" -v b="${bare_idle[$file]}" \
        'BEGIN { if (b == "-" || b <= 0) print "-"; else printf "%.3f", o / b }')
    printf '%-16s %5.0f MiB | %9s %8s %8s | %9s %8s %9s | %6s\n' "$file" \
        "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" "${own_idle[$file]}" \
        "$(per_byte "${own_hwm[$file]}" "$own_none_hwm" "$size")" "$(fig "$file" key_ms)" \
        "${bare_idle[$file]}" "$(per_byte "${bare_hwm[$file]}" "$bare_none_hwm" "$size")" \
        "$(fig "$file" plainkey_ms)" "$ratio"
done
echo
echo "Inside one process: LoadFromFile until painted (best of several), Ctrl+End from the start"
echo "until painted, SaveToFile (a new file, synced)."
printf '%-16s %9s %9s %9s\n' "file" "load ms" "Ctrl+End" "save ms"
for file in "${files[@]}"; do
    printf '%-16s %9s %9s %9s\n' "$file" "$(fig "$file" load_ms)" "$(fig "$file" end_ms)" \
        "$(fig "$file" save_ms)"
done
echo

verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
open_ratio() { awk -v o="${own_idle[$1]}" -v b="${bare_idle[$1]}" 'BEGIN { printf "%.3f", o / b }'; }
worst_memory=$(for file in source10.pas source50.pas longlines10.pas single20.pas single20x.pas; do
    per_byte "${own_hwm[$file]}" "$own_none_hwm" "$(stat -c %s "$work/files/$file")"
    echo
done | sort -n | tail -n 1)
short_key=$(fig source10.pas key_ms)
long_key=$(for file in single20.pas single20x.pas; do fig "$file" key_ms; done | sort -n | tail -n 1)
echo "Goals"
printf '  %-62s %-7s %s\n' \
    "open 10 MiB source within 0.1 x the bare window" \
    "$(verdict "$(open_ratio source10.pas) <= 0.1")" \
    "${own_idle[source10.pas]} ms against ${bare_idle[source10.pas]} ms" \
    "open 50 MiB source within 0.1 x the bare window" \
    "$(verdict "$(open_ratio source50.pas) <= 0.1")" \
    "${own_idle[source50.pas]} ms against ${bare_idle[source50.pas]} ms" \
    "peak RSS after loading - no-file RSS <= 1.5 x file size" \
    "$(verdict "$worst_memory <= 1.5")" "worst ${worst_memory} x" \
    "keystroke in a 20 MiB line (the slower) <= 2 x one in a short line" \
    "$(verdict "$long_key <= 2 * $short_key")" "$long_key ms against $short_key ms" \
    "start-up without a file no slower than with QPlainTextEdit" \
    "$(verdict "$own_none_map <= $plain_none_map")" \
    "shown in $own_none_map ms against $plain_none_map ms (the same program, either control)"
if [[ $huge != 0 ]]; then
    printf '  %-62s %-7s %s\n' "1 GiB of source lines: open, Ctrl+End, save" "figures" \
        "open ${own_idle[huge1g.pas]} ms, $(per_byte "${own_hwm[huge1g.pas]}" "$own_none_hwm" \
            "$(stat -c %s "$work/files/huge1g.pas")") B/B; Ctrl+End $(fig huge1g.pas end_ms) ms; save $(fig huge1g.pas save_ms) ms"
fi
