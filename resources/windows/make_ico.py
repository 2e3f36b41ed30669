#!/usr/bin/env python3
"""Packs PNG images into one Windows icon file (.ico), each image stored as PNG.

    make_ico.py OUTPUT.ico IMAGE.png...

Windows reads PNG-compressed icon images from Vista on, at every size, so the PNGs the images
script draws go in unchanged: one picture, drawn once. The images are ordered by size; two of
one size, or a non-square or non-RGBA image, are refused.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit("%s: not a PNG image" % name)
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if width != height or not 1 <= width <= 256:
        sys.exit("%s: %d x %d, not a square of 1 to 256 pixels" % (name, width, height))
    if (depth, colour) != (8, 6):
        sys.exit("%s: not 8-bit RGBA (depth %d, colour type %d)" % (name, depth, colour))
    return width


def main(output, names):
    images = []
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    images.sort(key=lambda image: image[0])
    sizes = [size for size, _ in images]
    if not images or len(set(sizes)) != len(sizes):
        sys.exit("need images of different sizes, got %s" % sizes)
    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 = icon, count
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, data in images:
        # A size of 256 is written as 0; 32 bits per pixel, one plane.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data),
                               offset)
        bodies += data
        offset += len(data)
    with open(output, "wb") as f:
        f.write(header + entries + bodies)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
