#!/usr/bin/python3
"""Kills the apply command at random moments and checks that no file is lost or torn.

  kill_test.py --platform linux|windows --work DIR [--kills N] [--seed S]
               [--budget SECONDS] [--overlap [--rounds N]] -- RUNNER...

RUNNER is the command that starts tests/reliability/apply_runner with the
option to choose appended ("wine apply_runner.exe" for the Windows build). It
reads the real registry and writes through the real file system:
- linux: a Wine prefix made in DIR, whose system.reg names the game's folder
  on its drive C:, given to the runner as WINEPREFIX;
- windows: the registry of the Wine prefix in $WINEPREFIX, where "Install Dir"
  is set with `wine reg add ... /reg:32` (and deleted at the end) to the game's
  folder in DIR, reached through Wine's drive Z:.

The game's six scene files are 64 MiB each. Each round starts the runner with a
random option, either on a first run (no backups: the six backup copies, then
the install copy) or on a later one (all backups there: the install copy only),
and sends it SIGKILL after a random delay within the time such a run takes (for
a later run, after about the time the program takes to start).
After each kill every scene and backup file must be wholly old or wholly new,
known by its size and SHA-256 (contents are never printed): scene files as
installed, each backup absent or a whole copy of its scene, PlatformCrib.BIN
either what it was or the chosen scene, and nothing else in the folder but at
most one temporary copy of the seven destinations. Then the runner runs to its
end: it must say "Operations done.", have made every backup and installed the
scene, and left no temporary file. The seed is printed, and --seed replays it.
The rounds stop early, with a note, when the time budget is spent, but never
before the first MIN_ROUNDS (fewer only when fewer are asked for): a slow or
busy machine takes longer, it does not fail for it.

With --overlap, the rounds are of two runs at once on the one folder in place
of the kills (overlap_rounds, and check_overlap for what each round must
show), after, on Linux, one run that finds the folder locked by this script
(flock) and must give up, say so and change nothing.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

SCENES = ["PlatformCrib.BIN", "CAR_LOT.BIN", "CAREER_SAFEHOUSE.BIN", "CUSTOMIZATION_SHOP.BIN",
          "CUSTOMIZATION_SHOP_BACKROOM.BIN", "NextGenSky.BIN"]  # Option1..Option6
CRIB = SCENES[0]
BACKUPS = ["b_" + s for s in SCENES]
SIZE = 64 << 20
DONE = "Operations done."
BUSY = "Another Veltrask is working on this game's folder:"
GAME_KEY = r"HKLM\SOFTWARE\EA GAMES\Need for Speed Most Wanted"
TEMP = re.compile(r"^(%s)\.veltrask-\d+\.tmp$" % "|".join(re.escape(n) for n in BACKUPS + [CRIB]))


MIN_ROUNDS = 10  # rounds (or kills) run whatever the time budget says


class Failure(Exception):
    pass


def scenes_and_backups_problems(files):
    """What is wrong with the folder's files (name -> the scene it holds) that
    every run keeps whatever it is killed at: the five other scenes whole,
    each backup present only as a whole copy of its scene, no other files."""
    problems = []
    for name in SCENES[1:]:
        if files.get(name) != name:
            problems.append(f"{name} holds {files.get(name, 'nothing')}")
    for scene, backup in zip(SCENES, BACKUPS):
        if backup in files and files[backup] != scene:
            problems.append(f"{backup} holds {files[backup]}")
    extra = sorted(set(files) - set(SCENES) - set(BACKUPS))
    if extra:
        problems.append(f"other files: {extra}")
    return problems


class Game:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work).resolve()
        self.digests = {}  # (inode, size, mtime, ctime) -> sha256 of the file
        self.env = dict(os.environ)
        if args.platform == "linux":
            prefix = self.work / "prefix"
            self.install = prefix / "drive_c" / "Games" / "Kill Test"
            self.install_dir = "C:\\Games\\Kill Test\\"
            self.env["WINEPREFIX"] = str(prefix)
        else:
            self.install = self.work / "Kill Test"
            self.install_dir = "Z:" + str(self.install).replace("/", "\\") + "\\"
        self.platforms = self.install / "FRONTEND" / "PLATFORMS"
        self.pristine = self.work / "pristine"
        self.original = {}  # scene -> sha256 of its bytes

    # -- set-up --

    def make(self):
        shutil.rmtree(self.work, ignore_errors=True)
        self.platforms.mkdir(parents=True)
        self.pristine.mkdir()
        for i, name in enumerate(SCENES):
            data = random.Random(1000 + i).randbytes(SIZE)
            self.original[name] = hashlib.sha256(data).hexdigest()
            (self.pristine / name).write_bytes(data)
        if self.args.platform == "linux":
            prefix = Path(self.env["WINEPREFIX"])
            (prefix / "dosdevices").mkdir()
            os.symlink("../drive_c", prefix / "dosdevices" / "c:")
            escaped = self.install_dir.replace("\\", "\\\\")
            (prefix / "system.reg").write_text(
                "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted] 1700000000\n"
                f'"Install Dir"="{escaped}"\n')
        else:
            self.wine_reg("add", GAME_KEY, "/v", "Install Dir", "/t", "REG_SZ",
                          "/d", self.install_dir, "/f", "/reg:32")

    def remove(self):
        if self.args.platform == "windows":
            self.wine_reg("delete", GAME_KEY, "/v", "Install Dir", "/f", "/reg:32", check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def wine_reg(self, *args, check=True):
        result = subprocess.run(["wine", "reg", *args], env=self.env, capture_output=True)
        if check and result.returncode != 0:
            raise Failure(f"wine reg {args[0]} failed: {result.stderr.decode(errors='replace')}")

    def first_run_state(self):
        """The folder as the game installs it: the six scene files, no backups."""
        for entry in self.platforms.iterdir():
            entry.unlink()
        for name in SCENES:
            os.link(self.pristine / name, self.platforms / name)

    # -- the runner --

    # The runner's output goes to a file, not a pipe: a Wine program may start
    # Wine's own service processes, which inherit the pipe and hold it open.
    # Its standard error goes to a file beside it (told when a round fails).
    def start(self, option, out_name="runner.out"):
        with open(self.work / out_name, "wb") as out, \
                open(self.work / (out_name + ".err"), "wb") as err:
            return subprocess.Popen(self.args.runner + [str(option)], env=self.env,
                                    stdout=out, stderr=err, start_new_session=True)

    def standard_errors(self):
        """What the last runs wrote to standard error, each under its name."""
        told = []
        for path in sorted(self.work.glob("*.out.err")):
            text = path.read_bytes().decode("utf-8", errors="replace").strip()
            if text:
                told.append(f"--- standard error of the run into {path.name[:-4]} ---\n{text}")
        return "\n".join(told)

    def run_to_end(self, option):
        began = time.monotonic()
        proc = self.start(option)
        code = proc.wait(timeout=60)
        elapsed = time.monotonic() - began
        return code, self.messages("runner.out"), elapsed

    def messages(self, out_name):
        text = (self.work / out_name).read_bytes().decode("utf-8", errors="replace")
        text = text.replace("\r\n", "\n")
        return [m.strip("\n") for m in text.split("\n--\n") if m.strip()]

    def run_and_kill(self, option, delay):
        """True when the kill came before the runner ended."""
        proc = self.start(option)
        try:
            proc.wait(timeout=delay)
            return False
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return True

    # -- what is on disk --

    def digest(self, path):
        st = path.stat()
        key = (st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)
        if key not in self.digests:
            h = hashlib.sha256()
            with open(path, "rb") as f:
                while chunk := f.read(1 << 22):
                    h.update(chunk)
            self.digests[key] = h.hexdigest()
        return self.digests[key]

    def label(self, path):
        """The scene whose original bytes the file holds, or a description."""
        if path.is_symlink() or not path.is_file():
            return "not a regular file"
        d = self.digest(path)
        for name, original in self.original.items():
            if d == original:
                return name
        return f"other bytes ({path.stat().st_size} bytes)"

    def look(self):
        """Every name in the platforms folder with what it holds; temporary copies apart."""
        files, temps = {}, []
        for entry in sorted(self.platforms.iterdir()):
            if TEMP.match(entry.name):
                temps.append(entry.name)
            else:
                files[entry.name] = self.label(entry)
        return files, temps

    def check_after_kill(self, crib_before, chosen):
        files, temps = self.look()
        problems = scenes_and_backups_problems(files)
        if files.get(CRIB) not in (crib_before, chosen):
            problems.append(f"{CRIB} holds {files.get(CRIB, 'nothing')}, "
                            f"neither {crib_before} nor {chosen}")
        if len(temps) > 1:
            problems.append(f"more than one temporary copy: {temps}")
        if problems:
            raise Failure("after the kill: " + "; ".join(problems))
        backups = sum(1 for b in BACKUPS if b in files)
        crib = "new" if files.get(CRIB) == chosen and chosen != crib_before else "old"
        return backups, crib, temps

    def check_finished(self, chosen, code, messages):
        if code != 0 or messages != [DONE]:
            raise Failure(f"the run to the end exited with {code} and said {messages!r}")
        files, temps = self.look()
        expected = {name: name for name in SCENES}
        expected.update({b: s for s, b in zip(SCENES, BACKUPS)})
        expected[CRIB] = chosen
        if files != expected or temps:
            wrong = {n: files.get(n, "nothing") for n in sorted(set(files) | set(expected))
                     if files.get(n) != expected.get(n)}
            raise Failure(f"after the run to the end: wrong files {wrong}, temporary files {temps}")


def moment(killed, first, backups, crib_state, temps):
    """Where in the run the kill landed, as the files show it."""
    if not killed:
        return "after the end"
    if temps:
        into = TEMP.match(temps[0]).group(1)
        return "in the install copy" if into == CRIB else "in a backup copy"
    if crib_state == "new":
        return "after the install copy"
    if first:
        return {0: "before any copy", 6: "after the backups"}.get(backups, "between backup copies")
    return "before the install copy"


class Run:
    """One runner of an overlapping pair."""

    def __init__(self, game, option, out_name):
        self.option = option
        self.scene = SCENES[option - 1]
        self.out_name = out_name
        self.proc = game.start(option, out_name)
        self.killed = False
        self.messages = []

    def kill_after(self, delay):
        try:
            self.proc.wait(timeout=delay)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            self.killed = True

    def finish(self, game):
        self.proc.wait(timeout=60)
        self.messages = game.messages(self.out_name)

    @property
    def done(self):
        return not self.killed and self.messages == [DONE]

    @property
    def met_lock(self):
        return (not self.killed and len(self.messages) == 1
                and self.messages[0].startswith(BUSY))


def check_overlap(game, crib_before, runs):
    """What the lock makes certain once an overlapping pair has ended.

    The lock lets one run at a time work in the folder, so the runs' swaps
    follow one another: every file is whole (each backup its original, the
    other scenes untouched, PlatformCrib.BIN wholly a scene), and the last swap
    decides PlatformCrib.BIN. A run that ended normally said "Operations done."
    or, having waited in vain, the lock's text. A run that said "Operations
    done." installed its scene at its end, and only a run that was still alive
    to come after it (one that said done too, or was killed, perhaps after its
    install) may have replaced it; a run that met the lock changed nothing. So
    PlatformCrib.BIN holds the scene of a run that said done or was killed,
    or, when no run said done, what it held before. A killed run may leave one
    temporary copy, which the next run removes.
    """
    files, temps = game.look()
    problems = scenes_and_backups_problems(files)
    if len(temps) > sum(r.killed for r in runs):
        problems.append(f"temporary copies {temps} after {sum(r.killed for r in runs)} kills")
    for r in runs:
        if not r.killed and not r.done and not r.met_lock:
            problems.append(f"the run of option {r.option} said {r.messages!r}")
        if r.done and any(b not in files for b in BACKUPS):
            problems.append(f"the run of option {r.option} said done, but backups are missing")
    possible = {r.scene for r in runs if r.done or r.killed}
    if not any(r.done for r in runs):
        possible.add(crib_before)
    crib = files.get(CRIB, "nothing")
    if crib not in possible:
        problems.append(f"{CRIB} holds {crib}, not one of {sorted(possible)}")
    if problems:
        raise Failure("; ".join(problems))
    return crib


def budgeted_rounds(count, budget, what):
    """The rounds of a loop of at most `count`, as (i, first): i from 0, first
    on the even ones (a round from the first-run state, then a later one). Once `budget`
    seconds have passed since the loop began and MIN_ROUNDS rounds are done, it
    says so (the rounds named `what`) and yields no more. A round that fails
    raises out of the loop, so each round asked for follows i done ones."""
    began = time.monotonic()
    for i in range(count):
        if time.monotonic() - began > budget and i >= MIN_ROUNDS:
            print(f"time budget of {budget:.0f} s spent after {i} {what}", flush=True)
            return
        yield i, i % 2 == 0


def overlap_rounds(game, args, rng, first_run, later_run):
    """Pairs of runs at once, alternately two first runs (option 2, then 3
    0-30 ms later, killed 0-120 ms after its start) followed by a normal
    --restore (option 1), and two installs with every backup there (two
    other scenes, the second run killed at a random moment in half the
    rounds). Returns the number of rounds."""
    seen = {}
    rounds = 0
    crib = CRIB
    for i, first in budgeted_rounds(args.rounds, args.budget, "rounds"):
        if first:
            game.first_run_state()
            crib = CRIB
            options = (2, 3)
            kill = rng.uniform(0, 0.120)
        else:
            options = tuple(rng.sample([o for o in range(2, 7) if SCENES[o - 1] != crib], 2))
            kill = rng.uniform(0, later_run * 1.05) if rng.random() < 0.5 else None
        gap = rng.uniform(0, 0.030)
        a = Run(game, options[0], "a.out")
        time.sleep(gap)
        b = Run(game, options[1], "b.out")
        if kill is not None:
            b.kill_after(kill)
        for r in (a, b):
            r.finish(game)
        try:
            crib_now = check_overlap(game, crib, [a, b])
        except Failure as e:
            raise Failure(f"round {i + 1} ({'first runs' if first else 'installs'}, options "
                          f"{options}, {gap * 1000:.0f} ms apart, second "
                          f"{'killed' if b.killed else 'not killed'}): {e}")
        winner = "first" if crib_now == a.scene else "second" if crib_now == b.scene else "neither"
        kind = ("first runs" if first else "installs") + (", one killed" if b.killed else "")
        key = f"{kind}: {winner} run's scene" + (", a run met the lock" if a.met_lock or b.met_lock
                                                 else "")
        seen[key] = seen.get(key, 0) + 1
        if first:
            code, messages, _ = game.run_to_end(1)
            game.check_finished(CRIB, code, messages)
            crib = CRIB
        else:
            crib = crib_now
        rounds += 1
    print("rounds by outcome: " + "; ".join(f"{k} {v}" for k, v in sorted(seen.items())))
    return rounds


def held_lock_check(game):
    """Linux: a run that finds the folder's lock held by another process waits,
    then says so and changes nothing."""
    import fcntl
    before = game.look()
    fd = os.open(game.platforms, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        code, messages, elapsed = game.run_to_end(4)
    finally:
        os.close(fd)
    if len(messages) != 1 or not messages[0].startswith(BUSY) or game.look() != before:
        raise Failure(f"with the folder locked the run said {messages!r} "
                      f"and the folder went from {before} to {game.look()}")
    print(f"with the folder locked elsewhere the run gave up after {elapsed:.2f} s "
          "and changed nothing", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["linux", "windows"], required=True)
    parser.add_argument("--work", required=True, help="a folder of its own; removed at the end")
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--overlap", action="store_true",
                        help="rounds of two runs at once in place of the kills")
    parser.add_argument("--rounds", type=int, default=40, help="rounds of --overlap")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--budget", type=float, default=60.0,
                        help="seconds of kill rounds, after the set-up")
    parser.add_argument("runner", nargs="+")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time() * 1000) % 1_000_000
    print(f"seed {seed} (--seed {seed} replays the same options and delays)", flush=True)
    rng = random.Random(seed)

    if args.platform == "windows" and not os.environ.get("WINEPREFIX"):
        print("FAILED: WINEPREFIX names no Wine prefix for the Windows build's registry")
        return 1
    game = Game(args)
    try:
        game.make()
        # How long each kind of run takes, start to end, to place the kills in.
        game.first_run_state()
        code, messages, first_run = game.run_to_end(2)
        game.check_finished(SCENES[1], code, messages)
        crib = SCENES[1]
        code, messages, later_run = game.run_to_end(3)
        game.check_finished(SCENES[2], code, messages)
        crib = SCENES[2]
        # With nothing chosen and every backup there, a run copies nothing: what
        # is left is starting and ending the program, which a later run's kills skip.
        code, messages, no_copy = game.run_to_end(0)
        game.check_finished(SCENES[2], code, messages)
        print(f"a first run takes {first_run:.2f} s, a later one {later_run:.2f} s, "
              f"one that copies nothing {no_copy:.2f} s", flush=True)

        if args.overlap:
            if args.platform == "linux":
                held_lock_check(game)
            rounds = overlap_rounds(game, args, rng, first_run, later_run)
            print(f"{rounds} rounds of two runs at once: every file was whole after each, "
                  "and each run that said done had its scene or was followed")
            return 0

        seen = {}
        rounds = 0
        for i, first in budgeted_rounds(args.kills, args.budget, "kills"):
            if first:
                game.first_run_state()
                crib = CRIB
                option = rng.randint(1, 6)
                delay = rng.uniform(0, first_run * 1.1)
            else:
                option = rng.choice([o for o in range(1, 7) if SCENES[o - 1] != crib])
                delay = rng.uniform(no_copy * 0.8, later_run * 1.05)
            chosen = SCENES[option - 1]
            killed = game.run_and_kill(option, delay)
            backups, crib_state, temps = game.check_after_kill(crib, chosen)
            when = moment(killed, first, backups, crib_state, temps)
            seen[when] = seen.get(when, 0) + 1
            print(f"kill {i + 1}: {'first' if first else 'later'} run, option {option}, "
                  f"after {delay:.3f} s ({when}): {backups} backups, {CRIB} {crib_state}, "
                  f"temporary {temps or 'none'}", flush=True)
            code, messages, _ = game.run_to_end(option)
            game.check_finished(chosen, code, messages)
            crib = chosen
            rounds += 1
        print("kills by moment: " + ", ".join(f"{k} {v}" for k, v in seen.items()))
        print(f"{rounds} kills: every file was whole after each, "
              "and each next run finished the job")
        return 0
    except Failure as e:
        print(f"FAILED (seed {seed}): {e}", flush=True)
        errors = game.standard_errors()
        if errors:
            print(errors, flush=True)
        return 1
    finally:
        game.remove()


if __name__ == "__main__":
    sys.exit(main())
