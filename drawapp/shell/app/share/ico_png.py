#!/usr/bin/env python3
"""ico_png.py <icon.ico> <size> <out.png>: writes the icon's entry of that
size, which the drawing resources keep as an embedded PNG."""
import struct
import sys


def main():
    source, size, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        sys.exit(f"{source}: not an icon file")
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h = w or 256, h or 256
        entry = data[offset:offset + length]
        if w == size and h == size and entry.startswith(b"\x89PNG"):
            with open(target, "wb") as out:
                out.write(entry)
            return
    sys.exit(f"{source}: no {size}x{size} PNG entry")


main()
