#!/usr/bin/python3
"""A screen reader's view of the editor, beside the same view of the toolkit's QPlainTextEdit.

Reads both through AT-SPI, the accessibility bus that screen readers such as Orca read (pyatspi),
as a screen reader does: the text, the number of characters, the caret offset, the word and
the line at every offset, and the text-changed events while text is typed. The editor must agree
with the text the screen shows and with what QPlainTextEdit says for the same text and keys.

    screen_reader.py EDITOR-PID EDITOR-WINDOW PLAIN-PID PLAIN-WINDOW TEXT

TEXT is the text both show. The windows are X11 window ids, driven with xdotool; with
SCREEN_READER_DRIVE=sway they are the ids of sway's windows, focused through sway's IPC and typed
into with wtype. Prints a PASS line for each agreement and a FAIL line for each
difference (ending with status 1).
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SECONDS = 30
failures = []


def report(ok, what, details=""):
    if ok:
        print(f"PASS: {what}")
    else:
        print(f"FAIL: {what}{': ' + details if details else ''}")
        failures.append(what)


def find_text(pid):
    """The editable text of the application with this process id, once it shows on the bus."""
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                found = pyatspi.findDescendant(
                    app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT
                    and a.getState().contains(pyatspi.STATE_EDITABLE))
                if found is not None:
                    return found
            except Exception:  # an application that went away while being read
                continue
        time.sleep(0.2)
    raise SystemExit(f"FAIL: no editable text of process {pid} showed on the accessibility bus "
                     f"within {SECONDS} s")


ON_SWAY = os.environ.get("SCREEN_READER_DRIVE") == "sway"


def activate(window):
    if ON_SWAY:
        # The compositor gives the window the keyboard before the command returns, and so
        # before any key typed after it.
        subprocess.run(["swaymsg", f"[con_id={window}] focus"], check=True, timeout=10,
                       stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=10)


def wtype_keys(names):
    """wtype's arguments for keys as xdotool names them (ctrl+End)."""
    arguments = []
    for name in names:
        *modifiers, key = name.split("+")
        for modifier in modifiers:
            arguments += ["-M", modifier]
        arguments += ["-k", key]
        for modifier in modifiers:
            arguments += ["-m", modifier]
        arguments += ["-s", "40"]
    return arguments


def keys(window, *names):
    activate(window)
    if ON_SWAY:
        subprocess.run(["wtype", *wtype_keys(names)], check=True, timeout=30)
    else:
        subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True, timeout=30)


def type_text(window, text):
    activate(window)
    if ON_SWAY:
        subprocess.run(["wtype", "-d", "40", "--", text], check=True, timeout=30)
    else:
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=30)


def wait_until(condition):
    deadline = time.monotonic() + SECONDS
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def units(text):
    """Offsets on the bus count characters (code points)."""
    return len(text)


def typed_events(accessible, window, typed):
    """The text-changed events the widget sends while text is typed into it."""
    pid = accessible.getApplication().get_process_id()
    events = []

    def listen(event):
        try:
            if event.source.getApplication().get_process_id() != pid:
                return
        except Exception:
            return
        kind = event.type.minor or event.type.detail or str(event.type)
        events.append((kind, event.detail1, event.detail2, event.any_data))

    pyatspi.Registry.registerEventListener(listen, "object:text-changed")
    type_text(window, typed)
    deadline = time.monotonic() + SECONDS

    def poll():
        inserted = "".join(e[3] for e in events if e[0] == "insert")
        if inserted == typed or time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(50, poll)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listen, "object:text-changed")
    return events


def main():
    editor_pid, editor_window, plain_pid, plain_window, shown = sys.argv[1:6]
    editor = find_text(int(editor_pid))
    plain = find_text(int(plain_pid))
    editor_text = editor.queryText()
    plain_text = plain.queryText()

    report(editor_text.getText(0, -1) == shown, "the editor's text is the text on the screen",
           repr(editor_text.getText(0, -1)))
    report(editor_text.characterCount == units(shown),
           "the editor counts the characters on the screen", str(editor_text.characterCount))

    # The caret after the same keys in both.
    for window in (editor_window, plain_window):
        keys(window, "ctrl+End", "Left", "Left", "Left", "Up")
    report(wait_until(lambda: editor_text.caretOffset == plain_text.caretOffset),
           "the caret offset after ctrl+End, Left three times and Up is QPlainTextEdit's",
           f"editor {editor_text.caretOffset}, QPlainTextEdit {plain_text.caretOffset}")

    # The word and the line at every offset, as QPlainTextEdit says them: ends of words,
    # punctuation, line ends, and ideographs (two in a row are one word).
    for boundary, name in ((pyatspi.TEXT_BOUNDARY_WORD_START, "word"),
                           (pyatspi.TEXT_BOUNDARY_LINE_START, "line")):
        differences = []
        for offset in range(units(shown) + 1):
            own = tuple(editor_text.getTextAtOffset(offset, boundary))
            theirs = tuple(plain_text.getTextAtOffset(offset, boundary))
            if own == theirs:
                continue
            differences.append(f"at {offset}: editor {own!r}, QPlainTextEdit {theirs!r}")
        report(not differences, f"the {name} at every offset is QPlainTextEdit's",
               "; ".join(differences[:5]))

    # Text typed at the caret: the events a screen reader speaks from.
    typed = " epsilon"
    before = editor_text.caretOffset
    own_events = typed_events(editor, editor_window, typed)
    plain_events = typed_events(plain, plain_window, typed)
    inserted = "".join(e[3] for e in own_events if e[0] == "insert")
    report(inserted == typed, "the editor tells each typed character as it goes in",
           repr(own_events))
    report(own_events == plain_events, "the editor's text-changed events are QPlainTextEdit's",
           f"editor {own_events!r}, QPlainTextEdit {plain_events!r}")
    expected = shown[:before] + typed + shown[before:]
    report(editor_text.getText(0, -1) == expected
           and editor_text.getText(0, -1) == plain_text.getText(0, -1),
           "the text after typing is the text on the screen, and QPlainTextEdit's",
           repr(editor_text.getText(0, -1)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
