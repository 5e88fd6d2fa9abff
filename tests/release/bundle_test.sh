#!/bin/bash
# The self-contained Linux download as a player on another distribution gets
# it. A minimal Debian 13 "trixie" system (debootstrap --variant=minbase, a
# release after this machine's) with only what every Linux desktop has: the C
# library, the X11 and Wayland client libraries, fontconfig, the GL and EGL
# loader, D-Bus, and no Qt at all (checked). There the player (uid 1000)
# unpacks the tar.gz into a folder with a space in its path and runs it,
# through chroot in a mount namespace of its own (/proc, /dev, the X socket
# folder and a Wayland runtime folder are bound in; the mounts go away with
# the namespace, whatever ends the test):
#   - every library of the bundle's tool and plugins is found, Qt's and the
#     others the bundle brings within the bundle (ldd); SHA256SUMS checks;
#   - --version, and --apply and --restore on a fixture game folder, with no
#     display: every scene file and backup checked;
#   - the window on this machine's virtual display ($DISPLAY, else an Xvfb of
#     its own): title, class, size and icon; no Qt library or plugin, nor any
#     library the bundle brings, mapped from outside the bundle
#     (/proc/PID/maps); the labels drawn with the bundle's Tahoma: those are
#     the only font files mapped, and the labels' ink lies where it does in
#     the .deb build's window (labels_match.py);
#   - the window on Wayland (a headless weston): the Wayland platform and
#     shell from the bundle, a 464 x 525 surface titled Veltrask, the keyboard
#     set up;
#   - add-to-menu.sh, from the folder at that path and at one with quotes, a
#     dollar, a percent sign and a backslash in it: the menu entry validates
#     and its Exec line starts the tool.
#   - The Qt plugins mapped in the two windows are the bundle's plugins, but
#     for the title-bar decorations, which only dialogs on Wayland load.
# On this machine, which has the system's Qt 6: the bundle's libraries found
# within the bundle with LD_LIBRARY_PATH naming the system's library folder
# (as Steam's runtime sets it for the programs added to Steam), and its
# window, with QT_PLUGIN_PATH naming the system's plugins too, mapping no Qt
# but the bundle's.
# Each of those checks is shown to catch its fault: a copy of the bundle
# without bin/qt.conf, one whose tool and window have no run path, and one without
# fonts/tahoma.ttf must each fail the check named.
#
#   tests/release/bundle_test.sh TARBALL REFERENCE_TOOL
# REFERENCE_TOOL: the .deb build's tool (build/release/linux/veltrask), whose
# window the labels are compared with. Needs root. The Debian 13 system is
# kept in build/trixie/ for the next run, and made again when its package
# list changes; a new clone (and so CI) makes it afresh, in about 40 s.
set -Eeuo pipefail
# A command that stops the test says so (with -E, in functions and subshells too).
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND ended with status $?" >&2' ERR
tarball=$(readlink -f "$1")
reference_tool=$(readlink -f "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -nE 's/^project\(veltrask VERSION ([0-9.]+).*/\1/p' "$repo/CMakeLists.txt")
IFS=. read -r major minor _ <<<"$version"
version_text="Veltrask $major.$(printf %02d "$minor")"
folder_name=$(basename "$tarball" .tar.gz)
started=$SECONDS

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# ---- the Debian 13 system ---------------------------------------------------

suite=trixie
mirror=${VELTRASK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What every desktop has, and nothing more: minbase brings the C library and
# the C++ runtime; xkb-data is the keyboard descriptions every desktop's X
# server or compositor reads.
desktop=(
  libx11-6 libx11-xcb1 libxcb1 libxcb-randr0 libxcb-render0 libxcb-shape0 libxcb-shm0
  libxcb-sync1 libxcb-xfixes0 libxcb-xkb1 libxext6 libxrender1 libxcursor1 libxfixes3
  libwayland-client0 libwayland-cursor0 libwayland-egl1
  fontconfig libgl1 libegl1 libopengl0 libglx0 libdbus-1-3 xkb-data
)
base=$repo/build/trixie
root=$base/root
stamp="$suite minbase ${desktop[*]}; player 1000"
mkdir -p "$base"
exec 8>"$base/lock"
flock -w 900 8

mounted_under() { findmnt -rn -o TARGET | grep -F "$1/" || true; }
if [ "$(cat "$root/etc/veltrask-test-system" 2>/dev/null)" != "$stamp" ]; then
  for dir in "$root" "$root.new"; do
    if [ -n "$(mounted_under "$dir")" ]; then
      echo "FAIL: something is mounted in $dir; unmount it first" >&2
      exit 1
    fi
  done
  rm -rf "$root" "$root.new"
  echo "-- debootstrap --variant=minbase $suite (into $root)"
  t=$SECONDS
  # In a mount namespace of its own, like every run here: the /proc and /sys
  # that debootstrap mounts in the new system end with it, however it ends.
  # A second try after a failed one: a download cut off on the way is not
  # the bundle's fault.
  for try in 1 2; do
    unshare --mount --propagation private -- debootstrap --variant=minbase --include="$(IFS=,; echo "${desktop[*]}")" \
      "$suite" "$root.new" "$mirror" >"$base/debootstrap.log" 2>&1 && break
    tail -20 "$base/debootstrap.log" >&2
    if [ $try = 2 ] || [ -n "$(mounted_under "$root.new")" ]; then
      echo "FAIL: debootstrap" >&2
      exit 1
    fi
    echo "   debootstrap failed; once more" >&2
    rm -rf "$root.new"
  done
  chroot "$root.new" useradd -m -u 1000 -s /bin/sh player
  echo "$stamp" >"$root.new/etc/veltrask-test-system"
  mv "$root.new" "$root"
  echo "   made in $((SECONDS - t)) s"
else
  echo "-- the Debian 13 system in $root (kept from an earlier run)"
fi

# The player's home, fresh for each run.
home=$root/home/player
rm -rf "$home"
mkdir -p "$home/Downloads" "$root/tmp/.X11-unix" "$root/run/user/1000"
chown -R 1000:1000 "$home"
chmod 700 "$home"

work=$(mktemp -d /tmp/veltrask-bundle.XXXXXX)
chmod 711 "$work"  # the player's weston reaches its runtime folder in it
runtime=$work/runtime  # the player's XDG_RUNTIME_DIR, bound to /run/user/1000
mkdir -m 700 "$runtime"
chown 1000:1000 "$runtime"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Any program still running in the Debian 13 system was started here.
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  # Nothing is mounted outside the namespaces, which are gone with their
  # processes; should a mount have leaked, it is taken away here.
  local target
  mounted_under "$root" | sort -r | while read -r target; do
    umount -l "$(printf '%b' "$target")" || true  # findmnt -r writes a space as \x20
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted by a signal" >&2; exit 1' INT TERM HUP
if [ -z "${DISPLAY:-}" ]; then
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 display <"$work/display" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
fi

# in_system [VAR=VALUE...] COMMAND...: COMMAND as the player in the Debian 13
# system, with only the environment given (and HOME, PATH, LANG,
# XDG_RUNTIME_DIR). The array runs it exec after exec, so that a program
# started with "${in_system[@]}" ... & has the id $! (a function run with &
# would be a subshell of its own, with the program its child).
in_system=(unshare --mount --propagation private -- /bin/sh -c '
    root=$1 runtime=$2; shift 2
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" &&
      mount --bind "$runtime" "$root/run/user/1000" || exit 125
    exec chroot --userspec=1000:1000 "$root" /usr/bin/env -i "$@"'
  sh "$root" "$runtime" HOME=/home/player PATH=/usr/bin:/bin LANG=C.UTF-8
  XDG_RUNTIME_DIR=/run/user/1000)
in_system() { "${in_system[@]}" "$@"; }

echo "-- the system has no Qt"
qt_files=$(find "$root" -path "$home" -prune -o \( -name 'libQt*' -o -name 'qt6' -o -name 'qt5' \
  -o -name 'libicu*' \) -print)
[ -z "$qt_files" ] || fail "the Debian 13 system holds Qt or ICU files:"$'\n'"$qt_files"
qt_packages=$(chroot "$root" dpkg-query -W -f='${Package}\n' | grep -E 'qt|^libicu' || true)
[ -z "$qt_packages" ] || fail "the Debian 13 system has Qt or ICU packages: $qt_packages"

echo "-- unpacked by the player in \"Veltrask Tools\""
cp "$tarball" "$home/Downloads/"
chown 1000:1000 "$home/Downloads/$(basename "$tarball")"
mkdir "$home/Veltrask Tools"
chown 1000:1000 "$home/Veltrask Tools"
in_system tar -xzf "/home/player/Downloads/$(basename "$tarball")" -C "/home/player/Veltrask Tools"
inside="/home/player/Veltrask Tools/$folder_name"  # the folder, in the system
bundle=$root$inside                               # and on this machine
[ -x "$bundle/veltrask" ] || { fail "no launcher $inside/veltrask in the tar.gz"; exit 1; }
in_system /bin/sh -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' sh "$inside" ||
  fail "SHA256SUMS does not check in the unpacked folder"

# ---- the checks, each on a given copy of the bundle -------------------------

# The bundle's ELF files, relative to its folder.
elf_files() {
  (cd "$1" && find bin lib plugins -type f \( -name '*.so*' -o -path bin/veltrask \) | sort)
}

# check_ldd WHERE DIR: every library that the bundle's programs and plugins
# need is found, and the bundle's own libraries within the bundle. WHERE:
# "system" (DIR as the Debian 13 system sees it) or "host" (this machine,
# with LD_LIBRARY_PATH naming the system's library folder, where Qt 6 is).
check_ldd() {
  local where=$1 dir=$2 host_dir=$1 out
  [ "$where" = system ] && host_dir=$root$dir || host_dir=$dir
  local list
  list=$(elf_files "$host_dir")
  local script='cd "$1" && shift && for f; do echo "== $f"; ldd "$f" || echo "ldd failed"; done'
  if [ "$where" = system ]; then
    # shellcheck disable=SC2086
    out=$(in_system /bin/sh -c "$script" sh "$dir" $list 2>&1)
  else
    # shellcheck disable=SC2086
    out=$(LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu /bin/sh -c "$script" sh "$dir" $list 2>&1)
  fi
  local missing outside
  missing=$(grep -E 'not found|ldd failed' <<<"$out" || true)
  [ -z "$missing" ] || fail "$where: libraries not found:"$'\n'"$missing"
  # "libQt6Core.so.6 => /path/libQt6Core.so.6 (0x...)": a soname the bundle
  # holds, resolved elsewhere.
  outside=$(awk '/^== / { file = $2 } $2 == "=>" && $3 ~ /^\// {
      path = substr($0, index($0, "=> ") + 3); sub(/ \(0x[0-9a-f]+\)$/, "", path)
      print file "|" $1 "|" path }' <<<"$out" |
    while IFS='|' read -r file soname path; do
      path=$(realpath -m -s "$path")  # plugins/x/../../lib/... as lib/...
      [ -e "$host_dir/lib/$soname" ] && [ "${path#"$dir/lib/"}" = "$path" ] &&
        echo "$file: $soname => $path"
    done || true)
  [ -z "$outside" ] || fail "$where: libraries the bundle holds found elsewhere:"$'\n'"$outside"
}

# mapped_files PID: the files the process has mapped, one a line.
mapped_files() {
  sed -nE 's|^([^ ]+ +){5}(/.*)$|\2|p' "/proc/$1/maps" | sed 's/ (deleted)$//' | sort -u
}

# check_maps PID DIR WHAT: the process (its files seen from this machine, the
# bundle at DIR) maps no Qt library or plugin from outside the bundle, nor
# any library of another name the bundle holds; with WHAT "fonts", the only
# font files it maps are the bundle's two Tahomas. The plugins it maps are
# added to $work/plugins.
check_maps() {
  local pid=$1 dir=$2 what=${3:-}
  local files outside qt held fonts
  files=$(mapped_files "$pid")
  outside=$(grep -vF "$dir/" <<<"$files" || true)
  qt=$(grep -E 'libQt|/qt[56]/|/plugins/' <<<"$outside" || true)
  [ -z "$qt" ] || fail "Qt mapped from outside the bundle:"$'\n'"$qt"
  held=$(while IFS= read -r path; do
           name=$(basename "$path")
           while [ -n "$name" ] && [ ! -e "$dir/lib/$name" ]; do
             case "$name" in *.so.*) name=${name%.*} ;; *) name="" ;; esac
           done
           [ -n "$name" ] && echo "$path (the bundle holds lib/$name)"
         done <<<"$outside" || true)
  [ -z "$held" ] || fail "libraries the bundle holds mapped from the system:"$'\n'"$held"
  grep -F "$dir/plugins/" <<<"$files" | sed "s|^$dir/||" >>"$work/plugins" || true
  if [ "$what" = fonts ]; then
    fonts=$({ grep -iE '\.(ttf|otf|ttc|pfb|pcf(\.gz)?)$' <<<"$files" || true; } |
      sed "s|^$dir/||" | sort | tr '\n' ' ')
    [ "$fonts" = "fonts/tahoma.ttf fonts/tahomabd.ttf " ] ||
      fail "the window's font files are not the bundle's Tahoma and Tahoma Bold: $fonts"
  fi
}

