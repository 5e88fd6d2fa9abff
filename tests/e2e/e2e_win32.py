#!/usr/bin/python3
"""End-to-end tests of the real veltrask.exe under Wine, on a virtual X display.

The program is driven only from outside, as a player drives it: pointer moves,
presses and keys through the X server (xdotool), and what it shows is read from
screenshots (ImageMagick's import), from the X windows' geometry and properties,
and for what X does not show (a message box's text, the Win32 minimised state)
from e2e_probe.exe, which looks at the program's windows through the Win32 API.

  e2e_win32.py --exe veltrask.exe --probe e2e_probe.exe --assets DIR [--screenshot PNG] SCENARIO...

Each run starts its own Xvfb on a free display, runs the scenarios one after
another on it, and stops it at the end. It uses the Wine prefix in $WINEPREFIX
(else build/wine/prefix; a persistent wineserver, as ./test starts, makes each
Wine start take a tenth of a second), makes a game installation of its own in
the prefix's drive C: and sets the game's "Install Dir" registry value to it;
both are removed again on every way out, and Xvfb and the program end with the
driver even when it is killed. Runs that share a prefix must not overlap: the
registry value is one for the whole prefix.
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import time
from io import BytesIO
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

import scenarios
from scenarios import DONE, GAME_KEY, OPTIONS, SCENES, Failure, check, wait_for

SELECT_FIRST = "Please select a menu background first."
NOT_FOUND = "The game's installation folder was not found in the registry."
ASK_TO_PICK = "Do you want to choose the game's folder now?"
# The display's size: 1024x768 unless $VELTRASK_E2E_SCREEN says otherwise
# ("1280x800"; the display ./test shares is 1024x768).
SCREEN = tuple(int(v) for v in os.environ.get("VELTRASK_E2E_SCREEN", "1024x768").split("x"))

# Control boxes in the window, pixels (left, top, width, height), from the layout table.
BOX = {
    "apply": (369, 485, 75, 24), "minimize": (397, 0, 24, 30), "closeb": (424, 0, 24, 30),
    "Image1": (64, 14, 136, 11), "Image2": (17, 0, 43, 32), "Image3": (58, 0, 145, 32),
    "Image4": (203, 0, 16, 32),
    "Label1": (56, 118, 369, 17), "Label8": (66, 160, 238, 17), "Label9": (55, 448, 374, 14),
    "Option1": (66, 182, 137, 17), "Option2": (66, 198, 95, 18), "Option3": (66, 215, 137, 17),
    "Option4": (66, 231, 142, 18), "Option5": (66, 248, 188, 18), "Option6": (66, 265, 218, 18),
    # Hidden holders of the buttons' pictures: never drawn.
    "close_on": (295, 0, 24, 30), "minimize_on": (268, 0, 24, 30),
    "minimize_def": (324, 0, 24, 30), "close_def": (351, 0, 24, 30),
    "apply_def": (25, 483, 75, 24), "apply_on": (66, 483, 75, 24),
}
BUTTONS = {"apply": ("apply_def", "apply_on"), "minimize": ("minimize_def", "minimize_on"),
           "closeb": ("close_def", "close_on")}
BG_POINT = (20, 300)     # on the background, clear of every other control
BG_DRAG_POINT = (300, 60)

# Mean difference per channel (0..255) under which two pictures are the same:
# GDI+ and Pillow decode a JPEG a little differently.
SAME = 6.0


def end_with_driver():
    """For a child: receive SIGKILL when the driver dies (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)


def centre(name, dx=0):
    x, y, w, h = BOX[name]
    return x + w // 2 + dx, y + h // 2


def caption_point(option):
    """A point on an option button's caption, right of its circle."""
    x, y, w, h = BOX[option]
    return x + 30, y + h // 2


def difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).mean) / 3


