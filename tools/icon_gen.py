#!/usr/bin/env python3
"""Draws the game's icon (a car parked in a bay on a rounded asphalt square) as PNGs.

Usage: tools/icon_gen.py OUT_DIR [SIZE ...]
Writes OUT_DIR/tightspot-SIZE.png for each size (default: the hicolor sizes). Only the
standard library is used, so the icons can be redrawn on any machine with python3.
"""
import os
import struct
import sys
import zlib

SIZES = [16, 32, 48, 64, 128, 256, 512]

ASPHALT = (0x2E, 0x3B, 0x4E)
LINE = (0xF8, 0xF8, 0xF2)
BAY = (0xFF, 0xD2, 0x3F)
CAR = (0xE4, 0x57, 0x2E)
GLASS = (0x9F, 0xD3, 0xF0)
TYRE = (0x23, 0x25, 0x2F)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


# Back to front; coordinates are fractions of the icon's side, y down.
SHAPES = [
    (rounded_rect(0.03, 0.03, 0.97, 0.97, 0.20), ASPHALT),
    (rounded_rect(0.22, 0.14, 0.78, 0.86, 0.0), BAY),
    # The bay's lines: left, right and the back.
    (rounded_rect(0.17, 0.12, 0.24, 0.88, 0.02), LINE),
    (rounded_rect(0.76, 0.12, 0.83, 0.88, 0.02), LINE),
    (rounded_rect(0.17, 0.12, 0.83, 0.19, 0.02), LINE),
    # Tyres peek out of the body.
    (rounded_rect(0.31, 0.28, 0.37, 0.40, 0.02), TYRE),
    (rounded_rect(0.63, 0.28, 0.69, 0.40, 0.02), TYRE),
    (rounded_rect(0.31, 0.62, 0.37, 0.74, 0.02), TYRE),
    (rounded_rect(0.63, 0.62, 0.69, 0.74, 0.02), TYRE),
    (rounded_rect(0.34, 0.23, 0.66, 0.80, 0.08), CAR),
    (rounded_rect(0.38, 0.34, 0.62, 0.44, 0.03), GLASS),
    (rounded_rect(0.38, 0.63, 0.62, 0.70, 0.03), GLASS),
]


def render(size):
    ss = 4 if size <= 128 else 2  # samples per pixel side
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                y = (py + (sy + 0.5) / ss) / size
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) / size
                    colour = None
                    for inside, c in SHAPES:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = ss * ss
            a = acc[3]
            if a == 0:
                row += b"\0\0\0\0"
            else:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, round(255 * a / n)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: icon_gen.py OUT_DIR [SIZE ...]")
    out = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or SIZES
    os.makedirs(out, exist_ok=True)
    for s in sizes:
        with open(os.path.join(out, f"tightspot-{s}.png"), "wb") as f:
            f.write(png(s, render(s)))


if __name__ == "__main__":
    main()
