#!/usr/bin/env python3
"""Draws the program's icon: a 6 by 6 grid of the numbers 1 to 36 with the primes lit.

Writes an indexed-colour PNG (a palette of a few entries) at each size given, by hand,
so that nothing beyond Python is needed:  make_icon.py SIZE OUT.png
"""
import struct
import sys
import zlib

PALETTE = [
    (0, 0, 0),        # 0 transparent corner
    (29, 60, 110),    # 1 background
    (58, 104, 160),   # 2 composite cell
    (246, 196, 67),   # 3 prime cell
    (18, 38, 72),     # 4 border
]


def is_prime(n):
    return n > 1 and all(n % d for d in range(2, int(n ** 0.5) + 1))


def pixels(size):
    """The 32-pixel design, scaled by whole pixels to size."""
    grid = [[1] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            # rounded corners of radius 3
            cx = min(x, 31 - x)
            cy = min(y, 31 - y)
            if cx < 3 and cy < 3 and (3 - cx) ** 2 + (3 - cy) ** 2 > 10:
                grid[y][x] = 0
            elif cx == 0 or cy == 0:
                grid[y][x] = 4
    for n in range(1, 37):
        row, col = divmod(n - 1, 6)
        colour = 3 if is_prime(n) else 2
        for dy in range(4):
            for dx in range(4):
                grid[2 + row * 5 + dy][2 + col * 5 + dx] = colour
    scale = size // 32
    return [[grid[y // scale][x // scale] for x in range(size)] for y in range(size)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(size):
    rows = pixels(size)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", bytes([0]))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    size = int(sys.argv[1])
    if size % 32:
        sys.exit("size must be a multiple of 32")
    with open(sys.argv[2], "wb") as out:
        out.write(png(size))