class Session:
    """Xvfb, the game installation, the program and its helpers for one run."""

    def __init__(self, args):
        self.args = args
        self.assets = Path(args.assets)
        self.prefix = wine_prefix()
        self.xvfb = None
        self.app = None
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all")
        # A space in the name, as in "Program Files".
        self.game_dir = self.prefix / "drive_c" / f"veltrask e2e-{os.getpid()}"
        self.platforms = self.game_dir / "FRONTEND" / "PLATFORMS"
        self.install_dir = f"C:\\veltrask e2e-{os.getpid()}\\"
        self.registry_set = False
        self.bg = Image.open(self.assets / "bg.jpg").convert("RGB")
        self.window = None

    # -- lifetime --

    def __enter__(self):
        # ./test gives the whole Windows run one virtual display, so that every
        # Wine process of the run, console tests included, shares one desktop
        # process on it. Wine's desktop process belongs to the display of the
        # program that started it: a window on another display would not show.
        shared = os.environ.get("VELTRASK_E2E_DISPLAY")
        if shared:
            self.xvfb = None
            self.env["DISPLAY"] = shared
            return self.hold_desktop()
        read, write = os.pipe()
        with scenarios.stderr_file("Xvfb") as err:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=err,
                preexec_fn=end_with_driver)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = f":{display}"
        return self.hold_desktop()

    def hold_desktop(self):
        """Starts e2e_probe's holder of the desktop and waits until Wine's desktop
        process is up. Without it, the desktop process quits between scenarios and
        the next program starts it again, as a child in its own process group:
        stop_app's kill of that group then ends the desktop process too, and with
        it every window on the desktop, a program's that is just starting included
        (it never shows). The holder runs in a session of its own and ends when
        its input does, at the end of the run or when the driver dies."""
        with scenarios.stderr_file("e2e_probe hold") as err:
            self.holder = subprocess.Popen(["wine", self.args.probe, "hold"], env=self.env,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=err, start_new_session=True)
        ready, _, _ = select.select([self.holder.stdout], [], [], 60)
        if not ready or self.holder.stdout.readline().strip() != b"ready":
            self.holder.kill()
            raise Failure("Wine's desktop process did not start")
        return self

    def __exit__(self, *exc):
        self.stop_app()
        if self.registry_set:
            self.delete_install_dir()
        # The game's key itself goes too: the prefix is the template that other
        # tests copy as a prefix without the game.
        self.run("wine", "reg", "delete", GAME_KEY, "/f", "/reg:32", check=False)
        shutil.rmtree(self.game_dir, ignore_errors=True)
        self.holder.stdin.close()
        try:
            self.holder.wait(10)
        except subprocess.TimeoutExpired:
            self.holder.kill()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        return False

    def run(self, *cmd, check=True):
        result = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(cmd)} failed: {result.stderr.strip()}")
        return result

    # -- the game installation and the registry --

    def make_game(self):
        shutil.rmtree(self.game_dir, ignore_errors=True)
        self.platforms.mkdir(parents=True)
        for name in SCENES:
            (self.platforms / name).write_bytes(self.scene_bytes(name))

    @staticmethod
    def scene_bytes(name):
        return f"scene:{name}\n".encode() * 3

    def snapshot(self):
        return {p.name: p.read_bytes() for p in sorted(self.platforms.iterdir())}

    def begin(self):
        """A fresh start for a scenario: no program running, the six scene files
        as the game installs them, and "Install Dir" naming their folder."""
        self.stop_app()
        self.make_game()
        if not self.registry_set:
            self.set_install_dir()

    def set_install_dir(self):
        self.registry_set = True
        self.run("wine", "reg", "add", GAME_KEY, "/v", "Install Dir", "/t", "REG_SZ",
                 "/d", self.install_dir, "/f", "/reg:32")

    def delete_install_dir(self):
        self.run("wine", "reg", "delete", GAME_KEY, "/v", "Install Dir", "/f", "/reg:32",
                 check=False)
        self.registry_set = False

    # -- the program --

    def start_app(self):
        with scenarios.stderr_file("wine veltrask.exe") as err:
            self.app = subprocess.Popen(["wine", self.args.exe], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=err,
                                        start_new_session=True, preexec_fn=end_with_driver)
        # The first window on a display also starts Wine's desktop process.
        try:
            self.window = wait_for(self.find_window, "the window", timeout=30)
        except Failure:
            self.dump_state()
            raise
        # Painted once the background shows where no other control is.
        wait_for(lambda: self.region_matches(BG_POINT + (10, 10), self.bg), "the first paint")

    def find_window(self):
        """The main window: named Veltrask and the size of the background."""
        result = self.run("xdotool", "search", "--onlyvisible", "--name", "^Veltrask$",
                          check=False)
        for wid in result.stdout.split():
            geometry = self.geometry(wid)
            if geometry and geometry[2:] == self.bg.size:
                return wid
        return None

    def dump_state(self):
        """What X and Wine show when the window did not come (diagnostics)."""
        print(f"DIAG app alive={self.app.poll() is None} code={self.app.poll()} pid={self.app.pid} "
              f"t={time.time():.1f}", flush=True)
        def show(*cmd, keep=None):
            try:
                r = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=60)
                out = r.stdout + r.stderr
            except subprocess.TimeoutExpired as e:
                out = f"timed out: {e}"
            if keep:
                out = keep(out)
            print("DIAG " + " ".join(cmd) + "\n" + out, flush=True)
        show("xwininfo", "-root", "-tree")
        show("wine", self.args.probe, "state")
        show("winedbg", "--command", "info process")
        def ours(out):
            parts = out.split("Backtracing for thread")
            return "\n".join("Backtracing for thread" + p for p in parts[1:]
                             if "veltrask" in p.split("\n")[0] or "explorer" in p.split("\n")[0])
        show("winedbg", "--command", "bt all", keep=ours)
        mine = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
                if f"WINEPREFIX={self.prefix}".encode() in env:
                    mine.append(pid)
            except (OSError, ValueError):
                pass
        show("ps", "-o", "pid,ppid,pgid,sid,etimes,stat,wchan:20,args", "-p", ",".join(mine) or "1")

    def geometry(self, wid=None):
        result = self.run("xdotool", "getwindowgeometry", "--shell", wid or self.window,
                          check=False)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except KeyError:
            return None

    def stop_app(self):
        if self.app and self.app.poll() is None:
            os.killpg(self.app.pid, signal.SIGKILL)
            self.app.wait(5)
        # A killed program's window goes once X has seen its connection
        # close, a moment after the process: the next program's window must
        # not be taken for it.
        if self.app:
            wait_for(lambda: not self.find_window(), "the last program's window to go")

    def wait_exit(self, what):
        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program is still running after {what}")
        if code != 0:
            raise Failure(f"the program ended with code {code} after {what}")

    def alive(self):
        return self.app.poll() is None

    def probe(self, *args):
        return self.run("wine", self.args.probe, *args, check=False)

    def message(self, timeout_ms=5000):
        """The text of the message box the program shows, waiting for it."""
        result = self.probe("message", str(timeout_ms))
        if result.returncode != 0:
            raise Failure("no message box came")
        return result.stdout.replace("\r\n", "\n")

    def press_in_message(self, key, point=None):
        """Presses `key` in the message box once it is active and holds the
        keyboard focus: Wine shows a box a moment before it activates it, and
        a key pressed meanwhile goes to the window behind. With no window
        manager, X sends keys to the window under the pointer (`point`, the
        main window's BG_POINT by default) and Wine hands them to its active
        window."""
        if self.probe("focused", "5000").returncode != 0:
            raise Failure("the message box did not get the keyboard focus")
        if point is None:
            self.move(BG_POINT)
        else:
            self.move_to(*point)
        self.xdo("key", key)

    def close_message(self, key="Return", what="the message box"):
        """Closes the message box with `key` (Return: OK, or Yes; "n": No)."""
        self.press_in_message(key)
        wait_for(lambda: self.probe("message", "0").returncode != 0, f"{what} to close")

    def closing_message(self, expected=DONE, what="the closing message"):
        """The message box says `expected`; OK closes it, and the program ends
        with status 0."""
        text = self.message()
        check(text == expected, f"{what}: {text!r}, expected {expected!r}")
        self.close_message()
        self.wait_exit(what)

    # -- pointer and keys --

    def at(self, point):
        x, y = self.geometry()[:2]
        return x + point[0], y + point[1]

    def xdo(self, *args):
        self.run("xdotool", *args)

    def move(self, point):
        self.move_to(*self.at(point))

    def move_to(self, x, y):
        """Moves the pointer to screen position x, y and waits until it is there.
        (xdotool's own --sync can wait for seconds when the pointer does not move.)"""
        self.xdo("mousemove", str(x), str(y))
        wait_for(lambda: self.pointer() == (x, y), f"the pointer at {x},{y}")

    def pointer(self):
        out = self.run("xdotool", "getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def click(self, point):
        self.move(point)
        self.xdo("click", "1")

    def settle(self):
        """Time for the program to act on input that should change nothing."""
        time.sleep(0.3)

    # -- what it shows --

    def screenshot(self):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.env,
                             capture_output=True, check=True, timeout=30).stdout
        return Image.open(BytesIO(png)).convert("RGB")

    def window_image(self):
        x, y, w, h = self.geometry()
        return self.screenshot().crop((x, y, x + w, y + h))

    def region_matches(self, box, picture, shot=None):
        shot = shot or self.window_image()
        x, y, w, h = box
        if picture.size != (w, h):
            picture = picture.crop((x, y, x + w, y + h))  # the same place in a full picture
        return difference(shot.crop((x, y, x + w, y + h)), picture) < SAME

    def asset(self, name):
        return Image.open(self.assets / f"{name}.jpg").convert("RGB")

    def faces(self, shot=None):
        """Which picture each of the three buttons shows: 'def', 'on' or '?'."""
        shot = shot or self.window_image()
        result = {}
        for button, (rest, hover) in BUTTONS.items():
            x, y = BOX[button][:2]
            state = "?"
            for label, name in (("def", rest), ("on", hover)):
                picture = self.asset(name)
                w, h = picture.size
                if difference(shot.crop((x, y, x + w, y + h)), picture) < SAME:
                    state = label
            result[button] = state
        return result

    def wait_faces(self, expected, what):
        last = {}

        def check():
            last.update(self.faces())
            return last == expected
        try:
            wait_for(check, what)
        except Failure:
            raise Failure(f"{what}: the buttons show {last}, expected {expected}")


