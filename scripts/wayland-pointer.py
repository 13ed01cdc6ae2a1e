#!/usr/bin/env python3
"""A mouse for a headless wlroots compositor, moved and clicked by commands.

A compositor without input devices offers its clients no pointer at all. This client plugs in one
virtual pointer (the wlr virtual pointer protocol), prints "ready" once the compositor has it, and
then carries out the commands written to COMMANDS, one a line, answering each on ANSWERS with
"done" once the compositor has taken it (or with "error: ..."):

    move X Y          to that point of the screen (as big as the one output, WIDTH x HEIGHT)
    press BUTTON      left, middle or right
    release BUTTON

It speaks the Wayland wire protocol itself, so that it needs nothing but Python.

    wayland-pointer.py WIDTH HEIGHT COMMANDS ANSWERS    (two named pipes; WAYLAND_DISPLAY: a
                                                        socket's name in XDG_RUNTIME_DIR, or its
                                                        path)
"""

import os
import signal
import socket
import struct
import sys
import time

DISPLAY_ID = 1
REGISTRY_ID = 2
CALLBACK_ID = 3
MANAGER_ID = 4
POINTER_ID = 5
SECOND_CALLBACK_ID = 6
FIRST_FREE_ID = 7
MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"
# The evdev codes of the buttons.
BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
# zwlr_virtual_pointer_v1's requests.
MOTION_ABSOLUTE = 1
BUTTON = 2
FRAME = 4


def socket_path():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    if name.startswith("/"):
        return name
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if not runtime:
        sys.exit("wayland-pointer: XDG_RUNTIME_DIR is not set")
    return os.path.join(runtime, name)


def message(object_id, opcode, payload=b""):
    return struct.pack("<II", object_id, ((8 + len(payload)) << 16) | opcode) + payload


def string(text):
    data = text.encode() + b"\0"
    data += b"\0" * (-len(data) % 4)
    return struct.pack("<I", len(text) + 1) + data


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)

    def events(self):
        """Yields (object, opcode, payload) for each event, reading as needed."""
        while True:
            while len(self.buffer) >= 8:
                object_id, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload = self.buffer[8:size]
                self.buffer = self.buffer[size:]
                yield object_id, word & 0xFFFF, payload
            data = self.sock.recv(65536)
            if not data:
                sys.exit("wayland-pointer: the compositor closed the connection")
            self.buffer += data

    def wait_done(self, callback_id):
        """Returns the globals announced until the callback is done: interface -> (name, version)."""
        found = {}
        for object_id, opcode, payload in self.events():
            if object_id == DISPLAY_ID and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("<III", payload)
                text = payload[12 : 12 + length - 1].decode(errors="replace")
                sys.exit(f"wayland-pointer: protocol error {code}: {text}")
            if object_id == REGISTRY_ID and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", payload)
                interface = payload[8 : 8 + length - 1].decode()
                offset = 8 + length + (-length % 4)
                (version,) = struct.unpack_from("<I", payload, offset)
                found[interface] = (name, version)
            if object_id == callback_id and opcode == 0:  # wl_callback.done
                return found


def milliseconds():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


class Pointer:
    def __init__(self, connection, width, height):
        self.connection = connection
        self.width = width
        self.height = height
        self.next_id = FIRST_FREE_ID

    def roundtrip(self):
        callback = self.next_id
        self.next_id += 1
        self.connection.send(message(DISPLAY_ID, 0, struct.pack("<I", callback)))
        self.connection.wait_done(callback)

    def run(self, words):
        if len(words) == 3 and words[0] == "move":
            x, y = int(words[1]), int(words[2])
            if not (0 <= x < self.width and 0 <= y < self.height):
                raise ValueError(f"{x},{y} is off the screen")
            payload = struct.pack("<IIIII", milliseconds(), x, y, self.width, self.height)
            self.connection.send(message(POINTER_ID, MOTION_ABSOLUTE, payload))
        elif len(words) == 2 and words[0] in ("press", "release") and words[1] in BUTTONS:
            state = 1 if words[0] == "press" else 0
            payload = struct.pack("<III", milliseconds(), BUTTONS[words[1]], state)
            self.connection.send(message(POINTER_ID, BUTTON, payload))
        else:
            raise ValueError(f"unknown command {' '.join(words)!r}")
        self.connection.send(message(POINTER_ID, FRAME))
        self.roundtrip()


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: wayland-pointer.py WIDTH HEIGHT COMMANDS ANSWERS")
    width, height, commands_path, answers_path = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
    connection = Connection(socket_path())
    # wl_display.get_registry, then wl_display.sync: every global is announced before "done".
    connection.send(message(DISPLAY_ID, 1, struct.pack("<I", REGISTRY_ID)))
    connection.send(message(DISPLAY_ID, 0, struct.pack("<I", CALLBACK_ID)))
    globals_found = connection.wait_done(CALLBACK_ID)
    if MANAGER_INTERFACE not in globals_found:
        sys.exit(f"wayland-pointer: the compositor offers no {MANAGER_INTERFACE}")
    name, _ = globals_found[MANAGER_INTERFACE]
    # wl_registry.bind (version 1), then create_virtual_pointer on the default seat.
    bind = struct.pack("<I", name) + string(MANAGER_INTERFACE) + struct.pack("<II", 1, MANAGER_ID)
    connection.send(message(REGISTRY_ID, 0, bind))
    connection.send(message(MANAGER_ID, 0, struct.pack("<II", 0, POINTER_ID)))
    connection.send(message(DISPLAY_ID, 0, struct.pack("<I", SECOND_CALLBACK_ID)))
    connection.wait_done(SECOND_CALLBACK_ID)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    pointer = Pointer(connection, width, height)
    # Opened for reading and writing, the pipe never reaches its end when a writer closes it.
    commands = open(os.open(commands_path, os.O_RDWR), encoding="utf-8")
    print("ready", flush=True)
    for line in commands:
        try:
            pointer.run(line.split())
            answer = "done"
        except ValueError as error:
            answer = f"error: {error}"
        with open(answers_path, "w", encoding="utf-8") as answers:
            answers.write(answer + "\n")


if __name__ == "__main__":
    main()
