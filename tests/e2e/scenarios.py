"""Runs named end-to-end scenarios one after the other and tells how each went."""
import time
import traceback


def run_all(names, run_one, failure):
    """Calls run_one(name) for each name; an exception of the class `failure`
    is a failed check, any other an error. Prints one line per scenario (with
    the traceback of an error) and returns the exit status: 1 if any did not
    pass."""
    failed = []
    for name in names:
        start = time.monotonic()
        try:
            run_one(name)
            print(f"PASS {name} ({time.monotonic() - start:.1f} s)", flush=True)
        except failure as e:
            failed.append(name)
            print(f"FAIL {name}: {e}", flush=True)
        except Exception:
            failed.append(name)
            print(f"ERROR {name}:\n{traceback.format_exc()}", flush=True)
    return 1 if failed else 0
