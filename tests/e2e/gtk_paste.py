#!/usr/bin/python3
"""Pastes the clipboard or the primary selection as a GTK program does; prints the text it gets.

Opens a small GTK 3 window, waits until it has the keyboard (on Wayland a program sees the
clipboard only then), asks for the clipboard's text as every GTK text widget does
(gtk_clipboard_request_text: UTF8_STRING on X11, text/plain;charset=utf-8 on Wayland) and writes
that text as UTF-8 to standard output. Ends with status 1 when no text comes within SECONDS.

    gtk_paste.py [--primary] [SECONDS]     (GDK_BACKEND chooses x11 or wayland)
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

status = 1


def main():
    arguments = sys.argv[1:]
    primary = arguments[:1] == ["--primary"]
    if primary:
        arguments = arguments[1:]
    seconds = int(arguments[0]) if arguments else 20
    window = Gtk.Window(title="GTK paste")
    window.set_default_size(200, 100)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY if primary else Gdk.SELECTION_CLIPBOARD)

    def received(_clipboard, text):
        global status
        if text is None:
            print("gtk_paste: the clipboard holds no text that GTK reads", file=sys.stderr)
        else:
            sys.stdout.buffer.write(text.encode("utf-8", "surrogatepass"))
            sys.stdout.flush()
            status = 0
        Gtk.main_quit()

    def focused(*_):
        window.disconnect(handler)
        clipboard.request_text(received)
        return False

    def give_up():
        print(f"gtk_paste: no text within {seconds} s", file=sys.stderr)
        Gtk.main_quit()
        return False

    handler = window.connect("focus-in-event", focused)
    GLib.timeout_add_seconds(seconds, give_up)
    window.show_all()
    window.present()
    Gtk.main()
    return status


if __name__ == "__main__":
    sys.exit(main())
