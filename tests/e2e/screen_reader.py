#!/usr/bin/python3
# What a screen reader meets in the running program, through AT-SPI: a frame named by its
# caption, labelled read-only single-line fields that are not editable and whose text can be
# asked for at any offset while the search runs, events at a pace speech can follow,
# a Stop button that its Press action works, and the summary announced as an alert.
# Roles are compared by value: their names change between at-spi2-core releases.
# usage: screen_reader.py; exit status 0 when all is right.
import collections
import sys
import time

import pyatspi
from gi.repository import GLib

# libatspi gives up on a call after 0.8 s; a loaded machine can be slower than that to answer,
# while a program that never answers still fails below.
pyatspi.setTimeout(10000, 15000)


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
        if w is not None and w.getRole() == pyatspi.ROLE_FRAME and w.name.startswith("Primes - "):
            return w
    return None


window = wait_for(frame, "frame named by its caption")
labels = {"currentN": "Reals tested:", "totPrime": "Primes found:",
          "totPhys": "Total Physical:", "avPhys": "Available Physical:"}
fields = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_TEXT]
if len(fields) != 4:
    fail("%d text fields" % len(fields))
for field in fields:
    by = [r.getTarget(0).name for r in field.getRelationSet()
          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    if field.name not in labels.values() or field.name not in by:
        fail("field %r is labelled by %r" % (field.name, by))
    # Orca treats text that appears in an editable field as typed, and speaks it again. Qt 6.4's
    # bridge has no way to say "single line": one line is told as the absence of multi-line.
    states = field.getState()
    for state, want in ((pyatspi.STATE_READ_ONLY, True), (pyatspi.STATE_FOCUSABLE, True),
                        (pyatspi.STATE_EDITABLE, False), (pyatspi.STATE_MULTI_LINE, False)):
        if states.contains(state) != want:
            fail("field %r: %s is %s" % (field.name, state, "missing" if want else "set"))
by_name = {f.name: f for f in fields}
if not by_name[labels["currentN"]].getState().contains(pyatspi.STATE_FOCUSED):
    fail("the tested count does not have the focus")


def count_of(field):
    text = field.queryText()
    return text.getText(0, -1), text.characterCount


def timed(what, call):
    start = time.monotonic()
    result = call()
    took = time.monotonic() - start
    if took > 5.0:
        fail("%s took %.1f s" % (what, took))
    return result


# What a reader asks of a counter while it moves: the text, and the word or sentence at the
# caret, which sits after the last digit.
for key in ("currentN", "totPrime"):
    field = by_name[labels[key]]
    shown, length = timed("getText", lambda: count_of(field))
    if not shown.isdigit() or length != len(shown):
        fail("%s reads %r, %d characters" % (key, shown, length))
    for boundary in (pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END,
                     pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_LINE_START):
        for offset in (0, length, length + 5):
            word, start, end = timed(
                "getTextAtOffset(%d, %s)" % (offset, boundary),
                lambda: field.queryText().getTextAtOffset(offset, boundary))
            if not word.isdigit() or int(word) < int(shown) or (start, end) != (0, len(word)):
                fail("%s at %d by %s: %r (%d, %d) after %r" % (key, offset, boundary, word,
                                                               start, end, shown))
    attributes, start, end = field.queryText().getAttributeRun(length - 1, False)
    if start != 0 or end < length:
        fail("%s: attribute run (%d, %d) of %d characters" % (key, start, end, length))
first = int(count_of(by_name[labels["currentN"]])[0])
wait_for(lambda: True if int(count_of(by_name[labels["currentN"]])[0]) > first else None,
         "search going on after the text queries")

# Everything the program sends while the search runs, by type and object: nothing faster than
# the counters' pace (once a second), the window's new name at most once, and the counters'
# text told. The window and its fields stay referenced while the events are counted: libatspi
# 2.62 drops the proxy it made for an event's source once the event is handled, unless the
# client holds it, and tells the client's own listeners of each drop as
# object:state-changed:defunct (two a second from each counter; the program sends none).
events = collections.Counter()


def count(event):
    try:
        if event.host_application.name != "talvenor":
            return
        source = "%s %s" % (event.source.getRoleName(), event.source.path.rsplit("/", 1)[-1])
    except Exception:  # an object gone by the time its event is read
        source = "gone"
    events[(event.type, source)] += 1


kinds = ["object", "window", "focus", "document"]
for kind in kinds:
    pyatspi.Registry.registerEventListener(count, kind)
seconds = 3.0
GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
pyatspi.Registry.start()
for kind in kinds:
    pyatspi.Registry.deregisterEventListener(count, kind)
for (kind, source), n in sorted(events.items()):
    print("%5.1f a second: %s from %s" % (n / seconds, kind, source))
for (kind, source), n in events.items():
    if n > seconds + 2:
        fail("%d %s events from %s in %.0f s" % (n, kind, source, seconds))
    if kind.startswith("object:property-change:accessible-name") and n > 1:
        fail("%d new names of %s in %.0f s" % (n, source, seconds))
if not any(kind.startswith("object:text-changed") for kind, _ in events):
    fail("the counters are not told at all")

stop = wait_for(lambda: next((n for n in descendants(window)
                              if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Stop !"), None),
                "Stop button")
stop.queryAction().doAction(0)


def alert():
    a = app()
    if a is None:
        return None
    for w in descendants(a):
        if w.getRole() == pyatspi.ROLE_ALERT and w.name == "Talvenor":
            return w
    return None


box = wait_for(alert, "summary alert")
texts = [n.name for n in descendants(box) if n.getRole() == pyatspi.ROLE_LABEL] + [box.description]
if not any("Found " in t and "Elapsed time: " in t for t in texts):
    fail("the alert does not carry the summary: %r" % texts)
ok = next((n for n in descendants(box) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON), None)
if ok is None:
    fail("no OK button in the alert")
ok.queryAction().doAction(0)
print("screen reader: the frame, the fields and their text, the pace, Stop and the alert are right")