# ---- Scenarios ------------------------------------------------------------

def scenario_look(s):
    """The window at start-up: size, place, resting faces, what is drawn where."""
    s.start_app()
    s.move((-20, -20))  # off the window
    x, y, w, h = s.geometry()
    check((w, h) == s.bg.size, f"window is {w}x{h}, expected the background's {s.bg.size}")
    check((x, y) == ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2),
          f"window at {x},{y}, not centred on the {SCREEN[0]}x{SCREEN[1]} screen")
    props = s.run("xprop", "-id", s.window).stdout
    check("_NET_WM_STATE_SKIP_TASKBAR" not in props and "_NET_WM_WINDOW_TYPE_NORMAL" in props,
          "the window would have no taskbar button")
    check("_NET_WM_ICON(CARDINAL)" in props, "the window has no icon")
    # A popup with no minimise or maximise box (WS_MINIMIZEBOX 0x20000,
    # WS_MAXIMIZEBOX 0x10000); Wine's Motif hints then allow neither (0x8, 0x10).
    style = int(s.probe("style").stdout.strip(), 16)
    check(style & 0x80000000 and not style & 0x30000, f"window style {style:08x}")
    motif = s.run("xprop", "-id", s.window, "_MOTIF_WM_HINTS").stdout.split("=")[-1].split(",")
    check(len(motif) == 5 and not int(motif[1], 16) & 0x18, f"Motif hints {motif}")
    # Option1 has the focus from the start, unselected.
    focus = s.probe("focus").stdout.replace("\r", "").split("\n")
    check(focus[:2] == [OPTIONS[0], ""], f"focus and selection at start-up: {focus[:2]}")
    # The picture buttons' names as Active Accessibility reads them, over their boxes.
    names = sorted(s.probe("names").stdout.split("\n"))
    expected = sorted(f"{name} {' '.join(map(str, BOX[control]))}" for control, name in
                      (("apply", "Apply"), ("minimize", "Minimize"), ("closeb", "Close")))
    check([n.strip() for n in names if n.strip()] == expected, f"accessible names {names}")

    s.wait_faces({"apply": "def", "minimize": "def", "closeb": "def"}, "resting faces")
    shot = s.window_image()
    if s.args.screenshot:
        shot.save(s.args.screenshot)
    for holder in ("close_on", "minimize_on", "minimize_def", "close_def", "apply_def",
                   "apply_on"):
        check(s.region_matches(BOX[holder], s.bg, shot), f"hidden {holder} is drawn")
    for name in ("Image1", "Image2", "Image4"):
        x, y, w, h = BOX[name]
        if name == "Image2":
            w = BOX["Image3"][0] - x  # Image3 covers its last columns
        picture = s.asset(name).crop((0, 0, w, h))
        check(s.region_matches((x, y, w, h), picture, shot), f"{name} is not drawn in place")
    # Image3: its one column repeated unchanged across the box, no blending at
    # the ends (Image1 lies over its middle rows). Decoders upsample a one-pixel
    # JPEG's colour differently, so the column itself is only compared loosely.
    left, top, width, height = BOX["Image3"]
    for rows in ((0, 14), (25, 32)):
        drawn = shot.crop((left, top + rows[0], left + width, top + rows[1]))
        first = drawn.crop((0, 0, 1, drawn.height))
        check(all(drawn.crop((x, 0, x + 1, drawn.height)).tobytes() == first.tobytes()
                  for x in range(width)), f"Image3's columns differ (rows {rows})")
        column = s.asset("Image3").crop((0, rows[0], 1, rows[1]))
        check(difference(first, column) < 3 * SAME, f"Image3 shows another picture (rows {rows})")
    # Labels: dark text on the white box, the web address in red.
    ink = lambda box, test: sum(1 for p in shot.crop((box[0], box[1], box[0] + box[2],
                                                      box[1] + box[3])).getdata() if test(p))
    for label in ("Label1", "Label8"):
        check(ink(BOX[label], lambda p: max(p) < 90) > 40, f"{label} shows no text")
    check(ink(BOX["Label9"], lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90) > 40,
          "Label9 is not red")
    for n in range(1, 7):
        box = BOX[f"Option{n}"]
        check(ink(box, lambda p: min(p) > 245) > box[2] * box[3] // 2,
              f"Option{n} has no white background")
        check(ink(box, lambda p: max(p) < 90) > 20, f"Option{n} shows no caption")
    s.click(centre("closeb"))
    s.wait_exit("closeb")


