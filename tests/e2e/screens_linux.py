#!/usr/bin/python3
"""The Linux tool's window and every dialog on a scaled 1280x800 screen.

For each scale (Qt's QT_SCALE_FACTOR 1, 1.5 and 2, and a desktop's
"Xft.dpi: 192"), on an Xvfb display of its own, with no window manager (the
screen's free area is the whole screen):
- the window: wholly on the screen, as large as the layout zoomed by the
  scale, or smaller where that would not fit (as high as the screen, its
  proportions kept); every caption's ink inside its control and as wide as
  at scale 1, zoomed (captions.py);
- with two Wine prefixes that hold the game: a click on Option2's caption and
  on Apply, at their zoomed places, brings the choice of prefixes, Return the
  closing message; with a default prefix whose registry names a long folder
  that is not there: Apply with no selection ("Please select a menu
  background first."), then the not-found question, the folder picker, and
  the message on a folder that is not the game's. Each of them lies wholly on
  the screen.
With $VELTRASK_SHOTS naming a folder, the screen is saved there for the window
and each dialog (NAME-SCALE-linux.png).

  screens_linux.py --tool build/linux/veltrask [SCALE...]
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
from pathlib import Path

import captions
import scenarios
from locator_linux import BODY, Session, two_prefixes
from scenarios import PICKER_TITLE, check

SCREEN = (1280, 800)
SCALES = {"1": {"QT_SCALE_FACTOR": "1"}, "1.5": {"QT_SCALE_FACTOR": "1.5"},
          "2": {"QT_SCALE_FACTOR": "2"}, "xft192": {}}
SELECT_FIRST = "Please select a menu background first."
LONG = "Need for Speed Most Wanted Black Edition Collector's 2005"
OPTION2 = (80, 207)    # on Option2's caption
APPLY = (400, 496)


def wait_for(condition, what, timeout=20.0):
    return scenarios.wait_for(condition, what, timeout)


class Resources:
    """The X resources of a display's root window (RESOURCE_MANAGER), as xrdb
    sets them (Qt reads Xft.dpi there), for as long as this holds its
    connection: Xvfb forgets them when its last client leaves."""

    def __init__(self, display, text):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_char_p, ctypes.c_int]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.handle = x11.XOpenDisplay(display.encode())
        check(self.handle, f"cannot open the display {display}")
        data = text.encode()
        xa_string = 31
        x11.XChangeProperty(self.handle, x11.XDefaultRootWindow(self.handle),
                            x11.XInternAtom(self.handle, b"RESOURCE_MANAGER", 0), xa_string, 8,
                            0, data, len(data))
        x11.XSync(self.handle, 0)

    def close(self):
        self.x11.XCloseDisplay(self.handle)


class Screen(Session):
    """The locator driver's display and fixture home at a scale, on a
    1280x800 screen; each step waits for what it brings."""

    def __init__(self, args, scale):
        super().__init__(args, SCREEN)
        self.scale = scale
        for name in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update(SCALES[scale])
        self.resources = None
        self.main = None

    def __enter__(self):
        super().__enter__()
        if self.scale == "xft192":
            self.resources = Resources(self.env["DISPLAY"], "Xft.dpi:\t192\n")
        return self

    def __exit__(self, *exc):
        self.stop()
        if self.resources:
            self.resources.close()
        return super().__exit__(*exc)

    def start(self):
        self.app = subprocess.Popen([self.tool], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)

        def window():
            check(self.app.poll() is None, "the tool ended")
            for wid in self.windows():
                g = self.geometry(wid)
                if g[2] > 200:
                    return wid
            return None
        self.main = wait_for(window, "the window")
        self.origin = self.geometry(self.main)[:2]
        self.factor = self.geometry(self.main)[2] / captions.WINDOW[0]
        wait_for(lambda: self.painted(BODY, (222, 222, 222)), "the window's first paint")

    def point(self, layout):
        """A layout point of the window on the screen."""
        return (self.origin[0] + captions.zoomed(layout[0], self.factor),
                self.origin[1] + captions.zoomed(layout[1], self.factor))

    def dialog(self, what, title="^Veltrask$", after=()):
        return super().dialog(what, title, after)[0]

    def shot(self, name, report, wid):
        """Reports where `wid` lies; with $VELTRASK_SHOTS, saves the screen."""
        folder = os.environ.get("VELTRASK_SHOTS")
        if folder:
            self.screen_image().save(Path(folder) / f"{name}-{self.scale}-linux.png")
        x, y, w, h = self.geometry(wid)
        report.append(f"  {name}: {w}x{h} at {x},{y}")


def expected_factor(scale):
    """The window's screen pixels per layout pixel at a scale on the 1280x800
    screen: the scale, or what fits the screen's height."""
    wanted = {"1": 1.0, "1.5": 1.5, "2": 2.0, "xft192": 2.0}[scale]
    return min(wanted, SCREEN[1] / captions.WINDOW[1], SCREEN[0] / captions.WINDOW[0])


