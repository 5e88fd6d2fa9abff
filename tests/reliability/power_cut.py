#!/usr/bin/python3
"""A power cut right after "Operations done.": the game's folder on an ext4 disk
of its own (a loop device over an image file), the real program run on it, and
the image copied the moment the program has ended. The copy holds what had
reached the disk then, as a machine that lost its power at that moment would
find it: mounted (its journal replayed), it must hold the chosen scene in
PlatformCrib.BIN, every backup whole and no temporary copy.

The disk is mounted with commit=600, so that nothing reaches it by the file
system's own timer during a round: only what the program flushed is in the
copy.

  power_cut.py --platform linux|windows --work DIR -- COMMAND...

COMMAND runs the tool (`veltrask`, or `wine veltrask.exe`); the rounds add
--apply N --game-dir DIR. Needs root (losetup, mount): without it, it says why
and exits 77, which CTest takes as skipped.
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

SCENES = ["PlatformCrib.BIN", "CAR_LOT.BIN", "CAREER_SAFEHOUSE.BIN", "CUSTOMIZATION_SHOP.BIN",
          "CUSTOMIZATION_SHOP_BACKROOM.BIN", "NextGenSky.BIN"]
SKIP = 77
SIZE = 1 << 20  # each scene file


def scene_bytes(index):
    # Each scene different from its first byte on, 1 MiB, not all zeros.
    block = bytes((index * 37 + i) % 251 for i in range(4096))
    return block * (SIZE // len(block))


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


class Disk:
    """An ext4 image on a loop device, mounted at `mount`."""

    def __init__(self, image, mount):
        self.image, self.mount, self.device = image, mount, None

    def make(self):
        with open(self.image, "wb") as f:
            f.truncate(64 << 20)
        run(["mkfs.ext4", "-q", "-F", str(self.image)])
        self.attach(self.image, ["-o", "commit=600"])

    def attach(self, image, options):
        self.device = run(["losetup", "--find", "--show", str(image)]).stdout.strip()
        self.mount.mkdir(parents=True, exist_ok=True)
        run(["mount", "-t", "ext4", *options, self.device, str(self.mount)])

    def detach(self):
        if self.device:
            subprocess.run(["umount", str(self.mount)], capture_output=True)
            subprocess.run(["losetup", "-d", self.device], capture_output=True)
            self.device = None


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--platform", choices=["linux", "windows"], required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("power_cut.py: losetup and mount need root; skipped")
        return SKIP
    for tool in ("losetup", "mkfs.ext4", "mount"):
        if shutil.which(tool) is None:
            print(f"power_cut.py: {tool} is missing; skipped")
            return SKIP

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    disk = Disk(work / "disk.img", work / "disk")
    copy = Disk(work / "copy.img", work / "copy")
    failures = []
    try:
        try:
            disk.make()
        except subprocess.CalledProcessError as e:
            print(f"power_cut.py: no loop device could be had ({e.stderr.strip()}); skipped")
            return SKIP
        game = disk.mount / "Game"
        platforms = game / "FRONTEND" / "PLATFORMS"
        platforms.mkdir(parents=True)
        for i, name in enumerate(SCENES):
            (platforms / name).write_bytes(scene_bytes(i))
        # The folder as a player has it, all of it on the disk before the first run.
        run(["sync", "-f", str(platforms)])
        folder = windows_path(game) if args.platform == "windows" else str(game)

        # A first run (six backups and the install), a later run (the install
        # alone), and the original back.
        for entry in (2, 4, 1):
            result = subprocess.run(args.command + ["--apply", str(entry), "--game-dir", folder],
                                    capture_output=True, text=True, timeout=120,
                                    stdin=subprocess.DEVNULL)
            # The power goes now: what the disk holds is what the image holds.
            shutil.copyfile(disk.image, copy.image)
            what = f"--apply {entry}"
            if result.returncode != 0 or "Operations done." not in result.stdout:
                failures.append(f"{what}: status {result.returncode}: {result.stdout!r} "
                                f"{result.stderr!r}")
                continue
            copy.attach(copy.image, [])
            try:
                seen = copy.mount / "Game" / "FRONTEND" / "PLATFORMS"
                names = sorted(p.name for p in seen.iterdir() if p.name != "lost+found")
                expected = sorted(SCENES + ["b_" + n for n in SCENES])
                if names != expected:
                    failures.append(f"{what}: after the cut the folder holds {names}")
                crib = (seen / "PlatformCrib.BIN").read_bytes()
                if crib != scene_bytes(entry - 1):
                    held = [n for i, n in enumerate(SCENES) if scene_bytes(i) == crib]
                    failures.append(f"{what}: after the cut PlatformCrib.BIN holds "
                                    f"{held or [f'{len(crib)} other bytes']}")
                for i, name in enumerate(SCENES):
                    backup = seen / ("b_" + name)
                    if backup.exists() and backup.read_bytes() != scene_bytes(i):
                        failures.append(f"{what}: after the cut b_{name} is not whole")
            finally:
                copy.detach()
    finally:
        copy.detach()
        disk.detach()
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"power_cut.py ({args.platform}): {3 - len({f.split(':')[0] for f in failures})} "
          f"of 3 runs on the disk right after they ended")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
