#!/usr/bin/env python3
"""Writes the print program's layout template kmeprint.kpl: sixteen A4 pages,
four picture sizes, each with names and with information, portrait and
landscape, in the order of the layout numbers (4 x size + 1, + 2 with
information, + 1 landscape). Lengths in hundredths of a millimetre."""
import sys

FACE = "Arial"
COLUMNS = {False: [4, 3, 2, 1], True: [6, 4, 3, 2]}  # by landscape, then size index
MARGIN_SIDE, MARGIN_TOP, MARGIN_BOTTOM = 1000, 2000, 1000
GAP = 300
LINE = 450


def page(out, number, landscape, size, information):
    width, height = (29700, 21000) if landscape else (21000, 29700)
    out.append(f"page {number} {width} {height}")
    columns = COLUMNS[landscape][size]
    cell_w = (width - 2 * MARGIN_SIDE) // columns
    rect_h = (cell_w - GAP) * 3 // 4
    text_h = LINE * (5 if information else 1)
    cell_h = rect_h + text_h + GAP
    rows = max(1, (height - MARGIN_TOP - MARGIN_BOTTOM) // cell_h)
    out.append("layer mask")
    cells = []
    for row in range(rows):
        for column in range(columns):
            left = MARGIN_SIDE + column * cell_w
            top = MARGIN_TOP + row * cell_h
            cells.append((column, row, left, top))
            out.append(f"rect $rect{column:02d}{row:02d} {left} {top} {left + cell_w - GAP} {top + rect_h}")
    out.append("layer draw")
    half = width // 2
    for name, left, right, align in (("$LFolder", MARGIN_SIDE, half - 200, 0), ("$LPage", MARGIN_SIDE, half - 200, 0),
                                     ("$RFolder", half + 200, width - MARGIN_SIDE, 2),
                                     ("$RPage", half + 200, width - MARGIN_SIDE, 2)):
        out.append(f"text {name} {left} 700 {right} 1400 380 700 {align} {FACE}")
    for column, row, left, top in cells:
        right = left + cell_w - GAP
        y = top + rect_h + 50
        if information:
            for k, letter in enumerate("ABCDE"):
                out.append(f"text $text{letter}{column:02d}{row:02d} {left} {y + k * LINE} {right} "
                           f"{y + (k + 1) * LINE} 300 {700 if k == 0 else 400} 1 {FACE}")
        else:
            out.append(f"text $text{column:02d}{row:02d} {left} {y} {right} {y + LINE} 320 400 1 {FACE}")
    out.append("layer bmp")
    out.append("layer other")


def main():
    out = ["KPL 1", "# The print program's contact-sheet layouts."]
    number = 1
    for size in range(4):
        for information in (False, True):
            for landscape in (False, True):
                page(out, number, landscape, size, information)
                number += 1
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
