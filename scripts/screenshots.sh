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
# The windows are found, waited for and driven with the helpers of the end-to-end checks, which
# also say what was on the screen when something does not come up.
# shellcheck source=SCRIPTDIR/../tests/e2e/drive.sh
source "$root/tests/e2e/drive.sh"
work=$(mktemp -d)
e2e_editor_log="$work/editor.log"
trap 'e2e_end_process "$e2e_editor_pid"; private_x_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# Nothing from the user's own configuration: Qt's defaults.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=xcb
unset QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
if [[ -n ${SCREENSHOT_FONT_DPI:-} ]]; then
    # Larger fonts on windows of the same pixels, as a screen set to a higher resolution gives
    # them; Qt's own scaling would scale the windows with the fonts instead.
    export QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=$SCREENSHOT_FONT_DPI
fi
mkdir -p "$XDG_CONFIG_HOME"
# A window manager for title bars and the close box, and a session bus as a desktop has.
private_x_start --wm --runtime-dir --bus 1024x768 || e2e_fail "the private X session did not start"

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
./brackenscribe >"$e2e_editor_log" 2>&1 &
e2e_editor_pid=$!
e2e_wait_active "Brackenscribe"
e2e_keys ctrl+o
e2e_wait_active "Open Source File"
# The folder is listed by a thread of its own; the columns take their widths once it has been.
sleep 1
shoot "$e2e_window" open-dialog.png
e2e_choose_file "Open Source File" unit1.pas
e2e_wait_active "Brackenscribe - unit1.pas"
main=$e2e_window
# A change of one's own on the last line: the status line then says "Modified".
e2e_keys ctrl+End
e2e_type '{ reviewed }'
shoot "$main" main-window.png

e2e_keys_to_popup alt+f
shoot "$main" main-window-file-menu.png
e2e_keys_closing_popup Escape
e2e_keys Escape

e2e_keys alt+o
e2e_wait_active "Options"
options=$e2e_window
shoot "$options" options-auto-save.png
e2e_keys ctrl+Tab
# The font list, open: as wide as its longest name.
e2e_keys alt+e
e2e_keys_to_popup alt+Down
shoot "$options" options-font-list.png
e2e_keys_closing_popup Escape
# The preview follows each field at once: navy background, yellow text, 12 points. A colour is
# picked from its opened list.
e2e_keys alt+b
e2e_keys_to_popup alt+Down
e2e_type N
e2e_keys_closing_popup Return
e2e_keys alt+t
e2e_keys_to_popup alt+Down
e2e_type Y
e2e_keys_closing_popup Return
e2e_keys alt+s ctrl+a
e2e_type 12
shoot "$options" options-display.png
# The close box leaves the dialog without storing anything.
e2e_keys alt+F4
e2e_wait "the Options dialog to close" e2e_dialog_gone "Options"

e2e_wait_active "Brackenscribe - unit1.pas"
e2e_menu h a
e2e_wait_active "About"
shoot "$e2e_window" about-box.png
e2e_keys Return
e2e_wait "the About box to close" e2e_dialog_gone "About"

e2e_wait_active "Brackenscribe - unit1.pas"
e2e_menu f e
e2e_wait_active "Confirm"
shoot "$e2e_window" close-question.png
e2e_keys Return
e2e_wait_editor_end
[[ ! -e Brackenscribe.Ini ]] || e2e_fail "the run stored settings, which it should not have"

# Second run: a file named on the command line that does not exist.
./brackenscribe unit2.pas >"$e2e_editor_log" 2>&1 &
e2e_editor_pid=$!
e2e_wait_active "Brackenscribe"
shoot "$e2e_window" error-box.png
e2e_keys Return
e2e_wait "the box to close and the main window to show" e2e_main_window_shown
e2e_wait_active "Brackenscribe"
e2e_menu f e
e2e_wait_active "Confirm"
e2e_keys Return
e2e_wait_editor_end
# Third run: a C file whose comments hide code, its invisible characters written as \u{XXXX} in
# the repository and put back here (see tests/fixtures/hidden/README.md).
perl -CSD -pe 's/\\u\{([0-9A-F]{4,6})\}/chr(hex($1))/ge' \
    "$root/tests/fixtures/hidden/commenting-out.c" >commenting-out.c
./brackenscribe >"$e2e_editor_log" 2>&1 &
e2e_editor_pid=$!
e2e_wait_active "Brackenscribe"
e2e_keys ctrl+o
e2e_choose_file "Open Source File" commenting-out.c
e2e_wait_active "Brackenscribe - commenting-out.c"
shoot "$e2e_window" hidden-text.png
e2e_menu f e
e2e_wait_active "Confirm"
e2e_keys Return
e2e_wait_editor_end
echo "screenshots: done"
