#!/usr/bin/python3
# What a screen reader meets in the running program, through AT-SPI: a frame named by its
# caption, labelled read-only fields, counter events at a pace speech can follow, a Stop
# button that its Press action works, and the summary announced as an alert.
# usage: screen_reader.py; exit status 0 when all is right.
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    sys.exit(1)


def wait_for(find, what, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.05)
    fail("no " + what)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "talvenor":
            return a
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def frame():
    a = app()
    if a is None:
        return None
    for w in a:
        if w is not None and w.getRoleName() == "frame" and w.name.startswith("Primes - "):
            return w
    return None


window = wait_for(frame, "frame named by its caption")
labels = {"currentN": "Reals tested:", "totPrime": "Primes found:",
          "totPhys": "Total Physical:", "avPhys": "Available Physical:"}
fields = [n for n in descendants(window) if n.getRoleName() == "text"]
if len(fields) != 4:
    fail("%d text fields" % len(fields))
for field in fields:
    by = [r.getTarget(0).name for r in field.getRelationSet()
          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    if field.name not in labels.values() or field.name not in by:
        fail("field %r is labelled by %r" % (field.name, by))
    # Qt's bridge also sets "editable" on every line edit; "read only" is what Orca speaks.
    if not field.getState().contains(pyatspi.STATE_READ_ONLY):
        fail("field %r is not read-only" % field.name)

# What a listener for text changes gets while the search runs.
events = []
pyatspi.Registry.registerEventListener(events.append, "object:text-changed")
seconds = 3.0
GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
pyatspi.Registry.start()
pyatspi.Registry.deregisterEventListener(events.append, "object:text-changed")
rate = len(events) / seconds
print("text-changed events: %.0f a second" % rate)
if rate >= 500:
    fail("%.0f text events a second" % rate)
if rate < 1:
    fail("the counters are not told at all")

stop = wait_for(lambda: next((n for n in descendants(window)
                              if n.getRoleName() == "push button" and n.name == "Stop !"), None),
                "Stop button")
stop.queryAction().doAction(0)


def alert():
    a = app()
    if a is None:
        return None
    for w in descendants(a):
        if w.getRoleName() == "alert" and w.name == "Talvenor":
            return w
    return None


box = wait_for(alert, "summary alert")
texts = [n.name for n in descendants(box) if n.getRoleName() == "label"] + [box.description]
if not any("Found " in t and "Elapsed time: " in t for t in texts):
    fail("the alert does not carry the summary: %r" % texts)
ok = next((n for n in descendants(box) if n.getRoleName() == "push button"), None)
if ok is None:
    fail("no OK button in the alert")
ok.queryAction().doAction(0)
print("screen reader: the frame, the fields, the pace, Stop and the alert are right")
