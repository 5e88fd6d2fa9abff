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

Without the game's key in either view, the exe started from its own build
folder, not the game's; --status names how the game was found, and Apply
installs the scene there:
  uninstall_entry       an Uninstall entry of HKEY_LOCAL_MACHINE in the 32-bit
                        view, as a 32-bit installer writes it: InstallLocation.
  user_uninstall_entry  one of HKEY_CURRENT_USER with no InstallLocation: the
                        folder of its DisplayIcon ("...\speed.exe",0).
  start_menu            a shortcut to speed.exe in a folder of the all-users
                        Start menu (made by e2e_make_shortcut).
  user_start_menu       one in the current user's Start menu, to a game in a
                        folder named in Cyrillic.
  not_the_2012_game     an Uninstall entry "Need for Speed Most Wanted" of a
                        folder without FRONTEND\PLATFORMS\PlatformCrib.BIN
                        (the 2012 game): alone, it is named in the not-found
                        message; beside the real game's entry, it is passed
                        over and the real one used without a question.
  long_choice           two Uninstall entries of game copies in long folders:
                        the choice lies wholly on the 1024x768 screen, its
                        lines shortened in the middle to the list's width
                        (no horizontal scroll bar), the selected one whole
                        under the list; Escape
                        returns to the window with no file changed, and the
                        next Apply's choice (Return) installs there.
  dialogs               "Install Dir" names a long folder that is not there:
                        the not-found question, the folder picker (opened at
                        the nearest folder that is there) and the message on
                        a folder that is no game's each lie wholly on the
                        screen; Cancel in the picker returns to the window.
  busy                  1500 Start-menu shortcuts to read and no game: from the
                        Apply click to the not-found question the pointer is
                        not the one at rest (read from X); in the question it
                        is again; Escape returns to the window.
Every entry and shortcut is removed again after its scenario.

usage: locator_win32.py --exe veltrask.exe --probe e2e_probe.exe --assets DIR
                        --make-shortcut e2e_make_shortcut.exe [SCENARIO...]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_win32 as e2e  # noqa: E402
import scenarios  # noqa: E402
from e2e_win32 import NOT_FOUND, ASK_TO_PICK, caption_point, centre  # noqa: E402
from scenarios import (DONE, GAME_KEY, MEMORY_KEY, PICKER_TITLE, SCENES,  # noqa: E402
                       Failure, check, wait_for)

UNINSTALL = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
FOUND_BY_RECORD = "Found by: the one installed program or Start-menu shortcut that holds the game"
NOT_FOUND_CLI = "Veltrask did not find the game's folder."


