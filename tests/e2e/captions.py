"""Where the window's captions lie, read from a picture of the window at any
zoom: each label's and option button's ink (dark text, Label9's red) inside
its control's box, zoomed as the window zooms it, with a clear column before
the box's far edge (a caption cut by its box runs into that edge), and as
wide as at the layout's own size, zoomed. Both builds' screen drivers use it.
"""

# Boxes (left, top, width, height) in layout pixels, from the layout table,
# and the rows of each box that no other caption's box shares (Label1 and
# Label2 overlap by four rows), where the ink is read.
CAPTIONS = {
    "Label1": ((56, 118, 369, 17), (118, 131), "centre"),
    "Label2": ((57, 131, 369, 17), (135, 148), "centre"),
    "Label8": ((66, 160, 238, 17), (160, 177), "left"),
    "Label9": ((55, 448, 374, 14), (448, 462), "left"),
    "Option1": ((66, 182, 137, 17), (182, 199), "left"),
    "Option2": ((66, 198, 95, 18), (199, 215), "left"),
    "Option3": ((66, 215, 137, 17), (215, 231), "left"),
    "Option4": ((66, 231, 142, 18), (232, 248), "left"),
    "Option5": ((66, 248, 188, 18), (249, 265), "left"),
    "Option6": ((66, 265, 218, 18), (266, 283), "left"),
}
WINDOW = (464, 525)  # the layout's window


def zoomed(value, factor):
    """A layout position on the screen: rounded, halves up (as the builds do)."""
    return int(value * factor + 0.5)


def is_ink(pixel):
    r, g, b = pixel[:3]
    return max(r, g, b) < 128 or (r > 150 and g < 100 and b < 100)


def extent(image, factor, name):
    """The ink of caption `name` in `image` (the window, at `factor` screen
    pixels per layout pixel): (first column, last column, first row, last
    row) inside its zoomed box, over its own rows; None without ink. Also the
    zoomed box (left, top, right, bottom), exclusive."""
    (x, y, w, h), (row0, row1), _ = CAPTIONS[name]
    box = (zoomed(x, factor), zoomed(y, factor), zoomed(x + w, factor), zoomed(y + h, factor))
    rows = range(max(box[1], zoomed(row0, factor)), min(box[3], zoomed(row1, factor)))
    pixels = image.load()
    columns, ink_rows = [], []
    for col in range(box[0], box[2]):
        if any(is_ink(pixels[col, row]) for row in rows):
            columns.append(col)
    for row in rows:
        if any(is_ink(pixels[col, row]) for col in range(box[0], box[2])):
            ink_rows.append(row)
    if not columns:
        return None, box
    return (columns[0], columns[-1], ink_rows[0], ink_rows[-1]), box


def measure(image, factor):
    """{caption: (ink extent, zoomed box)} of every caption."""
    return {name: extent(image, factor, name) for name in CAPTIONS}


def width_of(name, ink, box):
    """A caption's width as compared across zooms: from the box's left edge
    (left-aligned captions, the option buttons' round mark included) or the
    ink's own (centred ones)."""
    start = ink[0] if CAPTIONS[name][2] == "centre" else box[0]
    return ink[1] + 1 - start


def problems(measured, factor, baseline=None, any_width=()):
    """What is wrong with the captions `measured` (measure()) at `factor`:
    a caption with no ink, one whose ink reaches its box's far edge (cut), and,
    given the `baseline` measured at the layout's size, one more than 12 % (and
    3 pixels) wider or narrower than zoomed from there, but for those named in
    `any_width`."""
    found = []
    for name, (ink, box) in measured.items():
        if not ink:
            found.append(f"{name} shows no text")
            continue
        if ink[1] >= box[2] - 1:
            found.append(f"{name} is cut at its right edge (ink to column {ink[1]}, "
                         f"box {box[0]}..{box[2] - 1})")
        if CAPTIONS[name][2] == "centre" and ink[0] <= box[0]:
            found.append(f"{name} is cut at its left edge")
        if baseline and baseline.get(name) and baseline[name][0] and name not in any_width:
            want = width_of(name, *baseline[name]) * factor
            got = width_of(name, ink, box)
            # A font has whole pixel heights, and a round mark its own size.
            if abs(got - want) > max(3, 0.12 * want):
                found.append(f"{name} is {got} pixels wide, {want:.0f} zoomed from the layout's")
    return found


def table(measured, baseline, factor):
    """One line per caption: its width here and zoomed from the baseline."""
    lines = []
    for name, (ink, box) in measured.items():
        if not ink:
            lines.append(f"  {name}: no ink")
            continue
        here = width_of(name, ink, box)
        base = baseline.get(name) if baseline else None
        ref = f", {width_of(name, *base) * factor:.0f} zoomed" if base and base[0] else ""
        lines.append(f"  {name}: ink {ink[0]}..{ink[1]} of box {box[0]}..{box[2] - 1}, "
                     f"{here} px wide{ref}, {box[2] - 1 - ink[1]} px clear at its end")
    return lines
