#!/usr/bin/python3
"""Lays out the self-contained Linux download and writes its tar.gz.

  make_bundle.py --tool BIN --window LIB --window-dir DIR --version V
                 --files DIR --readme README.in
                 --desktop FILE --icon PNG --fonts DIR --copyright FILE
                 --plugins QT_PLUGIN_DIR --stage DIR [--out TAR.GZ --epoch N]

The folder (DIR/veltrask-V-linux-x86_64) holds:
  veltrask            the launcher (FILES/veltrask): sets FONTCONFIG_FILE to
                      fonts/fonts.conf and starts bin/veltrask
  bin/veltrask        the tool, stripped, run path $ORIGIN/../lib
  WINDOW_DIR/libveltrask_window.so
                      the window's library (WINDOW_DIR: lib/<multiarch>/veltrask,
                      where the tool looks for it), which the tool opens when
                      started without arguments, stripped, run path lib/
  bin/qt.conf         Qt's plugins are those in plugins/, never the system's
  lib/                every library the tool and the plugins need, but for
                      those every Linux desktop has (SYSTEM below), each under
                      its soname, stripped, run path $ORIGIN
  plugins/<kind>/     the Qt plugins the tool loads (PLUGINS), run path
                      $ORIGIN/../../lib
  fonts/              Tahoma and Tahoma Bold, and fonts.conf, which adds them
                      to the system's fontconfig configuration
  veltrask.desktop, veltrask.png, add-to-menu.sh
                      the menu entry, its icon, and the script that puts the
                      entry with this folder's path into the player's menu
  README.txt          the player's README (README.in with the version, the
                      system's libraries and the oldest C library it runs on)
  licenses/           the copyright file of each package a bundled file comes
                      from (Debian's), one per source package
  SHA256SUMS          of every file above

The run paths are DT_RPATH, not DT_RUNPATH: an RPATH is searched before
LD_LIBRARY_PATH, so the bundle's own libraries win over whatever a launcher
puts there (Steam starts the programs added to it with its runtime's folders
in LD_LIBRARY_PATH); libraries that are not in the bundle are still looked up
as the system looks them up.

The tar.gz is reproducible: entries in name order, every time stamp the epoch,
owner root, fixed permissions (0755 for folders and programs, 0644 for the
rest), gzip without name or time.
"""
import argparse
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import textwrap
from pathlib import Path

# The Qt plugins the tool loads, found by running it with LD_DEBUG=libs on X11
# (Xvfb) and on Wayland (weston), and why each is needed.
PLUGINS = {
    "platforms/libqxcb.so": "the X11 platform",
    "platforms/libqwayland-generic.so": "the Wayland platform",
    "wayland-shell-integration/libxdg-shell.so": "windows on Wayland (xdg-shell)",
    "wayland-graphics-integration-client/libqt-plugin-wayland-egl.so":
        "loaded by the Wayland platform at start to learn what the display offers",
    "wayland-decoration-client/libbradient.so":
        "title bars of the dialogs where the compositor draws none (GNOME)",
    "imageformats/libqjpeg.so": "the window's pictures",
    "imageformats/libqico.so": "the window's icon",
    "platforminputcontexts/libcomposeplatforminputcontextplugin.so":
        "dead keys and compose sequences in the folder dialog",
}

# What every Linux desktop has, taken from the system and never bundled, by
# soname, with the group the README names it in. The libraries these are
# built on come with them, so they are taken from the system too wherever the
# bundle needs them itself (zlib, libpng, zstd): a process holds one copy of
# a library, and the system's libraries need their own.
SYSTEM = [
    ("the C library", r"ld-linux-x86-64\.so\.2|lib(c|m|dl|pthread|rt)\.so\.\d+"),
    ("the C++ runtime", r"libstdc\+\+\.so\.6|libgcc_s\.so\.1"),
    ("the X11 client libraries",
     r"libX11(-xcb)?\.so\.\d+|libX(au|dmcp|ext|render|fixes|cursor|i|randr)\.so\.\d+"
     r"|libxcb(-(composite|damage|dpms|dri2|dri3|glx|present|randr|record|render|res"
     r"|screensaver|shape|shm|sync|xf86dri|xfixes|xinerama|xinput|xkb|xtest|xv|xvmc))?"
     r"\.so\.\d+"),
    ("the Wayland client libraries", r"libwayland-(client|cursor|egl)\.so\.\d+"),
    ("fontconfig and what it is built on",
     r"libfontconfig\.so\.1|libfreetype\.so\.6|libexpat\.so\.1|libz\.so\.1|libpng16\.so\.16"
     r"|libbrotli(dec|common)\.so\.1|libbz2\.so\.1\.0"),
    ("the GL and EGL loader (libglvnd)", r"lib(GL|EGL|GLX|OpenGL|GLdispatch)\.so\.\d+"),
    ("D-Bus and what it is built on", r"libdbus-1\.so\.3|libsystemd\.so\.0|libzstd\.so\.1"),
]

# The GCC release whose libstdc++ first has GLIBCXX_3.4.N.
GCC_OF_GLIBCXX = {28: "9", 29: "11", 30: "12", 31: "13", 32: "13.2", 33: "14"}

