#!/bin/bash
# Runs as root inside the clean Debian 12 root that clean-system.sh makes: installs the package
# with apt-get as a user would, starts the installed program on a private Xvfb with a file, opens
# another through its File menu, validates the installed desktop entry and metainfo, reads the
# manual page with man, then purges the package and looks for anything of it that is left.
#   in-root.sh DEB
# private-x.sh lies beside this script; the logs are written there too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$1
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
id=org.brackenscribe.Brackenscribe
user=tester
home=/home/$user
editor_log=$here/editor.log
program_pid=""
step_seconds=60

fail() {
    echo "FAIL: $*"
    if [[ -s $editor_log ]]; then
        echo "--- the program's output"
        tail -n 20 "$editor_log"
    fi
    exit 1
}

pass() {
    echo "PASS: $*"
}

cleanup() {
    if [[ -n $program_pid ]]; then
        private_x_end "$program_pid"
    fi
    private_x_stop
}

# apt-get with its output kept in a log, shown when it fails.
apt_get() {
    local log=$here/apt.log
    if ! apt-get -y -q "$@" >"$log" 2>&1; then
        tail -n 30 "$log"
        fail "apt-get $* failed"
    fi
}

echo "--- installing $(basename "$deb") with apt-get"
apt_get update
# No Recommends: what the program needs must come through its Depends alone.
apt_get install --no-install-recommends "$deb"
dpkg-query -W -f='${Status}' brackenscribe | grep -q 'install ok installed' ||
    fail "the package is not installed after apt-get install"
