#!/usr/bin/python3
"""The Linux tool finding the game by itself: the real program on a virtual X
display (Xvfb), driven with real pointer and key input (xdotool), with HOME set
to a fixture home folder laid out as the launchers lay it out and no
$WINEPREFIX.

Scenarios:
  lutris   one Lutris prefix holds the game: Apply installs the scene there,
           with no question; nothing is remembered.
  choose   a Lutris and a Bottles prefix hold it: the choice dialog lists both,
           Down and Return take the second; the scene goes there and the choice
           is kept in ~/.config/veltrask/veltrask.conf; the next run uses
           it without asking.
  picked   no prefix holds it: Yes to the question, the path typed into the
           folder picker; the scene goes to that folder of the disk.
  keyboard the whole job from the keyboard: Tab to Option2, Space, then Enter
           (and in a second run Alt+A): the scene installed, the closing box;
           Tab past the selected option and Down, which selects as it moves.
  way_back Escape on the choice of prefixes and on the not-found question:
           the window stays, no file changes, and a second Apply works.
  long_lines
           the choice between two prefixes whose lines are wider than the
           screen lies wholly on a 1024x768 and on a 1280x800 screen.
  dialogs  the default prefix's registry names a long folder that is not
           there: on a 1024x768 and a 1280x800 screen the not-found question,
           the folder picker (opened at the nearest folder that is there) and
           the message on a folder that is no game's lie wholly on the
           screen; Cancel in the picker returns to the window.
  locked   another run holds the game's folder (flock(2) from the test): after
           3 s Apply says so, OK keeps the window and no file changes; once the
           hold is let go, the next Apply installs the scene.
  busy     from the Apply click to the not-found question, with thirty
           large registries to read, the pointer is the wait cursor (read from X); in
           the question it is the usual one again.

usage: locator_linux.py --tool build/linux/veltrask [SCENARIO...]
       locator_linux.py --tool build/linux/veltrask --measure build/wine/prefix
"""
import argparse
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from io import BytesIO
from pathlib import Path

from PIL import Image

import scenarios
from scenarios import PICKER_TITLE, SCENES, Failure, check

SHOTS = os.environ.get("VELTRASK_SHOTS")  # a folder: the dialogs' screenshots go there

# Window positions (pixels from the window's top-left corner), as the layout has them.
OPTION_POINT = {"Option2": (72, 207), "Option3": (72, 230)}
APPLY_POINT = (400, 496)
WINDOW_SIZE = (464, 525)
BODY = (440, 300)  # the body's grey, right of the content box: painted


def wait_for(condition, what, timeout=10.0):
    """scenarios.wait_for, with this driver's longer default."""
    return scenarios.wait_for(condition, what, timeout)


def scene_bytes(name, tag=""):
    return f"scene:{tag}{name}\n".encode()


class Home:
    """A fixture home folder with Wine prefixes where launchers keep them."""

    def __init__(self, root):
        self.root = Path(root)
        self.games = {}  # prefix -> the Linux folder of its FRONTEND/PLATFORMS

    def prefix(self, path, game=None, scenes=SCENES):
        """A 64-bit prefix as Wine lays it out; `game` the Windows folder its
        registry names, made with `scenes` on drive C:."""
        prefix = self.root / path
        (prefix / "dosdevices").mkdir(parents=True, exist_ok=True)
        (prefix / "drive_c").mkdir(exist_ok=True)
        link = prefix / "dosdevices" / "c:"
        if not link.is_symlink():
            link.symlink_to("../drive_c")
        keys = "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows] 1700000000\n"
        if game:
            keys += scenarios.game_key(game)
            platforms = prefix / "drive_c" / game[3:].replace("\\", "/") / "FRONTEND" / "PLATFORMS"
            platforms.mkdir(parents=True)
            for name in scenes:
                (platforms / name).write_bytes(scene_bytes(name, path))
            self.games[str(prefix)] = platforms
        (prefix / "system.reg").write_text(
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
            + keys)
        return prefix

    def lutris_game(self, slug, prefix):
        games = self.root / ".config" / "lutris" / "games"
        games.mkdir(parents=True, exist_ok=True)
        (games / f"{slug}-1700000000.yml").write_text(
            f"game:\n  exe: drive_c/Games/NFS/speed.exe\n  prefix: {prefix}\n"
            f"name: Need for Speed\nslug: {slug}\n")

    def bottle(self, name):
        return self.prefix(Path(".local/share/bottles/bottles") / name)

    def crib(self, prefix):
        return (self.games[str(prefix)] / "PlatformCrib.BIN").read_bytes()


