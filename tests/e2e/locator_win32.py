#!/usr/bin/python3
"""The Windows tool finding the game without the registry's value: the real
veltrask.exe under Wine, driven with real pointer and key input (xdotool), on
the display and prefix that e2e_win32.py uses (its Session).

Scenarios:
  in_game_folder  the exe is placed in the game's folder: Apply installs there.
  picked          the exe is elsewhere: the not-found question, Yes, the folder
                  picker (the path typed, Return); the scene is installed and
                  the folder is kept in HKCU\\Software\\Veltrask "Game Folder".
  remembered      after "picked": the next run uses the kept folder, no question.
  no_sky          the game without NextGenSky.BIN: a first run ends "Operations done.".

usage: locator_win32.py --exe veltrask.exe --probe e2e_probe.exe --assets DIR [SCENARIO...]
"""
import argparse
import shutil
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_win32 as e2e  # noqa: E402
import scenarios  # noqa: E402
from e2e_win32 import NOT_FOUND, ASK_TO_PICK, caption_point, centre  # noqa: E402
from scenarios import MEMORY_KEY, PICKER_TITLE, SCENES, check, wait_for  # noqa: E402


class LocatorSession(e2e.Session):
    def forget_folder(self):
        self.run("wine", "reg", "delete", MEMORY_KEY, "/f", check=False)

    def remembered(self):
        result = self.run("wine", "reg", "query", MEMORY_KEY, "/v", "Game Folder", check=False)
        return result.stdout if result.returncode == 0 else ""

    def begin(self):
        """The game's six scene files, no "Install Dir" and no kept folder."""
        self.stop_app()
        self.make_game()
        self.delete_install_dir()
        self.forget_folder()

    def __exit__(self, *exc):
        self.forget_folder()
        return super().__exit__(*exc)

    def pickers(self):
        """The folder picker's windows, found by its title."""
        return self.run("xdotool", "search", "--onlyvisible", "--name", f"^{PICKER_TITLE}$",
                        check=False).stdout.split()

    def picker(self):
        return wait_for(self.pickers, "the folder picker", timeout=20)[0]

    def picker_closed(self):
        wait_for(lambda: not self.pickers(), "the folder picker to close", timeout=20)


def apply_car_lot(s):
    s.click(caption_point("Option2"))
    s.click(centre("apply"))


def start_in_game_folder(s):
    exe = s.game_dir / "veltrask.exe"
    shutil.copy(s.args.exe, exe)
    own_exe = s.args.exe
    s.args.exe = str(exe)
    try:
        s.start_app()
    finally:
        s.args.exe = own_exe


def scenario_in_game_folder(s):
    start_in_game_folder(s)
    apply_car_lot(s)
    s.closing_message()
    check(s.snapshot()["PlatformCrib.BIN"] == s.scene_bytes("CAR_LOT.BIN"),
          "Car Lot was not installed")
    check(s.remembered() == "", "a folder found beside the exe is not kept")


def scenario_picked(s):
    s.start_app()
    apply_car_lot(s)
    text = s.message()
    check(NOT_FOUND in text and text.endswith(ASK_TO_PICK), f"message {text!r}")
    s.close_message("Return")  # Yes
    picker = s.picker()
    # Keys go to the window under the pointer, and the picker's file name box
    # has the keyboard focus when it opens.
    x, y, w, h = s.geometry(picker)
    s.move_to(x + w // 2, y + h // 2)
    s.xdo("type", "--delay", "20", s.install_dir)
    s.xdo("key", "Return")
    s.picker_closed()
    s.closing_message()
    check(s.snapshot()["PlatformCrib.BIN"] == s.scene_bytes("CAR_LOT.BIN"),
          "Car Lot was not installed in the folder chosen")
    check(s.install_dir.rstrip("\\") in s.remembered(),
          f"the folder chosen was not kept: {s.remembered()!r}")


def scenario_remembered(s):
    scenario_picked(s)
    s.make_game()
    s.start_app()
    s.click(caption_point("Option3"))
    s.click(centre("apply"))
    s.closing_message()
    check(s.snapshot()["PlatformCrib.BIN"] == s.scene_bytes("CAREER_SAFEHOUSE.BIN"),
          "the kept folder was not used")


def scenario_no_sky(s):
    """The game as most players have it, without NextGenSky.BIN: a first run
    is done, with five backups."""
    (s.platforms / "NextGenSky.BIN").unlink()
    start_in_game_folder(s)
    apply_car_lot(s)
    s.closing_message()
    files = s.snapshot()
    check(files["PlatformCrib.BIN"] == s.scene_bytes("CAR_LOT.BIN"), "Car Lot was not installed")
    check(sorted(n for n in files if n.startswith("b_")) ==
          sorted("b_" + n for n in SCENES if n != "NextGenSky.BIN"),
          f"the backups are {sorted(files)}")


SCENARIOS = scenarios.collect(globals())


def main():
    parser = argparse.ArgumentParser()
    e2e.session_arguments(parser)
    scenarios.add_names_argument(parser, SCENARIOS)
    args = parser.parse_args()
    names = scenarios.chosen(parser, args, SCENARIOS)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    e2e.install_wine_fonts(e2e.wine_prefix())
    with LocatorSession(args) as session:
        def run_one(name):
            session.begin()
            SCENARIOS[name](session)
        return scenarios.run_all(names, run_one)


if __name__ == "__main__":
    sys.exit(main())
