# Set-up shared by ./test and ./run: packages, the Wine prefix, the wineserver.
# Sourced; expects the repository root as the current directory.

ROOT=$PWD
export WINEPREFIX="$ROOT/build/wine/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko prompts at boot

PACKAGES=(
  cmake g++ make libgtest-dev qt6-base-dev libxcb1-dev libyaml-cpp-dev nlohmann-json3-dev
  wine wine32:i386 wine64 g++-mingw-w64-i686 fonts-wine
  xvfb xauth xdotool x11-utils libxfixes3 imagemagick python3-pil
  clang-14 libclang-rt-14-dev btrfs-progs xfsprogs
  git unzip dpkg-dev desktop-file-utils appstream lintian
  qt6-wayland patchelf debootstrap weston
  kwin-x11 mutter xfwm4 openbox dbus-daemon
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

setup_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "== installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
}

setup_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== booting a Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  # Debian's Wine does not look for fonts-wine's Tahoma in /usr/share/wine/fonts;
  # a copy in the prefix's Fonts folder is found.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  for f in tahoma.ttf tahomabd.ttf; do
    [ -f "$fonts/$f" ] || cp "/usr/share/wine/fonts/$f" "$fonts/"
  done
}

# One persistent wineserver for the whole run: every Wine start then takes a
# tenth of a second instead of seconds.
start_wineserver() {
  wineserver -p >/dev/null 2>&1 || true
  # The first program of a server session starts Wine's services, which inherit
  # its output; warm up with one whose output goes nowhere, so that no later
  # caller waits on a pipe that a service holds open.
  # (reg.exe, not cmd.exe: cmd also starts a desktop process without a display,
  # which later windows on a real display would then wait on.)
  wine reg query "HKCU\\Software" /ve >/dev/null 2>&1 </dev/null || true
}

# Wine's desktop process (explorer.exe /desktop) is started by the first
# program that needs the desktop, in that program's process group, and quits a
# second after the desktop's last program ends. A test that kills a program's
# process group (the kill test, the e2e drivers) then takes the desktop process
# down with it, and Wine programs ending or starting at that moment crash or
# never show their windows. Held by e2e_probe (`hold`) in a session of its own
# for the whole suite, it is up before the first test and belongs to no program
# under test. $1: e2e_probe.exe.
hold_wine_desktop() {
  local log="$ROOT/build/wine/desktop-hold.log"
  : >"$log"
  exec {WINE_DESKTOP_HOLD}> >(exec setsid wine "$1" hold >"$log" 2>&1)
  local i
  for i in $(seq 600); do
    grep -q ready "$log" && return 0
    sleep 0.1
  done
  echo "Wine's desktop process did not start" >&2
  return 1
}

# Ends the holder: its input closes.
release_wine_desktop() {
  [ -n "${WINE_DESKTOP_HOLD:-}" ] && exec {WINE_DESKTOP_HOLD}>&- || true
  WINE_DESKTOP_HOLD=""
}

stop_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
}

# One virtual display (1024 x 768, as the end-to-end tests expect) for a whole
# run of the Windows suite: Wine starts its desktop process on the display of
# the first program of the server session, console tests included, and windows
# of later programs appear only there. -noreset: an X server otherwise resets
# each time its last client leaves, and a program that connects during the
# reset is turned away ("could not connect to display"); the tests' short
# clients (xdotool, e2e_probe) come and go all the time.
start_test_display() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  TEST_XVFB_PID=$!
  local display
  read -r -t 10 display <"$fifo" || true
  rm -f "$fifo"
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$display" VELTRASK_E2E_DISPLAY=":$display"
}

stop_test_display() {
  [ -n "${TEST_XVFB_PID:-}" ] && kill "$TEST_XVFB_PID" 2>/dev/null || true
}