def scenario_hover(s):
    """Hover faces per button, and the reset over the background only."""
    s.start_app()
    rest = {"apply": "def", "minimize": "def", "closeb": "def"}
    s.move(BG_POINT)
    s.wait_faces(rest, "resting faces over the background")
    faces = dict(rest)
    for button in ("apply", "minimize", "closeb"):
        s.move(centre(button))
        faces[button] = "on"
        s.wait_faces(faces, f"the pointer over {button}")
    # Labels, option buttons and the title plate change nothing.
    for other in ("Label1", "Option3", "Image3", "Label9"):
        s.move(centre(other))
    s.settle()
    check(s.faces() == faces, f"moves over labels/options changed the faces: {s.faces()}")
    s.move(BG_POINT)
    s.wait_faces(rest, "the pointer back over the background")
    s.move(centre("closeb"))
    s.wait_faces(dict(rest, closeb="on"), "closeb alone after the reset")


def scenario_apply(s):
    """Option2 by a click on its caption, then apply: the scene is installed."""
    before = s.snapshot()
    s.start_app()
    s.click(caption_point("Option2"))
    s.click(centre("apply"))
    s.closing_message()
    after = s.snapshot()
    expected = dict(before)
    expected.update({"b_" + name: before[name] for name in SCENES})
    expected["PlatformCrib.BIN"] = before["CAR_LOT.BIN"]
    check(after == expected, f"files after apply: {sorted(after)}; "
                             f"PlatformCrib.BIN={after.get('PlatformCrib.BIN')!r}")


