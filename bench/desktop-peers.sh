#!/usr/bin/env bash
# Pennik beside the other Alt+Tab switchers a Linux user may have, one after
# the other on the same virtual desktop of 20 xterms, timed the same way
# (bench/desktop/switch_timer.cpp):
#   - Pennik, as in bench/desktop-speed.sh;
#   - alttab (Debian package alttab), a resident program with its own Alt+Tab
#     grab; its panel shows at once (no delay to subtract);
#   - rofi's window list (Debian package rofi), started for each switch by a
#     key binding (xbindkeys, Debian package xbindkeys) on Alt+Tab, moving on
#     with Alt+Tab and choosing on the release of Alt. A new process each time:
#     a release that comes before it is up is never seen, so it has no quick
#     tap; that figure is left out for it.
# alttab takes its Tab through a grab of its own and then waits for the
# release: when all four key events come at once, as the quick tap sends
# them, the release is gone before it looks, and the tap is counted as missed.
# A peer that is not installed is skipped.
#
#   bench/desktop-peers.sh [--wm NAME] PENNIK [RUNS [LIGHT]]   e.g. build-rel/app/pennik 30
#
# LIGHT: that many light windows (bench/desktop/many_windows.cpp) besides the 20.
# PENNIK_PEERS: which peers run after Pennik (default "alttab rofi").
set -euo pipefail
# --wm NAME: the virtual desktop's window manager (openbox, xfwm4, i3 or kwin;
# see scripts/desktop/virtual-desktop.sh), openbox when not given.
if [ "${1:-}" = --wm ]; then
  export PENNIK_DESKTOP_WM=${2:?the window manager}
  shift 2
fi
program=$(realpath "${1:?Pennik}")
runs=${2:-30}
light=${3:-0}
cd "$(dirname "$0")/.."
. bench/desktop/common.sh
build_desktop_tools

state=$(mktemp -d /tmp/pennik-peers.XXXXXX)
pid=""
windows=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid"; wait "$pid"; } 2>/dev/null || true
  [ -n "$windows" ] && { kill "$windows"; wait "$windows"; } 2>/dev/null || true
  scripts/desktop/virtual-desktop.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT

DISPLAY=$(scripts/desktop/virtual-desktop.sh start "$state" 20)
export DISPLAY
[ "$light" -gt 0 ] && add_light_windows "$light"
echo "== on $DISPLAY under ${PENNIK_DESKTOP_WM:-openbox}, 20 windows and $light light ones, $runs runs each"

# Times the switcher whose process is $pid (the panel's owner, or with
# --any-panel whatever override-redirect window maps), then ends it.
time_switcher() {
  local name=$1; shift
  local ticks made
  ticks=$(cpu_ticks_all "$pid")
  echo "-- $name"
  "$timer" "$pid" "$runs" --first-wait 60 "$@" | tee "$state/timer.log" | sed 's/^/  /'
  made=$(sed -n 's/^switches timed: \([0-9]*\).*/\1/p' "$state/timer.log")
  made=$((${made:-0} + 1))
  # Programs started per switch report their own time (see rofi below).
  local extra=0
  [ -f "$state/started.ticks" ] && extra=$(awk '{s += $1} END {print s + 0}' "$state/started.ticks")
  rm -f "$state/started.ticks"
  echo "  CPU per switch: $(awk -v t="$(getconf CLK_TCK)" -v d=$(($(cpu_ticks_all "$pid") - ticks + extra)) -v n="$made" \
    'BEGIN {printf "%.1f ms", d / t * 1000 / n}') (with the programs it started); resident memory of $(cat "/proc/$pid/comm"): $(mb "$(rss_kb "$pid")")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=""
  sleep 0.5
}

start_pennik "$program"
wait_idle "$pid" 300
time_switcher "Pennik ($program)"

peers=" ${PENNIK_PEERS-alttab rofi} "
if [[ $peers != *" alttab "* ]]; then
  :
elif command -v alttab >/dev/null; then
  alttab >"$state/alttab.log" 2>&1 &
  pid=$!
  sleep 1
  wait_idle "$pid" 10
  time_switcher "alttab $(dpkg-query -W -f='${Version}' alttab 2>/dev/null)" --any-panel --panel-delay 0
else
  echo "-- alttab: not installed (apt-get install alttab)"
fi

if [[ $peers != *" rofi "* ]]; then
  :
elif command -v rofi >/dev/null && command -v xbindkeys >/dev/null; then
  # The shell that runs rofi notes rofi's CPU time once it has waited for it.
  cat >"$state/rofi-switch.sh" <<EOF
rofi -show window -selected-row 1 -kb-row-down 'Alt+Tab,Down' -kb-accept-entry '!Alt+Alt_L,Return' >>'$state/rofi.log' 2>&1
sed 's/.*) //' /proc/\$\$/stat | awk '{print \$14 + \$15}' >>'$state/started.ticks'
EOF
  cat >"$state/xbindkeysrc" <<EOF
"sh '$state/rofi-switch.sh'"
  Alt + Tab
EOF
  xbindkeys -n -f "$state/xbindkeysrc" >"$state/xbindkeys.log" 2>&1 &
  pid=$!
  # Its grab is in place once it has settled; a first Tab before that would go nowhere.
  sleep 1
  wait_idle "$pid" 10
  sleep 1
  time_switcher "rofi -show window $(dpkg-query -W -f='${Version}' rofi 2>/dev/null), from xbindkeys" \
    --any-panel --panel-delay 0 --no-tap
else
  echo "-- rofi: not installed, or no xbindkeys to start it from a key (apt-get install rofi xbindkeys)"
fi