class Session:
    def __init__(self, args, screen=(1024, 768)):
        self.args = args
        self.tool = args.tool
        self.screen = screen
        self.tmp = Path(tempfile.mkdtemp(prefix="veltrask-locator-"))
        self.home = Home(self.tmp / "home")
        self.home.root.mkdir()
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WINEPREFIX", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM")}
        self.env.update(HOME=str(self.home.root), QT_QPA_PLATFORM="xcb")
        self.xvfb = None
        self.app = None
        self.main = None

    def __enter__(self):
        # -noreset: the server would reset each time its last client leaves
        # (each xdotool call is one), and a program that connects during the
        # reset is turned away: "could not connect to display".
        read, write = os.pipe()
        with scenarios.stderr_file(f"Xvfb {self.screen[0]}x{self.screen[1]}") as err:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0",
                 f"{self.screen[0]}x{self.screen[1]}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=err)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        check(display, "Xvfb did not start")
        self.env["DISPLAY"] = f":{display}"
        return self

    def __exit__(self, *exc):
        if exc[0] is not None and self.xvfb:
            self.show_windows()
        self.stop()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(5)
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def show_windows(self):
        """Prints each window shown on the display, with its name and box:
        what a scenario that failed left on the screen."""
        lines = []
        for wid in self.visible():
            name = self.xdo("getwindowname", wid).stdout.strip()
            try:
                x, y, w, h = self.geometry(wid)
            except KeyError:  # gone meanwhile
                continue
            lines.append(f"  {wid} {name!r} {w}x{h} at {x},{y}" +
                         (" (the main window)" if wid == self.main else ""))
        print("windows shown on the display:\n" + "\n".join(lines), flush=True)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30)

    def windows(self):
        out = self.xdo("search", "--onlyvisible", "--name", "^Veltrask$").stdout
        return out.split()

    def visible(self):
        """Every window on the display that is shown, whatever its name."""
        return self.xdo("search", "--onlyvisible", "--name", "").stdout.split()

    def pointer(self):
        out = self.xdo("getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screen_image(self):
        png = subprocess.run(["import", "-window", "root", "png:-"], env=self.env,
                             capture_output=True, check=True, timeout=30).stdout
        return Image.open(BytesIO(png)).convert("RGB")

    def painted(self, layout, colour):
        """Whether the window shows about `colour` at the layout point."""
        pixel = self.screen_image().getpixel(self.point(layout))
        return all(abs(a - b) < 12 for a, b in zip(pixel, colour))

    def start(self):
        # The last run's window goes once X has seen its connection close, a
        # moment after the process ended: it must not be taken for this one's.
        wait_for(lambda: not self.windows(), "the last run's window to go")
        with scenarios.stderr_file(f"veltrask on {self.env['DISPLAY']}") as err:
            self.app = subprocess.Popen([self.tool], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=err, start_new_session=True)

        def main_window():
            check(self.app.poll() is None,
                  f"the program ended with code {self.app.poll()} before its window came")
            for wid in self.windows():
                if self.geometry(wid)[2:] == WINDOW_SIZE:
                    return wid
            return None
        self.main = wait_for(main_window, "the window")
        self.origin = self.geometry(self.main)[:2]
        # Mapped is not yet drawn: a slow start (ASan, a busy machine) paints
        # a while after the window shows.
        wait_for(lambda: self.painted(BODY, (222, 222, 222)), "the window's first paint")

    def stop(self):
        if self.app and self.app.poll() is None:
            os.killpg(self.app.pid, signal.SIGKILL)
            self.app.wait(5)

    def point(self, layout):
        """A layout point of the window on the screen."""
        return self.origin[0] + layout[0], self.origin[1] + layout[1]

    def pointer_to(self, layout):
        """Moves the pointer to a layout point and waits until it is there."""
        x, y = self.point(layout)
        self.xdo("mousemove", str(x), str(y))
        wait_for(lambda: self.pointer() == (x, y), f"the pointer at {x},{y}")

    def click(self, layout):
        self.pointer_to(layout)
        self.xdo("click", "1")

    def apply(self, option):
        # X hands the program both clicks in order: the second needs no wait.
        self.click(OPTION_POINT[option])
        self.click(APPLY_POINT)

    def dialog(self, what, title="^Veltrask$", after=()):
        """The next shown window titled `title` other than the main window and
        the dialogs in `after`, once it has painted (not all black), with its
        size. A dialog just answered can still be on the display for a moment
        while the next one comes: it is passed over."""
        def shown():
            out = self.xdo("search", "--onlyvisible", "--name", title).stdout.split()
            for wid in out:
                if wid == self.main or wid in after:
                    continue
                x, y, w, h = self.geometry(wid)
                if w < 50:
                    continue
                crop = self.screen_image().crop((max(x, 0), max(y, 0), x + w, y + h)).convert("L")
                dark = sum(1 for p in crop.getdata() if p < 8)
                if dark < 0.5 * crop.width * crop.height:
                    return wid
            return None
        wid = wait_for(shown, what)
        return wid, self.geometry(wid)[2:]

    def picker(self, what="the folder picker"):
        return self.dialog(what, f"^{PICKER_TITLE}$")[0]

    def keys(self, wid, *keys):
        """`keys` to `wid`, once it has the focus (windowfocus --sync waits;
        X then hands the program the focus before the keys)."""
        self.xdo("windowfocus", "--sync", wid)
        self.xdo("key", *keys)

    def ended(self, what):
        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program is still running after {what}")
        check(code == 0, f"the program ended with code {code} after {what}")

    def inside_screen(self, wid, what):
        x, y, w, h = self.geometry(wid)
        check(x >= 0 and y >= 0 and x + w <= self.screen[0] and y + h <= self.screen[1],
              f"{what} at {x},{y} size {w}x{h} is not wholly on the {self.screen[0]}x"
              f"{self.screen[1]} screen")
        return w, h

    def shot(self, name):
        """With $VELTRASK_SHOTS set: the screen saved there as NAME-WxH-linux.png."""
        if SHOTS:
            path = Path(SHOTS) / f"{name}-{self.screen[0]}x{self.screen[1]}-linux.png"
            subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                           timeout=30)

    def still_there(self, what, answered):
        """After `what` closed the dialog `answered`: once it is gone, the
        program and its window are still there. (That nothing more happens
        has no sign of its own: the short pause after only gives a program
        that would wrongly end the time to show it.)"""
        wait_for(lambda: answered not in self.visible(), f"the dialog to close after {what}")
        time.sleep(0.3)
        check(self.app.poll() is None and self.main in self.windows(),
              f"the window did not stay after {what}")

    def config(self):
        path = self.home.root / ".config" / "veltrask" / "veltrask.conf"
        return path.read_text() if path.exists() else None


