#!/usr/bin/python3
"""The glyf contours of characters of a TrueType file, read with fontTools.

  contours FILE CP...   per character "g CP" (hexadecimal) and its units per
                        em, then each contour: "c", and a line "x y on" per
                        point (on 1 for a point on the curve, 0 off it)
"""
import sys

from fontTools.ttLib import TTFont


def contours(path, cps):
    font = TTFont(path)
    upem = font["head"].unitsPerEm
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    for cp in cps:
        print("g %x %d" % (cp, upem))
        glyph = glyf[cmap[cp]]
        coords, ends, flags = glyph.getCoordinates(glyf)
        start = 0
        for end in ends:
            print("c")
            for i in range(start, end + 1):
                print("%d %d %d" % (coords[i][0], coords[i][1], flags[i] & 1))
            start = end + 1


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "contours":
        contours(sys.argv[2], [int(a, 16) for a in sys.argv[3:]])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
