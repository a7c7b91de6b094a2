# Pieces the desktop benchmarks share (sourced from the repository's root).

# The timer and the window maker, built once into build-bench unless given.
build_desktop_tools() {
  timer=${SWITCH_TIMER:-}
  many=${MANY_WINDOWS:-}
  if [ -z "$timer" ] || [ -z "$many" ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENNIK_TESTS=OFF >/dev/null
    cmake --build build-bench --target switch_timer many_windows -j6 >/dev/null
    timer=${timer:-$(pwd)/build-bench/bench/switch_timer}
    many=${many:-$(pwd)/build-bench/bench/many_windows}
  fi
}

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f MB", k / 1024}'; }
# utime + stime in clock ticks (the fields after the command's closing parenthesis).
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
# The same with the children it has waited for (a launcher's programs).
cpu_ticks_all() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13 + $14 + $15}'; }

# Waits until process PID has used no CPU for 0.3 s, at most BOUND seconds.
wait_idle() {
  local pid=$1 bound=${2:-60} last ticks
  local end=$((SECONDS + bound))
  last=$(cpu_ticks "$pid") || return 0
  while [ $SECONDS -lt $end ]; do
    sleep 0.3
    ticks=$(cpu_ticks "$pid") || return 0
    [ "$ticks" = "$last" ] && return 0
    last=$ticks
  done
  echo "(process $pid still busy after ${bound} s)" >&2
}

# A managed window of process $1, if any.
own_window() {
  local list w
  list=$(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*')
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    w=$(printf '0x%x' "$w")
    grep -qx "$w" <<<"$list" && { echo "$w"; return; }
  done
  return 0
}

# Starts Pennik with a configuration of its own in $state; sets $pid. It is up
# once a window of its own is managed (its first launch opens its settings
# window after the key tap runs); that window is closed again. PROGRAM_DISPLAY:
# another display for the program alone (a proxy of $DISPLAY).
start_pennik() {
  local program=$1
  mkdir -p "$state/config" "$state/runtime"
  chmod 700 "$state/runtime"
  DISPLAY=${PROGRAM_DISPLAY:-$DISPLAY} XDG_CONFIG_HOME="$state/config" XDG_RUNTIME_DIR="$state/runtime" \
    "$program" >"$state/log" 2>&1 &
  pid=$!
  # (Among thousands of windows its first reading of them comes first.)
  local end=$((SECONDS + 300))
  until [ -n "$(own_window "$pid")" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$state/log"; echo "the program ended" >&2; exit 1; }
    [ $SECONDS -ge $end ] && { echo "no window of the program appeared" >&2; exit 1; }
    sleep 0.05
  done
  wmctrl -i -c "$(own_window "$pid")" || true
  wait_idle "$pid" 20
}

# Waits until a line matching $2 is in file $1, at most $3 seconds.
wait_line() {
  local end=$((SECONDS + ${3:-60}))
  until grep -q "$2" "$1" 2>/dev/null; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# Adds N light windows (bench/desktop/many_windows.cpp) to the desktop and
# waits until they are managed; sets $windows to its process.
add_light_windows() {
  "$many" "$1" --processes 4 >"$state/windows.log" 2>&1 &
  windows=$!
  wait_line "$state/windows.log" '^ready' 900 || { cat "$state/windows.log"; echo "the windows did not come up" >&2; exit 1; }
}
