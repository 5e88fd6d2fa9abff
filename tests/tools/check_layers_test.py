#!/usr/bin/env python3
"""The layers check fails on each kind of break it is there for.

Each case copies the rooms of the source tree into a temporary folder, plants
one include into one file, and runs tools/check_layers.py on the copy: it must
exit with 1 and name the file. The copy without a planted include must pass.

  tests/tools/check_layers_test.py SOURCE_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

# (what breaks, the file planted into, the include planted, words of the complaint)
CASES = [
    ("a platform adapter's header in a portable file",
     "locate/game_locator.cpp", "registry/registry_wine.h", "portable file includes the platform adapter"),
    ("a Windows adapter's header in a portable header",
     "apply/apply_road.h", "apply/elevation_win32.h", "portable file includes the platform adapter"),
    ("an include between sibling rooms",
     "ui/skin_panel.cpp", "cli/command_line.h", "a sibling"),
    ("an include between the registry and the file system, siblings below the swap",
     "registry/registry.cpp", "files/filesystem.h", "a sibling"),
    ("a Linux adapter's header in a portable file",
     "swap/scene_swap.cpp", "files/filesystem_linux.h", "portable file includes the platform adapter"),
    ("an include of a room above",
     "files/filesystem.cpp", "swap/scene_swap.h", "above it"),
    ("includes that go round",
     "base/text.h", "base/text.h", "go round"),
]


def copy_rooms(root, into):
    sys.path.insert(0, os.path.join(root, "tools"))
    import check_layers  # noqa: E402 (the rooms are the check's own)
    for room in check_layers.BUILDS_ON:
        if os.path.isdir(os.path.join(root, room)):
            shutil.copytree(os.path.join(root, room), os.path.join(into, room))
    os.makedirs(os.path.join(into, "tools"))
    shutil.copy(os.path.join(root, "tools", "check_layers.py"), os.path.join(into, "tools"))


def run_check(tree):
    return subprocess.run([sys.executable, os.path.join(tree, "tools", "check_layers.py"), tree],
                          capture_output=True, text=True)


def main():
    root = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as clean:
        copy_rooms(root, clean)
        result = run_check(clean)
        if result.returncode != 0:
            failures.append(f"the tree as it is fails the check:\n{result.stdout}")
    for what, planted_in, include, words in CASES:
        with tempfile.TemporaryDirectory() as tree:
            copy_rooms(root, tree)
            path = os.path.join(tree, planted_in)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(f'#include "{include}"\n' + text)
            result = run_check(tree)
            if result.returncode != 1 or planted_in not in result.stdout or words not in result.stdout:
                failures.append(f"{what} ({planted_in} including {include}): exit "
                                f"{result.returncode}, said:\n{result.stdout or '(nothing)'}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("the tree passes the check, and each planted include fails it")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
