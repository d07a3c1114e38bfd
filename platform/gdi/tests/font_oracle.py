#!/usr/bin/python3
"""Reference values of font files read with fontTools, for the text tests.

Each command prints plain lines of numbers (characters in hexadecimal):
  metrics FILE                    font-wide values in font units
  glyphs FILE CP...               advance and exact bounds of each character
  contours FILE CP...             per character "g CP", then its glyf contours
                                  ("c" starts one; "x y on") or, for CFF, pen
                                  operations ("M x y", "L x y",
                                  "C x1 y1 x2 y2 x3 y3", "Z")
  kern FILE [CODEC]               kern table pairs of the printable ASCII characters,
                                  or of the bytes 0x20-0xFF of a code page
  gpos FILE                       GPOS "kern" pair amounts of the printable ASCII characters
  indices FILE CODEC              per byte 0x20-0xFF "byte index name" of its glyph (index -1:
                                  none), the byte decoded by a Python codec or, for the codec
                                  "own", a code of the font's own encoding: a Type 1 font's
                                  Encoding, an sfnt's symbol cmap (0xF000 + byte) or best cmap
  strip-kern SRC DST FAMILY       a copy without kern table, renamed
  rename SRC DST FAMILY           a renamed copy
  serve                           the commands of the lines of standard input
                                  (words quoted as the shell quotes them),
                                  each answer followed by a line "=== done"
"""
import io
import shlex
import sys
import traceback

from fontTools.pens.boundsPen import BoundsPen
from fontTools.t1Lib import T1Font
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def num(v):
    return repr(float(v))


def metrics(path):
    f = TTFont(path)
    head, hhea, os2, post = f["head"], f["hhea"], f["OS/2"], f["post"]
    values = [
        head.unitsPerEm, os2.usWinAscent, os2.usWinDescent, hhea.ascent, hhea.descent, hhea.lineGap,
        hhea.advanceWidthMax, os2.xAvgCharWidth, os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap,
        getattr(os2, "sCapHeight", 0), getattr(os2, "sxHeight", 0), post.underlinePosition,
        post.underlineThickness, os2.yStrikeoutSize, os2.yStrikeoutPosition, head.xMin, head.yMin, head.xMax,
        head.yMax, os2.usWeightClass,
    ]
    print(" ".join(str(int(v)) for v in values))


def glyphs(path, cps):
    f = TTFont(path)
    cmap = f.getBestCmap()
    gs = f.getGlyphSet()
    for cp in cps:
        name = cmap.get(cp, ".notdef")
        pen = BoundsPen(gs)
        gs[name].draw(pen)
        adv = f["hmtx"][name][0]
        if pen.bounds is None:
            print("%x %d none" % (cp, adv))
        else:
            print("%x %d %s" % (cp, adv, " ".join(num(v) for v in pen.bounds)))


def contours(path, cps):
    f = TTFont(path)
    for cp in cps:
        print("g %x" % cp)
        glyph_contours(f, f.getBestCmap()[cp])


def glyph_contours(f, name):
    if "glyf" in f:
        coords, ends, flags = f["glyf"][name].getCoordinates(f["glyf"])
        start = 0
        for end in ends:
            print("c")
            for i in range(start, end + 1):
                print("%s %s %d" % (num(coords[i][0]), num(coords[i][1]), flags[i] & 1))
            start = end + 1
        return
    pen = RecordingPen()
    f.getGlyphSet()[name].draw(pen)
    for op, args in pen.value:
        pts = " ".join("%s %s" % (num(x), num(y)) for x, y in args)
        code = {"moveTo": "M", "lineTo": "L", "curveTo": "C", "closePath": "Z", "endPath": "Z"}[op]
        print((code + " " + pts).strip())


def ascii_glyphs(f):
    cmap = f.getBestCmap()
    return [(c, cmap[c]) for c in range(0x20, 0x7F) if c in cmap]


def codec_glyphs(f, codec):
    cmap = f.getBestCmap()
    out = []
    for b in range(0x20, 0x100):
        if b == 0x7F:
            continue
        try:
            c = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            continue
        if c in cmap:
            out.append((b, cmap[c]))
    return out


def kern(path, codec=None):
    f = TTFont(path)
    table = {}
    for sub in f["kern"].kernTables:
        if sub.format == 0 and (sub.coverage & 1) and not (sub.coverage & 6):
            for k, v in sub.kernTable.items():
                table[k] = table.get(k, 0) + v
    chars = codec_glyphs(f, codec) if codec else ascii_glyphs(f)
    for a, ga in chars:
        for b, gb in chars:
            v = table.get((ga, gb), 0)
            if v:
                print("%x %x %d" % (a, b, v))


