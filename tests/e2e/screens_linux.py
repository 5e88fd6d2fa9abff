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
import shutil
import signal
import subprocess
import sys
import tempfile
from io import BytesIO
from pathlib import Path

from PIL import Image

import captions
import scenarios
from locator_linux import Home, two_prefixes
from scenarios import PICKER_TITLE, Failure, check

SCREEN = (1280, 800)
SCALES = {"1": {"QT_SCALE_FACTOR": "1"}, "1.5": {"QT_SCALE_FACTOR": "1.5"},
          "2": {"QT_SCALE_FACTOR": "2"}, "xft192": {}}
SELECT_FIRST = "Please select a menu background first."
LONG = "Need for Speed Most Wanted Black Edition Collector's 2005"
BODY = (440, 300)      # the body's grey, right of the content box: painted
OPTION2 = (80, 207)    # on Option2's caption
APPLY = (400, 496)


def wait_for(condition, what, timeout=20.0):
    return scenarios.wait_for(condition, what, timeout)


def set_resources(display, text):
    """The X resources of the display's root window (RESOURCE_MANAGER), as
    xrdb sets them: Qt reads Xft.dpi there."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                                    ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handle = x11.XOpenDisplay(display.encode())
    check(handle, f"cannot open the display {display}")
    data = text.encode()
    xa_string = 31
    x11.XChangeProperty(handle, x11.XDefaultRootWindow(handle),
                        x11.XInternAtom(handle, b"RESOURCE_MANAGER", 0), xa_string, 8, 0, data,
                        len(data))
    x11.XCloseDisplay(handle)


class Screen:
    """An Xvfb display at a scale, a fixture home, the tool on it."""

    def __init__(self, args, scale):
        self.args = args
        self.scale = scale
        self.tmp = Path(tempfile.mkdtemp(prefix="veltrask-screens-"))
        self.home = Home(self.tmp / "home")
        self.home.root.mkdir()
        drop = ("WINEPREFIX", "XDG_CONFIG_HOME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                "QT_AUTO_SCREEN_SCALE_FACTOR", "WAYLAND_DISPLAY")
        self.env = {k: v for k, v in os.environ.items() if k not in drop}
        self.env.update(HOME=str(self.home.root), QT_QPA_PLATFORM="xcb", **SCALES[scale])
        self.xvfb = self.app = None
        self.main = None

    def __enter__(self):
        read, write = os.pipe()
        # -noreset: the root window's resources outlive the last client.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        check(display, "Xvfb did not start")
        self.env["DISPLAY"] = f":{display}"
        if self.scale == "xft192":
            set_resources(self.env["DISPLAY"], "Xft.dpi:\t192\n")
        return self

    def __exit__(self, *exc):
        self.stop()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30)

    def windows(self):
        return self.xdo("search", "--onlyvisible", "--name", "^Veltrask$").stdout.split()

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except KeyError:
            return None

    def screen(self):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.env,
                             capture_output=True, check=True, timeout=30).stdout
        return Image.open(BytesIO(png)).convert("RGB")

    def start(self):
        self.app = subprocess.Popen([self.args.tool], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)

        def window():
            check(self.app.poll() is None, "the tool ended")
            for wid in self.windows():
                g = self.geometry(wid)
                if g and g[2] > 200:
                    return wid
            return None
        self.main = wait_for(window, "the window")
        self.origin = self.geometry(self.main)[:2]
        self.factor = self.geometry(self.main)[2] / captions.WINDOW[0]
        grey = (222, 222, 222)

        def painted():
            x, y = self.point(BODY)
            return all(abs(a - b) < 12 for a, b in zip(self.screen().getpixel((x, y)), grey))
        wait_for(painted, "the window's first paint")

    def stop(self):
        if self.app and self.app.poll() is None:
            os.killpg(self.app.pid, signal.SIGKILL)
            self.app.wait(10)

    def point(self, layout):
        """A layout point of the window on the screen."""
        return (self.origin[0] + captions.zoomed(layout[0], self.factor),
                self.origin[1] + captions.zoomed(layout[1], self.factor))

    def pointer_to(self, layout):
        x, y = self.point(layout)
        self.xdo("mousemove", str(x), str(y))

        def there():
            out = self.xdo("getmouselocation", "--shell").stdout
            values = dict(line.split("=", 1) for line in out.split() if "=" in line)
            return (int(values["X"]), int(values["Y"])) == (x, y)
        wait_for(there, f"the pointer at {x},{y}")

    def click(self, layout):
        self.pointer_to(layout)
        self.xdo("click", "1")

    def dialog(self, what, title="^Veltrask$", after=()):
        """The next shown window titled `title` other than the main window and
        `after`, once it has painted (not all black)."""
        def shown():
            out = self.xdo("search", "--onlyvisible", "--name", title).stdout.split()
            for wid in out:
                if wid == self.main or wid in after:
                    continue
                g = self.geometry(wid)
                if not g or g[2] < 50:
                    continue
                x, y, w, h = g
                crop = self.screen().crop((max(x, 0), max(y, 0), x + w, y + h)).convert("L")
                dark = sum(1 for p in crop.getdata() if p < 8)
                if dark < 0.5 * crop.width * crop.height:
                    return wid
            return None
        return wait_for(shown, what)

    def inside_screen(self, wid, what):
        x, y, w, h = self.geometry(wid)
        check(x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1],
              f"{what} at {x},{y} size {w}x{h} is not wholly on the {SCREEN[0]}x{SCREEN[1]} "
              f"screen at scale {self.scale}")
        return x, y, w, h

    def shot(self, name, report, wid):
        """Reports where `wid` lies; with $VELTRASK_SHOTS, saves the screen."""
        folder = os.environ.get("VELTRASK_SHOTS")
        if folder:
            self.screen().save(Path(folder) / f"{name}-{self.scale}-linux.png")
        x, y, w, h = self.geometry(wid)
        report.append(f"  {name}: {w}x{h} at {x},{y}")

    def keys(self, wid, *keys):
        self.xdo("windowfocus", "--sync", wid)
        self.xdo("key", *keys)

    def ended(self, what):
        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure(f"the tool is still running after {what}")
        check(code == 0, f"the tool ended with code {code} after {what}")


def expected_factor(scale):
    """The window's screen pixels per layout pixel at a scale on the 1280x800
    screen: the scale, or what fits the screen's height."""
    wanted = {"1": 1.0, "1.5": 1.5, "2": 2.0, "xft192": 2.0}[scale]
    return min(wanted, SCREEN[1] / captions.WINDOW[1], SCREEN[0] / captions.WINDOW[0])


