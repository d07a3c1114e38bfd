#!/usr/bin/env python3
"""Acceptance pictures for the metafile import, written field by field with
struct from the published record layouts (MS-EMF and MS-WMF), independent of
the suite's own metafile code. Writes into the folder of this script:

  updatecp.emf    text drawn with TA_UPDATECP: the second and third texts
                  start where the one before ended, not at their reference
                  points; a frame rectangle
  far_origin.emf  a drawing whose window origin lies far from its frame: the
                  shapes must land inside the frame at full size
  yflip.emf       a y-flipped mapping (window extent negative in y) with a
                  path and text: the path keeps its shape the right way up,
                  the text stays upright
  far_origin.wmf  the far-origin drawing as a placeable Windows metafile

Run it again to remake the files; make_references.sh turns them into the
reference SVGs with emf2svg-conv and wmf2svg.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Record types (MS-EMF 2.1.1).
EMR_HEADER = 1
EMR_POLYLINE = 4
EMR_SETWINDOWEXTEX = 9
EMR_SETWINDOWORGEX = 10
EMR_SETVIEWPORTEXTEX = 11
EMR_SETVIEWPORTORGEX = 12
EMR_EOF = 14
EMR_SETMAPMODE = 17
EMR_SETBKMODE = 18
EMR_SETTEXTALIGN = 22
EMR_SETTEXTCOLOR = 24
EMR_MOVETOEX = 27
EMR_SELECTOBJECT = 37
EMR_CREATEPEN = 38
EMR_CREATEBRUSHINDIRECT = 39
EMR_RECTANGLE = 43
EMR_ELLIPSE = 42
EMR_LINETO = 54
EMR_BEGINPATH = 59
EMR_ENDPATH = 60
EMR_CLOSEFIGURE = 61
EMR_STROKEANDFILLPATH = 63
EMR_EXTCREATEFONTINDIRECTW = 82
EMR_EXTTEXTOUTW = 84

MM_ANISOTROPIC = 8
TRANSPARENT = 1
TA_UPDATECP = 1
TA_BASELINE = 24
TA_TOP = 0
NULL_BRUSH = 0x80000005
BLACK_PEN = 0x80000007


def record(rtype, body):
    body += b"\0" * (-len(body) % 4)
    return struct.pack("<II", rtype, 8 + len(body)) + body


def words(rtype, *values):
    # Signed words; stock-object indexes with the top bit pass as unsigned.
    return record(rtype, b"".join(struct.pack("<I" if v > 0x7FFFFFFF else "<i", v) for v in values))


def font(index, height, face="DejaVu Sans", weight=400):
    # LOGFONTW: height, width, escapement, orientation, weight, italic,
    # underline, strike-out, charset, out precision, clip precision,
    # quality, pitch and family, face name (32 UTF-16 units).
    name = face.encode("utf-16-le")[:62]
    name += b"\0" * (64 - len(name))
    lf = struct.pack("<iiiii8B", height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0) + name
    return record(EMR_EXTCREATEFONTINDIRECTW, struct.pack("<I", index) + lf)


def text(x, y, s):
    # EMR_EXTTEXTOUTW: bounds, graphics mode, x and y scale, then EMRTEXT:
    # reference point, count, string offset, options, rectangle, dx offset.
    units = s.encode("utf-16-le")
    n = len(s)
    string_at = 8 + 16 + 12 + 40
    dx_at = string_at + len(units) + (-len(units) % 4)
    body = struct.pack("<4iIff", 0, 0, -1, -1, 1, 1.0, 1.0)
    body += struct.pack("<iiIII4iI", x, y, n, string_at, 0, 0, 0, -1, -1, 0)
    body += units + b"\0" * (-len(units) % 4)
    body += b""  # no advances: the font's own
    assert 8 + len(body) == dx_at
    return record(EMR_EXTTEXTOUTW, body)


def rectangle(l, t, r, b):
    return words(EMR_RECTANGLE, l, t, r, b)


def header(bounds, frame, nrecords, nbytes, nhandles):
    # ENHMETAHEADER without the optional description and pixel format:
    # 88 bytes, then the extension fields to 108.
    body = struct.pack("<4i4i", *bounds, *frame)
    body += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, nbytes, nrecords, nhandles, 0, 0, 0, 0)
    # The reference device: ten pixels a millimetre, so that the bounds
    # (device units) and the frame (hundredths of a millimetre) agree.
    body += struct.pack("<ii", 2000, 2000)  # device pixels
    body += struct.pack("<ii", 200, 200)  # device millimetres
    body += struct.pack("<III", 0, 0, 0)  # pixel format, OpenGL
    body += struct.pack("<ii", 200000, 200000)  # micrometres
    return record(EMR_HEADER, body)


def emf(bounds, frame, records, handles=4):
    records = list(records) + [struct.pack("<IIIII", EMR_EOF, 20, 0, 16, 20)]
    size = 108 + sum(len(r) for r in records)
    return header(bounds, frame, len(records) + 1, size, handles) + b"".join(records)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def updatecp():
    # 1000 by 500 device units over 100 by 50 mm.
    return emf((0, 0, 999, 499), (0, 0, 10000, 5000), [
        words(EMR_SELECTOBJECT, NULL_BRUSH),
        words(EMR_SELECTOBJECT, BLACK_PEN),
        rectangle(0, 0, 1000, 500),
        font(1, -60),
        words(EMR_SELECTOBJECT, 1),
        words(EMR_SETBKMODE, TRANSPARENT),
        words(EMR_SETTEXTCOLOR, 0),
        words(EMR_SETTEXTALIGN, TA_UPDATECP | TA_BASELINE),
        words(EMR_MOVETOEX, 100, 200),
        text(700, 450, "Hello"),  # the reference point is not used
        text(0, 0, " world"),
        words(EMR_MOVETOEX, 100, 350),
        text(900, 50, "Again"),
    ])


def far_origin_records():
    return [
        words(EMR_SETMAPMODE, MM_ANISOTROPIC),
        words(EMR_SETWINDOWORGEX, 100000, 200000),
        words(EMR_SETWINDOWEXTEX, 2000, 1000),
        words(EMR_SETVIEWPORTORGEX, 0, 0),
        words(EMR_SETVIEWPORTEXTEX, 1000, 500),
        words(EMR_CREATEBRUSHINDIRECT, 1, 0, 0x0000FF, 0),
        words(EMR_SELECTOBJECT, 1),
        words(EMR_SELECTOBJECT, BLACK_PEN),
        rectangle(100200, 200100, 101000, 200900),
        words(EMR_ELLIPSE, 101200, 200200, 101800, 200800),
    ]


def far_origin():
    return emf((0, 0, 999, 499), (0, 0, 10000, 5000), far_origin_records())


def yflip():
    # Logical y grows upwards: the window's y extent is negative and its
    # origin the top. The path is a triangle with its tip up; the text reads
    # the right way up above it.
    return emf((0, 0, 999, 999), (0, 0, 10000, 10000), [
        words(EMR_SETMAPMODE, MM_ANISOTROPIC),
        words(EMR_SETWINDOWORGEX, 0, 1000),
        words(EMR_SETWINDOWEXTEX, 1000, -1000),
        words(EMR_SETVIEWPORTEXTEX, 1000, 1000),
        words(EMR_CREATEBRUSHINDIRECT, 1, 0, 0x00FF00, 0),
        words(EMR_SELECTOBJECT, 1),
        words(EMR_SELECTOBJECT, BLACK_PEN),
        words(EMR_BEGINPATH),
        words(EMR_MOVETOEX, 200, 100),
        words(EMR_LINETO, 800, 100),
        words(EMR_LINETO, 500, 700),
        words(EMR_CLOSEFIGURE),
        words(EMR_ENDPATH),
        words(EMR_STROKEANDFILLPATH, 0, 0, -1, -1),
        font(2, -80),
        words(EMR_SELECTOBJECT, 2),
        words(EMR_SETBKMODE, TRANSPARENT),
        words(EMR_SETTEXTALIGN, TA_BASELINE),
        text(300, 800, "Upright"),
    ])


# Windows metafile (MS-WMF): placeable header, META_HEADER, records of
# 16-bit words.
META_SETMAPMODE = 0x0103
META_SETWINDOWORG = 0x020B
META_SETWINDOWEXT = 0x020C
META_CREATEBRUSHINDIRECT = 0x02FC
META_SELECTOBJECT = 0x012D
META_RECTANGLE = 0x041B
META_ELLIPSE = 0x0418
META_EOF = 0x0000


def wrecord(function, *params):
    return struct.pack("<IH%dh" % len(params), 3 + len(params), function, *params)


def far_origin_wmf():
    # Window coordinates are 16-bit: the origin lies 20000 units away.
    recs = [
        wrecord(META_SETMAPMODE, MM_ANISOTROPIC),
        wrecord(META_SETWINDOWORG, 20000, 10000),  # y, x
        wrecord(META_SETWINDOWEXT, 1000, 2000),  # y, x
        wrecord(META_CREATEBRUSHINDIRECT, 0, 0x00FF, 0x0000, 0),  # style, colour (two words), hatch
        wrecord(META_SELECTOBJECT, 0),
        wrecord(META_RECTANGLE, 20900, 10800, 20100, 10200),  # bottom, right, top, left
        wrecord(META_ELLIPSE, 20800, 11800, 20200, 11200),
        wrecord(META_EOF),
    ]
    body = b"".join(recs)
    max_record = max(len(r) for r in recs) // 2
    total_words = (18 + len(body)) // 2
    meta_header = struct.pack("<HHHIHIH", 1, 9, 0x0300, total_words, 1, max_record, 0)
    # The picture's box in logical units of the window, and 1000 of them per
    # inch: 2 by 1 inch.
    box = (0, 0, 2000, 1000)
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, *box, 1000, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", head):
        checksum ^= w
    return head + struct.pack("<H", checksum) + meta_header + body


if __name__ == "__main__":
    write("updatecp.emf", updatecp())
    write("far_origin.emf", far_origin())
    write("yflip.emf", yflip())
    write("far_origin.wmf", far_origin_wmf())