def scenario_lutris(s):
    home = s.home
    home.prefix(".wine")  # the default prefix, without the game
    prefix = home.prefix("Games/need-for-speed", "C:\\Games\\Need for Speed Most Wanted\\")
    home.lutris_game("need-for-speed", "~/Games/need-for-speed")
    home.bottle("empty")
    s.start()
    s.apply("Option2")
    box, _ = s.dialog("the closing message")
    check(home.crib(prefix) == scene_bytes("CAR_LOT.BIN", "Games/need-for-speed"),
          "Car Lot was not installed in the Lutris prefix")
    s.keys(box, "Return")
    s.ended("the closing message")
    check(s.config() is None, "one prefix found needs nothing remembered")


def scenario_choose(s):
    home = s.home
    lutris = home.prefix("Games/nfs", "C:\\Games\\NFS\\")
    home.lutris_game("nfs", str(lutris))
    bottle = home.prefix(".local/share/bottles/bottles/NFS", "C:\\Program Files\\NFS\\")
    s.start()
    s.apply("Option2")
    choice, size = s.dialog("the choice of prefixes")
    check(home.crib(lutris) == scene_bytes("PlatformCrib.BIN", "Games/nfs") and
          home.crib(bottle) == scene_bytes("PlatformCrib.BIN", ".local/share/bottles/bottles/NFS"),
          "a file changed before the player chose")
    s.keys(choice, "Down", "Return")
    box, _ = s.dialog("the closing message", after=[choice])
    check(home.crib(bottle) == scene_bytes("CAR_LOT.BIN", ".local/share/bottles/bottles/NFS"),
          "Car Lot was not installed in the chosen (second) prefix")
    check(home.crib(lutris) == scene_bytes("PlatformCrib.BIN", "Games/nfs"),
          "the prefix not chosen was changed")
    s.keys(box, "Return")
    s.ended("the closing message")
    config = s.config() or ""
    check(f"prefix={bottle}\n" in config and "folder=C:\\Program Files\\NFS\\\n" in config,
          f"the choice was not remembered: {config!r}")

    # The next run takes the remembered prefix without asking: Return on a
    # choice dialog would take the first line, the Lutris prefix.
    s.start()
    s.apply("Option3")
    box, _ = s.dialog("the closing message")
    s.keys(box, "Return")
    s.ended("the closing message of the second run")
    check(home.crib(bottle) == scene_bytes("CAREER_SAFEHOUSE.BIN",
                                           ".local/share/bottles/bottles/NFS"),
          "the second run did not install in the remembered prefix")
    check(home.crib(lutris) == scene_bytes("PlatformCrib.BIN", "Games/nfs"),
          "the second run changed the other prefix")


