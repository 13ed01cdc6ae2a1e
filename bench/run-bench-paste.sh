#!/usr/bin/env bash
# Prints what pasting a large text within the editor costs, beside QPlainTextEdit in the same run:
# the editor's own text is pasted as the pieces it is made of, so that Ctrl+A Ctrl+C Ctrl+End
# Ctrl+V of 200 MiB raises the peak resident size by less than 60 MiB, and Ctrl+A Ctrl+X Ctrl+V
# of 1.9 GiB runs in constant memory (its Ctrl+C Ctrl+V is refused before anything is copied).
# QPlainTextEdit takes the 20 MiB text only (a 200 MiB one takes it minutes and gigabytes).
# Everything runs under a private Xvfb without a window manager (scripts/private-x.sh).
#
#   bench/run-bench-paste.sh [BUILD-DIRECTORY]    (default: build; built first if needed)
#   BS_BENCH_HUGE=0 bench/run-bench-paste.sh      (leaves the 1.9 GiB text out)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
huge=${BS_BENCH_HUGE:-1}

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 2 --target bench_paste >/dev/null

# shellcheck source=../scripts/private-x.sh
source "$root/scripts/private-x.sh"
trap private_x_stop EXIT
private_x_start --runtime-dir 1280x1024
unset QT_QPA_PLATFORM

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
results=$("$build/bench/bench_paste" --plain 20 2>/dev/null
    "$build/bench/bench_paste" 200 2>/dev/null
    if [[ $huge != 0 ]]; then "$build/bench/bench_paste" 1946 2>/dev/null; fi)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
qt=$(dpkg-query -W -f='${Version}' libqt6widgets6 2>/dev/null || echo "?")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[^=]*=//p' "$build/CMakeCache.txt")
echo "Pasting within the editor, beside QPlainTextEdit, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Machine: $cpu, nproc $(nproc), $memory RAM, Linux $(uname -r), Qt $qt, $build_type build"
echo "Load average at start: $load_start; at end: $load_end"
echo
echo "copy: Ctrl+A Ctrl+C Ctrl+End Ctrl+V; cut: Ctrl+A Ctrl+X Ctrl+V. Time from the first key to"
echo "the last handled; peak RSS (VmHWM) above the RSS before the keys; RSS kept after them; the"
echo "text after (plain: in characters)."
printf '%-8s %-5s %9s %9s %12s %9s %10s %8s\n' control case "size MiB" ms "peak up MiB" \
    "kept MiB" "text MiB" refused
fig() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }
while read -r line; do
    [[ $line == control=* ]] || continue
    printf '%-8s %-5s %9s %9s %12s %9s %10s %8s\n' "$(sed 's/^control=\([^ ]*\).*/\1/' <<<"$line")" \
        "$(fig "$line" case)" "$(fig "$line" size_mib)" "$(fig "$line" ms)" \
        "$(fig "$line" peak_up_mib)" "$(fig "$line" kept_mib)" "$(fig "$line" text_mib)" \
        "$(fig "$line" refused)"
done <<<"$results"
echo
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
pick() { # control case size field
    grep "^control=$1 case=$2 size_mib=$3 " <<<"$results" | head -n 1 | sed -n "s/.* $4=\([^ ]*\).*/\1/p"
}
echo "Goals"
peak=$(pick own copy 200 peak_up_mib)
printf '  %-62s %-7s %s\n' "200 MiB self-paste raises peak memory by less than 60 MiB" \
    "$(verdict "${peak:-1e9} < 60")" "${peak:-?} MiB"
if [[ $huge != 0 ]]; then
    refused=$(pick own copy 1946 refused)
    copy_peak=$(pick own copy 1946 peak_up_mib)
    cut_peak=$(pick own cut 1946 peak_up_mib)
    printf '  %-62s %-7s %s\n' "1.9 GiB copy and paste refused before anything is copied" \
        "$(verdict "\"${refused:-}\" == \"yes\" && ${copy_peak:-1e9} < 60")" \
        "refused: ${refused:-?}, peak up ${copy_peak:-?} MiB" \
        "1.9 GiB cut and paste in constant memory (peak up < 60 MiB)" \
        "$(verdict "${cut_peak:-1e9} < 60")" "${cut_peak:-?} MiB"
fi
