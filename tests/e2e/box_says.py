#!/usr/bin/python3
# Waits until the running program's message box says WORDS, as a screen reader reads it (its
# alert's texts, joined by spaces): exit status 0 then; after 30 s, what it says instead.
# usage: box_says.py WORDS
import sys
import time

import pyatspi


def texts(node):
    for child in node:
        if child is not None:
            yield child.name or ""
            yield from texts(child)


said = ""
for _ in range(600):
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "talvenor":
            said = " ".join(t for w in a if w is not None and w.getRole() == pyatspi.ROLE_ALERT
                            for t in texts(w))
            if sys.argv[1] in said:
                sys.exit(0)
    time.sleep(0.05)
sys.exit("the box says: " + said)
