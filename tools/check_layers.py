#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

The folders of the program, from the bottom up: each may include files of its
own folder and of the folders below it, never one above. And no file includes
itself through others: the includes between the program's files form no cycle.

  tools/check_layers.py [SOURCE_ROOT]

Prints each include that breaks a rule and exits with 1; exits with 0 when
there is none.
"""
import os
import re
import sys

# Bottom first. ui and cli both build on apply; app, the entry points, on all.
LAYERS = ["base", "game", "registry", "swap", "locate", "apply", "cli", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def program_files(root):
    for layer in LAYERS:
        for dirpath, _, names in os.walk(os.path.join(root, layer)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp", ".rc", ".in")):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    rank = {layer: i for i, layer in enumerate(LAYERS)}
    problems = []
    graph = {}
    for path in program_files(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        layer = path.split("/")[0]
        graph[path] = []
        for included in INCLUDE.findall(text):
            top = included.split("/")[0]
            if top not in rank:
                continue  # a file of the build (generated pictures) or a local one
            if rank[top] > rank[layer]:
                problems.append(f"{path}: includes {included}, of the layer above ({top} over {layer})")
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

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