def check_window(s, report, baseline):
    s.inside_screen(s.main, f"the window at scale {s.scale}")
    x, y, w, h = s.geometry(s.main)
    factor = expected_factor(s.scale)
    check(abs(w - captions.WINDOW[0] * factor) <= 2 and abs(h - captions.WINDOW[1] * factor) <= 2,
          f"the window is {w}x{h} at scale {s.scale}, expected about "
          f"{captions.WINDOW[0] * factor:.0f}x{captions.WINDOW[1] * factor:.0f}")
    # Tab shows the focus on Option2 (its frame is ink too, and no longer on
    # Option1's long caption) the same way at every scale.
    s.keys(s.main, "Tab")
    image = s.screen_image().crop((x, y, x + w, y + h))
    measured = captions.measure(image, w / captions.WINDOW[0])
    report.append(f"  window: {w}x{h} at {x},{y}, {w / captions.WINDOW[0]:.3f} screen pixels "
                  "per layout pixel")
    report.extend(captions.table(measured, baseline, w / captions.WINDOW[0]))
    found = captions.problems(measured, w / captions.WINDOW[0], baseline)
    check(not found, f"scale {s.scale}: " + "; ".join(found))
    return measured


def road_choice(s, report):
    """Two prefixes hold the game: the choice, then the closing message."""
    lutris, bottle = two_prefixes(s.home, long=True)
    s.start()
    s.click(OPTION2)
    s.click(APPLY)
    choice = s.dialog("the choice of prefixes")
    s.inside_screen(choice, "the choice of prefixes")
    s.shot("choose-prefix", report, choice)
    s.keys(choice, "Return")
    box = s.dialog("the closing message", after=[choice])
    s.inside_screen(box, "the closing message")
    s.shot("operations-done", report, box)
    s.keys(box, "Return")
    s.ended("the closing message")


def road_not_found(s, report):
    """No selection, then a folder that is not there: the messages, the
    question and the picker."""
    wine = s.home.prefix(".wine")
    gone = f"C:\\Program Files (x86)\\Electronic Arts\\{LONG}\\{LONG}\\"
    (wine / "drive_c" / "Program Files (x86)").mkdir()
    with open(wine / "system.reg", "a") as reg:
        reg.write(scenarios.game_key(gone))
    s.start()
    s.click(APPLY)
    first = s.dialog("the message on no selection")
    s.inside_screen(first, "the message on no selection")
    s.shot("select-first", report, first)
    s.keys(first, "Return")
    s.click(OPTION2)
    s.click(APPLY)
    question = s.dialog("the not-found question", after=[first])
    s.inside_screen(question, "the not-found question")
    s.shot("not-found-question", report, question)
    s.keys(question, "Return")
    picker = s.dialog("the folder picker", title=f"^{PICKER_TITLE}$")
    s.inside_screen(picker, "the folder picker")
    s.shot("folder-picker", report, picker)
    wrong = s.home.root / "Games" / LONG / LONG
    wrong.mkdir(parents=True)
    s.keys(picker, "ctrl+a")
    s.xdo("type", "--delay", "5", str(wrong))
    s.xdo("key", "Return")
    box = s.dialog("the message on a folder that is not the game's", after=[first, question])
    s.inside_screen(box, "the message on a folder that is not the game's")
    s.shot("not-the-game", report, box)
    s.keys(box, "Return")
    picker = s.dialog("the folder picker again", title=f"^{PICKER_TITLE}$")
    s.keys(picker, "Escape")
    wait_for(lambda: s.app.poll() is None and s.main in s.windows()
             and not s.xdo("search", "--onlyvisible", "--name", f"^{PICKER_TITLE}$").stdout,
             "the window back after Cancel in the picker")


def run_scale(args, scale, baseline, reports):
    report = [f"scale {scale}:"]
    reports.append(report)
    with Screen(args, scale) as s:
        road_not_found(s, report)
    with Screen(args, scale) as s:
        s.start()
        measured = check_window(s, report, baseline.get("1"))
        if scale == "1":
            baseline["1"] = measured
        s.shot("window", report, s.main)
        s.stop()
        road_choice(s, report)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    scenarios.add_names_argument(parser, SCALES, "scale")
    args = parser.parse_args()
    chosen = scenarios.chosen(parser, args, SCALES, "scale")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    if "1" not in chosen:
        chosen.insert(0, "1")  # the baseline of the captions' widths
    baseline, reports = {}, []
    status = scenarios.run_all(chosen, lambda scale: run_scale(args, scale, baseline, reports))
    for report in reports:
        print("\n".join(report))
    return status


if __name__ == "__main__":
    sys.exit(main())
