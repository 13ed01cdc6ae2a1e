#!/usr/bin/env bash
# Prints what copying and selecting cost in the program with 100 MiB selected, natively on X11 (a
# private Xvfb) and on Wayland (a private headless sway), in the same run:
#   - Ctrl+C with the whole text selected (from its end to its start, so that the caret is at the
#     start): the CPU time the process spends until it is idle again, and its resident size after;
#   - Shift+Down five times after it, each shrinking the 100 MiB selection by a line (each a new
#     selection, which the toolkit hands to the system as the primary selection): the CPU time
#     per key, and the resident size after the last.
# The file is 100 MiB of source lines (source50.pas of bench_documents, twice). No clipboard
# program asks for the text, so these are the costs of offering it. The bare QPlainTextEdit
# window (bench_barewindow) is not measured beside it: it takes minutes and gigabytes only to
# open the file.
#
#   bench/run-bench-clipboard.sh [BUILD-DIRECTORY]    (default: build; built first if needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel 2 --target brackenscribe bench_documents >/dev/null

# shellcheck source=../scripts/private-wayland.sh
source "$root/scripts/private-wayland.sh"
work=$(mktemp -d)
pid=""
cleanup() {
    private_x_end "$pid"
    private_wayland_stop
    rm -rf "$work"
}
trap cleanup EXIT

echo "Generating the file..." >&2
mkdir "$work/files"
"$build/bench/bench_documents" generate "$work/files"
cat "$work/files/source50.pas" "$work/files/source50.pas" >"$work/big100.pas"
rm -r "$work/files"

private_x_start --runtime-dir 1280x1024
x_display=$DISPLAY x_runtime=$XDG_RUNTIME_DIR
private_wayland_start 1280x1024
unset DISPLAY
ticks_per_second=$(getconf CLK_TCK)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

cpu_ms() { # user and system time of the process so far
    awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
}
rss_mib() {
    awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"
}

# Waits until the process's CPU time has not grown for a second (at most five minutes).
wait_idle() {
    local last now quiet=0 deadline=$((SECONDS + 300))
    last=$(cpu_ms "$1")
    while ((quiet < 10 && SECONDS < deadline)); do
        sleep 0.1
        now=$(cpu_ms "$1")
        if [[ $now == "$last" ]]; then
            quiet=$((quiet + 1))
        else
            quiet=0 last=$now
        fi
    done
}

# keys PLATFORM CHORD...: presses the keys as xdotool names them, one chord at a time.
keys() {
    local platform=$1 chord parts modifier args
    shift
    for chord in "$@"; do
        if [[ $platform == x11 ]]; then
            DISPLAY=$x_display xdotool key "$chord"
        else
            IFS=+ read -r -a parts <<<"$chord"
            args=()
            for modifier in "${parts[@]:0:${#parts[@]}-1}"; do args+=(-M "$modifier"); done
            args+=(-k "${parts[-1]}")
            for modifier in "${parts[@]:0:${#parts[@]}-1}"; do args+=(-m "$modifier"); done
            wtype "${args[@]}"
        fi
    done
}

shows_window() {
    if [[ $1 == x11 ]]; then
        DISPLAY=$x_display xdotool search --onlyvisible --pid "$2" >/dev/null 2>&1
    else
        swaymsg -t get_tree | grep -q "\"pid\": $2,"
    fi
}

# measure PLATFORM NAME COMMAND...: prints one line of figures.
measure() {
    local platform=$1 name=$2 window before after selected_rss copy_ms copy_rss key_ms key_rss
    shift 2
    mkdir -p "$work/run/home"
    if [[ $platform == x11 ]]; then
        (cd "$work/run" && exec env -u WAYLAND_DISPLAY DISPLAY="$x_display" XDG_RUNTIME_DIR="$x_runtime" \
            HOME="$work/run/home" QT_QPA_PLATFORM=xcb "$@") >"$work/run.log" 2>&1 &
    else
        (cd "$work/run" && exec env HOME="$work/run/home" QT_QPA_PLATFORM=wayland "$@") \
            >"$work/run.log" 2>&1 &
    fi
    pid=$!
    until shows_window "$platform" "$pid"; do
        kill -0 "$pid" 2>/dev/null || {
            echo "$name ended at start: $(tail -n 3 "$work/run.log")" >&2
            return 1
        }
        sleep 0.2
    done
    if [[ $platform == x11 ]]; then
        # No window manager: the keys go to the window that has the input focus.
        window=$(DISPLAY=$x_display xdotool search --onlyvisible --pid "$pid" | head -n 1)
        DISPLAY=$x_display xdotool windowfocus --sync "$window"
    fi
    wait_idle "$pid"
    keys "$platform" ctrl+End ctrl+shift+Home
    wait_idle "$pid"
    selected_rss=$(rss_mib "$pid")
    before=$(cpu_ms "$pid")
    keys "$platform" ctrl+c
    wait_idle "$pid"
    after=$(cpu_ms "$pid")
    copy_ms=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.0f", a - b }')
    copy_rss=$(rss_mib "$pid")
    before=$after
    for _ in 1 2 3 4 5; do
        keys "$platform" shift+Down
        wait_idle "$pid"
    done
    after=$(cpu_ms "$pid")
    key_ms=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.0f", (a - b) / 5 }')
    key_rss=$(rss_mib "$pid")
    printf '%-9s %-14s %13s %10s %10s %14s %10s\n' "$platform" "$name" "$selected_rss" "$copy_ms" "$copy_rss" "$key_ms" "$key_rss"
    private_x_end "$pid"
    pid=""
    rm -rf "$work/run"
}

cp "$build/brackenscribe" "$work/brackenscribe"
echo "Copying and selecting with 100 MiB selected, $(date -u '+%Y-%m-%d %H:%M') UTC"
echo "Machine: $(nproc) CPUs, Qt $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null), load at start: $load_start"
echo "CPU ms: the process's CPU time until idle again (10 ms ticks); RSS: its resident size (MiB)"
echo "with the text selected, and after the keys."
printf '%-9s %-14s %13s %10s %10s %14s %10s\n' platform program "selected RSS" "Ctrl+C ms" "RSS" "Shift+Down ms" "RSS"
for platform in x11 wayland; do
    measure "$platform" Brackenscribe "$work/brackenscribe" "$work/big100.pas"
done
echo "Load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