# Its files and folders; dpkg lists the root as "/.".
mapfile -t package_paths < <(dpkg -L brackenscribe | grep -vx '/\.')
((${#package_paths[@]} > 0)) || fail "dpkg lists no files of the package"

# Before the tools below bring libraries of their own: the program, the toolkit's X11 platform
# plugin (in libqt6gui6) and the CUPS library that it loads when it prints must all find theirs.
shopt -s nullglob
loaded=(/usr/bin/brackenscribe /usr/lib/*/qt6/plugins/platforms/libqxcb.so /usr/lib/*/libcups.so.2)
shopt -u nullglob
((${#loaded[@]} == 3)) || fail "missing after the install: the program, libqxcb.so or libcups.so.2 (found: ${loaded[*]})"
for binary in "${loaded[@]}"; do
    missing=$(ldd "$binary" | grep 'not found' || true)
    [[ -z $missing ]] || fail "$binary lacks libraries:
$missing"
done
pass "the package installs with its own Depends, and the program, the X11 plugin and libcups find every library"

echo "--- installing the tools of the check"
apt_get install --no-install-recommends xvfb xdotool xclip desktop-file-utils appstream man-db
# shellcheck source=SCRIPTDIR/../../scripts/private-x.sh
source "$here/private-x.sh"
trap cleanup EXIT

useradd --create-home --shell /bin/bash "$user"
printf 'unit First;\ninterface\nend.\n' >"$home/first.pas"
printf 'unit Second;\nimplementation\nend.\n' >"$home/second.pas"
chown "$user:" "$home"/*.pas
runtime=/tmp/runtime-$user
install -d -m 0700 -o "$user" -g "$user" "$runtime"

echo "--- starting the installed program as $user"
private_x_start 1024x768 || fail "Xvfb did not start"
(cd "$home" && exec setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" brackenscribe "$home/first.pas") \
    >"$editor_log" 2>&1 &
program_pid=$!

# wait_for WHAT COMMAND [ARG...]: polls until COMMAND succeeds.
wait_for() {
    local what=$1 deadline=$((SECONDS + step_seconds))
    shift
    until "$@"; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for $what"
        ((SECONDS < deadline)) || fail "waited $step_seconds s for $what"
        sleep 0.2
    done
}

# The program's mapped window with exactly this title, left in $window.
window_titled() {
    local candidate
    window=""
    for candidate in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
        if [[ $(xdotool getwindowname "$candidate" 2>/dev/null) == "$1" ]]; then
            window=$candidate
            return 0
        fi
    done
    return 1
}

# Selects the editor's whole text and copies it; true when the clipboard then holds TEXT (line
# ends compared without their CRs, since the editor holds CR LF).
copies_text() {
    xdotool key --clearmodifiers ctrl+a ctrl+c
    sleep 0.2
    [[ $(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r') == "$1" ]]
}

wait_for "the window \"Brackenscribe\"" window_titled "Brackenscribe"
main=$window
eval "$(xdotool getwindowgeometry --shell "$main")"
((WIDTH >= 400 && HEIGHT >= 300)) || fail "the main window is only ${WIDTH}x$HEIGHT"
# There is no window manager: the window is given the keyboard directly.
xdotool windowfocus --sync "$main"
wait_for "the editor to hold the text of first.pas" copies_text $'unit First;\ninterface\nend.'
pass "the installed program shows its window \"Brackenscribe\" with first.pas from the command line loaded"

xdotool key --clearmodifiers ctrl+o
wait_for "the dialog \"Open Source File\"" window_titled "Open Source File"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$home/second.pas"
xdotool key --clearmodifiers Return
wait_for "the title \"Brackenscribe - second.pas\"" window_titled "Brackenscribe - second.pas"
xdotool windowfocus --sync "$window"
wait_for "the editor to hold the text of second.pas" copies_text $'unit Second;\nimplementation\nend.'
pass "File, Open Source loads second.pas and the title reads \"Brackenscribe - second.pas\""

# Starting and opening write nothing: no settings file beside the program or in the home.
[[ ! -e /usr/bin/Brackenscribe.Ini && ! -e $home/.config/brackenscribe ]] ||
    fail "the program wrote a settings file without OK in the Options dialog"

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "SIGTERM ended the program with status $status, not 0"
pass "SIGTERM ends the program with status 0"
private_x_stop

echo "--- validating the installed files"
desktop-file-validate "/usr/share/applications/$id.desktop" ||
    fail "desktop-file-validate rejects the installed desktop entry"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejects the installed metainfo"
pass "the installed desktop entry and metainfo validate"

# As the user reads it (who, unlike root, leaves no formatted copy in man-db's cache).
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 MANWIDTH=80 "$@"
}
page=$(as_user man -w brackenscribe 2>&1) || fail "man brackenscribe finds no page: $page"
[[ $page == /usr/share/man/man1/brackenscribe.1.gz ]] || fail "man brackenscribe finds $page"
text=$(as_user man -P cat brackenscribe 2>&1) || fail "man brackenscribe fails: $text"
grep -q '^ *brackenscribe \[FILE\]$' <<<"$text" || fail "man brackenscribe shows no synopsis:
$text"
whatis=$(as_user whatis brackenscribe 2>&1) || fail "whatis brackenscribe finds nothing: $whatis"
pass "man brackenscribe shows the page ($page); whatis: $whatis"

echo "--- purging the package"
apt_get purge brackenscribe
if dpkg-query -W -f='${Status}' brackenscribe 2>/dev/null | grep -q 'installed'; then
    fail "dpkg still knows the package: $(dpkg-query -W -f='${Status}' brackenscribe)"
fi
left=()
for path in "${package_paths[@]}"; do
    if [[ -d $path && ! -L $path ]]; then
        # A folder may stay when another package has it too.
        dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path/")
    elif [[ -e $path || -L $path ]]; then
        left+=("$path")
    fi
done
((${#left[@]} == 0)) || fail "the purge left files of the package: ${left[*]}"
# Nor anything else named after it, nor a mention in the system's text files (the desktop
# entries' cache included); dpkg's backups of its own state (status-old and the like) may name
# it. (The manual pages' index keeps its entry until man-db's daily job: its trigger on a removal
# leaves stale entries alone.)
named=$(find / -xdev -path "$here" -prune -o -iname '*brackenscribe*' -print)
[[ -z $named ]] || fail "files named after the program are left: $named"
mentions=$(grep -rIl -i brackenscribe /etc /usr /var/lib /var/cache 2>/dev/null |
    grep -v '^/var/lib/dpkg/[^/]*-old$' || true)
[[ -z $mentions ]] || fail "files still mention the program: $mentions"
pass "apt-get purge removes every file of the package and leaves no trace of it"
