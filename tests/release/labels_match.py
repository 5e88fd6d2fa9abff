#!/usr/bin/python3
"""Whether two screenshots of the window draw its labels alike.

  labels_match.py REFERENCE_PNG PNG

Both are the window alone (464 x 525). For each label of the layout table
(tools/side_by_side.py's LABELS) it prints the box its text's ink covers in
each picture: the first and last row, and the first and last column, that
hold text. Exit 1 when any edge lies more than a pixel away from the
reference's: the text is drawn in another font or at another size. (Drawn
with DejaVu Sans in place of Tahoma, the labels' ink ends 4 to 17 pixels
further right.)
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from side_by_side import LABELS  # noqa: E402

from PIL import Image  # noqa: E402


def is_ink(p):
    """Black text, or the red of the link (side_by_side.py's test)."""
    return min(p) < 120 or (p[0] > 150 and p[1] < 90)


def ink_box(image, box):
    """(top, bottom, left, right) of the ink in the box, or None."""
    x, y, w, h = box
    rows, cols = set(), set()
    for row in range(y, y + h):
        for col in range(x, x + w):
            if is_ink(image.getpixel((col, row))):
                rows.add(row)
                cols.add(col)
    return (min(rows), max(rows), min(cols), max(cols)) if rows else None


def main():
    reference, image = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
    if image.size != reference.size:
        print(f"the picture is {image.size}, the reference {reference.size}")
        return 1
    worst = 0
    for name, box in LABELS.items():
        a, b = ink_box(reference, box), ink_box(image, box)
        off = max(abs(p - q) for p, q in zip(a, b)) if a and b else 99
        worst = max(worst, off)
        print(f"{name}: ink (top, bottom, left, right) {b}, reference {a}: "
              f"{'same' if off == 0 else f'{off} px off'}")
    return 1 if worst > 1 else 0


if __name__ == "__main__":
    sys.exit(main())