def scenario_keyboard(s):
    """Option1 has the focus from the start, Down selects Option2: apply installs Car Lot."""
    before = s.snapshot()
    s.start_app()
    s.move(BG_POINT)  # with no window manager, keys go to the window under the pointer
    s.xdo("key", "Down")
    s.settle()
    s.click(centre("apply"))
    s.closing_message()
    check(s.snapshot().get("PlatformCrib.BIN") == before["CAR_LOT.BIN"],
          "Tab, Down did not select Car Lot")


def scenario_tab(s):
    """Tab and Shift+Tab visit Option1 to Option6 and wrap, selecting none;
    Space selects, Tab goes on past the selected option, and the arrows
    select as they move, wrapping. No focus frame shows until a key moves the
    focus: Option1, focused at start-up, looks as it does once Tab has moved
    on, and Option2 otherwise once it has the focus."""
    s.start_app()
    s.move(BG_POINT)
    def crop(shot, name):  # the option's box but for its last row, which the next one covers
        x, y, w, h = BOX[name]
        return shot.crop((x, y, x + w, y + h - 1)).tobytes()
    start = s.window_image()
    steps = [("Tab", n % 6, None) for n in range(1, 7)] + [("shift+Tab", 5, None),
                                                            ("shift+Tab", 4, None),
                                                            ("space", 4, 4), ("Tab", 5, 4),
                                                            ("Tab", 0, 4), ("Down", 1, 1),
                                                            ("Up", 0, 0), ("Up", 5, 5)]
    for step, (key, to, selected) in enumerate(steps):
        s.xdo("key", key)
        want = [OPTIONS[to], "" if selected is None else OPTIONS[selected] + ";"]
        last = []

        def focused():
            last[:] = s.probe("focus").stdout.replace("\r", "").split("\n")[:2]
            return last == want
        try:
            wait_for(focused, f"{key} to {OPTIONS[to]}")
        except Failure:
            raise Failure(f"after {key} (step {step + 1}): focus and selection {last}, "
                          f"expected {want}")
        if step == 0:
            shot = s.window_image()
            check(crop(shot, "Option1") == crop(start, "Option1"),
                  "a focus frame on Option1 at start-up")
            check(crop(shot, "Option2") != crop(start, "Option2"),
                  "no focus frame on Option2 after Tab")


