#!/usr/bin/env python3
"""A Wayland display that is not one: it accepts every connection on the socket given and
hangs up at once. Prints "ready" once it listens; ends when its standard input closes."""
import os
import select
import socket
import sys

path = sys.argv[1]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(8)
print("ready", flush=True)
try:
    while True:
        ready, _, _ = select.select([server, sys.stdin], [], [])
        if sys.stdin in ready and not os.read(sys.stdin.fileno(), 1):
            break
        if server in ready:
            client, _ = server.accept()
            client.close()
finally:
    os.unlink(path)
