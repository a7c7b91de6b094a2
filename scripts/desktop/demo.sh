#!/usr/bin/env bash
# A short scripted run of Pennik on the virtual desktop, a screenshot of each
# step. Every wait is on what the X server says (the active window, the
# panel's window, the client list), each with a bound.
#
#   demo.sh STATE PENNIK_PID OUTDIR
set -euo pipefail
state=${1:?state folder}
pennik_pid=${2:?pennik process id}
out=${3:?output folder}
mkdir -p "$out"
rm -f "$out"/*.png

fail() { echo "demo: $*" >&2; exit 1; }

# Checks `test` every 10 ms until it succeeds, for at most `bound` seconds.
wait_for() {
  local bound=$1; shift
  local end=$((SECONDS + bound))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.01
  done
}

clients() { xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*' | head -1; }
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
window_named() {
  local w
  for w in $(clients); do [ "$(title_of "$w")" = "$1" ] && { echo "$w"; return; }; done
}
# The panel: a top-level window of Pennik's process, mapped without the window
# manager.
panel() {
  local w
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' || continue
    xprop -id "$w" _NET_WM_PID | grep -q "= $pennik_pid\$" && { echo "$w"; return; }
  done
  return 0
}
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
some_active() { local a; a=$(active); [ -n "$a" ] && [ "$a" != 0x0 ]; }
# Shown and painted: more than one colour in it.
panel_shown() {
  local p
  p=$(panel)
  [ -n "$p" ] && [ "$(import -window "$p" png:- 2>/dev/null | convert - -format %k info: 2>/dev/null)" -gt 1 ] 2>/dev/null
}
panel_gone() { [ -z "$(panel)" ]; }
active_is() { [ "$(active)" = "$1" ]; }
active_not() { local a; a=$(active); [ -n "$a" ] && [ "$a" != 0x0 ] && [ "$a" != "$1" ]; }
panel_width() { xwininfo -id "$1" 2>/dev/null | sed -n 's/ *Width: //p'; }
width_differs() { [ "$(panel_width "$1")" != "$2" ]; }
client_count() { clients | wc -l; }
fewer_clients() { [ "$(client_count)" -lt "$1" ]; }
showing_desktop() { xprop -root _NET_SHOWING_DESKTOP | grep -q '= 1'; }

step=0
shot() {
  step=$((step + 1))
  local file
  file="$out/$(printf %02d "$step")-$1.png"
  # Let the server finish drawing what it was told before reading it back.
  xprop -root _NET_ACTIVE_WINDOW >/dev/null
  import -window root "$file"
  echo "  $file: $2"
}

say() { echo "== $*"; }

# Pennik's one managed window: the settings window (the panel is not managed).
own_window() {
  local w
  for w in $(clients); do
    xprop -id "$w" _NET_WM_PID | grep -q "= $pennik_pid\$" && { echo "$w"; return; }
  done
  return 0
}
has_own_window() { [ -n "$(own_window)" ]; }
no_own_window() { [ -z "$(own_window)" ]; }
# Pennik is up once its settings window (opened at the first launch) is there.
wait_for 15 has_own_window || fail "Pennik did not start"
settings=$(own_window)
shot settings "the settings window of the first launch"
wmctrl -i -c "$settings"
wait_for 5 no_own_window || fail "the settings window stayed"

kakao=$(window_named "카카오톡")
terminal=$(window_named "Terminal")
[ -n "$kakao" ] && [ -n "$terminal" ] || fail "the virtual desktop lacks its windows"
# Two windows used one after the other.
xdotool windowactivate "$kakao"; wait_for 5 active_is "$kakao" || fail "no focus on 카카오톡"
xdotool windowactivate "$terminal"; wait_for 5 active_is "$terminal" || fail "no focus on Terminal"
# Pennik reads the desktop a moment behind the server; a script types faster
# than a user. A list opened and cancelled (Escape) shows what it has seen.
opened_since() { tail -n +"$(($1 + 1))" "$state/pennik.log" | grep -q ' front='; }
seen_in_front() {
  local lines
  lines=$(wc -l <"$state/pennik.log")
  xdotool keydown alt key Tab key Escape keyup alt
  wait_for 2 opened_since "$lines" || return 1
  grep ' front=' "$state/pennik.log" | tail -1 | grep -q " first=$(($1))/"
}
wait_for 5 seen_in_front "$terminal" || fail "Pennik did not see Terminal in front"
shot desktop "Terminal in front, 카카오톡 used before it"

say "quick tap: Alt+Tab pressed and released at once goes back to the previous window"
xdotool keydown alt key Tab keyup alt
wait_for 5 active_is "$kakao" || fail "the quick tap did not reach 카카오톡"
shot quick-tap "카카오톡 in front, no panel shown"

say "hold and browse: Alt held, Tab, Tab"
xdotool keydown alt key Tab
wait_for 5 panel_shown || fail "no panel"
xdotool key Tab
shot browse "the panel, the third window selected"
xdotool keyup alt
wait_for 5 panel_gone || fail "the panel stayed"
wait_for 5 active_not "$kakao" || fail "no switch"
shot browsed "the third window in front"

say "typed ㅋㅋㅇ (keys z z d) filters to 카카오톡"
xdotool keydown alt key Tab
wait_for 5 panel_shown || fail "no panel"
p=$(panel); w=$(panel_width "$p")
xdotool key z z d
wait_for 5 width_differs "$p" "$w" || fail "the list did not narrow"
shot filter "ㅋㅋㅇ: only 카카오톡 left"
xdotool keyup alt
wait_for 5 active_is "$kakao" || fail "the filter did not pick 카카오톡"

say "digits pick: Alt held, Tab, 3"
before=$(active)
xdotool keydown alt key Tab
wait_for 5 panel_shown || fail "no panel"
shot digits "the panel with its numbers"
xdotool key 3
wait_for 5 panel_gone || fail "the panel stayed"
xdotool keyup alt
wait_for 5 active_not "$before" || fail "the digit did not switch"
shot digit-picked "the third window in front"

say "close a window: Alt held, Tab to it, Delete"
xdotool keydown alt key Tab
wait_for 5 panel_shown || fail "no panel"
count=$(client_count)
xdotool key Delete
wait_for 5 fewer_clients "$count" || fail "no window closed"
shot closed "one window fewer in the list"
xdotool key Escape keyup alt
wait_for 5 panel_gone || fail "the panel stayed"

say "show desktop, then one window alone"
wmctrl -k on
wait_for 5 showing_desktop || fail "the desktop was not shown"
shot show-desktop "every window put away"
xdotool keydown alt key Tab
wait_for 5 panel_shown || fail "no panel"
shot show-desktop-panel "the list over the empty desktop"
xdotool keyup alt
wait_for 5 panel_gone || fail "the panel stayed"
wait_for 5 some_active || fail "no window came back"
shot alone "the picked window alone on the desktop"
kill -0 "$pennik_pid" || fail "Pennik ended during the demo"
say "done: $step screenshots in $out"