def measure_twenty(s, template, runs=5):
    """Times Apply to the closing message with twenty prefixes of `template`'s
    system.reg (a booted prefix's), the game in one, against the same run with
    $WINEPREFIX naming that one prefix (no search). Prints the figures."""
    booted = Path(template, "system.reg").read_text()
    places = ["Games/game-{}", ".local/share/bottles/bottles/b{}",
              ".local/share/Steam/steamapps/compatdata/10{}/pfx",
              "Games/Heroic/Prefixes/default/h{}", ".PlayOnLinux/wineprefix/p{}"]
    game_prefix = None
    for i in range(20):
        path = places[i % 5].format(i)
        if i == 13:
            game_prefix = s.home.prefix(path, "C:\\Games\\NFS\\")
            text = (game_prefix / "system.reg").read_text()
            (game_prefix / "system.reg").write_text(booted + "\n" + text.split("\n\n", 2)[2])
        else:
            s.home.prefix(path)
            (s.home.root / path / "system.reg").write_text(booted)

    def drop_cache():
        for reg in s.home.root.rglob("system.reg"):
            fd = os.open(reg, os.O_RDONLY)
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)

    def one_run(cold):
        for platforms in s.home.games.values():
            for name in SCENES:
                (platforms / name).write_bytes(scene_bytes(name))
                (platforms / f"b_{name}").unlink(missing_ok=True)
        if cold:
            drop_cache()
        s.start()
        s.click(OPTION_POINT["Option2"])
        s.pointer_to(APPLY_POINT)
        start = time.monotonic()
        s.xdo("click", "1")
        box, _ = s.dialog("the closing message")
        took = time.monotonic() - start
        s.keys(box, "Return")
        s.ended("the closing message")
        return took * 1000

    results = {}
    for label, env in (("search", {}), ("$WINEPREFIX", {"WINEPREFIX": str(game_prefix)})):
        s.env.update(env)
        results[label] = ([one_run(True)], [one_run(False) for _ in range(runs)])
        s.env.pop("WINEPREFIX", None)
    size = len(booted) // 1024
    for label, (cold, warm) in results.items():
        print(f"{label}: 20 prefixes of {size} KiB, the game in one: Apply to the closing message "
              f"cold {cold[0]:.0f} ms, warm {', '.join(f'{t:.0f}' for t in warm)} ms")