def drag(s, start, steps, step):
    """Presses at `start`, moves a pixel (the move that starts a drag), then
    `steps` times by `step`, and releases. Returns where the window was."""
    x0, y0 = s.geometry()[:2]
    x, y = s.at(start)
    s.move_to(x, y)
    s.xdo("mousedown", "1")
    x += 1
    s.move_to(x, y)
    for _ in range(steps):
        x, y = x + step[0], y + step[1]
        s.move_to(x, y)
    s.xdo("mouseup", "1")
    return x0, y0


def scenario_drag(s):
    """A press on each kind of control, then moves onto the background: only a
    press on the background moves the window, by the pointer's travel."""
    s.start_app()
    x0, y0 = drag(s, BG_DRAG_POINT, 4, (10, 7))
    wait_for(lambda: s.geometry()[:2] == (x0 + 40, y0 + 28),
             f"the window to move by (40, 28) from {x0},{y0} (it is at {s.geometry()[:2]})")
    # Each path leaves its control for the background, where a drag would start.
    for start in ("Label1", "Label8", "Option4"):
        x0, y0 = drag(s, centre(start), 4, (25, -5))
        s.settle()
        check(s.geometry()[:2] == (x0, y0), f"a drag from {start} moved the window")
    # Pressed on the control, then straight onto the background and on by (30, 21).
    cases = [("label Label9", centre("Label9"), False), ("decorative Image2", centre("Image2"), False),
             ("button apply", centre("apply"), False), ("button minimize", centre("minimize"), False),
             ("option Option1", caption_point("Option1"), False), ("bg", (290, 60), True)]
    for kind, start, drags in cases:
        x0, y0 = s.geometry()[:2]
        s.move(start)
        s.xdo("mousedown", "1")
        x, y = s.at(BG_DRAG_POINT)
        for n in range(4):
            s.move_to(x + 10 * n, y + 7 * n)
        s.xdo("mouseup", "1")
        expected = (x0 + 30, y0 + 21) if drags else (x0, y0)
        if drags:
            wait_for(lambda: s.geometry()[:2] == expected, f"a drag from {kind} to move the window")
        else:
            s.settle()
        check(s.geometry()[:2] == expected,
              f"a press on {kind}: the window is at {s.geometry()[:2]}, expected {expected}")
    check(s.alive() and s.probe("state").stdout.strip() == "normal", "the window was minimised or closed")


def scenario_large_bg(s):
    """Built with a background larger than the stored layout: the window takes
    its size, and a move over it beyond the stored box resets the buttons."""
    s.start_app()
    check(s.geometry()[2:] == s.bg.size and s.bg.size[0] > 500, f"window {s.geometry()}")
    faces = {}
    for button in ("apply", "minimize", "closeb"):
        s.move(centre(button))
        faces[button] = "on"
        s.wait_faces(dict({"apply": "def", "minimize": "def", "closeb": "def"}, **faces),
                     f"the pointer over {button}")
    s.move((500, 300))
    s.wait_faces({"apply": "def", "minimize": "def", "closeb": "def"}, "a move at (500, 300)")


