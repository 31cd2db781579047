#!/usr/bin/env bash
# Cross-compiles the Qt-free Win32 helpers (platform/windows) and their tests with mingw-w64 and
# runs them under wine, in a throw-away wine prefix: registry writes land in that prefix's HKCU,
# never on a real machine. Bounded in time; the wine server is started and stopped here so that
# no wine process outlives the stage.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/mingw"
start=$SECONDS

velto_ccache
cmake -S "$root/tests/windows" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELTO_WINDOWS_QT_PREFIX=NONE "${launcher[@]}" >/dev/null
timeout 600 cmake --build "$build"
built=$SECONDS

export WINEPREFIX=""
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
stop_wine() {
  [[ -n "$WINEPREFIX" ]] || return 0
  timeout 30 wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
}
trap stop_wine EXIT

quiet() { "$@" </dev/null >/dev/null 2>&1; }
# step <what> <command...>: runs it, and names it when it fails.
step() {
  local what=$1 status=0
  shift
  "$@" || status=$?
  ((status == 0)) || echo "windows stage: $what failed (exit status $status)" >&2
  return "$status"
}
# Wine's own services start with the first program and keep inherited pipes open; that first
# program runs here with its output to a file so that ctest's pipes close when the tests end.
warm_up() {
  step "starting the wine server" timeout 30 wineserver -p || return
  step "the first wine program" timeout 120 wine cmd /c exit </dev/null >"$WINEPREFIX.log" 2>&1 ||
    { local status=$?; tail -n 20 "$WINEPREFIX.log" >&2; return "$status"; }
}
prepare_prefix() {
  warm_up &&
    # No display here: wine's null graphics driver still gives real (invisible) windows.
    step "choosing the null display driver" quiet timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
    step "stopping the wine server" timeout 30 wineserver -k &&
    { timeout 30 wineserver -w || true; } &&
    warm_up
}
# A fresh prefix has failed now and then to come up in clean runs (its first program exiting
# with 1): a failed one is made again, at most three times.
for attempt in 1 2 3; do
  WINEPREFIX="$(mktemp -d /tmp/velto-wine.XXXXXX)"
  prepare_prefix && break
  stop_wine
  WINEPREFIX=""
  ((attempt < 3)) || { echo "windows stage: no wine prefix after $attempt attempts" >&2; exit 1; }
  echo "windows stage: making the wine prefix again" >&2
done
ready=$SECONDS

(cd "$build" && timeout 300 ctest --output-on-failure -j1 </dev/null)
echo "windows stage: build $((built - start)) s, wine prefix $((ready - built)) s, tests $((SECONDS - ready)) s"
