#!/usr/bin/python3
"""End-to-end tests of the restart as administrator, with the real veltrask.exe
under Wine, driven by real input as e2e_win32.py drives it.

  elevation_e2e_win32.py --exe veltrask.exe --probe e2e_probe.exe
      --limited e2e_limited.exe --assets DIR --mounts DIR [SCENARIO...]

The game lies in a folder that refuses every write: a read-only bind mount
(tests/reliability/mounts.sh, which needs root; without it the run is skipped
with exit status 77), reached from Wine through drive Z:, in a folder whose
name has spaces, so the restart's arguments must arrive whole.

Wine has no elevation: every process gets an elevated token, so the window
never asks. A player without administrator rights is played by e2e_limited,
which starts the program with the limited token linked to Wine's elevated one.
Wine's "runas" is then an ordinary start with that same limited token, so the
restarted run is refused as the first was, and only its --elevated mark keeps
it from asking again.
"""
import argparse
import os
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_win32 as e2e  # noqa: E402  (the Session and its input helpers)
import scenarios  # noqa: E402

from e2e_win32 import caption_point, centre  # noqa: E402
from scenarios import check, wait_for  # noqa: E402

SKIPPED = 77
RESTART = "Restart Veltrask as administrator to apply the selected menu background?"
# What the run restarted as administrator says of the same refusal.
REFUSED_TOO = ("Administrator rights were refused too: even as administrator, Veltrask may not "
               "write in the game's folder:\n")


