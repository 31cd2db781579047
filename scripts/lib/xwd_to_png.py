#!/usr/bin/env python3
"""XWD (ZPixmap, 24/32 bits per pixel) to PNG with the standard library alone.

xwd_to_png.py <in.xwd> <out.png> [x y width height]   (the optional rectangle crops the picture)
"""
import struct
import sys
import zlib


def main(argv):
    data = open(argv[1], "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
    pixels = data[header_size + 12 * ncolors:]
    if bits_per_pixel not in (24, 32):
        sys.exit("xwd: %d bits per pixel is not handled" % bits_per_pixel)
    left, top, w, h = 0, 0, width, height
    if len(argv) == 7:
        left, top, w, h = (int(v) for v in argv[3:7])
        left, top = max(0, left), max(0, top)
        w, h = min(w, width - left), min(h, height - top)
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(top, top + h):
        start = y * bytes_per_line + left * step
        line = pixels[start:start + w * step]
        out = bytearray([0])
        for x in range(0, len(line), step):
            v = int.from_bytes(line[x:x + step], order)
            out += bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(bytes(out))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    open(argv[2], "wb").write(png)


if __name__ == "__main__":
    main(sys.argv)
