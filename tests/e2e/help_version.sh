#!/usr/bin/env bash
# "--help" and "--version" as the first argument print the usage or the name and version on
# standard output and end with status 0, with no display at all and no window; the program writes
# nothing else. A text that cannot be written is a failure. (A file of either name is loaded as
# any other: command_line.sh.)
#   help_version.sh PATH-TO-brackenscribe VERSION
set -euo pipefail

executable=$1
version=$2
work=$(mktemp -d /tmp/bs-help.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A copy of its own, so that a settings file written beside it would show.
cp "$executable" "$work/brackenscribe"
mkdir "$work/home" "$work/run"

fail() {
    echo "FAIL: $*"
    exit 1
}

# run_without_display OUT ERR ARGUMENT...: the program with no display of any kind; its status.
run_without_display() {
    local out=$1 err=$2 status=0
    shift 2
    (cd "$work/run" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        timeout 20 "$work/brackenscribe" "$@") >"$out" 2>"$err" || status=$?
    echo "$status"
}

check() {
    local expected=$1 shown status
    shift
    shown=$(printf '"%s" ' "$@")
    status=$(run_without_display "$work/out" "$work/err" "$@")
    [[ $status == 0 ]] || fail "$shown ended with status $status; stderr: $(cat "$work/err")"
    [[ ! -s $work/err ]] || fail "$shown wrote to standard error: $(cat "$work/err")"
    cmp -s "$work/out" <(printf '%b' "$expected") ||
        fail "$shown printed:
$(cat "$work/out")
expected:
$(printf '%b' "$expected")"
    echo "PASS: $shown printed the expected text and ended with status 0 without a display"
}

check "Brackenscribe $version\n" --version
check "Brackenscribe $version\n" "" --version later-ones-ignored

status=$(run_without_display "$work/out" "$work/err" --help)
[[ $status == 0 ]] || fail "--help ended with status $status; stderr: $(cat "$work/err")"
[[ ! -s $work/err ]] || fail "--help wrote to standard error: $(cat "$work/err")"
[[ $(head -n 1 "$work/out") == "Usage: brackenscribe [FILE]" ]] ||
    fail "--help printed no usage line: $(cat "$work/out")"
grep -q -- '--version' "$work/out" || fail "--help does not name --version: $(cat "$work/out")"
mv "$work/out" "$work/usage"
status=$(run_without_display "$work/out" "$work/err" "" --help x.pas)
if [[ $status != 0 ]] || ! cmp -s "$work/out" "$work/usage"; then
    fail "after an empty argument, --help ended with status $status and printed: $(cat "$work/out")"
fi
echo "PASS: --help printed the usage and ended with status 0 without a display, also after an empty argument"

# Standard output full: the text did not get out, which must not pass for success.
status=0
(cd "$work/run" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$work/home" timeout 20 "$work/brackenscribe" --version) >/dev/full 2>"$work/err" ||
    status=$?
((status != 0)) || fail "--version into a full standard output ended with status 0"
[[ -s $work/err ]] || fail "--version into a full standard output said nothing on standard error"
echo "PASS: --version into a full standard output failed with status $status and said why"

leftovers=$(cd "$work" && find . -mindepth 1 -newer brackenscribe ! -name out ! -name err \
    ! -name usage ! -path ./home ! -path ./run)
[[ -z $leftovers ]] || fail "the program wrote files: $leftovers"
echo "PASS: nothing was written but standard output"
