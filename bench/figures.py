"""The measured figures as Markdown, and where they are kept.

bench/run and bench/quick_look measure; this module turns what they measured
(a dict of numbers, as kept in bench/last-run.json) into the tables they print
and that docs/figures.md quotes, so the tables can always be made again from
the record:

- render(name, data): the Markdown of one bench's record;
- write(name, data): keeps the record in bench/last-run.json and rewrites the
  block of docs/figures.md between the markers of that name (bench/run
  --write-docs, bench/quick_look --write-docs);
- stale_blocks(): the blocks of docs/figures.md that differ from what their
  records render, for the check tests/tools/figures_test.py.

A block is the text between `<!-- written by NAME: begin -->` and
`<!-- written by NAME: end -->`, NAME being "bench/run" or "bench/quick_look".
"""
import json
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LAST_RUN = ROOT / "bench" / "last-run.json"
FIGURES = ROOT / "docs" / "figures.md"

# The goals, against the baselines the tables name.
TARGET_SWAP = 1.1
TARGET_VERSION = 1.5
TARGET_EXE_KIB = 640
TARGET_ZIP_KB = 330
TARGET_START = 1.15     # against the window holding only the six option buttons
TARGET_MEMORY_MIB = 4   # likewise
OPTION = 2              # the scene selected for the install: Option2, CAR_LOT.BIN
MIB = 1 << 20


def verdict(ok, target):
    return f"{target}: {'met' if ok else 'missed'}"


def render_swap(data):
    out = ["### 1. The swap: six scene files of 8 MiB", "",
           "| build | run | baseline | tool (ms) | of which the two phases (ms) | "
           "baseline (ms) | ratio | target |",
           "|---|---|---|---:|---:|---:|---:|---|"]
    for r in data["swap"]:
        baseline = "`cp` + `sync`" if r["build"] == "linux" else "`wine cmd /c copy` + `sync`"
        ratio = r["tool"] / r["base"]
        out.append(f"| {r['build']} | {r['what']} | {baseline} | {r['tool']:.1f} | "
                   f"{r['inside']:.1f} | {r['base']:.1f} | {ratio:.2f} | "
                   f"{verdict(ratio <= TARGET_SWAP, f'<= {TARGET_SWAP}')} |")
    out.append("")
    return out


def render_growth(data):
    out = ["### 2. Growth: the first run (7 copies) by scene file size", "",
           "| file system | build | scene file size | tool (ms) | of which the two phases (ms) | "
           "tool ms per MiB copied | baseline (ms) | ratio |",
           "|---|---|---:|---:|---:|---:|---:|---:|"]
    for r in data["growth"]:
        out.append(f"| {r['fs']} ({r['fs_type']}) | {r['build']} | {r['size_mib']} MiB | "
                   f"{r['tool']:.1f} | {r['inside']:.1f} | {r['tool'] / (7 * r['size_mib']):.2f} | "
                   f"{r['base']:.1f} | {r['tool'] / r['base']:.2f} |")
    out.append("")
    for fs in dict.fromkeys(r["fs"] for r in data["growth"]):
        for build in ("linux", "windows"):
            t = {r["size_mib"]: r["tool"] for r in data["growth"]
                 if r["fs"] == fs and r["build"] == build}
            if len(t) == 3:
                out.append(f"- {build} on {fs}: 8x the bytes (8 -> 64 MiB) took "
                           f"{t[64] / t[8]:.1f}x the time, 64x the bytes (1 -> 64 MiB) "
                           f"{t[64] / t[1]:.1f}x.")
    out.append("")
    return out


def render_start(data):
    out = ["### 3. Start-up: process start to the end of the first paint, and peak memory", "",
           "| build | tool (ms) | empty window (ms) | the six option buttons alone (ms) | "
           "tool / empty | tool / six buttons | target | tool peak RSS (MiB) | "
           "empty window (MiB) | six buttons (MiB) | tool - six buttons (MiB) | target |",
           "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---|"]
    for r in data["start"]:
        ratio = r["tool_ms"] / r["options_ms"]
        extra = r["tool_mib"] - r["options_mib"]
        out.append(
            f"| {r['build']} ({r['toolkit']}) | {r['tool_ms']:.1f} | {r['empty_ms']:.1f} | "
            f"{r['options_ms']:.1f} | {r['tool_ms'] / r['empty_ms']:.2f} | {ratio:.2f} | "
            f"{verdict(ratio <= TARGET_START, f'<= {TARGET_START}')} | {r['tool_mib']:.1f} | "
            f"{r['empty_mib']:.1f} | {r['options_mib']:.1f} | {extra:+.1f} | "
            f"{verdict(extra <= TARGET_MEMORY_MIB, f'<= +{TARGET_MEMORY_MIB}')} |")
    out += ["",
            "The six option buttons alone: the empty window holding only the tool's six option "
            "buttons (bench/empty_window_*.cpp built with VELTRASK_BENCH_OPTION_BUTTONS), the "
            "controls the window cannot do without; the goals are against it.", ""]
    return out


