#!/bin/bash
# The Linux package as a player gets it: lintian on the .deb, then the package
# installed on this machine with apt, its files checked with the desktop's own
# validators, the installed veltrask started on a virtual display, its window
# and icon looked for, and the package removed again.
#   tests/release/package_test.sh DEB
#
# Needs root. The machine is left as it was, also when a check fails or the
# test is interrupted: only this package (and whatever apt brought in for it in
# the same transaction) is installed and then purged; a veltrask package that
# was installed before is left alone and the test stops. Runs on one machine
# are serialised by a lock.
set -euo pipefail
deb=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -nE 's/^project\(veltrask VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "-- lintian $(basename "$deb")"
lintian_out=$(lintian -I "$deb" 2>/dev/null) || true
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -qE '^[EW]: ' <<<"$lintian_out"; then fail "lintian reports errors or warnings"; fi

exec 9>/var/lock/veltrask-package-test.lock
flock -w 600 9

if dpkg-query -W -f='${Status}' veltrask 2>/dev/null | grep -q "ok installed"; then
  echo "FAIL: a veltrask package is installed already; remove it first (dpkg -P veltrask)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/veltrask-package.XXXXXX)
apt_options=(-y -q -o DPkg::Lock::Timeout=300)
# What apt would install with it: the package, and any dependency this machine lacks.
brought=$(apt-get install -s "${apt_options[@]}" "$deb" 2>/dev/null | sed -nE 's/^Inst ([^ ]+) .*/\1/p')
app_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" $brought >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted by a signal" >&2; exit 1' INT TERM HUP

echo "-- apt-get install $(basename "$deb") (brings: $(echo $brought))"
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; exit 1; }
[ "$(dpkg-query -W -f='${Version}' veltrask)" = "$version" ] || fail "installed version is not $version"

# The files, each where the desktop looks for it.
expected=(
  /usr/bin/veltrask
  /usr/lib/x86_64-linux-gnu/veltrask/libveltrask_window.so
  /usr/share/applications/veltrask.desktop
  /usr/share/icons/hicolor/48x48/apps/veltrask.png
  /usr/share/icons/hicolor/64x64/apps/veltrask.png
  /usr/share/icons/hicolor/128x128/apps/veltrask.png
  /usr/share/icons/hicolor/256x256/apps/veltrask.png
  /usr/share/metainfo/example.veltrask.veltrask.metainfo.xml
  /usr/share/man/man1/veltrask.1.gz
  /usr/share/doc/veltrask/copyright
  /usr/share/doc/veltrask/changelog.gz
)
listed=$(dpkg -L veltrask | while read -r p; do [ -d "$p" ] || echo "$p"; done | sort)
[ "$listed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the package holds other files than expected:"$'\n'"$listed"
for size in 48 64 128 256; do
  got=$(identify -format '%wx%h' "/usr/share/icons/hicolor/${size}x${size}/apps/veltrask.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done

echo "-- desktop-file-validate"
desktop-file-validate /usr/share/applications/veltrask.desktop || fail "desktop-file-validate"
grep -qx 'Categories=Game;Utility;' /usr/share/applications/veltrask.desktop || fail "Categories"
grep -qx 'Icon=veltrask' /usr/share/applications/veltrask.desktop || fail "Icon"
echo "-- appstreamcli validate --no-net"
appstreamcli validate --no-net /usr/share/metainfo/example.veltrask.veltrask.metainfo.xml ||
  fail "appstreamcli validate"
grep -q "<release version=\"$version\"" /usr/share/metainfo/example.veltrask.veltrask.metainfo.xml ||
  fail "the AppStream file does not name release $version"
zcat /usr/share/man/man1/veltrask.1.gz | grep -q '^\.TH VELTRASK 1 .*"Veltrask '"$version"'"' ||
  fail "the manual page does not carry version $version"

echo "-- the installed veltrask on a virtual display"
# ./test's display when there is one, else an Xvfb of its own, whose output
# is kept for a display that does not answer.
if [ -z "${DISPLAY:-}" ]; then
  fifo="$work/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display <"$fifo" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; exit 1; }
  export DISPLAY=":$display"
fi
xdpyinfo >/dev/null 2>&1 ||
  { cat "$work/xvfb.log" >&2 2>/dev/null; fail "the display $DISPLAY does not answer"; exit 1; }
# A home of its own and an empty Wine prefix: the window reads nothing of this machine's.
mkdir -p "$work/home" "$work/prefix"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" WINEPREFIX="$work/prefix" \
  QT_QPA_PLATFORM=xcb veltrask >"$work/veltrask.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --classname '^veltrask$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$work/veltrask.log" >&2
  fail "no veltrask window appeared"
else
  class=$(xprop -id "$window" WM_CLASS)
  title=$(xprop -id "$window" _NET_WM_NAME)
  icon=$(xprop -id "$window" _NET_WM_ICON | sed -n 1,3p)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  echo "window $window: $class; $title; $geometry; $(grep -o 'Icon ([0-9]* x [0-9]*)' <<<"$icon" | head -1)"
  [ "$class" = 'WM_CLASS(STRING) = "veltrask", "veltrask"' ] || fail "WM_CLASS: $class"
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Veltrask"' ] || fail "title: $title"
  [ "$geometry" = "464x525" ] || fail "the window is $geometry, not the background's 464x525"
  grep -q 'Icon (56 x 56)' <<<"$icon" || fail "the window has no 56 x 56 icon: $icon"
  [ -n "${VELTRASK_SCREENSHOT:-}" ] && import -window root "$VELTRASK_SCREENSHOT"
fi
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "-- removing the package"
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" $brought >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get purge"; }
brought=""
if dpkg-query -W -f='${Status}' veltrask 2>/dev/null | grep -q "ok installed"; then
  fail "veltrask is still installed"
fi
[ ! -e /usr/bin/veltrask ] || fail "/usr/bin/veltrask is still there"

[ $status = 0 ] && echo "package: installed, its window appeared with its icon, removed"
exit $status
