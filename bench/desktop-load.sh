#!/usr/bin/env bash
# The switcher under load: a virtual desktop with N light windows of our own
# (bench/desktop/many_windows.cpp) instead of a score of xterms.
#
#   bench/desktop-load.sh PROGRAM N [SWITCHES] [--huge] [--cycles K] [--processes P]
#   e.g. bench/desktop-load.sh build-rel/app/pennik 500
#
# Figures: the window manager's time to manage N new windows (first map
# request -> the last in _NET_CLIENT_LIST; median over K cycles, default 3)
# without PROGRAM and with it running; then, with the N windows up, about
# SWITCHES switches (default 30) through bench/desktop/switch_timer.cpp: Tab ->
# panel painted after its delay, release -> active, misses; PROGRAM's CPU time
# per switch and resident memory; the X server's resident memory before
# PROGRAM started, after the switches and after PROGRAM ended. --huge adds one
# 32767 x 32767 override-redirect window (for the server's memory).
set -euo pipefail
program=$(realpath "${1:?the program to time}")
count=${2:?the number of windows}
shift 2
switches=30
huge=""
cycles=3
processes=4
while [ $# -gt 0 ]; do
  case "$1" in
    --huge) huge=--huge ;;
    --cycles) cycles=$2; shift ;;
    --processes) processes=$2; shift ;;
    *) switches=$1 ;;
  esac
  shift
done
cd "$(dirname "$0")/.."
. bench/desktop/common.sh
build_desktop_tools

state=$(mktemp -d /tmp/pennik-load.XXXXXX)
pid=""
windows=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid"; wait "$pid"; } 2>/dev/null || true
  [ -n "$windows" ] && { kill "$windows"; wait "$windows"; } 2>/dev/null || true
  scripts/desktop/virtual-desktop.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT

DISPLAY=$(scripts/desktop/virtual-desktop.sh server "$state")
export DISPLAY
xvfb=$(cat "$state/xvfb.pid")
openbox=$(cat "$state/openbox.pid")
echo "== $program on $DISPLAY, $count windows in $processes processes${huge:+, and a 32767 x 32767 window}"
echo "X server resident memory, no windows: $(mb "$(rss_kb "$xvfb")")"

# Maps the windows (their figures in $state/windows.log) and waits until they are up.
map_windows() {
  "$many" "$count" --processes "$processes" --cycles "$cycles" $huge "$@" >"$state/windows.log" 2>&1 &
  windows=$!
  wait_line "$state/windows.log" '^ready' 900 || { cat "$state/windows.log"; echo "the windows did not come up" >&2; exit 1; }
}
manage_ms() { sed -n 's/.*_NET_CLIENT_LIST): median \([0-9.]*\) ms.*/\1/p' "$state/windows.log"; }
gone_ms() { sed -n 's/.*gone from the list: median \([0-9.]*\) ms.*/\1/p' "$state/windows.log"; }

# Without the program: the windows come and go K times, then go for good.
map_windows --idle-pid "$openbox"
without=$(manage_ms)
without_gone=$(gone_ms)
xvfb_without=$(rss_kb "$xvfb")
kill "$windows"; wait "$windows" 2>/dev/null || true
windows=""
end=$((SECONDS + 60))
until [ "$(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*' | wc -l)" -lt 10 ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
wait_idle "$openbox" 60

start_pennik "$program"
xvfb_program_idle=$(rss_kb "$xvfb")
map_windows --idle-pid "$pid"
with=$(manage_ms)
with_gone=$(gone_ms)
echo "window manager, $count new windows managed (first map request -> last in _NET_CLIENT_LIST), median of $cycles:"
echo "  without the program: $without ms; with it running: $with ms ($(awk -v a="$without" -v b="$with" 'BEGIN {printf "%+.1f %%", (b - a) / a * 100}'); goal at 500 windows: at most +10 %)"
[ -n "$without_gone" ] && echo "  destroyed -> gone from the list: without $without_gone ms, with $with_gone ms"

# The program catches up with the new windows before the switches start.
settle_start=$SECONDS
wait_idle "$pid" 300
echo "program busy after the windows came: about $((SECONDS - settle_start)) s"
xvfb_before=$(rss_kb "$xvfb")
rss_before=$(rss_kb "$pid")
ticks_before=$(cpu_ticks "$pid")
"$timer" "$pid" $(((switches + 2) / 3)) --first-wait 60 | tee "$state/timer.log"
ticks_after=$(cpu_ticks "$pid")
made=$(sed -n 's/^switches timed: \([0-9]*\).*/\1/p' "$state/timer.log")
made=$((${made:-0} + 1)) # and the first opening, not timed
echo "program CPU per switch: $(awk -v t="$(getconf CLK_TCK)" -v d=$((ticks_after - ticks_before)) -v n="$made" \
  'BEGIN {printf "%.1f ms (%d ticks over %d switches)", d / t * 1000 / n, d, n}')"
sleep 1
echo "program resident memory: $(mb "$(rss_kb "$pid")") after the run ($(mb "$rss_before") before the switches)"
xvfb_after=$(rss_kb "$xvfb")
kill "$pid"; wait "$pid" 2>/dev/null || true
pid=""
sleep 1
xvfb_ended=$(rss_kb "$xvfb")
echo "X server resident memory: $(mb "$xvfb_without") with the windows and no program; $(mb "$xvfb_program_idle") with the program started, before the windows;"
echo "  $(mb "$xvfb_before") with both, before the switches; $(mb "$xvfb_after") after them; $(mb "$xvfb_ended") after the program ended"
