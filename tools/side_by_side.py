#!/usr/bin/python3
"""The window of both builds side by side, and where their labels' text lies.

  side_by_side.py WINDOWS_PNG LINUX_PNG OUT_PNG

WINDOWS_PNG is the Windows tool's window at start-up as the e2e test saves it
(build/windows/screenshot.png), LINUX_PNG the Linux tool's panel as its window
test saves it (build/linux/screenshot.png). OUT_PNG gets the two side by side
with their difference at the right. For each label it prints the first and the
last row that holds text in each build; exit 1 when a label's text lies more
than one pixel higher or lower in one build than in the other.

It also weighs the heading: Label1 is Tahoma bold, Label8 Tahoma regular, both
13 pixels. Ink per letter is the darkness of a label's pixels (255 less the
grey, on the white box) over its letters; for a bold that looks bold (Windows'
Tahoma Bold has two-pixel stems at this size) Label1's is at least 1.3 times
Label8's on the Linux build (exit 1 otherwise). The Windows build under Wine
draws with the prefix's fonts, whose bold may not look bold; its figure is
printed only.
"""
import sys

from PIL import Image, ImageChops

# Labels' boxes (left, top, width, height), pixels, from the layout table.
LABELS = {"Label1": (56, 118, 369, 17), "Label2": (57, 131, 369, 17),
          "Label8": (66, 160, 238, 17), "Label9": (55, 448, 374, 14)}


def ink_rows(image, box):
    """First and last row in the box with a pixel far from the background."""
    x, y, w, h = box
    rows = []
    for row in range(y, y + h):
        pixels = [image.getpixel((col, row)) for col in range(x, x + w)]
        if sum(1 for p in pixels if min(p) < 120 or (p[0] > 150 and p[1] < 90)) >= 2:
            rows.append(row)
    return (rows[0], rows[-1]) if rows else None


# The heading's rows above those it shares with Label2's box, and the regular
# label it is weighed against; their letters (no blanks).
HEADING = (56, 118, 369, 14)
REGULAR = LABELS["Label8"]
HEADING_LETTERS = len("Need For Speed : Most Wanted".replace(" ", ""))
REGULAR_LETTERS = len("Select your desired menu background :".replace(" ", ""))
BOLD_ENOUGH = 1.3


def ink_per_letter(image, box, letters):
    x, y, w, h = box
    grey = image.crop((x, y, x + w, y + h)).convert("L")
    return sum(255 - p for p in grey.getdata()) / letters


def boldness(image):
    """Label1's ink per letter over Label8's."""
    return (ink_per_letter(image, HEADING, HEADING_LETTERS) /
            ink_per_letter(image, REGULAR, REGULAR_LETTERS))


def main():
    win, lin = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
    out = Image.new("RGB", (win.width * 3 + 20, win.height), "white")
    out.paste(win, (0, 0))
    out.paste(lin, (win.width + 10, 0))
    out.paste(ImageChops.difference(win, lin.resize(win.size)), (2 * win.width + 20, 0))
    out.save(sys.argv[3])
    worst = 0
    for name, box in LABELS.items():
        a, b = ink_rows(win, box), ink_rows(lin, box)
        shift = abs(a[0] - b[0]) if a and b else 99
        worst = max(worst, shift)
        print(f"{name}: text rows Windows {a}, Linux {b}, top differs by {shift} px")
    bold_windows, bold_linux = boldness(win), boldness(lin)
    print(f"Label1's ink per letter over Label8's: Windows {bold_windows:.2f}, "
          f"Linux {bold_linux:.2f} (bold enough from {BOLD_ENOUGH})")
    print(f"side by side: {sys.argv[3]}")
    return 1 if worst > 1 or bold_linux < BOLD_ENOUGH else 0


if __name__ == "__main__":
    sys.exit(main())
