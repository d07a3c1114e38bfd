#!/usr/bin/env python3
"""The file formats draw_pictures.sh writes, from PNG pictures.

  bmp 4|24 IN.png OUT.bmp   a device-independent bitmap: 4 bits on the
                            16-colour VGA palette (nearest colour), or 24 bits
  ico OUT.ico IN.png...     an icon of PNG images, one per size
  cur OUT.cur X Y IN.png... a cursor of PNG images; X, Y is the hot spot of
                            the first, scaled for the others
  plane hs|l SIZE OUT.ppm   a colour-model plane: the hue and saturation
                            disc, or hue across and saturation down
  strip PNG...              drops the text and time chunks of PNG files, so
                            that drawing again gives the same bytes
"""
import colorsys
import math
import struct
import subprocess
import sys

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
       (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
       (255, 255, 255)]


def read_rgb(path):
    """Width, height and RGB rows of a picture (ImageMagick decodes it)."""
    out = subprocess.run(['convert', path, '+repage', '-background', '#c0c0c0', '-flatten', '-depth', '8', 'ppm:-'],
                         check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while out[at:at + 1].isspace():
            at += 1
        if out[at:at + 1] == b'#':
            at = out.index(b'\n', at)
            continue
        end = at
        while not out[end:end + 1].isspace():
            end += 1
        fields.append(out[at:end])
        at = end
    at += 1
    w, h = int(fields[1]), int(fields[2])
    px = out[at:at + w * h * 3]
    return w, h, [[tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]


def nearest(c):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, VGA[i])))


def bmp(bits, src, dst):
    w, h, rows = read_rgb(src)
    if bits == 4:
        stride = ((w * 4 + 31) // 32) * 4
        palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
        data = bytearray()
        for row in reversed(rows):
            idx = [nearest(c) for c in row] + [0]
            line = bytes((idx[i] << 4) | (idx[i + 1] if i + 1 < w else 0) for i in range(0, w, 2))
            data += line + b'\0' * (stride - len(line))
        colours = 16
    else:
        stride = ((w * 24 + 31) // 32) * 4
        palette = b''
        data = bytearray()
        for row in reversed(rows):
            line = b''.join(struct.pack('<BBB', b, g, r) for r, g, b in row)
            data += line + b'\0' * (stride - len(line))
        colours = 0
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(data), 2835, 2835, colours, colours)
    offset = 14 + len(info) + len(palette)
    with open(dst, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + palette + data)


def png_size(data):
    return struct.unpack('>II', data[16:24])


def group(dst, kind, images, hot=None):
    blobs = [open(p, 'rb').read() for p in images]
    head = struct.pack('<HHH', 0, kind, len(blobs))
    entries, offset = b'', 6 + 16 * len(blobs)
    first_w = png_size(blobs[0])[0]
    for blob in blobs:
        w, h = png_size(blob)
        if kind == 1:
            a, b = 1, 32
        else:
            a, b = hot[0] * w // first_w, hot[1] * w // first_w
        entries += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, a, b, len(blob), offset)
        offset += len(blob)
    with open(dst, 'wb') as f:
        f.write(head + entries + b''.join(blobs))


def plane(kind, size, dst):
    """hs: the HSB disc, hue counter-clockwise from the right and saturation
    growing to the rim at full brightness, grey outside; l: the HSL field,
    hue across and saturation falling down at middle lightness."""
    rows = []
    centre = radius = size // 2
    for y in range(size):
        row = []
        for x in range(size):
            if kind == 'hs':
                dx, dy = x - centre, centre - y
                r = math.hypot(dx, dy)
                if r > radius:
                    row.append(bytes((128, 128, 128)))
                    continue
                hue = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
                r, g, b = colorsys.hsv_to_rgb(hue, min(1.0, r / radius), 1.0)
            else:
                r, g, b = colorsys.hls_to_rgb(x / (size - 1), 0.5, 1 - y / (size - 1))
            row.append(bytes((round(r * 255), round(g * 255), round(b * 255))))
        rows.append(b''.join(row))
    with open(dst, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (size, size) + b''.join(rows))


def strip(path):
    data = open(path, 'rb').read()
    out, at = bytearray(data[:8]), 8
    while at + 8 <= len(data):
        length = struct.unpack('>I', data[at:at + 4])[0]
        kind = data[at + 4:at + 8]
        if kind not in (b'tEXt', b'zTXt', b'iTXt', b'tIME'):
            out += data[at:at + 12 + length]
        at += 12 + length
    with open(path, 'wb') as f:
        f.write(out)


def main(argv):
    if argv[1] == 'bmp':
        bmp(int(argv[2]), argv[3], argv[4])
    elif argv[1] == 'ico':
        group(argv[2], 1, argv[3:])
    elif argv[1] == 'cur':
        group(argv[2], 2, argv[5:], (int(argv[3]), int(argv[4])))
    elif argv[1] == 'strip':
        for path in argv[2:]:
            strip(path)
    elif argv[1] == 'plane':
        plane(argv[2], int(argv[3]), argv[4])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