class LocatorSession(e2e.Session):
    def __init__(self, args):
        super().__init__(args)
        self.entries = []           # (key, view) of the Uninstall entries made
        self.shortcut_folders = []  # the Start-menu folders made, each with its shortcut
        self.own_game = self.game_dir.name

    def move_game(self, name):
        """The game in the folder `name` of drive C: from now to the end of
        the scenario."""
        shutil.rmtree(self.game_dir, ignore_errors=True)
        self.game_dir = self.prefix / "drive_c" / name
        self.platforms = self.game_dir / "FRONTEND" / "PLATFORMS"
        self.install_dir = f"C:\\{name}\\"
        self.make_game()
        (self.game_dir / "speed.exe").write_bytes(b"MZ")

    def forget_folder(self):
        self.run("wine", "reg", "delete", MEMORY_KEY, "/f", check=False)

    def remembered(self):
        result = self.run("wine", "reg", "query", MEMORY_KEY, "/v", "Game Folder", check=False)
        return result.stdout if result.returncode == 0 else ""

    def begin(self):
        """The game's six scene files and its speed.exe, no game key in either
        view, no kept folder, and none of the entries and shortcuts that an
        earlier scenario made."""
        self.stop_app()
        self.remove_records()
        self.move_game(self.own_game)
        self.delete_install_dir()
        for view in ("/reg:32", "/reg:64"):
            self.run("wine", "reg", "delete", GAME_KEY, "/f", view, check=False)
        self.forget_folder()

    def __exit__(self, *exc):
        self.stop_app()
        self.remove_records()
        self.forget_folder()
        return super().__exit__(*exc)

    # -- the system's records of an install --

    def add_uninstall_entry(self, root, values, view="/reg:32", name=None):
        """An Uninstall entry of `root` (HKLM or HKCU) with REG_SZ `values`,
        written in `view` as an installer of that bitness writes it."""
        key = f"{root}\\{UNINSTALL}\\{name or f'Veltrask e2e-{os.getpid()}'}"
        self.entries.append((key, view))
        for value, data in values.items():
            self.run("wine", "reg", "add", key, "/v", value, "/t", "REG_SZ", "/d", data, "/f", view)

    def add_start_menu_shortcut(self, where, target):
        """A shortcut to `target` in a folder of the Start menu's programs of all
        users ("common") or of the current user ("user"), as installers put it."""
        folder = f"Veltrask e2e-{os.getpid()}"
        link = f"{folder}\\Need for Speed Most Wanted.lnk"
        # No winemenubuilder: it would write a menu entry into the real home.
        env = dict(self.env)
        env["WINEDLLOVERRIDES"] = ";".join(filter(None, [env.get("WINEDLLOVERRIDES"),
                                                         "winemenubuilder.exe=d"]))
        made = subprocess.run(["wine", self.args.make_shortcut, where, link, target], env=env,
                              capture_output=True, text=True, timeout=30)
        check(made.returncode == 0, f"e2e_make_shortcut {where}: {made.stderr.strip()}")
        path = Path(self.run("winepath", "-u", made.stdout.strip()).stdout.strip())
        check(path.parent.name == folder and path.is_file(), f"no shortcut at {str(path)!r}")
        self.shortcut_folders.append(path.parent)

    def remove_records(self):
        for key, view in self.entries:
            self.run("wine", "reg", "delete", key, "/f", view, check=False)
        self.entries = []
        for folder in self.shortcut_folders:
            shutil.rmtree(folder, ignore_errors=True)
        self.shortcut_folders = []

    def status(self):
        """`veltrask.exe --status` from a shell: (exit status, stdout, stderr)."""
        result = self.run("wine", self.args.exe, "--status", check=False)
        return result.returncode, result.stdout.replace("\r\n", "\n"), result.stderr

    def pickers(self):
        """The folder picker's windows, found by its title."""
        return self.run("xdotool", "search", "--onlyvisible", "--name", f"^{PICKER_TITLE}$",
                        check=False).stdout.split()

    def picker(self):
        """The folder picker's window, once it holds the keyboard focus: keys
        and typing sent before would go to the window behind."""
        picker = wait_for(self.pickers, "the folder picker", timeout=20)[0]
        if self.probe("focused", "20000", PICKER_TITLE).returncode != 0:
            raise Failure("the folder picker did not get the keyboard focus")
        return picker

    def picker_closed(self):
        wait_for(lambda: not self.pickers(), "the folder picker to close", timeout=20)

    def cancel_picker(self):
        """Cancels the folder picker: once it holds the focus, the pointer over
        it and Escape, then waits until it has closed."""
        picker = self.picker()
        x, y, w, h = self.geometry(picker)
        self.move_to(x + w // 2, y + h // 2)
        self.xdo("key", "Escape")
        self.picker_closed()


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


def found_by_record_and_applied(s):
    """--status names the game's folder and the record as how it was found;
    Apply installs Car Lot there, and every scene file and backup holds what
    it should."""
    code, out, err = s.status()
    check(code == 0 and err == "" and out.split("\n")[:2] ==
          [f"Platforms folder: {s.install_dir}FRONTEND\\PLATFORMS\\", FOUND_BY_RECORD],
          f"--status: {code} {out!r} {err!r}")
    before = s.snapshot()
    s.start_app()
    apply_car_lot(s)
    s.closing_message(DONE)
    expected = dict(before, **{"b_" + name: before[name] for name in SCENES})
    expected["PlatformCrib.BIN"] = before["CAR_LOT.BIN"]
    check(s.snapshot() == expected, f"files after Apply: {sorted(s.snapshot())}")
    check(s.remembered() == "", "a folder found by a record is not kept")


def scenario_uninstall_entry(s):
    # Installers write InstallLocation with or without the final backslash.
    s.add_uninstall_entry("HKLM", {"DisplayName": "Need for Speed Most Wanted",
                                   "InstallLocation": s.install_dir.rstrip("\\"),
                                   "UninstallString": s.install_dir + "uninstall.exe"})
    found_by_record_and_applied(s)


def scenario_user_uninstall_entry(s):
    s.add_uninstall_entry("HKCU", {"DisplayName": "Need For Speed: Most Wanted",
                                   "DisplayIcon": f'"{s.install_dir}speed.exe",0'})
    found_by_record_and_applied(s)


def scenario_repack_uninstall_entry(s):
    # A repack's entry: its own key name, the game named by its abbreviation.
    s.add_uninstall_entry("HKLM", {"DisplayName": "NFS Most Wanted",
                                   "InstallLocation": s.install_dir},
                          name=f"Veltrask e2e-{os.getpid()}_is1")
    found_by_record_and_applied(s)


def found_by_key(s, key, view):
    """The game's "Install Dir" written by `wine reg add` into `key` alone:
    --status finds the game's folder through the registry."""
    s.entries.append((key, view))
    s.run("wine", "reg", "add", key, "/v", "Install Dir", "/t", "REG_SZ", "/d", s.install_dir,
          "/f", view)
    code, out, err = s.status()
    lines = out.split("\n")
    check(code == 0 and err == "" and
          lines[0] == f"Platforms folder: {s.install_dir}FRONTEND\\PLATFORMS\\" and
          lines[1].startswith("Found by: the registry") and
          lines[2] == "  " + key.replace("HKCU\\", "HKEY_CURRENT_USER\\", 1)
                                .replace("HKLM\\", "HKEY_LOCAL_MACHINE\\", 1),
          f"--status: {code} {out!r} {err!r}")


def scenario_user_game_key(s):
    # Copy-installers and repacks write the key under HKEY_CURRENT_USER.
    found_by_key(s, r"HKCU\SOFTWARE\EA GAMES\Need for Speed Most Wanted", "/reg:32")


def scenario_electronic_arts_key(s):
    # Where mod installers look for it.
    found_by_key(s, r"HKLM\SOFTWARE\Electronic Arts\Need for Speed Most Wanted", "/reg:32")


def scenario_start_menu(s):
    s.add_start_menu_shortcut("common", s.install_dir + "speed.exe")
    found_by_record_and_applied(s)


def scenario_user_start_menu(s):
    """A game in a folder named in Cyrillic, outside Wine's ANSI code page in
    an English or C locale (1252): the link keeps its ANSI path with "?" for
    those letters, and its item list keeps them as they are."""
    s.move_game(f"\u0418\u0433\u0440\u044b e2e-{os.getpid()}")  # "Игры"
    s.add_start_menu_shortcut("user", s.install_dir + "speed.exe")
    found_by_record_and_applied(s)


def scenario_not_the_2012_game(s):
    """The 2012 game keeps its data elsewhere: no FRONTEND\\PLATFORMS."""
    other = s.prefix / "drive_c" / f"veltrask e2e-{os.getpid()} 2012"
    other_dir = f"C:\\veltrask e2e-{os.getpid()} 2012\\"
    other_full = other_dir.rstrip("\\")  # as GetFullPathNameW gives it
    shutil.rmtree(other, ignore_errors=True)
    (other / "Data").mkdir(parents=True)
    (other / "nfs13.exe").write_bytes(b"MZ")
    try:
        # Read before the real game's entry: Wine lists keys in the order of their names.
        s.add_uninstall_entry("HKLM", {"DisplayName": "Need for Speed Most Wanted",
                                       "InstallLocation": other_dir},
                              name=f"Veltrask e2e-{os.getpid()} A 2012")
        code, out, err = s.status()
        check(code == 1 and out == "" and err.startswith(NOT_FOUND_CLI + "\n") and
              f'Installed programs ("Need for Speed Most Wanted"): {other_full}: the folder '
              f"{other_dir}FRONTEND\\PLATFORMS\\ does not exist" in err,
              f"--status with the 2012 game alone: {code} {out!r} {err!r}")
        s.add_uninstall_entry("HKLM", {"DisplayName": "Need for Speed Most Wanted",
                                       "InstallLocation": s.install_dir},
                              name=f"Veltrask e2e-{os.getpid()} B 2005")
        found_by_record_and_applied(s)
        check(sorted(p.name for p in other.rglob("*")) == ["Data", "nfs13.exe"],
              "the 2012 game's folder was changed")
    finally:
        shutil.rmtree(other, ignore_errors=True)


def window_dialog(s):
    """The X window of a dialog titled Veltrask other than the main window."""
    out = s.run("xdotool", "search", "--onlyvisible", "--name", "^Veltrask$", check=False).stdout
    return next((w for w in out.split() if w != s.window), None)


def scenario_long_choice(s):
    long_name = "Need for Speed Most Wanted Black Edition Collector's 2005"
    # move_game's folder, two levels deeper.
    top = f"veltrask e2e-{os.getpid()} {long_name}"
    shutil.rmtree(s.prefix / "drive_c" / top, ignore_errors=True)
    s.move_game(top)
    shutil.rmtree(s.game_dir, ignore_errors=True)
    s.game_dir = s.prefix / "drive_c" / top / "Program Files (x86)" / "EA GAMES" / long_name
    s.platforms = s.game_dir / "FRONTEND" / "PLATFORMS"
    s.install_dir = f"C:\\{top}\\Program Files (x86)\\EA GAMES\\{long_name}\\"
    s.make_game()
    first_platforms = s.platforms
    first_dir = s.install_dir
    second = s.prefix / "drive_c" / f"veltrask e2e-{os.getpid()} second" / "EA GAMES" / long_name
    shutil.rmtree(second.parents[1], ignore_errors=True)
    (second / "FRONTEND" / "PLATFORMS").mkdir(parents=True)
    for name in SCENES:
        (second / "FRONTEND" / "PLATFORMS" / name).write_bytes(s.scene_bytes(name))
    try:
        for n, folder in enumerate((first_dir, f"C:\\veltrask e2e-{os.getpid()} second\\EA GAMES"
                                                f"\\{long_name}\\")):
            s.add_uninstall_entry("HKLM", {"DisplayName": "Need for Speed Most Wanted",
                                           "InstallLocation": folder},
                                  name=f"Veltrask e2e-{os.getpid()} {n}")
        before = s.snapshot()
        s.start_app()
        apply_car_lot(s)
        text = s.message()
        check("Which one should Veltrask use?" in text, f"no choice: {text!r}")
        choice = wait_for(lambda: window_dialog(s), "the choice's window")
        e2e.inside_screen(s, choice, "the choice")
        # Each line as the list shows it: shortened in the middle to the
        # list's width, its folder's last part at its end; no scroll bar.
        shown = s.probe("lines").stdout.replace("\r\n", "\n").splitlines()
        check(shown[-1:] == ["hscroll no"], f"the list scrolls sideways: {shown!r}")
        check(len(shown) == 3, f"not two lines: {shown!r}")
        start = 'Installed programs, "Need for Speed Most Wanted": '
        folders = [first_dir.rstrip("\\"),
                   f"C:\\veltrask e2e-{os.getpid()} second\\EA GAMES\\{long_name}"]
        for line in shown[:-1]:
            width, inside, text = line.split(" ", 2)
            check(int(width) <= int(inside), f"a line is wider than the list: {line!r}")
            check(text.rstrip("\\") in (start + f for f in folders) or
                  (text.startswith(start + "C:\\") and "..." in text and
                   text.rstrip("\\").endswith(f"\\{long_name}")),
                  f"a line neither whole nor shortened in the middle: {text!r}")
        # On the 1024x768 screen the longer line does not fit.
        check(e2e.SCREEN[0] > 1024 or any("..." in line for line in shown[:-1]),
              f"the line of the longer folder is not shortened: {shown!r}")
        # The selected line whole, under the list (wrapped: the dialog's text
        # is read with its line breaks).
        if any("..." in line for line in shown[:-1]):
            told = s.message().replace("\n", "")
            check(any(start + f in told for f in folders),
                  f"the selected line is not shown whole: {told!r}")
        e2e.save_shot(s, "choose-prefix")
        s.close_message("Escape")
        s.settle()
        check(s.alive() and s.find_window(), "Escape on the choice ended the program")
        check(s.snapshot() == before, "Escape on the choice changed a file")
        s.click(centre("apply"))
        s.message()
        s.close_message("Return")
        s.closing_message()
        check(s.snapshot()["PlatformCrib.BIN"] == s.scene_bytes("CAR_LOT.BIN") or
              (second / "FRONTEND" / "PLATFORMS" / "PlatformCrib.BIN").read_bytes() ==
              s.scene_bytes("CAR_LOT.BIN"), "the second Apply installed nothing")
        check(first_platforms == s.platforms, "the game moved")
    finally:
        shutil.rmtree(second.parents[1], ignore_errors=True)
        shutil.rmtree(s.prefix / "drive_c" / top, ignore_errors=True)


def scenario_dialogs(s):
    long_name = "Need for Speed Most Wanted Black Edition Collector's 2005"
    top = f"veltrask e2e-{os.getpid()} dialogs"
    gone = (f"C:\\{top}\\Program Files (x86)\\Electronic Arts\\"
            f"{long_name}\\{long_name}\\")
    (s.prefix / "drive_c" / top).mkdir(exist_ok=True)
    s.run("wine", "reg", "add", GAME_KEY, "/v", "Install Dir", "/t", "REG_SZ", "/d", gone,
          "/f", "/reg:32")
    s.registry_set = True
    try:
        before = s.snapshot()
        s.start_app()
        apply_car_lot(s)
        text = s.message()
        check(gone in text.replace("\n", "") and text.endswith(ASK_TO_PICK), f"message {text!r}")
        e2e.inside_screen(s, wait_for(lambda: window_dialog(s), "the question's window"),
                          "the not-found question")
        e2e.save_shot(s, "not-found-question")
        s.close_message("Return")  # Yes
        picker = s.picker()
        e2e.inside_screen(s, picker, "the folder picker")
        e2e.save_shot(s, "folder-picker")
        x, y, w, h = s.geometry(picker)
        s.move_to(x + w // 2, y + h // 2)
        # A folder that is there but holds no game, with a long path.
        wrong = s.prefix / "drive_c" / top / long_name / long_name
        wrong.mkdir(parents=True, exist_ok=True)
        s.xdo("type", "--delay", "10", f"C:\\{top}\\{long_name}\\{long_name}")
        s.xdo("key", "Return")
        text = wait_for(lambda: s.probe("message", "0").stdout, "the message on the wrong folder",
                        timeout=20)
        check("This is not the game's folder" in text, f"message {text!r}")
        box = wait_for(lambda: next((w for w in s.run("xdotool", "search", "--onlyvisible",
                                                       "--name", "^Veltrask$").stdout.split()
                                     if w != s.window), None), "the message's window")
        e2e.inside_screen(s, box, "the message on the wrong folder")
        e2e.save_shot(s, "not-the-game-message")
        s.close_message("Return")
        s.cancel_picker()
        s.settle()
        check(s.alive() and s.find_window(), "Cancel in the picker ended the program")
        check(s.snapshot() == before, "files changed")
    finally:
        shutil.rmtree(s.prefix / "drive_c" / top, ignore_errors=True)
        s.delete_install_dir()


def scenario_busy(s):
    s.add_start_menu_shortcut("user", "C:\\windows\\notepad.exe")
    folder = s.shortcut_folders[-1]
    link = next(folder.glob("*.lnk"))
    for i in range(1500):
        shutil.copy(link, folder / f"Other {i}.lnk")
    (s.platforms / "PlatformCrib.BIN").unlink()  # the game's folder is no game's
    s.start_app()
    s.click(caption_point("Option2"))
    s.move(centre("apply"))
    # Its hover face shows once the program has the move, and with it the
    # pointer's picture over the window: what "at rest" is.
    wait_for(lambda: s.faces()["apply"] == "on", "the pointer over apply")
    cursor = scenarios.Cursor(s.env["DISPLAY"])
    try:
        rest = cursor.picture()
        s.xdo("click", "1")
        text, busy = scenarios.busy_until(cursor, rest, lambda: s.probe("message", "0").stdout,
                                          "the not-found question")
        check(NOT_FOUND_CLI in text, f"message {text!r}")
        check(busy, "the pointer did not change while Apply worked")
        wait_for(lambda: cursor.picture() == rest, "the usual pointer in the question")
    finally:
        cursor.close()
    s.close_message("Escape")
    s.settle()
    check(s.alive() and s.find_window(), "Escape on the question ended the program")


SCENARIOS = scenarios.collect(globals())


def main():
    parser = argparse.ArgumentParser()
    e2e.session_arguments(parser)
    parser.add_argument("--make-shortcut", required=True,
                        help="e2e_make_shortcut.exe, which writes a Start-menu shortcut")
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
