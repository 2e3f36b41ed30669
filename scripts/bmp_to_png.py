#!/usr/bin/env python3
"""Writes 24-bit Windows bitmaps (as the Windows screenshots program saves them) as PNG files.

    bmp_to_png.py IMAGE.bmp...   (each IMAGE.png is written beside it, the bitmap removed)

Written by hand: the build's Python has no image library, and Wine's screen is read from the
Windows side, which writes plain bitmaps.
"""
import os
import struct
import sys
import zlib


def convert(name):
    with open(name, "rb") as f:
        data = f.read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits = struct.unpack("<iiHH", data[18:30])
    if bits != 24:
        sys.exit("%s: not a 24-bit bitmap" % name)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y
        line = data[offset + source * stride:offset + source * stride + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(os.path.splitext(name)[0] + ".png", "wb") as f:
        f.write(png)
    os.remove(name)


if __name__ == "__main__":
    for image in sys.argv[1:]:
        convert(image)
