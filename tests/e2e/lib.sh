# shellcheck shell=bash
# Helpers for the end-to-end checks: each check is a script that sources this file, runs the real
# executable under the private X server of run-under-xvfb.sh with Openbox as window manager, and
# drives it with the helpers of drive.sh (typing, waiting, reading the screen, failure reports).
#
#   source lib.sh PATH-TO-brackenscribe
#
# Every process started here is ended by its id when the script exits.

set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
    echo "FAIL: no DISPLAY; run this under tests/e2e/run-under-xvfb.sh"
    exit 1
fi
for tool in xdotool xprop import tesseract openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; run scripts/install-deps.sh"
        exit 1
    fi
done

source "$(dirname "${BASH_SOURCE[0]}")/drive.sh"

e2e_source_executable=$1
# The scratch folder holds the copy of the executable, so its settings file lands there too.
work=$(mktemp -d /tmp/bs-e2e.XXXXXX)
e2e_editor_log="$work/editor.log"

# Other programs a check starts beside the editor, ended with it.
e2e_other_pids=()

e2e_cleanup() {
    local pid
    for pid in "${e2e_other_pids[@]}"; do
        e2e_end_process "$pid"
    done
    e2e_end_process "$e2e_editor_pid"
    private_x_stop
    rm -rf "$work"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

e2e_pass() {
    echo "PASS: $*"
}

# --- starting ----------------------------------------------------------------------------------

# Starts Openbox on the display (once) and the editor's copy in the scratch folder; arguments go
# to the editor's command line. The editor's home is a folder of its own in the scratch folder,
# so that the checks see whatever it writes there and no run sees another's. A check may start
# the editor again once the previous one has ended (e2e_end_process "$e2e_editor_pid").
e2e_start() {
    mkdir -p "$work/home" "$work/runtime"
    chmod 0700 "$work/runtime"
    cp "$e2e_source_executable" "$work/brackenscribe"

    if [[ -z $private_x_wm_pid ]]; then
        private_x_start_wm || e2e_fail "the window manager did not start"
    fi

    (cd "$work" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$work/brackenscribe" "$@") \
        >"$e2e_editor_log" 2>&1 &
    e2e_editor_pid=$!
}

# --- files -------------------------------------------------------------------------------------

# Writes the settings file beside the editor's copy:
#   e2e_write_settings TEXT-COLOUR BACKGROUND-COLOUR AUTO-SAVE(0/1) INTERVAL
e2e_write_settings() {
    printf '[Display]\r\nFont Name=MS San Serif\r\nFont Size=8\r\nFont Colour=%s\r\nBackGround Colour=%s\r\n\r\n[AutoSave]\r\nSave=%s\r\nMsec=%s\r\n' \
        "$@" >"$work/Brackenscribe.Ini"
    cp "$work/Brackenscribe.Ini" "$work/settings.written"
}

e2e_settings_unchanged() {
    cmp -s "$work/Brackenscribe.Ini" "$work/settings.written"
}

# Expected bytes are written with backslash escapes, as printf's %b reads them ('a\r\n').
# e2e_expect_file PATH EXPECTED WHAT
e2e_expect_file() {
    local path=$1 expected=$2 what=$3
    local found="  (no file)"
    if ! cmp -s "$path" <(printf '%b' "$expected"); then
        if [[ -e $path ]]; then
            found=$(od -c "$path" | sed 's/^/  /')
        fi
        e2e_fail "$what
expected bytes:
$(printf '%b' "$expected" | od -c | sed 's/^/  /')
found in $path:
$found"
    fi
}

e2e_file_equals() {
    cmp -s "$1" <(printf '%b' "$2")
}