def scenario_minimize(s):
    s.start_app()
    s.click(centre("minimize"))
    # With no window manager the X window stays mapped; Wine asks for the
    # iconic state in its WM hints.
    wait_for(lambda: "Iconic State" in s.run("xprop", "-id", s.window, "WM_HINTS").stdout,
             "the iconic state in WM_HINTS")
    state = s.probe("state").stdout.strip()
    check(state == "minimized", f"the window is {state}, not minimized")
    check(s.alive(), "minimize ended the program")


def scenario_close(s):
    """closeb ends the program and touches no file."""
    before = s.snapshot()
    s.start_app()
    s.click(caption_point("Option3"))
    s.click(centre("closeb"))
    s.wait_exit("closeb")
    check(s.snapshot() == before, "closeb changed files")


def scenario_not_found(s):
    """No "Install Dir": where Veltrask looked and whether to choose the folder.
    No, and Escape, are the way back: the window stays with its selection, no
    file is written, and once the registry names the folder an Apply by the
    keyboard (Enter) installs the scene selected before."""
    for key in ("n", "Escape"):
        s.begin()
        s.delete_install_dir()
        before = s.snapshot()
        s.start_app()
        s.click(caption_point("Option3"))
        s.click(centre("apply"))
        text = s.message()
        check(NOT_FOUND in text and text.endswith(ASK_TO_PICK), f"message {text!r}")
        s.close_message(key)
        s.settle()
        check(s.alive() and s.find_window(), f"{key} on the not-found question ended the program")
        check(s.snapshot() == before, "files changed although the game was not found")
        s.set_install_dir()
        # The keyboard focus is back on the option button once the window is
        # active again: Enter then goes to it.
        wait_for(lambda: s.probe("focus").stdout.startswith(OPTIONS[2]),
                 f"the focus back on {OPTIONS[2]} after {key}")
        s.move(BG_POINT)
        s.xdo("key", "Return")
        s.closing_message(what=f"the second Apply after {key}")
        check(s.snapshot()["PlatformCrib.BIN"] == before["CAREER_SAFEHOUSE.BIN"],
              f"after {key}, the selection was not kept")


def scenario_keyboard_apply(s):
    """The whole job from the keyboard: Tab to Option2, Space selects it, then
    Enter, or Alt+A as the Apply picture underlines: the scene is installed
    and the closing message comes, as after a click."""
    for key in ("Return", "alt+a"):
        s.begin()
        before = s.snapshot()
        s.start_app()
        s.move(BG_POINT)  # with no window manager, keys go to the window under the pointer
        s.xdo("key", "Tab")
        s.xdo("key", "space")
        wait_for(lambda: s.probe("focus").stdout.replace("\r", "").split("\n")[:2]
                 == [OPTIONS[1], OPTIONS[1] + ";"], "Option2 focused and selected")
        s.xdo("key", key)
        s.closing_message(what=f"the closing message after {key}")
        check(s.snapshot()["PlatformCrib.BIN"] == before["CAR_LOT.BIN"],
              f"{key} did not install Car Lot")