def check_window(s, report, baseline):
    x, y, w, h = s.inside_screen(s.main, "the window")
    factor = expected_factor(s.scale)
    check(abs(w - captions.WINDOW[0] * factor) <= 2 and abs(h - captions.WINDOW[1] * factor) <= 2,
          f"the window is {w}x{h} at scale {s.scale}, expected about "
          f"{captions.WINDOW[0] * factor:.0f}x{captions.WINDOW[1] * factor:.0f}")
    # Tab shows the focus on Option2 (its frame is ink too, and no longer on
    # Option1's long caption) the same way at every scale.
    s.keys(s.main, "Tab")
    image = s.screen().crop((x, y, x + w, y + h))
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
        value = gone.replace("\\", "\\\\")
        reg.write("\n[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most "
                  f"Wanted] 1700000000\n\"Install Dir\"=\"{value}\"\n")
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
    parser.add_argument("scales", nargs="*", help=f"any of {', '.join(SCALES)}; all by default")
    args = parser.parse_args()
    unknown = [scale for scale in args.scales if scale not in SCALES]
    if unknown:
        parser.error(f"no scale {', '.join(unknown)}")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    chosen = args.scales or list(SCALES)
    if "1" not in chosen:
        chosen.insert(0, "1")  # the baseline of the captions' widths
    baseline, reports = {}, []
    status = scenarios.run_all(chosen, lambda scale: run_scale(args, scale, baseline, reports))
    for report in reports:
        print("\n".join(report))
    return status


if __name__ == "__main__":
    sys.exit(main())
