#!/usr/bin/env python3
"""Checks that the figures in docs/figures.md are the bench's last run.

  tools/check_figures.py [--figures FILE] [--last-run FILE]

- each block that bench/run and bench/quick_look write into docs/figures.md
  (--write-docs) holds exactly what their record in bench/last-run.json renders
  (bench/figures.py): a figure typed into the block by hand, or a record changed
  without its block, fails;
- outside those blocks the page types no time, size or share of its own (a
  number with ms, s, KiB, MiB, GiB, KB, MB or %): such a figure goes stale when
  the code changes.

Exits 1 and says what differs and how to mend it; it runs no bench.
"""
import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import figures  # noqa: E402 (bench/figures.py: the renderer the bench uses)

FIGURE = re.compile(r"(?<![\w.])\d[\d,.]*\s?(?:ms|s|KiB|MiB|GiB|KB|MB|%)(?!\w)")
BLOCK = re.compile(r"<!-- written by [^:]+: begin -->.*?<!-- written by [^:]+: end -->", re.S)


def problems(figures_md, last_run):
    found = []
    for name in figures.stale_blocks(figures_md, last_run):
        found.append(f"the block of {name} is not what bench/last-run.json holds for it: "
                     f"run {name} --write-docs (or take back a hand edit of the block)")
    text = figures_md.read_text()
    outside = BLOCK.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for number, line in enumerate(outside.splitlines(), 1):
        for figure in FIGURE.findall(line):
            found.append(f"{figures_md.name}:{number}: '{figure}' is typed by hand outside the "
                         "bench's blocks: take it from a block, or say it without the figure")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--figures", type=Path, default=figures.FIGURES)
    parser.add_argument("--last-run", type=Path, default=figures.LAST_RUN)
    args = parser.parse_args()
    found = problems(args.figures, args.last_run)
    for problem in found:
        print(problem)
    if not found:
        print(f"{args.figures.name}: every figure is the bench's last run "
              f"({args.last_run.relative_to(ROOT) if args.last_run.is_relative_to(ROOT) else args.last_run})")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
