#!/usr/bin/python3
"""The Linux window dragged by its background under real X11 window managers.

For each manager (KWin, Mutter, Xfwm and Openbox, as players' desktops run
them), on an Xvfb display of its own: the manager is started and waited for
(the root's _NET_SUPPORTING_WM_CHECK names its check window, which names
itself), then the tool; once the manager has taken the window in (WM_STATE)
the test reads what it allows (_NET_WM_ALLOWED_ACTIONS must hold
_NET_WM_ACTION_MOVE) and that it draws no frame (_NET_FRAME_EXTENTS all 0).
Then a press on the background, pointer moves and a release (xdotool): the
window follows the pointer, step by step, and stays where it was dropped.
A manager that is not installed fails the test.

  window_managers_linux.py --tool build/linux/veltrask --assets assets [MANAGER...]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
from io import BytesIO
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

import scenarios
from locator_linux import Session
from scenarios import check

SCREEN = (1280, 800)
WINDOW = (464, 525)
BG_PRESS = (300, 60)    # on the background, clear of every control
MINIMIZE = (409, 15)    # the minimize button's centre
# Each manager's command, under a D-Bus session bus of its own (KWin and
# Mutter want one): no compositing where that is a choice, no session manager.
MANAGERS = {
    "kwin": ["kwin_x11", "--replace"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "openbox": ["openbox", "--sm-disable"],
}


def wait_for(condition, what, timeout=20.0):
    return scenarios.wait_for(condition, what, timeout)


class Desktop(Session):
    """The locator driver's display (1280x800) and home, with one window
    manager and the tool on it."""

    def __init__(self, args, manager):
        super().__init__(args, SCREEN)
        self.manager = manager
        runtime = self.tmp / "runtime"
        runtime.mkdir(mode=0o700)
        for name in ("WAYLAND_DISPLAY", "XDG_DATA_HOME", "DBUS_SESSION_BUS_ADDRESS",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
            self.env.pop(name, None)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.wm = None
        self.bg = Image.open(Path(args.assets) / "bg.jpg").convert("RGB")

    def __exit__(self, *exc):
        self.stop()
        if self.wm and self.wm.poll() is None:
            os.killpg(self.wm.pid, signal.SIGKILL)
            self.wm.wait(10)
        return super().__exit__(*exc)

    def run(self, *cmd):
        return subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=30)

    def prop(self, window, name):
        """The value of an X property as xprop prints it (after "=", or for a
        window after "# "), or None when the window has none."""
        out = self.run("xprop", *(["-root"] if window == "root" else ["-id", window]),
                       name).stdout.strip()
        for mark in (" = ", " # "):
            if out.startswith(name) and mark in out:
                return out.split(mark, 1)[1].strip()
        return None

    def start_manager(self):
        command = MANAGERS[self.manager]
        check(shutil.which(command[0]), f"{command[0]} is not installed (tools/setup.sh)")
        log = open(self.tmp / "wm.log", "w")
        self.wm = subprocess.Popen(["dbus-run-session", "--", *command], env=self.env,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

        def ready():
            check(self.wm.poll() is None, f"{self.manager} ended: {self.log()}")
            wid = self.prop("root", "_NET_SUPPORTING_WM_CHECK")
            return wid and self.prop(wid, "_NET_SUPPORTING_WM_CHECK") == wid
        wait_for(ready, f"{self.manager} to start")

    def log(self):
        return (self.tmp / "wm.log").read_text(errors="replace")[-2000:]

    def start_tool(self):
        self.app = subprocess.Popen([self.tool], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)

        def managed():
            check(self.app.poll() is None, "the tool ended")
            out = self.run("xdotool", "search", "--onlyvisible", "--name", "^Veltrask$").stdout
            for wid in out.split():
                if self.geometry(wid)[2:] == WINDOW and "Normal" in (self.run(
                        "xprop", "-id", wid, "WM_STATE").stdout):
                    return wid
            return None
        self.window = wait_for(managed, f"the window, taken in by {self.manager}")
        wait_for(lambda: self.shows(BG_PRESS), "the window's first paint")

    def position(self):
        return self.geometry(self.window)[:2]

    def screen_image(self):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.env,
                             capture_output=True, check=True, timeout=30).stdout
        return Image.open(BytesIO(png)).convert("RGB")

    def shows(self, point, square=None):
        """Whether the 12-pixel square at `point` of the window shows `square`
        (12 x 12 pixels), by default the background's pixels there."""
        x, y = self.position()
        px, py = point
        shot = self.screen_image().crop((x + px, y + py, x + px + 12, y + py + 12))
        want = square or self.bg.crop((px, py, px + 12, py + 12))
        return sum(ImageStat.Stat(ImageChops.difference(shot, want)).mean) / 3 < 8

    def pointer_to(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_for(lambda: self.pointer() == (x, y), f"the pointer at {x},{y}")

    def pointer(self):
        out = self.run("xdotool", "getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])


def drag(d):
    """Presses on the background and moves right a pixel at a time until the
    window follows (the manager has taken the drag), then on by (10, 7) four
    times, each time until the window is there, and releases. Returns the
    window's travel. The manager holds the window under the pointer where it
    took the drag, somewhere on the first pixels: down it follows exactly, to
    the right by the pointer's travel less at most those pixels."""
    x0, y0 = d.position()
    px, py = x0 + BG_PRESS[0], y0 + BG_PRESS[1]
    d.pointer_to(px, py)
    d.run("xdotool", "mousedown", "1")
    taken = None
    for step in range(1, 30):
        d.pointer_to(px + step, py)
        if d.position() != (x0, y0):
            taken = step
            break
    check(taken, f"the window did not follow the pointer under {d.manager}")
    for n in range(1, 5):
        tx, ty = px + taken + 10 * n, py + 7 * n
        d.pointer_to(tx, ty)

        def there():
            x, y = d.position()
            return y - y0 == ty - py and tx - (px + taken) <= x - x0 <= tx - px
        wait_for(there, f"the window to follow the pointer to {tx},{ty} "
                        f"(it is at {d.position()}, from {x0},{y0})")
    d.run("xdotool", "mouseup", "1")
    return d.position()[0] - x0, d.position()[1] - y0


def check_manager(args, manager):
    with Desktop(args, manager) as d:
        d.start_manager()
        d.start_tool()
        allowed = d.prop(d.window, "_NET_WM_ALLOWED_ACTIONS") or ""
        check("_NET_WM_ACTION_MOVE" in allowed, f"{manager} does not allow moving: {allowed}")
        check("_NET_WM_ACTION_RESIZE" not in allowed, f"{manager} allows resizing: {allowed}")
        extents = d.prop(d.window, "_NET_FRAME_EXTENTS")
        check(extents in (None, "0, 0, 0, 0"), f"{manager} frames the window: {extents}")
        before = d.position()
        travel = drag(d)
        check(travel[0] >= 40 and travel[1] == 28,
              f"under {manager} the window moved by {travel}, the pointer by (40, 28) and more")
        # The release ends the drag: once the window sees the pointer again
        # (the minimize button's hover face), moves leave it where it is.
        dropped = d.position()
        mx, my = dropped[0] + MINIMIZE[0], dropped[1] + MINIMIZE[1]
        d.pointer_to(mx, my)
        hover = Image.open(Path(args.assets) / "minimize_on.jpg").convert("RGB")
        wait_for(lambda: d.shows((MINIMIZE[0] - 6, MINIMIZE[1] - 6),
                                 hover.crop((6, 9, 18, 21))),
                 "the hover face of minimize after the drag")
        check(d.position() == dropped, f"the window moved on after the release under {manager}")
        print(f"{manager}: from {before} dragged by {travel}, allowed: {allowed}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--assets", required=True)
    scenarios.add_names_argument(parser, MANAGERS, "manager")
    args = parser.parse_args()
    names = scenarios.chosen(parser, args, MANAGERS, "manager")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    return scenarios.run_all(names, lambda manager: check_manager(args, manager))


if __name__ == "__main__":
    sys.exit(main())
