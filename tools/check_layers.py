#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

The program's folders (rooms) and the rooms each builds on directly: a file
may include files of its own room and of every room below it, following these
arrows, and of no other. Two rooms that neither builds on the other
(siblings, such as cli and ui) never include each other.

A platform adapter is a file whose name ends in _win32, _wine, _linux, _qt or
_posix (before .h or .cpp). The portable files, every other file of the rooms, never
include an adapter's header: what the portable core needs of a platform, it
asks through an interface of its own, and the build picks the adapter.

And no file includes itself through others: the includes between the
program's files form no cycle.

  tools/check_layers.py [SOURCE_ROOT]

Prints each include that breaks a rule and exits with 1; exits with 0 when
there is none.
"""
import os
import re
import sys

# Each room and the rooms it builds on directly, bottom first.
BUILDS_ON = {
    "base": [],
    "game": ["base"],
    "registry": ["game"],
    "files": ["base"],
    "swap": ["files", "game"],
    "locate": ["registry", "files"],
    "messages": ["locate", "swap"],
    "apply": ["messages"],
    "cli": ["apply"],
    "ui": ["apply"],
    "app": ["cli", "ui"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ADAPTER = re.compile(r"_(win32|wine|linux|qt|posix)\.(h|cpp)$")


def below(room):
    """The rooms `room` may include: itself and all it builds on, transitively."""
    seen, todo = {room}, list(BUILDS_ON[room])
    while todo:
        nxt = todo.pop()
        if nxt not in seen:
            seen.add(nxt)
            todo.extend(BUILDS_ON[nxt])
    return seen


def program_files(root):
    for room in BUILDS_ON:
        for dirpath, _, names in os.walk(os.path.join(root, room)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp", ".rc", ".in")):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def problems_in(root):
    problems = []
    graph = {}
    allowed = {room: below(room) for room in BUILDS_ON}
    for path in program_files(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        room = path.split("/")[0]
        portable = not ADAPTER.search(path)
        graph[path] = []
        for included in INCLUDE.findall(text):
            top = included.split("/")[0]
            if top not in BUILDS_ON:
                continue  # a file of the build (generated pictures) or a local one
            if top not in allowed[room]:
                how = "above it" if room in allowed[top] else "a sibling"
                problems.append(f"{path}: includes {included}, of the room {top}, {how} "
                                f"({room} builds on {', '.join(sorted(allowed[room] - {room})) or 'nothing'})")
            if portable and ADAPTER.search(included):
                problems.append(f"{path}: a portable file includes the platform adapter {included}")
            # version.h is generated from version.h.in
            target = included + ".in" if included == "base/version.h" else included
            graph[path].append(target)

    # A cycle of includes, found by a depth-first walk.
    state = {}

    def walk(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
                problems.append("includes go round: " + " -> ".join(cycle))
            elif nxt in graph and nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            walk(node, [node])
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = problems_in(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
