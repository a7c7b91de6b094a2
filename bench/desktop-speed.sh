#!/usr/bin/env bash
# The switch's speed as a user feels it: the given switcher runs on a virtual
# desktop with 20 windows; keys go in through XTest and the answers are read
# from the X server. One line per figure, medians over the runs.
#
#   bench/desktop-speed.sh [--wm NAME] PROGRAM [RUNS [SWITCHES]]   e.g. build-rel/app/pennik 50 400
#
# Figures (medians, and the value nine runs in ten stay within): hold-key
# release -> the chosen window active; the quick tap's release -> active;
# Tab -> the panel mapped with its tiles painted, from when it is due (see
# bench/desktop/switch_timer.cpp for how each is read); then resident memory
# at start and idle after SWITCHES switches in all (default 400; the timed runs
# make three each, untimed ones make up the rest), the X server's too, and idle
# CPU.
set -euo pipefail
# --wm NAME: the virtual desktop's window manager (openbox, xfwm4, i3 or kwin;
# see scripts/desktop/virtual-desktop.sh), openbox when not given.
if [ "${1:-}" = --wm ]; then
  export PENNIK_DESKTOP_WM=${2:?the window manager}
  shift 2
fi
program=$(realpath "${1:?the program to time}")
runs=${2:-50}
switches=${3:-400}
cd "$(dirname "$0")/.."
root=$(pwd)

timer=${SWITCH_TIMER:-}
if [ -z "$timer" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENNIK_TESTS=OFF >/dev/null
  cmake --build build-bench --target switch_timer >/dev/null
  timer="$root/build-bench/bench/switch_timer"
fi

state=$(mktemp -d /tmp/pennik-speed.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  scripts/desktop/virtual-desktop.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT

DISPLAY=$(scripts/desktop/virtual-desktop.sh start "$state" 20)
export DISPLAY
mkdir -p "$state/config" "$state/runtime"
chmod 700 "$state/runtime"
XDG_CONFIG_HOME="$state/config" XDG_RUNTIME_DIR="$state/runtime" "$program" >"$state/log" 2>&1 &
pid=$!

# Up once a window of its own is managed (Pennik's first launch opens its
# settings window after the key tap runs).
own_window() {
  local w
  for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$w" _NET_WM_PID | grep -q "= $pid\$" && { echo "$w"; return; }
  done
  return 0
}
end=$((SECONDS + 20))
until [ -n "$(own_window)" ]; do
  kill -0 "$pid" 2>/dev/null || { cat "$state/log"; echo "the program ended" >&2; exit 1; }
  [ $SECONDS -ge $end ] && { echo "no window of the program appeared" >&2; exit 1; }
  sleep 0.05
done
wmctrl -i -c "$(own_window)" || true
sleep 2
rss() { awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }
server=$(cat "$state/xvfb.pid")
start_rss=$(rss "$pid")
start_server=$(rss "$server")
echo "== $program on $DISPLAY under ${PENNIK_DESKTOP_WM:-openbox}, 20 windows, $runs runs each"
"$timer" "$pid" "$runs"
# The first opening and three switches a run; the rest untimed, as a day of use.
done_switches=$((1 + 3 * runs))
if [ "$done_switches" -lt "$switches" ]; then
  more=$(((switches - done_switches + 2) / 3))
  "$timer" "$pid" "$more" >/dev/null
  done_switches=$((done_switches + 1 + 3 * more))
fi

# Idle: nothing typed for a while (the program lets go of what the list used
# a moment after it hides).
sleep 4
echo "resident memory at start, before any switch: $start_rss"
echo "resident memory after $done_switches switches, idle: $(rss "$pid")"
echo "X server's resident memory: $start_server with the program started, $(rss "$server") after the switches"
# Where the idle figure goes: the program's own heap and arenas, and mapped
# files (libraries, fonts) with the window buffers shared with the X server.
awk '/^Anonymous:/ {a = $2} /^Rss:/ {r = $2}
     END {printf "idle resident by kind: anonymous %.1f MB, files and memory shared with the X server %.1f MB\n",
          a / 1024, (r - a) / 1024}' "/proc/$pid/smaps_rollup"
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu); sleep 10; after=$(cpu)
echo "idle CPU: $(awk -v t="$ticks" -v d=$((after - before)) 'BEGIN {printf "%.2f %% of one core (%d ticks in 10 s)", d / t * 10, d}')"
