#!/usr/bin/env python3
"""Chooses the shipped clip art, run by hand; and checks the recorded pictures.

  choose_clipart.py choose TOOL [--per-category N] [--total N]   writes list.txt beside this script
  choose_clipart.py check TOOL|EMF-FOLDER LIST COUNT              compares COUNT pictures of the list

A picture is kept only when its metafile, read back by another reader
(emf2svg-conv, drawn by rsvg-convert), is within 3 % mean per channel of
rsvg-convert's drawing of the SVG itself, both at 256 x 256 on white.
"""
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE = "/usr/share/openclipart/svg"
HERE = os.path.dirname(os.path.abspath(__file__))
# Everyday subjects; no logos, nothing unsorted.
CATEGORIES = [
    "animals", "food", "people", "plants", "transportation", "signs_and_symbols", "shapes", "buildings",
    "office", "recreation", "tools", "education", "science", "electronics", "computer", "containers",
    "decorations", "geography",
]
LIMIT = 0.03
SIZE = 256


def pixels(svg):
    png = subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-b", "white", svg],
                         capture_output=True, timeout=60, check=True).stdout
    raw = subprocess.run(["/usr/bin/convert", "png:-", "-background", "white", "-flatten", "-depth", "8",
                          "rgb:-"], input=png, capture_output=True, timeout=60, check=True).stdout
    if len(raw) != SIZE * SIZE * 3:
        raise ValueError("unexpected picture size")
    return raw


def mean_difference(a, b):
    """The largest of the three channels' mean absolute differences, 0 to 1."""
    sums = [0, 0, 0]
    for i in range(0, len(a), 3):
        for c in range(3):
            sums[c] += abs(a[i + c] - b[i + c])
    n = len(a) // 3
    return max(s / n / 255.0 for s in sums)


def framed(emf, back, out):
    """The reader's picture, which it sizes to the drawn bounds, put back in the
    metafile's frame (hundredths of a millimetre; 96 dpi pixels here)."""
    with open(emf, "rb") as f:
        header = f.read(40)
    bounds = struct.unpack_from("<4i", header, 8)
    frame = struct.unpack_from("<4i", header, 24)
    width, height = ((frame[2] - frame[0]) * 96 / 2540, (frame[3] - frame[1]) * 96 / 2540)
    with open(back) as f:
        text = f.read()
    start = text.index(">", text.index("<svg")) + 1
    end = text.rindex("</svg>")
    with open(out, "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">'
                f'<g transform="translate({bounds[0]},{bounds[1]})">{text[start:end]}</g></svg>')


def blank(raw):
    """Whether a picture is (nearly) empty: under 2 % of its pixels off white."""
    inked = sum(1 for i in range(0, len(raw), 3) if min(raw[i:i + 3]) < 240)
    return inked < 0.02 * len(raw) / 3


def emf_difference(svg, emf, work):
    back, whole = os.path.join(work, "back.svg"), os.path.join(work, "framed.svg")
    subprocess.run(["emf2svg-conv", "-i", emf, "-o", back], capture_output=True, timeout=60, check=True)
    framed(emf, back, whole)
    original, recorded = pixels(svg), pixels(whole)
    # An empty picture matches anything, and thin lines lost on the way
    # differ little: neither is clip art to ship.
    if blank(original) or blank(recorded):
        return 1.0
    return mean_difference(original, recorded)


def out_name(relative):
    category = relative.split("/", 1)[0]
    stem = os.path.splitext(os.path.basename(relative))[0]
    return category + "-" + stem + ".emf"


def record(tool, svg, emf):
    return subprocess.run([tool, svg, emf], capture_output=True, timeout=60).returncode == 0


def frame_pixels(emf):
    """The metafile's frame in 96 dpi pixels (width, height)."""
    with open(emf, "rb") as f:
        frame = struct.unpack_from("<4i", f.read(40), 24)
    return (frame[2] - frame[0]) * 96 / 2540, (frame[3] - frame[1]) * 96 / 2540


def passes(tool, path, work):
    """Whether one SVG is recorded, at least 32 pixels on a side (smaller ones
    are icons, not clip art), and read back within the limit."""
    emf = os.path.join(work, "p.emf")
    try:
        return (record(tool, path, emf) and min(frame_pixels(emf)) >= 32
                and emf_difference(path, emf, work) <= LIMIT)
    except (subprocess.SubprocessError, ValueError):
        return False


def choose(tool, per_category, total, jobs=3):
    chosen, names = [], set()
    works = [tempfile.mkdtemp() for _ in range(jobs)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for category in CATEGORIES:
            kept = 0
            files = []
            for folder, _, entries in os.walk(os.path.join(SOURCE, category)):
                files += [os.path.join(folder, e) for e in entries if e.endswith(".svg")]
            candidates = []
            for path in sorted(files):
                relative = os.path.relpath(path, SOURCE)
                if out_name(relative) in names or os.path.getsize(path) > 400000:
                    continue
                names.add(out_name(relative))
                candidates.append((path, relative))
            # In batches of one file per job, in the folder's order.
            for i in range(0, len(candidates), jobs):
                if kept >= per_category or len(chosen) >= total:
                    break
                batch = candidates[i:i + jobs]
                results = list(pool.map(lambda a: passes(tool, a[1][0], works[a[0]]), enumerate(batch)))
                for (path, relative), ok in zip(batch, results):
                    if ok and kept < per_category and len(chosen) < total:
                        chosen.append(relative)
                        kept += 1
            print(f"{category}: {kept}", file=sys.stderr)
    for work in works:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(HERE, "list.txt"), "w") as out:
        out.write("# The shipped clip art: SVG files of openclipart-svg (public-domain dedication),\n"
                  "# relative to " + SOURCE + "; written by choose_clipart.py.\n")
        for relative in chosen:
            out.write(relative + "\n")
    return 0


def check(what, list_path, count):
    with open(list_path) as f:
        entries = [line.split("#", 1)[0].strip() for line in f]
    entries = [e for e in entries if e][:count]
    if len(entries) < count:
        print(f"the list holds only {len(entries)} pictures", file=sys.stderr)
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for relative in entries:
            svg = os.path.join(SOURCE, relative)
            if os.path.isdir(what):
                emf = os.path.join(what, out_name(relative))
            else:
                emf = os.path.join(work, "p.emf")
                if not record(what, svg, emf):
                    print(f"{relative}: not recorded", file=sys.stderr)
                    failed += 1
                    continue
            d = emf_difference(svg, emf, work)
            if d > LIMIT:
                print(f"{relative}: {d * 100:.2f} % off", file=sys.stderr)
                failed += 1
    print(f"{count - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "choose":
        per, total = 34, 420
        rest = argv[2:]
        while rest:
            if rest[0] == "--per-category":
                per = int(rest[1])
            elif rest[0] == "--total":
                total = int(rest[1])
            rest = rest[2:]
        return choose(argv[1], per, total)
    if len(argv) == 4 and argv[0] == "check":
        return check(argv[1], argv[2], int(argv[3]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