# wait_window PID: the id of its visible veltrask window, or nothing.
wait_window() {
  local pid=$1 window="" _
  for _ in $(seq 150); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --classname '^veltrask$' \
      2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

# check_window WINDOW NAME: title, class, size, icon; its picture in
# $work/NAME.png.
check_window() {
  local window=$1 name=$2 class title icon geometry
  class=$(xprop -id "$window" WM_CLASS)
  title=$(xprop -id "$window" _NET_WM_NAME)
  icon=$(xprop -id "$window" _NET_WM_ICON | sed -n 1,3p)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  echo "   window $window: $class; $title; $geometry;" \
    "$(grep -o 'Icon ([0-9]* x [0-9]*)' <<<"$icon" | head -1)"
  [ "$class" = 'WM_CLASS(STRING) = "veltrask", "veltrask"' ] || fail "WM_CLASS: $class"
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Veltrask"' ] || fail "title: $title"
  [ "$geometry" = "464x525" ] || fail "the window is $geometry, not the background's 464x525"
  grep -q 'Icon (56 x 56)' <<<"$icon" || fail "the window has no 56 x 56 icon: $icon"
  screenshot "$window" "$work/$name.png" || fail "the window's picture did not settle"
}

# screenshot WINDOW PNG: the window's picture once it has been painted: two
# pictures in a row alike, and not of one colour (a window is mapped before
# its first paint ends).
screenshot() {
  local window=$1 png=$2 last="" now _
  for _ in $(seq 50); do
    import -window "$window" "$png" 2>/dev/null || return 1
    now=$(convert "$png" rgb:- | md5sum)
    if [ "$now" = "$last" ] && [ "$(convert "$png" -format '%k' info:)" -gt 1 ]; then
      return 0
    fi
    last=$now
    sleep 0.1
  done
  return 1
}

# stop PID: ends a program started here and waits for it.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# window_on_x WHERE DIR NAME: the bundle's window on the X display, the
# program started in the Debian 13 system or on this machine (with the
# system's Qt named in LD_LIBRARY_PATH and QT_PLUGIN_PATH); the maps and the
# window checked, its picture in $work/NAME.png.
window_on_x() {
  local where=$1 dir=$2 name=$3 pid window host_dir
  if [ "$where" = system ]; then
    host_dir=$root$dir
    "${in_system[@]}" DISPLAY="$DISPLAY" "$dir/veltrask" >"$work/$name.log" 2>&1 &
  else
    host_dir=$dir
    mkdir -p "$work/home-$name"
    HOME="$work/home-$name" XDG_RUNTIME_DIR="$runtime-root" WINEPREFIX="$work/home-$name/prefix" \
      LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu \
      QT_PLUGIN_PATH=/usr/lib/x86_64-linux-gnu/qt6/plugins "$dir/veltrask" \
      >"$work/$name.log" 2>&1 &
  fi
  pid=$!
  pids+=("$pid")
  window=$(wait_window "$pid")
  if [ -z "$window" ]; then
    cat "$work/$name.log" >&2
    fail "$where: no veltrask window appeared"
  else
    check_window "$window" "$name"
    check_maps "$pid" "$host_dir" fonts
    [ ! -s "$work/$name.log" ] || fail "$where: the tool complained:"$'\n'"$(cat "$work/$name.log")"
  fi
  stop "$pid"
}

# window_on_wayland DIR: the bundle's window on a headless weston, run as
# the player with its socket in the player's runtime folder.
window_on_wayland() {
  local dir=$1 weston pid socket=wayland-veltrask _
  (cd "$work" && exec setpriv --reuid=1000 --regid=1000 --clear-groups env -i \
     XDG_RUNTIME_DIR="$runtime" HOME="$work" weston --backend=headless-backend.so --use-pixman \
     --socket="$socket" --width=1024 --height=768 --debug >"$work/weston.log" 2>&1) &
  weston=$!
  pids+=("$weston")
  for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
  if [ ! -S "$runtime/$socket" ]; then
    cat "$work/weston.log" >&2
    fail "weston did not start"
    stop "$weston"
    return
  fi
  "${in_system[@]}" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$dir/veltrask" >"$work/wayland.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  # The surface: titled, of the background's size, with its picture attached.
  local shown=""
  for _ in $(seq 150); do
    if grep -qE 'xdg_toplevel[@#][0-9]+\.set_title\("Veltrask"\)' "$work/wayland.log" &&
       grep -qE 'create_buffer\(new id wl_buffer[@#][0-9]+, [0-9]+, 464, 525,' "$work/wayland.log" &&
       grep -qE 'wl_surface[@#][0-9]+\.attach\(wl_buffer' "$work/wayland.log"; then
      shown=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    grep -vE '^\[' "$work/wayland.log" >&2 || true
    fail "Wayland: no 464 x 525 surface titled Veltrask"
  else
    sleep 0.5
    echo "   a 464 x 525 surface titled Veltrask, on $(grep -oE 'plugins/platforms/[^ ]+' \
      <<<"$(mapped_files "$pid")" | head -1)"
    check_maps "$pid" "$root$dir" fonts
    # Qt's and xkbcommon's complaints: a platform, shell or keyboard not set up.
    local complaints
    complaints=$(grep -vE '^\[|^ *$' "$work/wayland.log" || true)
    [ -z "$complaints" ] || fail "Wayland: the tool complained:"$'\n'"$complaints"
    # A picture of the output, to look at (weston-screenshooter writes it into
    # the folder it runs in).
    (cd "$runtime" && setpriv --reuid=1000 --regid=1000 --clear-groups env -i \
       XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" weston-screenshooter \
       >/dev/null 2>&1 && mv wayland-screenshot-*.png "$work/wayland.png") || true
  fi
  stop "$pid"
  stop "$weston"
}

# ---- the bundle as unpacked ---------------------------------------------------

echo "-- its libraries, in the Debian 13 system and on this machine (ldd)"
check_ldd system "$inside"
check_ldd host "$bundle"

echo "-- the command line in the Debian 13 system, with no display"
got=$(in_system "$inside/veltrask" --version 2>&1) || fail "--version failed: $got"
[ "$got" = "$version_text" ] || fail "--version says \"$got\", not \"$version_text\""
echo "   --version: $got"
game="/home/player/Games/Need For Speed Most Wanted"
platforms=$root$game/FRONTEND/PLATFORMS
scenes=(PlatformCrib.BIN CAR_LOT.BIN CAREER_SAFEHOUSE.BIN CUSTOMIZATION_SHOP.BIN
  CUSTOMIZATION_SHOP_BACKROOM.BIN NextGenSky.BIN)
mkdir -p "$platforms"
for s in "${scenes[@]}"; do echo "scene:$s" >"$platforms/$s"; done
chown -R 1000:1000 "$root/home/player/Games"
# command | the scene then in PlatformCrib.BIN
apply_cases=(
  "--apply 2|CAR_LOT.BIN"
  "--apply customization shop|CUSTOMIZATION_SHOP.BIN"
  "--restore|PlatformCrib.BIN"
)
for case in "${apply_cases[@]}"; do
  IFS='|' read -r command installed <<<"$case"
  # shellcheck disable=SC2086
  read -ra words <<<"$command"
  if [ "${words[0]}" = --apply ]; then words=(--apply "${words[*]:1}"); fi
  out=$(in_system "$inside/veltrask" "${words[@]}" --game-dir "$game" 2>&1) ||
    fail "$command: status $?: $out"
  [ "$(cat "$platforms/PlatformCrib.BIN")" = "scene:$installed" ] ||
    fail "$command: PlatformCrib.BIN holds \"$(cat "$platforms/PlatformCrib.BIN")\""
  for s in "${scenes[@]}"; do
    [ "$(cat "$platforms/b_$s" 2>/dev/null)" = "scene:$s" ] || fail "$command: b_$s is not $s"
    [ "$s" = PlatformCrib.BIN ] || [ "$(cat "$platforms/$s")" = "scene:$s" ] ||
      fail "$command: $s changed"
  done
  left=$(cd "$platforms" && ls | grep -vxE "(b_)?($(IFS='|'; echo "${scenes[*]}" | sed 's/\./\\./g'))" ||
    true)
  [ -z "$left" ] || fail "$command: left in the folder: $left"
  echo "   $command: PlatformCrib.BIN holds $installed; the six backups as they were"
done

echo "-- the window on the X display, the reference: the .deb build on this machine"
mkdir -p "$work/home-reference"
HOME="$work/home-reference" WINEPREFIX="$work/home-reference/prefix" QT_QPA_PLATFORM=xcb \
  "$reference_tool" >"$work/reference.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$(wait_window "$pid")
[ -n "$window" ] || { cat "$work/reference.log" >&2; fail "the reference window did not appear"; }
[ -z "$window" ] || screenshot "$window" "$work/reference.png" ||
  fail "the reference window's picture did not settle"
stop "$pid"

echo "-- the window on the X display, in the Debian 13 system"
: >"$work/plugins"
window_on_x system "$inside" system
if [ -f "$work/system.png" ] && [ -f "$work/reference.png" ]; then
  /usr/bin/python3 "$repo/tests/release/labels_match.py" "$work/reference.png" "$work/system.png" |
    sed 's/^/   /' || fail "the labels are not drawn as the .deb build draws them"
  cp "$work/system.png" "$repo/build/release/bundle-window.png"
fi

echo "-- the window on Wayland (weston), in the Debian 13 system"
window_on_wayland "$inside"
[ -f "$work/wayland.png" ] && cp "$work/wayland.png" "$repo/build/release/bundle-wayland.png"

echo "-- the plugins the windows loaded"
loaded=$(sort -u "$work/plugins" | tr '\n' ' ')
held=$(cd "$bundle" && find plugins -name '*.so' | grep -v '^plugins/wayland-decoration-client/' |
  sort | tr '\n' ' ')
echo "   $loaded"
[ "$loaded" = "$held" ] || fail "the bundle holds the plugins $held; the windows loaded $loaded"

echo "-- the window on this machine, with the system's Qt in LD_LIBRARY_PATH and QT_PLUGIN_PATH"
mkdir -m 700 "$runtime-root"
window_on_x host "$bundle" host

echo "-- add-to-menu.sh"
# menu_entry DIR: add-to-menu.sh run from the folder at DIR (in the system);
# the entry it writes validated and its Exec line run with --version.
menu_entry() {
  local dir=$1 entry=$home/.local/share/applications/veltrask.desktop out
  rm -f "$entry"
  out=$(in_system "$dir/add-to-menu.sh" 2>&1) || { fail "add-to-menu.sh: $out"; return; }
  [ -f "$entry" ] || { fail "add-to-menu.sh wrote no $entry"; return; }
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  local -a exec_line
  mapfile -t exec_line < <(/usr/bin/python3 - "$entry" <<'PY'
import sys

def unescape_string(value):
    """A string value's escapes (the freedesktop.org desktop entry format, "Possible value types")."""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)

def split_exec(value):
    """The arguments of an Exec value ("The Exec key"): quoted or bare, %% a %."""
    args, i, current, quoted = [], 0, None, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and value[i + 1] in '"`$\\':
                current += value[i + 1]
                i += 2
                continue
            if c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, current = True, current or ""
        elif c == " ":
            if current is not None:
                args.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        args.append(current)
    return [a.replace("%%", "%") for a in args]

# The Icon value on the first line, then the Exec line's arguments, one a line.
keys = dict(line.rstrip("\n").split("=", 1) for line in open(sys.argv[1], encoding="utf-8")
            if "=" in line)
print(unescape_string(keys.get("Icon", "")))
print("\n".join(split_exec(unescape_string(keys.get("Exec", "")))))
PY
)
  [ "${exec_line[0]:-}" = "$dir/veltrask.png" ] ||
    fail "the entry's Icon is \"${exec_line[0]:-}\", not \"$dir/veltrask.png\""
  exec_line=("${exec_line[@]:1}")
  [ "${exec_line[0]:-}" = "$dir/veltrask" ] ||
    fail "the entry's Exec names \"${exec_line[0]:-}\", not \"$dir/veltrask\""
  out=$(in_system "${exec_line[@]}" --version 2>&1) || true
  [ "$out" = "$version_text" ] || fail "the entry's Exec line, run with --version: $out"
  echo "   $(grep ^Exec= "$entry")"
}
odd='/home/player/Odd "quoted" $HOME 100% back\slash'
menu_entry "$inside"
mkdir -p "$root$odd"
chown 1000:1000 "$root$odd"
mv "$bundle" "$root$odd/"
menu_entry "$odd/$folder_name"
mv "$root$odd/$folder_name" "$bundle"

# ---- each check catches its fault -------------------------------------------

echo "-- each check catches its fault"
sabotage=$home/sabotage
# fault | what is done to a copy of the bundle | the check that must fail
faults=(
  'bin/qt.conf removed|rm bin/qt.conf|window_on_x host "$copy_host" qtconf'
  'no run path in the tool and its window|find lib -name libveltrask_window.so -exec patchelf --remove-rpath bin/veltrask {} +|check_ldd host "$copy_host"'
  'fonts/tahoma.ttf removed|rm fonts/tahoma.ttf|window_on_x system "$copy_inside" nofont'
)
n=0
for fault in "${faults[@]}"; do
  IFS='|' read -r what change check <<<"$fault"
  n=$((n + 1))
  copy_inside=/home/player/sabotage/$n/$folder_name
  copy_host=$root$copy_inside
  mkdir -p "$sabotage/$n"
  cp -a "$bundle" "$sabotage/$n/"
  chown -R 1000:1000 "$sabotage"
  (cd "$copy_host" && $change)
  log=$work/fault-$n.log
  # shellcheck disable=SC2086
  if (status=0; eval "$check"; exit $status) >"$log" 2>&1; then
    fail "$what: $check passed"
    sed 's/^/   /' "$log" >&2
  else
    echo "   $what: caught ($(grep -m1 '^FAIL' "$log" | cut -c7- | head -c 110))"
  fi
  rm -rf "$sabotage/$n"
done

echo "-- $((SECONDS - started)) s"
[ $status = 0 ] && echo "bundle: runs in Debian 13 from \"$inside\", on X11 and Wayland, with Qt and Tahoma from the bundle alone"
exit $status
