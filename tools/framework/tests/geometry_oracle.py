#!/usr/bin/python3
"""Answers geometry questions of the tools' tests with Shapely and fontTools,
one answer line per request line read from stdin:

  segments ax ay bx by cx cy dx dy -> "1 x y" when the segments meet (a point
      of their intersection), else "0 distance" (the gap between them)
  lines ax ay bx by cx cy dx dy    -> "x y" where the two infinite lines
      cross, or "none" when they are parallel
  convex x0 y0 x1 y1 x2 y2 x3 y3   -> "1" for a simple convex quadrilateral
      (as drawn, either winding), else "0"
  cubic x0 y0 x1 y1 x2 y2 x3 y3    -> 26 "x,y" pairs at t = i/25
  split x0 y0 x1 y1 x2 y2 x3 y3    -> the seven points "x,y" of the cubic's
      halves at t = 0.5 (start, controls, split point, controls, end)
"""
import sys

from fontTools.misc.bezierTools import cubicPointAtT, splitCubicAtT
from shapely.affinity import scale
from shapely.geometry import LineString, Polygon


def numbers(words):
    return [int(w) for w in words]


def segments(v):
    a = LineString([(v[0], v[1]), (v[2], v[3])])
    b = LineString([(v[4], v[5]), (v[6], v[7])])
    if a.intersects(b):
        p = a.intersection(b).representative_point()
        return f"1 {p.x!r} {p.y!r}"
    return f"0 {a.distance(b)!r}"


def lines(v):
    # Both segments stretched about their middles far beyond the test's
    # coordinates, then crossed.
    a = scale(LineString([(v[0], v[1]), (v[2], v[3])]), 1e7, 1e7)
    b = scale(LineString([(v[4], v[5]), (v[6], v[7])]), 1e7, 1e7)
    crossing = a.intersection(b)
    if crossing.is_empty or crossing.geom_type != "Point":
        return "none"
    return f"{crossing.x!r} {crossing.y!r}"


def convex(v):
    quad = Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])])
    if not quad.is_valid or quad.area == 0:
        return "0"
    return "1" if abs(quad.convex_hull.area - quad.area) <= 1e-9 * quad.area else "0"


def cubic(v):
    pts = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]
    out = []
    for i in range(26):
        x, y = cubicPointAtT(*pts, i / 25)
        out.append(f"{x!r},{y!r}")
    return " ".join(out)


def split(v):
    pts = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]
    left, right = splitCubicAtT(*pts, 0.5)
    return " ".join(f"{x!r},{y!r}" for x, y in list(left) + list(right)[1:])


KINDS = {"segments": segments, "lines": lines, "convex": convex, "cubic": cubic, "split": split}

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    print(KINDS[words[0]](numbers(words[1:])))
