#!/usr/bin/env bash
# A virtual desktop for machines without a display: Xvfb, a window manager
# without key bindings on the switcher's chords, a tray host, and a few
# windows with Korean and Latin titles on two desktops, one of them minimised.
#
# The window manager is openbox, or $PENNIK_DESKTOP_WM: openbox, xfwm4, i3 or
# kwin (kwin_x11, compositing through Mesa's software OpenGL). xfwm4 and kwin
# read their settings over a session bus, started here for them alone.
#
#   virtual-desktop.sh start DIR [N]  prints the display (":N") once it is
#                                     ready; N windows (default and at least 6)
#   virtual-desktop.sh server DIR     the same without the windows, for
#                                     callers that bring their own
#   virtual-desktop.sh stop DIR       ends everything started by `start`
#
# DIR holds the process ids and the server's log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmd=${1:?start or stop}
dir=${2:?state folder}
count=${3:-6}
wm=${PENNIK_DESKTOP_WM:-openbox}

# Waits until `test` succeeds, checking every 20 ms, for at most `bound` seconds.
wait_for() {
  local bound=$1; shift
  local end=$((SECONDS + bound))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.02
  done
}

client_count() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | wc -l; }
has_clients() { [ "$(client_count)" -ge "$1" ]; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }

# A session bus for the window manager's settings services (xfconfd,
# kglobalaccel), which it starts on demand with their settings in $dir/wm-config.
wm_bus() {
  mkdir -p "$dir/wm-config"
  XDG_CONFIG_HOME="$dir/wm-config" dbus-daemon --session --fork --address="unix:path=$dir/bus" \
    --print-pid=1 >"$dir/bus.pid"
  echo "unix:path=$dir/bus"
}

start_wm() {
  local bus
  case "$wm" in
    openbox)
      openbox --sm-disable --config-file "$here/openbox-rc.xml" >"$dir/wm.log" 2>&1 & ;;
    xfwm4)
      bus=$(wm_bus)
      mkdir -p "$dir/wm-config/xfce4/xfconf/xfce-perchannel-xml"
      cp "$here"/xfconf/*.xml "$dir/wm-config/xfce4/xfconf/xfce-perchannel-xml/"
      DBUS_SESSION_BUS_ADDRESS=$bus XDG_CONFIG_HOME="$dir/wm-config" NO_AT_BRIDGE=1 \
        xfwm4 --sm-client-disable >"$dir/wm.log" 2>&1 & ;;
    i3)
      XDG_RUNTIME_DIR="$dir" i3 -c "$here/i3-config" >"$dir/wm.log" 2>&1 & ;;
    kwin)
      bus=$(wm_bus)
      cp "$here/kglobalshortcutsrc" "$here/kwinrc" "$dir/wm-config/"
      DBUS_SESSION_BUS_ADDRESS=$bus XDG_CONFIG_HOME="$dir/wm-config" XDG_RUNTIME_DIR="$dir" \
        kwin_x11 >"$dir/wm.log" 2>&1 & ;;
    *) echo "no virtual desktop with the window manager $wm" >&2; exit 2 ;;
  esac
  echo $! >"$dir/wm.pid"
}

# Moves window $1 to desktop $2 (from 0). i3 moves a window by index only to a
# workspace that exists: its own command makes it.
to_desktop() {
  if [ "$wm" = i3 ]; then
    i3-msg "[id=$1] move container to workspace number $(($2 + 1))" >/dev/null
  else
    xdotool set_desktop_for_window "$1" "$2"
  fi
}

server() {
  mkdir -p "$dir"
  local fifo="$dir/displayfd"
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  local n
  read -r -t 10 n <"$fifo" || { echo "Xvfb did not start; see $dir/xvfb.log" >&2; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$n"
  echo "$DISPLAY" >"$dir/display"

  start_wm
  wait_for 20 wm_ready || { echo "$wm did not start; see $dir/wm.log" >&2; exit 1; }

  xsetroot -solid "#38475a" 2>/dev/null || true

  if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request --height 24 --transparent false \
      >"$dir/trayer.log" 2>&1 &
    echo $! >"$dir/trayer.pid"
  fi
}

start() {
  server

  # Windows: title, desktop (0 or 1).
  local titles=("카카오톡" "메모 — 오늘 할 일" "Terminal" "README.md - Editor" "뉴스 — 브라우저" "Mail")
  local desks=(0 0 0 0 1 0)
  local n
  for ((n = ${#titles[@]} + 1; n <= count; n++)); do titles+=("창 $n"); desks+=(0); done
  : >"$dir/clients.pid"
  local i
  for i in "${!titles[@]}"; do
    xterm -geometry 90x24 -e sh -c 'printf "\033]2;%s\007" "$1"; exec sleep 1e6' sh "${titles[$i]}" \
      >/dev/null 2>&1 &
    echo $! >>"$dir/clients.pid"
    wait_for 10 has_clients $((i + 1))
  done
  # Titles arrive a moment after mapping.
  for i in "${!titles[@]}"; do
    wait_for 10 has_window "${titles[$i]}" || true
    local w
    w=$(window_named "${titles[$i]}")
    [ -n "$w" ] && [ "${desks[$i]}" != 0 ] && to_desktop "$w" "${desks[$i]}"
  done
  local mail
  mail=$(window_named "Mail")
  [ -n "$mail" ] && xdotool windowminimize "$mail"
  # Start with the first window in front.
  local first
  first=$(window_named "카카오톡")
  [ -n "$first" ] && xdotool windowactivate "$first" 2>/dev/null || true
  echo "$DISPLAY"
}

stop() {
  local f
  for f in "$dir"/clients.pid "$dir"/trayer.pid "$dir"/wm.pid "$dir"/bus.pid "$dir"/xvfb.pid; do
    [ -f "$f" ] || continue
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$f"
    rm -f "$f"
  done
}

case "$cmd" in
  start) start ;;
  server) server; echo "$DISPLAY" ;;
  stop) stop ;;
  *) echo "usage: $0 start|server|stop DIR" >&2; exit 2 ;;
esac
