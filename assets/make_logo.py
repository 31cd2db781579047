#!/usr/bin/env python3
"""Renders assets/logo.png: an orange glowing orb with a transparent surround
(256 x 256, standard library only)."""
import math
import struct
import sys
import zlib

SIZE = 256


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


def pixel(x, y):
    """Straight-alpha RGBA: the orb and its halo over transparency, so it sits on any dark scene."""
    cx = cy = SIZE / 2
    dx, dy = x + 0.5 - cx, y + 0.5 - cy
    d = math.hypot(dx, dy)
    r = SIZE * 0.30
    glow = (255, 122, 26)
    # Soft halo: a Gaussian falling off outside the core, lowered by its value at the inscribed
    # circle so that it reaches zero inside the picture (no faint square edge on the scene).
    def gauss(dist):
        return math.exp(-((max(0.0, dist - r * 0.6)) / (r * 0.55)) ** 2)
    rim_value = gauss(SIZE / 2 - 1)
    halo = max(0.0, (gauss(d) - rim_value) / (1 - rim_value)) * 0.85
    # Premultiplied colour and coverage, composited like "over".
    pre = tuple(c * halo for c in glow)
    alpha = halo
    if d <= r + 1:
        # Core shaded from an off-centre light, dark amber rim to bright orange.
        lx, ly = cx - 0.3 * r, cy - 0.4 * r
        t = min(1.0, math.hypot(x + 0.5 - lx, y + 0.5 - ly) / (2 * r))
        core = mix((255, 190, 90), (122, 36, 0), t ** 0.9)
        # Thin amber rim.
        rim = max(0.0, 1.0 - abs(d - r) / 1.6)
        core = mix(core, (255, 179, 71), rim * 0.8)
        edge = max(0.0, min(1.0, r + 0.5 - d))  # anti-aliased edge
        pre = tuple(c * edge + p * (1 - edge) for c, p in zip(core, pre))
        alpha = edge + alpha * (1 - edge)
    if alpha <= 0:
        return (0, 0, 0, 0)
    col = tuple(c / alpha for c in pre)
    return tuple(int(round(max(0, min(255, c)))) for c in col) + (int(round(alpha * 255)),)


def main(path):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "logo.png")