FOLDER_MODE, PROGRAM_MODE, FILE_MODE = 0o755, 0o755, 0o644


class BundleError(Exception):
    pass


def run(cmd):
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        raise BundleError(f"{' '.join(map(str, cmd))}: {result.stderr.strip()}")
    return result.stdout


def system_group(soname):
    for group, pattern in SYSTEM:
        if re.fullmatch(pattern, soname):
            return group
    return None


def needed(elf):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run(["readelf", "-dW", elf]))


def library_paths():
    """soname -> path, for the x86-64 libraries the dynamic linker's cache knows."""
    paths = {}
    for line in run(["ldconfig", "-p"]).splitlines():
        m = re.match(r"\s+(\S+) \((libc6,x86-64)[^)]*\) => (\S+)$", line)
        if m and m.group(1) not in paths:
            paths[m.group(1)] = m.group(3)
    return paths


def version_needs(elf):
    """{file: [version names]} from the ELF's version needs (readelf -V)."""
    needs, current = {}, None
    text = run(["readelf", "-VW", elf])
    section = text.split(".gnu.version_r", 1)
    if len(section) < 2:
        return needs
    for line in section[1].splitlines():
        m = re.search(r"File: (\S+)", line)
        if m:
            current = needs.setdefault(m.group(1), [])
            continue
        m = re.search(r"Name: (\S+)", line)
        if m and current is not None:
            current.append(m.group(1))
    return needs


def newest(versions, prefix):
    """The highest of the versions named PREFIX_x.y.z, as a tuple."""
    found = [tuple(int(p) for p in v[len(prefix):].split("."))
             for v in versions if re.fullmatch(re.escape(prefix) + r"[\d.]+", v)]
    return max(found) if found else None


def resolve(roots):
    """The libraries the roots need, walked through the bundled ones:
    (bundled {soname: path}, system {soname: group})."""
    paths = library_paths()
    bundled, system = {}, {}
    queue = list(roots)
    while queue:
        for soname in needed(queue.pop()):
            if soname in bundled or soname in system:
                continue
            group = system_group(soname)
            if group:
                system[soname] = group
                continue
            if soname not in paths:
                raise BundleError(f"{soname} is needed but not installed")
            bundled[soname] = os.path.realpath(paths[soname])
            queue.append(bundled[soname])
    return bundled, system


def packages_of(files):
    """{file: (binary package, source package)} from dpkg's database."""
    out = run(["dpkg", "-S", *files])
    owner = {}
    for line in out.splitlines():
        pkgs, path = line.split(": ", 1)
        owner[path] = pkgs.split(",")[0].strip()
    result = {}
    for f in files:
        pkg = owner.get(f)
        if not pkg:
            raise BundleError(f"no package holds {f}")
        source = run(["dpkg-query", "-W", "-f=${source:Package}", pkg]).strip()
        result[f] = (pkg.split(":")[0], source or pkg.split(":")[0])
    return result


def strip_and_set_rpath(elf, rpath):
    run(["strip", "--strip-unneeded", "--remove-section=.comment", elf])
    run(["patchelf", "--force-rpath", "--set-rpath", rpath, elf])


