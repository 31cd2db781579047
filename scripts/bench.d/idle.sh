#!/usr/bin/env bash
# The visible window doing nothing: the app's own CPU time over $VELTO_IDLE_SECONDS (default 20)
# on a virtual X display, at 1280x720 and 1920x1080, on the link form, the main view disconnected
# and the main view connected (to the demo server, with the tests' stand-in core), and its
# resident memory at the end. Goals: at most 4 % of one core at 1280x720 and 6 % at 1920x1080 in
# every state, at most 60 MB.
#   VELTO_IDLE_APPS  builds of host/velto to measure, separated by spaces (each with its libapp
#                    beside it or on its RUNPATH): each state is measured for each in turn, side by
#                    side; the stand-in core and the demo server come from this build.
#   VELTO_IDLE_SIZES, VELTO_IDLE_STATES  a part of the table, e.g. "1920x1080" and "connected".
#   VELTO_IDLE_SHOTS a folder: a picture of the window at the end of each measurement
#                    (<size>-<state>-app<n>.png), to look at the builds side by side.
#   VELTO_IDLE_ROUNDS  measure each state this many times, the builds in turn each round, and
#                    end with each build's median: this machine's speed drifts by a third over
#                    minutes, so one 20-second figure says little about a difference of a point.
#   VELTO_IDLE_TOGETHER  set: the builds run at the same time, each on its own display, on the
#                    same core, and are measured over the same seconds, so that the machine's
#                    drifts touch them alike (they add up to a few percent of the core).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
build="${VELTO_BENCH_BUILD:?run through scripts/bench}"
cmake --build "$build" --target velto fake_core velto-demo-server velto-demo-layout >/dev/null
seconds="${VELTO_IDLE_SECONDS:-20}"
read -r -a apps <<<"${VELTO_IDLE_APPS:-$build/host/velto}"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "idle: Xvfb and xdotool are needed (scripts/deps)" >&2; exit 1; }

work="$(mktemp -d -t velto-idle.XXXXXX)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for i in "${!apps[@]}"; do
  mkdir -p "$work/app$i"
  cp "${apps[$i]}" "$work/app$i/velto"
  if [[ -e "$(dirname "${apps[$i]}")/libapp.so.1" ]]; then cp -L "$(dirname "${apps[$i]}")/libapp.so.1" "$work/app$i/"; fi
  cp "$build/tests/fakes/fake_core" "$work/app$i/sing-box"
done