def scenario_picked(s):
    """No prefix holds the game: the question (Return: Yes), then the folder
    picker, where the path of a folder on the disk is typed; the scene goes
    there and the folder is kept with no prefix."""
    home = s.home
    home.prefix(".wine")
    home.prefix("Games/other")
    home.lutris_game("other", "~/Games/other")
    platforms = home.root / "NFS" / "FRONTEND" / "PLATFORMS"
    platforms.mkdir(parents=True)
    for name in SCENES:
        (platforms / name).write_bytes(scene_bytes(name))
    s.start()
    s.apply("Option2")
    question, _ = s.dialog("the not-found question")
    s.keys(question, "Return")
    picker = s.picker()
    s.shot("folder-picker-places")  # its side bar: ~/.wine, the Lutris prefix, ~/Games
    s.keys(picker, "ctrl+a")
    s.xdo("type", "--delay", "10", str(home.root / "NFS"))
    s.xdo("key", "Return")
    box, _ = s.dialog("the closing message", after=[question])
    check((platforms / "PlatformCrib.BIN").read_bytes() == scene_bytes("CAR_LOT.BIN"),
          "Car Lot was not installed in the folder chosen")
    s.keys(box, "Return")
    s.ended("the closing message")
    config = s.config() or ""
    check(f"folder={home.root / 'NFS'}\n" in config and "prefix=" not in config,
          f"the folder chosen was not kept as a folder of the disk: {config!r}")


def scenario_keyboard(s):
    """Tab to Option2, Space selects it; Enter, then in a second run Alt+A,
    installs it as a click on Apply does. In a third, Tab goes on past the
    selected Option2 and Down selects as it moves, to Option4."""
    home = s.home
    prefix = home.prefix("Games/nfs", "C:\\Games\\NFS\\")
    home.lutris_game("nfs", str(prefix))
    cases = ((["Tab", "space"], "Return", "CAR_LOT.BIN"),
             (["Tab", "Tab", "space"], "alt+a", "CAREER_SAFEHOUSE.BIN"),
             (["Tab", "space", "Tab", "Down"], "Return", "CUSTOMIZATION_SHOP.BIN"))
    for select, key, scene in cases:
        s.start()
        s.keys(s.main, *select, key)
        box, _ = s.dialog(f"the closing message after {key}")
        check(home.crib(prefix) == scene_bytes(scene, "Games/nfs"),
              f"{key} did not install {scene}")
        s.keys(box, "Return")
        s.ended(f"the closing message after {key}")


def two_prefixes(home, long=False):
    """A Lutris and a Bottles prefix that hold the game; with `long`, at
    folders whose chooser lines are wider than a 1280-pixel screen."""
    deep = "/".join(["Need for Speed Most Wanted Black Edition"] * 3) if long else "nfs"
    game = ("C:\\Program Files (x86)\\EA GAMES\\Need for Speed Most Wanted Black Edition"
            "\\Collector's 2005\\" if long else "C:\\Games\\NFS\\")
    lutris = home.prefix(f"Games/{deep}", game)
    home.lutris_game("nfs", str(lutris))
    bottle = home.prefix(".local/share/bottles/bottles/NFS", game)
    return lutris, bottle