def lay_out(args):
    folder = Path(args.stage) / f"veltrask-{args.version}-linux-x86_64"
    if folder.exists():
        shutil.rmtree(folder)
    for sub in ("bin", "lib", "fonts", "licenses"):
        (folder / sub).mkdir(parents=True)

    plugin_dir = Path(args.plugins)
    roots = [args.tool, args.window] + [str(plugin_dir / p) for p in PLUGINS]
    for p in roots:
        if not Path(p).is_file():
            raise BundleError(f"{p} does not exist")
    bundled, system = resolve(roots)

    shutil.copyfile(args.tool, folder / "bin" / "veltrask")
    strip_and_set_rpath(folder / "bin" / "veltrask", "$ORIGIN/../lib")
    window_dir = Path(args.window_dir)
    if window_dir.is_absolute() or window_dir.parts[0] != "lib" or ".." in window_dir.parts:
        raise BundleError(f"--window-dir {window_dir}: not a folder under lib/")
    window = folder / window_dir / Path(args.window).name
    window.parent.mkdir(parents=True)
    shutil.copyfile(args.window, window)
    strip_and_set_rpath(window, "/".join(["$ORIGIN"] + [".."] * (len(window_dir.parts) - 1)))
    for soname, path in bundled.items():
        shutil.copyfile(path, folder / "lib" / soname)
        strip_and_set_rpath(folder / "lib" / soname, "$ORIGIN")
    for plugin in PLUGINS:
        target = folder / "plugins" / plugin
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(plugin_dir / plugin, target)
        strip_and_set_rpath(target, "$ORIGIN/../../lib")

    files = Path(args.files)
    shutil.copyfile(files / "veltrask", folder / "veltrask")
    shutil.copyfile(files / "add-to-menu.sh", folder / "add-to-menu.sh")
    shutil.copyfile(files / "qt.conf", folder / "bin" / "qt.conf")
    shutil.copyfile(files / "fonts.conf", folder / "fonts" / "fonts.conf")
    for font in ("tahoma.ttf", "tahomabd.ttf"):
        shutil.copyfile(Path(args.fonts) / font, folder / "fonts" / font)
    shutil.copyfile(args.desktop, folder / "veltrask.desktop")
    shutil.copyfile(args.icon, folder / "veltrask.png")

    # Licences: Debian's copyright file of each package, once per source package.
    copied = [str(plugin_dir / p) for p in PLUGINS] + list(bundled.values()) + [
        os.path.realpath(Path(args.fonts) / "tahoma.ttf")]
    owners = packages_of(copied)
    for binary, source in sorted(set(owners.values())):
        target = folder / "licenses" / f"{source}.txt"
        if not target.exists():
            shutil.copyfile(f"/usr/share/doc/{binary}/copyright", target)
    shutil.copyfile(args.copyright, folder / "licenses" / "veltrask.txt")

    # The oldest C library and C++ runtime the bundle runs on.
    versions = []
    for elf in [folder / "bin" / "veltrask", *sorted((folder / "lib").glob("*.so*")), window,
                *sorted((folder / "plugins").rglob("*.so"))]:
        for names in version_needs(elf).values():
            versions += names
    glibc = ".".join(map(str, newest(versions, "GLIBC_")))
    glibcxx = newest(versions, "GLIBCXX_")
    if glibcxx[:2] != (3, 4) or glibcxx[2] not in GCC_OF_GLIBCXX:
        raise BundleError(f"GLIBCXX_{'.'.join(map(str, glibcxx))}: which GCC is that?")
    gcc = GCC_OF_GLIBCXX[glibcxx[2]]
    glibcxx = ".".join(map(str, glibcxx))

    groups = {}
    for soname, group in system.items():
        groups.setdefault(group, []).append(soname)
    listing = []
    for group, _ in SYSTEM:
        if group in groups:
            listing.append(f"{group}: " + ", ".join(sorted(groups[group], key=str.lower)))
    readme = Path(args.readme).read_text()
    readme = (readme.replace("@PROJECT_VERSION@", args.version)
              .replace("@GLIBC_VERSION@", glibc).replace("@GLIBCXX_VERSION@", glibcxx)
              .replace("@GCC_VERSION@", gcc)
              .replace("@SYSTEM_LIBRARIES@", wrap_list(listing)))
    if re.search(r"@[A-Z_]+@", readme):
        raise BundleError("README: a placeholder was left unfilled")
    (folder / "README.txt").write_text(readme)

    # Sums of every file, for the player to check the unpacked folder.
    entries = sorted(p for p in folder.rglob("*") if p.is_file())
    sums = "".join(f"{hashlib.sha256(p.read_bytes()).hexdigest()}  {p.relative_to(folder)}\n"
                   for p in entries)
    (folder / "SHA256SUMS").write_text(sums)
    for p in [folder, *folder.rglob("*")]:
        p.chmod(mode_of(folder, p))
    return folder, bundled, system


def wrap_list(items, width=78):
    """Each item as " - item", wrapped at WIDTH under its first word, never
    inside a soname."""
    return "\n".join(textwrap.fill(item, width, initial_indent=" - ", subsequent_indent="   ",
                                   break_on_hyphens=False, break_long_words=False)
                     for item in items)


def mode_of(folder, path):
    if path.is_dir():
        return FOLDER_MODE
    rel = path.relative_to(folder).as_posix()
    return PROGRAM_MODE if rel in ("veltrask", "add-to-menu.sh", "bin/veltrask") else FILE_MODE


def write_tar(folder, out, epoch):
    """folder as the one top folder of a reproducible tar.gz."""
    base = folder.parent
    members = [folder, *sorted(folder.rglob("*"), key=lambda p: p.relative_to(base).as_posix())]
    tmp = Path(str(out) + ".tmp")
    with open(tmp, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz:
            with tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
                for path in members:
                    info = tar.gettarinfo(str(path), path.relative_to(base).as_posix())
                    info.mtime = epoch
                    info.uid = info.gid = 0
                    info.uname = info.gname = "root"
                    info.mode = mode_of(folder, path)
                    if path.is_file():
                        with open(path, "rb") as f:
                            tar.addfile(info, f)
                    else:
                        tar.addfile(info)
    os.replace(tmp, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("tool", "window", "window-dir", "version", "files", "readme", "desktop", "icon", "fonts", "copyright",
                 "plugins", "stage"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--out", help="the tar.gz to write (none: only the folder)")
    parser.add_argument("--epoch", type=int, default=0, help="every time stamp in the tar.gz")
    args = parser.parse_args()
    try:
        folder, bundled, system = lay_out(args)
        if args.out:
            write_tar(folder, args.out, args.epoch)
    except BundleError as e:
        print(f"make_bundle.py: {e}", file=sys.stderr)
        return 1
    size = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file())
    print(f"{folder}: {len(bundled)} libraries and {len(PLUGINS)} plugins bundled, "
          f"{len(system)} libraries from the system, {size / 2**20:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
