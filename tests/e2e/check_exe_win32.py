#!/usr/bin/python3
"""Checks what veltrask.exe carries besides its code, read from the PE file.

  check_exe_win32.py VELTRASK_EXE ASSETS_DIR OBJDUMP

- it imports only DLLs that come with Windows;
- icon group 1 holds exactly one image, numbered 30001, the image of veltrask.ico;
- the version record: numbers, flags and every string of the one string table;
- the manifest asks for common controls 6 and the player's own rights
  (asInvoker), and declares per-monitor DPI awareness;
- the window's pictures are there as RCDATA, byte for byte the artwork files.
"""
import re
import struct
import subprocess
import sys
from pathlib import Path

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24

SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "gdiplus.dll", "kernel32.dll",
               "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
               "uxtheme.dll"}


EXPECTED_STRINGS = {
    "CompanyName": "Veltrask",
    "ProductName": "Veltrask",
    "FileVersion": "1.00",
    "ProductVersion": "1.00",
    "FileDescription": "http://www.veltrask.example/",
    "InternalName": "veltrask",
    "OriginalFilename": "veltrask.exe",
}


class Resources:
    """The resource tree of a PE file: {type: {name: bytes}} (first language)."""

    def __init__(self, data):
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.data = data
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, rawsize), rawptr))
        self.base = self.offset(rsrc_rva)
        self.tree = {}
        for type_id, type_dir in self.entries(0):
            self.tree[type_id] = {}
            for name, name_dir in self.entries(type_dir):
                _, lang_entry = self.entries(name_dir)[0]
                rva, size = struct.unpack_from("<II", data, self.base + lang_entry)
                self.tree[type_id][name] = data[self.offset(rva):self.offset(rva) + size]

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("address outside every section")

    def entries(self, directory):
        at = self.base + directory
        named, numbered = struct.unpack_from("<HH", self.data, at + 12)
        result = []
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
            if name & 0x80000000:
                p = self.base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, p)[0]
                name = self.data[p + 2:p + 2 + 2 * length].decode("utf-16-le")
            result.append((name, target & 0x7FFFFFFF))
        return result