def scenario_way_back(s):
    """Escape on the choice, then on the not-found question: the window stays,
    no file changes; the next Apply asks again and installs."""
    home = s.home
    lutris, bottle = two_prefixes(home)
    s.start()
    s.apply("Option2")
    choice, _ = s.dialog("the choice of prefixes")
    s.keys(choice, "Escape")
    s.still_there("Escape on the choice", choice)
    unchanged = scene_bytes("PlatformCrib.BIN", "Games/nfs")
    check(home.crib(lutris) == unchanged, "Escape on the choice changed a file")
    s.click(APPLY_POINT)  # Option2 is still selected
    choice2, _ = s.dialog("the choice again", after=[choice])
    s.keys(choice2, "Return")
    box, _ = s.dialog("the closing message", after=[choice, choice2])
    crib = home.crib(lutris)
    check(crib == scene_bytes("CAR_LOT.BIN", "Games/nfs"),
          f"the second Apply did not install Car Lot in the first line's prefix: {crib!r}, "
          f"the other prefix {home.crib(bottle)!r}")
    s.keys(box, "Return")
    s.ended("the closing message")

    # No prefix holds the game: Escape on the question; then the game comes.
    shutil.rmtree(home.root)
    home.root.mkdir()
    home.games.clear()
    home.prefix(".wine")
    s.start()
    s.apply("Option3")
    question, _ = s.dialog("the not-found question")
    s.keys(question, "Escape")
    s.still_there("Escape on the not-found question", question)
    prefix = home.prefix("Games/nfs", "C:\\Games\\NFS\\")
    home.lutris_game("nfs", str(prefix))
    s.keys(s.main, "Return")
    box, _ = s.dialog("the closing message after the game came", after=[question])
    check(home.crib(prefix) == scene_bytes("CAREER_SAFEHOUSE.BIN", "Games/nfs"),
          "the second Apply did not install the scene selected before")
    s.keys(box, "Return")
    s.ended("the closing message")


