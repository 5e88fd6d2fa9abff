#!/bin/bash
# The Windows tool under Wine, on a demo installation of the game.
#   tools/demo_windows.sh [EXE [PNG]]
# EXE defaults to build/windows/veltrask.exe, PNG to build/windows/demo.png.
#
# Sets up the demo installation in the Wine prefix of ./test and ./run: six demo
# scene files in C:\Program Files (x86)\EA GAMES\Need for Speed Most Wanted\
# FRONTEND\PLATFORMS (made afresh when missing) and the game's "Install Dir"
# registry value naming that folder. Then starts the exe:
# - with no $DISPLAY, on a virtual display (Xvfb) of its own: it selects "Car
#   Lot", points at Apply, saves a screenshot of the window as PNG and closes the
#   program with its close button, so that no file changes;
# - with $DISPLAY, on that display: it saves a screenshot once the window is up,
#   then leaves the program to you and returns when you close it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh

exe=$(realpath -m "${1:-build/windows/veltrask.exe}")
png=$(realpath -m "${2:-build/windows/demo.png}")
[ -f "$exe" ] || { echo "No $exe: build it first (cmake --build --preset windows)." >&2; exit 1; }
mkdir -p "$(dirname "$png")"

install_dir='C:\Program Files (x86)\EA GAMES\Need for Speed Most Wanted\'
game="$WINEPREFIX/drive_c/Program Files (x86)/EA GAMES/Need for Speed Most Wanted"
platforms="$game/FRONTEND/PLATFORMS"
scenes=(PlatformCrib.BIN CAR_LOT.BIN CAREER_SAFEHOUSE.BIN CUSTOMIZATION_SHOP.BIN
        CUSTOMIZATION_SHOP_BACKROOM.BIN NextGenSky.BIN)

tmp=$(mktemp -d)
app_pid="" xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

setup_wine_prefix

# Debian's Wine 8 does not find its own fonts in /usr/share/wine/fonts; in the
# prefix's Fonts folder it does. Without them Tahoma is drawn with a wider font.
for font in tahoma.ttf tahomabd.ttf; do
  [ -f "$WINEPREFIX/drive_c/windows/Fonts/$font" ] || [ ! -f "/usr/share/wine/fonts/$font" ] ||
    cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

made=()
mkdir -p "$platforms"
for scene in "${scenes[@]}"; do
  if [ ! -f "$platforms/$scene" ]; then
    printf 'demo scene: %s\n' "$scene" > "$platforms/$scene"
    made+=("$scene")
  fi
done

interactive=yes
if [ -z "${DISPLAY:-}" ]; then
  interactive=no
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { echo "Xvfb did not start." >&2; exit 1; }
  export DISPLAY=":$(cat "$tmp/display")"
fi

# After the display is there: the first Wine program of a session starts Wine's
# desktop process on its display, and a window on another display would not show.
wine reg add 'HKLM\SOFTWARE\EA GAMES\Need for Speed Most Wanted' /v 'Install Dir' /t REG_SZ \
  /d "$install_dir" /f /reg:32 >/dev/null 2>&1

wine "$exe" >/dev/null 2>&1 &
app_pid=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Veltrask$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "veltrask.exe ended before its window showed." >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "No Veltrask window appeared." >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
sleep 0.5                                                 # its first paint

did=()
if [ "$interactive" = no ]; then
  xdotool mousemove $((X + 96)) $((Y + 207)) click 1       # the caption of Option2, "Car Lot"
  xdotool mousemove $((X + 406)) $((Y + 497))              # Apply, which shows its hover picture
  sleep 0.5
  did+=('selected "Car Lot" and pointed at Apply on a virtual display')
fi
import -window "$window" "$png"
did+=("saved a screenshot of the window")

if [ "$interactive" = no ]; then
  xdotool mousemove $((X + 436)) $((Y + 15)) click 1       # the close button
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "veltrask.exe did not end on its close button." >&2
    exit 1
  fi
  app_pid=""
  did+=("closed it with its close button: no file changed")
fi

echo "Veltrask demo (Wine prefix $WINEPREFIX):"
echo "  game folder: $install_dir (\"Install Dir\" in the registry)"
if [ ${#made[@]} -gt 0 ]; then
  echo "  made the demo scene files: ${made[*]}"
else
  echo "  the demo scene files were there already"
fi
for d in "${did[@]}"; do echo "  $d"; done
echo "  screenshot: $png"
if [ "$interactive" = yes ]; then
  echo "The window is yours now; the demo ends when you close it."
  wait "$app_pid" || true
  app_pid=""
fi