def scenario_locked(s):
    """Another run holds the game's folder (e2e_probe hold-lock takes the
    lock a run takes): Apply waits for it, then says so; OK keeps the window
    with its selection and no file changed. Once the hold is let go, the next
    Apply installs the scene and the program ends."""
    platforms = s.install_dir + "FRONTEND\\PLATFORMS\\"
    before = s.snapshot()
    with scenarios.stderr_file("e2e_probe hold-lock") as err:
        holder = subprocess.Popen(["wine", s.args.probe, "hold-lock", platforms], env=s.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
    try:
        ready, _, _ = select.select([holder.stdout], [], [], 60)
        check(ready and holder.stdout.readline().strip() == b"held",
              "e2e_probe did not hold the folder's lock")
        s.start_app()
        s.click(caption_point("Option2"))
        began = time.monotonic()
        s.click(centre("apply"))
        text = s.message(timeout_ms=20000)
        took = time.monotonic() - began
        expected = (f"Another Veltrask is working on this game's folder:\n{platforms}\n\n"
                    "No file was changed. Try again when it has finished.")
        check(text == expected, f"message {text!r}, expected {expected!r}")
        check(took >= 2.9, f"the message came after {took:.1f} s, before the 3 s of patience")
        save_shot(s, "folder-busy")
        s.close_message()
        s.settle()
        check(s.alive() and s.find_window(), "OK on the folder-busy message ended the program")
        check(s.snapshot() == before, "files changed while another run held the folder")
    finally:
        holder.stdin.close()
        holder.wait(60)
    s.click(centre("apply"))  # Option2 is still selected
    s.closing_message(what="the Apply after the hold was let go")
    check(s.snapshot()["PlatformCrib.BIN"] == before["CAR_LOT.BIN"],
          "the Apply after the hold did not install Car Lot")


def scenario_no_selection(s):
    """Apply with nothing selected asks for a choice and keeps the window;
    a choice then works."""
    before = s.snapshot()
    s.start_app()
    s.click(centre("apply"))
    text = s.message()
    check(text == SELECT_FIRST, f"message {text!r}, expected {SELECT_FIRST!r}")
    s.close_message()
    s.settle()
    check(s.alive() and s.find_window(), "the window closed after the no-selection message")
    check(s.snapshot() == before, "files changed without a selection")
    s.click(caption_point("Option6"))
    s.click(centre("apply"))
    s.closing_message()
    check(s.snapshot()["PlatformCrib.BIN"] == before["NextGenSky.BIN"],
          "Option6 did not install its scene")


SCENARIOS = scenarios.collect(globals())


def inside_screen(s, wid, what):
    """Checks that the X window `wid` lies wholly on the screen."""
    x, y, w, h = s.geometry(wid)
    check(x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1],
          f"{what} at {x},{y} size {w}x{h} is not wholly on the {SCREEN[0]}x{SCREEN[1]} screen")
    return w, h


def save_shot(s, name):
    """With $VELTRASK_SHOTS set: the screen saved there as NAME-WxH-windows.png."""
    folder = os.environ.get("VELTRASK_SHOTS")
    if folder:
        s.settle()
        s.screenshot().save(Path(folder) / f"{name}-{SCREEN[0]}x{SCREEN[1]}-windows.png")


def wine_prefix():
    """$WINEPREFIX, else the repository's build/wine/prefix (as ./test sets it)."""
    default = Path(__file__).resolve().parents[2] / "build" / "wine" / "prefix"
    return Path(os.environ.get("WINEPREFIX") or default)


def install_wine_fonts(prefix):
    """Debian's Wine 8 does not find its own fonts (fonts-wine puts them in
    /usr/share/wine/fonts) and draws Tahoma with DejaVu Sans, which is wider
    than the layout allows. Fonts in the prefix's Fonts folder are found."""
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    for name in ("tahoma.ttf", "tahomabd.ttf"):
        source = Path("/usr/share/wine/fonts") / name
        if source.exists() and fonts.is_dir() and not (fonts / name).exists():
            shutil.copy(source, fonts / name)


def session_arguments(parser):
    """The arguments a Session reads: the program under test, the probe that
    reads its message boxes, and the folder of the pictures it draws."""
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--assets", required=True)


def main():
    parser = argparse.ArgumentParser()
    session_arguments(parser)
    parser.add_argument("--screenshot", help="look: where to save the window's picture")
    scenarios.add_names_argument(parser, SCENARIOS)
    args = parser.parse_args()
    names = scenarios.chosen(parser, args, SCENARIOS)
    # ctest ends a test that runs too long with SIGTERM: clean up as on any failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    install_wine_fonts(wine_prefix())
    # One display for all scenarios: Wine starts its desktop process
    # (explorer.exe) once per display, which costs most of a second.
    with Session(args) as session:
        failed = run_scenarios(session, SCENARIOS, names)
    return 1 if failed else 0


def run_scenarios(session, table, names, after_each=None):
    """Runs the scenarios `names` of `table` one after another, each from
    session.begin(), printing PASS, FAIL or ERROR for each (scenarios.run_all);
    `after_each` runs after every one, however it ended. Returns the names that
    did not pass."""
    failed = []

    def run_one(name):
        try:
            session.begin()
            table[name](session)
        except BaseException:
            failed.append(name)
            raise
        finally:
            if after_each:
                after_each()

    scenarios.run_all(names, run_one)
    return failed


if __name__ == "__main__":
    sys.exit(main())
