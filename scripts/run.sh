#!/usr/bin/env bash
# Runs Pennik. Installs what it needs, builds, and starts it on this desktop (a
# Wayland compositor's, else the X display's); without one (a server, a
# container) it starts a virtual desktop and runs Pennik there.
#
#   scripts/run.sh          run until Ctrl+C
#   scripts/run.sh --x11    under a Wayland compositor: the X11 desktop on XWayland
#   scripts/run.sh --demo   a short scripted run on a virtual desktop, then one on
#                           sway headless: a screenshot of each step in docs/demo/,
#                           and the logs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

demo=0
x11=()
for arg in "$@"; do
  case "$arg" in
    --demo) demo=1 ;;
    --x11) x11=(--x11) ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $arg (try --help)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
# The tests' targets are configured for the demonstration on sway, which is built on their
# fixture; only what is run is built. -O2: GCC 12 at -O3 sees overlapping copies in string
# concatenations that are none (-Wrestrict), which -Werror makes fatal.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DPENNIK_TESTS=ON -DPENNIK_BENCH=OFF >/dev/null
targets=(pennik)
[ $demo -eq 1 ] && targets+=(wayland_demo)
# Quiet unless it fails; then what failed.
if ! built=$(cmake --build build-run --target "${targets[@]}" 2>&1); then
  echo "$built" | grep -v '^\[' | tail -40 >&2
  echo "the build failed" >&2
  exit 1
fi
bin="$root/build-run/app/pennik"

if [ $demo -eq 0 ] && [ ${#x11[@]} -eq 0 ] && [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Pennik runs on the Wayland compositor ($WAYLAND_DISPLAY). The compositor starts the"
  echo "list: bind Alt+Tab to \`$bin --open\` in its configuration (README.md, Wayland"
  echo "compositors; Pennik's log names the line for this one). Ctrl+C stops it."
  exec "$bin"
fi
if [ $demo -eq 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Pennik runs on $DISPLAY: hold Alt and press Tab. Ctrl+C stops it."
  exec "$bin" "${x11[@]}"
fi

state=$(mktemp -d /tmp/pennik-desktop.XXXXXX)
pennik_pid=""
cleanup() {
  [ -n "$pennik_pid" ] && kill "$pennik_pid" 2>/dev/null && wait "$pennik_pid" 2>/dev/null
  [ -n "${watch_pid:-}" ] && kill "$watch_pid" 2>/dev/null
  [ -n "${vnc_pid:-}" ] && kill "$vnc_pid" 2>/dev/null
  scripts/desktop/virtual-desktop.sh stop "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

DISPLAY=$(scripts/desktop/virtual-desktop.sh start "$state")
export DISPLAY
# Its settings stay with this desktop, not in the user's own folders.
mkdir -p "$state/config" "$state/runtime"
chmod 700 "$state/runtime"
XDG_CONFIG_HOME="$state/config" XDG_RUNTIME_DIR="$state/runtime" "$bin" >"$state/pennik.log" 2>&1 &
pennik_pid=$!

if [ $demo -eq 1 ]; then
  scripts/desktop/demo.sh "$state" "$pennik_pid" "$root/docs/demo"
  kill -TERM "$pennik_pid"
  status=0
  wait "$pennik_pid" || status=$?
  pennik_pid=""
  echo "== Pennik's log"
  cat "$state/pennik.log"
  [ $status -eq 0 ] || { echo "Pennik ended with status $status" >&2; exit 1; }
  echo
  echo "== The same on sway headless (the Wayland desktop)"
  "$root/build-run/tests/wayland/wayland_demo" "$root/docs/demo"
  exit 0
fi

echo "A virtual desktop runs on $DISPLAY with Pennik on it (hold Alt, press Tab)."
if command -v x11vnc >/dev/null; then
  x11vnc -storepasswd "$(head -c 12 /dev/urandom | base64 | tr -dc a-zA-Z0-9)" "$state/vnc.pass" \
    >/dev/null 2>&1
  x11vnc -display "$DISPLAY" -localhost -rfbauth "$state/vnc.pass" -forever -shared -quiet \
    -rfbport 5900 >"$state/vnc.log" 2>&1 &
  vnc_pid=$!
  echo "Watch it with a VNC viewer on localhost:5900 (password file: $state/vnc.pass)."
fi
mkdir -p "$state/shots"
# A screenshot each time the active window changes.
(
  n=0
  xprop -spy -root _NET_ACTIVE_WINDOW 2>/dev/null | while read -r _; do
    n=$((n + 1))
    import -window root "$state/shots/$(printf %04d $n).png" 2>/dev/null || true
  done
) &
watch_pid=$!
echo "Screenshots of each switch: $state/shots/"
echo "Log: $state/pennik.log. Ctrl+C stops Pennik and the virtual desktop."
wait "$pennik_pid"
