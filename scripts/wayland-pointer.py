#!/usr/bin/env python3
"""Gives a headless wlroots compositor's seat a pointer, as a mouse plugged in does.

A compositor without input devices offers its clients no pointer, so they see no clicks even when
the compositor moves its cursor and presses its buttons itself (sway's `seat - cursor` commands).
This client creates one virtual pointer (the wlr virtual pointer protocol), waits until the
compositor has it, prints "ready" and then keeps it until it is ended. It speaks the Wayland wire
protocol itself, so that it needs nothing but Python.

    wayland-pointer.py        (WAYLAND_DISPLAY: a socket's name in XDG_RUNTIME_DIR, or its path)
"""

import os
import signal
import socket
import struct
import sys

DISPLAY_ID = 1
REGISTRY_ID = 2
CALLBACK_ID = 3
MANAGER_ID = 4
POINTER_ID = 5
SECOND_CALLBACK_ID = 6
MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"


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


def main():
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
    print("ready", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    for _ in connection.events():
        pass


if __name__ == "__main__":
    main()
