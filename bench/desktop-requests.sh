#!/usr/bin/env bash
# X requests per switch, counted from outside: PROGRAM talks to the desktop
# through xtrace, a proxy display that logs every request of every connection
# (the toolkit's, the program's own, its key source's and its actions'), on
# the virtual desktop of 20 windows. Keys go to the real display, untraced.
#
#   bench/desktop-requests.sh PROGRAM [LIGHT]   e.g. build-rel/app/pennik
#
# LIGHT: that many light windows (bench/desktop/many_windows.cpp) besides the 20.
#
# Counts, by kind and in all: the first opening (hold, Tab, panel shown,
# release; it makes the panel), the same once more, then a quick tap; each
# with the 1.5 s after the release, and then, apart, what the program still
# sends until it has used no CPU for 0.3 s (with many windows the work of a
# switch outlasts those 1.5 s, and more so through the proxy).
set -euo pipefail
program=$(realpath "${1:?the program to trace}")
light=${2:-0}
command -v xtrace >/dev/null || { echo "xtrace is not installed (Debian package xtrace)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is not installed" >&2; exit 1; }
cd "$(dirname "$0")/.."
. bench/desktop/common.sh
[ "$light" -gt 0 ] && build_desktop_tools

state=$(mktemp -d /tmp/pennik-requests.XXXXXX)
pid=""
proxy=""
windows=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid"; wait "$pid"; } 2>/dev/null || true
  [ -n "$windows" ] && { kill "$windows"; wait "$windows"; } 2>/dev/null || true
  [ -n "$proxy" ] && { kill "$proxy"; wait "$proxy"; } 2>/dev/null || true
  scripts/desktop/virtual-desktop.sh stop "$state"
  rm -rf "$state"
}
trap cleanup EXIT

DISPLAY=$(scripts/desktop/virtual-desktop.sh start "$state" 20)
export DISPLAY
[ "$light" -gt 0 ] && add_light_windows "$light"
# A free display number for the proxy.
fake=90
while [ -e "/tmp/.X11-unix/X$fake" ] || [ -e "/tmp/.X$fake-lock" ]; do fake=$((fake + 1)); done
xtrace -n -k -d "$DISPLAY" -D ":$fake" -o "$state/trace" >"$state/xtrace.log" 2>&1 &
proxy=$!
end=$((SECONDS + 10))
until [ -e "/tmp/.X11-unix/X$fake" ]; do
  [ $SECONDS -ge $end ] && { cat "$state/xtrace.log"; echo "xtrace did not start" >&2; exit 1; }
  sleep 0.05
done

PROGRAM_DISPLAY=":$fake" start_pennik "$program"
wait_idle "$pid" 300

# Requests in the trace from line $1 on: by kind (the four asked about, then
# the most frequent others), by connection, and in all.
requests_since() {
  tail -n +"$1" "$state/trace" | awk '
    /^[0-9]+:<:[0-9a-f]+: *[0-9]+: / {
      conn = substr($0, 1, 3)
      line = $0
      sub(/^[0-9]+:<:[0-9a-f]+: *[0-9]+: /, "", line)
      # "Request(20): GetProperty ..." or an extension'\''s "NAME-Request(n,m): Name ...".
      kind = line
      sub(/ .*/, "", kind)
      if (kind ~ /Request\(/) { name = line; sub(/^[^:]*: /, "", name); sub(/ .*/, "", name); kind = name }
      n[kind]++; byconn[conn]++; total++
    }
    END {
      split("GetProperty GetWindowAttributes GetGeometry TranslateCoordinates", asked, " ")
      for (i = 1; i <= 4; i++) { printf "  %-22s %6d\n", asked[i], n[asked[i]]; done[asked[i]] = 1 }
      printf "  %-22s %6d\n", "all requests", total
      others = ""
      for (k in n) if (!(k in done)) others = others sprintf("%d %s\n", n[k], k)
      printf "%s", others | "sort -rn | head -8 | awk '\''{printf \"    %-20s %6d\\n\", $2, $1}'\''"
      close("sort -rn | head -8 | awk '\''{printf \"    %-20s %6d\\n\", $2, $1}'\''")
      line = "  by connection:"
      for (c in byconn) line = line sprintf(" %s: %d", c, byconn[c])
      print line
    }'
}
mark() { echo $(($(wc -l <"$state/trace") + 1)); }

shown_switch() {
  xdotool keydown alt key Tab
  sleep 0.5 # the panel shows after its delay and is painted
  xdotool keyup alt
  sleep 1.5
}
quick_tap() {
  xdotool keydown alt key Tab keyup alt
  sleep 1.5
}

# Runs $2 and counts its requests as "$1", then those until the program is idle.
counted() {
  local at
  at=$(mark); $2
  echo "$1:"; requests_since "$at"
  at=$(mark); wait_idle "$pid" 300
  echo "  then until the program was idle: $(requests_since "$at" | awk '/all requests/ {print $3}') requests"
}
echo "== $program through xtrace (:$fake -> $DISPLAY), 20 windows and $light light ones"
counted "first opening (hold, Tab, panel shown, release, 1.5 s)" shown_switch
counted "hold, Tab, panel shown, release, 1.5 s" shown_switch
counted "quick tap, 1.5 s" quick_tap
idle_5s() { sleep 5; }
counted "idle, 5 s" idle_5s