def scenario_locked(s):
    """Another run holds the game's folder, as a run holds it (flock(2) on
    the folder itself): Apply waits for it for 3 s, then says so; OK keeps the
    window with its selection and no file changed. Once the hold is let go,
    the next Apply installs the scene and the program ends."""
    home = s.home
    prefix = home.prefix("Games/nfs", "C:\\Games\\NFS\\")
    home.lutris_game("nfs", str(prefix))
    unchanged = scene_bytes("PlatformCrib.BIN", "Games/nfs")
    held = os.open(home.games[str(prefix)], os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        s.start()
        began = time.monotonic()
        s.apply("Option2")
        box, _ = s.dialog("the message that another Veltrask is working there")
        took = time.monotonic() - began
        check(took >= 2.9, f"the message came after {took:.1f} s, before the 3 s of patience")
        check(home.crib(prefix) == unchanged, "a file changed while the folder was held")
        if SHOTS:
            time.sleep(0.3)  # painted
        s.shot("folder-busy")
        s.keys(box, "Return")
        s.still_there("OK on the folder-busy message", box)
    finally:
        os.close(held)
    s.click(APPLY_POINT)  # Option2 is still selected
    box2, _ = s.dialog("the closing message after the hold was let go", after=[box])
    check(home.crib(prefix) == scene_bytes("CAR_LOT.BIN", "Games/nfs"),
          "the Apply after the hold did not install Car Lot")
    s.keys(box2, "Return")
    s.ended("the closing message")


def scenario_long_lines(s):
    """The choice whose lines are wider than the screen fits a 1024x768 and a
    1280x800 screen; OK still takes the line chosen."""
    for screen in ((1024, 768), (1280, 800)):
        with Session(s.args, screen) as t:
            lutris, bottle = two_prefixes(t.home, long=True)
            t.start()
            t.apply("Option2")
            choice, _ = t.dialog("the choice of prefixes")
            w, _ = t.inside_screen(choice, "the choice of prefixes")
            check(w > 464, f"the choice is only {w} px wide")
            t.shot("choose-prefix")
            t.keys(choice, "Down", "Return")
            box, _ = t.dialog("the closing message", after=[choice])
            t.inside_screen(box, "the closing message")
            check(t.home.crib(bottle) == scene_bytes("CAR_LOT.BIN",
                                                     ".local/share/bottles/bottles/NFS"),
                  "Car Lot was not installed in the second line's prefix")
            t.keys(box, "Return")
            t.ended("the closing message")


def scenario_dialogs(s):
    long_name = "Need for Speed Most Wanted Black Edition Collector's 2005"
    for screen in ((1024, 768), (1280, 800)):
        with Session(s.args, screen) as t:
            home = t.home
            wine = home.prefix(".wine")
            gone = f"C:\\Program Files (x86)\\Electronic Arts\\{long_name}\\{long_name}\\"
            (wine / "drive_c" / "Program Files (x86)").mkdir()
            with open(wine / "system.reg", "a") as reg:
                reg.write(scenarios.game_key(gone))
            t.start()
            t.apply("Option2")
            question, _ = t.dialog("the not-found question")
            t.inside_screen(question, "the not-found question")
            t.shot("not-found-question")
            t.keys(question, "Return")
            picker = t.picker()
            t.inside_screen(picker, "the folder picker")
            t.shot("folder-picker")
            wrong = home.root / "Games" / long_name / long_name / long_name
            wrong.mkdir(parents=True)
            t.keys(picker, "ctrl+a")
            t.xdo("type", "--delay", "5", str(wrong))
            t.xdo("key", "Return")
            box, _ = t.dialog("the message on the wrong folder", after=[question])
            t.inside_screen(box, "the message on the wrong folder")
            t.shot("not-the-game-message")
            t.keys(box, "Return")
            wait_for(lambda: box not in t.windows(), "the message on the wrong folder to close")
            picker = t.picker("the folder picker again")
            t.keys(picker, "Escape")
            t.still_there("Cancel in the folder picker", picker)


def scenario_busy(s):
    """Thirty prefixes whose registries name the game at a folder that is not
    there: from the click on Apply until the not-found question the pointer is
    not the one at rest (each registry is read whole); in the question it is
    that one again."""
    home = s.home
    filler = "".join(f"\n[Software\\\\Filler\\\\K{i}] 1700000000\n\"V\"=\"{'x' * 200}\"\n"
                     for i in range(4000))
    for i in range(30):
        prefix = home.bottle(f"b{i}")
        with open(prefix / "system.reg", "a") as reg:
            reg.write(filler + scenarios.game_key("C:\\Gone\\"))
    s.start()
    s.click(OPTION_POINT["Option2"])
    s.pointer_to(APPLY_POINT)
    cursor = scenarios.Cursor(s.env["DISPLAY"])
    try:
        rest = cursor.picture()
        s.xdo("click", "1")
        question, busy = scenarios.busy_until(
            cursor, rest, lambda: next((w for w in s.windows() if w != s.main), None),
            "the not-found question")
        check(busy, "the pointer did not change while Apply worked")
        wait_for(lambda: cursor.picture() == rest, "the usual pointer in the question")
    finally:
        cursor.close()
    s.keys(question, "Escape")
    s.still_there("Escape on the not-found question", question)


SCENARIOS = scenarios.collect(globals())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--measure", metavar="BOOTED_PREFIX",
                        help="time the search over twenty copies of this prefix instead")
    scenarios.add_names_argument(parser, SCENARIOS)
    args = parser.parse_args()
    names = scenarios.chosen(parser, args, SCENARIOS)
    if args.measure:
        with Session(args) as session:
            measure_twenty(session, args.measure)
        return 0
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    def run_one(name):
        with Session(args) as session:
            SCENARIOS[name](session)
    return scenarios.run_all(names, run_one)


if __name__ == "__main__":
    sys.exit(main())
