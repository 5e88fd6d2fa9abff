#!/bin/bash
# The Windows download is reproducible: two clones of the committed sources, in
# folders of different names and depths, built one after the other with a
# different time zone, locale, umask and number of jobs, give the same bytes
# for veltrask.exe and for the zip. Uncommitted changes are not part of it.
#   tests/release/reproducible_test.sh [REPOSITORY]   (default: this one)
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
head=$(git -C "$repo" rev-parse HEAD)
version=$(sed -nE 's/^project\(veltrask VERSION ([0-9.]+).*/\1/p' "$repo/CMakeLists.txt")
zip_name=veltrask-$version-windows-x86.zip

work=$(mktemp -d /tmp/veltrask-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT

# build FOLDER TZ LOCALE UMASK JOBS: a clone of HEAD in FOLDER, and its Windows release.
build() {
  local src=$1
  git clone -q --no-checkout "$repo" "$src"
  git -C "$src" checkout -q --detach "$head"
  (
    cd "$src"
    unset SOURCE_DATE_EPOCH
    export TZ=$2 LC_ALL=$3
    umask "$4"
    cmake --preset release-windows >/dev/null
    cmake --build --preset release-windows -j "$5" >/dev/null
  )
}

build "$work/a" UTC C 022 8
sleep 2  # a later second for every file and the link
build "$work/deeper/folder/for/b-$RANDOM" XYZ-9 C.UTF-8 077 3
b=$(echo "$work"/deeper/folder/for/b-*)

status=0
for f in build/release/windows/veltrask.exe "build/release/$zip_name"; do
  sum_a=$(sha256sum <"$work/a/$f" | cut -d' ' -f1)
  sum_b=$(sha256sum <"$b/$f" | cut -d' ' -f1)
  echo "$(basename "$f"): $sum_a (first folder), $sum_b (second folder)"
  if ! cmp "$work/a/$f" "$b/$f"; then
    echo "FAIL: $(basename "$f") differs between the two builds" >&2
    status=1
  fi
done

# What the zip holds: the exe as built, the players' README, and sums that check.
unzipped="$work/unzipped"
mkdir "$unzipped"
(cd "$unzipped" && unzip -q "$work/a/build/release/$zip_name")
listing=$(unzip -Z1 "$work/a/build/release/$zip_name" | tr '\n' ' ')
if [ "$listing" != "veltrask.exe README.txt SHA256SUMS " ]; then
  echo "FAIL: the zip holds: $listing" >&2; status=1
fi
cmp "$unzipped/veltrask.exe" "$work/a/build/release/windows/veltrask.exe" || status=1
(cd "$unzipped" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: SHA256SUMS" >&2; status=1; }
grep -q "^Veltrask $version"$'\r'"$" "$unzipped/README.txt" ||
  { echo "FAIL: README.txt does not start with the version in CRLF lines" >&2; status=1; }
# One version everywhere: the zip's name, the exe's version record (numbers and text).
/usr/bin/python3 - "$unzipped/veltrask.exe" "$version" "$repo/tests/e2e" <<'PY' || status=1
import sys
from pathlib import Path
sys.path.insert(0, sys.argv[3])
from check_exe_win32 import RT_VERSION, Resources, version_strings

exe, version = Path(sys.argv[1]), sys.argv[2]
major, minor, patch = (int(part) for part in version.split("."))
fixed, tables, _ = version_strings(next(iter(Resources(exe.read_bytes()).tree[RT_VERSION].values())))
numbers = (major << 16 | minor, patch << 16)
text = f"{major}.{minor:02d}"
found = {"file": fixed[2:4], "product": fixed[4:6]}
strings = {key: table[key] for table in tables.values() for key in ("FileVersion", "ProductVersion")}
if any(n != numbers for n in found.values()) or set(strings.values()) != {text}:
    sys.exit(f"FAIL: the version record says {found} {strings}, the zip's name {version}")
PY
# Entry times are the last commit's (zip times: UTC, two-second steps).
commit_time=$(git -C "$repo" log -1 --format=%ct "$head")
expected=$(TZ=UTC date -d "@$((commit_time / 2 * 2))" +%Y%m%d.%H%M%S)
while read -r stamp name; do
  [ "$stamp" = "$expected" ] || { echo "FAIL: $name dated $stamp, not $expected" >&2; status=1; }
done < <(TZ=UTC zipinfo -T "$work/a/build/release/$zip_name" | awk '/^-/ {print $(NF-1), $NF}')

[ $status = 0 ] && echo "reproducible: exe and zip are the same bytes from both folders"
exit $status
