#!/usr/bin/python3
"""End-to-end tests of the command line of the real programs, started as a
script or a launcher starts them: --apply then --status on a game folder (every
file checked byte for byte), --list through a pipe, a refused write, the game
not found, a command line not understood; the output, where it went, and the
exit status.

  cli_e2e.py --platform linux --exe build/linux/veltrask --work DIR
  cli_e2e.py --platform windows --exe build/windows/veltrask.exe --work DIR

linux: the Linux tool with no display at all, on a Wine prefix of its own made
in DIR as Lutris lays one out in a home folder (its system.reg names the game,
as Wine writes it), found through $WINEPREFIX, --prefix, --game-dir, and with
no $WINEPREFIX as the launcher's prefix.
windows: veltrask.exe under Wine, started from a shell (bash, a pipe, a
terminal), on the game's registry value in the prefix of $WINEPREFIX, which it
sets and removes again: runs that share the prefix must not overlap. Started
with no console, as a shortcut starts it (wine start, which ends at once), it
shows its closing message in a message box, read with e2e_probe.exe (--probe)
and closed with the Return key on $DISPLAY.
"""
import argparse
import contextlib
import json
import os
import pty
import select
import shutil
import stat
import subprocess
import sys
import time
from pathlib import Path

import scenarios
from scenarios import DONE, GAME_KEY, MEMORY_KEY, OPTIONS, SCENES, Failure, check, wait_for

NOT_FOUND = "Veltrask did not find the game's folder."
NOT_IN_REGISTRY = "The game's installation folder was not found in the registry."
REGISTRY_HOW = ('Found by: the registry, the value "Install Dir" of the key\n'
                r"  HKEY_LOCAL_MACHINE\SOFTWARE\EA GAMES\Need for Speed Most Wanted")
WOULD_ASK = "The window would ask here whether to choose the game's folder."
VERSION = "Veltrask 1.00"
TRY_HELP = "Try 'veltrask --help' for more information."


def scene_bytes(name):
    """Distinct contents of some size, which differ from the first byte on."""
    return (name.encode() + b"\0" + bytes(range(256))) * (1000 + len(name))


