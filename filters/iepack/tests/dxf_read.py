#!/usr/bin/python3
"""Reads a DXF file with ezdxf and prints what it holds, one entity a line:
the version, then
  POLYLINE layer color r,g,b closed x,y x,y ...
  CIRCLE layer color r,g,b x,y r
  TEXT layer color r,g,b x,y height angle text
(r,g,b: the colour index's colour as ezdxf knows it)
An unreadable file exits with status 2."""
import sys

import ezdxf
from ezdxf.colors import aci2rgb


def main():
    try:
        doc = ezdxf.readfile(sys.argv[1])
    except (IOError, ezdxf.DXFStructureError) as e:
        print(e, file=sys.stderr)
        return 2
    print("VERSION", doc.dxfversion)
    for e in doc.modelspace():
        t = e.dxftype()
        layer, color = e.dxf.layer, e.dxf.color
        rgb = "%d,%d,%d" % tuple(aci2rgb(color)) if 0 < color < 256 else "-"
        layer = "%s %d %s" % (layer, color, rgb)
        if t == "POLYLINE":
            pts = " ".join("%.4f,%.4f" % (v.dxf.location.x, v.dxf.location.y) for v in e.vertices)
            print("POLYLINE", layer, int(e.is_closed), pts)
        elif t == "CIRCLE":
            c = e.dxf.center
            print("CIRCLE", layer, "%.4f,%.4f" % (c.x, c.y), "%.4f" % e.dxf.radius)
        elif t == "TEXT":
            p = e.dxf.insert
            print("TEXT", layer, "%.4f,%.4f" % (p.x, p.y), "%.4f" % e.dxf.height,
                  "%.4f" % e.dxf.get("rotation", 0), e.dxf.text)
        else:
            print(t, layer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
