#!/usr/bin/env python3
"""Exact rendition of the mapper's zoom fit and ratio reduction, checked
against the mapper on random client, zoom and page rectangles.

Usage: zoom_oracle.py <zoom_dump executable>
"""
import random
import struct
import subprocess
import sys
from fractions import Fraction
from math import gcd

UPI = 25400


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def reduce_ratio(n, d):
    g = gcd(n, d)
    if g > 1:
        n, d = n // g, d // g
    while n > 0xFFFFFFFF or d > 0xFFFFFFFF:
        n, d = n // 2, d // 2
    return n, d


def fit(W, H, cw, ch, z, margin):
    l, t, r, b = z
    if abs(r - l) > W:
        l, r = 0, W
    if abs(b - t) > H:
        t, b = 0, H
    if l > r:
        l, r = r, l
    if t > b:
        t, b = b, t
    if abs(r - l) < cw:
        g = (cw - abs(r - l)) // 2 + 1
        l, r = l - g, r + g
    if abs(b - t) < ch:
        g = (ch - abs(b - t)) // 2 + 1
        t, b = t - g, b + g
    if l < 0:
        r, l = r - l, 0
    if t < 0:
        b, t = b - t, 0
    if r > W:
        l, r = l + W - r, W
    if b > H:
        t, b = t + H - b, H
    m = 60 if margin else -1
    ucw, uch = max(1, cw - m), max(1, ch - m)
    zw, zh = abs(r - l), abs(b - t)
    if Fraction(ucw, zw) < Fraction(uch, zh):
        n, d = ucw * UPI, zw
    else:
        n, d = uch * UPI, zh
    if n == 0 or d == 0:
        n = d = 1
    n, d = reduce_ratio(n, d)
    if n == 0 or d == 0:
        n = d = 1
    scale = Fraction(n, d * UPI)
    vw = int(Fraction(cw) / scale)
    vh = int(Fraction(ch) / scale)
    vl = l - trunc_div(vw - zw, 2)
    vt = t - trunc_div(vh - zh, 2)
    return [n, d, vl, vt, vl + vw, vt + vh, l, t, r, b]


def scale_case(n0, d0, a, b):
    n, d = n0 * a, d0 * b
    if n == 0 or d == 0:
        n = d = 1
    n, d = reduce_ratio(n, d)
    if n == 0 or d == 0:
        n = d = 1
    return [n, d]


def percent(W, H, cw, ch, page, f):
    l, t, r, b = page
    w, h = f32(abs(r - l)), f32(abs(b - t))
    dx = int(f32(f32(w - f32(w * f)) / 2))
    dy = int(f32(f32(h - f32(h * f)) / 2))
    return fit(W, H, cw, ch, (l + dx, t + dy, r - dx, b - dy), 1)


def main():
    rng = random.Random(20261217)
    cases, expected = [], []
    for _ in range(300):
        W, H = rng.randint(1000, 600000), rng.randint(1000, 600000)
        cw, ch = rng.randint(1, 2000), rng.randint(1, 1500)
        x0, x1 = rng.randint(-W // 2, W + W // 2), rng.randint(-W // 2, W + W // 2)
        y0, y1 = rng.randint(-H // 2, H + H // 2), rng.randint(-H // 2, H + H // 2)
        if x0 == x1:
            x1 += 1
        if y0 == y1:
            y1 += 1
        margin = rng.randint(0, 1)
        cases.append(f"rect {W} {H} {cw} {ch} {x0} {y0} {x1} {y1} {margin}")
        expected.append(fit(W, H, cw, ch, (x0, y0, x1, y1), margin))
    for _ in range(200):
        n0, d0 = rng.randint(1, 0xFFFFFFFF), rng.randint(1, 0xFFFFFFFF)
        a, b = rng.randint(1, 0xFFFFFFFF), rng.randint(1, 0xFFFFFFFF)
        if rng.random() < 0.5:
            n0, d0, a, b = rng.randint(1, 500), rng.randint(1, 500), rng.randint(1, 12), rng.randint(1, 12)
        cases.append(f"scale {n0} {d0} {a} {b}")
        expected.append(scale_case(n0, d0, a, b))
    for _ in range(200):
        W, H = rng.randint(10000, 600000), rng.randint(10000, 600000)
        cw, ch = rng.randint(100, 2000), rng.randint(100, 1500)
        l, t = rng.randint(0, W // 3), rng.randint(0, H // 3)
        r, b = rng.randint(l + 100, W), rng.randint(t + 100, H)
        f = f32(rng.choice([0.25, 0.5, 0.75, 1.0, 1.5, 2.0, rng.uniform(0.05, 3.0)]))
        cases.append(f"percent {W} {H} {cw} {ch} {l} {t} {r} {b} {f!r}")
        expected.append(percent(W, H, cw, ch, (l, t, r, b), f))
    out = subprocess.run([sys.argv[1]], input="\n".join(cases) + "\n", capture_output=True, text=True, check=True)
    lines = out.stdout.splitlines()
    if len(lines) != len(cases):
        print(f"expected {len(cases)} answers, got {len(lines)}")
        return 1
    bad = 0
    for case, want, got in zip(cases, expected, lines):
        values = [int(v) for v in got.split()]
        if values[: len(want)] != want:
            bad += 1
            if bad <= 10:
                print(f"{case}\n  mapper {values[:len(want)]}\n  exact  {want}")
    print(f"{len(cases) - bad} of {len(cases)} cases agree")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
