#!/usr/bin/env bash
# Takes the README's screenshots from the real program: installs what is missing, builds, then
# runs build/brackenscribe on a private virtual display with a light window manager (for title
# bars and the close box), drives it through the keyboard and menus as a user would, and writes
# the pictures into docs/, or into FOLDER.
#
#   bash scripts/screenshots.sh [FOLDER]
#
# SCREENSHOT_FONT_DPI=144 takes them with the fonts of a screen of that many dots per inch (and
# the windows laid out for them) instead of 96, to see how the layouts bear a large font; such
# pictures are for looking at, not for the README.
#
# The executable is copied into a scratch folder and run from there, so that it finds no
# settings file of yours (it keeps its settings beside itself) and shows the built-in defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

docs=$(realpath -m "${1:-$root/docs}")
mkdir -p "$docs"
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
editor_pid=""

stop() {
    local pid
    for pid in "$editor_pid" "$wm_pid" "$xvfb_pid"; do
        [[ -n $pid ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap 'stop; rm -rf "$work"' EXIT

fail() {
    echo "screenshots: $*" >&2
    exit 1
}

# The display: Xvfb tells its number through a pipe once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 20 display_number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$display_number"

# Nothing from the user's own configuration: the window manager's defaults, Qt's defaults.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=xcb
unset QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
if [[ -n ${SCREENSHOT_FONT_DPI:-} ]]; then
    # Larger fonts on windows of the same pixels, as a screen set to a higher resolution gives
    # them; Qt's own scaling would scale the windows with the fonts instead.
    export QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=$SCREENSHOT_FONT_DPI
fi
mkdir -p "$XDG_CONFIG_HOME"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# The id of the visible window whose title matches the pattern, waiting up to 10 seconds.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        [[ -z $editor_pid ]] || kill -0 "$editor_pid" 2>/dev/null || fail "the editor exited"
        sleep 0.1
    done
    fail "no window titled like '$1' came up"
}

# Waits up to 10 seconds until no visible window matches the pattern any more.
wait_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window titled like '$1' did not close"
}

# Saves the window with its title bar and border: the screen cut to the window manager's frame,
# so that menus and lists open over the window are in the picture too.
shoot() {
    local window=$1 file=$2 frame geometry
    # Let the last key's repaint reach the screen.
    sleep 0.6
    frame=$(xwininfo -tree -id "$window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    if [[ -z $frame ]] || xwininfo -id "$frame" | grep -q 'root window'; then
        frame=$window
    fi
    geometry=$(xwininfo -id "$frame" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {printf "%dx%d+%d+%d", w, h, x, y}')
    import -window root -crop "$geometry" +repage "$docs/$file"
    echo "wrote $docs/$file ($geometry)"
}

# Waits up to 10 seconds until the window with this id is no longer shown.
wait_unmapped() {
    for _ in $(seq 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    fail "window $1 did not close"
}

wait_editor_exit() {
    for _ in $(seq 100); do
        kill -0 "$editor_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$editor_pid" 2>/dev/null; then
        fail "the editor did not end after Yes"
    fi
    wait "$editor_pid" || true
    editor_pid=""
}

# A small Pascal unit to show.
mkdir -p "$work/src"
cp "$root/build/brackenscribe" "$work/src/brackenscribe"
cat >"$work/src/unit1.pas" <<'PAS'
unit Unit1;

interface

uses
  SysUtils, Classes;

function Greeting(const Name: string): string;
procedure ListGreetings(Names: TStrings; Target: TStrings);

implementation

function Greeting(const Name: string): string;
begin
  if Name = '' then
    Result := 'Hello!'
  else
    Result := Format('Hello, %s!', [Name]);
end;

procedure ListGreetings(Names: TStrings; Target: TStrings);
var
  I: Integer;
begin
  Target.Clear;
  for I := 0 to Names.Count - 1 do
    Target.Add(Greeting(Names[I]));
end;

end.
PAS
cd "$work/src"

# First run: open the unit through File, Open Source, change it, then the menus and dialogs.
./brackenscribe >"$work/editor.log" 2>&1 &
editor_pid=$!
main=$(find_window '^Brackenscribe$')
xdotool windowactivate --sync "$main"
xdotool key ctrl+o
open=$(find_window '^Open Source File$')
# The folder is listed by a thread of its own; the columns take their widths once it has been.
sleep 1
shoot "$open" open-dialog.png
xdotool type --delay 20 unit1.pas
xdotool key Return
main=$(find_window '^Brackenscribe - unit1\.pas$')
# A change of one's own on the last line: the status line then says "Modified".
xdotool key ctrl+End
xdotool type --delay 20 '{ reviewed }'
shoot "$main" main-window.png

xdotool key alt+f
shoot "$main" main-window-file-menu.png
xdotool key Escape Escape

xdotool key alt+o
options=$(find_window '^Options$')
shoot "$options" options-auto-save.png
xdotool key ctrl+Tab
# The font list, open: as wide as its longest name.
xdotool key alt+e alt+Down
sleep 0.5
shoot "$options" options-font-list.png
xdotool key Escape
# The preview follows each field at once: navy background, yellow text, 12 points. A colour is
# picked from its opened list.
xdotool key alt+b alt+Down
xdotool type N
xdotool key Return alt+t alt+Down
xdotool type Y
xdotool key Return alt+s ctrl+a
xdotool type 12
shoot "$options" options-display.png
# The close box leaves the dialog without storing anything.
xdotool key alt+F4
wait_gone '^Options$'

xdotool key alt+h a
about=$(find_window '^About$')
shoot "$about" about-box.png
xdotool key Return
wait_gone '^About$'

xdotool key alt+f e
confirm=$(find_window '^Confirm$')
shoot "$confirm" close-question.png
xdotool key Return
wait_editor_exit
[[ ! -e Brackenscribe.Ini ]] || fail "the run stored settings, which it should not have"

# Second run: a file named on the command line that does not exist.
./brackenscribe unit2.pas >"$work/editor.log" 2>&1 &
editor_pid=$!
box=$(find_window '^Brackenscribe$')
shoot "$box" error-box.png
xdotool key Return
wait_unmapped "$box"
main=$(find_window '^Brackenscribe$')
xdotool windowactivate --sync "$main"
xdotool key alt+f e
find_window '^Confirm$' >/dev/null
xdotool key Return
wait_editor_exit
echo "screenshots: done"