def version_strings(block):
    """The StringFileInfo tables of a VS_VERSIONINFO: {table: {key: value}}."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end_key = block.index(b"\0\0", at + 6)
        while (end_key - (at + 6)) % 2:
            end_key = block.index(b"\0\0", end_key + 1)
        key = block[at + 6:end_key].decode("utf-16-le")
        value = (end_key + 2 + 3) & ~3
        return length, value_length, kind, key, value

    def children(at, length, start):
        p = (start + 3) & ~3
        while p < at + length:
            child_length = struct.unpack_from("<H", block, p)[0]
            if child_length == 0:
                break
            yield p
            p = (p + child_length + 3) & ~3

    length, value_length, _, key, value = node(0)
    assert key == "VS_VERSION_INFO", key
    fixed = struct.unpack_from("<13I", block, value)
    tables, translation = {}, None
    for child in children(0, length, value + value_length):
        c_length, _, _, c_key, c_value = node(child)
        for table in children(child, c_length, c_value):
            t_length, t_value_length, _, t_key, t_value = node(table)
            if c_key == "VarFileInfo":
                translation = struct.unpack_from("<HH", block, t_value)
                continue
            tables[t_key] = {}
            for string in children(table, t_length, t_value):
                _, s_value_length, _, s_key, s_value = node(string)
                text = block[s_value:s_value + 2 * s_value_length].decode("utf-16-le")
                tables[t_key][s_key] = text.rstrip("\0")
    return fixed, tables, translation


def main():
    # The pictures, as assets/pictures.cmake lists them.
    exe, assets, objdump, pictures = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], sys.argv[4:]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    imports = subprocess.run([objdump, "-p", str(exe)], capture_output=True, text=True,
                             check=True).stdout
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", imports)}
    check(dlls and dlls <= SYSTEM_DLLS, f"imports DLLs that Windows lacks: {dlls - SYSTEM_DLLS}")

    res = Resources(exe.read_bytes())

    groups = res.tree.get(RT_GROUP_ICON, {})
    icons = res.tree.get(RT_ICON, {})
    check(list(groups) == [1], f"icon groups {list(groups)}, expected [1]")
    if 1 in groups:
        reserved, kind, count = struct.unpack_from("<HHH", groups[1], 0)
        check((reserved, kind, count) == (0, 1, 1), f"icon group header {reserved, kind, count}")
        entry = struct.unpack_from("<BBBBHHIH", groups[1], 6)
        check(entry[-1] == 30001, f"icon group 1 refers to image {entry[-1]}, expected 30001")
        ico = (assets / "veltrask.ico").read_bytes()
        size, offset = struct.unpack_from("<II", ico, 14)
        check(groups[1][6:18] == ico[6:18], "icon group entry differs from the .ico's")
        check(icons.get(30001) == ico[offset:offset + size], "image 30001 differs from the .ico's")
    check(list(icons) == [30001], f"icon images {list(icons)}, expected [30001]")

    versions = res.tree.get(RT_VERSION, {})
    check(list(versions) == [1], f"version records {list(versions)}")
    if 1 in versions:
        fixed, tables, translation = version_strings(versions[1])
        signature, _, file_ms, file_ls, product_ms, product_ls, mask, flags, os_, kind = fixed[:10]
        check(signature == 0xFEEF04BD, "no VS_FIXEDFILEINFO")
        check((file_ms, file_ls, product_ms, product_ls) == (0x10000, 0, 0x10000, 0),
              "FILEVERSION/PRODUCTVERSION are not 1,0,0,0")
        check((mask, flags, os_, kind) == (0x3F, 0, 4, 1),
              f"FILEFLAGSMASK/FILEFLAGS/FILEOS/FILETYPE {mask:#x} {flags} {os_:#x} {kind}")
        check(list(tables) == ["040904B0"], f"string tables {list(tables)}")
        check(tables.get("040904B0") == EXPECTED_STRINGS,
              f"version strings {tables.get('040904B0')}")
        check(translation == (0x409, 1200), f"translation {translation}")

    manifest = res.tree.get(RT_MANIFEST, {}).get(1, b"").decode("utf-8", "replace")
    check("Microsoft.Windows.Common-Controls" in manifest and 'version="6.0.0.0"' in manifest,
          "the manifest does not ask for common controls 6")
    # asInvoker: the player's own rights at start. The statement itself turns
    # the VirtualStore's redirection of refused writes off.
    levels = re.findall(r'<requestedExecutionLevel\s+level="(\w+)"', manifest)
    check(levels == ["asInvoker"], f"execution levels {levels}, expected ['asInvoker']")
    # Per-monitor aware, as each Windows version reads it: the window zooms
    # itself, and no Windows stretches a bitmap of it.
    check(re.search(r"<dpiAwareness[^>]*>\s*PerMonitorV2, PerMonitor\s*</dpiAwareness>", manifest)
          and re.search(r"<dpiAware[^>]*>\s*true/pm\s*</dpiAware>", manifest),
          "the manifest does not declare per-monitor DPI awareness")
    check(manifest.count("<supportedOS") == 5, "the manifest lacks the supportedOS entries")

    rcdata = res.tree.get(RT_RCDATA, {})
    for name in pictures:
        data = rcdata.get(name.upper())
        check(data == (assets / f"{name}.jpg").read_bytes(), f"picture {name} missing or altered")
    check(sorted(rcdata) == sorted(n.upper() for n in pictures),
          f"the exe's pictures {sorted(rcdata)} are not the list's")
    # The artwork script draws exactly the listed pictures.
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "assets"))
    import draw_assets
    drawn = sorted(Path(n).stem for n in draw_assets.DRAWINGS)
    check(drawn == sorted(pictures), f"draw_assets.py draws {drawn}, the list is {sorted(pictures)}")

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"{exe.name}: imports {sorted(dlls)}; icon 1 -> 30001; version record, manifest "
              f"and {len(pictures)} pictures as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
