"""The Wine prefix that ./test boots (build/wine/prefix), as the benches copy it."""

from pathlib import Path

PREFIX = Path(__file__).resolve().parent.parent / "build" / "wine" / "prefix"


def without_game_key(text):
    """A registry file's text without the game's key, which the Windows suite
    writes into its prefix: each bench plants the key where it wants it."""
    out, skipping = [], False
    for line in text.split("\n"):
        if line.startswith("["):
            skipping = "need for speed most wanted" in line.lower()
        if not skipping:
            out.append(line)
    return "\n".join(out)