class RefusingSession(e2e.Session):
    """A Session whose game lies on the read-only mount, and whose program is
    started as a player without administrator rights (or, `limited` false, as
    Wine starts every program)."""

    def __init__(self, args, mounts):
        super().__init__(args)
        name = f"veltrask e2e game-{os.getpid()}"
        self.game_dir = mounts / "rw" / name
        self.platforms = self.game_dir / "FRONTEND" / "PLATFORMS"
        self.install_dir = windows_path(mounts / "ro" / name) + "\\"
        self.platforms_dir = self.install_dir + "FRONTEND\\PLATFORMS\\"
        # The same folder as Linux names it, seen through the read-only mount.
        self.platforms_ro = (mounts / "ro" / name / "FRONTEND" / "PLATFORMS").resolve()
        self.limited = True

    def start_app(self):
        if not self.limited:
            return super().start_app()
        with scenarios.stderr_file("wine e2e_limited veltrask.exe") as err:
            self.app = subprocess.Popen(
                ["wine", self.args.limited, windows_path(self.args.exe)], env=self.env,
                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True,
                preexec_fn=e2e.end_with_driver)
        self.window = wait_for(self.find_window, "the window", timeout=30)
        wait_for(lambda: self.region_matches(e2e.BG_POINT + (10, 10), self.bg), "the first paint")

    def restarted_runs(self):
        """The PIDs of the runs that the restart started: Wine processes of
        this exe with a command line (the window's run has none), in this
        session's prefix: other runs on the machine are none of its business."""
        name = Path(self.args.exe).name.encode()
        ours = f"WINEPREFIX={self.prefix}".encode()
        pids = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                cmdline = (entry / "cmdline").read_bytes()
                environment = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if name in cmdline and b"--apply" in cmdline and ours in environment:
                pids.append(int(entry.name))
        return pids

    def stop_restarted(self):
        for pid in self.restarted_runs():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def apply_car_lot(self):
        self.start_app()
        self.click(caption_point("Option2"))
        self.click(centre("apply"))

    def close_box_alone(self):
        """Closes the message box of a run that has no window (the restarted
        run): with no window manager, keys go to the window under the pointer,
        so the pointer goes onto the box itself."""
        def box():
            found = self.run("xdotool", "search", "--onlyvisible", "--name", "^Veltrask$",
                             check=False).stdout.split()
            return found[0] if len(found) == 1 else None
        wid = wait_for(box, "the restarted run's message box alone on the screen")
        x, y, w, h = wait_for(lambda: self.geometry(wid), "the message box's geometry")
        self.press_in_message("Return", (x + w // 2, y + h // 2))
        wait_for(lambda: self.probe("message", "0").returncode != 0, "the message box to close")

    def answer(self, key):
        """Answers the Yes/No question with a key: Return for the default
        button, Yes; "n" for No (the buttons' mnemonics)."""
        self.close_message(key, "the question")


def windows_path(path):
    """A Linux file as Wine names it, on drive Z: (Wine's link to "/")."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def question(s):
    return ("Veltrask may not write in the game's folder:\n" + s.platforms_dir +
            "\n\n" + RESTART)


def all_refused(s):
    """What a run says that may not write anywhere in the folder: nothing was
    changed, the folder (on the disk too), then that Linux refused the write,
    how to see why there and what to do."""
    disk = str(s.platforms_ro)
    word = "'" + disk + "'"  # the folder's name has spaces
    return ("No file was changed: Veltrask may not write in the game's folder:\n" +
            s.platforms_dir + "\nOn the disk: " + disk +
            "\n\nLinux refused Wine the write (Access denied.): the folder lies on a read-only "
            "mount, it belongs to another user, or its permissions do not let you write there; "
            f"findmnt -T {word} and ls -ld {word} in a terminal tell which.\n\nMount it "
            "read-write, or ask its owner to let you write there (or make it yours with sudo "
            "chown), then try again.")


def scenario_yes_restarts(s):
    """Yes: the first run ends, the restarted run is refused again, does not
    ask, and says so in its own message."""
    before = s.snapshot()
    s.apply_car_lot()
    text = s.message()
    check(text == question(s), f"the first run's question {text!r}")
    s.answer("Return")
    s.wait_exit("Yes")
    wait_for(s.restarted_runs, "the restarted run", timeout=15)
    text = s.message(10000)
    check(RESTART not in text and "would ask" not in text,
          f"the restarted run asked again: {text!r}")
    check(text.startswith("No file was changed. " + REFUSED_TOO + s.platforms_dir) and
          "read-only" in text,
          f"the restarted run's message {text!r}")
    e2e.save_shot(s, "refused-as-administrator")
    s.close_box_alone()
    wait_for(lambda: not s.restarted_runs(), "the restarted run to end", timeout=10)
    check(s.snapshot() == before, "files changed in the read-only folder")


def scenario_no_goes_on(s):
    """No: today's message in the same run, then the end; nothing restarted."""
    s.apply_car_lot()
    text = s.message()
    check(text == question(s), f"the question {text!r}")
    s.answer("n")
    text = s.message()
    check(text == all_refused(s), f"the message after No: {text!r}, expected {all_refused(s)!r}")
    e2e.save_shot(s, "refused")
    s.close_message()
    s.wait_exit("the message after No")
    check(not s.restarted_runs(), "No restarted Veltrask")


def scenario_elevated_never_asks(s):
    """Started as Wine starts every program (elevated): no question."""
    s.limited = False
    try:
        s.apply_car_lot()
        s.closing_message(all_refused(s), "an elevated run's message")
    finally:
        s.limited = True


SCENARIOS = scenarios.collect(globals())


def main():
    parser = argparse.ArgumentParser()
    e2e.session_arguments(parser)
    parser.add_argument("--limited", required=True)
    parser.add_argument("--mounts", required=True)
    scenarios.add_names_argument(parser, SCENARIOS)
    args = parser.parse_args()
    names = scenarios.chosen(parser, args, SCENARIOS)
    mounts = Path(args.mounts)
    script = Path(__file__).resolve().parents[1] / "reliability" / "mounts.sh"
    subprocess.run([str(script), "setup", str(mounts)], check=True)
    try:
        reason = mounts / "not-mounted"
        if reason.exists():
            print(f"SKIP: {reason.read_text().strip()}")
            return SKIPPED
        signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
        e2e.install_wine_fonts(e2e.wine_prefix())
        with RefusingSession(args, mounts) as session:
            try:
                failed = e2e.run_scenarios(session, SCENARIOS, names,
                                           after_each=session.stop_restarted)
            finally:
                session.stop_restarted()
        return 1 if failed else 0
    finally:
        subprocess.run([str(script), "cleanup", str(mounts)], check=False)


if __name__ == "__main__":
    sys.exit(main())
