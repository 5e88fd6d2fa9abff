#!/usr/bin/python3
"""The Linux tool's command line maps no Qt and no ICU library: each command,
on a game folder of its own with no display, is run with the dynamic linker's
own list of what it maps (LD_DEBUG=files: a "generating link map" line for
each object, the libraries the program names and those it opens alike), and
none of them is Qt's, ICU's or the window's library. The window, started
without arguments (on Qt's offscreen platform), maps all three: the list
shows what it should.

  command_libraries_linux.py --tool build/linux/veltrask --work DIR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from scenarios import SCENES, Failure, check, run_all, wait_for

TOOLKIT = re.compile(r"/?(libQt6[^/]*|libicu[^/]*|libveltrask_window\.so)$")
MAPPED = re.compile(r"^\s*\d+:\s+file=(\S+) \[\d+\];  generating link map$", re.M)


def mapped(log_dir):
    """The objects the loader mapped, from the logs of one run (one per process)."""
    names = []
    for log in sorted(log_dir.glob("ld.*")):
        names += MAPPED.findall(log.read_text(errors="replace"))
    return names


class Runs:
    def __init__(self, args):
        self.tool = str(Path(args.tool).resolve())
        self.work = Path(args.work).resolve()
        shutil.rmtree(self.work, ignore_errors=True)
        self.game = self.work / "game"
        platforms = self.game / "FRONTEND" / "PLATFORMS"
        platforms.mkdir(parents=True)
        for name in SCENES:
            (platforms / name).write_bytes(name.encode() * 100)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WINEPREFIX")}
        self.env["HOME"] = str(self.work)
        self.n = 0

    def logged_env(self):
        """An environment whose loader writes its list into a folder of its own."""
        self.n += 1
        logs = self.work / f"run-{self.n}"
        logs.mkdir()
        return logs, dict(self.env, LD_DEBUG="files", LD_DEBUG_OUTPUT=str(logs / "ld"))


def test_commands(runs):
    game = str(runs.game)
    commands = [
        (["--version"], 0), (["--help"], 0),
        (["--list", "--game-dir", game], 0), (["--status", "--game-dir", game], 0),
        (["--apply", "2", "--game-dir", game], 0), (["--restore", "--game-dir", game], 0),
        (["--status", "--game-dir", game + "/nothing"], 1),  # a failure told
        (["--frobnicate"], 2),  # not understood
    ]
    for args, status in commands:
        logs, env = runs.logged_env()
        result = subprocess.run([runs.tool, *args], env=env, capture_output=True, timeout=60,
                                stdin=subprocess.DEVNULL)
        check(result.returncode == status,
              f"{args}: status {result.returncode}, not {status}: {result.stderr.decode()!r}")
        names = mapped(logs)
        check(any(n.endswith("libstdc++.so.6") for n in names),
              f"{args}: the loader's list is not there (LD_DEBUG): {names}")
        toolkit = [n for n in names if TOOLKIT.search(n)]
        check(not toolkit, f"{args} maps {toolkit}")


def test_window(runs):
    """The window's run maps Qt, ICU and the window's library, once it is up."""
    logs, env = runs.logged_env()
    env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(runs.work))
    window = subprocess.Popen([runs.tool], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        wanted = ("libQt6Widgets.so.6", "libicuuc.so.", "libveltrask_window.so")

        def up():
            if window.poll() is not None:
                raise Failure(f"the window ended ({window.returncode}): "
                              f"{window.stderr.read().decode()!r}")
            names = mapped(logs)
            return all(any(w in n for n in names) for w in wanted)
        wait_for(up, f"the window to map {wanted}", timeout=60)
    finally:
        window.kill()
        window.wait(30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    runs = Runs(parser.parse_args())
    tests = {"test_commands": test_commands, "test_window": test_window}
    try:
        return run_all(list(tests), lambda name: tests[name](runs))
    finally:
        shutil.rmtree(runs.work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
