"""What the end-to-end drivers share: the game's facts as the program must show
them, the checks and the wait that fail a scenario, the standard error of the
programs a scenario starts, and the loop that runs named scenarios one after
the other and tells how each went."""
import ctypes
import hashlib
import re
import tempfile
import threading
import time
import traceback
from pathlib import Path

GAME_KEY = r"HKLM\SOFTWARE\EA GAMES\Need for Speed Most Wanted"
SCENES = ["PlatformCrib.BIN", "CAR_LOT.BIN", "CAREER_SAFEHOUSE.BIN", "CUSTOMIZATION_SHOP.BIN",
          "CUSTOMIZATION_SHOP_BACKROOM.BIN", "NextGenSky.BIN"]  # Option1..Option6
OPTIONS = ["Original (platform_crib)", "Car Lot", "Career SafeHouse", "Customization Shop",
           "Customization Shop - Backroom", "Empty black screen with reflections"]
DONE = "Operations done."
MEMORY_KEY = r"HKCU\Software\Veltrask"
PICKER_TITLE = "Choose the game's folder"


class Failure(Exception):
    """A check that did not hold: the scenario failed (any other exception is
    an error of the driver)."""


def game_key(folder):
    """The lines of a 64-bit prefix's system.reg that name `folder` (a Windows
    path) as the game's folder, in the 32-bit view the game writes to."""
    value = folder.replace("\\", "\\\\")
    return ("\n[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted] "
            f"1700000000\n\"Install Dir\"=\"{value}\"\n")


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(condition, what, timeout=5.0):
    """Calls condition() every 50 ms until it returns something true, and
    returns that; Failure after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def collect(namespace):
    """The scenarios of a driver: its functions scenario_<name>, by name."""
    return {name[len("scenario_"):]: f for name, f in namespace.items()
            if name.startswith("scenario_")}


def add_names_argument(parser, scenarios, what="scenario"):
    """The driver's positional arguments: the scenarios to run (or the other
    things `what` names, args.<what>s), all by default."""
    parser.add_argument(what + "s", nargs="*",
                        help=f"any of {', '.join(scenarios)}; all by default")


def chosen(parser, args, scenarios, what="scenario"):
    """The names the command line asked for (all when none), in order; a name
    that is no scenario (no `what`) ends the driver with a usage error."""
    asked = getattr(args, what + "s")
    unknown = [name for name in asked if name not in scenarios]
    if unknown:
        parser.error(f"no {what} {', '.join(unknown)}")
    return asked or list(scenarios)


class _Stderr:
    """The files that hold the standard error of the programs the running
    scenario started, in a folder of the scenario's own (kept until the
    scenario has been told)."""
    folder = None
    files = []  # (label, path), in the order the programs started


def stderr_file(label):
    """A new file, open for writing, for the standard error of a program that
    the running scenario starts (Popen(..., stderr=stderr_file("veltrask"))):
    shown, under `label`, when the scenario does not pass. Close it once the
    program has it. Outside run_all, the program's standard error is dropped."""
    if _Stderr.folder is None:
        return open("/dev/null", "wb")
    name = re.sub(r"[^A-Za-z0-9_.-]", "_", label)
    path = Path(_Stderr.folder) / f"{len(_Stderr.files):03d}-{name}"
    _Stderr.files.append((label, path))
    return open(path, "wb")


def _show_stderr():
    for label, path in _Stderr.files:
        text = path.read_bytes().decode("utf-8", errors="replace") if path.exists() else ""
        if text.strip():
            print(f"--- standard error of {label} ---\n{text.rstrip()}\n--- end of {label} ---",
                  flush=True)


def run_all(names, run_one):
    """Calls run_one(name) for each name; a Failure is a failed check, any
    other exception an error. Prints one line per scenario (with the traceback
    of an error, then the standard error of each program the scenario
    started, see stderr_file) and returns the exit status: 1 if any did not
    pass."""
    failed = []
    for name in names:
        start = time.monotonic()
        with tempfile.TemporaryDirectory(prefix="veltrask-stderr-") as folder:
            _Stderr.folder, _Stderr.files = folder, []
            try:
                run_one(name)
                print(f"PASS {name} ({time.monotonic() - start:.1f} s)", flush=True)
            except Failure as e:
                failed.append(name)
                print(f"FAIL {name}: {e}", flush=True)
                _show_stderr()
            except Exception:
                failed.append(name)
                print(f"ERROR {name}:\n{traceback.format_exc()}", flush=True)
                _show_stderr()
            finally:
                _Stderr.folder, _Stderr.files = None, []
    return 1 if failed else 0


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class Cursor:
    """The pointer's picture on an X display as the XFixes extension gives it
    (libX11 and libXfixes through ctypes): what the player sees, whichever
    program set it."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.fixes = ctypes.CDLL("libXfixes.so.3")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.fixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
        self.fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        check(self.display, f"cannot open the display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def picture(self):
        """(width, height, hot spot x, y, digest of the pixels) of the cursor now."""
        image = self.fixes.XFixesGetCursorImage(self.display)
        check(image, "XFixes gave no cursor image")
        i = image.contents
        pixels = bytes(memoryview(ctypes.cast(
            i.pixels, ctypes.POINTER(ctypes.c_ulong * (i.width * i.height))).contents))
        picture = (i.width, i.height, i.xhot, i.yhot, hashlib.sha1(pixels).hexdigest()[:12])
        self.x11.XFree(image)
        return picture


def busy_until(cursor, rest, shown, what, timeout=30.0):
    """Samples the cursor every 2 ms, on a thread of its own, until shown()
    (called every 50 ms) returns something true, and returns (that, whether
    any sample differed from `rest`). Failure after `timeout` seconds."""
    stop = threading.Event()
    seen = []

    def sample():
        while not stop.is_set():
            if cursor.picture() != rest:
                seen.append(True)
                return
            time.sleep(0.002)
    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        result = wait_for(shown, what, timeout)
    finally:
        stop.set()
        sampler.join()
    return result, bool(seen)
