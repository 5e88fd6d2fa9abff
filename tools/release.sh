#!/bin/bash
# Builds what players download, into build/release/:
#   veltrask-<version>-windows-x86.zip   veltrask.exe, README.txt, SHA256SUMS
#   veltrask_<version>_amd64.deb         the Linux tool with its menu entry
#   veltrask-<version>-linux-x86_64.tar.gz
#                                        the Linux tool in one folder with the Qt
#                                        it needs, for every distribution
#   SHA256SUMS                           of the three
# from the sources in this folder. Every date in them is SOURCE_DATE_EPOCH, else the
# last commit's time. Each half is one CMake workflow (the Linux one makes the
# .deb and the tar.gz):
#   cmake --workflow --preset release-windows
#   cmake --workflow --preset release-linux
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
setup_packages

out=build/release
mkdir -p "$out"
rm -f "$out"/veltrask-*-windows-x86.zip "$out"/veltrask_*_amd64.deb \
  "$out"/veltrask-*-linux-x86_64.tar.gz "$out"/SHA256SUMS
echo "== release: Windows"
cmake --workflow --preset release-windows
echo "== release: Linux"
cmake --workflow --preset release-linux
(cd "$out" && sha256sum veltrask-*-windows-x86.zip veltrask_*_amd64.deb \
  veltrask-*-linux-x86_64.tar.gz > SHA256SUMS)
echo "== release: in $out"
cat "$out/SHA256SUMS"
