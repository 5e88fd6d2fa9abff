#!/usr/bin/python3
"""The Windows tool's window and every dialog under Wine at 96, 120, 144 and
192 dots per inch, on a 1280x800 screen.

The dots per inch are the prefix's (HKCU\\Control Panel\\Desktop, LogPixels),
so the run has a Wine prefix of its own: PREFIX, made anew from the suite's
booted one ($WINEPREFIX), its system folders hard-linked (make_prefix), with
its own wineserver and its own Xvfb; nothing of the suite's prefix or display
changes. For each DPI:
- the window: wholly on the screen, as large as the layout at that DPI, or as
  high as the screen where that would not fit (its proportions kept); every
  caption's ink inside its control and as wide as at 96 dots per inch, zoomed
  (captions.py);
- pointer input at the zoomed places: Apply with no selection ("Please select
  a menu background first."), then a click on Option2's caption and on Apply
  install Car Lot ("Operations done.");
- without "Install Dir": the not-found question, the folder picker and the
  message on a folder that is not the game's; with two installed copies
  (Uninstall entries), the choice and its closing message.
Each dialog lies wholly on the screen. With $VELTRASK_SHOTS naming a folder,
the screen is saved there for the window and each dialog
(NAME-DPI-windows.png).

  screens_win32.py --exe veltrask.exe --probe e2e_probe.exe --assets DIR --prefix PREFIX [DPI...]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

SCREEN = (1280, 800)
# The drivers below read these when they are imported: a display of this
# run's own at this size.
os.environ["VELTRASK_E2E_SCREEN"] = f"{SCREEN[0]}x{SCREEN[1]}"
os.environ.pop("VELTRASK_E2E_DISPLAY", None)
sys.path.insert(0, str(Path(__file__).resolve().parent))
import captions  # noqa: E402
import e2e_win32 as e2e  # noqa: E402
import locator_win32  # noqa: E402
import scenarios  # noqa: E402
from scenarios import DONE, PICKER_TITLE, SCENES, Failure, check, wait_for  # noqa: E402

DPIS = (96, 120, 144, 192)
DESKTOP = r"HKCU\Control Panel\Desktop"
BODY = (440, 300)     # the body's grey, right of the content box
OPTION2 = (96, 207)   # on Option2's caption
APPLY = (406, 497)


def expected_factor(dpi):
    """Screen pixels per layout pixel: the DPI over 96, or what fits the screen."""
    return min(dpi / 96, SCREEN[1] / captions.WINDOW[1], SCREEN[0] / captions.WINDOW[0])


def make_prefix(template, prefix):
    """`prefix` as a copy of the booted `template`: its registry and
    dosdevices copied, the folders that Wine's boot laid out in drive_c
    hard-linked (not the games that tests put there, nor what is in the
    temporary folders, where the tests running beside this one make and
    remove files while it copies: they are made empty), and the files Wine
    writes in place (the .ini files) copied."""
    shutil.rmtree(prefix, ignore_errors=True)
    (prefix / "drive_c").mkdir(parents=True)
    for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
        if (template / name).exists():
            shutil.copy2(template / name, prefix / name)
    shutil.copytree(template / "dosdevices", prefix / "dosdevices", symlinks=True)
    drive = template / "drive_c"
    temporary = {drive / "windows" / "temp"}
    temporary |= {user / "Temp" for user in (drive / "users").iterdir()}

    def passed_over(folder, names):
        return [n for n in names if Path(folder, n) in temporary]
    for name in ("windows", "Program Files", "Program Files (x86)", "ProgramData", "users"):
        if (drive / name).exists():
            shutil.copytree(drive / name, prefix / "drive_c" / name, symlinks=True,
                            copy_function=os.link, ignore=passed_over)
    for folder in temporary:
        if folder.is_dir():
            (prefix / folder.relative_to(template)).mkdir(parents=True, exist_ok=True)
    for path in (prefix / "drive_c" / "windows").glob("*.ini"):
        data = path.read_bytes()
        path.unlink()
        path.write_bytes(data)


class DpiSession(locator_win32.LocatorSession):
    """The locator driver's session at one DPI: the window is found by its
    zoomed size, and points are layout points zoomed."""

    def __init__(self, args, dpi):
        super().__init__(args)
        self.dpi = dpi
        self.factor = expected_factor(dpi)
        self.size = tuple(captions.zoomed(v, self.factor) for v in captions.WINDOW)

    def find_window(self):
        result = self.run("xdotool", "search", "--onlyvisible", "--name", "^Veltrask$",
                          check=False)
        for wid in result.stdout.split():
            geometry = self.geometry(wid)
            if geometry and abs(geometry[2] - self.size[0]) <= 1 and \
                    abs(geometry[3] - self.size[1]) <= 1:
                return wid
        return None

    def start_app(self):
        self.run("wine", "reg", "add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                 str(self.dpi), "/f")
        self.app = subprocess.Popen(["wine", self.args.exe], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=e2e.end_with_driver)
        try:
            self.window = wait_for(self.find_window,
                                   f"the window of {self.size[0]}x{self.size[1]}", timeout=30)
        except Failure:
            geometries = [self.geometry(w) for w in self.run(
                "xdotool", "search", "--onlyvisible", "--name", "^Veltrask$",
                check=False).stdout.split()]
            raise Failure(f"no window of {self.size[0]}x{self.size[1]} at {self.dpi} dpi: "
                          f"{geometries}")
        grey = (222, 222, 222)
        wait_for(lambda: all(abs(a - b) < 12 for a, b in
                             zip(self.window_image().getpixel(self.zoomed(BODY)), grey)),
                 "the window's first paint")

    def zoomed(self, layout):
        return tuple(captions.zoomed(v, self.factor) for v in layout)

    def click_layout(self, layout):
        self.click(self.zoomed(layout))

    def dialog(self, what, title="^Veltrask$", after=()):
        def shown():
            out = self.run("xdotool", "search", "--onlyvisible", "--name", title,
                           check=False).stdout.split()
            return next((w for w in out if w != self.window and w not in after), None)
        return wait_for(shown, what, timeout=20)

    def shot(self, name, report, wid):
        folder = os.environ.get("VELTRASK_SHOTS")
        if folder:
            self.screenshot().save(Path(folder) / f"{name}-{self.dpi}dpi-windows.png")
        e2e.inside_screen(self, wid, f"{name} at {self.dpi} dpi")
        x, y, w, h = self.geometry(wid)
        report.append(f"  {name}: {w}x{h} at {x},{y}")


def check_window(s, report, baseline):
    x, y, w, h = s.geometry()
    e2e.inside_screen(s, s.window, f"the window at {s.dpi} dpi")
    s.move(s.zoomed(BODY))  # with no window manager, keys go to the window under the pointer
    s.xdo("key", "Tab")
    wait_for(lambda: s.probe("focus").stdout.startswith(scenarios.OPTIONS[1]), "Option2 focused")
    image = s.window_image()
    factor = w / captions.WINDOW[0]
    measured = captions.measure(image, factor)
    report.append(f"  window: {w}x{h} at {x},{y}, {factor:.3f} screen pixels per layout pixel")
    report.extend(captions.table(measured, baseline, factor))
    # Wine draws the bold heading at 13 pixels with its regular face's widths
    # and at larger sizes with its bold face's (the prefix's fonts): its width
    # is not compared across sizes.
    found = captions.problems(measured, factor, baseline, any_width=("Label1",))
    check(not found, f"{s.dpi} dpi: " + "; ".join(found))
    return measured


def road_window(s, report, baseline):
    """Install Dir set: the window, no selection, Car Lot installed."""
    s.set_install_dir()
    before = s.snapshot()
    s.start_app()
    measured = check_window(s, report, baseline)
    s.shot("window", report, s.window)
    s.click_layout(APPLY)
    text = s.message()
    check(text == e2e.SELECT_FIRST, f"message {text!r}")
    s.shot("select-first", report, s.dialog("the message's window"))
    s.close_message()
    s.click_layout(OPTION2)
    s.click_layout(APPLY)
    text = s.message()
    check(text == DONE, f"message {text!r}, expected {DONE!r}")
    s.shot("operations-done", report, s.dialog("the closing message's window"))
    s.close_message()
    s.wait_exit("the closing message")
    check(s.snapshot()["PlatformCrib.BIN"] == before["CAR_LOT.BIN"],
          f"a click on Option2 and Apply at {s.dpi} dpi did not install Car Lot")
    return measured


def road_not_found(s, report):
    """No Install Dir: the question, the picker, a folder that is no game's."""
    s.start_app()
    s.click_layout(OPTION2)
    s.click_layout(APPLY)
    text = s.message()
    check(text.endswith(e2e.ASK_TO_PICK), f"message {text!r}")
    question = s.dialog("the question's window")
    s.shot("not-found-question", report, question)
    s.close_message("Return")  # Yes
    picker = s.picker()
    x, y, w, h = s.geometry(picker)

    def filled():
        """The picker shows its folders: text and icons in its left half."""
        view = s.screenshot().crop((x + w // 20, y + h // 10, x + w // 2, y + h * 4 // 5))
        return sum(1 for p in view.convert("L").getdata() if p < 100) > 50
    wait_for(filled, "the folder picker's folders", timeout=20)
    s.shot("folder-picker", report, picker)
    s.move_to(x + w // 2, y + h // 2)
    s.xdo("type", "--delay", "10", "C:\\windows")
    s.xdo("key", "Return")
    text = wait_for(lambda: s.probe("message", "0").stdout, "the message on the wrong folder",
                    timeout=20)
    check("This is not the game's folder" in text, f"message {text!r}")
    s.shot("not-the-game", report, s.dialog("the message's window", after=[picker]))
    s.close_message("Return")
    s.cancel_picker()

    def window_back():
        check(s.alive(), "Cancel in the picker ended the program")
        return s.find_window()
    wait_for(window_back, "the window back after Cancel in the picker", timeout=20)
    s.stop_app()


def road_choice(s, report):
    """Two installed copies: the choice, then the closing message."""
    second = s.prefix / "drive_c" / f"veltrask e2e-{os.getpid()} second"
    shutil.rmtree(second, ignore_errors=True)
    (second / "FRONTEND" / "PLATFORMS").mkdir(parents=True)
    for name in SCENES:
        (second / "FRONTEND" / "PLATFORMS" / name).write_bytes(s.scene_bytes(name))
    try:
        for n, folder in enumerate((s.install_dir, f"C:\\{second.name}\\")):
            s.add_uninstall_entry("HKLM", {"DisplayName": "Need for Speed Most Wanted",
                                           "InstallLocation": folder},
                                  name=f"Veltrask e2e-{os.getpid()} {n}")
        s.start_app()
        s.click_layout(OPTION2)
        s.click_layout(APPLY)
        text = s.message()
        check("Which one should Veltrask use?" in text, f"no choice: {text!r}")
        choice = s.dialog("the choice's window")
        s.shot("choose-copy", report, choice)
        s.close_message("Return")
        text = s.message()
        check(text == DONE, f"message {text!r}")
        s.shot("operations-done-after-choice", report, s.dialog("the closing message"))
        s.close_message()
        s.wait_exit("the closing message")
    finally:
        shutil.rmtree(second, ignore_errors=True)


def run_dpi(args, dpi, baseline, reports):
    report = [f"{dpi} dpi:"]
    reports.append(report)
    with DpiSession(args, dpi) as s:
        s.begin()
        measured = road_window(s, report, baseline.get(96))
        if dpi == 96:
            baseline[96] = measured
        s.begin()
        road_not_found(s, report)
        s.begin()
        road_choice(s, report)


def main():
    parser = argparse.ArgumentParser()
    e2e.session_arguments(parser)
    parser.add_argument("--prefix", required=True, help="the folder for this run's prefix")
    parser.add_argument("dpis", nargs="*", type=int, help=f"any of {DPIS}; all by default")
    args = parser.parse_args()
    args.make_shortcut = None
    chosen = args.dpis or list(DPIS)
    if 96 not in chosen:
        chosen.insert(0, 96)  # the baseline of the captions' widths
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    template = Path(os.environ.get("WINEPREFIX") or e2e.wine_prefix())
    prefix = Path(args.prefix).resolve()
    make_prefix(template, prefix)
    os.environ["WINEPREFIX"] = str(prefix)
    env = dict(os.environ, WINEDEBUG="-all")
    subprocess.run(["wineserver", "-p"], env=env, check=False)
    baseline, reports = {}, []
    try:
        status = scenarios.run_all(chosen, lambda dpi: run_dpi(args, dpi, baseline, reports))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        subprocess.run(["wineserver", "-w"], env=env, check=False)
        shutil.rmtree(prefix, ignore_errors=True)
    for report in reports:
        print("\n".join(report))
    return status


if __name__ == "__main__":
    sys.exit(main())
