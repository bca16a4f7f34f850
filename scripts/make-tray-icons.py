#!/usr/bin/env python3
"""Draws the tray's four 32x32 RGBA pictures into agent/app/icons (run after changing the art).

normal: an even circle outline in #2A9D8F; active: the outline with a filled
dot in its centre; paused: the outline at alpha 0x66; attention: the outline
with a gap at its upper right and a coral (#E76F51) dot there.
"""
import math
import pathlib
import struct
import zlib

SIZE = 32
TEAL = (0x2A, 0x9D, 0x8F)
CORAL = (0xE7, 0x6F, 0x51)
CENTRE = 15.5
RADIUS = 12.0
WIDTH = 3.0


def coverage(distance, half):
    """Antialiased coverage of a band of half-width half around distance 0."""
    return max(0.0, min(1.0, half + 0.5 - abs(distance)))


def picture(kind):
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = x - CENTRE, y - CENTRE
            r = math.hypot(dx, dy)
            ring = coverage(r - RADIUS, WIDTH / 2)
            colour, alpha = TEAL, ring
            if kind == "attention":
                angle = math.degrees(math.atan2(-dy, dx))
                if 20 < angle < 70:
                    alpha = 0.0
                dot = coverage(math.hypot(x - 24.5, y - 6.5) - 0.0, 4.0)
                if dot > 0:
                    colour, alpha = CORAL, max(alpha, dot)
            if kind == "active":
                dot = coverage(r, 5.0)
                alpha = max(alpha, dot)
            a = round(alpha * 255)
            if kind == "paused":
                a = round(alpha * 0x66)
            row.append(colour + (a,))
        pixels.append(row)
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "agent" / "app" / "icons"
    for kind in ("normal", "active", "paused", "attention"):
        (folder / f"corvane-{kind}.png").write_bytes(png(picture(kind)))


if __name__ == "__main__":
    main()