class Game:
    """A game folder with the six scene files, and what the tool sees of it."""

    def __init__(self, args):
        self.args = args
        self.work = Path(args.work).resolve()
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.env = dict(os.environ, WINEDEBUG="-all")
        if args.platform == "linux":
            # No display: the command line needs none.
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                self.env.pop(name, None)
            # As Lutris lays a game's prefix out (~/Games/<slug>) in a home of its own.
            self.prefix = self.work / "Games" / "need-for-speed-most-wanted"
            (self.prefix / "dosdevices").mkdir(parents=True)
            (self.prefix / "dosdevices" / "c:").symlink_to("../drive_c")
            root = self.prefix / "drive_c"
            self.env["WINEPREFIX"] = str(self.prefix)
            self.env["HOME"] = str(self.work)
        else:
            self.prefix = Path(os.environ.get("WINEPREFIX", "build/wine/prefix")).resolve()
            self.env["WINEPREFIX"] = str(self.prefix)
            root = self.prefix / "drive_c"
        # A space in the name, as in "Program Files".
        self.name = f"veltrask cli-{os.getpid()}"
        self.game_dir = root / self.name
        self.platforms = self.game_dir / "FRONTEND" / "PLATFORMS"
        self.install_dir = f"C:\\{self.name}\\"
        self.platforms_win = self.install_dir + "FRONTEND\\PLATFORMS\\"
        self.registry_set = False
        self.key_existed = True

    def close(self):
        if self.platforms.exists():
            for f in self.platforms.iterdir():
                f.chmod(0o644)
        if self.args.platform == "windows":
            if self.registry_set:
                self.set_registry(None)
            if not self.key_existed:
                # The key too: tests that copy this prefix look for its name.
                subprocess.run(["wine", "reg", "delete", GAME_KEY, "/f", "/reg:32"], env=self.env,
                               capture_output=True, timeout=60)
            shutil.rmtree(self.game_dir, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def make(self):
        if self.args.platform == "windows":
            self.key_existed = subprocess.run(
                ["wine", "reg", "query", GAME_KEY, "/reg:32"], env=self.env, capture_output=True,
                timeout=60).returncode == 0
            # No folder kept from the window's earlier runs: the locator would find it.
            subprocess.run(["wine", "reg", "delete", MEMORY_KEY, "/v", "Game Folder", "/f"],
                           env=self.env, capture_output=True, timeout=60)
        self.platforms.mkdir(parents=True)
        for name in SCENES:
            (self.platforms / name).write_bytes(scene_bytes(name))

    def set_registry(self, install_dir):
        if self.args.platform == "linux":
            text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
            if install_dir is not None:
                value = install_dir.replace("\\", "\\\\")
                text += (f"[Software\\\\EA GAMES\\\\Need for Speed Most Wanted] 1700000000\n"
                         f'"Install Dir"="{value}"\n')
            (self.prefix / "system.reg").write_text(text)
            return
        if install_dir is None:
            cmd = ["wine", "reg", "delete", GAME_KEY, "/v", "Install Dir", "/f", "/reg:32"]
        else:
            cmd = ["wine", "reg", "add", GAME_KEY, "/v", "Install Dir", "/t", "REG_SZ",
                   "/d", install_dir, "/f", "/reg:32"]
        subprocess.run(cmd, env=self.env, capture_output=True, timeout=60)
        self.registry_set = install_dir is not None

    def snapshot(self):
        return {p.name: p.read_bytes() for p in sorted(self.platforms.iterdir())}

    def command(self, *args):
        exe = [self.args.exe] if self.args.platform == "linux" else ["wine", self.args.exe]
        return exe + list(args)

    def run(self, *args):
        """Runs the tool with pipes for its output: (status, stdout, stderr)."""
        result = subprocess.run(self.command(*args), env=self.env, capture_output=True,
                                timeout=60, stdin=subprocess.DEVNULL)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def run_piped(self, *args):
        """Runs the tool from bash with its standard output piped into cat."""
        shell = ["bash", "-o", "pipefail", "-c", '"$@" | cat', "bash"]
        result = subprocess.run(shell + self.command(*args), env=self.env, capture_output=True,
                                timeout=60, stdin=subprocess.DEVNULL)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def run_terminal(self, *args):
        """Runs the tool with a terminal as its standard output and error."""
        leader, follower = pty.openpty()
        process = subprocess.Popen(self.command(*args), env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=follower, stderr=follower)
        os.close(follower)
        output = b""
        while True:
            ready, _, _ = select.select([leader], [], [], 60)
            if not ready:
                process.kill()
                raise Failure(f"{args}: no output on the terminal for 60 s")
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal's other end closed
                break
            if not chunk:
                break
            output += chunk
        os.close(leader)
        return process.wait(60), output.decode(errors="replace")


def expect(result, status, out=None, err=None, what=""):
    """out/err: the exact text, or a callable that checks it."""
    got_status, got_out, got_err = result
    where = f"{what}: status {got_status}, stdout {got_out!r}, stderr {got_err!r}"
    check(got_status == status, where)
    for expected, got in ((out, got_out), (err, got_err)):
        if expected is None:
            continue
        check(expected(got) if callable(expected) else got == expected, where)


def installed(caption, platforms):
    """What a done --apply prints: what it installed and where, then the closing message."""
    return f"Installed {caption} in {platforms}.\n{DONE}\n"


def status_text(game, installed, backups, found_by=REGISTRY_HOW, prefix_line=None,
                folder=None):
    lines = [f"Platforms folder: {folder or game.platforms_win}"]
    # The Linux build names a folder of a prefix's drive on the disk too.
    if game.args.platform == "linux" and not folder:
        lines.append(f"On the disk: {game.platforms.resolve()}")
    lines.append(found_by)
    if prefix_line:
        lines.append(prefix_line)
    lines += [f"Backups: {backups}", f"Installed now: {installed}"]
    return "\n".join(lines) + "\n"


def first_line_is(text):
    return lambda got: got.split("\n", 1)[0] == text


def test_apply_and_status(game):
    linux = game.args.platform == "linux"
    prefix_line = f"Wine prefix: {game.prefix} ($WINEPREFIX)" if linux else None
    originals = {name: scene_bytes(name) for name in SCENES}

    expect(game.run("--status"), 0,
           status_text(game, "the game's own, no backup made yet",
                       "none yet (the first --apply makes them)",
                       prefix_line=prefix_line), "", "before any backup")

    expect(game.run("--apply", "car lot"), 0, installed("Car Lot", game.platforms_win), "",
           "--apply car lot")
    files = game.snapshot()
    expected = dict(originals)
    expected.update({"b_" + name: data for name, data in originals.items()})
    expected["PlatformCrib.BIN"] = originals["CAR_LOT.BIN"]
    check(files == expected, f"after --apply car lot: files {sorted(files)} differ")

    expect(game.run("--status"), 0,
           status_text(game, "2 Car Lot", "all 6 present", prefix_line=prefix_line), "",
           "after --apply car lot")

    # Through a pipe to another program, as a script reads it.
    status, out, err = game.run_piped("--list")
    lines = out.splitlines()
    check(status == 0 and err == "" and len(lines) == 12, f"--list | cat: {status} {out!r} {err!r}")
    for number, (caption, scene) in enumerate(zip(OPTIONS, SCENES), 1):
        entry, state = lines[2 * number - 2:2 * number]
        check(entry.startswith(f"{number}  {caption} ") and entry.endswith(scene) and
              state == "   scene file present, backup present" and len(entry) < 80,
              f"--list lines {entry!r} {state!r}")

    # A refused write: PlatformCrib.BIN is read-only; nothing changes.
    (game.platforms / "PlatformCrib.BIN").chmod(0o444)
    expect(game.run("--apply", "3"), 1, "",
           lambda e: e.startswith("Not everything could be done.\n") and
           "Could not copy b_CAREER_SAFEHOUSE.BIN over PlatformCrib.BIN" in e and
           "The selected menu background was not installed." in e, "read-only PlatformCrib.BIN")
    check(game.snapshot() == expected, "a refused write changed files")
    (game.platforms / "PlatformCrib.BIN").chmod(0o644)

    expect(game.run("--restore"), 0, installed(OPTIONS[0], game.platforms_win), "", "--restore")
    expected["PlatformCrib.BIN"] = originals["PlatformCrib.BIN"]
    check(game.snapshot() == expected, "after --restore: files differ")

    # The folder named on the command line, as the game's folder or its platforms folder.
    if linux:
        folder = str(game.game_dir)
        expect(game.run("--status", "--game-dir", folder + "/frontend/platforms"), 0,
               status_text(game, "1 Original (platform_crib)", "all 6 present",
                           found_by="Found by: --game-dir", folder=folder + "/FRONTEND/PLATFORMS/"),
               "", "--game-dir, a Linux folder")
    expect(game.run("--apply", "6", "--game-dir", game.platforms_win), 0,
           installed(OPTIONS[5], game.platforms_win), "", "--apply 6 --game-dir")
    expect(game.run("--status"), 0,
           status_text(game, "6 Empty black screen with reflections", "all 6 present",
                       prefix_line=prefix_line), "", "after --apply 6")
    expected["PlatformCrib.BIN"] = originals["NextGenSky.BIN"]
    check(game.snapshot() == expected, "after --apply 6: files differ")


LINK_TO_FILE = "a symbolic link to a file"
NOT_A_BACKUP = ", not a backup Veltrask made"


def kinds(game):
    """What may stand at a scene's or a backup's name: (name, make(path), what
    --list and the messages call it; None: a regular file, or what the build
    cannot see)."""
    outside = game.work / "outside.BIN"
    outside.write_bytes(b"outside the folder")
    def device(path):
        if os.geteuid() == 0:
            os.mknod(path, 0o644 | stat.S_IFCHR, os.makedev(1, 3))
        else:
            path.symlink_to("/dev/null")
    linux = game.args.platform == "linux"
    device_text = "a device" if os.geteuid() == 0 else "a symbolic link to a device"
    return [
        ("a regular file", lambda p: p.write_bytes(b"a file of the player's"), None),
        ("a link inside", lambda p: p.symlink_to("CAREER_SAFEHOUSE.BIN"), LINK_TO_FILE),
        ("a link outside", lambda p: p.symlink_to(outside), LINK_TO_FILE),
        # Wine shows a dangling link as no file at all: a backup is made there.
        ("a dangling link", lambda p: p.symlink_to("nowhere"),
         "a symbolic link to nothing (its target is missing)" if linux else None),
        ("a folder", lambda p: p.mkdir(), "a folder"),
        ("a FIFO", lambda p: os.mkfifo(p), "a FIFO (named pipe)"),
        ("a device", device, device_text),
        ("a link to /dev/null", lambda p: p.symlink_to("/dev/null"), "a symbolic link to a device"),
    ]


def what_is_there(path):
    """A path's kind and content as lstat sees it, without opening a FIFO or a device."""
    if not os.path.lexists(path):
        return None
    mode = os.lstat(path).st_mode
    if stat.S_ISLNK(mode):
        return ("link", os.readlink(path))
    if stat.S_ISREG(mode):
        return ("file", path.read_bytes())
    return ("other", stat.S_IFMT(mode))


def reset_scenes(game):
    for entry in game.platforms.iterdir():
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()
    for name in SCENES:
        (game.platforms / name).write_bytes(scene_bytes(name))


@contextlib.contextmanager
def scenes_put_back(game):
    """For a block that changes the platforms folder: however it ends, the
    folder is reset to the six scenes and what it held on entry written back."""
    before = game.snapshot()
    try:
        yield
    finally:
        reset_scenes(game)
        for name, data in before.items():
            (game.platforms / name).write_bytes(data)


def list_states(out):
    """The indented line under each entry of --list's output, a long one that
    was broken before its backup's part, or folded at 80 columns, joined
    again."""
    lines = out.replace(",\n   backup ", ", backup ").replace("\n     ", " ").split("\n")
    return [line for line in lines if line.startswith("   scene file ")]


def test_what_stands_at_a_name(game):
    """Each kind at b_PlatformCrib.BIN, then at the scene file CAR_LOT.BIN, on
    a folder without backups: what --apply, --restore, --list and --status do,
    and every file afterwards. The original PlatformCrib.BIN is never
    overwritten without a backup Veltrask made."""
    original = scene_bytes("PlatformCrib.BIN")
    crib = game.platforms / "PlatformCrib.BIN"
    with scenes_put_back(game):
        for kind, make, what in kinds(game):
            # At the backup's name.
            reset_scenes(game)
            backup = game.platforms / "b_PlatformCrib.BIN"
            make(backup)
            there = what_is_there(backup)
            status, out, err = game.run("--apply", "2")
            if what is None:  # a backup of the player's own, or what Wine cannot see
                # The player's own backup holds other bytes than PlatformCrib.BIN, the
                # original: that is kept before the install replaces it.
                kept = game.platforms / "PlatformCrib.kept-1.BIN"
                done = DONE + "\n\nPlatformCrib.BIN held a menu background that matches none of the"
                check(status == 0 and (f"\n{done}" in out if kind == "a regular file"
                                       else out.endswith("\n" + DONE + "\n")),
                      f"{kind} at the backup's name: --apply 2: {status} {out!r} {err!r}")
                if kind == "a regular file":
                    check(backup.read_bytes() == b"a file of the player's" and
                          crib.read_bytes() == scene_bytes("CAR_LOT.BIN") and
                          kept.read_bytes() == original,
                          f"{kind}: the backup there was not kept, the original not kept aside, "
                          "or the scene not installed")
                continue
            stray = f"b_PlatformCrib.BIN is {what}{NOT_A_BACKUP}"
            check(status == 1 and stray in err and
                  "PlatformCrib.BIN has no backup (b_PlatformCrib.BIN), so it was left as it is."
                  in err and err.count(stray) == 1,
                  f"{kind} at the backup's name: --apply 2: {status} {out!r} {err!r}")
            status, out, err = game.run("--restore")
            check(status == 1 and stray in err, f"{kind}: --restore: {status} {err!r}")
            check(crib.read_bytes() == original, f"{kind}: PlatformCrib.BIN was overwritten")
            check(what_is_there(backup) == there, f"{kind}: the backup's name was changed")
            status, out, err = game.run("--list")
            first = list_states(out)[0]
            check(status == 0 and first.endswith(
                      f"scene file present, backup not a backup Veltrask made: {what}"),
                  f"{kind}: --list: {status} {first!r} {err!r}")
            status, out, err = game.run("--status")
            # A line folded at 80 columns joined again.
            check(status == 0 and f"\n{stray}\n" in out.replace("\n  ", " ") and
                  "Backups: 5 of 6 present" in out,
                  f"{kind}: --status: {status} {out!r} {err!r}")

            # At the scene file's name (the link's own folder: CAREER_SAFEHOUSE.BIN).
            if kind == "a regular file":
                continue
            reset_scenes(game)
            scene = game.platforms / "CAR_LOT.BIN"
            scene.unlink()
            make(scene)
            there = what_is_there(scene)
            status, out, err = game.run("--apply", "2")
            if what == LINK_TO_FILE:
                # A link's file is backed up and installed: the player's scene.
                linked = scene.read_bytes()
                check(status == 0 and (game.platforms / "b_CAR_LOT.BIN").read_bytes() == linked
                      and crib.read_bytes() == linked, f"{kind} as the scene file: --apply 2: "
                      f"{status} {out!r} {err!r}")
            else:
                check(status == 1 and
                      f"Could not back up CAR_LOT.BIN as b_CAR_LOT.BIN: CAR_LOT.BIN is {what}, "
                      "not a regular file." in err and
                      "The selected menu background was not installed: it has no backup "
                      "(b_CAR_LOT.BIN) to install from." in err and
                      "over PlatformCrib.BIN" not in err,
                      f"{kind} as the scene file: --apply 2: {status} {out!r} {err!r}")
                check(crib.read_bytes() == original and
                      not os.path.lexists(game.platforms / "b_CAR_LOT.BIN"),
                      f"{kind} as the scene file: files changed")
            check(what_is_there(scene) == there, f"{kind}: the scene file's name was changed")
            status, out, err = game.run("--list")
            line = list_states(out)[1]
            word = f"present ({what})" if what == LINK_TO_FILE else f"not a file: {what}"
            check(status == 0 and f"scene file {word}, backup " in line,
                  f"{kind} as the scene file: --list: {status} {line!r}")


def test_kept_and_output(game):
    """A PlatformCrib.BIN that matches no backup is kept before an install
    replaces it, and --status and --list name the kept copy; output that cannot
    be written is a failure, told on standard error."""
    crib = game.platforms / "PlatformCrib.BIN"
    with scenes_put_back(game):
        reset_scenes(game)
        status, out, err = game.run("--apply", "2")
        check(status == 0 and out.endswith("\n" + DONE + "\n"), f"first run: {status} {out!r} {err!r}")
        crib.write_bytes(b"a patched menu background")
        status, out, err = game.run("--status")
        check(status == 0 and "\nInstalled now: none of the backups\n" in out,
              f"--status, patched: {status} {out!r} {err!r}")
        status, out, err = game.run("--apply", "3")
        kept = game.platforms / "PlatformCrib.kept-1.BIN"
        check(status == 0 and "before it was replaced, it was kept as\n" in out and
              out.rstrip().endswith("PlatformCrib.kept-1.BIN") and
              kept.read_bytes() == b"a patched menu background" and
              crib.read_bytes() == scene_bytes("CAREER_SAFEHOUSE.BIN"),
              f"--apply 3 over the patched scene: {status} {out!r} {err!r}")
        status, out, err = game.run("--status")
        check(status == 0 and "\nKept copies of PlatformCrib.BIN (as it was, matching no backup):"
              "\n  PlatformCrib.kept-1.BIN\n" in out,
              f"--status, kept: {status} {out!r} {err!r}")
        status, out, err = game.run("--list")
        check(status == 0 and "\nKept copies of PlatformCrib.BIN (as it was, matching no backup):"
              "\n   PlatformCrib.kept-1.BIN\n" in out and
              max(len(line) for line in out.splitlines()) < 80,
              f"--list, kept: {status} {out!r} {err!r}")
        status, out, err = game.run("--restore")
        check(status == 0 and out.endswith("\n" + DONE + "\n") and
              not (game.platforms / "PlatformCrib.kept-2.BIN").exists(),
              f"--restore: the installed scene is a backup's, nothing kept: {status} {out!r}")

        with open("/dev/full", "wb") as full:
            result = subprocess.run(game.command("--list"), env=game.env, stdout=full,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        err = result.stderr.decode()
        check(result.returncode == 1 and "veltrask: could not write the output: " in err,
              f"--list > /dev/full: {result.returncode} {err!r}")


def test_json_and_quiet(game):
    """--status --json and --list --json as a script reads them, from the real
    program's standard output; --quiet prints nothing where the command does
    its job, and its error where it fails."""
    linux = game.args.platform == "linux"
    with scenes_put_back(game):
        reset_scenes(game)
        expect(game.run("--quiet", "--apply", "car lot"), 0, "", "", "--quiet --apply car lot")
        check(game.snapshot()["PlatformCrib.BIN"] == scene_bytes("CAR_LOT.BIN"),
              "--quiet --apply car lot did not install Car Lot")
        status, out, err = game.run("--status", "--json")
        data = json.loads(out)
        check(status == 0 and err == "" and data["platforms_folder"] == game.platforms_win and
              data["on_disk"] == (str(game.platforms.resolve()) if linux else None) and
              data["wine_prefix"] == (str(game.prefix) if linux else None) and
              data["found_by"] == "registry" and data["complete"] is True and
              [b["state"] for b in data["backups"]] == ["present"] * 6 and
              data["installed"] == {"state": "entries", "same_as_kept": None,
                                    "entries": [{"entry": 2, "caption": "Car Lot"}]},
              f"--status --json: {status} {out!r} {err!r}")
        status, out, err = game.run("--list", "--json")
        data = json.loads(out)
        check(status == 0 and err == "" and
              [(e["caption"], e["scene"]["state"], e["backup"]["state"]) for e in data["entries"]]
              == [(caption, "present", "present") for caption in OPTIONS],
              f"--list --json: {status} {out!r} {err!r}")
        status, out, err = game.run("-q", "--apply", "2", "--game-dir", str(game.work / "nowhere"))
        check(status == 1 and out == "" and "is not the game's folder" in err,
              f"--quiet, the game not found: {status} {out!r} {err!r}")


def hold_open(game, name):
    """Windows: `name` in the platforms folder held open by another program
    (e2e_probe hold-file, as the running game holds its scene file), once it
    says it holds it. Closing the holder's input lets the file go."""
    with scenarios.stderr_file("e2e_probe hold-file") as err:
        holder = subprocess.Popen(["wine", game.args.probe, "hold-file", game.platforms_win + name],
                                  env=game.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=err)
    ready, _, _ = select.select([holder.stdout], [], [], 60)
    if not ready or holder.stdout.readline().strip() != b"held":
        holder.kill()
        raise Failure(f"e2e_probe did not hold {name} open")
    return holder


def let_go(holder):
    holder.stdin.close()
    holder.wait(60)


def test_held_open(game):
    """Windows: PlatformCrib.BIN held open by another program while --apply
    replaces it. Let go half a second after the install's copy is ready beside
    it, it is waited for and the install is done; held for longer than
    Veltrask waits (3 s), the install is told as stopped by a program that
    holds the file open, not as a missing right to write, and no file
    changed."""
    reset_scenes(game)
    expect(game.run("--restore"), 0, installed(OPTIONS[0], game.platforms_win), "",
           "--restore, which makes the backups")
    copies = lambda: list(game.platforms.glob("PlatformCrib.BIN.veltrask-*.tmp"))

    holder = hold_open(game, "PlatformCrib.BIN")
    run = subprocess.Popen(game.command("--apply", "3"), env=game.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_for(lambda: copies() or run.poll() is not None,
                 "the install's copy beside PlatformCrib.BIN", timeout=60)
        # The hold goes on for half a second while the run waits for it.
        time.sleep(0.5)
        check(run.poll() is None, "the install did not wait for the file held open")
    finally:
        let_go(holder)
    out, err = run.communicate(timeout=60)
    expect((run.returncode, out.decode(), err.decode()), 0,
           installed(OPTIONS[2], game.platforms_win), "", "--apply 3, the file let go")
    check((game.platforms / "PlatformCrib.BIN").read_bytes() == scene_bytes(SCENES[2]) and
          not copies(), "the install waited for, then let go: files differ")

    before = game.snapshot()
    holder = hold_open(game, "PlatformCrib.BIN")
    try:
        began = time.monotonic()
        result = game.run("--apply", "4")
        took = time.monotonic() - began
        check(holder.poll() is None, "the holder ended before the run did")
    finally:
        let_go(holder)
    expect(result, 1, "",
           lambda e: "Could not copy b_CUSTOMIZATION_SHOP.BIN over PlatformCrib.BIN: " in e and
           "Another program is using the file (is the game running?)" in e and
           "right to write" not in e, "--apply 4, the file held all along")
    check(took >= 2.9, f"the run gave up after {took:.1f} s, before its 3 s of patience")
    check(game.snapshot() == before, "files changed although PlatformCrib.BIN was held open")


def test_launcher_prefix(game):
    """Linux, no $WINEPREFIX: the game is found in a launcher's prefix."""
    env = dict(game.env)
    del env["WINEPREFIX"]
    result = subprocess.run(game.command("--status"), env=env, capture_output=True, timeout=60,
                            stdin=subprocess.DEVNULL)
    out, err = result.stdout.decode(), result.stderr.decode()
    lines = out.splitlines()
    check(result.returncode == 0 and err == "" and len(lines) == 6,
          f"--status: {result.returncode} {out!r} {err!r}")
    check(lines[1] == f"On the disk: {game.platforms.resolve()}" and
          lines[2] == "Found by: the one launcher prefix that holds the game" and
          lines[3] == f"Wine prefix: {game.prefix} (Lutris)", f"--status: {out!r}")


def shortcuts_vdf(app_id, app_name, exe):
    """A shortcuts.vdf with one non-Steam game, byte by byte as Steam writes it."""
    def field(kind, name, value):
        return bytes([kind]) + name.encode() + b"\0" + value
    def text(name, value):
        return field(1, name, value.encode() + b"\0")
    def number(name, value):
        return field(2, name, value.to_bytes(4, "little"))
    game = (number("appid", app_id) + text("AppName", app_name) + text("Exe", f'"{exe}"') +
            text("StartDir", f'"{os.path.dirname(exe)}/"') + text("icon", "") +
            text("LaunchOptions", "") + number("IsHidden", 0) + number("LastPlayTime", 0) +
            b"\0tags\0\x08")
    return b"\0shortcuts\0" + b"\0" + b"0\0" + game + b"\x08" + b"\x08\x08"


def test_steam_shortcut(game):
    """Linux, no $WINEPREFIX, no registry key: a copied game that only a
    non-Steam shortcut names is found and the scene applied there."""
    home = game.work / "deck-home"
    folder = home / "Games" / "NFS Most Wanted"
    platforms = folder / "FRONTEND" / "PLATFORMS"
    platforms.mkdir(parents=True)
    (folder / "speed.exe").write_bytes(b"MZ")
    for name in SCENES:
        (platforms / name).write_bytes(scene_bytes(name))
    config = home / ".local" / "share" / "Steam" / "userdata" / "12345678" / "config"
    config.mkdir(parents=True)
    (config / "shortcuts.vdf").write_bytes(
        shortcuts_vdf(3785536452, "Most Wanted (2005)", str(folder / "speed.exe")))
    env = dict(game.env, HOME=str(home))
    del env["WINEPREFIX"]

    def run(*args):
        result = subprocess.run(game.command(*args), env=env, capture_output=True, timeout=60,
                                stdin=subprocess.DEVNULL)
        return result.returncode, result.stdout.decode(), result.stderr.decode()
    status, out, err = run("--status")
    lines = out.splitlines()
    check(status == 0 and err == "" and
          lines[:3] == [f"Platforms folder: {folder}/FRONTEND/PLATFORMS/",
                        "Found by: the one game folder a launcher starts the game from",
                        'Launcher: Steam, non-Steam game "Most Wanted (2005)"'],
          f"--status: {status} {out!r} {err!r}")
    expect(run("--apply", "2"), 0, installed("Car Lot", f"{platforms}/"), "",
           "--apply 2 in the shortcut's folder")
    check((platforms / "PlatformCrib.BIN").read_bytes() == scene_bytes("CAR_LOT.BIN") and
          (platforms / "b_PlatformCrib.BIN").read_bytes() == scene_bytes("PlatformCrib.BIN"),
          "Car Lot was not installed in the shortcut's folder")


def test_not_found(game):
    before = game.snapshot()
    if game.args.platform == "linux":
        empty = game.work / "empty prefix"
        empty.mkdir()
        expect(game.run("--apply", "2", "--prefix", str(empty)), 1, "",
               lambda e: e.startswith(NOT_FOUND + "\n") and
               f"{empty}\nis not a Wine prefix (no system.reg)" in e and
               WOULD_ASK in e and "--game-dir DIR" in e, "an empty prefix")
        # The game's folder inside the prefix, given for the prefix.
        expect(game.run("--status", "--prefix", str(game.prefix / "drive_c")), 1, "",
               lambda e: "is not a Wine prefix (no system.reg)" in e, "a folder inside a prefix")
    else:
        game.set_registry(None)
        expect(game.run("--apply", "2"), 1, "",
               lambda e: e.startswith(NOT_FOUND + "\n") and NOT_IN_REGISTRY in e and
               WOULD_ASK in e and "--game-dir DIR" in e, "no registry value")
        game.set_registry(game.install_dir)
    expect(game.run("--status", "--game-dir", game.install_dir + "nothing here"), 1, "",
           first_line_is("The folder given with --game-dir is not the game's folder:"),
           "--game-dir of no folder")
    check(game.snapshot() == before, "the game not found, but files changed")


def test_command_line(game):
    expect(game.run("--version"), 0, VERSION + "\n", "", "--version")
    # An error is its line and the hint, not the usage.
    expect(game.run("--apply", "9"), 2, "",
           'veltrask: unknown ENTRY "9": use 1 to 6, or a caption (see --list)\n' + TRY_HELP + "\n",
           "--apply 9")
    expect(game.run("--list", "--status"), 2, "",
           first_line_is("veltrask: --list and --status cannot be combined"), "two commands")
    expect(game.run("--help"), 0,
           lambda o: first_line_is("Usage: veltrask COMMAND [OPTIONS]")(o) and
           max(map(len, o.splitlines())) < 80, "", "--help")
    # From a terminal, as a player types it in a shell.
    status, text = game.run_terminal("--version")
    check(status == 0 and VERSION in text, f"--version on a terminal: {status} {text!r}")
    status, text = game.run_terminal("--frobnicate")
    check(status == 2 and "veltrask: unknown option --frobnicate" in text,
          f"an unknown option on a terminal: {status} {text!r}")


def message_box_open(game):
    return subprocess.run(["wine", game.args.probe, "message", "0"], env=game.env,
                          capture_output=True, timeout=60).returncode == 0


def close_message_box(game):
    """With no window manager, keys go to the window under the pointer: the
    pointer goes onto the box (the newest X window named Veltrask), then Return,
    until the box is gone."""
    deadline = time.monotonic() + 20
    while message_box_open(game):
        check(time.monotonic() < deadline, "the message box did not close")
        boxes = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Veltrask$"],
                               env=game.env, capture_output=True, text=True,
                               timeout=30).stdout.split()
        if boxes:
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", boxes[-1]],
                                   env=game.env, capture_output=True, text=True,
                                   timeout=30).stdout
            g = dict(line.split("=", 1) for line in shell.split() if "=" in line)
            x = int(g["X"]) + int(g["WIDTH"]) // 2
            y = int(g["Y"]) + int(g["HEIGHT"]) // 2
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=game.env, timeout=30)
            time.sleep(0.2)
            subprocess.run(["xdotool", "key", "Return"], env=game.env, timeout=30)
        time.sleep(0.3)


