#!/usr/bin/env python3
"""The plasma texture against an independent rendition of its recursion.

Runs the dump program once over several seeds, sizes and flags and compares the
bytes with the same midpoint displacement written here from the algorithm,
with the runtime library's generator (x = x * 214013 + 2531011,
output (x >> 16) & 0x7FFF)."""
import subprocess
import sys

sys.setrecursionlimit(10000)


class Random:
    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF


def plasma(w, h, tileable, roughness, seed):
    img = [[0] * w for _ in range(h)]
    rnd = Random(seed)
    img[0][0] = rnd.next() & 0xFF
    if tileable:
        img[h - 1][0] = img[h - 1][w - 1] = img[0][w - 1] = img[0][0]
    else:
        img[h - 1][0] = rnd.next() & 0xFF
        img[h - 1][w - 1] = rnd.next() & 0xFF
        img[0][w - 1] = rnd.next() & 0xFF

    def edge(x, y, a, b, off):
        if img[y][x]:
            return img[y][x]
        v = min(255, max(1, (a + b) // 2 + off))
        img[y][x] = v
        if tileable:
            if x == 0:
                img[y][w - 1] = v
            if y == 0:
                img[h - 1][x] = v
        return v

    def sub(x0, y0, x1, y1, r):
        mx, my = (x0 + x1) // 2, (y0 + y1) // 2
        if mx == x0 and my == y0:
            return
        c00, c01, c11, c10 = img[y0][x0], img[y1][x0], img[y1][x1], img[y0][x1]
        r //= 2
        k = [rnd.next() for _ in range(4)]
        off = [(kk & r) - r // 2 for kk in k]
        top = edge(mx, y0, c00, c10, off[0])
        right = edge(x1, my, c11, c10, off[1])
        bottom = edge(mx, y1, c11, c01, off[2])
        left = edge(x0, my, c00, c01, off[3])
        img[my][mx] = (top + right + bottom + left) // 4
        if tileable:
            order = [(x0, y0, mx, my), (x0, my, mx, y1), (mx, y0, x1, my), (mx, my, x1, y1)]
        else:
            order = [(x0, y0, mx, my), (mx, y0, x1, my), (mx, my, x1, y1), (x0, my, mx, y1)]
        for q in order:
            sub(*q, r)

    sub(0, 0, w - 1, h - 1, roughness & 0xFF)
    if tileable:  # the seams left by flat cells' centres are closed
        for y in range(h):
            img[y][w - 1] = img[y][0]
        for x in range(w):
            img[h - 1][x] = img[0][x]
    return bytes(v for row in img for v in row)


def main():
    dump = sys.argv[1]
    cases = []
    for seed in (1, 4711, 123456789):
        for (w, h) in ((100, 100), (37, 23), (1, 1), (2, 2), (64, 5)):
            for tileable in (0, 1):
                cases.append((w, h, tileable, 255, seed))
    cases.append((33, 33, 0, 1, 7))  # roughness 1: no offsets
    # One run of the dump for every case: each answer is its byte count on a
    # line, then the bytes.
    out = subprocess.run([dump] + [str(v) for c in cases for v in c], capture_output=True, check=True).stdout
    failed = 0
    at = 0
    for c in cases:
        end = out.index(b"\n", at)
        size = int(out[at:end])
        got = out[end + 1:end + 1 + size]
        at = end + 1 + size
        want = plasma(*c)
        if got != want:
            first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
            print("mismatch", c, "lengths", len(got), len(want), "first difference at", first)
            failed += 1
    print(len(cases) - failed, "of", len(cases), "cases match")
    if at != len(out):
        print("the dump wrote", len(out) - at, "bytes beyond its cases")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