def render_size(data):
    s = data["size"]
    out = ["### 4. Size", "", "| file | bytes | KiB | target |", "|---|---:|---:|---|",
           f"| veltrask.exe (Release, as linked) | {s['exe']} | {s['exe'] / 1024:.0f} | "
           f"{verdict(s['exe'] <= TARGET_EXE_KIB * 1024, f'<= {TARGET_EXE_KIB} KiB')} |"]
    if s.get("stripped") is not None:
        out.append(f"| veltrask.exe after `i686-w64-mingw32-strip` | {s['stripped']} | "
                   f"{s['stripped'] / 1024:.0f} | |")
    out += [f"| {s['zip_name']} (the download) | {s['zip']} | {s['zip'] / 1024:.0f} | "
            f"{verdict(s['zip'] <= TARGET_ZIP_KB * 1000, f'<= {TARGET_ZIP_KB} KB')} |", ""]
    return out


def render_downloads(data):
    d = data["downloads"]
    out = ["### 5. The Linux downloads: the tar.gz against the .deb", "",
           "| | .deb | tar.gz | ratio |", "|---|---:|---:|---:|",
           f"| download | {d['deb'] / 1024:.0f} KiB | {d['tar'] / MIB:.1f} MiB | "
           f"{d['tar'] / d['deb']:.0f} |",
           f"| on disk | {d['installed'] / 1024:.0f} KiB (Installed-Size), and the system's Qt 6 "
           f"| {d['unpacked'] / MIB:.1f} MiB | |",
           f"| start-up to the end of the first paint | {d['deb_ms']:.1f} ms | "
           f"{d['bundle_ms']:.1f} ms | {d['bundle_ms'] / d['deb_ms']:.2f} |",
           f"| peak memory | {d['deb_mib']:.1f} MiB | {d['bundle_mib']:.1f} MiB | "
           f"{d['bundle_mib'] - d['deb_mib']:+.1f} MiB |", "",
           "| the unpacked tar.gz | MiB | share |", "|---|---:|---:|"]
    for name, size in d["parts"]:
        out.append(f"| {name} | {size / MIB:.2f} | {100 * size / d['unpacked']:.0f} % |")
    out += ["",
            "Start-up: the same first-paint build of the tool (bench/first_paint_exit_qt.cpp), "
            "once on the system's Qt as the .deb installs it, once laid out by make_bundle.py as "
            "in the tar.gz and started by the folder's launcher (sh, FONTCONFIG_FILE, exec), its "
            "libraries through the run path, its plugins through qt.conf; both on Xvfb (xcb), "
            f"runs alternating, medians of {data['runs']['start']} after two warm-ups.", ""]
    return out


def render_command(data):
    (tool_ms, tool_mib), (hello_ms, hello_mib) = data["version"]["tool"], data["version"]["hello"]
    ratio = tool_ms / hello_ms
    out = ["### 6. The shipped command line: the Linux build's `veltrask`, as a script starts it",
           "", "| measurement | veltrask | baseline | ratio | target |", "|---|---:|---|---:|---|",
           f"| `--version` | {tool_ms:.2f} ms, {tool_mib:.1f} MiB | a C++ program that prints a "
           f"line: {hello_ms:.2f} ms, {hello_mib:.1f} MiB | {ratio:.2f} | "
           f"{verdict(ratio <= TARGET_VERSION, f'<= {TARGET_VERSION}')} |"]
    for m in data["command"]:
        for run, what, baseline, target in (
                (1, "first run (6 backups + install, 7 copies)",
                 "`cp --reflink=auto` ×7 + `sync`", None),
                (2, "later run (backups present: install, 1 copy)",
                 "`cp --reflink=auto` + `sync`", TARGET_SWAP)):
            tool, base = m[f"tool{run}"], m[f"base{run}"]
            ratio = tool / base
            goal = verdict(ratio <= target, f"<= {target}") if target else ""
            out.append(f"| `--apply {OPTION}` on six 8 MiB scene files, {what}, {m['fs']} | "
                       f"{tool:.1f} ms | {baseline}: {base:.1f} ms | {ratio:.2f} | {goal} |")
    out += ["",
            "Each run through bench/spawn_posix.cpp, from the fork to the end; medians of "
            f"{data['runs']['start']} (`--version`, two warm-ups) and {data['runs']['swap']} (the "
            "swap, one warm-up) runs, the two sides alternating; no display, HOME an empty "
            "folder. The baseline of the swap is one `sh -c` that makes the same copies with "
            "`cp --reflink=auto` and then `sync`s the files written and the folder.", ""]
    return out