"$build/tools/velto-demo-server" --http-port 0 --ready "$work/link" >"$work/server.log" 2>&1 &
pids+=($!)
velto_wait_until 10 test -s "$work/link" || { echo "idle: the demo server did not start" >&2; exit 1; }
link="$(head -n1 "$work/link")"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# launch <WxH> <form|main|connected> <app number>: starts a virtual display and the app on it and
# brings it to the state; leaves its pid, display server and window in started_*[n].
declare -A started_pid=() started_xvfb=() started_display=() started_window=() last_cpu=()
launch() {
  local size=$1 state=$2 n=$3 home="$work/home-$1-$2-$3-$RANDOM" window="" pid
  mkdir -p "$home/.local/share/velto" "$home/run"
  chmod 700 "$home/run"
  if [[ $state != form ]]; then
    printf '{"sub_url":"%s","status_url":"%s"}\n' "$link" "${link%/s/*}/s/status/${link##*/s/}" \
      >"$home/.local/share/velto/preferences.json"
    chmod 600 "$home/.local/share/velto/preferences.json"
  fi
  velto_start_xvfb "$((${size%x*} + 40))x$((${size#*x} + 40))" "$home" >/dev/null
  started_xvfb[$n]=$velto_xvfb_pid
  started_display[$n]=$DISPLAY
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
    LD_LIBRARY_PATH="$work/app$n" QT_QPA_PLATFORM=xcb taskset -c 0 "$work/app$n/velto" >"$home/app.log" 2>&1 &
  pid=$!
  started_pid[$n]=$pid
  pids+=("$pid" "${started_xvfb[$n]}")
  find_window() { window="$(xdotool search --onlyvisible --name '^velto$' 2>/dev/null | head -n1)"; [[ -n "$window" ]]; }
  velto_wait_until 20 find_window || { echo "idle: no window ($size $state)" >&2; cat "$home/app.log" >&2; return 1; }
  started_window[$n]=$window
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  if [[ $state == connected ]]; then
    local orb_x orb_y
    sleep 2
    eval "$("$build/tools/velto-demo-layout" "${size%x*}" "${size#*x}")"
    xdotool mousemove --window "$window" "$orb_x" "$orb_y" click 1
    core_up() { pgrep -P "$pid" -x sing-box >/dev/null; }
    velto_wait_until 20 core_up || { echo "idle: the core did not start" >&2; cat "$home/app.log" >&2; return 1; }
  fi
}

# measure <WxH> <form|main|connected> <app number>...: the apps named run at once, each on its
# own display, and are measured over the same seconds.
measure() {
  local size=$1 state=$2 n
  shift 2
  for n in "$@"; do launch "$size" "$state" "$n"; done
  # Start-up, the first status request and the entry animations are over by then.
  sleep 4
  local -A t0=() t1=()
  local s0 s1 rss
  for n in "$@"; do t0[$n]=$(cpu_ticks "${started_pid[$n]}"); done
  s0=$(date +%s.%N)
  sleep "$seconds"
  for n in "$@"; do t1[$n]=$(cpu_ticks "${started_pid[$n]}"); done
  s1=$(date +%s.%N)
  for n in "$@"; do
    rss=$(awk '/VmRSS/ {print $2}' "/proc/${started_pid[$n]}/status")
    if [[ -n "${VELTO_IDLE_SHOTS:-}" ]]; then
      DISPLAY="${started_display[$n]}" velto_shot "$VELTO_IDLE_SHOTS/$size-$state-app$n.png" "${started_window[$n]}"
    fi
    last_cpu[$n]="$(python3 -c "print(round((${t1[$n]} - ${t0[$n]}) / $ticks / ($s1 - $s0) * 100, 2))")"
    printf '  %-9s  %-10s  app %d  %5.1f %% of a core   %5.1f MB resident\n' "$size" "$state" "$n" \
      "${last_cpu[$n]}" "$(python3 -c "print($rss / 1024)")"
  done
  for n in "$@"; do
    kill "${started_pid[$n]}" 2>/dev/null || true
    wait "${started_pid[$n]}" 2>/dev/null || true
    kill "${started_xvfb[$n]}" 2>/dev/null || true
    wait "${started_xvfb[$n]}" 2>/dev/null || true
  done
}

echo "idle window, ${seconds} s each, pinned to core 0${VELTO_IDLE_TOGETHER:+, the builds at once}; load:$(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!apps[@]}"; do echo "  app $i: ${apps[$i]}"; done
read -r -a sizes <<<"${VELTO_IDLE_SIZES:-1280x720 1920x1080}"
read -r -a states <<<"${VELTO_IDLE_STATES:-form main connected}"
rounds="${VELTO_IDLE_ROUNDS:-1}"
declare -A figures=()
for size in "${sizes[@]}"; do
  for state in "${states[@]}"; do
    for ((round = 0; round < rounds; round++)); do
      if [[ -n "${VELTO_IDLE_TOGETHER:-}" ]]; then
        measure "$size" "$state" "${!apps[@]}"
      else
        for i in "${!apps[@]}"; do measure "$size" "$state" "$i"; done
      fi
      for i in "${!apps[@]}"; do figures["$size $state $i"]+=" ${last_cpu[$i]}"; done
    done
  done
done
if ((rounds > 1)); then
  echo "medians of $rounds rounds"
  for size in "${sizes[@]}"; do
    for state in "${states[@]}"; do
      for i in "${!apps[@]}"; do
        printf '  %-9s  %-10s  app %d  %5.1f %% of a core   (%s )\n' "$size" "$state" "$i" \
          "$(python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" ${figures["$size $state $i"]})" \
          "${figures["$size $state $i"]}"
      done
    done
  done
fi