def pair_value(gpos, lookups, ga, gb):
    total = 0
    for index in lookups:
        lookup = gpos.LookupList.Lookup[index]
        subtables = lookup.SubTable
        if lookup.LookupType == 9:
            subtables = [s.ExtSubTable for s in subtables]
        for st in subtables:
            if getattr(st, "LookupType", 2) != 2:
                continue
            if ga not in st.Coverage.glyphs:
                continue
            if st.Format == 1:
                pairs = st.PairSet[st.Coverage.glyphs.index(ga)].PairValueRecord
                rec = next((r for r in pairs if r.SecondGlyph == gb), None)
                if rec is None:
                    continue
                v1, v2 = getattr(rec, "Value1", None), getattr(rec, "Value2", None)
            else:
                c1 = st.ClassDef1.classDefs.get(ga, 0)
                c2 = st.ClassDef2.classDefs.get(gb, 0)
                rec = st.Class1Record[c1].Class2Record[c2]
                v1, v2 = getattr(rec, "Value1", None), getattr(rec, "Value2", None)
            total += (getattr(v1, "XAdvance", 0) or 0) + (getattr(v2, "XPlacement", 0) or 0)
            break
    return total


def gpos(path):
    f = TTFont(path)
    table = f["GPOS"].table
    lookups = sorted({i for fr in table.FeatureList.FeatureRecord if fr.FeatureTag == "kern"
                      for i in fr.Feature.LookupListIndex})
    chars = ascii_glyphs(f)
    for a, ga in chars:
        for b, gb in chars:
            v = pair_value(table, lookups, ga, gb)
            if v:
                print("%x %x %d" % (a, b, v))


def indices(path, codec):
    if path.endswith((".pfb", ".pfa", ".t1")):
        font = T1Font(path)
        font.parse()
        # Glyphs are numbered in the order of the CharStrings, .notdef first:
        # it changes places with whatever glyph came first.
        order = list(font.font["CharStrings"].keys())
        if ".notdef" in order and order[0] != ".notdef":
            i = order.index(".notdef")
            order[0], order[i] = order[i], order[0]
        own = lambda b: font.font["Encoding"][b]
        best = None
    else:
        f = TTFont(path)
        order = f.getGlyphOrder()
        best = f.getBestCmap()
        symbol = f["cmap"].getcmap(3, 0)
        own = lambda b: (symbol.cmap.get(0xF000 + b) or symbol.cmap.get(b)) if symbol else best.get(b)
    number = {name: i for i, name in enumerate(order)}
    for b in range(0x20, 0x100):
        if codec == "own":
            name = own(b)
        else:
            try:
                name = best.get(ord(bytes([b]).decode(codec)))
            except UnicodeDecodeError:
                name = None
        if name in (None, ".notdef") or name not in number:
            print("%x -1" % b)
        else:
            print("%x %d %s" % (b, number[name], name))


def strip_kern(src, dst, family, keep_kern=False):
    f = TTFont(src)
    if not keep_kern:
        del f["kern"]
    for rec in f["name"].names:
        if rec.nameID in (1, 3, 4, 16):
            rec.string = family
        elif rec.nameID == 6:
            rec.string = family.replace(" ", "")
    f.save(dst)


def main(argv):
    cmd = argv[1]
    if cmd == "metrics":
        metrics(argv[2])
    elif cmd == "glyphs":
        glyphs(argv[2], [int(a, 16) for a in argv[3:]])
    elif cmd == "contours":
        contours(argv[2], [int(a, 16) for a in argv[3:]])
    elif cmd == "kern":
        kern(argv[2], argv[3] if len(argv) > 3 else None)
    elif cmd == "gpos":
        gpos(argv[2])
    elif cmd == "indices":
        indices(argv[2], argv[3])
    elif cmd == "strip-kern":
        strip_kern(argv[2], argv[3], argv[4])
    elif cmd == "rename":
        strip_kern(argv[2], argv[3], argv[4], keep_kern=True)
    else:
        sys.exit("unknown command " + cmd)


def serve():
    for line in sys.stdin:
        out = io.StringIO()
        stdout, sys.stdout = sys.stdout, out
        try:
            main([sys.argv[0]] + shlex.split(line))
        except SystemExit as e:
            if e.code not in (None, 0):
                print(e.code, file=sys.stderr)
        except Exception:
            traceback.print_exc()
        finally:
            sys.stdout = stdout
        sys.stdout.write(out.getvalue() + "=== done\n")
        sys.stdout.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["serve"]:
        serve()
    else:
        main(sys.argv)