HOW = ("How: the swap runs bench/swap_bench.cpp (RunBackupPhase, then RunInstallPhase with "
       f"Option{OPTION} selected) on WineFileSystem over a Wine prefix of its own in a "
       "temporary folder (Linux), or cross-built with Win32FileSystem under Wine, the folder "
       "reached through Z: (Windows); before each run the folder holds only the six scene "
       "files, written and flushed, so no earlier write is charged to it. The baselines make "
       "the same copies (`cp SRC DST` for each, or one `wine cmd /c \"copy /y /b ... && "
       "...\"`) and then `sync` the files written and the folder. Each side's result is "
       "checked byte for byte once per setting. Start-up uses a build of each app with "
       "bench/first_paint_exit_*.cpp linked in, which ends the process once the first paint of "
       "the window and its children is done; the empty windows (bench/empty_window_*.cpp) end "
       "the same way. Both run on an Xvfb of their own (Qt on xcb); under Wine a hidden window "
       "keeps Wine's desktop process up, as it is while any Wine program runs. Peak memory is "
       "the program's maximum resident set (wait4 in bench/spawn_posix.cpp); under Wine "
       "that of the program's process, which the wine script and loader exec.")


def render_run(data):
    """bench/run's report: the whole of it for a full run, one part for --swap,
    --start-up, --downloads or --command."""
    runs = data["runs"]
    out = ["## Veltrask measurements", ""]
    mode = data.get("mode", "full")
    if mode == "swap":
        out += [f"{data['when']}, {data['cpu']}, {data['cpus']} CPUs; medians of "
                f"{runs['swap']} runs after one warm-up; tool and baseline runs alternate; every "
                "time is from the process's start to its end.", ""]
        return "\n".join(out + render_swap(data))
    if mode == "start-up":
        out += [f"{data['when']}, {data['cpu']}, {data['cpus']} CPUs; medians of "
                f"{runs['start']} runs after two warm-ups; the three programs' runs alternate.", ""]
        return "\n".join(out + render_start(data))
    if mode == "downloads":
        out += [f"{data['when']}, {data['cpu']}, {data['cpus']} CPUs.", ""]
        return "\n".join(out + render_downloads(data))
    if mode == "command":
        out += [f"{data['when']}, {data['cpu']}, {data['cpus']} CPUs.", ""]
        out += render_command(data)
        for note in data.get("notes", []):
            out += ["", f"Note: {note}"]
        return "\n".join(out)
    out += [f"{data['when']}, {data['cpu']}, {data['cpus']} CPUs; medians of {runs['swap']} "
            f"(swap), {runs['growth']} (growth) and {runs['start']} (start-up) runs after one or "
            "two warm-ups; tool and baseline runs alternate; every time is from the process's "
            "start to its end.", ""]
    out += render_swap(data) + render_growth(data) + render_start(data) + render_size(data)
    out += render_downloads(data) + render_command(data)
    out.append(HOW)
    for note in data.get("notes", []):
        out += ["", f"Note: {note}"]
    return "\n".join(out)


def render_quick_look(data):
    out = [f"200 prefixes' system.reg of {data['size_mib']:.1f} MiB each, the game's key in one, "
           f"median of {data['runs']}:", "",
           "| quick look | Veltrask | `grep -l -i -F` | ratio |", "|---|---:|---:|---:|"]
    for label in ("warm", "cold"):
        row = data["rows"][label]
        out.append(f"| {label} | {row['tool']:.0f} ms | {row['grep']:.0f} ms | "
                   f"{row['tool'] / row['grep']:.2f} |")
    return "\n".join(out)


RENDERERS = {"bench/run": render_run, "bench/quick_look": render_quick_look}


def render(name, data):
    return RENDERERS[name](data)


def _block_pattern(name):
    return re.compile(r"(<!-- written by " + re.escape(name) + r": begin -->\n)(.*?)"
                      r"(<!-- written by " + re.escape(name) + r": end -->)", re.S)


def block(text, name):
    """The text of block `name` in `text` (without its markers), or None."""
    found = _block_pattern(name).search(text)
    return found.group(2) if found else None


def block_text(name, data):
    """What block `name` holds for `data`: its rendering, each heading one
    level lower so that it sits under the page's own."""
    return re.sub(r"(?m)^(#+) ", r"#\1 ", render(name, data)) + "\n"


def write(name, data):
    """Keeps `data` as the record of `name` in bench/last-run.json and rewrites
    block `name` of docs/figures.md from it. The block must be there."""
    record = json.loads(LAST_RUN.read_text()) if LAST_RUN.exists() else {}
    record[name] = data
    LAST_RUN.write_text(json.dumps(record, indent=1, sort_keys=True, ensure_ascii=False) + "\n")
    text = FIGURES.read_text()
    pattern = _block_pattern(name)
    if not pattern.search(text):
        raise SystemExit(f"{FIGURES}: no block of {name} (<!-- written by {name}: begin -->)")
    FIGURES.write_text(pattern.sub(lambda m: m.group(1) + block_text(name, data) + m.group(3),
                                   text))


def stale_blocks(figures=FIGURES, last_run=LAST_RUN):
    """The names of the blocks in `figures` that are missing, have no record,
    or differ from what their records in `last_run` render."""
    text = figures.read_text()
    record = json.loads(last_run.read_text()) if last_run.exists() else {}
    stale = []
    for name in RENDERERS:
        shown = block(text, name)
        if shown is None or name not in record or shown != block_text(name, record[name]):
            stale.append(name)
    return stale