def test_shortcut(game):
    """No console and no standard handles: the message box, then the end."""
    check(not message_box_open(game), "a message box is open before the run")
    before = game.snapshot()
    with scenarios.stderr_file("wine start veltrask.exe --apply") as err:
        subprocess.run(["wine", "start", "/unix", game.args.exe, "--apply", "car lot"],
                       env=game.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=err, timeout=60)
    probe = subprocess.run(["wine", game.args.probe, "message", "20000"], env=game.env,
                           capture_output=True, text=True, timeout=60)
    check(probe.returncode == 0, "no message box came")
    check(probe.stdout.replace("\r\n", "\n") == installed("Car Lot", game.platforms_win)[:-1],
          f"message box {probe.stdout!r}")
    close_message_box(game)
    expected = dict(before, **{"PlatformCrib.BIN": scene_bytes("CAR_LOT.BIN")})
    check(game.snapshot() == expected, "from a shortcut: files differ")

    # A command line not understood: the box holds the error and the hint.
    with scenarios.stderr_file("wine start veltrask.exe --frobnicate") as err:
        subprocess.run(["wine", "start", "/unix", game.args.exe, "--frobnicate"], env=game.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                       timeout=60)
    probe = subprocess.run(["wine", game.args.probe, "message", "20000"], env=game.env,
                           capture_output=True, text=True, timeout=60)
    check(probe.returncode == 0, "no message box came for --frobnicate")
    check(probe.stdout.replace("\r\n", "\n") == "veltrask: unknown option --frobnicate\n" + TRY_HELP,
          f"message box {probe.stdout!r}")
    close_message_box(game)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=["linux", "windows"], required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--probe", help="windows: e2e_probe.exe, for the shortcut's message box")
    args = parser.parse_args()
    game = Game(args)
    try:
        game.make()
        game.set_registry(game.install_dir)
        tests = [test_apply_and_status, test_not_found, test_command_line,
                 test_what_stands_at_a_name, test_kept_and_output, test_json_and_quiet]
        if args.platform == "linux":
            tests += [test_launcher_prefix, test_steam_shortcut]
        if args.probe:
            tests += [test_shortcut, test_held_open]
        by_name = {test.__name__: test for test in tests}
        return scenarios.run_all(list(by_name), lambda name: by_name[name](game))
    finally:
        game.close()


if __name__ == "__main__":
    sys.exit(main())
