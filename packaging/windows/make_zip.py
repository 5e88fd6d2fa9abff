#!/usr/bin/python3
"""Writes the Windows download: a zip of the given files and SHA256SUMS, the
same bytes from the same inputs on any machine, in any folder, at any time.

  make_zip.py --epoch SECONDS --out ZIP [--sums SHA256SUMS] FILE...

The entries come in the order given, then SHA256SUMS, each stored under its
base name with the time SECONDS (UTC, at least 1980-01-01 as zip times can
hold), fixed permissions (0644, 0755 for .exe) and deflate at level 9; no
extra fields, no comment. SHA256SUMS lists the files in the format of
sha256sum(1), so that `sha256sum -c SHA256SUMS` checks them.
"""
import argparse
import hashlib
import os
import pathlib
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest zip time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--epoch", type=int, required=True, help="entry time, seconds since 1970")
    parser.add_argument("--out", required=True)
    parser.add_argument("--sums", help="also write SHA256SUMS here")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    files = [pathlib.Path(f) for f in args.files]
    sums = "".join(f"{hashlib.sha256(f.read_bytes()).hexdigest()}  {f.name}\n" for f in files)
    # Zip times have two-second steps and no time zone: round down, read as UTC.
    stamp = time.gmtime(max(args.epoch, ZIP_EPOCH))[:6]

    def entry(name, data, mode):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3  # Unix: external_attr holds the mode
        info.external_attr = (0o100000 | mode) << 16
        return info, data

    entries = [entry(f.name, f.read_bytes(), 0o755 if f.suffix == ".exe" else 0o644)
               for f in files]
    entries.append(entry("SHA256SUMS", sums.encode(), 0o644))

    out = pathlib.Path(args.out)
    tmp = out.with_name(out.name + ".tmp")
    with zipfile.ZipFile(tmp, "w") as z:
        for info, data in entries:
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, out)
    if args.sums:
        pathlib.Path(args.sums).write_text(sums)


if __name__ == "__main__":
    main()
