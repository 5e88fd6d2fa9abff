#!/bin/bash
# Opens the Linux tool on a demo installation of the game in a Wine-style prefix
# of its own (build/demo/prefix), which is made afresh where parts are missing.
#
# With a display, the tool opens there for you to use. Without one ($DISPLAY
# empty), the demo runs by itself on a virtual X server (Xvfb): it selects
# "Car Lot", points at Apply, saves a screenshot to build/linux/demo.png, clicks
# Apply, closes the closing message and checks that PlatformCrib.BIN now holds
# the Car Lot scene.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TOOL="$ROOT/build/linux/veltrask"
PREFIX="$ROOT/build/demo/prefix"
GAME="$PREFIX/drive_c/Games/Need for Speed Most Wanted"
PLATFORMS="$GAME/FRONTEND/PLATFORMS"
SHOT="$ROOT/build/linux/demo.png"

[ -x "$TOOL" ] || { echo "No $TOOL: build it first (./run)." >&2; exit 1; }

# The prefix as Wine lays it out: drive C: is a link to drive_c, and a 32-bit
# program's HKLM\SOFTWARE keys of a 64-bit prefix lie under Wow6432Node.
make_prefix() {
  mkdir -p "$PREFIX/dosdevices" "$PLATFORMS"
  [ -L "$PREFIX/dosdevices/c:" ] || ln -s ../drive_c "$PREFIX/dosdevices/c:"
  if [ ! -f "$PREFIX/system.reg" ]; then
    cat > "$PREFIX/system.reg" <<'EOF'
WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Wow6432Node\\EA GAMES\\Need for Speed Most Wanted] 1700000000
#time=1d9d0a1b2c3d4e5
"Install Dir"="C:\\Games\\Need for Speed Most Wanted\\"
EOF
  fi
  local scene
  for scene in PlatformCrib CAR_LOT CAREER_SAFEHOUSE CUSTOMIZATION_SHOP \
               CUSTOMIZATION_SHOP_BACKROOM NextGenSky; do
    [ -f "$PLATFORMS/$scene.BIN" ] ||
      printf 'Veltrask demo scene %s\n' "$scene" > "$PLATFORMS/$scene.BIN"
  done
}

make_prefix
export WINEPREFIX="$PREFIX"

if [ -n "${DISPLAY:-}" ]; then
  echo "Opening $TOOL on the demo installation in $PREFIX"
  exec "$TOOL"
fi

# --- No display: the demo drives the tool itself. ---
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "The demo needs $tool (./run installs it)." >&2; exit 1; }
done

# Xvfb picks a free display itself and writes its number to fd 3.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
tool_pid=
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start." >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

"$TOOL" &
tool_pid=$!

# Waits up to 10 s for a shown window titled Veltrask other than those given.
find_window() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Veltrask$' 2>/dev/null); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

main=$(find_window) || { echo "The window did not appear." >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$main")"  # X, Y, WIDTH, HEIGHT
echo "The window is ${WIDTH}x${HEIGHT} at $X,$Y."
sleep 0.5

# Car Lot's option button, then the pointer onto Apply (its hover face).
xdotool mousemove $((X + 72)) $((Y + 207)) click 1
sleep 0.3
xdotool mousemove $((X + 400)) $((Y + 496))
sleep 0.5
mkdir -p "$(dirname "$SHOT")"
import -window root "$SHOT"
echo "Selected \"Car Lot\" and pointed at Apply; screenshot: $SHOT"

xdotool click 1
box=$(find_window "$main") || { echo "No message after Apply." >&2; exit 1; }
echo "Clicked Apply; a message box appeared. Closing it with Return."
xdotool windowfocus --sync "$box" key Return

for _ in $(seq 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tool_pid" 2>/dev/null; then
  echo "The tool did not end after its closing message." >&2
  exit 1
fi
wait "$tool_pid" || true
tool_pid=

if cmp -s "$PLATFORMS/PlatformCrib.BIN" "$PLATFORMS/b_CAR_LOT.BIN"; then
  echo "The tool ended; PlatformCrib.BIN now holds the Car Lot scene ($PLATFORMS)."
else
  echo "PlatformCrib.BIN does not hold the Car Lot scene ($PLATFORMS)." >&2
  exit 1
fi
