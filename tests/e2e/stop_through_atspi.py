#!/usr/bin/python3
"""Stops a search as a screen reader user would: Stop's accessible action, then OK in the
summary box once its alert is there. The one input that reaches a Wayland client from
outside. Each step waits up to 30 s, for a machine whose two cores are busy.
usage: stop_through_atspi.py [active|box|stop-only|window]
  active: only waits until the window is the active one (the compositor gave it the focus)
  box: only answers the summary box (the search was ended some other way)
  stop-only: presses Stop and waits for the summary box, leaving it unanswered
  window: only waits until the window is there, with its box or without"""
import sys
import time

import pyatspi


def under(node, pred):
    stack = [node]
    while stack:
        n = stack.pop()
        if n is not None:
            if pred(n):
                return n
            stack.extend(n)
    return None


def find(pred, what):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == "talvenor":
                n = under(a, pred)
                if n is not None:
                    return n
        time.sleep(0.05)
    sys.exit("FAIL: no " + what)


# Roles by value: their names change between releases of at-spi2-core.
def button(name):
    return lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name


def window(n):
    return n.getRole() == pyatspi.ROLE_FRAME and n.name.startswith("Primes - ")


def active_window(n):
    return window(n) and n.getState().contains(pyatspi.STATE_ACTIVE)


def summary_box(n):
    return n.getRole() == pyatspi.ROLE_ALERT and n.name == "Talvenor"


mode = sys.argv[1] if len(sys.argv) > 1 else "stop"
if mode == "active":
    find(active_window, "active window")
    sys.exit(0)
if mode == "window":
    find(window, "window")
    sys.exit(0)
if mode in ("stop", "stop-only"):
    find(button("Stop !"), "Stop button").queryAction().doAction(0)
find(summary_box, "summary alert")
if mode == "stop-only":
    sys.exit(0)
find(button("OK"), "OK button").queryAction().doAction(0)
