#!/usr/bin/env python3
"""The figures check passes on the committed page and record, and fails on
each way a figure goes stale.

Each case copies docs/figures.md and bench/last-run.json into a temporary
folder, changes one of them, and runs tools/check_figures.py on the copies: it
must exit with 1 and say what is wrong.

  tests/tools/check_figures_test.py SOURCE_ROOT
"""
import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def first_figure_in_block(text, name):
    """`text` with the first "<number> ms" inside block `name` made larger."""
    begin = text.index(f"<!-- written by {name}: begin -->")
    match = re.compile(r"(\d+\.\d) ms").search(text, begin)
    return text[:match.start(1)] + f"{float(match.group(1)) + 1:.1f}" + text[match.end(1):]


def changed_record(record):
    record["bench/run"]["start"][0]["tool_ms"] += 1
    return record


# (what goes stale, how the page changes, how the record changes, words of the complaint)
CASES = [
    ("a figure of the bench's table typed over by hand",
     lambda text: first_figure_in_block(text, "bench/run"), None, "bench/run is not what"),
    ("a record changed without its table", None, changed_record, "bench/run is not what"),
    ("the quick look's table gone",
     lambda text: re.sub(r"<!-- written by bench/quick_look: begin -->.*?"
                         r"<!-- written by bench/quick_look: end -->", "", text, flags=re.S),
     None, "bench/quick_look is not what"),
    ("a figure typed outside the tables",
     lambda text: text.replace("\n## ", "\nIt starts in 12.5 ms.\n\n## ", 1), None,
     "'12.5 ms' is typed by hand"),
]


def run_check(root, figures, last_run):
    return subprocess.run([sys.executable, str(root / "tools" / "check_figures.py"),
                           "--figures", str(figures), "--last-run", str(last_run)],
                          capture_output=True, text=True)


def main():
    root = Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        figures, last_run = Path(tmp) / "figures.md", Path(tmp) / "last-run.json"
        for name, page, record, words in [("nothing changed", None, None, None)] + CASES:
            shutil.copy(root / "docs" / "figures.md", figures)
            shutil.copy(root / "bench" / "last-run.json", last_run)
            if page:
                figures.write_text(page(figures.read_text()))
            if record:
                last_run.write_text(json.dumps(record(json.loads(last_run.read_text()))))
            result = run_check(root, figures, last_run)
            expected = 0 if words is None else 1
            if result.returncode != expected or (words and words not in result.stdout):
                failures.append(f"{name}: exit {result.returncode}, said:\n{result.stdout}"
                                f"{result.stderr}")
            else:
                print(f"PASS {name}")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
