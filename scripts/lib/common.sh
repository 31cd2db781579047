# Shared by the scripts (source it): the compiler cache, waiting, a virtual display, screenshots.
# Sets velto_root; functions are prefixed velto_.

velto_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# velto_ccache: fills the array `launcher` with the cmake option that puts ccache in front of the
# compiler, when there is one. CI builds in a fresh clone: relative paths let ccache reuse what an
# earlier run compiled.
velto_ccache() {
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$velto_root}" CCACHE_NOHASHDIR=1
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
}

# velto_wait_until <seconds> <command...>: true as soon as the command succeeds (checked every
# 0.1 s), false when the time is up.
velto_wait_until() {
  local limit=$1; shift
  local tries=$((limit * 10))
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# velto_start_xvfb <width>x<height> <folder>: a virtual X display on a free number; exports
# DISPLAY and sets velto_xvfb_pid (the caller stops it). Its log goes to <folder>/xvfb.log.
velto_start_xvfb() {
  local size=$1 folder=$2 fd
  exec {fd}>"$folder/display"
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp >"$folder/xvfb.log" 2>&1 &
  velto_xvfb_pid=$!
  exec {fd}>&-
  if ! velto_wait_until 10 test -s "$folder/display"; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$folder/display")"
}

# velto_shot <file.png> [<window id>]: a PNG of the whole virtual display, or of one window (its
# area of the screen, with anything over it), with xwd and the standard library of Python.
velto_shot() {
  local file=$1 window=${2:-} raw
  raw="$(mktemp)"
  xwd -root -silent >"$raw" || { rm -f "$raw"; return 1; }
  local crop=()
  if [[ -n "$window" ]]; then
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    crop=("$X" "$Y" "$WIDTH" "$HEIGHT")
  fi
  mkdir -p "$(dirname "$file")"
  python3 "$velto_root/scripts/lib/xwd_to_png.py" "$raw" "$file" "${crop[@]}"
  local status=$?
  rm -f "$raw"
  return $status
}
