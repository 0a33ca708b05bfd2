#!/usr/bin/python3
"""Presses keys on a headless mutter through its remote desktop interface on the session bus:
mutter takes them as its own keyboard's, keybindings and all. The session lives as long as
this connection, so one run makes it, presses the keys and ends it.
usage: mutter_keys.py KEYCODE...   (evdev codes, pressed in order, released in reverse)"""
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
TIMEOUT_MS = 30000  # a stopped or busy compositor answers late


def call(bus, path, interface, method, args=None):
    return bus.call_sync(BUS_NAME, path, interface, method, args, None,
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)


def main():
    codes = [int(c) for c in sys.argv[1:]]
    if not codes:
        sys.exit(__doc__)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    path = call(bus, "/org/gnome/Mutter/RemoteDesktop", BUS_NAME, "CreateSession")[0]
    session = BUS_NAME + ".Session"
    call(bus, path, session, "Start")
    for pressed, order in ((True, codes), (False, reversed(codes))):
        for code in order:
            call(bus, path, session, "NotifyKeyboardKeycode",
                 GLib.Variant("(ub)", (code, pressed)))
    call(bus, path, session, "Stop")


if __name__ == "__main__":
    main()
