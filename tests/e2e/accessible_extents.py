#!/usr/bin/python3
# Where a control of the running program is on the screen, as AT-SPI tells a screen reader:
# prints "x y width height", waiting up to 10 s for it to appear.
# usage: accessible_extents.py ROLE NAME   (ROLE as pyatspi spells it: PUSH_BUTTON, TEXT)
import sys
import time

import pyatspi

role = getattr(pyatspi, "ROLE_" + sys.argv[1])
name = sys.argv[2]


def find():
    for a in pyatspi.Registry.getDesktop(0):
        if a is None or a.name != "talvenor":
            continue
        stack = [a]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            # Roles by value: their names change between releases of at-spi2-core.
            if node.getRole() == role and node.name == name:
                return node
            stack.extend(node)
    return None


deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    node = find()
    if node is not None:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(e.x, e.y, e.width, e.height)
        sys.exit(0)
    time.sleep(0.05)
sys.exit("FAIL: no %s named %r" % (sys.argv[1], name))
